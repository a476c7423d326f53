// A registry file of the test's own, in a fresh folder, for the scope.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

// Points Q9_REGISTRY at a file in a fresh temporary folder for the object's lifetime. The
// destructor unsets the variable and deletes the folder.
class TempRegistry
{
public:
    TempRegistry()
    {
        std::string templ = ::testing::TempDir() + "q9comreg_XXXXXX";
        // mkdtemp rewrites the XXXXXX suffix in place, so the string's own buffer is passed.
        if (!mkdtemp(templ.data()))
        {
            ADD_FAILURE() << "no temporary folder";
            return;
        }
        m_dir = templ;
        m_path = m_dir + "/registry";
        setenv("Q9_REGISTRY", m_path.c_str(), 1);
    }
    ~TempRegistry()
    {
        unsetenv("Q9_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& Dir() const { return m_dir; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
};
