#include "com/OleKavel.h"

#include <strings.h>

#include <cinttypes>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "com/ComConvert.h"
#include "com/Journal.h"
#include "com/KavelError.h"
#include "platform/com/Bstr.h"
#include "platform/win32/Win32Time.h"

// ---- The frame's steps ---------------------------------------------------------
//
// Each method has log statements of its own (each with its own enable word),
// so the steps that log are macros written into the method.

// Step 1: the method's timer, created on its first call, measuring until the
// method returns.
#define KAVEL_TIMER(name)                                                                                              \
    static OnlineTimer kavelTimer_("COleKavel::" name);                                                                \
    OnlineTimerGuard kavelTimerGuard_(kavelTimer_)

// Step 3: the thread line.
#define KAVEL_THREAD_LINE(name) TQ4_LOG_INFO("COleKavel::" name " - ThreadId(%d)", ThreadIdForLog())

// Step 4 without a format of its own: the method's name alone.
#define KAVEL_NAME_LINE(name) TQ4_LOG_INFO("COleKavel::" name)

// Steps 3 and 4: the thread line and the parameter line.
#define KAVEL_LINES(name, ...)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        KAVEL_THREAD_LINE(name);                                                                                       \
        TQ4_LOG_INFO(__VA_ARGS__);                                                                                     \
    } while (0)

// A failure with error information and its log line.
#define KAVEL_FAIL(name, text)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string kavelError_ = (text);                                                                        \
        TQ4_LOG_INFO("COleKavel::" name " error - %s", kavelError_.c_str());                                           \
        return ReportKavelError(kavelError_.c_str());                                                                  \
    } while (0)

// Step 2, strict: a null text, or one that does not convert into the buffer,
// is the input error.
#define KAVEL_STRICT(name, text, buffer)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!ConvertStrict(text, buffer, sizeof(buffer)))                                                              \
            KAVEL_FAIL(name, "Wrong input parameters: " + m_holder.m_lastError);                                       \
    } while (0)

// Step 5.
#define KAVEL_CHECK_CONNECTION()                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!Connected())                                                                                              \
            return NotConnected();                                                                                     \
    } while (0)

namespace
{

const char kNotConnected[] = "Connection status is invalid now";

int ThreadIdForLog()
{
    return static_cast<int>(GetCurrentThreadId());
}

// The strict conversion: true with the text in the buffer; false for a null
// text, a text of as many characters as the buffer has bytes or more, and a
// text whose converted form does not fit.
bool ConvertStrict(BSTR text, char* buffer, size_t size)
{
    std::memset(buffer, 0, size);
    if (!text)
        return false;
    return BSTRToChar(nullptr, text, buffer, static_cast<int>(size)) == S_OK;
}

// The lenient conversion: the text in the buffer, or the empty text when it
// is null, does not convert or is too long for the buffer (a text cut to the
// buffer could name another client or instrument).
[[maybe_unused]] void ConvertLenient(BSTR text, char* buffer, size_t size)
{
    if (BSTRToChar(nullptr, text, buffer, static_cast<int>(size)) != S_OK)
        std::memset(buffer, 0, size);
}

int s_collectionFailures = 0;

} // namespace

// ---- Life ---------------------------------------------------------------------------

COleKavel::COleKavel() : m_journal(nullptr) {}

COleKavel::~COleKavel()
{
    if (m_journal)
        fclose(m_journal);
    m_journal = nullptr;
}

void COleKavel::FailCollectionsForTest(int n)
{
    s_collectionFailures = n;
}

template <class C>
C* COleKavel::NewCollection()
{
    if (s_collectionFailures > 0)
    {
        --s_collectionFailures;
        return nullptr;
    }
    return C::New();
}

bool COleKavel::Connected()
{
    return m_client.GetStatus() != 0;
}

HRESULT COleKavel::NotConnected()
{
    return ReportKavelError(kNotConnected);
}

HRESULT COleKavel::Init(BSTR IniFile, BSTR UserName, BSTR Password)
{
    // The thread line comes before the timer, and no parameter line follows:
    // none of the arguments reaches the log.
    KAVEL_THREAD_LINE("Init");
    KAVEL_TIMER("Init");

    char iniFile[260];
    char userName[260];
    char password[260];
    struct Wipe
    {
        char* p;
        ~Wipe() { explicit_bzero(p, 260); }
    } wipePassword{password};
    KAVEL_STRICT("Init", IniFile, iniFile);
    KAVEL_STRICT("Init", UserName, userName);
    KAVEL_STRICT("Init", Password, password);

    m_client.Disconnect();
    if (!m_holder.CreateDispatcher(iniFile))
        KAVEL_FAIL("Init", "Initialize failed: " + m_holder.m_lastError);
    if (!m_client.Startup(iniFile, &m_holder))
        KAVEL_FAIL("Init", "Startup failed: " + m_client.m_lastError);
    if (!m_client.Connect())
        KAVEL_FAIL("Init", "Connect failed: " + m_client.m_lastError);
    if (!m_client.Login(userName, password))
        KAVEL_FAIL("Init", "Login failed: " + m_client.m_lastError);

    // The journal: a new file for this session. The stream of an earlier
    // session is closed first, also when the new file cannot be opened.
    const std::string journalPath = m_holder.GetJournalPath();
    if (!journalPath.empty())
    {
        if (m_journal)
            fclose(m_journal);
        m_journal = fopen(journalPath.c_str(), "w");
    }
    return S_OK;
}

HRESULT COleKavel::DeInit()
{
    KAVEL_TIMER("DeInit");
    KAVEL_LINES("DeInit", "COleKavel::DeInit");
    if (m_journal)
    {
        fclose(m_journal);
        m_journal = nullptr;
    }
    m_holder.ReleaseDispatcher();
    m_client.Disconnect();
    return S_OK;
}

HRESULT COleKavel::GetConnectionStatus(LONG* IsConnected)
{
    KAVEL_TIMER("GetConnectionStatus");
    KAVEL_LINES("GetConnectionStatus", "COleKavel::GetConnectionStatus");
    if (!IsConnected)
        return E_POINTER;
    *IsConnected = m_client.GetStatus();
    return S_OK;
}

// ---- Dispatch metadata ----------------------------------------------------------------

#define TQ4_OLE_KAVEL_NAMES(name, dispid, params, ...)                                                                 \
    static constexpr const char* kNames_##name[] = {__VA_ARGS__ __VA_OPT__(, ) nullptr};
#define TQ4_OLE_KAVEL_MEMBER(name, dispid, params, ...)                                                                \
    DispMember<&IOleKavel::name>(#name, dispid, DISPATCH_METHOD, kNames_##name),

const SDispInterface& COleKavel::GetDispInterface()
{
    TQ4_OLE_KAVEL_METHODS(TQ4_OLE_KAVEL_NAMES)
    static constexpr SDispMember kMembers[] = {TQ4_OLE_KAVEL_METHODS(TQ4_OLE_KAVEL_MEMBER)};
    static_assert(std::size(kMembers) == 99, "IOleKavel has 99 methods, slots 7 to 105");
    static constexpr SDispInterface kInterface{IOleKavel::kName, IOleKavel::kIid, kMembers, std::size(kMembers),
                                               IOleKavel::kNonExtensible};
    return kInterface;
}
