// Ini files: a holder of a platform ini handle with typed getters
// (see platform/q9sys/Q9Ini.h for the syntax).
#pragma once

#include <cstdint>
#include <string>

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

protected:
    std::string fileName;
    std::string value; // the last value too long for the first read
};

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
