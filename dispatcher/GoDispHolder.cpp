/*
 * Wraps one COleGoDisp dispatcher behind a flat interface that returns flags, values or list
 * holders. Each call converts its C arguments, refusing null pointers, and runs the dispatcher
 * method inside one of the Guarded helpers. CreateDispatcher builds the dispatcher from an ini
 * file and calls Init; ReleaseDispatcher, which the destructor also calls, runs DeInit and drops
 * it. Untrust marks the book as untrusted and stores a refusal text for the failed step; Refuse
 * and AppendRefusal copy that text into the last error until the dispatcher is released or
 * replaced. The refusal and last-error paths are noexcept and fall back to fixed or pre-reserved
 * buffers, so the text survives memory exhaustion.
 */
#include "dispatcher/GoDispHolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/BCD.h"
#include "base/Except.h"
#include "base/Ini.h"
#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "dispatcher/FullPath.h"

namespace
{

// A text argument; a null one is refused as an argument error.
std::string Text(const char* text)
{
    // The text is copied into a std::string. Where a caller passes c_str() of the result, the
    // pointer lives only until the end of that full expression.
    if (!text)
        throw tq4base::CArgumentNullException("text");
    return std::string(text);
}

// A record or output argument; a null one is refused as an argument error.
template <class T>
T& Arg(T* pointer)
{
    // A null record thrown here is thrown inside the guarded lambda, so it is reported the same
    // way as a failure of the dispatcher call itself.
    if (!pointer)
        throw tq4base::CArgumentNullException("pointer");
    return *pointer;
}

// Gives the zero that every BCD-returning query answers with when it has no dispatcher, is
// refused, or fails.
Q9BCDII Zero26_2()
{
    Q9BCDII zero;
    BCDInit26_2(zero);
    return zero;
}

// The refusal when its reason could not be put into it.
constexpr char kRefusalWithoutReason[] =
    "The book cannot be trusted: the undo of a failed call failed; DeInit, then Init and recover from the journal";

// Room the last error holds from the start, so that a failure's text (a
// refusal included) can be kept when memory runs out.
constexpr size_t kLastErrorRoom = 512;

} // namespace

// The reserve in the body gives KeepError's fallback its room: the constructor makes the
// reservation once, before any failure can happen.
CGoDispHolder::CGoDispHolder() : m_lastErrorCode(0)
{
    m_lastError.reserve(kLastErrorRoom);
}

CGoDispHolder::~CGoDispHolder()
{
    ReleaseDispatcher();
}

// ---- Life cycle ---------------------------------------------------------------

bool CGoDispHolder::CreateDispatcher(const char* iniPath)
{
    // Any previous dispatcher goes through DeInit first. If that DeInit fails, m_disp is kept and
    // is replaced in the try block below.
    ReleaseDispatcher();
    bool result = false;
    try
    {
        tq4base::CQ9DefaultLog* defaultLog = tq4base::GetDefaultLog();
        tq4base::CQ9Ini ini;
        ini.Open(Text(iniPath));
        // When the [db] section has no mode key, mode 1 is passed to the dispatcher.
        const int32_t mode = ini.GetInt("db", "mode", 1);
        // The default log is opened only if nobody has opened it yet, so a log the host already
        // set up is kept.
        if (defaultLog->IsNull())
            defaultLog->Open(ini, "");
        // The journal path is stored before the dispatcher is built. It is kept even when Init
        // fails, because the failure handler does not clear it.
        m_journalPath = ini.GetStr("log", "xplog", "");
        // A dispatcher kept after a failed release is destroyed here (without
        // a further DeInit) when the new one takes its place, and with it a
        // book that could not be trusted.
        m_disp.reset(new COleGoDisp(iniPath, mode));
        // The new dispatcher starts trusted and without a refusal. This happens before Init, so a
        // failing Init leaves no stale refusal either.
        m_untrusted = false;
        m_refusal.clear();
        m_refusalShort[0] = '\0';
        m_disp->Init();
        result = true;
    }
    catch (const tq4base::CQ9Error& e)
    {
        // Only the platform's own errors set the last error text and code. Other std::exception
        // failures are only logged by the handler.
        m_lastError = e.what();
        m_lastErrorCode = e.code;
        OnCreateDispatcherFailed(e, iniPath, result);
    }
    catch (const std::exception& e)
    {
        OnCreateDispatcherFailed(e, iniPath, result);
    }
    return result;
}

// Shared by both catch clauses: it logs the failure, drops the half-built dispatcher and resets
// the trust state, so a failed create leaves no dispatcher at all.
void CGoDispHolder::OnCreateDispatcherFailed(const std::exception& e, const char* iniPath, bool& result)
{
    // The failure and the full path of the ini file go to the platform's
    // default log (open once the ini file could be read), never to the
    // host's standard output: the library is a guest in its process.
    const std::string full = FullPathName(iniPath);
    TQ4_DEFAULT_LOG_ERROR_EX("GoDispHolder", "%s[%s]", e.what(), full.c_str());
    m_disp.reset();
    m_untrusted = false;
    m_refusal.clear();
    m_refusalShort[0] = '\0';
    result = false;
}

bool CGoDispHolder::ReleaseDispatcher()
{
    // Timer statistics are dumped on every release, including the one made by the destructor and
    // the one at the start of CreateDispatcher.
    OnlineTimer::DumpAll();
    // A failed DeInit keeps the dispatcher and leaves its error; reports
    // that could not be written leave theirs, the dispatcher released. The
    // release itself always succeeds. A book that cannot be trusted is
    // released all the same (that is the way out of it); kept after a
    // failed DeInit, it stays refused.
    const bool untrusted = m_untrusted;
    // The flag is cleared while the guarded DeInit runs, so an untrusted book is still released.
    // It is restored below only if the dispatcher survives.
    m_untrusted = false;
    Guarded(false, [this](COleGoDisp& d) {
        const std::string reports = d.DeInit();
        // This line is reached only when DeInit returns. If DeInit throws, m_disp stays set, and
        // that is what the check after the lambda relies on.
        m_disp.reset();
        // Non-empty reports mean some reports could not be written. They become the last error
        // with kDefaultErrorCode, even though the release itself went through.
        if (!reports.empty())
        {
            m_lastError = reports;
            m_lastErrorCode = kDefaultErrorCode;
        }
        return true;
    });
    // m_disp still set here means DeInit threw. The old trust state comes back, so later calls on
    // that dispatcher stay refused.
    if (m_disp)
        m_untrusted = untrusted;
    else
    {
        m_refusal.clear();
        m_refusalShort[0] = '\0';
    }
    return true;
}

std::string CGoDispHolder::GetJournalPath() const
{
    return m_journalPath;
}

// ---- Clearing and transactions -------------------------------------------------

bool CGoDispHolder::Clear(const char* tableName, uint32_t mode, int64_t revision)
{
    // tableName is turned into a string inside the lambda, so a null name is refused under the
    // guard rather than before it.
    return GuardedChange([&](COleGoDisp& d) { d.Clear(Text(tableName).c_str(), mode, revision); });
}

bool CGoDispHolder::BeginTrans()
{
    return GuardedTransaction([](COleGoDisp& d) { d.BeginTrans(); });
}

bool CGoDispHolder::Commit()
{
    return GuardedTransaction([](COleGoDisp& d) { d.Commit(true); });
}

bool CGoDispHolder::Rollback()
{
    return GuardedTransaction([](COleGoDisp& d) { d.Rollback(); });
}

// ---- Instruments ---------------------------------------------------------------

#define GODISP_RECORD_OP_(NAME, RECORD)                                                                                \
    bool CGoDispHolder::NAME(const RECORD* record)                                                                     \
    {                                                                                                                  \
        return GuardedChange([&](COleGoDisp& d) { d.NAME(Arg(record)); });                                             \
    }

// Each expansion defines a method that checks the record for null and passes it by reference to
// the dispatcher method of the same name inside GuardedChange.
GODISP_RECORD_OP_(InsertBaseContract, SBaseContractStruct)
GODISP_RECORD_OP_(UpdateBaseContract, SBaseContractStruct)
GODISP_RECORD_OP_(InsertFutures, SFuturesStruct)
GODISP_RECORD_OP_(UpdateFutures, SFuturesStruct)
GODISP_RECORD_OP_(InsertVirtFutures, SVirtFuturesStruct)
GODISP_RECORD_OP_(UpdateVirtFutures, SVirtFuturesStruct)
GODISP_RECORD_OP_(InsertOption, SOptionStruct)
GODISP_RECORD_OP_(UpdateOption, SOptionStruct)
GODISP_RECORD_OP_(DeleteOption, SOptionStruct)
GODISP_RECORD_OP_(InsertPart, SPartStruct)
GODISP_RECORD_OP_(UpdatePart, SPartStruct)
GODISP_RECORD_OP_(UpdateOrder, SOrderStruct)
GODISP_RECORD_OP_(DeleteOrder, SOrderStruct)
GODISP_RECORD_OP_(InsertPosition, SPositionStruct)
GODISP_RECORD_OP_(UpdatePosition, SPositionStruct)

#define GODISP_NOT_PROVIDED_(NAME, RECORD)                                                                             \
    bool CGoDispHolder::NAME(const RECORD*)                                                                            \
    {                                                                                                                  \
        return Guarded(false, [](COleGoDisp& d) {                                                                      \
            d.NotImplemented();                                                                                        \
            return true;                                                                                               \
        });                                                                                                            \
    }

GODISP_NOT_PROVIDED_(DeleteBaseContract, SBaseContractStruct)
GODISP_NOT_PROVIDED_(DeleteFutures, SFuturesStruct)
GODISP_NOT_PROVIDED_(DeleteVirtFutures, SVirtFuturesStruct)
GODISP_NOT_PROVIDED_(DeletePart, SPartStruct)
GODISP_NOT_PROVIDED_(DeletePosition, SPositionStruct)

// ---- Participants ----------------------------------------------------------------

bool CGoDispHolder::SetFutDiscount(const char* clientCode, int32_t flag)
{
    return GuardedFloatChange([&](COleGoDisp& d) { d.SetFutDiscount(Text(clientCode).c_str(), flag); });
}

bool CGoDispHolder::GetFutDiscount(const char* clientCode, uint32_t* flag)
{
    return GuardedFloat(false, [&](COleGoDisp& d) {
        // The worker writes the caller's flag itself (0 first, then the
        // answer); int32_t may alias uint32_t.
        d.GetFutDiscount(Text(clientCode).c_str(), reinterpret_cast<int32_t*>(&Arg(flag)));
        return true;
    });
}

bool CGoDispHolder::GetShortOptionMinimumCharge(const char* baseContractCode, double* value)
{
    return GuardedFloat(false, [&](COleGoDisp& d) {
        d.GetShortOptionMinimumCharge(Text(baseContractCode).c_str(), &Arg(value));
        return true;
    });
}

// ---- Orders and positions ----------------------------------------------------------

bool CGoDispHolder::InsertOrder(SOrderStruct* order)
{
    return GuardedChange([&](COleGoDisp& d) { d.InsertOrder(Arg(order)); });
}

// ---- Calculations ----------------------------------------------------------------

bool CGoDispHolder::CalcGO(const char* clientCode, const char* instrumentCode)
{
    // Both codes are checked for null before CalcGO runs. A null instrument code is refused even
    // when the client code is valid.
    return GuardedFloatChange([&](COleGoDisp& d) { d.CalcGO(Text(clientCode), Text(instrumentCode)); });
}

bool CGoDispHolder::CalcBC(const char* code)
{
    return GuardedFloatChange([&](COleGoDisp& d) { d.CalcBC(Text(code)); });
}

bool CGoDispHolder::PreCalcBC(const char* baseContractCode)
{
    return GuardedFloatChange([&](COleGoDisp& d) { d.PreCalcBC(Text(baseContractCode)); });
}

bool CGoDispHolder::PreCalcBCAll()
{
    return GuardedFloatChange([](COleGoDisp& d) { d.PreCalcBCAll(); });
}

bool CGoDispHolder::PreCalcBCAllLite()
{
    return GuardedFloatChange([](COleGoDisp& d) { d.PreCalcBCAllLite(); });
}

bool CGoDispHolder::FastCalcBCAll()
{
    return GuardedFloatChange([](COleGoDisp& d) { d.FastCalcBCAll(); });
}

bool CGoDispHolder::ClearPoints(const char* instrumentCode)
{
    return GuardedChange([&](COleGoDisp& d) { d.ClearPoints(Text(instrumentCode)); });
}

// ---- Queries ---------------------------------------------------------------------

bool CGoDispHolder::GetUSDRateRadius(double* value)
{
    return GuardedFloat(false, [&](COleGoDisp& d) {
        d.GetUSDRateRadius(&Arg(value));
        return true;
    });
}

bool CGoDispHolder::GetEdgeCoeff(double* value)
{
    return GuardedFloat(false, [&](COleGoDisp& d) {
        d.GetEdgeCoeff(&Arg(value));
        return true;
    });
}

int64_t CGoDispHolder::GetClientId(const char* clientCode)
{
    // The guard's default of 0 is what the caller sees when there is no dispatcher or the call is
    // refused or fails.
    return Guarded(int64_t(0), [&](COleGoDisp& d) { return d.GetClientId(Text(clientCode)); });
}

Q9BCDII CGoDispHolder::GetGoSum(const char* clientCode)
{
    return Guarded(Zero26_2(), [&](COleGoDisp& d) { return d.GetGoSum(Text(clientCode)); });
}

Q9BCDII CGoDispHolder::GetClientGO()
{
    // These two queries do not go through Guarded: an untrusted book puts the refusal into the
    // last error and returns zero. Without a dispatcher they return zero and leave the last error
    // untouched.
    if (m_disp && m_untrusted)
    {
        Refuse();
        return Zero26_2();
    }
    return m_disp ? m_disp->GetClientGO() : Zero26_2();
}

Q9BCDII CGoDispHolder::GetFirmGO()
{
    if (m_disp && m_untrusted)
    {
        Refuse();
        return Zero26_2();
    }
    return m_disp ? m_disp->GetFirmGO() : Zero26_2();
}

CListHolder* CGoDispHolder::GetRisks(int64_t ownerId, uint8_t type)
{
    // A null list holder is the answer whenever the guard does not run the query. Callers cannot
    // tell it apart from a query the dispatcher answered with null.
    return Guarded(static_cast<CListHolder*>(nullptr), [&](COleGoDisp& d) { return d.GetRisks(ownerId, type); });
}

#define GODISP_LIST_OP_(NAME)                                                                                          \
    CListHolder* CGoDispHolder::NAME()                                                                                 \
    {                                                                                                                  \
        return Guarded(static_cast<CListHolder*>(nullptr), [](COleGoDisp& d) { return d.NAME(); });                    \
    }

// Each expansion defines a parameterless list query that forwards to the dispatcher method of the
// same name, with a null holder as the guard's default.
GODISP_LIST_OP_(GetRisksAll)
GODISP_LIST_OP_(GetBaseContracts)
GODISP_LIST_OP_(GetFutures)
GODISP_LIST_OP_(GetVirtFutures)
GODISP_LIST_OP_(GetOptions)
GODISP_LIST_OP_(GetExtraRisksAll)
GODISP_LIST_OP_(GetPartsAll)
GODISP_LIST_OP_(GetOrdersAll)
GODISP_LIST_OP_(GetPositionsAll)
GODISP_LIST_OP_(GetPointsAll)
GODISP_LIST_OP_(GetPartGOsAll)

CListHolder* CGoDispHolder::GetExtraRisks(const char* instrumentCode, uint8_t curve)
{
    return Guarded(static_cast<CListHolder*>(nullptr),
                   [&](COleGoDisp& d) { return d.GetExtraRisks(Text(instrumentCode), curve); });
}

CListHolder* CGoDispHolder::GetParts(const char* firm)
{
    return Guarded(static_cast<CListHolder*>(nullptr), [&](COleGoDisp& d) { return d.GetParts(Text(firm)); });
}

CListHolder* CGoDispHolder::GetPartsByFirmClient(const char* firm, const char* client)
{
    return Guarded(static_cast<CListHolder*>(nullptr),
                   [&](COleGoDisp& d) { return d.GetPartsByFirmClient(Text(firm), Text(client)); });
}

CListHolder* CGoDispHolder::GetPartGOs(const char* firm, const char* client)
{
    return Guarded(static_cast<CListHolder*>(nullptr),
                   [&](COleGoDisp& d) { return d.GetPartGOs(Text(firm), Text(client)); });
}

CListHolder* CGoDispHolder::GetPositions(const char* firm, const char* client, const char* instrumentCode)
{
    return Guarded(static_cast<CListHolder*>(nullptr),
                   [&](COleGoDisp& d) { return d.GetPositions(Text(firm), Text(client), Text(instrumentCode)); });
}

CListHolder* CGoDispHolder::GetPoints(const char* firm, const char* client, const char* instrumentCode)
{
    return Guarded(static_cast<CListHolder*>(nullptr),
                   [&](COleGoDisp& d) { return d.GetPoints(Text(firm), Text(client), Text(instrumentCode)); });
}

CListHolder* CGoDispHolder::GetOrders(const char* instrumentCode, const char* firm, const char* client,
                                      uint8_t direction)
{
    return Guarded(static_cast<CListHolder*>(nullptr), [&](COleGoDisp& d) {
        return d.GetOrders(Text(instrumentCode), Text(firm), Text(client), direction);
    });
}

// ---- CSV export ----------------------------------------------------------------------

bool CGoDispHolder::ExportToCSV(const char* folder)
{
    // The export is given the dispatcher's own factory, and folder is passed as given, without the
    // Text check.
    return Guarded(false, [&](COleGoDisp& d) { return d.ExportToCSV(d.GetFactory(), folder); });
}

// ---- A book that cannot be trusted -----------------------------------------------------

const char* CGoDispHolder::Refusal() const
{
    // Priority: first the full refusal with reason and code, then the short snprintf text, then
    // the fixed text. The short and fixed ones are used when building the full string failed.
    if (!m_refusal.empty())
        return m_refusal.c_str();
    return m_refusalShort[0] != '\0' ? m_refusalShort : kRefusalWithoutReason;
}

bool CGoDispHolder::IsTransient(const std::exception_ptr& failure) noexcept
{
    try
    {
        // Rethrowing is the only way to look at the stored exception's type. Every branch returns,
        // so nothing escapes this noexcept function.
        std::rethrow_exception(failure);
    }
    catch (const tq4base::CQ9Error& e)
    {
        return IsTransientCode(e.code);
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory counts as transient. An unknown exception type counts as not
        // transient.
        return true;
    }
    catch (...)
    {
    }
    return false;
}

const char* CGoDispHolder::FailureText(const std::exception_ptr& failure, uint32_t& code) noexcept
{
    // The code stays 0 for anything that is not a CQ9Error. For example, a std::runtime_error
    // gives its what() text and code 0.
    code = 0;
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const tq4base::CQ9Error& e)
    {
        code = e.code;
        return e.what();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
    }
    return "an unknown failure";
}

void CGoDispHolder::Untrust(const char* step, const char* reason, uint32_t code) noexcept
{
    // The flag is set before any text is built, so the book is refused even if both texts fail;
    // Refusal then falls back to kRefusalWithoutReason.
    m_untrusted = true;
    // snprintf into the fixed buffer allocates nothing and cuts a long step off at the buffer's
    // size, so this text exists even when memory has run out.
    std::snprintf(m_refusalShort, sizeof m_refusalShort,
                  "The book cannot be trusted: %s failed; DeInit, then Init and recover from the journal", step);
    try
    {
        // With step "Commit", reason "disk full" and code 0x1A, the full text reads "...: Commit
        // failed (disk full, error code 0x1A); DeInit, ...". With code 0 the code part is left
        // out.
        char codeText[32] = "";
        if (code != 0)
            std::snprintf(codeText, sizeof codeText, ", error code 0x%X", code);
        m_refusal = std::string("The book cannot be trusted: ") + step + " failed (" + reason + codeText +
                    "); DeInit, then Init and recover from the journal";
    }
    catch (...)
    {
        // Clearing makes Refusal fall back to the short text rather than to a half-built string.
        m_refusal.clear();
    }
}

void CGoDispHolder::KeepError(const char* text) noexcept
{
    try
    {
        // Example: with 512 bytes of room, a 600-character text that cannot be allocated is kept
        // as its first 512 characters by the fallback.
        m_lastError = text;
    }
    catch (...)
    {
        // Within the room it holds, the text allocates nothing.
        m_lastError.assign(text, std::min(std::strlen(text), m_lastError.capacity()));
    }
}

void CGoDispHolder::Refuse() noexcept
{
    KeepError(Refusal());
    // A refusal always carries kDefaultErrorCode, whatever code was given to Untrust.
    m_lastErrorCode = kDefaultErrorCode;
}

void CGoDispHolder::AppendRefusal() noexcept
{
    const char* refusal = Refusal();
    try
    {
        // Reserving the full size first means the append below cannot allocate or throw. Either
        // the whole "; " and refusal are added, or nothing is.
        m_lastError.reserve(m_lastError.size() + 2 + std::strlen(refusal));
    }
    catch (...)
    {
        // The refusal follows with the next operation.
        return;
    }
    m_lastError.append("; ").append(refusal);
}
