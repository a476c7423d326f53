// Puts the process in a comma-decimal locale (Russian in windows-1251, the
// locale a host of this system is likely to run in) for the lifetime of the
// object, and back in "C" at its end. A machine without that locale gets it
// generated once per process by localedef (Debian package locales) into a
// temporary folder named by LOCPATH. Use it as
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
        m_why = std::string("no comma-decimal locale: ") + kName +
                " is not installed and localedef could not generate it (is the Debian package locales installed?)";
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return m_active; }
    const std::string& Why() const { return m_why; }

    // What plain snprintf makes of 0.5 with one decimal in the current locale.
    static std::string PlainHalf()
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        return buf;
    }

private:
    // True when the locale is set and really writes a decimal comma.
    bool Switch()
    {
        m_active = std::setlocale(LC_ALL, kName) != nullptr && PlainHalf() == "0,5";
        return m_active;
    }

    // The folder localedef wrote the locale into (empty when no folder could
    // be made); generated on first use and removed at exit.
    static const std::string& GeneratedFolder()
    {
        struct Folder
        {
            std::string path;
            Folder()
            {
                std::string templ = ::testing::TempDir() + "q9locale_XXXXXX";
                std::vector<char> buf(templ.begin(), templ.end());
                buf.push_back(0);
                if (!mkdtemp(buf.data()))
                    return;
                path = buf.data();
                // The folder name comes from mkdtemp: letters, digits, '/', '_' and '.'.
                const std::string cmd = "localedef -i ru_RU -f CP1251 '" + path + "/" + kName + "' >/dev/null 2>&1";
                // localedef may end with warnings and still write a usable
                // locale: whether the locale works is checked by switching to it.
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
