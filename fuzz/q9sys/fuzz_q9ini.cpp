// Ini parsing of arbitrary bytes: open, read a few keys with small and
// large buffers, close. Then the same bytes as an ini in memory: a write of
// one key must read back as written and leave every other probed key as it
// was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/Scratch.h"
#include "platform/q9sys/Q9Ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One scratch file name per run; the file lives only while it is opened,
    // since the ini is read whole at open.
    static const std::string path = fuzz_support::ScratchFolder() + "/fuzz.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    void* h = nullptr;
    const uint32_t opened = Q9IniCustOpen(&h, path.c_str());
    std::remove(path.c_str());
    if (opened != 0)
        return 0;
    char small[4], big[512];
    const char* sections[] = {"", "db", "log", "a"};
    const char* keys[] = {"mode", "file", "level", "k"};
    for (const char* s : sections)
    {
        for (const char* k : keys)
        {
            uint32_t need = Q9IniCustGetStr(h, small, sizeof small, s, k, "default");
            if (need == 0 || std::strlen(small) >= sizeof small)
                std::abort();
            Q9IniCustGetStr(h, big, sizeof big, s, k, "");
            Q9IniCustGetInt(h, s, k, 7);
        }
    }
    Q9IniCustClose(h);

    if (Q9IniCustOpenFromMemory(&h, data, static_cast<uint32_t>(size)) != 0)
        std::abort();
    std::string before[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            Q9IniCustGetStr(h, big, sizeof big, sections[i], keys[j], "<none>");
            before[i][j] = big;
        }
    const char* value = size > 0 && (data[0] & 1) ? " padded value " : "\"quoted\"";
    if (Q9IniCustWriteStr(h, "db", "mode", value) != 0)
        std::abort();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            Q9IniCustGetStr(h, big, sizeof big, sections[i], keys[j], "<none>");
            const bool target = i == 1 && j == 0;
            if (target ? std::strcmp(big, value) != 0 : before[i][j] != big)
                std::abort();
        }
    Q9IniCustClose(h);
    return 0;
}
