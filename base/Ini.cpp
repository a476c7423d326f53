/*
 * Wraps the platform ini service. CQ9Ini opens a file into the handle it holds and reads or writes
 * typed values through it; each non-zero platform status becomes a CQ9Error. CQ9DefaultIni opens
 * the process's default ini instead of a file of its own. Section enumeration hands a vector to
 * the platform through the callback's context pointer, and enum_sections_cb fills it.
 */
#include "base/Ini.h"

#include <memory>
#include <new>

#include "base/Except.h"
#include "base/Log.h"
#include "platform/q9sys/Q9Err.h"

namespace tq4base
{

void CQ9Ini::Open(const std::string& file)
{
    fileName = file;
    void* h = nullptr;
    uint32_t st = Q9IniCustOpen(&h, file.c_str());
    if (st)
        throw CQ9Error("Open ini file '" + file + "' failed", st);
    Attach(h);
}

void CQ9Ini::Close()
{
    if (m_handle)
    {
        // Closes and clears the handle directly; fileName and value keep what they held.
        Q9IniCustClose(m_handle);
        m_handle = nullptr;
    }
}

std::string CQ9Ini::GetStr(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    char buf[512];
    uint32_t n = Q9IniCustGetStr(m_handle, buf, sizeof buf, section.c_str(), key.c_str(), defaultValue.c_str());
    // The size returned counts the terminator. A 600-character value needs 601, which is more than
    // the 512-byte buffer, so it is read again into 601 bytes and also kept in value. A value that
    // fits is returned without touching value.
    if (n <= sizeof buf)
        return std::string(buf);
    std::unique_ptr<char[]> big(new (std::nothrow) char[n]);
    if (!big)
        throw CQ9Error(Q9ERR_NO_MEMORY);
    Q9IniCustGetStr(m_handle, big.get(), n, section.c_str(), key.c_str(), defaultValue.c_str());
    value = big.get();
    return value;
}

int32_t CQ9Ini::GetInt(const std::string& section, const std::string& key, int32_t defaultValue)
{
    return Q9IniCustGetInt(m_handle, section.c_str(), key.c_str(), defaultValue);
}

void CQ9Ini::WriteStr(const std::string& section, const std::string& key, const std::string& value)
{
    uint32_t st = Q9IniCustWriteStr(m_handle, section.c_str(), key.c_str(), value.c_str());
    if (st)
        throw CQ9Error(st);
}

void CQ9Ini::WriteInt(const std::string& section, const std::string& key, int32_t value)
{
    uint32_t st = Q9IniCustWriteInt(m_handle, section.c_str(), key.c_str(), value);
    if (st)
        throw CQ9Error(st);
}

void CQ9Ini::SetOptions(uint32_t option, uint32_t value)
{
    uint32_t st = Q9IniSetOpt(option, value);
    if (st)
        throw CQ9Error("SetOptions failed", st);
}

bool CQ9Ini::EnumSections(std::vector<std::string>& names)
{
    return Q9IniCustEnumSections(m_handle, enum_sections_cb, &names) == 0;
}

uint32_t enum_sections_cb(const char* section, void* context)
{
    try
    {
        // push_back can throw std::bad_alloc. The std::exception branch turns that into
        // Q9ERR_INTERNAL, so no exception passes through the platform's enumeration.
        static_cast<std::vector<std::string>*>(context)->push_back(section);
        return 0;
    }
    catch (const CQ9Error& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        return e.code;
    }
    catch (const std::exception& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        return Q9ERR_INTERNAL;
    }
    catch (...)
    {
        TQ4_LOG_ERROR("Oops! 'catch(...)' occured in enum_sections_cb :(");
        return Q9ERR_INTERNAL;
    }
}

void CQ9DefaultIni::Open(const std::string& file)
{
    uint32_t st = Q9IniOpen(file.c_str());
    if (st != 0 && st != Q9INI_S_DEFAULT_REPLACED)
        throw CQ9Error("Open default ini file '" + file + "' failed", st);
    // The default handle stands for the default ini: attaching it again must
    // not close the ini that was just opened.
    if (m_handle != Q9INI_DEFAULT_HANDLE)
        Attach(Q9INI_DEFAULT_HANDLE);
}

} // namespace tq4base
