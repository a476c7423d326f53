// Ini files: a holder of a platform ini handle with typed getters
// (see platform/q9sys/Q9Ini.h for the syntax).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Handle.h"
#include "platform/q9sys/Q9Ini.h"

namespace tq4base
{

class CQ9Ini : public CHandle<void*, Q9IniCustClose>
{
public:
    CQ9Ini() = default;
    ~CQ9Ini() override = default;

    // Keeps the name, then opens the file; a failure throws CQ9Error with the
    // platform status and "Open ini file '<file>' failed" and keeps the handle
    // held before (the new name is already stored). On success a handle held
    // before is closed.
    virtual void Open(const std::string& file);
    void Close();

    // The value (any length) or the default when the key is missing. Throws
    // CQ9Error(1) when no buffer for a long value can be had.
    std::string GetStr(const std::string& section, const std::string& key, const std::string& defaultValue);
    int32_t GetInt(const std::string& section, const std::string& key, int32_t defaultValue);
    const std::string& GetFileName() const { return fileName; }

    // Set section/key in the ini and in its file (replaced as a whole, see
    // platform/q9sys/Q9Ini.h); a non-zero status throws CQ9Error(status).
    void WriteStr(const std::string& section, const std::string& key, const std::string& value);
    void WriteInt(const std::string& section, const std::string& key, int32_t value);
    // Sets an option of the ini service (Q9INI_OPT_...); a non-zero status
    // throws CQ9Error("SetOptions failed", status).
    static void SetOptions(uint32_t option, uint32_t value);
    // Appends the name of every section, in file order; false when the
    // enumeration failed (the names appended before the failure stay).
    bool EnumSections(std::vector<std::string>& names);

protected:
    std::string fileName;
    std::string value; // the last value too long for the first read
};

// The enumeration callback of CQ9Ini::EnumSections: appends the section name
// to the std::vector<std::string> at context and returns 0. A failure is
// written as an error line and returned as a code (the CQ9Error's code, 3 for
// any other exception).
uint32_t enum_sections_cb(const char* section, void* context);

// The platform's default ini: Open makes the file the default ini (status 0
// or 0x4000 are success; others throw "Open default ini file '<file>'
// failed") and holds the all-bits-set handle. The file name stays empty.
class CQ9DefaultIni : public CQ9Ini
{
public:
    CQ9DefaultIni() = default;
    ~CQ9DefaultIni() override = default;
    void Open(const std::string& file) override;
};

} // namespace tq4base
