// The frame of scripts/demo, run on the programs of this build against the
// test module: the stand-in server started on a free port and stopped
// however the run ends, the session's password handed over and never shown,
// the private folder removed, the exit status following the script.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Subprocess.h"

namespace
{

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class DemoScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "demo_frame_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        m_tmp = m_dir + "/tmp";
        m_out = m_dir + "/out";
        std::filesystem::create_directory(m_tmp);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    ProgramResult Demo(std::vector<std::string> args, const std::string& build = BUILD_DIR, const std::string& cwd = "")
    {
        std::vector<std::string> all = {"--no-build", "--build-dir", build};
        if (cwd.empty())
            all.insert(all.end(), {"--out", m_out});
        all.insert(all.end(), args.begin(), args.end());
        // TMPDIR: the private folder of the session is made inside the test's.
        return RunProgram(DEMO_SCRIPT, all, {{"TMPDIR", m_tmp}}, {"KAVEL_PASSWORD", "Q9_REGISTRY"}, cwd);
    }
    std::vector<std::string> TestModule(const std::string& script)
    {
        return {"--module", KAVEL_TEST_MODULE, "--progid", "KavelTest.Main.1", "--script", script};
    }

    // The port the demo printed, or 0.
    static int Port(const std::string& out)
    {
        std::smatch m;
        return std::regex_search(out, m, std::regex("stand-in server on 127\\.0\\.0\\.1:([0-9]+)"))
                   ? std::stoi(m[1].str())
                   : 0;
    }

    void ExpectCleanEnd(const ProgramResult& r)
    {
        const int port = Port(r.out);
        ASSERT_NE(port, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("stand-in server stopped"), std::string::npos) << r.out;
        EXPECT_FALSE(Accepts(port)) << "the server is gone";
        EXPECT_TRUE(std::filesystem::is_empty(m_tmp)) << "the private folder is removed";
        EXPECT_EQ(r.out.find("PASSWORD="), std::string::npos);
        EXPECT_EQ(r.err.find("PASSWORD="), std::string::npos);
    }

    std::string m_dir, m_tmp, m_out;
};

TEST_F(DemoScriptTest, RunsTheSessionAndStopsTheServer)
{
    const ProgramResult r = Demo(TestModule(TOOLS_TEST_DATA "/frame.kavel"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ExpectCleanEnd(r);
    EXPECT_NE(r.out.find("every call gave what the script expects"), std::string::npos) << r.out;

    // The settings the session ran with, in the output folder.
    const std::string ini = ReadText(m_out + "/kavel.ini");
    EXPECT_NE(ini.find("[mq]\nport=" + std::to_string(Port(r.out)) + "\n"), std::string::npos) << ini;
    for (const std::string& key :
         {"[log]\nmainlog=" + m_out + "/log.ini", "xplog=" + m_out + "/session.xplog",
          "OptionRisk=" + m_out + "/reports/OptionRisk.xml", "Risks=" + m_out + "/reports/Risks.xml",
          "PartRisk=" + m_out + "/reports/PartRisk.xml", std::string("timeout=")})
        EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
    EXPECT_NE(ReadText(m_out + "/log.ini").find("file=" + m_out + "/kavel.log"), std::string::npos);
    EXPECT_EQ(ReadText(m_out + "/session.txt").find("[3] Length $PASSWORD"), 0u) << "the session's output is kept";
    EXPECT_TRUE(std::filesystem::is_directory(m_out + "/csv"));
}

TEST_F(DemoScriptTest, EndsNonZeroWhenACallDiffers)
{
    Write("differs.kavel", "Add 1 2\nexpect S_OK \"3\"\nNotDone\n");
    // Started in another folder, with paths relative to it.
    std::vector<std::string> args = TestModule("differs.kavel");
    args.insert(args.end(), {"--out", "out"});
    const ProgramResult r = Demo(args, BUILD_DIR, m_dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    ExpectCleanEnd(r);
    EXPECT_NE(r.err.find("calls differ from what the script expects"), std::string::npos) << r.err;
    EXPECT_NE(ReadText(m_out + "/session.txt").find("[3] NotDone"), std::string::npos);
}

TEST_F(DemoScriptTest, FailsClearlyWithoutTheModule)
{
    // A build with the two programs and no module.
    const std::string build = m_dir + "/build";
    for (const char* program : {"tools/kavelctl/kavelctl", "tools/go_stub_server/go_stub_server"})
    {
        const std::filesystem::path link = std::filesystem::path(build) / program;
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(std::filesystem::path(BUILD_DIR) / program, link);
    }
    const ProgramResult r = Demo({}, build);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    ExpectCleanEnd(r);
    EXPECT_NE(r.err.find("libtq4ls_dll.so is not built"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("CMake target tq4ls_dll"), std::string::npos) << r.err;
}

TEST_F(DemoScriptTest, RefusesWhatCannotRun)
{
    // An instrument file the server refuses: it does not start.
    const std::string bad = Write("bad.xml", std::string("<Instruments>\0</Instruments>", 28));
    ProgramResult r = Demo({"--instruments", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the stand-in server did not start"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(m_tmp));

    r = Demo({"--journal", m_dir + "/missing.xplog"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;

    // A mistake on the command line: what is wrong and where the usage is.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate"}, {"--script"}})
    {
        r = Demo(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "demo: " +
                             std::string(args.size() == 1 && args[0] == "--script" ? "--script needs a value"
                                                                                   : "unknown option " + args[0]) +
                             "\ndemo: 'scripts/demo --help' shows the usage\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_tmp));
}

// --help prints the usage on standard output and does nothing else, wherever
// it stands among the options.
TEST_F(DemoScriptTest, HelpDoesNothingElse)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h", "--frobnicate"}})
    {
        const ProgramResult r = Demo(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("The main job end to end", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--instruments FILE"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(m_out)) << "no output folder";
        EXPECT_TRUE(std::filesystem::is_empty(m_tmp)) << "no session";
    }
}

// The other scripts answer --help the same way. (scripts/test is left out: a
// fault there would start the whole test run from inside a test.)
TEST(ScriptsTest, HelpIsPrintedAndNothingDone)
{
    const std::string scripts = std::filesystem::path(DEMO_SCRIPT).parent_path().string();
    for (const char* name : {"setup", "format"})
    {
        const ProgramResult help = RunProgram(scripts + "/" + name, {"--help"});
        EXPECT_EQ(help.status, 0) << name << ": " << help.err;
        EXPECT_EQ(help.err, "") << name;
        EXPECT_NE(help.out.find(std::string("scripts/") + name + " --help"), std::string::npos) << help.out;
        const ProgramResult wrong = RunProgram(scripts + "/" + name, {"--frobnicate"});
        EXPECT_EQ(wrong.status, 1) << name;
        EXPECT_NE(wrong.err.find("unknown option --frobnicate"), std::string::npos) << wrong.err;
    }
}

// scripts/format --check on a small project of its own (a git work tree
// with the house style): it says how many files it checked when all are
// formatted, and names the one that is not.
TEST(ScriptsTest, FormatCheckSaysWhatItChecked)
{
    const std::filesystem::path source = std::filesystem::path(DEMO_SCRIPT).parent_path().parent_path();
    std::string templ = ::testing::TempDir() + "format_check_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const std::filesystem::path dir = templ;
    std::filesystem::create_directories(dir / "scripts");
    std::filesystem::copy_file(source / "scripts/format", dir / "scripts/format");
    std::filesystem::copy_file(source / ".clang-format", dir / ".clang-format");
    ASSERT_EQ(RunProgram("/usr/bin/env", {"git", "init", "-q", dir.string()}).status, 0);
    std::ofstream(dir / "a.cpp") << "int A()\n{\n    return 1;\n}\n";
    std::ofstream(dir / "b.h") << "#pragma once\n\nint B();\n";

    ProgramResult r = RunProgram((dir / "scripts/format").string(), {"--check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "format: 2 files checked, all formatted\n") << r.err;

    std::ofstream(dir / "c.cpp") << "int C() { return 3; }\n";
    r = RunProgram((dir / "scripts/format").string(), {"--check"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "format: 1 file(s) not formatted (run scripts/format):\n  c.cpp\n") << r.err;

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The whole demo on this build's module: the figures at the end are those the
// session's calls printed, each labelled with what it is.
TEST_F(DemoScriptTest, SummaryLabelsEachFigure)
{
    const ProgramResult r = Demo({});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // What a call printed in the session: its S_OK text.
    auto printed = [&](const std::string& call) {
        std::smatch m;
        const std::regex result("\\] " + call + "\n     -> S_OK: \"([0-9.]+)\"");
        return std::regex_search(r.out, m, result) ? m[1].str() : std::string("(not printed)");
    };
    const size_t at = r.out.find("demo: GO figures\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string summary = r.out.substr(at);
    const struct
    {
        const char* call;
        const char* label;
    } figures[] = {
        {"GetClientGO", "client A002, under the GO code of MTL-6.25 (its last CalcGO)"},
        {"GetFirmGO", "firm FA01, under the GO code of MTL-6.25 (the last CalcGO, client A002): not the firm's total, "
                      "which is GetClientGoSum \"FA01\""},
        {"GetClientGoSum \"A001\"", "client A001: the sum over all its GO codes"},
        {"GetClientGoSum \"B001\"", "client B001: the sum over all its GO codes"},
    };
    for (const auto& f : figures)
    {
        const std::string value = printed(f.call);
        ASSERT_NE(value, "(not printed)") << f.call << "\n" << r.out;
        // Neither the calls nor the decimal texts hold a character special to
        // a regular expression but the point.
        const std::regex line("\n  " + std::string(f.call) + " +" +
                              std::regex_replace(value, std::regex("\\."), "\\.") + "  ([^\n]*)\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(summary, m, line)) << f.call << " " << value << "\n" << summary;
        EXPECT_EQ(m[1].str(), f.label) << f.call;
    }
}

// After the session the demo prints the summary lines of the instrument load
// and of the journal replay, as the program's own log has them, and fails
// when the load refused a record or the replay had a call that failed or a
// line it skipped or rolled back a transaction its journal left open: the
// bundled session passes, a market with a futures that validation refuses
// (MinStep 0), a book with a line that fails (a client of a firm that does
// not exist) and one it skips (a client code longer than its field), and a
// book that ends inside a transaction (a client inserted, never committed)
// do not.
TEST_F(DemoScriptTest, SummaryOfTheLoadAndTheReplayDecidesTheStatus)
{
    const std::string market = ReadText(DEMO_DIR "/market.xml");
    const std::string book = ReadText(DEMO_DIR "/book.xplog");
    ASSERT_NE(market.find("</Instruments>"), std::string::npos);
    std::string refusedMarket = market;
    refusedMarket.insert(market.find("</Instruments>"),
                         "  <Futures Code=\"KIX-12.25\" Isin=\"115\" CodeBC=\"KIX\" Limit=\"6500\" "
                         "CalcFutPrice=\"112900\" SpreadAspect=\"0\" MinStepPrice=\"12.85\" "
                         "ExpiredDate=\"2025/12/18/18/50/00/000\" Days_to_exp=\"226\" MinStep=\"0\" Spot=\"0\" "
                         "RealCalcPrice=\"112900\" SubRisk=\"1\" Lot=\"1\"/>\n");
    // Two whole InsertPart lines made from the book's first client.
    const size_t at = book.find("[InsertPart]=replID:0;replRev:0;replAct:0;Firm:FA01;Code:A001;");
    ASSERT_NE(at, std::string::npos);
    const std::string client = book.substr(at, book.find("\r\n", at) + 2 - at);
    auto with = [&](const std::string& firmAndCode) {
        return std::regex_replace(client, std::regex("Firm:FA01;Code:A001;"), firmAndCode);
    };
    const std::string failingBook =
        book + "[BeginTrans]\r\n" + with("Firm:FZ99;Code:Z999;") + with("Firm:FA01;Code:A0012345;") + "[Commit]\r\n";
    const std::string openBook = book + "[BeginTrans]\r\n" + with("Firm:FA01;Code:A009;");

    const struct
    {
        const char* name;
        std::string market, book; // empty: the bundled one
        int status;
        int refused, failed, skipped, rolledBack;
        const char* why; // what the last line of standard error says
    } cases[] = {
        {"bundled", "", "", 0, 0, 0, 0, -1, ""},
        {"refused record", refusedMarket, "", 1, 1, 0, 0, -1, "the instrument load refused 1 record(s)"},
        {"failed and skipped lines", "", failingBook, 1, 0, 1, 1, -1,
         "1 call(s) of the journal replay failed; the journal replay skipped 1 line(s)"},
        {"transaction left open", "", openBook, 1, 0, 0, 0, 1,
         "the journal replay rolled back 1 transaction(s) its journal left open"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        if (!c.market.empty())
            args.insert(args.end(), {"--instruments", Write("market.xml", c.market)});
        if (!c.book.empty())
            args.insert(args.end(), {"--journal", Write("book.xplog", c.book)});
        const ProgramResult r = Demo(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        ExpectCleanEnd(r);

        // The printed lines are those of the log, one load and one replay.
        const std::string log = ReadText(m_out + "/kavel.log");
        std::vector<std::string> logged;
        const std::regex summaryLine("\\] ((Instrument load|COleKavel::Serialize): [0-9]+ (records|calls)[^\n]*)\n");
        for (auto m = std::sregex_iterator(log.begin(), log.end(), summaryLine); m != std::sregex_iterator(); ++m)
            logged.push_back((*m)[1].str());
        ASSERT_EQ(logged.size(), 2u) << log;
        const size_t shown = r.out.find("demo: instrument load and journal replay");
        ASSERT_NE(shown, std::string::npos) << r.out;
        std::string expected;
        for (const std::string& line : logged)
            expected += "\n  " + line;
        EXPECT_EQ(r.out.substr(r.out.find('\n', shown), expected.size() + 1), expected + "\n") << r.out;

        // The counts the log gives are those of the case.
        auto number = [&](const std::string& text, const char* word) {
            std::smatch m;
            return std::regex_search(text, m, std::regex("([0-9]+) " + std::string(word) + "\\b"))
                       ? std::stoi(m[1].str())
                       : -1;
        };
        EXPECT_EQ(number(logged[0], "refused"), c.refused) << logged[0];
        EXPECT_EQ(number(logged[1], "failed"), c.failed) << logged[1];
        EXPECT_EQ(number(logged[1], "skipped"), c.skipped) << logged[1];
        // -1: the line has no such count.
        EXPECT_EQ(number(logged[1], "transaction"), c.rolledBack) << logged[1];

        if (c.status == 0)
        {
            EXPECT_NE(r.out.find("demo: every call gave what the script expects"), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
        }
        else
        {
            EXPECT_EQ(r.out.find("every call gave what the script expects"), std::string::npos) << r.out;
            const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
            EXPECT_EQ(last, "demo: " + std::string(c.why) + " (" + m_out + "/kavel.log names them)\n") << r.err;
        }
    }
}

} // namespace
