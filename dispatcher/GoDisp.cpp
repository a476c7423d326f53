#include "dispatcher/GoDisp.h"

#include <cinttypes>
#include <exception>
#include <utility>

#include "base/BCD.h"
#include "base/Except.h"
#include "base/Log.h"
#include "calc/PreCalc.h"
#include "dispatcher/FullPath.h"
#include "platform/q9tbl/Q9DB.h"
#include "storage/DbConnection.h"
#include "storage/SchemeDescriptors.h"

const CQ9DateTime EmptyDateTime;

COleGoDisp::COleGoDisp(const char* iniPath, int mode)
    : m_tblConn(GetIsamBackendName(mode)), m_tblConnEx1(GetIsamBackendName(mode)),
      m_iniName(iniPath ? iniPath : "go.ini"), m_lastOrderNum(0)
{
    BCDInit26_2(m_clientGO);
    BCDInit26_2(m_firmGO);
}

COleGoDisp::~COleGoDisp() {}

std::string COleGoDisp::MainLogLookedFor(const std::string& mainLog)
{
    // The key is missing when a read with an empty default gives nothing
    // while the read with "log.ini" gave the default (an empty value gives
    // "" both times, a value "log.ini" gives it both times). A relative name
    // is taken from the working directory, not from the ini file's folder:
    // the full path says where it was looked for.
    const std::string mainIni = "'" + FullPathName(m_iniName.c_str()) + "'";
    if (mainLog.empty())
        return " ([log] mainlog is empty in " + mainIni + ")";
    const std::string lookedFor = "'" + FullPathName(mainLog.c_str()) + "'";
    if (mainLog == kDefaultMainLog && m_defaultIni.GetStr("log", "mainlog", "").empty())
        return " ([log] mainlog is missing in " + mainIni + "; its default was looked for as " + lookedFor + ")";
    return " ([log] mainlog in " + mainIni + "; looked for as " + lookedFor + ")";
}

bool COleGoDisp::Init()
{
    m_defaultIni.Open(m_iniName);

    const std::string mainLog = m_defaultIni.GetStr("log", "mainlog", kDefaultMainLog);
    const std::string connectionString = m_defaultIni.GetStr("db", "connstr", "q9dbsqlite64.dll;;:memory:");
    CPreCalc::SetOptionRiskReportFile(m_defaultIni.GetStr("log", "OptionRisk", ""));
    CPreCalc::SetRisksReportFile(m_defaultIni.GetStr("log", "Risks", ""));
    CPreCalc::SetPartRiskReportFile(m_defaultIni.GetStr("log", "PartRisk", ""));

    try
    {
        m_mainLogIni.Open(mainLog);
    }
    catch (const tq4base::CQ9Error& e)
    {
        throw tq4base::CQ9Error(e.what() + MainLogLookedFor(mainLog), e.code);
    }
    tq4base::GetLog()->Open(m_mainLogIni, "");
    m_mainLogIni.Close();

    TQ4_LOG_INFO("COleGoDisp::Init GoDispatcher.");
    TQ4_DEFAULT_LOG_INFO_EX("OleGoDisp", "Init GoDispatcher.");

    uint32_t status = Q9TBLStartup();
    if (status)
        throw tq4base::CQ9Error("Q9TBLStartup failed", status);
    status = Q9DBStartup();
    if (status)
        throw tq4base::CQ9Error("Q9DBStartup failed", status);

    ConfigureTableTypes();
    OpenDatabases(connectionString);
    return true;
}

std::string COleGoDisp::DeInit()
{
    // A report that cannot be written stops nothing: the other reports are
    // written and everything is closed; the failures are the result.
    std::string failures;
    for (bool (*close)(std::string*) :
         {&CPreCalc::CloseOptionRiskReport, &CPreCalc::CloseRisksReport, &CPreCalc::ClosePartRiskReport})
    {
        std::string failure;
        if (!close(&failure))
            failures += (failures.empty() ? "" : "; ") + failure;
    }

    // The workspace's entities hold handles of the tables closed below.
    m_calcWorkspace.reset();
    m_factory.CloseAll();
    m_tblConn.Disconnect();
    m_factoryEx1.CloseAll();
    m_tblConnEx1.Disconnect();

    Q9DBCleanup();
    Q9TBLCleanup();

    tq4base::CQ9Log* log = tq4base::GetLog();
    if (!log->IsNull())
        tq4base::Q9LogCustCloseHelper(log->Detach());
    return failures;
}

// ---- Storage settings and table creation -----------------------------------------

std::string COleGoDisp::GetIsamBackendName(int mode)
{
    switch (mode)
    {
    case 0:
        return "q9isam64.dll";
    case 1:
        return "q9isamcache64.dll";
    default:
        return "q9isamsharedmem64.dll";
    }
}

bool COleGoDisp::ConfigureTableTypes()
{
    try
    {
        for (const StorageTypeSetter& table : GetStorageTypeSetters())
        {
            const std::string cacheType = m_defaultIni.GetStr("cache_types", table.name, "");
            const std::string isamsmType = m_defaultIni.GetStr("isamsm_types", table.name, "");
            table.set(cacheType.c_str(), isamsmType.c_str());
        }
    }
    catch (const std::exception& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        TQ4_LOG_ERROR(" Error code: 0x%X", 0u);
        return false;
    }
    return true;
}

void COleGoDisp::CreateTables(const tq4db::CQ9Scheme& scheme, tq4tbl::CQ9TblConnection& connection)
{
    tq4db::CQ9SQLiteConnection db(connection.GetDBConnection());
    const uint32_t count = scheme.GetTableCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        tq4db::CQ9TableScheme table(scheme.GetTableByIndex(i));
        try
        {
            db.DeleteTable(table);
        }
        catch (const tq4base::CQ9Error&)
        {
            // A table that cannot be dropped is left to CreateTable.
        }
        db.CreateTable(table);
    }
}

void COleGoDisp::OpenDatabases(const std::string& connectionString)
{
    // The settings of ConfigureTableTypes take effect here: the schemes are
    // built from the static descriptions as they now stand. A failed build
    // leaves no scheme, which the connect then refuses.
    Q9DBScheme* raw = nullptr;
    CreateMainScheme(&raw);
    tq4db::CQ9Scheme mainScheme(raw);
    raw = nullptr;
    CreateEx1Scheme(&raw);
    tq4db::CQ9Scheme ex1Scheme(raw);

    m_tblConn.Connect(mainScheme, connectionString);
    m_tblConnEx1.Connect(ex1Scheme, connectionString);

    CreateTables(mainScheme, m_tblConn);
    CreateTables(ex1Scheme, m_tblConnEx1);

    m_factory.Init(&m_tblConn);
    m_factoryEx1.Init(&m_tblConnEx1);

    const uint32_t options = static_cast<uint32_t>(m_defaultIni.GetInt("db", "conn_options", 0));
    m_tblConn.SetOptions(options);
    m_tblConnEx1.SetOptions(options);
}

// ---- Transactions -------------------------------------------------------------------

namespace
{

// What failed, when a transaction's begin or end left the book apart
// (COleGoDisp::CBookApart).
constexpr char kBeginNotTakenBack[] = "the rollback of the scheme tq4db after tq4db_ex1 could not begin";
constexpr char kCommitUndo[] = "the undo of a failed commit";
constexpr char kCommitApart[] = "the commit of the scheme tq4db after tq4db_ex1 committed";
constexpr char kRollbackStopped[] = "the rollback of the scheme tq4db";
constexpr char kRollbackApart[] = "the rollback of the scheme tq4db_ex1 after tq4db rolled back";

} // namespace

void COleGoDisp::BeginTrans()
{
    // The money calc-order deltas pending now belong to order operations
    // made with no transaction open (Commit and the recalculations apply
    // the list, Rollback gives back what was pending at its BeginTrans):
    // their orders stay whatever this transaction does, so the deltas stay
    // pending for the next calculation of their client and instrument, the
    // next recalculation or the next Commit.
    // Dropped, the level would miss the order, and its later withdrawal
    // would take the level below 0.
    // The copy, and the room of the registers' marks, are taken before
    // either scheme begins: once both began, nothing is left to fail.
    m_carriedSpare.Items() = m_pendingMoneyCalcOrders.Items();
    m_countedPositions.ReserveBegin();
    m_countedOrderLevels.ReserveBegin();

    m_tblConn.BeginTransaction();
    try
    {
        m_tblConnEx1.BeginTransaction();
    }
    catch (...)
    {
        // "tq4db"'s transaction is empty: its rollback gives nothing back
        // and takes no memory, and the BeginTrans changed nothing.
        const std::exception_ptr failure = std::current_exception();
        try
        {
            m_tblConn.Rollback();
        }
        catch (...)
        {
            throw CBookApart(kBeginNotTakenBack, std::current_exception(), failure);
        }
        throw;
    }
    m_carriedMoneyCalcOrders.Items().swap(m_carriedSpare.Items());
    // The point rows are in "tq4db": a rollback gives back the counted
    // positions they reflect now.
    m_countedPositions.Begin();
    m_countedOrderLevels.Begin();
}

void COleGoDisp::UndoCommitCall()
{
    const std::exception_ptr failure = std::current_exception();
    std::exception_ptr undoFailure;
    if (UndoCall(undoFailure) == EUndo::failed)
        throw CBookApart(kCommitUndo, undoFailure, failure);
}

void COleGoDisp::Commit(bool commitTables)
{
    // The deltas are applied as one call: a Commit that fails before any
    // scheme committed leaves the tables, the pending list and the
    // registers as it found them, the transaction open, so that the caller
    // can roll back or commit again.
    const bool open = m_tblConn.GetDepth() != 0 || m_tblConnEx1.GetDepth() != 0;
    MarkCall();
    try
    {
        ApplyPendingMoneyCalcOrders("Commit");
        if (commitTables && open)
        {
            // Neither scheme commits unless both can: "tq4db_ex1" is not
            // committed while "tq4db" has no transaction to follow it, and
            // both take what their commits need first, so that the commit
            // of "tq4db" after it can fail only for the database's write.
            if (m_tblConn.GetDepth() == 0)
                throw tq4base::CQ9Error("Commit failed", tq4tbl::kCommitNoTransaction);
            m_tblConnEx1.PrepareCommit();
            m_tblConn.PrepareCommit();
            // The reverse of the order in which BeginTrans opened them.
            m_tblConnEx1.Commit();
        }
    }
    catch (...)
    {
        UndoCommitCall();
        throw;
    }
    if (!commitTables || !open)
    {
        ReleaseCall();
        // With no transaction open, the deltas were written as they went.
        if (commitTables)
            m_tblConnEx1.Commit();
        return;
    }
    try
    {
        m_tblConn.Commit();
    }
    catch (...)
    {
        // "tq4db_ex1" committed and nothing gives it back: the book is
        // neither the one before the Commit nor the one after it.
        const std::exception_ptr failure = std::current_exception();
        try
        {
            ReleaseCall();
        }
        catch (...)
        {
        }
        throw CBookApart(kCommitApart, failure, failure);
    }
    ReleaseCall();
    m_carriedMoneyCalcOrders.Clear();
    m_countedPositions.Commit();
    m_countedOrderLevels.Commit();
}

void COleGoDisp::Rollback()
{
    const bool ex1Open = m_tblConnEx1.GetDepth() != 0;
    try
    {
        m_tblConn.Rollback();
    }
    catch (const tq4base::CQ9Error& e)
    {
        // A rollback refused changed nothing; one that ran out of memory
        // stopped part way (the library's undo takes none, so it is not
        // expected), and the rows may be part back.
        if (e.code == Q9TBL_E_NO_MEMORY)
            throw CBookApart(kRollbackStopped, std::current_exception(), std::current_exception());
        throw;
    }
    // Table MoneyCalcOrder is back as it stood at BeginTrans, and so are
    // its pending deltas: those of the rolled-back work go, those carried
    // into the transaction come back, whatever the transaction had
    // applied of them. Swapped, not copied: nothing here takes memory.
    m_pendingMoneyCalcOrders.Items().swap(m_carriedMoneyCalcOrders.Items());
    m_carriedMoneyCalcOrders.Clear();
    // The point rows are back as they stood at BeginTrans, and so is what
    // they reflect.
    m_countedPositions.Rollback();
    m_countedOrderLevels.Rollback();
    try
    {
        m_tblConnEx1.Rollback();
    }
    catch (...)
    {
        // Without a transaction of its own, "tq4db_ex1" is where "tq4db" now
        // is; with one, the schemes are apart.
        if (!ex1Open)
            throw;
        throw CBookApart(kRollbackApart, std::current_exception(), std::current_exception());
    }
}

// ---- Calls ------------------------------------------------------------------------

void COleGoDisp::MarkCall()
{
    // The copy of the deltas is the only room the undo needs of its own; it
    // is taken before any mark is set.
    SCallMark& mark = m_callMark;
    mark.pending.Items() = m_pendingMoneyCalcOrders.Items();
    mark.clientGO = m_clientGO;
    mark.firmGO = m_firmGO;
    mark.lastOrderNum = m_lastOrderNum;
    mark.positions = m_countedPositions.Mark();
    int marked = 1;
    try
    {
        mark.levels = m_countedOrderLevels.Mark();
        ++marked;
        mark.tables = m_tblConn.SetMark();
        ++marked;
        mark.tablesEx1 = m_tblConnEx1.SetMark();
    }
    catch (...)
    {
        // The marks set so far end with nothing changed under them.
        if (marked > 1)
            m_countedOrderLevels.Release(mark.levels);
        m_countedPositions.Release(mark.positions);
        if (marked > 2)
            m_tblConn.ReleaseMark(mark.tables);
        throw;
    }
}

void COleGoDisp::ReleaseCall()
{
    m_countedOrderLevels.Release(m_callMark.levels);
    m_countedPositions.Release(m_callMark.positions);
    m_tblConnEx1.ReleaseMark(m_callMark.tablesEx1);
    m_tblConn.ReleaseMark(m_callMark.tables);
}

COleGoDisp::EUndo COleGoDisp::UndoCall(std::exception_ptr& failure) noexcept
{
    // The dispatcher's own part swaps, moves and frees: it cannot fail.
    SCallMark& mark = m_callMark;
    m_countedOrderLevels.UndoTo(mark.levels);
    m_countedPositions.UndoTo(mark.positions);
    m_pendingMoneyCalcOrders.Items().swap(mark.pending.Items());
    m_clientGO = mark.clientGO;
    m_firmGO = mark.firmGO;
    m_calcWorkspace.reset();
    // Both schemes are undone whatever the other gives. A NoCache table
    // whose rows cannot be written back through is undone in memory all the
    // same (its rows stay pending for the next flush); any other failure
    // (the library's own, or an exception) leaves the rows undone only in
    // part, and outweighs a write-back failure of the other scheme.
    EUndo result = EUndo::done;
    failure = nullptr;
    for (auto [connection, tableMark] : {std::pair{&m_tblConnEx1, mark.tablesEx1}, std::pair{&m_tblConn, mark.tables}})
    {
        try
        {
            connection->UndoToMark(tableMark);
        }
        catch (const tq4base::CQ9Error& e)
        {
            const EUndo kind = e.code == Q9DB_E_SQLITE ? EUndo::writeBackFailed : EUndo::failed;
            if (result == EUndo::done || (kind == EUndo::failed && result != EUndo::failed))
            {
                result = kind;
                failure = std::current_exception();
            }
        }
        catch (...)
        {
            if (result != EUndo::failed)
            {
                result = EUndo::failed;
                failure = std::current_exception();
            }
        }
    }
    return result;
}

// ---- Deletes the system does not provide -------------------------------------------

void COleGoDisp::NotImplemented()
{
    throw tq4base::CQ9Error("Procedure is not implement.", 0u);
}
