// kavelctl when memory runs out: a script run with one allocation failing,
// at every allocation of the run in turn, ends with a status and its
// messages, never by a signal. The run is made in a child process, as the
// program makes it, against the small test module.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Subprocess.h"
#include "tests/support/FailingAllocator.h"
#include "tools/kavelctl/KavelRunner.h"
#include "tools/kavelctl/KavelScript.h"

namespace
{

// The child's status when the run met no failing allocation.
constexpr int kNoFailure = 100;

class KavelctlMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "kavelctl_memory_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        const std::string registry = m_dir + "/registry";
        const ProgramResult r =
            RunProgram(KAVELCTL_PATH, {"register", KAVEL_TEST_MODULE}, {{"Q9_REGISTRY", registry}}, {});
        ASSERT_EQ(r.status, 0) << r.err;
        setenv("Q9_REGISTRY", registry.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("Q9_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // The script run in a child with its n-th allocation failing: the
    // child's wait status, its output in *out.
    int RunFailingAt(const std::vector<kavelctl::Statement>& statements, uint64_t n, std::string* out)
    {
        const std::string path = m_dir + "/out" + std::to_string(n);
        const pid_t child = fork();
        if (child == 0)
        {
            FILE* file = std::fopen(path.c_str(), "w");
            if (!file)
                _exit(99);
            kavelctl::RunOptions options;
            options.progId = "KavelTest.Main.1";
            int status = 0;
            {
                q9test::FailingAllocation failing(n);
                status = kavelctl::RunScript(statements, options, file);
                if (!failing.Reached())
                    status = kNoFailure;
            }
            std::fclose(file);
            _exit(status);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::FILE* file = std::fopen(path.c_str(), "r");
        out->clear();
        if (file)
        {
            for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
                *out += static_cast<char>(c);
            std::fclose(file);
        }
        return status;
    }

    std::string m_dir;
};

TEST_F(KavelctlMemoryTest, ARunEndsWithAStatusAtEveryFailingAllocation)
{
    std::vector<kavelctl::Statement> statements;
    std::vector<kavelctl::ScriptError> errors;
    ASSERT_TRUE(kavelctl::ParseScript("x = \"a text longer than a string holds in place\"\n"
                                      "Add 1 2\nexpect S_OK \"3\"\necho $x\nAdd 40 2\nexpect S_OK \"42\"\n",
                                      &statements, &errors));
    int failing = 0;
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, 5000u);
        std::string out;
        const int status = RunFailingAt(statements, n, &out);
        ASSERT_TRUE(WIFEXITED(status)) << "the run with allocation " << n << " failing ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << " after:\n"
                                       << out;
        if (WEXITSTATUS(status) == kNoFailure)
            break;
        ++failing;
        EXPECT_TRUE(WEXITSTATUS(status) == kavelctl::RUN_AS_EXPECTED ||
                    WEXITSTATUS(status) == kavelctl::RUN_NOT_AS_EXPECTED ||
                    WEXITSTATUS(status) == kavelctl::RUN_NO_MAIN_OBJECT)
            << n << ": " << WEXITSTATUS(status);
        // A run not as expected says why.
        if (WEXITSTATUS(status) != kavelctl::RUN_AS_EXPECTED)
        {
            EXPECT_FALSE(out.empty()) << n;
        }
    }
    EXPECT_GT(failing, 0);
}

} // namespace
