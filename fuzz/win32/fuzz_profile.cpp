// The profile reader over arbitrary bytes as the ini file the server link
// reads its [mq] port and timeout from.
//
// Invariants, each a fault when it fails:
//   - section and key names match without regard to letter case;
//   - the same file with CR LF line ends reads the same;
//   - a file that begins with its own [mq] section gives that section's
//     values, whatever follows;
//   - a value reads as the reader's contract says: blanks around it and a
//     pair of quotes dropped, then an optional sign and the digits that
//     follow, kept within 32 bits; empty gives the default;
//   - the server link's start-up refuses a port or time-out text that is
//     not wholly a number (an optional sign, then digits only); otherwise it
//     takes the port the file gives when it is a port (0 to 65535) and
//     refuses any other, and never keeps a time-out of 0 or below: a
//     missing, 0 or negative one means the default.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/Scratch.h"
#include "platform/win32/Profile.h"
#include "serverlink/GoMQClient.h"

namespace
{

constexpr uint32_t kDefaultTimeoutMs = 10000;

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "fuzz_profile: %s\n", why.c_str());
    std::abort();
}

// A new file each time: rewriting one in place makes some file systems
// write it through to the disk at close.
void WriteFile(const std::string& path, const std::string& text)
{
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

INT Read(const std::string& path, const char* section, const char* key, INT defaultValue)
{
    return static_cast<INT>(GetPrivateProfileIntA(section, key, defaultValue, path.c_str()));
}

// What a value text gives by the reader's contract.
INT Expected(std::string v, INT defaultValue)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!v.empty() && blank(v.front()))
        v.erase(0, 1);
    while (!v.empty() && blank(v.back()))
        v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    if (v.empty())
        return defaultValue;
    size_t i = 0;
    const bool negative = v[0] == '-';
    if (v[0] == '-' || v[0] == '+')
        ++i;
    long double n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = n * 10 + (v[i] - '0');
    if (negative)
        n = -n;
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<INT>(n);
}

// Whether the value text of a key, as the reader gives it, is missing or
// wholly a number.
bool NumberOrMissing(const std::string& path, const char* key)
{
    char buffer[256];
    const DWORD n = GetPrivateProfileStringA("mq", key, "", buffer, sizeof buffer, path.c_str());
    const std::string v(buffer, n);
    if (v.empty())
        return true;
    size_t i = v[0] == '+' || v[0] == '-' ? 1 : 0;
    if (i == v.size())
        return false;
    for (; i < v.size(); ++i)
        if (v[i] < '0' || v[i] > '9')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        const std::string& folder = fuzz_support::ScratchFolder();
        setenv("Q9_REGISTRY", (folder + "/registry").c_str(), 1);
        return folder;
    }();
    const std::string file = dir + "/kavel.ini";
    const std::string other = dir + "/other.ini";
    const std::string text(reinterpret_cast<const char*>(data), size);

    WriteFile(file, text);
    const INT port = Read(file, "mq", "port", -11);
    const INT timeout = Read(file, "mq", "timeout", -12);
    if (Read(file, "MQ", "Port", -11) != port || Read(file, "mQ", "TIMEOUT", -12) != timeout)
        Fail("names read otherwise in other letter case");

    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(other, crlf);
    if (Read(other, "mq", "port", -11) != port || Read(other, "mq", "timeout", -12) != timeout)
        Fail("the file reads otherwise with CR LF line ends");

    WriteFile(other, "[mq]\nport=4242\ntimeout=77\n" + text);
    if (Read(other, "mq", "port", -11) != 4242 || Read(other, "mq", "timeout", -12) != 77)
        Fail("a first [mq] section does not count");

    const std::string value = text.substr(0, text.find('\n'));
    WriteFile(other, "[mq]\nport=" + value + "\n");
    const INT read = Read(other, "mq", "port", -11);
    if (read != Expected(value, -11))
        Fail("the value '" + value + "' reads " + std::to_string(read) + ", not " +
             std::to_string(Expected(value, -11)));

    // The server link's start-up on the file: a fresh client keeps its own
    // values for keys that are missing.
    CGoMQClient client;
    const INT usedPort = Read(file, "mq", "port", client.m_port);
    const INT usedTimeout = Read(file, "mq", "timeout", static_cast<INT>(client.m_timeout));
    const bool started = client.Startup(file.c_str(), nullptr);
    const bool numbers = NumberOrMissing(file, "port") && NumberOrMissing(file, "timeout");
    const bool validPort = numbers && usedPort >= 0 && usedPort <= 65535;
    if (started != validPort)
        Fail("start-up " + std::string(started ? "took" : "refused") + " the port " + std::to_string(usedPort) + ": " +
             client.m_lastError);
    if (started)
    {
        if (client.m_port != usedPort)
            Fail("start-up keeps the port " + std::to_string(client.m_port) + ", the file gives " +
                 std::to_string(usedPort));
        const uint32_t expected = usedTimeout > 0 ? static_cast<uint32_t>(usedTimeout) : kDefaultTimeoutMs;
        if (client.m_timeout != expected)
            Fail("start-up keeps the time-out " + std::to_string(client.m_timeout) + " for " +
                 std::to_string(usedTimeout));
    }
    return 0;
}
