// CGoDispHolder: the one door to the dispatcher.
//
// The main object holds one holder; the server link uses the same holder for
// its table work. The holder creates the dispatcher (COleGoDisp) from the
// ini file given to the facade's Init, releases it at shutdown, and offers
// every business operation as a guarded call:
//   1. the calculations (and a few queries) arm a FloatExceptionGuard, so a
//      floating-point division by zero or overflow becomes an error instead
//      of a silent infinity;
//   2. the last error is cleared;
//   3. without a dispatcher the failure value is returned at once;
//   4. the worker runs; its result (true, a value, a box) is returned;
//   5. a tq4base::CQ9Error it throws is kept as the last error (text, and
//      the code, 21 when the code is 0) and written to the own log at level
//      2 as literal text followed by "Error code: 0x%X"; any other
//      std::exception is kept and logged the same way with code 21 and no
//      code line; the failure value is returned.
// Each operation has its own log statements (own enable words).
//
// An operation that changes the book (the inserts, updates and deletes,
// Clear, SetFutDiscount, the client and base-contract calculations and
// recalculations) runs as one call of the dispatcher (MarkCall): when it
// fails, everything it changed is undone before its error is kept, with a
// transaction open or not, so that a failed call leaves the book as it was.
// The transactions themselves, the life cycle and the queries are no such
// call.
//
// An undo that fails (anything but a NoCache table whose rows could not be
// written back through, which is logged and stays pending) leaves a book
// that no call may trust: the failed call reports its own error followed by
// "; " and the refusal, the refusal is logged once at level 2, and from then
// on every operation that reaches the dispatcher (changes, queries and the
// transactions) is refused with it, code 21, without being logged, until the
// dispatcher is released (DeInit) or replaced (Init). The refusal reads
// "The book cannot be trusted: the undo of a failed call failed (REASON);
// DeInit, then Init and recover from the journal". A transaction's begin or
// end that leaves the two schemes apart (COleGoDisp::CBookApart) is refused
// the same way, the refusal naming what failed in place of "the undo of a
// failed call": "the commit of the scheme tq4db after tq4db_ex1 committed",
// "the undo of a failed commit", "the rollback of the scheme tq4db",
// "the rollback of the scheme tq4db_ex1 after tq4db rolled back", or "the
// rollback of the scheme tq4db after tq4db_ex1 could not begin".
//
// A call that fails for a cause of the machine (m_lastFailureTransient) has
// its journal line taken back by the facade: its order numbers are given
// back with the rest of what it changed (COleGoDisp::GiveOrderNumbersBack),
// so that the numbers of later orders are those a replay gives them.
//
// A failure whose text cannot be kept for want of memory keeps as much of
// it as the room the last error holds; no guarded operation throws.
//
// Text arguments are 8-bit C strings and records are pointers to the record
// structs; a null one fails the call as an argument error. Output arguments
// are pointers the worker fills. Boxes (CListHolder) returned belong to the
// caller.
//
// Used from the one thread that calls the main interface; no lock.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "base/Except.h"
#include "base/Log.h"
#include "dispatcher/FpGuard.h"
#include "dispatcher/GoDisp.h"
#include "dispatcher/ListHolder.h"
#include "platform/q9sys/Q9Err.h"

class CGoDispHolder
{
public:
    // Code a failure is reported with when its exception carries none.
    static constexpr uint32_t kDefaultErrorCode = 21;

    CGoDispHolder();
    // Releases the dispatcher.
    ~CGoDispHolder();
    CGoDispHolder(const CGoDispHolder&) = delete;
    CGoDispHolder& operator=(const CGoDispHolder&) = delete;

    // ---- Life cycle --------------------------------------------------------

    // Releases the current dispatcher, reads [db] mode (default 1) and
    // [log] xplog of the ini file, opens the platform's default log from it
    // when that log is not open, then creates and initialises a new
    // dispatcher. False on failure: a CQ9Error's text and code (unchanged,
    // 0 included) become the last error, one line "<text>[<full path>]" goes
    // to the platform's default log at level 2 (nothing to standard output)
    // and the dispatcher is destroyed.
    bool CreateDispatcher(const char* iniPath);
    // Dumps and resets every OnlineTimer, then de-initialises and destroys
    // the dispatcher. A failed DeInit is recorded like a guarded failure and
    // the dispatcher is kept for a later attempt. Reports that could not be
    // written become the last error (code 21), the dispatcher destroyed.
    // Always true.
    bool ReleaseDispatcher();
    // [log] xplog as read by the last CreateDispatcher: the journal file.
    std::string GetJournalPath() const;
    // The failure path of CreateDispatcher: the platform log's line, the
    // dispatcher destroyed, result false.
    void OnCreateDispatcherFailed(const std::exception& e, const char* iniPath, bool& result);

    // ---- Clearing and transactions ---------------------------------------

    bool Clear(const char* tableName, uint32_t mode, int64_t revision);
    // The dispatcher's transactions (COleGoDisp::BeginTrans, Commit with
    // both connections committed, Rollback), guarded; one that leaves the
    // schemes apart leaves a book that cannot be trusted (see above).
    bool BeginTrans();
    bool Commit();
    bool Rollback();

    // ---- Instruments -------------------------------------------------------

    bool InsertBaseContract(const SBaseContractStruct* record);
    bool UpdateBaseContract(const SBaseContractStruct* record);
    bool InsertFutures(const SFuturesStruct* record);
    bool UpdateFutures(const SFuturesStruct* record);
    bool InsertVirtFutures(const SVirtFuturesStruct* record);
    bool UpdateVirtFutures(const SVirtFuturesStruct* record);
    bool InsertOption(const SOptionStruct* record);
    bool UpdateOption(const SOptionStruct* record);
    bool DeleteOption(const SOptionStruct* record);
    // Not provided: always false with "Procedure is not implement." (21).
    bool DeleteBaseContract(const SBaseContractStruct* record);
    bool DeleteFutures(const SFuturesStruct* record);
    bool DeleteVirtFutures(const SVirtFuturesStruct* record);
    bool DeletePart(const SPartStruct* record);
    bool DeletePosition(const SPositionStruct* record);

    // ---- Participants ------------------------------------------------------

    bool InsertPart(const SPartStruct* record);
    bool UpdatePart(const SPartStruct* record);
    bool SetFutDiscount(const char* clientCode, int32_t flag);
    bool GetFutDiscount(const char* clientCode, uint32_t* flag);
    bool GetShortOptionMinimumCharge(const char* baseContractCode, double* value);

    // ---- Orders and positions ----------------------------------------------

    // The record receives the order as stored, with its order number.
    bool InsertOrder(SOrderStruct* order);
    bool UpdateOrder(const SOrderStruct* order);
    bool DeleteOrder(const SOrderStruct* order);
    bool InsertPosition(const SPositionStruct* position);
    bool UpdatePosition(const SPositionStruct* position);

    // ---- Calculations ------------------------------------------------------

    bool CalcGO(const char* clientCode, const char* instrumentCode);
    bool CalcBC(const char* code);
    bool PreCalcBC(const char* baseContractCode);
    bool PreCalcBCAll();
    bool PreCalcBCAllLite();
    bool FastCalcBCAll();
    bool ClearPoints(const char* instrumentCode);

    // ---- Queries -------------------------------------------------------------

    bool GetUSDRateRadius(double* value);
    bool GetEdgeCoeff(double* value);
    // 0 on failure.
    int64_t GetClientId(const char* clientCode);
    // Zero (26.2) on failure.
    Q9BCDII GetGoSum(const char* clientCode);
    // The totals of the last client calculation: plain forwards that neither
    // clear nor set the last error; zero (26.2) without a dispatcher, and
    // zero with the refusal as the last error when the book cannot be
    // trusted.
    Q9BCDII GetClientGO();
    Q9BCDII GetFirmGO();

    // Boxes; null on failure.
    CListHolder* GetRisks(int64_t ownerId, uint8_t type);
    CListHolder* GetRisksAll();
    CListHolder* GetBaseContracts();
    CListHolder* GetFutures();
    CListHolder* GetVirtFutures();
    CListHolder* GetOptions();
    CListHolder* GetExtraRisksAll();
    CListHolder* GetPartsAll();
    CListHolder* GetOrdersAll();
    CListHolder* GetPositionsAll();
    CListHolder* GetPointsAll();
    CListHolder* GetPartGOsAll();
    CListHolder* GetExtraRisks(const char* instrumentCode, uint8_t curve);
    CListHolder* GetParts(const char* firm);
    CListHolder* GetPartsByFirmClient(const char* firm, const char* client);
    CListHolder* GetPartGOs(const char* firm, const char* client);
    CListHolder* GetPositions(const char* firm, const char* client, const char* instrumentCode);
    CListHolder* GetPoints(const char* firm, const char* client, const char* instrumentCode);
    CListHolder* GetOrders(const char* instrumentCode, const char* firm, const char* client, uint8_t direction);

    // ---- CSV export ----------------------------------------------------------

    bool ExportToCSV(const char* folder);

    // ---- Members, in this order ----------------------------------------------

    std::unique_ptr<COleGoDisp> m_disp;
    // Text and code of the last failure of a holder operation (code 0 and an
    // empty text after an operation that did not fail); the facade reads
    // them directly.
    std::string m_lastError;
    uint32_t m_lastErrorCode;
    // Whether the last failure came from the machine rather than from the
    // call's input or the book's state: no memory (std::bad_alloc,
    // Q9ERR_NO_MEMORY, Q9TBL_E_NO_MEMORY) or the database behind the tables
    // (Q9DB_E_SQLITE).
    // A replay of the call need not meet that cause again, so the facade
    // takes such a call's journal line back; a call refused for its input
    // fails again at the replay and keeps its line. False after an operation
    // that did not fail.
    bool m_lastFailureTransient = false;
    // [log] xplog of the ini file of the last CreateDispatcher.
    std::string m_journalPath;

    // ---- A book that cannot be trusted ----------------------------------------

    // Whether a code is a failure of the machine (m_lastFailureTransient):
    // the system's own no-memory code (a CQ9Error made for want of memory,
    // or a table walk whose callback met std::bad_alloc), or a table or
    // database library code.
    static bool IsTransientCode(uint32_t code) noexcept
    {
        return code == Q9ERR_NO_MEMORY || code == Q9TBL_E_NO_MEMORY || code == Q9DB_E_SQLITE;
    }

    // True from an undo that failed until the dispatcher is released or
    // replaced: every operation is refused.
    bool Untrusted() const { return m_untrusted; }
    // The book cannot be trusted any more: the step (a text of static life,
    // e.g. "the undo of a failed call") failed for that reason (code 0: no
    // code in the text). Every later operation is refused with the refusal
    // until the dispatcher is released or replaced. The facade calls it too,
    // for a step of its own that leaves the journal and the book apart.
    void Untrust(const char* step, const char* reason, uint32_t code) noexcept;
    // The refusal's text (see above): the reason of the failed undo, or the
    // text without it when it could not be composed.
    const char* Refusal() const;

    // ---- The guarded pattern --------------------------------------------------

    // Runs work(COleGoDisp&), which returns the success value, in the
    // guarded pattern above; failValue without a dispatcher and on failure.
    // Every operation passes a lambda of its own, so each is a separate
    // instantiation with its own log statements.
    template <class R, class Work>
    R Guarded(R failValue, Work&& work);
    // The same under a FloatExceptionGuard.
    template <class R, class Work>
    R GuardedFloat(R failValue, Work&& work);
    // Guarded and GuardedFloat for an operation that changes the book: the
    // work runs as one call of the dispatcher, undone when it fails.
    template <class Work>
    bool GuardedChange(Work&& work);
    template <class Work>
    bool GuardedFloatChange(Work&& work);

private:
    // The work as one call of the dispatcher (see above).
    template <class Work>
    bool AsOneCall(COleGoDisp& d, Work& work);

    // A transaction operation: a COleGoDisp::CBookApart it throws untrusts
    // the book, and its own failure is then reported as any other.
    template <class Work>
    bool GuardedTransaction(Work&& work);

    // Whether the failure is one of the machine, as m_lastFailureTransient
    // tells it.
    static bool IsTransient(const std::exception_ptr& failure) noexcept;
    // The text of the failure the exception holds (its what(), valid while
    // it is held) and its code (0 for an exception other than CQ9Error).
    static const char* FailureText(const std::exception_ptr& failure, uint32_t& code) noexcept;
    // The last error's text, cut to the room it holds when a longer one
    // cannot be allocated.
    void KeepError(const char* text) noexcept;
    // The refusal of an operation on a book that cannot be trusted, as its
    // last error.
    void Refuse() noexcept;
    // The refusal after the text of the call whose undo failed.
    void AppendRefusal() noexcept;

    bool m_untrusted = false;
    std::string m_refusal;
    // The refusal without its reason, for when m_refusal could not be
    // composed (empty while the book is trusted).
    char m_refusalShort[160] = "";
};

template <class R, class Work>
R CGoDispHolder::Guarded(R failValue, Work&& work)
{
    m_lastError.clear();
    m_lastErrorCode = 0;
    m_lastFailureTransient = false;
    if (!m_disp)
        return failValue;
    if (m_untrusted)
    {
        Refuse();
        return failValue;
    }
    // A failure is kept and logged without throwing: a log line that cannot
    // be written for want of memory is left out.
    try
    {
        return work(*m_disp);
    }
    catch (const tq4base::CQ9Error& e)
    {
        KeepError(e.what());
        m_lastErrorCode = e.code ? e.code : kDefaultErrorCode;
        m_lastFailureTransient = IsTransientCode(e.code);
        TQ4_LOG_ERROR("%s", e.what());
        TQ4_LOG_ERROR("Error code: 0x%X", e.code);
    }
    catch (const std::bad_alloc& e)
    {
        KeepError(e.what());
        m_lastErrorCode = kDefaultErrorCode;
        m_lastFailureTransient = true;
        TQ4_LOG_ERROR("%s", e.what());
    }
    catch (const std::exception& e)
    {
        KeepError(e.what());
        m_lastErrorCode = kDefaultErrorCode;
        TQ4_LOG_ERROR("%s", e.what());
    }
    // The undo of this very call failed: the refusal follows its error, in
    // the last error and in the log.
    if (m_untrusted)
    {
        AppendRefusal();
        TQ4_LOG_ERROR("%s", Refusal());
    }
    return failValue;
}

template <class R, class Work>
R CGoDispHolder::GuardedFloat(R failValue, Work&& work)
{
    FloatExceptionGuard guard;
    return Guarded(failValue, std::forward<Work>(work));
}

template <class Work>
bool CGoDispHolder::AsOneCall(COleGoDisp& d, Work& work)
{
    d.MarkCall();
    try
    {
        work(d);
    }
    catch (...)
    {
        // The call's own failure is the one reported. An undo that could
        // not write a table's rows back through to the database (they stay
        // pending for the next flush) is logged beside it; an undo that
        // failed leaves a book no later call may trust.
        std::exception_ptr failure;
        const COleGoDisp::EUndo undone = d.UndoCall(failure);
        if (IsTransient(std::current_exception()))
            d.GiveOrderNumbersBack();
        if (undone != COleGoDisp::EUndo::done)
        {
            uint32_t code = 0;
            const char* text = FailureText(failure, code);
            if (undone == COleGoDisp::EUndo::failed)
                Untrust("the undo of a failed call", text, code);
            else
                TQ4_LOG_ERROR("The failed call's undo: %s", text);
        }
        throw;
    }
    d.ReleaseCall();
    return true;
}

template <class Work>
bool CGoDispHolder::GuardedTransaction(Work&& work)
{
    return Guarded(false, [this, &work](COleGoDisp& d) {
        try
        {
            work(d);
        }
        catch (const COleGoDisp::CBookApart& apart)
        {
            uint32_t code = 0;
            const char* reason = FailureText(apart.Reason(), code);
            Untrust(apart.Step(), reason, code);
            std::rethrow_exception(apart.Failure());
        }
        return true;
    });
}

template <class Work>
bool CGoDispHolder::GuardedChange(Work&& work)
{
    return Guarded(false, [this, &work](COleGoDisp& d) { return AsOneCall(d, work); });
}

template <class Work>
bool CGoDispHolder::GuardedFloatChange(Work&& work)
{
    return GuardedFloat(false, [this, &work](COleGoDisp& d) { return AsOneCall(d, work); });
}
