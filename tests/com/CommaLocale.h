// Puts the process in a comma-decimal locale (Russian in windows-1251, the
// locale a host of this system is likely to run in) for the lifetime of the
// object, and back in "C" at its end. A machine without that locale gets it
// generated once per process by localedef into a temporary folder named by
// LOCPATH. Use it as
//   CommaLocale comma;
//   if (!comma.Active())
//       GTEST_SKIP() << comma.Why();
#pragma once

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class CommaLocale
{
public:
    static constexpr const char* kName = "ru_RU.CP1251";

    CommaLocale()
    {
        if (Switch())
            return;
        const std::string& dir = GeneratedFolder();
        if (!dir.empty())
        {
            setenv("LOCPATH", dir.c_str(), 1);
            if (Switch())
                return;
        }
        std::setlocale(LC_ALL, "C");
        m_why =
            std::string("no comma-decimal locale: ") + kName + " is not installed and localedef could not generate it";
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return m_active; }
    const std::string& Why() const { return m_why; }

private:
    // True when the locale is set and really writes a decimal comma.
    bool Switch()
    {
        char buf[16] = {};
        m_active = std::setlocale(LC_ALL, kName) != nullptr && std::snprintf(buf, sizeof buf, "%.1f", 0.5) > 0 &&
                   std::string(buf) == "0,5";
        return m_active;
    }

    // The folder localedef wrote the locale into (empty when none could be
    // made); generated on first use and removed at exit.
    static const std::string& GeneratedFolder()
    {
        struct Folder
        {
            std::string path;
            Folder()
            {
                std::string templ = ::testing::TempDir() + "q9locale_XXXXXX";
                if (!mkdtemp(templ.data()))
                    return;
                path = templ;
                // The folder name comes from mkdtemp: no character the shell would read.
                const std::string cmd = "localedef -i ru_RU -f CP1251 '" + path + "/" + kName + "' >/dev/null 2>&1";
                // localedef may warn and still write a usable locale; Switch tells.
                const int status = std::system(cmd.c_str());
                static_cast<void>(status);
            }
            ~Folder()
            {
                if (!path.empty())
                {
                    std::error_code ec;
                    std::filesystem::remove_all(path, ec);
                }
            }
        };
        static Folder folder;
        return folder.path;
    }

    bool m_active = false;
    std::string m_why;
};
