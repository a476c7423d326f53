// The connection life of the server link against the router and its
// stand-in server: start-up and its ini file, connect, login with each of the
// router's answers, the confirmation wait, service resolution, status,
// logout, disconnect and destruction.
#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <new>
#include <thread>

#include "LinkFixture.h"
#include "ScriptedPeer.h"
#include "com/ClassIds.h"
#include "platform/com/Guid.h"
#include "platform/win32/Registry.h"
#include "tests/support/SilentRouter.h"

using namespace serverlink_test;

namespace
{

// Fixture for the client tests, adding a reconnect helper and a helper that registers the main
// object's library file.
class ClientTest : public LinkTest
{
protected:
    // A fresh client connected to the router (not logged in).
    void Reconnect()
    {
        // Assigning the new client destroys the previous one, which the destruction tests below
        // show disconnects it.
        client = std::make_unique<CGoMQClient>();
        StartAndConnect();
    }

    // Names `path` as the registered file of the main object.
    void RegisterLibraryFile(const std::string& path)
    {
        // The version reader takes its file from the default value of this InprocServer32 key, as
        // the version test below relies on.
        const std::string key = std::string("CLSID\\") + kMainObjectClsidText + "\\InprocServer32";
        HKEY handle = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
        // path.size() + 1 stores the NUL with the text.
        ASSERT_EQ(RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                 static_cast<DWORD>(path.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }
};

std::string ThisProgram()
{
    char path[PATH_MAX] = {};
    // readlink does not terminate the buffer, so the returned length cuts the string; a failure
    // gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string WorkingDirectory()
{
    char path[PATH_MAX] = {};
    return ::getcwd(path, sizeof(path)) ? std::string(path) : std::string();
}

} // namespace

// ---- Start-up and connect ------------------------------------------------------

TEST_F(ClientTest, StartupReadsTheIniStartsThePlatformAndConnects)
{
    StartRouter();
    CreateFor(router.Port(), 1500);

    // Startup reads the ini, keeps the holder, starts the platform and makes a connection object,
    // but does not connect yet.
    ASSERT_TRUE(client->Startup(iniPath.c_str(), &holder)) << client->m_lastError;
    EXPECT_EQ(client->m_holder, &holder);
    EXPECT_EQ(client->m_started, 1);
    EXPECT_NE(client->m_connection, nullptr);
    EXPECT_EQ(client->m_port, router.Port());
    EXPECT_EQ(client->m_timeout, 1500u);
    EXPECT_EQ(std::string(client->m_iniFile), iniPath);
    EXPECT_TRUE(OwnLogged("Starting [ver 0.0.0.0] with file: " + iniPath));
    EXPECT_TRUE(OwnLogged("MQ: Startup complete"));
    EXPECT_EQ(client->m_connected, 0u);

    ASSERT_TRUE(client->Connect()) << client->m_lastError;
    EXPECT_EQ(client->m_connected, 1u);
    EXPECT_TRUE(OwnLogged("Connect via port: " + std::to_string(router.Port())));
    EXPECT_TRUE(OwnLogged("MQ: Connect to router complete"));
    // GetStatus gives 0 while connected without a login and 1 once logged in, as the later tests
    // show.
    EXPECT_EQ(client->GetStatus(), 0); // connected, not logged in
}

TEST_F(ClientTest, MissingMqKeysKeepTheValuesHeldAndANullNameTheFileHeld)
{
    const std::string withKeys = WriteFile("with.ini", "[mq]\nport=1234\ntimeout=900\n");
    const std::string without = WriteFile("without.ini", "[db]\nmode=1\n");

    // Without an [mq] section, the port keeps its constructed 0 and the time-out
    // kDefaultTimeoutMs.
    ASSERT_TRUE(client->Startup(without.c_str(), &holder));
    EXPECT_EQ(client->m_port, 0);
    EXPECT_EQ(client->m_timeout, CGoMQClient::kDefaultTimeoutMs);

    ASSERT_TRUE(client->Startup(withKeys.c_str(), &holder));
    EXPECT_EQ(client->m_port, 1234);
    EXPECT_EQ(client->m_timeout, 900u);

    // A null name rereads the file held from the last call, and a null holder replaces the held
    // one.
    ASSERT_TRUE(client->Startup(nullptr, nullptr));
    EXPECT_EQ(std::string(client->m_iniFile), withKeys);
    EXPECT_EQ(client->m_holder, nullptr);

    // The keys are missing again, so 1234 and 900 from the earlier file stay.
    ASSERT_TRUE(client->Startup(without.c_str(), &holder));
    EXPECT_EQ(client->m_port, 1234);
    EXPECT_EQ(client->m_timeout, 900u);
}

TEST_F(ClientTest, AMissingOrZeroTimeOutIsTenSecondsLoggedOnceAtStartUp)
{
    const struct
    {
        const char* name;
        const char* ini;
        uint32_t timeout;
        const char* line;
    } cases[] = {
        {"no [mq]", "[db]\nmode=1\n", 10000, "MQ: Timeout in use: 10000 ms (default: [mq] timeout missing or 0)"},
        {"no key", "[mq]\nport=1\n", 10000, "MQ: Timeout in use: 10000 ms (default: [mq] timeout missing or 0)"},
        {"zero", "[mq]\ntimeout=0\n", 10000, "MQ: Timeout in use: 10000 ms (default: [mq] timeout missing or 0)"},
        {"given", "[mq]\ntimeout=900\n", 900, "MQ: Timeout in use: 900 ms"},
        {"negative", "[mq]\ntimeout=-5\n", 10000,
         "MQ: Timeout in use: 10000 ms (default: [mq] timeout -5 is negative)"},
    };
    Create(); // the program's own log
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        client = std::make_unique<CGoMQClient>();
        // Cleared per case, so the lines counted below come from this Startup only.
        logged.clear();
        const std::string path = WriteFile("timeout.ini", c.ini);
        ASSERT_TRUE(client->Startup(path.c_str(), &holder)) << client->m_lastError;
        EXPECT_EQ(client->m_timeout, c.timeout);
        int lines = 0;
        for (const std::string& line : OwnLogTexts(0))
        {
            if (line.find("MQ: Timeout in use") != std::string::npos)
            {
                EXPECT_EQ(line, c.line);
                ++lines;
            }
        }
        // Missing, zero and negative time-outs all fall back to 10000 ms, but with different
        // reasons; each Startup logs exactly one line.
        EXPECT_EQ(lines, 1);
    }
}

TEST_F(ClientTest, APortOutsideItsRangeFailsStartUpInsteadOfWrapping)
{
    // 70000 and 65536 exceed 16 bits and -1 is below zero. Each must fail with its own text
    // instead of being stored modulo 65536, where 70000 would have become 4464.
    for (const char* port : {"70000", "65536", "-1"})
    {
        SCOPED_TRACE(port);
        client = std::make_unique<CGoMQClient>();
        const std::string path = WriteFile("port.ini", std::string("[mq]\nport=") + port + "\n");
        EXPECT_FALSE(client->Startup(path.c_str(), &holder));
        EXPECT_EQ(client->m_lastError, std::string("[mq] port ") + port + " is out of range");
    }
    client = std::make_unique<CGoMQClient>();
    const std::string path = WriteFile("port.ini", "[mq]\nport=65535\n");
    // 65535 is the largest port accepted.
    ASSERT_TRUE(client->Startup(path.c_str(), &holder)) << client->m_lastError;
    EXPECT_EQ(client->m_port, 65535);
}

TEST_F(ClientTest, AnMqValueThatIsNotWhollyANumberFailsStartUpAndChangesNothing)
{
    const struct
    {
        const char* ini;
        const char* error; // "": Startup succeeds
        uint16_t port;
        uint32_t timeout;
    } cases[] = {
        {"[mq]\nport=44x77\ntimeout=900\n", "[mq] port '44x77' is not a number", 1234, 700},
        {"[mq]\nport=4321\ntimeout=ten\n", "[mq] timeout 'ten' is not a number", 1234, 700},
        {"[mq]\nport=0x10\n", "[mq] port '0x10' is not a number", 1234, 700},
        {"[mq]\ntimeout=1e4\n", "[mq] timeout '1e4' is not a number", 1234, 700},
        {"[mq]\ntimeout=1 000\n", "[mq] timeout '1 000' is not a number", 1234, 700},
        {"[mq]\nport=-\n", "[mq] port '-' is not a number", 1234, 700},
        {"[mq]\nport=12\x01\x7f\n", "[mq] port '12\\x01\\x7F' is not a number", 1234, 700},
        {"[mq]\nport=", nullptr, 1234, 700}, // filled in below: a long value is cut
        // Numbers, an empty value and a missing key as before.
        {"[mq]\nport= +4321 \ntimeout=\"900\"\n", "", 4321, 900},
        {"[mq]\nport=\ntimeout=\n", "", 1234, 700},
        {"[mq]\n", "", 1234, 700},
    };
    // The 100-character value is shown as its first 64 characters followed by three dots.
    const std::string longValue(100, 'z');
    const std::string longError = "[mq] port '" + std::string(64, 'z') + "...' is not a number";
    for (const auto& c : cases)
    {
        const bool isLong = c.error == nullptr;
        // Only the case with a null error gets the long value appended.
        const std::string ini = isLong ? std::string(c.ini) + longValue + "\n" : c.ini;
        const std::string error = isLong ? longError : c.error;
        SCOPED_TRACE(ini);
        client = std::make_unique<CGoMQClient>();
        // Preset values let each case show that a failing Startup changes neither, and an empty or
        // missing value keeps them.
        client->m_port = 1234;
        client->m_timeout = 700;
        logged.clear();
        const std::string path = WriteFile("numbers.ini", ini);
        // Startup must succeed exactly when no error is expected; a padded " +4321 " and a quoted
        // "900" are read as numbers.
        EXPECT_EQ(client->Startup(path.c_str(), &holder), error.empty()) << client->m_lastError;
        EXPECT_EQ(client->m_port, c.port);
        EXPECT_EQ(client->m_timeout, c.timeout);
        if (!error.empty())
        {
            // Control bytes in the value are shown escaped, so \x01 and \x7f appear as \x01 and
            // \x7F.
            EXPECT_EQ(client->m_lastError, error);
            EXPECT_EQ(client->m_lastErrorCode, CGoMQClient::kCodeArgument);
            // A rejected value fails before any connection object is made.
            EXPECT_EQ(client->m_connection, nullptr);
        }
    }
}

TEST_F(ClientTest, WithoutATimeOutInTheIniRequestsWaitForTheirReply)
{
    // A server that answers after 300 ms: a time-out of 0 would have given
    // up at once.
    q9mq::RouterOptions o;
    o.replyDelayMs = 300;
    StartRouter(o);
    // The ini gives only a port, so the time-out falls back to the 10000 ms default and the 300 ms
    // replies arrive in time.
    Create("", "[mq]\nport=" + std::to_string(router.Port()) + "\n");
    StartAndConnect();
    ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    std::string text;
    EXPECT_TRUE(client->RequestTradeInfo(text)) << client->m_lastError;
    EXPECT_TRUE(client->Ping()) << client->m_lastError;
}

TEST_F(ClientTest, NoIniNameMeansKavelIniInTheWorkingDirectory)
{
    const std::string before = WorkingDirectory();
    // chdir changes the whole process, so the old directory is restored before the ASSERT on
    // started can leave the test.
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    WriteFile("kavel.ini", "[mq]\nport=4321\ntimeout=700\n");
    const std::string here = WorkingDirectory();

    const bool started = client->Startup("", &holder);
    EXPECT_EQ(::chdir(before.c_str()), 0);
    ASSERT_TRUE(started);
    // The empty name becomes kavel.ini in the working directory, stored as a full path.
    EXPECT_EQ(std::string(client->m_iniFile), here + "/kavel.ini");
    EXPECT_EQ(client->m_port, 4321);
    EXPECT_EQ(client->m_timeout, 700u);
}

TEST_F(ClientTest, AnEmptyIniNameAfterAFileIsKavelIniAgainANullNameKeepsTheFile)
{
    const std::string before = WorkingDirectory();
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    WriteFile("kavel.ini", "[mq]\nport=4321\ntimeout=700\n");
    const std::string other = WriteFile("other.ini", "[mq]\nport=1234\ntimeout=900\n");
    const std::string here = WorkingDirectory();

    const struct
    {
        const char* name; // the name given to Startup
        std::string file; // the file then read
        uint16_t port;
    } steps[] = {
        {other.c_str(), other, 1234}, {nullptr, other, 1234},          {"", here + "/kavel.ini", 4321},
        {other.c_str(), other, 1234}, {"", here + "/kavel.ini", 4321}, {nullptr, here + "/kavel.ini", 4321},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name ? s.name : "(null)");
        EXPECT_TRUE(client->Startup(s.name, &holder)) << client->m_lastError;
        EXPECT_EQ(std::string(client->m_iniFile), s.file);
        EXPECT_EQ(client->m_port, s.port);
    }
    // The loop uses only EXPECTs, so this restore always runs.
    EXPECT_EQ(::chdir(before.c_str()), 0);
}

TEST_F(ClientTest, StartingAgainHoldsOneStartOfThePlatform)
{
    // The starts the process holds: every one undone, then made again.
    auto heldStarts = [] {
        int n = 0;
        while (Q9MQCleanup() == 0)
            ++n;
        for (int i = 0; i < n; ++i)
            Q9MQStartup();
        return n;
    };
    const int before = heldStarts();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(client->Startup(iniPath.c_str(), &holder)) << client->m_lastError;
        // Three Startups on one client add a single start, not three.
        EXPECT_EQ(heldStarts(), before + 1);
    }
    client->Disconnect();
    EXPECT_EQ(heldStarts(), before + 1); // the platform stays up until the end
    client.reset();
    // Destroying the client gives up its start.
    EXPECT_EQ(heldStarts(), before);
}

TEST_F(ClientTest, VersionIsTheFileVersionOfTheRegisteredLibrary)
{
    EXPECT_EQ(std::string(client->m_version), "0.0.0.0"); // nothing registered

    const struct
    {
        std::string file;
        const char* version;
    } cases[] = {
        {ThisProgram(), "3.0.14.2"},
        {WriteFile("plain.txt", "no version here"), "0.0.0.0"},
        {dir.File("missing.so"), "0.0.0.0"},
        {"", "0.0.0.0"},
    };
    for (const auto& c : cases)
    {
        RegisterLibraryFile(c.file);
        // The version is read when a client is built, so a new one is made after each
        // registration.
        CGoMQClient other;
        EXPECT_EQ(std::string(other.m_version), c.version) << c.file;
    }
}

TEST(MainObjectClassId, IsTheClassIdTheModuleRegisters)
{
    OLECHAR wide[64] = {};
    // StringFromGUID2 writes the braced text form with its NUL and returns a positive count when
    // 64 characters are enough.
    ASSERT_GT(StringFromGUID2(CLSID_COleKavel, wide, 64), 0);
    std::string text;
    // Narrowing each character is enough, since that text form is all ASCII.
    for (const OLECHAR* p = wide; *p; ++p)
        text += static_cast<char>(*p);
    EXPECT_EQ(text, kMainObjectClsidText);
}

TEST_F(ClientTest, ConnectNeedsAConnectionAndARouter)
{
    client->SetLastError("earlier", 9);
    // Before Startup, Connect fails and leaves the error recorded earlier as it was.
    EXPECT_FALSE(client->Connect());
    EXPECT_EQ(client->m_lastError, "earlier");
    EXPECT_EQ(client->m_lastErrorCode, 9u);

    // Nothing listens on port 1.
    WriteFile("go.ini", MqSection(1, 500));
    ASSERT_TRUE(client->Startup(iniPath.c_str(), &holder));
    EXPECT_FALSE(client->Connect());
    // The text names the host and the port, then why.
    EXPECT_EQ(client->m_lastError,
              "Connect to router failed (host 127.0.0.1, port 1): " + std::string(strerrordesc_np(ECONNREFUSED)) +
                  " (errno " + std::to_string(ECONNREFUSED) + ")");
    EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_CONNECT);
    EXPECT_EQ(client->m_connected, 0u);
}

// ---- Login -------------------------------------------------------------------------

TEST_F(ClientTest, LoginIsConfirmedResolvesTheServerAndStartsTheKeepAlive)
{
    // Open starts, connects and logs in with kUser and kPassword, as the checks below on the user
    // and the login text show.
    Open();
    EXPECT_EQ(client->m_loggedIn, 1u);
    EXPECT_EQ(client->GetStatus(), 1);
    EXPECT_EQ(std::string(client->m_serverAddress), "ROOT.GOSRV1.tq4go_srv");
    EXPECT_NE(client->m_timerId, 0u);
    // The keep-alive runs through a timer and names this client in g_keepAliveClient.
    EXPECT_EQ(g_keepAliveClient, client.get());
    EXPECT_EQ(std::string(client->m_userName), kUser);
    EXPECT_EQ(std::string(client->m_loginText), std::string("USERNAME=") + kUser + ";PASSWORD=" + kPassword);
    // The password is kept in the login text but appears in nothing EverythingWritten collects.
    EXPECT_EQ(EverythingWritten().find(kPassword), std::string::npos);
}

TEST_F(ClientTest, EachLoginAnswerOfTheRouter)
{
    StartRouter();
    CreateFor(router.Port(), 2000);
    const std::string longAddress(300, 'a');
    const std::string hugeAddress(2000, 'b');

    struct Case
    {
        const char* name;
        q9mq::RouterOptions options;
        const char* password;
        bool ok;
        const char* error; // "earlier": none recorded
        uint32_t code;
        uint32_t loggedIn;
        bool timer;
        // A fresh client holds ROOT.tq4go_srv until a login resolves the service, so every case
        // without a resolution expects that text.
        const char* address;
    };
    // Builds default router options changed by the given lambda.
    auto with = [](auto change) {
        q9mq::RouterOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"normal", {}, kPassword, true, "earlier", 9, 1, true, "ROOT.GOSRV1.tq4go_srv"},
        {"refused by the switch", with([](auto& o) { o.loginAnswer = q9mq::LoginAnswer::Refused; }), kPassword, false,
         "invalid user name or password", Q9MQ_E_LOGIN_REFUSED, 0, false, "ROOT.tq4go_srv"},
        {"wrong password",
         {},
         "wrong",
         false,
         "invalid user name or password",
         Q9MQ_E_LOGIN_REFUSED,
         0,
         false,
         "ROOT.tq4go_srv"},
        {"malformed login text",
         {},
         "a;b",
         false,
         "malformed login text",
         Q9MQ_E_BAD_LOGIN_TEXT,
         0,
         false,
         "ROOT.tq4go_srv"},
        {"already logged in", with([](auto& o) { o.loginAnswer = q9mq::LoginAnswer::AlreadyLoggedIn; }), kPassword,
         true, "earlier", 9, 1, true, "ROOT.GOSRV1.tq4go_srv"},
        {"log out first, twice", with([](auto& o) {
             o.loginAnswer = q9mq::LoginAnswer::LogoutFirst;
             o.loginAnswerCount = 2;
         }),
         kPassword, true, "earlier", 9, 1, true, "ROOT.GOSRV1.tq4go_srv"},
        {"foreign login id first", with([](auto& o) { o.foreignLoginId = true; }), kPassword, true, "earlier", 9, 1,
         true, "ROOT.GOSRV1.tq4go_srv"},
        {"late confirmation", with([](auto& o) { o.confirmDelayMs = 700; }), kPassword, true, "earlier", 9, 1, true,
         "ROOT.GOSRV1.tq4go_srv"},
        {"no confirmation", with([](auto& o) { o.skipConfirmation = true; }), kPassword, false,
         "the router did not confirm the login within 2000 ms", Q9MQ_E_LOGIN_NOT_CONFIRMED, 0, false, "ROOT.tq4go_srv"},
        {"unknown service", with([](auto& o) { o.unknownService = true; }), kPassword, true, "earlier", 9, 1, false,
         "ROOT.tq4go_srv"},
        {"address too long", with([&](auto& o) { o.serviceAddress = longAddress; }), kPassword, true, "earlier", 9, 1,
         false, "ROOT.tq4go_srv"},
        {"address beyond the first buffer", with([&](auto& o) { o.serviceAddress = hugeAddress; }), kPassword, true,
         "earlier", 9, 1, false, "ROOT.tq4go_srv"},
    };
    // SetOptions, then Reconnect, gives each case a fresh client on a router that answers as the
    // case asks.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetOptions(c.options);
        Reconnect();
        // Successful logins must leave this earlier error untouched, which is what "earlier" and 9
        // in the cases check.
        client->SetLastError("earlier", 9);
        EXPECT_EQ(client->Login(kUser, c.password), c.ok);
        EXPECT_EQ(client->m_lastError, c.error);
        EXPECT_EQ(client->m_lastErrorCode, c.code);
        EXPECT_EQ(client->m_loggedIn, c.loggedIn);
        EXPECT_EQ(client->m_timerId != 0, c.timer);
        EXPECT_EQ(g_keepAliveClient == client.get(), c.timer);
        EXPECT_EQ(std::string(client->m_serverAddress), c.address);
    }
    // Both overlong addresses are logged with their lengths, while the login itself succeeds
    // without a keep-alive.
    EXPECT_TRUE(OwnLogged("MQ: Service address of 300 characters is too long"));
    EXPECT_TRUE(OwnLogged("MQ: Service address of 2000 characters is too long"));
    EXPECT_EQ(EverythingWritten().find(kPassword), std::string::npos);
}

TEST_F(ClientTest, AFailedResolutionKeepsTheAddressOfAnEarlierLogin)
{
    Open();
    client->Logout();
    q9mq::RouterOptions o;
    o.unknownService = true;
    SetOptions(o);
    // Null texts reuse the previous credentials; the failed resolution keeps the address resolved
    // by the first login.
    ASSERT_TRUE(client->Login(nullptr, nullptr));
    EXPECT_EQ(std::string(client->m_serverAddress), "ROOT.GOSRV1.tq4go_srv");
}

TEST_F(ClientTest, LogOutFirstForeverGivesUpAtTheBound)
{
    q9mq::RouterOptions o;
    o.loginAnswer = q9mq::LoginAnswer::LogoutFirst;
    StartRouter(o);
    CreateFor(router.Port(), 500);
    StartAndConnect();
    Stopwatch watch;
    EXPECT_FALSE(client->Login(kUser, kPassword));
    // With a 500 ms time-out the retries still run for about kMinLoopBoundMs, so the bound is not
    // taken from the shorter time-out.
    EXPECT_GE(watch.Ms(), static_cast<int64_t>(CGoMQClient::kMinLoopBoundMs) - 50);
    EXPECT_LT(watch.Ms(), static_cast<int64_t>(CGoMQClient::kMinLoopBoundMs) + 3000);
    EXPECT_EQ(client->m_lastError, "the router still asked to log out first after 3000 ms");
    EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_LOGOUT_FIRST);
    EXPECT_EQ(client->m_loggedIn, 0u);
    // Logins at least 100 ms apart: a few dozen within the bound, not
    // thousands, each carrying the password.
    int logins = 0;
    for (const std::string& line : RouterLog())
        logins += line.find("answered 'log out first'") != std::string::npos;
    EXPECT_GE(logins, 2);
    // Retries at least kLoginRetryMs apart allow at most the bound divided by the retry period,
    // plus one.
    EXPECT_LE(logins, static_cast<int>(CGoMQClient::kMinLoopBoundMs / CGoMQClient::kLoginRetryMs) + 1);
}

TEST_F(ClientTest, ATimeOutBelowOneSecondEndsTheWaitInTheCurrentSecond)
{
    q9mq::RouterOptions o;
    o.skipConfirmation = true;
    StartRouter(o);
    CreateFor(router.Port(), 300);
    StartAndConnect();
    Stopwatch watch;
    EXPECT_FALSE(client->Login(kUser, kPassword));
    // Well under two seconds, although the confirmation never comes.
    EXPECT_LT(watch.Ms(), 2000);
    // The message names the configured time-out, not the length of the wait.
    EXPECT_EQ(client->m_lastError, "the router did not confirm the login within 300 ms");
    EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_LOGIN_NOT_CONFIRMED);
}

TEST_F(ClientTest, AConfirmationAfterTheWaitFailedDoesNotLogTheClientIn)
{
    // The wait of a time-out below one second ends within the second; the
    // router confirms 1.5 s after the login.
    q9mq::RouterOptions o;
    o.confirmDelayMs = 1500;
    StartRouter(o);
    CreateFor(router.Port(), 300);
    StartAndConnect();
    Stopwatch watch;
    EXPECT_FALSE(client->Login(kUser, kPassword));
    EXPECT_EQ(client->m_lastError, "the router did not confirm the login within 300 ms");
    EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_LOGIN_NOT_CONFIRMED);
    // Sleeps until 1800 ms after the login began, past the router's 1500 ms confirmation, then
    // polls the status twenty times to show the late confirmation never becomes a login.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(0, 1800 - watch.Ms())));
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(client->GetStatus(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(client->m_loggedIn, 0u);
    EXPECT_EQ(client->m_timerId, 0u);
    // The router logged the client out and never logged a confirmation.
    EXPECT_TRUE(RouterLogged("logged out"));
    EXPECT_FALSE(RouterLogged("confirmed"));
    // The connection stays usable. (With the short time-out the wait would
    // end at the first other message: the logout's confirmation is queued.)
    SetOptions(q9mq::RouterOptions());
    client->m_timeout = 2000;
    ASSERT_TRUE(client->Login(nullptr, nullptr)) << client->m_lastError;
    EXPECT_EQ(client->GetStatus(), 1);
}

TEST_F(ClientTest, ARefusalWithoutAReasonSaysRefusedByTheServer)
{
    // The scripted peer answers logins with whatever result and text the case sets.
    ScriptedPeer peer;
    CreateFor(peer.Port(), 1000);
    const struct
    {
        const char* name;
        uint32_t result;
        std::string text;
        std::string error;
    } cases[] = {
        {"refused, no text", Q9MQ_E_LOGIN_REFUSED, "", "refused by the server"},
        {"refused with a text", Q9MQ_E_LOGIN_REFUSED, "account locked", "account locked"},
        {"malformed, no text", Q9MQ_E_BAD_LOGIN_TEXT, "", "refused by the server"},
        {"control bytes", Q9MQ_E_LOGIN_REFUSED, "line\r\nfake line\x7f", "line\\x0D\\x0Afake line\\x7F"},
        {"long text", Q9MQ_E_LOGIN_REFUSED, std::string(3000, 'r'), std::string(64, 'r') + "..."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        peer.RefuseLogins(c.result, c.text);
        // A fresh client per case, on the same peer.
        client = std::make_unique<CGoMQClient>();
        StartAndConnect();
        client->SetLastError("earlier", 9);
        EXPECT_FALSE(client->Login(kUser, kPassword));
        // A refusal without text becomes "refused by the server", control bytes are escaped as
        // \x0D and the like, and a long text is cut to 64 characters plus three dots.
        EXPECT_EQ(client->m_lastError, c.error);
        EXPECT_EQ(client->m_lastErrorCode, c.result);
        EXPECT_EQ(client->m_loggedIn, 0u);
    }
}

TEST_F(ClientTest, ALoginThePlatformRefusesLeavesItsCode)
{
    // Started but not connected: the platform answers "not connected".
    StartRouter();
    CreateFor(router.Port(), 1000);
    ASSERT_TRUE(client->Startup(iniPath.c_str(), &holder)) << client->m_lastError;
    client->SetLastError("earlier", 9);
    // Without Connect, the platform's own refusal and code are kept.
    EXPECT_FALSE(client->Login(kUser, kPassword));
    EXPECT_EQ(client->m_lastError, "not connected to the router");
    EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_NOT_CONNECTED);
}

TEST_F(ClientTest, TheStandInServerGivesOneReasonForBothCausesAndLogsWhich)
{
    StartRouter();
    CreateFor(router.Port(), 1000);
    const struct
    {
        const char* user;
        const char* password;
        const char* logged;
    } cases[] = {
        {"nobody", kPassword, "login of user 'nobody' refused: unknown user"},
        {kUser, "wrong", "login of user 'trader' refused: wrong password"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user);
        Reconnect();
        EXPECT_FALSE(client->Login(c.user, c.password));
        // The client sees one reason for an unknown user and for a wrong password alike, while the
        // router's log tells which.
        EXPECT_EQ(client->m_lastError, "invalid user name or password");
        EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_LOGIN_REFUSED);
        EXPECT_TRUE(RouterLogged(c.logged));
    }
    EXPECT_EQ(EverythingWritten().find(kPassword), std::string::npos);
}

TEST_F(ClientTest, ConnectAndLoginWaitForARouterThatNeverAnswersTheTimeOutOnce)
{
    SilentRouter silent;
    CreateFor(silent.Port(), 3000);
    Stopwatch watch;
    StartAndConnect();
    EXPECT_FALSE(client->Login(kUser, kPassword));
    // The login's answer and its confirmation wait until one deadline; the
    // failure says that the router never answered, and how long it had.
    EXPECT_GE(watch.Ms(), 2900);
    EXPECT_LE(watch.Ms(), 4000);
    EXPECT_EQ(client->m_lastError, "no answer from the router within 3000 ms");
    EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_LOGIN_NOT_CONFIRMED);
    EXPECT_EQ(client->m_loggedIn, 0u);

    // A login on its own (no Connect before it) has the whole time-out.
    client->m_timeout = 1200;
    Stopwatch again;
    EXPECT_FALSE(client->Login(nullptr, nullptr));
    // Alone, the login gets the whole 1200 ms.
    EXPECT_GE(again.Ms(), 1150);
    EXPECT_LE(again.Ms(), 2200);
}

TEST_F(ClientTest, ALostLinkIsLoggedOnceWithItsReason)
{
    const std::string lost = "MQ: Link to the router lost: the router closed the connection";
    // Counts the exact loss lines in OwnLogTexts(2).
    auto lostLines = [&] {
        size_t n = 0;
        for (const std::string& line : OwnLogTexts(2))
            n += line == lost;
        return n;
    };
    std::string reason;
    Open();
    // No loss is reported while the link is up.
    EXPECT_FALSE(client->TakeLossForRefusal(reason)); // up
    router.DropAllClients();
    // Polls for up to two seconds until the status falls to 0.
    for (int i = 0; i < 200 && client->GetStatus() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(client->GetStatus(), 0);
    // Asking again must not log the loss a second time.
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(lostLines(), 1u);
    // The first refusal learns the reason, later ones do not.
    ASSERT_TRUE(client->TakeLossForRefusal(reason));
    EXPECT_EQ(reason, "the router closed the connection");
    EXPECT_FALSE(client->TakeLossForRefusal(reason));
    // A request finds the link down too, and logs nothing more.
    std::string text;
    EXPECT_FALSE(client->RequestTradeInfo(text));
    EXPECT_EQ(lostLines(), 1u);

    // Logged in again, then logged out on purpose: no loss.
    ASSERT_TRUE(client->Connect()) << client->m_lastError;
    ASSERT_TRUE(client->Login(nullptr, nullptr)) << client->m_lastError;
    EXPECT_EQ(client->GetStatus(), 1);
    EXPECT_FALSE(client->TakeLossForRefusal(reason));
    // A deliberate logout is not a loss.
    ASSERT_TRUE(client->Logout());
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_FALSE(client->TakeLossForRefusal(reason));
    EXPECT_EQ(lostLines(), 1u);

    // Lost again after a new login: logged again.
    ASSERT_TRUE(client->Login(nullptr, nullptr)) << client->m_lastError;
    router.DropAllClients();
    for (int i = 0; i < 200 && client->GetStatus() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loss after a new login is logged again, making two lines.
    EXPECT_EQ(lostLines(), 2u);
    EXPECT_TRUE(client->TakeLossForRefusal(reason));
    // Disconnect forgets the loss.
    client->Disconnect();
    EXPECT_FALSE(client->TakeLossForRefusal(reason));
}

TEST_F(ClientTest, ALoginTheRouterEndsIsLoggedAsLost)
{
    // The router confirms the login and ends it at once.
    ScriptedPeer peer;
    // The callback gets the login id and returns what the peer sends: a logged-in status and then
    // a logged-out status, both for that id.
    peer.Confirm([](uint32_t id) {
        return std::vector<Q9MsgImpl>{ScriptedPeer::SystemMessage(Q9MQ_STATUS_LOGGED_IN, id),
                                      ScriptedPeer::SystemMessage(Q9MQ_STATUS_LOGGED_OUT, id)};
    });
    CreateFor(peer.Port(), 1000);
    StartAndConnect();
    // The login succeeds because the confirmation arrived; the following logout drops the status
    // to 0 at once.
    ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(client->GetStatus(), 0);
    size_t lines = 0;
    for (const std::string& line : OwnLogTexts(2))
        lines += line == "MQ: Link to the router lost: the router ended the login";
    EXPECT_EQ(lines, 1u);
    std::string reason;
    ASSERT_TRUE(client->TakeLossForRefusal(reason));
    EXPECT_EQ(reason, "the router ended the login");
}

TEST_F(ClientTest, ALinkLostDuringTheWaitFailsTheLogin)
{
    q9mq::RouterOptions o;
    o.skipConfirmation = true;
    StartRouter(o);
    CreateFor(router.Port(), 20000);
    StartAndConnect();
    // Drops the link after 300 ms while Login waits for a confirmation that never comes, under a
    // 20 s time-out.
    std::thread dropper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        router.DropAllClients();
    });
    Stopwatch watch;
    const bool ok = client->Login(kUser, kPassword);
    dropper.join();
    EXPECT_FALSE(ok);
    // Under five seconds: the loss, not the time-out, ended the wait.
    EXPECT_LT(watch.Ms(), 5000);
    EXPECT_EQ(client->m_lastError, "the router closed the connection");
    EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_LINK_BROKEN);
    EXPECT_EQ(client->m_loggedIn, 0u);
    // A failed login leaves no keep-alive timer.
    EXPECT_EQ(client->m_timerId, 0u);
}

TEST_F(ClientTest, OnlyAWholeConfirmationConfirms)
{
    ScriptedPeer peer;
    CreateFor(peer.Port(), 1000);
    // The login id the scripted peer gives the login.
    const uint32_t id = ScriptedPeer::kLoginId;

    struct Case
    {
        const char* name;
        std::function<std::vector<Q9MsgImpl>()> messages;
        bool ok;
    };
    const Case cases[] = {
        {"the router's confirmation", [&] { return std::vector<Q9MsgImpl>{ScriptedPeer::SystemMessage(0x40000, id)}; },
         true},
        {"category without its NUL",
         [&] {
             Q9MsgImpl m = ScriptedPeer::SystemMessage(0x40000, id);
             // "Q9_System" is nine characters; the confirmation needs all ten bytes with the NUL,
             // so nine do not confirm.
             m.Set("Q9_Category", q9mq::FieldType::Binary, "Q9_System", 9);
             return std::vector<Q9MsgImpl>{m};
         },
         false},
        {"short category",
         [&] {
             Q9MsgImpl m = ScriptedPeer::SystemMessage(0x40000, id);
             m.Set("Q9_Category", q9mq::FieldType::Binary, "Q9", 2);
             return std::vector<Q9MsgImpl>{m};
         },
         false},
        {"another state", [&] { return std::vector<Q9MsgImpl>{ScriptedPeer::SystemMessage(0x20000, id)}; }, false},
        {"another login", [&] { return std::vector<Q9MsgImpl>{ScriptedPeer::SystemMessage(0x40000, id + 1)}; }, false},
        {"type of two bytes",
         [&] {
             Q9MsgImpl m = ScriptedPeer::SystemMessage(0x40000, id);
             // A type field of a different width is not taken as a confirmation.
             m.Set("Q9_Type", q9mq::FieldType::Binary, "\x01\x00", 2);
             return std::vector<Q9MsgImpl>{m};
         },
         false},
        {"a notice, then the confirmation",
         [&] {
             Q9MsgImpl notice;
             notice.SetText("Q9_Category", "Q9_System");
             notice.SetUInt32("Q9_Type", 2);
             // A notice of type 2 before the confirmation is passed over, and the confirmation
             // still counts.
             return std::vector<Q9MsgImpl>{notice, ScriptedPeer::SystemMessage(0x40000, id)};
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // c is captured by reference and stays alive for the whole iteration that uses it.
        peer.Confirm([&](uint32_t) { return c.messages(); });
        client = std::make_unique<CGoMQClient>();
        StartAndConnect();
        EXPECT_EQ(client->Login(kUser, kPassword), c.ok);
        EXPECT_EQ(client->m_loggedIn, c.ok ? 1u : 0u);
        if (!c.ok)
        {
            EXPECT_EQ(client->m_lastError, "the router did not confirm the login within 1000 ms");
            EXPECT_EQ(client->m_lastErrorCode, Q9MQ_E_LOGIN_NOT_CONFIRMED);
        }
    }
}

TEST_F(ClientTest, CredentialsTooLongAreRefusedNotCut)
{
    Open();
    const std::string loginText = client->m_loginText;
    // "USERNAME=" + user + ";PASSWORD=" + password must stay within 511.
    const size_t room = 511 - std::strlen("USERNAME=;PASSWORD=") - std::strlen(kUser);
    const std::string fits(room, 'p');
    const std::string tooLong(room + 1, 'p');

    EXPECT_FALSE(client->Login(kUser, tooLong.c_str()));
    // Code 2 marks the refusal, and the stored login text is left as the earlier login set it.
    EXPECT_EQ(client->m_lastError, "User name and password are too long");
    EXPECT_EQ(client->m_lastErrorCode, 2u);
    EXPECT_EQ(std::string(client->m_loginText), loginText);

    // A 512-character user name is too long on its own, and m_userName is left unchanged.
    EXPECT_FALSE(client->Login(std::string(512, 'u').c_str(), nullptr));
    EXPECT_EQ(client->m_lastErrorCode, 2u);
    EXPECT_EQ(std::string(client->m_userName), kUser);

    // The longest that fits goes to the router (which then refuses it).
    client->Logout();
    client->SetLastError("earlier", 9);
    EXPECT_FALSE(client->Login(kUser, fits.c_str()));
    EXPECT_EQ(client->m_lastError, "invalid user name or password");
    // The longest text that fits is exactly 511 characters.
    EXPECT_EQ(std::string(client->m_loginText).size(), 511u);
    EXPECT_TRUE(RouterLogged("refused: wrong password"));
    // No run of 40 password characters reaches anything written.
    EXPECT_EQ(EverythingWritten().find(std::string(40, 'p')), std::string::npos);
}

TEST_F(ClientTest, LoginWithoutTextsUsesThoseOfThePreviousLogin)
{
    Open();
    ASSERT_TRUE(client->Logout());
    EXPECT_EQ(client->GetStatus(), 0);
    ASSERT_TRUE(client->Login(nullptr, nullptr));
    EXPECT_EQ(client->GetStatus(), 1);
    client->SetLastError("earlier", 9);
    // A client that was never started cannot log in.
    EXPECT_FALSE(CGoMQClient().Login(kUser, kPassword)); // no connection
}

// ---- Status, logout, disconnect ----------------------------------------------------

TEST_F(ClientTest, StatusFollowsTheRouter)
{
    EXPECT_EQ(client->GetStatus(), 0); // no connection
    Open();
    EXPECT_EQ(client->GetStatus(), 1);

    ASSERT_TRUE(client->Logout());
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(client->m_loggedIn, 0u);
    EXPECT_EQ(client->m_connected, 1u);

    ASSERT_TRUE(client->Login(nullptr, nullptr));
    EXPECT_EQ(client->GetStatus(), 1);
    router.DropAllClients();
    for (int i = 0; i < 200 && client->GetStatus() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(client->m_connected, 0u);
    EXPECT_EQ(client->m_loggedIn, 1u); // a broken link leaves the login flag
    EXPECT_FALSE(client->Logout());    // the link is down
}

TEST_F(ClientTest, LogoutSendsNothingWhenLoggedOutAndGivesUpAtTheBound)
{
    ScriptedPeer peer;
    CreateFor(peer.Port(), 500);
    StartAndConnect();
    // Logging out while not logged in succeeds and sends nothing.
    EXPECT_TRUE(client->Logout());
    EXPECT_EQ(peer.Logouts(), 0);

    ASSERT_TRUE(client->Login(kUser, kPassword));
    EXPECT_EQ(std::string(client->m_serverAddress), kPeerAddress);
    // With logouts unconfirmed, Logout retries for about kMinLoopBoundMs, sending at least two,
    // and then fails.
    peer.ConfirmLogouts(false);
    Stopwatch watch;
    EXPECT_FALSE(client->Logout());
    EXPECT_GE(watch.Ms(), static_cast<int64_t>(CGoMQClient::kMinLoopBoundMs) - 50);
    EXPECT_LT(watch.Ms(), static_cast<int64_t>(CGoMQClient::kMinLoopBoundMs) + 3000);
    EXPECT_GE(peer.Logouts(), 2);

    peer.ConfirmLogouts(true);
    EXPECT_TRUE(client->Logout());
    EXPECT_EQ(client->m_loggedIn, 0u);
}

TEST_F(ClientTest, DisconnectStopsEverythingAndIsHarmlessWhenNothingIsOpen)
{
    // Disconnecting a never-started client twice changes nothing.
    client->Disconnect();
    client->Disconnect();
    EXPECT_EQ(client->m_connection, nullptr);
    EXPECT_EQ(client->m_connected, 0u);

    Open();
    // Disconnect also resets the instruments flag.
    client->m_instrumentsLoaded = 1;
    client->Disconnect();
    EXPECT_EQ(client->m_connection, nullptr);
    EXPECT_EQ(client->m_timerId, 0u);
    EXPECT_EQ(g_keepAliveClient, nullptr);
    EXPECT_EQ(client->m_instrumentsLoaded, 0);
    EXPECT_EQ(client->m_connected, 0u);
    EXPECT_EQ(client->m_loggedIn, 0u);
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_TRUE(RouterLogged("logged out"));
    // A further Disconnect after everything closed is harmless.
    client->Disconnect();

    // Started again on the same client.
    StartAndConnect();
    ASSERT_TRUE(client->Login(kUser, kPassword));
    EXPECT_EQ(client->GetStatus(), 1);
}

TEST_F(ClientTest, DestructionDisconnectsStopsTheKeepAliveAndWipesTheLoginText)
{
    // Timers follow the test's clock here, so Tick below decides whether a keep-alive would run.
    Q9SetVirtualClock(1000000);
    StartRouter();
    CreateFor(router.Port());
    // The client lives in local storage so its bytes can be searched after the destructor runs.
    alignas(CGoMQClient) unsigned char storage[sizeof(CGoMQClient)];
    CGoMQClient* other = new (storage) CGoMQClient();
    ASSERT_TRUE(other->Startup(iniPath.c_str(), &holder));
    ASSERT_TRUE(other->Connect());
    ASSERT_TRUE(other->Login(kUser, kPassword));
    ASSERT_EQ(g_keepAliveClient, other);

    // The destructor is called by hand, leaving the storage readable.
    other->~CGoMQClient();
    EXPECT_EQ(g_keepAliveClient, nullptr);
    const std::string bytes(reinterpret_cast<const char*>(storage), sizeof(storage));
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    // The timer is gone: a tick due now finds nothing to run.
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 0);
    // Polls for up to two seconds until the router sees no client.
    for (int i = 0; i < 200 && router.ClientCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(router.ClientCount(), 0u);
}

TEST_F(ClientTest, DestructionForgetsAKeepAliveWhoseTimerNeverStarted)
{
    // As after a SetTimer that failed: named, with no timer id.
    g_keepAliveClient = client.get();
    client->m_timerId = 0;
    client.reset();
    // Destruction clears the global even though no timer ever ran.
    EXPECT_EQ(g_keepAliveClient, nullptr);
}
