// The kavelctl program against a small test module: registration into a
// registry file of the test's own, late-bound scripts with expected and
// unexpected results, the password that is never printed, the message pump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Subprocess.h"
#include "platform/win32/FileVersion.h"
#include "tools/kavelctl/KavelRunner.h"

namespace
{

// ProgID of the test module's main object; RunScript passes it with --progid.
const char kMain[] = "KavelTest.Main.1";

// Reads the whole file in binary mode, so the registry text is compared byte for byte.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A random text of letters and digits, as a session password is.
std::string RandomSecret()
{
    // sizeof kChars - 1 leaves out the terminating null, so every index lands on a letter or
    // digit.
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device rd;
    std::string s;
    // 24 characters, each taken from random_device modulo the table size.
    for (int i = 0; i < 24; ++i)
        s += kChars[rd() % (sizeof kChars - 1)];
    return s;
}

// Each test gets its own temporary directory, which holds its registry file and its scripts. Every
// kavelctl run is pointed at that registry through Q9_REGISTRY, so registrations land only there.
// TearDown removes the directory.
class KavelctlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "kavelctl_XXXXXX";
        // mkdtemp fills in the XXXXXX of templ in place, so templ then holds the path it created.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        m_registry = m_dir + "/registry";
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload does not throw if removal fails.
        std::filesystem::remove_all(m_dir, ec);
    }

    // env is taken by value, so setting Q9_REGISTRY here overrides any caller value for this run
    // only.
    ProgramResult Kavelctl(const std::vector<std::string>& args, std::map<std::string, std::string> env = {})
    {
        env["Q9_REGISTRY"] = m_registry;
        return RunProgram(KAVELCTL_PATH, args, env, {"KAVEL_PASSWORD"});
    }
    ProgramResult Register(bool perUser = false)
    {
        std::vector<std::string> args = {"register"};
        // --user registers into the user's classes; RegistersForTheUserAlone shows that the
        // registry file then records HKEY_CURRENT_USER.
        if (perUser)
            args.push_back("--user");
        args.push_back(KAVEL_TEST_MODULE);
        return Kavelctl(args);
    }
    std::string Script(const std::string& text)
    {
        // m_scripts numbers each file, so scripts within one test never overwrite each other. The
        // temporary ofstream is closed at the end of the statement, so the file is complete before
        // its path is returned. Parse errors name this path, as in ".kavel:2:".
        const std::string path = m_dir + "/script" + std::to_string(m_scripts++) + ".kavel";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    ProgramResult RunScript(const std::string& text, std::vector<std::string> options = {},
                            std::map<std::string, std::string> env = {})
    {
        // The options follow the command and the script path comes last.
        std::vector<std::string> args = {"run", "--progid", kMain};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Script(text));
        return Kavelctl(args, env);
    }

    std::string m_dir;
    std::string m_registry;
    // Counts the scripts written so far; Script uses it for the next file name.
    int m_scripts = 0;
};

TEST_F(KavelctlTest, RegistersRunsAndUnregisters)
{
    const ProgramResult reg = Register();
    ASSERT_EQ(reg.status, 0) << reg.out << reg.err;
    EXPECT_NE(reg.out.find("registered"), std::string::npos) << reg.out;
    EXPECT_NE(reg.out.find(m_registry), std::string::npos) << reg.out;
    const std::string registry = ReadText(m_registry);
    EXPECT_NE(registry.find(kMain), std::string::npos);
    // The registry must hold the module's canonical path, so the relative or symlinked path given
    // on the command line is not what gets stored.
    EXPECT_NE(registry.find(std::filesystem::canonical(KAVEL_TEST_MODULE).string()), std::string::npos)
        << "the module registers its full path";

    // One of each statement form. The bracketed numbers in the output are script lines and count
    // the comment line, so "sum = Add 2 40" shows as [2]. v.Code gets "F-42" because $sum expands
    // inside the text.
    const ProgramResult run = RunScript("# one of each statement\n"
                                        "sum = Add 2 40\n"
                                        "expect S_OK \"42\"\n"
                                        "Echo \"Привет, kavel\"   # UTF-8 in, UTF-16 in the call, UTF-8 out\n"
                                        "expect S_OK \"Привет, kavel\"\n"
                                        "Twice i8:5000000000\n"
                                        "expect S_OK \"10000000000\"\n"
                                        "new v = KavelTest.Value.1\n"
                                        "v.Code = \"F-$sum\"\n"
                                        "CodeOf $v\n"
                                        "expect S_OK \"F-42\"\n"
                                        "items = Items 3 | Index Label Value\n"
                                        "expect S_OK \"item 2\"\n"
                                        "print $items | Label\n"
                                        "release v\n"
                                        "echo \"the sum is\" $sum\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[2] sum = Add 2 40"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-> S_OK: 42"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-> S_OK: \"Привет, kavel\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-> S_OK: 3 items"), std::string::npos) << run.out;
    // The table: a header, then one row per item with the properties named.
    EXPECT_NE(run.out.find("Index  Label   Value"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1      item 1  1.5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the sum is 42"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("all as expected"), std::string::npos) << run.out;

    const ProgramResult unreg = Kavelctl({"unregister", KAVEL_TEST_MODULE});
    ASSERT_EQ(unreg.status, 0) << unreg.out << unreg.err;
    // Unregistration removes the ProgID from the registry file. A later run cannot create the main
    // object and ends with status 2.
    EXPECT_EQ(ReadText(m_registry).find(kMain), std::string::npos);
    const ProgramResult after = RunScript("Add 1 2\n");
    EXPECT_EQ(after.status, 2) << after.out;
    EXPECT_NE(after.out.find("not registered"), std::string::npos) << after.out;
}

TEST_F(KavelctlTest, RegistersForTheUserAlone)
{
    const ProgramResult reg = Register(true);
    ASSERT_EQ(reg.status, 0) << reg.out << reg.err;
    EXPECT_NE(reg.out.find("the user's classes"), std::string::npos) << reg.out;
    // A per-user registration is recorded under HKEY_CURRENT_USER in the same registry file.
    EXPECT_NE(ReadText(m_registry).find("HKEY_CURRENT_USER"), std::string::npos);
    EXPECT_EQ(RunScript("Add 1 2\nexpect S_OK \"3\"\n").status, 0);
    // The machine's unregistration leaves the user's classes alone.
    EXPECT_EQ(Kavelctl({"unregister", KAVEL_TEST_MODULE}).status, 0);
    EXPECT_EQ(RunScript("Add 1 2\n").status, 0);
    EXPECT_EQ(Kavelctl({"unregister", "--user", KAVEL_TEST_MODULE}).status, 0);
    // Only the --user unregistration removes the class, after which a run again ends with status
    // 2.
    EXPECT_EQ(RunScript("Add 1 2\n").status, 2);
}

TEST_F(KavelctlTest, RegistrationFailuresAreReported)
{
    // A module path that does not exist gives status 1 and "cannot find" on standard error.
    const ProgramResult missing = Kavelctl({"register", m_dir + "/no-such-module.so"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot find"), std::string::npos) << missing.err;
    // A plain text file, written with the Script helper, stands in for a file that exists but will
    // not load.
    const std::string notModule = Script("not a shared object\n");
    const ProgramResult bad = Kavelctl({"register", notModule});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("cannot load"), std::string::npos) << bad.err;
    // register without a module is a usage error, status 3.
    EXPECT_EQ(Kavelctl({"register"}).status, 3);
}

TEST_F(KavelctlTest, AMalformedRegistryFileIsNamedWhereTheActivationFails)
{
    // The runtime keeps the fault and writes it nowhere; kavelctl shows it
    // with the failure it caused.
    std::ofstream(m_registry) << "this is no registry file\n";
    // The fault text that kavelctl must quote, with the registry path and the line that could not
    // be read.
    const std::string fault = "registry file " + m_registry + ": line 1: ";
    const std::string note = "; it is left as it is and not used";

    const ProgramResult run = RunScript("Add 1 2\n");
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("cannot create the main object KavelTest.Main.1: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(fault), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(note + ")"), std::string::npos) << run.out;

    // Without --progid no main object is created, so only the new statement meets the fault. Its
    // expected failure makes the run status 0, and the fault is shown in parentheses.
    const ProgramResult made = Kavelctl({"run", Script("new v = KavelTest.Value.1\nexpect failure\n")});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_NE(made.out.find("(" + fault), std::string::npos) << made.out;

    const ProgramResult reg = Register();
    EXPECT_EQ(reg.status, 1);
    // Registration fails with status 1, and the same fault appears on standard error with the
    // kavelctl prefix.
    EXPECT_NE(reg.err.find("kavelctl: " + fault), std::string::npos) << reg.err;
    EXPECT_NE(reg.err.find(note + "\n"), std::string::npos) << reg.err;
    // Each is said once, by kavelctl.
    EXPECT_EQ(reg.err.find(fault), reg.err.rfind(fault)) << reg.err;
    // For a run, the fault goes only to standard output, alongside the failed activation.
    EXPECT_EQ(run.err.find(fault), std::string::npos) << run.err;
}

// Each script runs against the registered test module; the exit status says
// whether every call gave what the script expects.
TEST_F(KavelctlTest, ExitStatusFollowsTheExpectations)
{
    ASSERT_EQ(Register().status, 0);
    const struct
    {
        const char* script;
        int status;
        const char* output; // a text the output holds
    } cases[] = {
        {"NotDone\nexpect E_NOTIMPL\n", 0, "-> E_NOTIMPL (0x80004001)"},
        {"NotDone\n", 1, "not as expected: expected success"},
        {"NotDone\nexpect S_OK\n", 1, "not as expected: expected S_OK"},
        {"NotDone\nexpect failure\n", 0, "all as expected"},
        {"NotDone\nexpect 0x80004001\n", 0, "all as expected"},
        {"Add 1 2\nexpect S_OK \"4\"\n", 1, "expected the text \"4\""},
        {"Add 1 2\nexpect any\n", 0, "-> S_OK: 3"},
        {"Fail \"the reason\"\nexpect DISP_E_EXCEPTION \"the reason\"\n", 0,
         "-> DISP_E_EXCEPTION (0x80020009): the reason [KavelTest.Main.1] (scode E_FAIL (0x80004005))"},
        {"FailWithErrorInfo \"kept in the thread\"\nexpect E_FAIL \"kept in the thread\"\n", 0,
         "-> E_FAIL (0x80004005): kept in the thread [KavelTest.Main.1]"},
        // An error object is not shown for a later call that sets none.
        {"FailWithErrorInfo \"old\"\nexpect E_FAIL\nNotDone\nexpect E_NOTIMPL \"old\"\n", 1, "expected the text"},
        {"NoSuchMember 1\nexpect DISP_E_UNKNOWNNAME\n", 0, "(no member NoSuchMember)"},
        {"Add \"x\" 2\nexpect DISP_E_TYPEMISMATCH\n", 0, "-> DISP_E_TYPEMISMATCH"},
        {"Add 1 2 | Index\n", 1, "columns asked for, but the result is no object"},
        {"n.Code = \"x\"\n", 1, "n has no value"},
        {"Echo $undefined_name\n", 1, "$undefined_name has no value"},
        {"new v = No.Such.Class\nexpect CO_E_CLASSSTRING\n", 0, "ProgID not registered"},
        {"NotDone\nNotDone\nAdd 1 2\n", 1, "2 not as expected (lines 1, 2)"},
    };
    for (const auto& c : cases)
    {
        const ProgramResult r = RunScript(c.script);
        EXPECT_EQ(r.status, c.status) << c.script << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.output), std::string::npos) << c.script << "\n" << r.out;
    }
}

TEST_F(KavelctlTest, FailFastStopsAtTheFirstMismatch)
{
    ASSERT_EQ(Register().status, 0);
    const ProgramResult r = RunScript("NotDone\nAdd 1 2\n", {"--fail-fast"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("stopped at line 1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[2] Add"), std::string::npos) << r.out;
}

TEST_F(KavelctlTest, AWrongScriptRunsNothing)
{
    ASSERT_EQ(Register().status, 0);
    // The script is parsed whole before anything runs. Its errors go to standard error as
    // path:line, status 3, and no statement output appears.
    const ProgramResult r = RunScript("Add 1 2\nAdd \"open\nexpect S_OK\nexpect S_OK\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out.find("[1]"), std::string::npos) << "nothing runs: " << r.out;
    EXPECT_NE(r.err.find(".kavel:2: a string without its closing quote"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(".kavel:4: a second expect"), std::string::npos) << r.err;
}

// $PASSWORD reaches the calls but never the output. Length returns its length, so the expected
// text is the secret's size, here 24. Echoed texts show ******** in its place, and statements are
// echoed as written, keeping "$PASSWORD".
TEST_F(KavelctlTest, PasswordIsUsedButNeverPrinted)
{
    ASSERT_EQ(Register().status, 0);
    const std::string secret = RandomSecret();
    const std::string script = "Length $PASSWORD\n"
                               "expect S_OK \"" +
                               std::to_string(secret.size()) +
                               "\"\n"
                               "Echo \"user=me;password=$PASSWORD\"\n"
                               "expect S_OK \"password=$PASSWORD\"\n"
                               "Fail $PASSWORD\n"
                               "expect DISP_E_EXCEPTION\n"
                               "echo \"it is $PASSWORD\"\n";
    // From the environment.
    const ProgramResult env = RunScript(script, {}, {{"KAVEL_PASSWORD", secret}});
    EXPECT_EQ(env.status, 0) << env.out << env.err;
    EXPECT_EQ(env.out.find(secret), std::string::npos) << env.out;
    EXPECT_EQ(env.err.find(secret), std::string::npos) << env.err;
    EXPECT_NE(env.out.find("user=me;password=********"), std::string::npos) << env.out;
    EXPECT_NE(env.out.find("Length $PASSWORD"), std::string::npos) << "statements are shown as written";

    // From a file, whose first line is the password.
    const std::string file = m_dir + "/password";
    // Only the first line is taken. Were the second line included, Length would no longer return
    // 24 and the run would not end with status 0.
    std::ofstream(file, std::ios::binary) << secret << "\nsecond line\n";
    const ProgramResult fromFile = RunScript(script, {"--password-file", file});
    EXPECT_EQ(fromFile.status, 0) << fromFile.out << fromFile.err;
    EXPECT_EQ(fromFile.out.find(secret), std::string::npos) << fromFile.out;

    // Without one the script does not run.
    const ProgramResult none = RunScript(script);
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.err.find("uses $PASSWORD"), std::string::npos) << none.err;

    // Never from the command line, and a refused one is not echoed.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--password", secret}, std::vector<std::string>{"-D", "PASSWORD=" + secret},
          std::vector<std::string>{"--password=" + secret}})
    {
        const ProgramResult r = RunScript("Add 1 2\n", options);
        EXPECT_EQ(r.status, 3) << options[0];
        EXPECT_NE(r.err.find("never taken from the command line"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    }
    // Nor kept in a variable or printed by name.
    const ProgramResult kept = RunScript("copy = $PASSWORD\n", {}, {{"KAVEL_PASSWORD", secret}});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.out.find(secret), std::string::npos);
    EXPECT_EQ(RunScript("print $PASSWORD\n", {}, {{"KAVEL_PASSWORD", secret}}).status, 3);
}

TEST_F(KavelctlTest, DefinitionsAndEnvironmentFillTexts)
{
    ASSERT_EQ(Register().status, 0);
    // -D is accepted both as two arguments and joined, as -DNAME=demo, and FROM_ENV comes from the
    // environment. The expected text is expanded like the argument, so "$$5" in each becomes "$5"
    // and they match.
    const ProgramResult r = RunScript("Echo \"$OUT/${NAME}.csv costs $$5\"\n"
                                      "expect S_OK \"/tmp/x/demo.csv costs $$5\"\n"
                                      "Echo $FROM_ENV\n"
                                      "expect S_OK \"environment\"\n",
                                      {"-D", "OUT=/tmp/x", "-DNAME=demo"}, {{"FROM_ENV", "environment"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(KavelctlTest, PumpDeliversTimerTicks)
{
    ASSERT_EQ(Register().status, 0);
    // "before = Ticks" and "after = Ticks" are the only echoed lines ending in "Ticks" and
    // followed by a newline; "StartTicks 20" continues after it. So the search below finds exactly
    // the two results, and atoi reads the number after the prefix.
    const ProgramResult r = RunScript("StartTicks 20\nbefore = Ticks\npump 400\nafter = Ticks\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Ticks before the pump and after it, as printed.
    std::vector<int> ticks;
    for (size_t at = r.out.find("Ticks\n     -> S_OK: "); at != std::string::npos;
         at = r.out.find("Ticks\n     -> S_OK: ", at + 1))
        ticks.push_back(std::atoi(r.out.c_str() + at + std::strlen("Ticks\n     -> S_OK: ")));
    ASSERT_EQ(ticks.size(), 2u) << r.out;
    EXPECT_EQ(ticks[0], 0) << "no tick without the pump";
    // The tick count rises only across the 400 ms pump, so timer messages are delivered only while
    // the pump runs.
    EXPECT_GE(ticks[1], 2) << r.out;
    EXPECT_NE(r.out.find("messages dispatched"), std::string::npos) << r.out;

    // pump also works as a command of its own; a negative time is a usage error, status 3.
    const ProgramResult alone = Kavelctl({"pump", "30"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find("messages dispatched in 30 ms"), std::string::npos) << alone.out;
    EXPECT_EQ(Kavelctl({"pump", "-5"}).status, 3);
}

// A mistake gives what is wrong and a one-line hint, not the whole usage;
// --help gives the usage on standard output, also after a command.
TEST_F(KavelctlTest, CommandLineMistakesAreUsageErrors)
{
    // Each mistake gives its problem line and then the fixed hint line on standard error, nothing
    // on standard output, and status 3.
    const struct
    {
        std::vector<std::string> args;
        const char* problem;
    } mistakes[] = {
        {{}, "kavelctl: no command: register, unregister, run or pump\n"},
        {{"frobnicate"}, "kavelctl: unknown command frobnicate\n"},
        {{"run"}, "kavelctl: no script named\n"},
        {{"run", "--progid"}, "kavelctl: --progid needs a ProgID\n"},
        {{"run", "-D", "1x=2", "s"}, "kavelctl: a definition is NAME=VALUE, not 1x=2\n"},
        {{"run", "--unknown", "s"}, "kavelctl: unknown option --unknown\n"},
        {{"register", "--machine", "m.so"}, "kavelctl: unknown option --machine\n"},
        {{"pump"}, "kavelctl: pump needs one number: the milliseconds to run the message loop\n"},
        {{"pump", "-5"}, "kavelctl: pump takes 0 to 86400000 milliseconds, not -5\n"},
    };
    for (const auto& m : mistakes)
    {
        const ProgramResult r = Kavelctl(m.args);
        const std::string where = m.args.empty() ? "(none)" : m.args[0];
        EXPECT_EQ(r.status, 3) << where;
        EXPECT_EQ(r.err, std::string(m.problem) + "kavelctl: 'kavelctl --help' shows the usage\n") << where;
        EXPECT_EQ(r.out, "") << where;
    }
    // A script path that does not exist also ends with status 3.
    EXPECT_EQ(Kavelctl({"run", m_dir + "/missing.kavel"}).status, 3);

    const ProgramResult help = Kavelctl({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 checks that the output begins with "usage:".
    EXPECT_EQ(help.out.rfind("usage:\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("kavelctl --version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    // -h, and --help or -h after a command, print exactly the same text as --help alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"run", "--help"}, {"register", "-h"}, {"pump", "--help"}})
    {
        const ProgramResult r = Kavelctl(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, help.out) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    // A help after a registration's module is no registration.
    EXPECT_EQ(Kavelctl({"register", KAVEL_TEST_MODULE, "--help"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(m_registry));
}

// Doubles are printed in the shortest text that reads back to the same
// value, also when the server hands them over as 17-digit text, item by item
// in a ';' list; other texts stay as they are.
TEST(KavelctlOutputTest, DoubleTextsArePrintedShortest)
{
    // Only texts in the 17-significant-digit form are shortened. "0.100000000000000010" has 18
    // digits and is kept as it is. Whole numbers keep every digit. A ';' list is shortened only if
    // every item qualifies; 0, -0, nan and inf pass as items. An empty item, a sign, a leading
    // blank, hexadecimal, or any other text keeps the whole input unchanged.
    const struct
    {
        const char* text;
        const char* printed;
    } cases[] = {
        {"0.10000000000000001", "0.1"},
        {"0.29999999999999999", "0.3"},
        {"-35221.807320288084", "-35221.807320288084"}, // all 17 digits are needed
        {"1.0000000000000001e+300", "1e+300"},
        {"4.9406564584124654e-324", "5e-324"},
        {"0.29999999999999999;0.050000000000000003;24.5;0;-0;nan;inf", "0.3;0.05;24.5;0;-0;nan;inf"},
        {"1010", "1010"},
        // Whole numbers as they stand; the others in the notation they came in.
        {"500000", "500000"},
        {"-1000000", "-1000000"},
        {"72057594037927936", "72057594037927936"}, // 2^56: every digit, though 16 would read back
        {"0.00050000000000000001", "0.0005"},
        {"0.0001", "0.0001"},
        {"1.2345678901234568e+17", "1.2345678901234568e+17"},
        {"500000;0.29999999999999999;0.0001", "500000;0.3;0.0001"},
        // Texts that are not the 17-digit form of a double.
        {"0.1", "0.1"},
        {"110250.00000", "110250.00000"}, // a platform decimal keeps its digits
        {"398438.00", "398438.00"},
        {"0.100000000000000010", "0.100000000000000010"},
        {"0.10000000000000001;x", "0.10000000000000001;x"}, // a list is taken whole or not at all
        {"0.10000000000000001;", "0.10000000000000001;"},
        {";0.10000000000000001", ";0.10000000000000001"},
        {"+0.10000000000000001", "+0.10000000000000001"},
        {" 0.10000000000000001", " 0.10000000000000001"},
        {"0x1p-3", "0x1p-3"},
        {"KIX-6.25", "KIX-6.25"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavelctl::ShortestDoubleText(c.text), c.printed) << c.text;
}

TEST_F(KavelctlTest, PrintsDoublesShortest)
{
    ASSERT_EQ(Register().status, 0);
    // A decimal text such as "2340.50000" is not a 17-digit double and keeps its trailing zeros.
    // The r4:0.1 float is also printed as 0.1, not as the longer text its value has as a double,
    // so a float is shortened at its own precision.
    const ProgramResult r = RunScript("Echo \"0.10000000000000001;0.29999999999999999\"\n"
                                      "expect S_OK \"0.1;0.3\"\n"
                                      "Echo \"2340.50000\"\n"
                                      "expect S_OK \"2340.50000\"\n"
                                      "f = r4:0.1\n"
                                      "echo \"float\" $f\n"
                                      "d = r8:0.1\n"
                                      "echo \"double\" $d\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("-> S_OK: \"0.1;0.3\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-> S_OK: \"2340.50000\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nfloat 0.1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ndouble 0.1\n"), std::string::npos) << r.out;
}

// A text column is printed as its text: a number handed over as text (an
// order number) keeps its digits in a table, printed alone and in expect.
TEST_F(KavelctlTest, PrintsATextColumnAsItsText)
{
    ASSERT_EQ(Register().status, 0);
    // Number holds numbers handed over as text (0, 500000, 1000000) and is printed digit for
    // digit. Table rows are indented five spaces. In the second table, Number's width is 9: the
    // longest entry, 1000000, is 7 characters, plus two spaces.
    const ProgramResult r = RunScript("items = Items 3 | Index Number\n"
                                      "print $items | Number Label\n"
                                      "Echo \"500000\"\n"
                                      "expect S_OK \"500000\"\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("     Index  Number\n"
                         "     0      0\n"
                         "     1      500000\n"
                         "     2      1000000\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("     Number   Label\n"
                         "     0        item 0\n"
                         "     500000   item 1\n"
                         "     1000000  item 2\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("-> S_OK: \"500000\""), std::string::npos) << r.out;
}

// Both programs print the file version stamped into them: the module's, the
// project's version.
TEST(ToolVersionTest, BothProgramsPrintTheirFileVersion)
{
    char module[32];
    // The module's version text must start with TQ4LS_VERSION followed by a dot. module is a
    // 32-byte buffer.
    Q9GetFileVersionText(TQ4LS_MODULE, module, sizeof module);
    EXPECT_EQ(std::string(module).rfind(TQ4LS_VERSION ".", 0), 0u) << module;
    for (const auto& [name, path] :
         {std::pair<std::string, std::string>{"kavelctl", KAVELCTL_PATH}, {"go_stub_server", GO_STUB_SERVER_PATH}})
    {
        const ProgramResult r = RunProgram(path, {"--version"});
        EXPECT_EQ(r.status, 0) << name;
        // Each tool prints its name, a space, and the module's version text.
        EXPECT_EQ(r.out, name + " " + module + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// go_stub_server too: a mistake names the usage, --help prints it.
TEST(ToolVersionTest, StubServerMistakesGiveAHint)
{
    // Each of these argument lists is refused with status 2, the hint line and no full usage.
    // 70000 is beyond the largest TCP port number, 65535.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate"},
                                                 {"--users", "u"},
                                                 {"--users", "u", "--instruments", "i", "--port", "70000"}})
    {
        const ProgramResult r = RunProgram(GO_STUB_SERVER_PATH, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("go_stub_server: 'go_stub_server --help' shows the usage\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("--instruments FILE"), std::string::npos) << "no whole usage: " << r.err;
    }
    // --help prints the full usage on standard output, status 0, and it lists --version.
    const ProgramResult help = RunProgram(GO_STUB_SERVER_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--instruments FILE"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
}

} // namespace
