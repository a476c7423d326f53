#include "base/Ini.h"

#include <memory>
#include <new>

#include "base/Except.h"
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
        Q9IniCustClose(m_handle);
        m_handle = nullptr;
    }
}

std::string CQ9Ini::GetStr(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    char buf[512];
    uint32_t n = Q9IniCustGetStr(m_handle, buf, sizeof buf, section.c_str(), key.c_str(), defaultValue.c_str());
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
