// The main object's life (Init, DeInit, GetConnectionStatus), its
// connection check and its dispatch metadata.
#include "com/OleKavel.h"

#include <errno.h>
#include <string.h>

#include <iterator>
#include <string>

#include "com/OleKavelFrame.h"
#include "com/ReplayMarker.h"
#include "platform/q9sys/Q9MapFile.h"
#include "platform/q9sys/Q9Printable.h"

// ---- Life ---------------------------------------------------------------------------

COleKavel::COleKavel() : m_journal(nullptr), m_journalFailing(false), m_journalRefusals(0), m_journalTakeBacks(0) {}

COleKavel::~COleKavel()
{
    if (m_journal)
        fclose(m_journal);
    m_journal = nullptr;
}

bool COleKavel::Connected()
{
    return m_client.GetStatus() != 0 && !m_holder.Untrusted();
}

HRESULT COleKavel::NotConnected()
{
    // A book whose failed call could not be undone refuses every call here,
    // before its journal line: a recovery must not replay as a success a
    // call that was never made. The holder logged why, once.
    if (m_holder.Untrusted())
        return ReportKavelError(m_holder.Refusal());
    // Every call refused because the link was lost says why in its error
    // information; the log has it once per loss, at the first such call (the
    // server link logged the loss itself). A call refused before any login,
    // or after the link was closed on purpose, has the text alone and writes
    // nothing.
    const std::string reason = m_client.LossReason();
    if (reason.empty())
        return ReportKavelError("Connection status is invalid now");
    const std::string text = "Connection status is invalid now: link to the router lost (" + reason +
                             "); calls are refused until the next Init";
    std::string taken;
    if (m_client.TakeLossForRefusal(taken))
        TQ4_LOG_INFO("%s", text.c_str());
    return ReportKavelError(text.c_str());
}

HRESULT COleKavel::HolderResult(bool succeeded)
{
    Operated(succeeded);
    return succeeded ? S_OK : HolderFailed();
}

HRESULT COleKavel::MethodThrew(const char* logName) noexcept
{
    m_call.threw = true;
    const SKavelException thrown = CurrentKavelException();
    // The log takes the line when it can; a line it cannot make is skipped.
    TQ4_LOG_ERROR("%s error - %s%s%s", logName, thrown.text, *thrown.what ? ": " : "", thrown.what);
    return ReportKavelException(thrown);
}

COleKavel::EFailedLine COleKavel::FailedLineFate(const SKavelCall& call, bool transient) noexcept
{
    if (!call.threw)
        return transient ? EFailedLine::takeBack : EFailedLine::keep;
    // A body that threw: its line goes only when it said that its operation
    // left the book as it was.
    return call.book == SKavelCall::EBook::unchanged ? EFailedLine::takeBack : EFailedLine::refuse;
}

void COleKavel::FailedCallLine(const char* logName) noexcept
{
    if (m_holder.Untrusted())
        return;
    const char* step = "the answer of a call that changed the book";
    const char* reason = "the call was answered as failed";
    switch (FailedLineFate(m_call, m_holder.m_lastFailureTransient || m_client.m_lastFailureTransient))
    {
    case EFailedLine::keep:
        return;
    case EFailedLine::takeBack:
        if (TakeBackJournalLine(m_journal))
        {
            ++m_journalTakeBacks;
            return;
        }
        step = "the take-back of a failed call's journal line";
        reason = strerror(errno);
        break;
    case EFailedLine::refuse:
        break;
    }
    m_holder.Untrust(step, reason, 0);
    TQ4_LOG_ERROR("%s - %s", logName, m_holder.Refusal());
}

void COleKavel::RefusalInAnswer() noexcept
{
    AppendKavelErrorText("; ", m_holder.Refusal());
}

HRESULT COleKavel::HolderFailed()
{
    return ReportKavelFailure(HolderReason().c_str());
}

std::string COleKavel::JournalShown() const
{
    return m_journalPath.empty() ? std::string("the journal") : Q9PrintableText(m_journalPath, Q9PRINTABLE_WHOLE);
}

void COleKavel::ResetJournalState()
{
    m_journalFailure.clear();
    m_journalFailing = false;
    m_journalClosed.clear();
}

bool COleKavel::Journaled(const char* method, EJournalLine line)
{
    if (line == EJournalLine::whole)
    {
        m_call.lineWritten = m_journal != nullptr;
        if (m_journalFailing)
        {
            m_journalFailing = false;
            TQ4_LOG_WARNING("COleKavel::%s - the journal %s is written again", method, JournalShown().c_str());
        }
        return true;
    }
    const std::string reason = strerror(errno);
    if (line == EJournalLine::part)
    {
        // A part of the line stays in the file: a line after it would be
        // read as its end. No line is written after it until DeInit.
        m_journalClosed = "Journal failed: " + JournalShown() + " holds a part of a line that cannot be taken back (" +
                          reason + "): the journal is closed until DeInit";
        TQ4_LOG_ERROR("COleKavel::%s - %s", method, m_journalClosed.c_str());
        return false;
    }
    m_journalFailure = "Journal failed: " + JournalShown() + " cannot be written (" + reason + ")";
    if (!m_journalFailing)
    {
        m_journalFailing = true;
        TQ4_LOG_ERROR("COleKavel::%s - %s: every journaled call fails until it can be", method,
                      m_journalFailure.c_str());
    }
    return false;
}

HRESULT COleKavel::JournalRefused()
{
    ++m_journalRefusals;
    return ReportKavelFailure((m_journalClosed.empty() ? m_journalFailure : m_journalClosed).c_str());
}

std::string COleKavel::HolderReason() const
{
    // The holder refuses an operation without a dispatcher and leaves no
    // text then; the caller still learns why.
    if (m_holder.m_lastError.empty() && !m_holder.m_disp)
        return "Dispatcher is not initialized";
    return m_holder.m_lastError;
}

HRESULT COleKavel::InitBody(BSTR IniFile, BSTR UserName, BSTR Password)
{
    // The thread line comes before the timer, and no parameter line follows:
    // none of the arguments reaches the log.
    KAVEL_METHOD(Init);
    KAVEL_THREAD_LINE();
    KAVEL_TIMER();

    KAVEL_TEXT_BUFFER(IniFile);
    KAVEL_TEXT_BUFFER(UserName);
    KAVEL_TEXT_BUFFER(Password);
    // The password's copy is wiped whichever way Init ends.
    struct SWipe
    {
        char* p;
        size_t n;
        ~SWipe() { explicit_bzero(p, n); }
    } wipePassword{PasswordText, sizeof PasswordText};
    KAVEL_TEXT_CONVERT(IniFile);
    KAVEL_TEXT_CONVERT(UserName);
    KAVEL_TEXT_CONVERT(Password);

    m_client.Disconnect();
    if (!m_holder.CreateDispatcher(IniFileText))
        KAVEL_FAIL("Initialize failed: " + m_holder.m_lastError);
    if (!m_client.Startup(IniFileText, &m_holder))
        KAVEL_FAIL("Startup failed: " + m_client.m_lastError);
    if (!m_client.Connect())
        KAVEL_FAIL("Connect failed: " + m_client.m_lastError);
    if (!m_client.Login(UserNameText, PasswordText))
        KAVEL_FAIL("Login failed: " + m_client.m_lastError);

    // The journal: a new file for this session, written through a shared
    // mapping (com/Journal.h says what the file holds when). The stream of
    // an earlier session is closed first, also when the new file cannot be
    // opened. A journal already at the path (an earlier session's, or one a
    // host that died left behind) is never emptied: it is kept under a name
    // with its time, to be replayed; one that a replay was writing when its
    // host died is set aside first (com/ReplayMarker.h); a replay's marker
    // that cannot be read, or that does not describe the journal, fails
    // Init with nothing moved. When the journal cannot be kept, or the new
    // journal cannot be opened, Init fails and the link is dropped, so that
    // no call runs without its journal.
    const std::string journalPath = m_holder.GetJournalPath();
    if (!journalPath.empty())
    {
        if (m_journal)
            fclose(m_journal);
        m_journal = nullptr;
        m_journalPath.clear();
        ResetJournalState();
        std::string failure;
        if (!SetCutReplayAside(journalPath, kavelLogName_, failure))
        {
            m_client.Disconnect();
            KAVEL_FAIL(failure);
        }
        // The kept name is logged before the rename: a host that dies right
        // after it leaves no kept journal the log does not name. A rename
        // that then fails is logged too: the journal did not take that name.
        std::string kept;
        std::string logged;
        const std::string shownJournal = Q9PrintableText(journalPath, Q9PRINTABLE_WHOLE);
        const auto logKept = [&](const std::string& name) {
            TQ4_LOG_WARNING("%s - the journal %s is kept as %s", kavelLogName_, shownJournal.c_str(),
                            Q9PrintableText(name, Q9PRINTABLE_WHOLE).c_str());
            logged = name;
            return true;
        };
        if (Q9MapFileKeep(journalPath.c_str(), &kept, logKept) < 0)
        {
            const std::string reason = strerror(errno);
            if (!logged.empty())
                LogJournalNotKept(kavelLogName_, journalPath, logged, reason);
            m_client.Disconnect();
            KAVEL_FAIL("Journal failed: " + shownJournal + " cannot be kept under another name (" + reason + ")");
        }
        m_journal = Q9MapFileOpen(journalPath.c_str());
        if (!m_journal)
        {
            const std::string reason = strerror(errno);
            m_client.Disconnect();
            KAVEL_FAIL("Journal failed: " + shownJournal + " cannot be opened (" + reason + ")");
        }
        m_journalPath = journalPath;
    }
    else if (!m_journal)
    {
        // No [log] xplog, or a misspelt key: nothing else would show that a
        // crash of this session cannot be recovered.
        TQ4_LOG_WARNING("%s - no journal: [log] xplog names no file, so calls are not journaled and a crash cannot "
                        "be recovered",
                        kavelLogName_);
    }
    else
    {
        // The stream an earlier Init opened stays open and takes the calls.
        TQ4_LOG_WARNING("%s - [log] xplog names no file: calls are journaled on into %s, the journal an earlier "
                        "Init opened",
                        kavelLogName_, Q9PrintableText(m_journalPath, Q9PRINTABLE_WHOLE).c_str());
    }
    return S_OK;
}

HRESULT COleKavel::DeInitBody()
{
    KAVEL_METHOD(DeInit);
    KAVEL_TIMER();
    KAVEL_LINES();
    if (m_journal)
    {
        fclose(m_journal);
        m_journal = nullptr;
    }
    m_journalPath.clear();
    ResetJournalState();
    // The release writes every report it can and closes everything whatever
    // failed; what failed (a report that could not be written, a dispatcher
    // kept because its shutdown failed) is left as the holder's last error,
    // and DeInit fails with it once the link is dropped too.
    m_holder.ReleaseDispatcher();
    const std::string failure = m_holder.m_lastError;
    m_client.Disconnect();
    if (!failure.empty())
        KAVEL_FAIL("DeInit failed: " + failure);
    return S_OK;
}

HRESULT COleKavel::GetConnectionStatusBody(LONG* IsConnected)
{
    KAVEL_METHOD(GetConnectionStatus);
    KAVEL_TIMER();
    KAVEL_LINES();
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
