// The connection life of the server link: start-up, connect, login with the
// router's confirmation, service resolution, status, logout, disconnect.
#include "serverlink/GoMQClient.h"

#include <lzo/lzo1x.h>
#include <string.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "platform/q9mq/Q9MQ.h"
#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Printable.h"
#include "platform/win32/FileVersion.h"
#include "platform/win32/Profile.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Win32Messages.h"
#include "platform/win32/Win32Path.h"
#include "serverlink/ServerRequests.h"

const char* const kMainObjectClsidText = "{C874BF85-A1D4-4ADB-95EF-2CBEBAB67B21}";

std::string PlatformResultText(uint32_t result)
{
    const char* text = Q9ErrGetDescrStr(result);
    return text ? std::string(text) : "result " + std::to_string(result);
}

namespace
{

const char kCategory[] = "tq4go";
const char kServiceName[] = "tq4go_srv";
const char kDefaultServerAddress[] = "ROOT.tq4go_srv";
const char kDefaultIniName[] = "kavel.ini";
const char kLoginFormat[] = "USERNAME=%s;PASSWORD=%s";
// "USERNAME=" and ";PASSWORD=" around the two texts.
const size_t kLoginFrameLength = std::strlen("USERNAME=;PASSWORD=");
// A resolved address above this size is not taken: the retry buffer is
// sized by the router, but nothing longer than the member can be used.
const uint64_t kMaxResolveBuffer = 1024u * 1024u;

// Milliseconds of a monotonic clock that tests cannot stop: the virtual
// clock of the timers must not freeze the client's waits.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The text of [mq] key in the file: "" when the key is missing or empty.
std::string MqValue(const char* key, const char* file)
{
    char buffer[256];
    const DWORD n = GetPrivateProfileStringA("mq", key, "", buffer, sizeof buffer, file);
    return std::string(buffer, n);
}

// Whether the text is wholly a number: an optional sign, then digits only.
bool WhollyANumber(const std::string& text)
{
    size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// One of the connection's texts (the router's login answer, why the link
// failed) up to its zero; empty when there is none or it cannot be read.
std::string ConnectionText(Q9MQConnImpl* connection, uint32_t (*get)(Q9MQConnImpl*, char*, uint64_t*))
{
    std::vector<char> buffer(256, '\0');
    uint64_t size = buffer.size();
    uint32_t read = get(connection, buffer.data(), &size);
    if (read == CGoMQClient::kBufferTooSmall && size > buffer.size() && size <= kMaxResolveBuffer)
    {
        buffer.assign(size, '\0');
        read = get(connection, buffer.data(), &size);
    }
    return read == 0 ? std::string(buffer.data()) : std::string();
}

// Copies text into a fixed buffer; false (buffer untouched) when it does
// not fit.
template <size_t N>
bool CopyBounded(char (&target)[N], const char* text)
{
    const size_t length = ::strnlen(text, N);
    if (length >= N)
        return false;
    std::memcpy(target, text, length + 1);
    return true;
}

} // namespace

CGoMQClient::CGoMQClient()
    : m_started(0), m_iniFile{}, m_port(0), m_timeout(0),
      m_timerId(0), m_serverAddress{}, m_userName{}, m_loginText{}, m_version{}, m_connection(nullptr),
      m_holder(nullptr), m_instrumentsLoaded(0), m_lastErrorCode(0), m_loggedIn(0), m_connected(0), m_busy(0),
      m_tickDeferred(false), m_linkDeadlineMs(0), m_linkUp(false), m_lossRefusalLogged(false)
{
    CopyBounded(m_serverAddress, kDefaultServerAddress);
    GetModuleVersion();
}

CGoMQClient::~CGoMQClient()
{
    Disconnect();
    // Disconnect clears it when a timer ran; a client whose SetTimer failed
    // may still be named.
    if (g_keepAliveClient == this)
        g_keepAliveClient = nullptr;
    if (m_started)
    {
        Q9MQCleanup();
        m_started = 0;
    }
    explicit_bzero(m_loginText, sizeof(m_loginText));
}

void CGoMQClient::GetModuleVersion()
{
    CopyBounded(m_version, "0.0.0.0");

    char keyPath[128];
    std::snprintf(keyPath, sizeof(keyPath), "CLSID\\%s\\InprocServer32", kMainObjectClsidText);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char path[260] = {};
    DWORD size = sizeof(path) - 1;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(path), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return;
    path[sizeof(path) - 1] = '\0';
    if (path[0] == '\0')
        return;

    DWORD handle = 0;
    const DWORD blockSize = GetFileVersionInfoSizeA(path, &handle);
    if (blockSize == 0)
        return;
    std::vector<unsigned char> block(blockSize);
    if (!GetFileVersionInfoA(path, handle, blockSize, block.data()))
        return;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &infoSize) || info == nullptr ||
        infoSize < sizeof(VS_FIXEDFILEINFO))
        return;
    std::snprintf(m_version, sizeof(m_version), "%d.%d.%d.%d", static_cast<int>(info->dwFileVersionMS >> 16),
                  static_cast<int>(info->dwFileVersionMS & 0xFFFF), static_cast<int>(info->dwFileVersionLS >> 16),
                  static_cast<int>(info->dwFileVersionLS & 0xFFFF));
}

void CGoMQClient::SetLastError(const char* text, uint32_t code)
{
    m_lastError = text ? text : "";
    m_lastErrorCode = code;
    // 1 is the message queue's and the system's code of no memory: a failure
    // of the machine (m_lastFailureTransient).
    if (code == kCodeNoMemory)
        m_lastFailureTransient = true;
}

// ---- Start-up and connection ---------------------------------------------------

bool CGoMQClient::Startup(const char* iniFile, CGoDispHolder* holder)
{
    CClientBusyScope busy(*this);
    m_holder = holder;
    // A connection still held (Startup without Disconnect) is closed, not
    // lost.
    if (m_connection)
        Disconnect();

    // A null name keeps the file of the previous Startup; an empty one
    // means the default again.
    if (iniFile)
        std::snprintf(m_iniFile, sizeof(m_iniFile), "%.*s", static_cast<int>(sizeof(m_iniFile) - 1), iniFile);
    if (m_iniFile[0] == '\0')
    {
        // "kavel.ini" in the working directory; when the directory cannot be
        // read or the full path would not fit, the relative name, which
        // names the same file.
        char dir[260];
        const DWORD n = GetCurrentDirectoryA(sizeof(dir), dir);
        if (n == 0 || n >= sizeof(dir) ||
            std::snprintf(m_iniFile, sizeof(m_iniFile), "%s/%s", dir, kDefaultIniName) >=
                static_cast<int>(sizeof(m_iniFile)))
            CopyBounded(m_iniFile, kDefaultIniName);
    }

    TQ4_LOG_INFO("Starting [ver %s] with file: %s", m_version, m_iniFile);

    // The profile reads a number up to its first other character: "44x77"
    // would be port 44 and "ten" a time-out of 0. A value that is not wholly
    // a number is refused instead, before anything changes; a missing or
    // empty key keeps the value held.
    for (const char* key : {"port", "timeout"})
    {
        const std::string value = MqValue(key, m_iniFile);
        if (!value.empty() && !WhollyANumber(value))
        {
            const std::string text = std::string("[mq] ") + key + " '" + Q9PrintableText(value) + "' is not a number";
            TQ4_LOG_ERROR("MQ: %s", text.c_str());
            SetLastError(text.c_str(), kCodeArgument);
            return false;
        }
    }

    // The profile reads a number as a signed int: a port outside 0..65535
    // would wrap onto another port, so it is refused instead.
    const INT port = static_cast<INT>(GetPrivateProfileIntA("mq", "port", m_port, m_iniFile));
    if (port < 0 || port > 65535)
    {
        char text[64];
        std::snprintf(text, sizeof text, "[mq] port %d is out of range", port);
        TQ4_LOG_ERROR("MQ: %s", text);
        SetLastError(text, kCodeArgument);
        return false;
    }
    m_port = static_cast<uint16_t>(port);
    const INT timeout =
        static_cast<INT>(GetPrivateProfileIntA("mq", "timeout", static_cast<INT>(m_timeout), m_iniFile));
    // A time-out of 0 would fail every request whose reply is not there
    // already (and the first keep-alive tick would then empty the tables);
    // a negative one would wait for weeks.
    if (timeout == 0)
    {
        m_timeout = kDefaultTimeoutMs;
        TQ4_LOG_INFO("MQ: Timeout in use: %u ms (default: [mq] timeout missing or 0)", m_timeout);
    }
    else if (timeout < 0)
    {
        m_timeout = kDefaultTimeoutMs;
        TQ4_LOG_INFO("MQ: Timeout in use: %u ms (default: [mq] timeout %d is negative)", m_timeout, timeout);
    }
    else
    {
        m_timeout = static_cast<uint32_t>(timeout);
        TQ4_LOG_INFO("MQ: Timeout in use: %u ms", m_timeout);
    }

    if (lzo_init() != LZO_E_OK)
    {
        SetLastError("Couldn't initialize LZO library", kCodeUnpack);
        return false;
    }

    const uint32_t started = Q9MQStartup();
    if (started != 0 && started != kStartupAlready)
    {
        SetLastError("Queue startup failed", started);
        return false;
    }
    // Starts are counted by the platform and the destructor undoes one: a
    // client started before keeps the one start it holds.
    if (m_started)
        Q9MQCleanup();
    TQ4_LOG_INFO("MQ: Startup complete");
    m_started = 1;

    const uint32_t created = Q9MQCreateConnection(&m_connection);
    if (created != 0)
    {
        m_connection = nullptr;
        SetLastError("Create connection failed", created);
        return false;
    }
    return true;
}

bool CGoMQClient::Connect()
{
    CClientBusyScope busy(*this);
    if (!m_connection)
        return false;
    TQ4_LOG_INFO("Connect via port: %d", static_cast<int>(m_port));
    // The connecting and the login after it wait for the router until one
    // deadline: a router that accepts and never answers costs the time-out
    // once, not once per step.
    m_linkDeadlineMs = NowMs() + m_timeout;
    const uint32_t result = Q9MQConnect(m_connection, kCategory, m_port, m_timeout, 0, 0, 0);
    if (result != 0)
    {
        m_linkDeadlineMs = 0;
        char text[96];
        std::snprintf(text, sizeof text, "Connect to router failed (host %s, port %u)", Q9MQ_ROUTER_HOST,
                      static_cast<unsigned>(m_port));
        // Then why, as the platform tells it (refused, no answer in time).
        const std::string why = ConnectionText(m_connection, Q9MQGetLinkFailureText);
        SetLastError((why.empty() ? std::string(text) : std::string(text) + ": " + why).c_str(), result);
        return false;
    }
    m_connected = 1;
    TQ4_LOG_INFO("MQ: Connect to router complete");
    return true;
}

// ---- Login -----------------------------------------------------------------------

bool CGoMQClient::Login(const char* userName, const char* password)
{
    CClientBusyScope busy(*this);
    if (!m_connection)
        return false;
    // The deadline Connect set, or the time-out from now for a login on its
    // own; the connection's waits get the time left and have the time-out
    // again when the login ends.
    const int64_t deadline = m_linkDeadlineMs != 0 ? m_linkDeadlineMs : NowMs() + m_timeout;
    m_linkDeadlineMs = 0;
    struct SRestoreWait
    {
        CGoMQClient& client;
        ~SRestoreWait()
        {
            if (client.m_connection)
                Q9MQSetTimeout(client.m_connection, client.m_timeout);
        }
    } restoreWait{*this};

    if (userName)
    {
        // Refused rather than cut: a cut password would log in as nobody,
        // or as someone else. The texts themselves are never shown.
        const size_t userLength = ::strnlen(userName, sizeof(m_userName));
        const size_t passwordLength = password ? ::strnlen(password, sizeof(m_loginText)) : 0;
        if (userLength >= sizeof(m_userName) ||
            (password && kLoginFrameLength + userLength + passwordLength >= sizeof(m_loginText)))
        {
            SetLastError("User name and password are too long", kCodeArgument);
            return false;
        }
        std::memcpy(m_userName, userName, userLength + 1);
        if (password)
            std::snprintf(m_loginText, sizeof(m_loginText), kLoginFormat, userName, password);
    }

    // "Log out and in again" is repeated while the router keeps asking for
    // it, within the loop bound, and never sooner than kLoginRetryMs after
    // the login before: each login carries the password.
    const int64_t boundMs = std::max<int64_t>(m_timeout, kMinLoopBoundMs);
    const int64_t bound = NowMs() + boundMs;
    uint32_t loginId = 0;
    int64_t sentAt = NowMs();
    LimitLinkWait(deadline);
    uint32_t result = Q9MQLogin(m_connection, m_loginText, &loginId);
    while (result == kLoginLogoutFirst)
    {
        if (NowMs() >= bound)
        {
            SetLogoutFirstFailure(boundMs);
            return false;
        }
        Logout();
        const int64_t wait = sentAt + kLoginRetryMs - NowMs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        if (NowMs() >= bound)
        {
            SetLogoutFirstFailure(boundMs);
            return false;
        }
        loginId = 0;
        sentAt = NowMs();
        LimitLinkWait(deadline);
        result = Q9MQLogin(m_connection, m_loginText, &loginId);
    }

    switch (result)
    {
    case kLoginAlreadyLoggedIn:
        m_loggedIn = 1;
        break;
    case kLoginRefused:
    case kLoginTextRefused:
        SetRefusal(result);
        return false;
    case 1:
    case 2:
        SetLastError(PlatformResultText(result).c_str(), result);
        return false;
    case 24579: { // not connected
        const std::string failure = ConnectionText(m_connection, Q9MQGetLinkFailureText);
        SetLastError(failure.empty() ? "not connected to the router" : failure.c_str(), result);
        return false;
    }
    case kLinkBroken:
        SetLastError(LinkFailure().c_str(), result);
        return false;
    default:
        // A login the router did not answer in time still waits for a
        // confirmation until the deadline; its failure then says that the
        // router never answered.
        if (!WaitForConfirmation(loginId, deadline, result != Q9MQ_E_TIMEOUT))
        {
            // The login the router may still confirm is withdrawn, so that
            // a late confirmation cannot turn this failure into a login.
            if (m_connection)
                Q9MQLogout(m_connection);
            return false;
        }
        break;
    }

    m_linkUp = true;
    m_linkLostReason.clear();
    m_lossRefusalLogged = false;
    ResolveService(deadline);
    return true;
}

void CGoMQClient::LimitLinkWait(int64_t deadlineMs)
{
    const int64_t left = deadlineMs - NowMs();
    Q9MQSetTimeout(m_connection, left <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(left, UINT32_MAX - 1)));
}

bool CGoMQClient::WaitForConfirmation(uint32_t loginId, int64_t deadlineMs, bool answered)
{
    for (;;)
    {
        // Each wait ends at the deadline at the latest; once it has passed,
        // what has arrived is still read.
        const int64_t left = deadlineMs - NowMs();
        const uint32_t wait = left <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(left, kMessageWaitMs));
        Q9MsgImpl* message = nullptr;
        const uint32_t result = Q9MQGetMsg(m_connection, &message, wait);
        if (result == 0 && message)
        {
            // Category "Q9_System" (with its NUL), type 1, state logged in,
            // and this login's id.
            const void* value = nullptr;
            uint64_t size = 0;
            bool confirmed = Q9MsgGetBinaryField(message, "Q9_Category", &value, &size) == 0 && size >= 10 &&
                             std::memcmp(value, "Q9_System", 10) == 0;
            uint32_t number = 0;
            size = 4;
            confirmed = confirmed && Q9MsgGetBinaryField(message, "Q9_Type", &value, &size) == 0 &&
                        (std::memcpy(&number, value, 4), number == 1);
            size = 4;
            confirmed = confirmed && Q9MsgGetBinaryField(message, "Q9_RouterState", &value, &size) == 0 &&
                        (std::memcpy(&number, value, 4), number == kStatusLoggedIn);
            confirmed = confirmed && Q9MsgCopyFieldUINT32(message, "Q9_LoginId", &number) == 0 && number == loginId;
            Q9MsgFreeMessage(message);
            if (confirmed)
            {
                m_loggedIn = 1;
                return true;
            }
        }
        else if (result != kNoMessage)
        {
            // The wait cannot go on (the link failed): no confirmation.
            Q9MsgFreeMessage(message);
            SetLastError(LinkFailure().c_str(), result != 0 ? result : kLoginNotConfirmed);
            return false;
        }
        if (NowMs() >= deadlineMs)
        {
            char text[96];
            std::snprintf(text, sizeof text,
                          answered ? "the router did not confirm the login within %u ms"
                                   : "no answer from the router within %u ms",
                          m_timeout);
            SetLastError(text, kLoginNotConfirmed);
            return false;
        }
    }
}

void CGoMQClient::SetLogoutFirstFailure(int64_t boundMs)
{
    char text[96];
    std::snprintf(text, sizeof text, "the router still asked to log out first after %lld ms",
                  static_cast<long long>(boundMs));
    SetLastError(text, kLoginLogoutFirst);
}

void CGoMQClient::SetRefusal(uint32_t result)
{
    // The router's reason as printable text: it goes into error texts and
    // log lines.
    const std::string reason = Q9PrintableText(ConnectionText(m_connection, Q9MQGetLoginAnswerText));
    SetLastError(reason.empty() ? "refused by the server" : reason.c_str(), result);
}

void CGoMQClient::ResolveService(int64_t deadlineMs)
{
    std::vector<char> buffer(1024, '\0');
    uint64_t size = buffer.size();
    LimitLinkWait(deadlineMs);
    uint32_t result = Q9MQServiceResolve(m_connection, kServiceName, buffer.data(), &size, 0, 0);
    if (result == kBufferTooSmall && size > buffer.size() && size <= kMaxResolveBuffer)
    {
        buffer.assign(size, '\0');
        LimitLinkWait(deadlineMs);
        result = Q9MQServiceResolve(m_connection, kServiceName, buffer.data(), &size, 0, 0);
    }
    if (result != 0)
    {
        TQ4_LOG_INFO("MQ: Service %s not resolved (%u)", kServiceName, result);
        return;
    }
    const size_t length = ::strnlen(buffer.data(), buffer.size());
    if (length >= sizeof(m_serverAddress) || length == buffer.size())
    {
        // An address that does not fit would be cut into a wrong one.
        TQ4_LOG_INFO("MQ: Service address of %u characters is too long; %s kept", static_cast<unsigned>(length),
                     Q9PrintableText(m_serverAddress).c_str());
        return;
    }
    std::memcpy(m_serverAddress, buffer.data(), length + 1);
    StartKeepAliveTimer();
}

// ---- Status, logout, disconnect -------------------------------------------------

int CGoMQClient::GetStatus()
{
    CClientBusyScope busy(*this);
    if (!m_connection)
        return 0;
    uint32_t status = 0;
    if (Q9MQGetStatus(m_connection, &status) != 0)
    {
        NoteLinkLost("the status of the connection cannot be read");
        return 0;
    }
    if (!(status & kStatusConnected) || (status & kStatusBroken))
    {
        m_connected = 0;
        NoteLinkLost(LinkFailure());
        return 0;
    }
    m_connected = 1;
    if (status & (kStatusLoggedOut | kStatusLogoutPending))
    {
        m_loggedIn = 0;
        NoteLinkLost("the router ended the login");
        return 0;
    }
    if (status & kStatusLoggedIn)
    {
        m_loggedIn = 1;
        m_linkUp = true;
        return 1;
    }
    return 0;
}

void CGoMQClient::NoteLinkLost(const std::string& reason)
{
    if (!m_linkUp)
        return;
    m_linkUp = false;
    m_linkLostReason = reason;
    m_lossRefusalLogged = false;
    TQ4_LOG_ERROR("MQ: Link to the router lost: %s", reason.c_str());
}

std::string CGoMQClient::LinkFailure()
{
    std::string failure = ConnectionText(m_connection, Q9MQGetLinkFailureText);
    return failure.empty() ? "the connection to the router is closed" : failure;
}

bool CGoMQClient::TakeLossForRefusal(std::string& reason)
{
    if (m_linkUp || m_linkLostReason.empty() || m_lossRefusalLogged)
        return false;
    m_lossRefusalLogged = true;
    reason = m_linkLostReason;
    return true;
}

std::string CGoMQClient::LossReason() const
{
    return m_linkUp ? std::string() : m_linkLostReason;
}

bool CGoMQClient::Logout()
{
    CClientBusyScope busy(*this);
    // A link logged out on purpose is not lost.
    m_linkUp = false;
    if (!m_connection)
        return true;
    uint32_t status = 0;
    if (Q9MQGetStatus(m_connection, &status) != 0)
        return false;
    const int64_t bound = NowMs() + std::max<int64_t>(m_timeout, kMinLoopBoundMs);
    for (;;)
    {
        if (!(status & kStatusConnected) || (status & kStatusBroken))
            return false;
        if (status & kStatusLoggedOut)
        {
            m_loggedIn = 0;
            return true;
        }
        if (NowMs() >= bound)
            return false;
        if (Q9MQLogout(m_connection) == kLinkBroken)
            return false;
        Q9MsgImpl* message = nullptr;
        if (Q9MQGetMsg(m_connection, &message, kMessageWaitMs) == 0)
            Q9MsgFreeMessage(message);
        if (Q9MQGetStatus(m_connection, &status) != 0)
            return false;
    }
}

void CGoMQClient::Disconnect()
{
    CClientBusyScope busy(*this);
    m_instrumentsLoaded = 0;
    if (m_timerId != 0)
    {
        KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
    m_tickDeferred = false;
    // Another client that took over the keep-alive keeps it.
    if (g_keepAliveClient == this)
        g_keepAliveClient = nullptr;
    if (m_connection)
    {
        Logout();
        Q9MQDisconnect(m_connection);
        Q9MQFreeConnection(m_connection);
        m_connection = nullptr;
    }
    m_connected = 0;
    m_loggedIn = 0;
    m_linkDeadlineMs = 0;
    m_linkUp = false;
    m_linkLostReason.clear();
    m_lossRefusalLogged = false;
}
