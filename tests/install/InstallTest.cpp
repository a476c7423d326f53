// The package as an integrator takes it: cmake --install of this build into
// a temporary prefix; what lands there and that it still works once moved; an
// outside CMake project that finds it with find_package and a host compiled
// with pkg-config's flags, both running a session against the stand-in
// server; and a configure of the sources without the test packages.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/FileVersion.h"
#include "tests/tools/Subprocess.h"

namespace fs = std::filesystem;

namespace
{

std::string ReadText(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Show(const ProgramResult& r)
{
    return "status " + std::to_string(r.status) + "\n" + r.out + r.err;
}

// The warnings a host is built with, each one an error.
const std::string kHostWarnings = "-Wall -Wextra -Wpedantic -Werror";

std::string RandomSecret()
{
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device rd;
    std::string s;
    for (int i = 0; i < 24; ++i)
        s += kChars[rd() % (sizeof kChars - 1)];
    return s;
}

// The file version a program or module carries, as the version functions
// read it.
std::string FileVersion(const fs::path& file)
{
    char text[32];
    Q9GetFileVersionText(file.c_str(), text, sizeof text);
    return text;
}

// The stand-in router and server, started from the prefix and stopped at the
// end of the scope.
class CStubServer
{
public:
    ~CStubServer()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    // False when it does not tell its port in time.
    bool Start(const std::string& program, const std::string& users, const std::string& instruments,
               const std::string& portFile)
    {
        std::vector<std::string> args = {program,     "--users",     users,    "--instruments",
                                         instruments, "--port-file", portFile, "--quiet"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int r = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0)
        {
            m_pid = -1;
            return false;
        }
        for (int i = 0; i < 500; ++i)
        {
            const std::string text = ReadText(portFile);
            if (!text.empty() && text.back() == '\n')
            {
                m_port = std::stoi(text);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "tq4ls_install_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        m_prefix = m_dir / "prefix";
        const ProgramResult r = Cmake({"--install", TQ4LS_BUILD_DIR, "--prefix", m_prefix.string()});
        ASSERT_EQ(r.status, 0) << Show(r);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    static ProgramResult Cmake(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {})
    {
        return RunProgram(CMAKE_PROGRAM, args, env);
    }
    // A command line of the shell, as a user types it.
    static ProgramResult Shell(const std::string& command, const std::map<std::string, std::string>& env = {})
    {
        return RunProgram("/bin/sh", {"-c", command}, env);
    }
    // pkg-config asked about the package of a prefix.
    static ProgramResult PkgConfig(const fs::path& prefix, const std::vector<std::string>& args)
    {
        return RunProgram(PKG_CONFIG_PROGRAM, args, {{"PKG_CONFIG_PATH", (prefix / "lib/pkgconfig").string()}});
    }

    // An outside CMake project configured against the prefix with a compiler
    // (and compile flags, if any) and built: the configure's result when it
    // failed, else the build's.
    ProgramResult BuildProject(const fs::path& source, const fs::path& build, const std::string& compiler,
                               const std::string& flags = "") const
    {
        std::vector<std::string> args = {"-S",
                                         source.string(),
                                         "-B",
                                         build.string(),
                                         "-G",
                                         CMAKE_GENERATOR_NAME,
                                         "-DCMAKE_CXX_COMPILER=" + compiler,
                                         "-DCMAKE_BUILD_TYPE=Release",
                                         "-DCMAKE_PREFIX_PATH=" + m_prefix.string()};
        if (!flags.empty())
            args.push_back("-DCMAKE_CXX_FLAGS=" + flags);
        const ProgramResult configured = Cmake(args);
        if (configured.status != 0)
            return configured;
        return Cmake({"--build", build.string(), "-j", "2"});
    }

    // A host compiled with pkg-config's flags alone, as a Makefile would do
    // it, with pedantic warnings as errors.
    ProgramResult BuildWithPkgConfig(const fs::path& source, const fs::path& program, const std::string& compiler) const
    {
        return Shell("\"$CXX\" -std=c++17 " + kHostWarnings +
                         " \"$SRC\" $(\"$PKG_CONFIG\" --cflags --libs tq4ls) "
                         "-Wl,-rpath,$(\"$PKG_CONFIG\" --variable=libdir tq4ls) -o \"$OUT\"",
                     {{"CXX", compiler},
                      {"SRC", source.string()},
                      {"PKG_CONFIG", PKG_CONFIG_PROGRAM},
                      {"PKG_CONFIG_PATH", (m_prefix / "lib/pkgconfig").string()},
                      {"OUT", program.string()}});
    }

    // The files under a folder, relative to it.
    static std::set<std::string> Files(const fs::path& root)
    {
        std::set<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (!e.is_directory())
                files.insert(fs::relative(e.path(), root).string());
        return files;
    }

    fs::path m_dir;
    fs::path m_prefix;
};

TEST_F(InstallTest, PutsWhatAHostNeedsIntoThePrefix)
{
    const std::set<std::string> files = Files(m_prefix);
    for (const char* f :
         {"lib/libq9runtime.so", "lib/tq4ls/libtq4ls_dll.so", "bin/kavelctl", "bin/go_stub_server",
          "include/tq4ls/Kavel.h", "include/tq4ls/platform/com/Com.h", "include/tq4ls/platform/win32/WinTypes.h",
          "include/tq4ls/platform/win32/Win32Messages.h", "include/tq4ls/platform/win32/CodePage.h",
          "lib/cmake/tq4ls/tq4lsConfig.cmake", "lib/cmake/tq4ls/tq4lsConfigVersion.cmake",
          "lib/cmake/tq4ls/tq4lsTargets.cmake", "lib/pkgconfig/tq4ls.pc", "share/tq4ls/demo/market.xml",
          "share/tq4ls/demo/book.xplog", "share/tq4ls/demo/session.kavel", "share/tq4ls/example/book_host.cpp",
          "share/tq4ls/example/CMakeLists.txt", "share/tq4ls/example/book.kavel"})
        EXPECT_EQ(files.count(f), 1u) << f;
    // Nothing of the build's own: no static library, no test or benchmark
    // program, no header that only the runtime uses.
    for (const std::string& f : files)
    {
        EXPECT_FALSE(f.size() > 2 && f.compare(f.size() - 2, 2, ".a") == 0) << f;
        EXPECT_EQ(f.find("test"), std::string::npos) << f;
        EXPECT_EQ(f.find("bench"), std::string::npos) << f;
        EXPECT_EQ(f.find("RegistryFile.h"), std::string::npos) << f;
        EXPECT_EQ(f.find("Win32Internal.h"), std::string::npos) << f;
    }
    // Every header an installed header includes is installed too, where the
    // package's include path (include/ and include/tq4ls/) finds it: the
    // typed header's "platform/com/Com.h" and all that the runtime's headers
    // include in turn.
    const std::regex include("#include \"([^\"]+)\"");
    size_t included = 0;
    for (const std::string& f : files)
    {
        if (f.rfind("include/", 0) != 0)
            continue;
        const std::string text = ReadText(m_prefix / f);
        for (auto m = std::sregex_iterator(text.begin(), text.end(), include); m != std::sregex_iterator(); ++m)
        {
            const std::string name = (*m)[1].str();
            EXPECT_TRUE(fs::exists(m_prefix / "include/tq4ls" / name) || fs::exists(m_prefix / "include" / name))
                << f << " includes " << name;
            ++included;
        }
    }
    EXPECT_GT(included, 0u);
    const std::string kavel = ReadText(m_prefix / "include/tq4ls/Kavel.h");
    EXPECT_NE(kavel.find("#include \"platform/com/Com.h\""), std::string::npos);
    EXPECT_NE(kavel.find("struct IOleKavel : public IDispatch"), std::string::npos);

    // The programs carry the module's file version, that of the project.
    const std::string version = FileVersion(m_prefix / "lib/tq4ls/libtq4ls_dll.so");
    EXPECT_EQ(version.rfind(std::string(TQ4LS_VERSION) + ".", 0), 0u) << version;

    // The prefix can move: the programs find the runtime beside them, and
    // pkg-config and the CMake package take the prefix from their own place.
    const fs::path moved = m_dir / "moved";
    fs::rename(m_prefix, moved);
    for (const char* program : {"kavelctl", "go_stub_server"})
    {
        const ProgramResult r = RunProgram((moved / "bin" / program).string(), {"--version"}, {}, {"LD_LIBRARY_PATH"});
        EXPECT_EQ(r.status, 0) << Show(r);
        EXPECT_EQ(r.out, std::string(program) + " " + version + "\n") << Show(r);
        EXPECT_EQ(FileVersion(moved / "bin" / program), version);
    }
    const ProgramResult modversion = PkgConfig(moved, {"--modversion", "tq4ls"});
    EXPECT_EQ(modversion.out, std::string(TQ4LS_VERSION) + "\n") << Show(modversion);
    for (const auto& [variable, path] : std::map<std::string, fs::path>{{"module", "lib/tq4ls/libtq4ls_dll.so"},
                                                                        {"libdir", "lib"},
                                                                        {"bindir", "bin"},
                                                                        {"demodir", "share/tq4ls/demo"},
                                                                        {"exampledir", "share/tq4ls/example"}})
    {
        const ProgramResult r = PkgConfig(moved, {"--variable=" + variable, "tq4ls"});
        ASSERT_EQ(r.status, 0) << Show(r);
        const std::string value = r.out.substr(0, r.out.find('\n'));
        ASSERT_TRUE(fs::exists(value)) << variable << " = " << value;
        EXPECT_TRUE(fs::equivalent(value, moved / path)) << variable << " = " << value;
    }
    const ProgramResult progid = PkgConfig(moved, {"--variable=progid", "tq4ls"});
    EXPECT_EQ(progid.out, "tq4ls_dll.COleKavel.3\n");
}

// The guide's pkg-config lines ("pkg-config ARGS tq4ls  # OUTPUT: what it
// is"), each run on the installed prefix: pkg-config prints what the guide
// shows, with the prefix for PREFIX.
TEST_F(InstallTest, PkgConfigPrintsWhatTheGuideShows)
{
    const std::string guide = ReadText(TQ4LS_SOURCE_DIR "/docs/INTEGRATING.md");
    const std::regex shown(R"(^pkg-config (.+) tq4ls +# (.+)$)");
    const auto withPrefix = [this](std::string text) {
        for (size_t at = text.find("PREFIX"); at != std::string::npos; at = text.find("PREFIX", at))
            text.replace(at, 6, m_prefix.string());
        return text;
    };
    std::istringstream lines(guide);
    std::set<std::string> checked;
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        if (!std::regex_match(line, m, shown))
            continue;
        std::vector<std::string> args;
        std::istringstream words(m[1].str());
        for (std::string w; words >> w;)
            args.push_back(w);
        args.push_back("tq4ls");
        const std::string comment = m[2];
        const std::string expected = withPrefix(comment.substr(0, comment.find(": ")));
        const ProgramResult r = PkgConfig(m_prefix, args);
        ASSERT_EQ(r.status, 0) << line << "\n" << Show(r);
        std::string printed = r.out.substr(0, r.out.find('\n'));
        printed.erase(printed.find_last_not_of(' ') + 1);
        EXPECT_EQ(printed, expected) << line;
        checked.insert(m[1]);
    }
    // The guide shows the flags and every place the package names.
    EXPECT_EQ(checked,
              (std::set<std::string>{"--cflags --libs", "--variable=bindir", "--variable=module", "--variable=libdir",
                                     "--variable=demodir", "--variable=exampledir", "--variable=progid"}));
}

// The road of an integrator: an outside CMake project finds the package and
// builds a host; a host built with pkg-config's flags alone; both, and the
// installed kavelctl, run the same session against the installed stand-in
// server and module, and read the same GO.
TEST_F(InstallTest, OutsideHostsBuildAndRunASession)
{
    // The project builds its host and every installed header with pedantic
    // warnings as errors.
    const fs::path hostBuild = m_dir / "host";
    ProgramResult r = BuildProject(HOST_PROJECT_DIR, hostBuild, CXX_COMPILER);
    ASSERT_EQ(r.status, 0) << Show(r);

    // What find_package gave: every path inside the prefix.
    std::map<std::string, std::string> package;
    std::istringstream lines(ReadText(hostBuild / "package.txt"));
    for (std::string line; std::getline(lines, line);)
        package[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    EXPECT_EQ(package["version"], TQ4LS_VERSION);
    EXPECT_EQ(package["progid"], "tq4ls_dll.COleKavel.3");
    const std::map<std::string, fs::path> paths = {
        {"module", "lib/tq4ls/libtq4ls_dll.so"},  {"module_target", "lib/tq4ls/libtq4ls_dll.so"},
        {"runtime", "lib/libq9runtime.so"},       {"kavelctl", "bin/kavelctl"},
        {"go_stub_server", "bin/go_stub_server"}, {"demo", "share/tq4ls/demo"}};
    for (const auto& [name, path] : paths)
    {
        ASSERT_TRUE(fs::exists(package[name])) << name << " = " << package[name];
        EXPECT_TRUE(fs::equivalent(package[name], m_prefix / path)) << name << " = " << package[name];
    }
    size_t headers = 0;
    for (const auto& f : Files(m_prefix / "include"))
        headers += f.size() > 2 && f.compare(f.size() - 2, 2, ".h") == 0;
    EXPECT_EQ(package["headers"], std::to_string(headers)) << "each installed header was compiled alone";

    // A host built from pkg-config's flags, as a Makefile would do it.
    const fs::path pcHost = m_dir / "kavel_host_pc";
    r = BuildWithPkgConfig(HOST_PROJECT_DIR "/kavel_host.cpp", pcHost, CXX_COMPILER);
    ASSERT_EQ(r.status, 0) << Show(r);

    // The session's world: a user with a password of its own, the server,
    // the module registered into a registry of the test's, the settings.
    const std::string password = RandomSecret();
    const fs::path users = m_dir / "users";
    std::ofstream(users) << "USERNAME=host;PASSWORD=" << password << "\n";
    CStubServer server;
    ASSERT_TRUE(server.Start(package["go_stub_server"], users.string(), package["demo"] + "/market.xml",
                             (m_dir / "port").string()));
    const std::map<std::string, std::string> env = {{"Q9_REGISTRY", (m_dir / "registry").string()},
                                                    {"KAVEL_PASSWORD", password}};
    r = RunProgram(package["kavelctl"], {"register", package["module"]}, env);
    ASSERT_EQ(r.status, 0) << Show(r);
    const fs::path ini = m_dir / "kavel.ini";
    std::ofstream(ini) << "file=" << (m_dir / "platform.log").string() << "\n"
                       << "[log]\nmainlog=" << (m_dir / "log.ini").string() << "\n"
                       << "[mq]\nport=" << server.Port() << "\ntimeout=10000\n";
    std::ofstream(m_dir / "log.ini") << "file=" << (m_dir / "kavel.log").string() << "\n";

    const std::string journal = package["demo"] + "/book.xplog";
    const std::vector<std::string> args = {ini.string(), "host", journal, "A002", "MTL-6.25"};
    const std::regex figure("GetClientGO A002 MTL-6.25 ([0-9.]+)\n");
    std::smatch m;
    std::vector<std::string> figures;
    for (const fs::path& host : {hostBuild / "kavel_host", pcHost})
    {
        r = RunProgram(host.string(), args, env, {}, m_dir.string());
        EXPECT_EQ(r.status, 0) << host << "\n" << Show(r);
        EXPECT_EQ(r.out.find(password), std::string::npos);
        ASSERT_TRUE(std::regex_search(r.out, m, figure)) << host << "\n" << Show(r);
        figures.push_back(m[1].str());
        EXPECT_NE(r.out.find("DeInit -> 0x00000000"), std::string::npos) << r.out;
    }

    // The same session through the installed kavelctl.
    const fs::path script = m_dir / "session.kavel";
    std::ofstream(script) << "Init \"" << ini.string() << "\" \"host\" $PASSWORD\nexpect S_OK\n"
                          << "GetInstrumentParameters\nexpect S_OK\nPreCalcBCAll\nexpect S_OK\n"
                          << "Serialize \"" << journal << "\"\nexpect S_OK\n"
                          << "CalcGO \"A002\" \"MTL-6.25\"\nexpect S_OK\nGetClientGO\nexpect S_OK\n"
                          << "DeInit\nexpect S_OK\n";
    r = RunProgram(package["kavelctl"], {"run", script.string()}, env, {}, m_dir.string());
    ASSERT_EQ(r.status, 0) << Show(r);
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("GetClientGO\n     -> S_OK: \"([0-9.]+)\""))) << r.out;
    figures.push_back(m[1].str());

    EXPECT_GT(std::strtod(figures[0].c_str(), nullptr), 0.0) << "the client's book carries margin";
    EXPECT_EQ(figures[1], figures[0]) << "the pkg-config host";
    EXPECT_EQ(figures[2], figures[0]) << "kavelctl";
}

// The example host as the integration guide tells a reader to build it:
// its installed source and project built against the prefix, run against the
// installed stand-in server with the demo's market. It builds its book call
// by call, and its GO is the one the installed kavelctl reads from the same
// calls in the installed book.kavel.
TEST_F(InstallTest, ExampleHostBuildsABookAsKavelctlDoes)
{
    const fs::path example = m_prefix / "share/tq4ls/example";
    const fs::path build = m_dir / "example";
    ProgramResult r = BuildProject(example, build, CXX_COMPILER, kHostWarnings);
    ASSERT_EQ(r.status, 0) << Show(r);
    // And with pkg-config's flags, as the guide shows it.
    const fs::path pcHost = m_dir / "book_host_pc";
    r = BuildWithPkgConfig(example / "book_host.cpp", pcHost, CXX_COMPILER);
    ASSERT_EQ(r.status, 0) << Show(r);

    // A user with a password of its own, the server with the demo's market,
    // the module registered into a registry of the test's, the settings.
    const std::string password = RandomSecret();
    const fs::path users = m_dir / "users";
    std::ofstream(users) << "USERNAME=host;PASSWORD=" << password << "\n";
    CStubServer server;
    ASSERT_TRUE(server.Start((m_prefix / "bin/go_stub_server").string(), users.string(),
                             (m_prefix / "share/tq4ls/demo/market.xml").string(), (m_dir / "port").string()));
    const std::map<std::string, std::string> env = {{"Q9_REGISTRY", (m_dir / "registry").string()},
                                                    {"KAVEL_PASSWORD", password}};
    r = RunProgram((m_prefix / "bin/kavelctl").string(),
                   {"register", (m_prefix / "lib/tq4ls/libtq4ls_dll.so").string()}, env);
    ASSERT_EQ(r.status, 0) << Show(r);
    const fs::path ini = m_dir / "kavel.ini";
    std::ofstream(ini) << "[log]\nmainlog=" << (m_dir / "log.ini").string() << "\n"
                       << "[mq]\nport=" << server.Port() << "\ntimeout=10000\n";
    std::ofstream(m_dir / "log.ini") << "file=" << (m_dir / "kavel.log").string() << "\n";

    std::smatch m;
    std::vector<std::string> figures;
    for (const fs::path& host : {build / "book_host", pcHost})
    {
        r = RunProgram(host.string(), {ini.string(), "host"}, env, {}, m_dir.string());
        ASSERT_EQ(r.status, 0) << host << "\n" << Show(r);
        EXPECT_EQ(r.out.find(password), std::string::npos);
        for (const char* call :
             {"InsertPart F1 -> 0x00000000", "InsertPart C1 -> 0x00000000", "InsertPosition -> 0x00000000",
              "InsertOrder -> 0x00000000", "CalcGO -> 0x00000000", "DeInit -> 0x00000000"})
            EXPECT_NE(r.out.find(std::string("\n") + call + "\n"), std::string::npos) << call << "\n" << r.out;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\nGO C1 MTL-6\\.25 ([0-9.]+)\n"))) << r.out;
        figures.push_back(m[1].str());
    }
    const std::string hostGO = figures[0];
    EXPECT_EQ(figures[1], hostGO) << "the host built with pkg-config";

    r = RunProgram((m_prefix / "bin/kavelctl").string(),
                   {"run", "-D", "INI=" + ini.string(), "-D", "USER=host", (example / "book.kavel").string()}, env, {},
                   m_dir.string());
    ASSERT_EQ(r.status, 0) << Show(r);
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("GetClientGO\n     -> S_OK: \"([0-9.]+)\""))) << r.out;

    // The book carries margin, the same through both hosts, and the figure
    // the guide's table of this book gives (docs/INTEGRATING.md).
    EXPECT_GT(std::strtod(hostGO.c_str(), nullptr), 0.0) << r.out;
    EXPECT_EQ(hostGO, m[1].str()) << "the same book through kavelctl";
    EXPECT_EQ(hostGO, "404114.00") << "the guide's figure";
}

// The same hosts under Clang, where it is installed, with pedantic warnings
// as errors as with the build's compiler above: the outside project (its
// host and every installed header compiled alone) and the example host
// built with pkg-config's flags.
TEST_F(InstallTest, HostsBuildUnderClangWithoutAWarning)
{
    if (std::string(CLANG_CXX_COMPILER).empty())
        GTEST_SKIP() << "neither clang++-14 nor clang++ was found when this build was configured: the hosts are "
                        "built with " CXX_COMPILER " alone";
    ProgramResult r = BuildProject(HOST_PROJECT_DIR, m_dir / "host-clang", CLANG_CXX_COMPILER);
    EXPECT_EQ(r.status, 0) << Show(r);
    r = BuildWithPkgConfig(m_prefix / "share/tq4ls/example/book_host.cpp", m_dir / "book_host_clang",
                           CLANG_CXX_COMPILER);
    EXPECT_EQ(r.status, 0) << Show(r);
}

// The sources configure with the test packages hidden: the module, the
// runtime and the tools are there, no test or benchmark program.
TEST_F(InstallTest, ConfiguresWithoutTheTestPackages)
{
    const fs::path build = m_dir / "plain";
    const std::vector<std::string> common = {"-S",
                                             TQ4LS_SOURCE_DIR,
                                             "-B",
                                             build.string(),
                                             "-G",
                                             CMAKE_GENERATOR_NAME,
                                             "-DCMAKE_C_COMPILER=" C_COMPILER,
                                             "-DCMAKE_CXX_COMPILER=" CXX_COMPILER,
                                             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                                             "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"};
    auto targets = [&] {
        const ProgramResult help = Cmake({"--build", build.string(), "--target", "help"});
        EXPECT_EQ(help.status, 0) << Show(help);
        return help.out;
    };
    auto has = [](const std::string& list, const std::string& target) {
        return std::regex_search(list, std::regex("(^|[ .])" + target + "(:| |\n)"));
    };
    // BUILD_TESTING off, and on with the packages missing.
    for (const char* testing : {"-DBUILD_TESTING=OFF", "-DBUILD_TESTING=ON"})
    {
        std::vector<std::string> args = common;
        args.push_back(testing);
        const ProgramResult r = Cmake(args);
        ASSERT_EQ(r.status, 0) << testing << "\n" << Show(r);
        const std::string list = targets();
        for (const char* target : {"q9runtime", "tq4ls_dll", "kavelctl", "go_stub_server"})
            EXPECT_TRUE(has(list, target)) << testing << ": " << target << "\n" << list;
        for (const char* target : {"test_com", "test_install", "bench_calc", "kavel_test_module"})
            EXPECT_FALSE(has(list, target)) << testing << ": " << target;
        // The checks of the generated header and reference need no test
        // package: registered with BUILD_TESTING, none at all without it.
        const ProgramResult tests = RunProgram(CTEST_PROGRAM, {"--test-dir", build.string(), "-N"});
        if (std::string(testing) == "-DBUILD_TESTING=ON")
        {
            EXPECT_NE(r.out.find("GoogleTest was not found"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Google Benchmark was not found"), std::string::npos) << r.out;
            EXPECT_NE(tests.out.find("com.api.TypedHeaderIsCurrent"), std::string::npos) << Show(tests);
            EXPECT_NE(tests.out.find("com.api.ReferenceIsCurrent"), std::string::npos) << Show(tests);
        }
        else
        {
            EXPECT_EQ(tests.out.find("com.api."), std::string::npos) << Show(tests);
            EXPECT_NE(tests.out.find("Total Tests: 0"), std::string::npos) << Show(tests);
        }
    }
}

} // namespace
