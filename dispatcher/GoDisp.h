// COleGoDisp: the one worker object behind the main interface.
//
// It owns the local storage (one table connection and one table factory per
// scheme, "tq4db" and "tq4db_ex1"), the platform's default ini, the
// configuration of the program's own log, the pending changes that the
// position and order operations collect between calculations, and the
// client and firm GO totals of the last client calculation.
//
// Life: constructor (both connections created, not connected), Init
// (configuration read, own log opened, platforms started, every table
// dropped and created empty, factories bound), any number of operations,
// DeInit (reports written, tables closed, connections disconnected,
// platforms stopped, own log closed), destructor. After a failed Init the
// holder destroys the object without DeInit. Every failure is thrown, as
// tq4base::CQ9Error or as the exception of the service that failed; the
// holder (CGoDispHolder) turns it into its last error.
//
// The object is used by one thread and takes no lock. Its state is private:
// the holder reaches it only through the operations below (transactions
// included), and the test fixtures through COleGoDispTestAccess.
//
// Where each group of operations is defined:
//   GoDisp.cpp            life cycle, storage settings and table creation,
//                         transactions, the deletes not provided
//   Instruments.cpp       instrument record maintenance
//   Participants.cpp      participant maintenance
//   ClearTables.cpp       clearing tables
//   Positions.cpp         positions
//   Orders.cpp            orders and their money calc-order deltas
//                         (MergeMoneyCalcOrder, ApplyPendingMoneyCalcOrders)
//   ClientGO.cpp          the client GO calculation
//   BaseContractCalc.cpp  base-contract calculations and GO queries
//   Queries.cpp           list queries
//   CsvExport.cpp         CSV export
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "base/DateTime.h"
#include "base/Ini.h"
#include "dispatcher/CountedPositions.h"
#include "dispatcher/ListHolder.h"
#include "model/Model.h"
#include "platform/q9sys/Q9BCDII.h"
#include "platform/q9tbl/Q9Tbl.h"
#include "storage/Records.h"
#include "storage/Scheme.h"
#include "storage/TblConnection.h"
#include "storage/TblFactory.h"

// Year 0, 1 January, 00:00:00.000: the time stamp every participant record
// is stored with.
extern const CQ9DateTime EmptyDateTime;

class COleGoDisp
{
public:
    // Both connections are created on the back-end GetIsamBackendName(mode)
    // names; a null path keeps the ini name "go.ini", any other (the empty
    // text included) is taken as it is. Throws "Create connection failed
    // (<back-end>)" when a connection cannot be created.
    COleGoDisp(const char* iniPath, int mode);
    ~COleGoDisp();
    COleGoDisp(const COleGoDisp&) = delete;
    COleGoDisp& operator=(const COleGoDisp&) = delete;

    // Opens the default ini on m_iniName, reads [log] mainlog, [db] connstr
    // and the three report names, opens the own log, starts the table and
    // database platforms and builds the storage. True, or a thrown failure
    // that leaves in place what the steps before it did. When the ini file
    // of the own log cannot be opened, the error "Open ini file '<name>'
    // failed" goes on with where the name came from and where it was looked
    // for (see MainLogLookedFor).
    bool Init();
    // [log] mainlog when missing.
    static constexpr const char* kDefaultMainLog = "log.ini";
    // Writes the reports, closes the tables, disconnects both connections,
    // stops both platforms and closes the own log; a failure stops it at
    // the failing step. A report that cannot be written is no such failure:
    // it is logged, the other steps run, and the result names it ("<file>
    // cannot be written (<reason>)", several joined by "; "); empty when
    // every report was written.
    std::string DeInit();

    // ---- Storage settings and table creation -----------------------------

    // "q9isam64.dll" for 0, "q9isamcache64.dll" for 1, else
    // "q9isamsharedmem64.dll".
    static std::string GetIsamBackendName(int mode);
    // Copies [cache_types] and [isamsm_types] of the 29 table names into the
    // static table descriptions; an empty or missing key keeps the setting.
    // False (after logging the failure) when reading or storing failed.
    bool ConfigureTableTypes();
    // Drops (a failure ignored) and creates every table of the scheme in the
    // database behind the connection.
    void CreateTables(const tq4db::CQ9Scheme& scheme, tq4tbl::CQ9TblConnection& connection);
    // Builds both schemes, connects both connections with the connection
    // string, re-creates every table empty, binds both factories and sets
    // [db] conn_options on both connections.
    void OpenDatabases(const std::string& connectionString);

    // ---- Instrument record maintenance -----------------------------------

    void InsertBaseContract(const SBaseContractStruct& record);
    void UpdateBaseContract(const SBaseContractStruct& record);
    void InsertFutures(const SFuturesStruct& record);
    void UpdateFutures(const SFuturesStruct& record);
    void InsertVirtFutures(const SVirtFuturesStruct& record);
    void UpdateVirtFutures(const SVirtFuturesStruct& record);
    void InsertOption(const SOptionStruct& record);
    void UpdateOption(const SOptionStruct& record);
    // Only the record's replID is used.
    void DeleteOption(const SOptionStruct& record);
    // The worker of the deletes the system does not provide (base contracts,
    // futures, virtual futures, participants, positions): always throws
    // "Procedure is not implement." with code 0.
    void NotImplemented();

    // ---- Participant maintenance -----------------------------------------

    void InsertPart(const SPartStruct& record);
    void UpdatePart(const SPartStruct& record);
    // Flag 0 sets the client's No_FutDiscount; any other flag does nothing.
    void SetFutDiscount(const char* clientCode, int32_t flag);
    // 1 when the participant's No_FutDiscount is 0, else 0 (also for a code
    // that no participant has).
    void GetFutDiscount(const char* clientCode, int32_t* flag);
    // ShortOptionMinimumCharge of the base contract of that code, 0.0 when
    // there is none.
    void GetShortOptionMinimumCharge(const char* baseContractCode, double* value);

    // ---- Clearing tables -------------------------------------------------

    // Empties one table named by text ("Point", "ExtraRisk" and "GroupGO"
    // stand for PartRisk, OptionRisk and PartGO) in mode 0 (row by row), 1
    // (truncate), 2 (old revisions up to a bound) or 10 (PartRisk with its
    // risk rows; other tables as 0). Clearing PartRisk or Risk forgets every
    // counted position and order level.
    void Clear(const char* tableName, uint32_t mode, int64_t revision);
    // Enumeration callback of Clear: appends the record's replID to the
    // std::vector<int64_t> at context; 0 to go on.
    static uint32_t delete_cb(void* platformArgument, const void* record, void* context);

    // ---- Positions -------------------------------------------------------

    // Refuses a second row of a client and instrument, whether the client
    // is given by id or by code. The stored row takes the instrument's
    // fields (Isin, BCID, FID, VFID, an option's OptType, Spot, Instr) and
    // the participant's ids.
    void InsertPosition(const SPositionStruct& position);
    // Writes the given record over the stored row of the client and
    // instrument, with the row's identity, the instrument's fields as an
    // insert fills them, and the stored client and firm ids where the given
    // ones are 0. No stored row: nothing changes.
    void UpdatePosition(const SPositionStruct& position);

    // ---- Orders ------------------------------------------------------------

    // On success the caller's record holds the order as inserted. A
    // Quantity below 0 is refused ("Quantity [-5] is negative.") before
    // anything is written.
    void InsertOrder(SOrderStruct& order);
    // The stored order is addressed by OrdNum when it is not 0, else by
    // replID; the given Instr must name an instrument. Both book on the
    // stored order's client and instrument, with its direction, price and
    // system flag; UpdateOrder takes only the given Quantity, refused below
    // 0 as by InsertOrder.
    void UpdateOrder(const SOrderStruct& order);
    void DeleteOrder(const SOrderStruct& order);

    // ---- Transactions ------------------------------------------------------

    // A transaction is one across the two schemes: BeginTrans, Commit and
    // Rollback take what they need before the first scheme moves, and never
    // leave one scheme moved and the other not. Where that cannot be kept
    // (a scheme that cannot be put back, or that cannot commit once the
    // other committed), they throw CBookApart: the book can no longer be
    // known whole, and the holder refuses every later call.
    class CBookApart : public std::exception
    {
    public:
        // step: what failed, a text of static life (e.g. "the commit of the
        // scheme tq4db after tq4db_ex1 committed"); reason: why it failed;
        // failure: the failure the operation reports as its own.
        CBookApart(const char* step, std::exception_ptr reason, std::exception_ptr failure) noexcept
            : m_step(step), m_reason(std::move(reason)), m_failure(std::move(failure))
        {
        }
        const char* what() const noexcept override { return m_step; }
        const char* Step() const noexcept { return m_step; }
        const std::exception_ptr& Reason() const noexcept { return m_reason; }
        const std::exception_ptr& Failure() const noexcept { return m_failure; }

    private:
        const char* m_step;
        std::exception_ptr m_reason;
        std::exception_ptr m_failure;
    };

    // Begins a transaction on "tq4db", then on "tq4db_ex1". The pending
    // money calc-order deltas stay (they come from orders changed with no
    // transaction open) and are kept aside as those carried into the
    // transaction. The copy of them and the registers' room are taken
    // before either scheme begins; when "tq4db_ex1" cannot begin, "tq4db"'s
    // transaction (empty) is rolled back: a failure changes nothing (a
    // transaction open before stays open), or, when even that rollback
    // fails, throws CBookApart.
    void BeginTrans();
    // Applies the pending money calc-order deltas to table MoneyCalcOrder
    // (ApplyPendingMoneyCalcOrders); with commitTables, then commits
    // "tq4db_ex1" and "tq4db" (once "tq4db" committed, no rollback can give
    // the deltas carried into its transaction back). The deltas are applied
    // as one call (MarkCall) and both schemes prepare their commits
    // (PrepareCommit) before either commits: a failure up to the commit of
    // "tq4db_ex1" included gives everything back as it stood before the
    // Commit, the transaction open. A failure of "tq4db"'s commit once
    // "tq4db_ex1" committed throws CBookApart. With no transaction open on
    // either scheme the deltas are applied all the same and the commit of
    // "tq4db_ex1" fails ("Commit failed", 0x8011).
    void Commit(bool commitTables);
    // Rolls back "tq4db", then "tq4db_ex1". Once "tq4db" is rolled back the
    // pending deltas are those carried into the transaction, and the
    // registers of what the point rows reflect are back as they stood at
    // BeginTrans: the rolled-back work must not reach the next calculation.
    // The dispatcher's part takes no memory. A rollback of "tq4db" refused
    // changes nothing; one whose undo stopped part way, or a rollback of
    // "tq4db_ex1" that fails after "tq4db" rolled back while "tq4db_ex1"
    // had a transaction open, throws CBookApart.
    void Rollback();

    // ---- Calls ---------------------------------------------------------------

    // A change of the book that fails changes nothing. The holder runs each
    // operation that changes the book between MarkCall and ReleaseCall, and
    // ends one that failed with UndoCall, which gives back the rows of both
    // schemes (the table library's marks), the registers of what the point
    // rows reflect, the pending money calc-order deltas and the two GO
    // totals as they stood at MarkCall. The record numbers the call's
    // inserts took go back with the rows: a replay of the journal, which
    // meets the call's line and fails it again or does not meet it (a line
    // taken back), numbers every later row as this session does. The order
    // counter alone stays where the call took it, so that a replay of the
    // journal, which fails the call again, takes the same numbers;
    // GiveOrderNumbersBack puts it back where the call found it, for a call
    // whose journal line is taken back (a failure of the machine, which the
    // replay does not meet). An open transaction stays open with its earlier
    // writes. One call at a time; BeginTrans and Rollback are no such call,
    // and Commit makes its own (the deltas it applies).
    //
    // MarkCall takes what the undo needs beforehand (the copy of the
    // deltas; the registers log each change with what gives it back), so
    // that the undo allocates nothing of the dispatcher's own. A MarkCall
    // that fails leaves no mark open.
    void MarkCall();
    void ReleaseCall();
    // What UndoCall did.
    enum class EUndo
    {
        // Everything is as it stood at MarkCall.
        done,
        // The same in memory, but a NoCache table's rows could not be written
        // back through to the database: they stay pending for the next flush
        // (failure: the table library's error).
        writeBackFailed,
        // The undo failed (failure: why): the book is no longer the one
        // MarkCall saw, nor one a finished call left.
        failed
    };
    // Also drops what the client calculation kept: the next one looks
    // everything up again. Throws nothing: a failure is its result.
    EUndo UndoCall(std::exception_ptr& failure) noexcept;
    // After UndoCall: the order counter as it stood at MarkCall.
    void GiveOrderNumbersBack() noexcept { m_lastOrderNum = m_callMark.lastOrderNum; }

    // ---- Client GO calculation -------------------------------------------

    // The GO of one client in one instrument after a change of its position
    // or orders, and with it its firm's: the point and participant-GO rows
    // are stored, both totals replaced, and the pending deltas merged into
    // the client's money calc-orders consumed (every other delta stays for
    // its own calculation or Commit).
    // The change counted is from the position and the order levels the rows
    // were last brought to (m_countedPositions, m_countedOrderLevels), or
    // from none when they reflect nothing of the pair; the new position and
    // levels are recorded as counted. A code that no participant has
    // succeeds without effect.
    void CalcGO(const std::string& clientCode, const std::string& instrumentCode);

    // ---- Base-contract calculations and GO queries -----------------------

    void PreCalcBC(const std::string& baseContractCode);
    void PreCalcBCAll();
    void PreCalcBCAllLite();
    // Deletes the point rows stored under that code with their risk rows;
    // the pairs of the instruments under the code are no longer counted.
    void ClearPoints(const std::string& instrumentCode);
    // Both recalculations count every stored order: they first apply the
    // pending money calc-order deltas of every client and instrument to
    // table MoneyCalcOrder, as Commit does (inside a transaction, a Rollback
    // takes that back and gives the deltas carried into it back), and then
    // read the positions and the table.
    //
    // The clients of the base contract of that code, or of its MCS group,
    // or of the MCS group of that code; an empty code is refused. The
    // clients' positions recalculated and their order levels are recorded
    // as counted; a pair outside the group counts the applied deltas at its
    // next calculation, as after a Commit.
    void CalcBC(const std::string& code);
    // Every point and participant-GO row wiped, then every stored position
    // recalculated and recorded as counted, with its order levels; the
    // totals stay.
    void FastCalcBCAll();
    // The sum of the GO of every participant-GO row of the client (26.2).
    Q9BCDII GetGoSum(const std::string& clientCode);
    // The participant's replID, 0 when no participant has that code.
    int64_t GetClientId(const std::string& clientCode);
    // Copies of m_clientGO and m_firmGO (26.2).
    Q9BCDII GetClientGO();
    Q9BCDII GetFirmGO();
    // Of the first stored base contract; 0 when there is none.
    void GetUSDRateRadius(double* value);
    void GetEdgeCoeff(double* value);
    // Boxes owning a CRiskList: the rows of one owner and type, or all.
    CListHolder* GetRisks(int64_t ownerId, uint8_t type);
    CListHolder* GetRisksAll();

    // ---- List queries (each returns a new box the caller owns) -----------

    CListHolder* GetBaseContracts();
    CListHolder* GetFutures();
    CListHolder* GetVirtFutures();
    CListHolder* GetOptions();
    CListHolder* GetExtraRisksAll();
    CListHolder* GetExtraRisks(const std::string& instrumentCode, uint8_t curve);
    CListHolder* GetOrdersAll();
    CListHolder* GetPositionsAll();
    CListHolder* GetPartsAll();
    CListHolder* GetPartsByFirmClient(const std::string& firm, const std::string& client);
    CListHolder* GetParts(const std::string& firm);
    CListHolder* GetPointsAll();
    CListHolder* GetPartGOsAll();
    // The client-keyed queries: the participant of that firm and client code
    // first; a pair that no participant has gives an empty box.
    CListHolder* GetOrders(const std::string& instrumentCode, const std::string& firm, const std::string& client,
                           uint8_t direction);
    CListHolder* GetPositions(const std::string& firm, const std::string& client, const std::string& instrumentCode);
    CListHolder* GetPoints(const std::string& firm, const std::string& client, const std::string& instrumentCode);
    CListHolder* GetPartGOs(const std::string& firm, const std::string& client);

    // The factory of scheme "tq4db", for the callers that hand it on (the
    // CSV export).
    ITblFactory* GetFactory() { return &m_factory; }

    // ---- CSV export --------------------------------------------------------

    // The six files "bc.csv", "vf.csv", "f.csv", "opt.csv", "clients.csv"
    // and "positions.csv" in the folder (null or empty: the working
    // directory; a trailing '/' or '\' is accepted), stopped at the first
    // file that cannot be written; true only when all six were written.
    bool ExportToCSV(ITblFactory* factory, const char* folder);
    // One file each: false (after the writer's line in the own log) when its
    // path does not fit 259 characters, the file cannot be opened or its
    // rows cannot be written.
    bool ExportBaseContractsToCSV(ITblFactory* factory, const char* folder);
    bool ExportVirtFuturesToCSV(ITblFactory* factory, const char* folder);
    bool ExportFuturesToCSV(ITblFactory* factory, const char* folder);
    bool ExportOptionsToCSV(ITblFactory* factory, const char* folder);
    bool ExportPartsToCSV(ITblFactory* factory, const char* folder);
    bool ExportPositionsToCSV(ITblFactory* factory, const char* folder);

private:
    // Reaches the members below; defined only by the test fixtures.
    friend class COleGoDispTestAccess;

    // What follows the open error of the own log's ini file: the key
    // [log] mainlog, whether it was missing or empty, the full path of the
    // ini file read and the full path of the file looked for, e.g.
    // " ([log] mainlog is missing in '/srv/kavel.ini'; its default was
    // looked for as '/srv/run/log.ini')".
    std::string MainLogLookedFor(const std::string& mainLog);

    // Records the stored position as counted, with the client's stored
    // order levels of its instrument: a recalculation brought the rows there.
    void RecordStored(const CPosition& position);

    // Brings every pending money calc-order delta to its row of table
    // MoneyCalcOrder (stored quantity + the delta's net change; a row left
    // at 0 is deleted, a delta whose row is gone is dropped) and empties the
    // list. A quantity outside 32 bits is refused with the operation's name
    // ("COleGoDisp::<operation>: quantity ... is out of range.") before any
    // row is written, the list kept.
    void ApplyPendingMoneyCalcOrders(const char* operation);

    // The way back of the call in progress (MarkCall): the marks of both
    // connections and both registers, and copies of the deltas pending and
    // the two totals. The copy of the deltas keeps its room from call to
    // call.
    struct SCallMark
    {
        uint64_t tables = 0;
        uint64_t tablesEx1 = 0;
        size_t positions = 0;
        size_t levels = 0;
        CMoneyCalcOrderList pending;
        Q9BCDII clientGO;
        Q9BCDII firmGO;
        int64_t lastOrderNum = 0;
    };

    // UndoCall for a Commit whose call failed: throws CBookApart when the
    // undo failed (the failure in flight being the Commit's own).
    void UndoCommitCall();

    // ---- Members, in this order -------------------------------------------

    // Money calc-order deltas of the order operations, sorted by ClientID,
    // Isin, Direction, Price and Status, until Commit, CalcBC or
    // FastCalcBCAll applies them or a calculation of that client and
    // instrument consumes them. BeginTrans keeps them:
    // deltas pending then come from orders changed with no transaction open,
    // which no rollback undoes.
    CMoneyCalcOrderList m_pendingMoneyCalcOrders;
    // The deltas pending when the open transaction on "tq4db" began: a
    // rollback of "tq4db" undoes whatever the transaction applied of them to
    // table MoneyCalcOrder, so they become pending again.
    CMoneyCalcOrderList m_carriedMoneyCalcOrders;
    // The copy of the pending deltas BeginTrans takes before either scheme
    // begins; once both began it becomes the carried list (the two swap).
    CMoneyCalcOrderList m_carriedSpare;
    // For each client and instrument, the position and the order levels its
    // stored point rows reflect, as far as this process counted them: a
    // client calculation takes them as the old position and the old levels
    // (a pair they do not know: none). Both follow the "tq4db" transaction
    // (BeginTrans, Commit, Rollback).
    CCountedPositions m_countedPositions;
    CCountedOrderLevels m_countedOrderLevels;
    tq4tbl::CQ9TblConnection m_tblConn;    // scheme "tq4db"
    tq4tbl::CQ9TblConnection m_tblConnEx1; // scheme "tq4db_ex1"
    CTblFactory m_factory;
    CTblFactoryEx1 m_factoryEx1;
    tq4base::CQ9DefaultIni m_defaultIni;
    tq4base::CQ9Ini m_mainLogIni; // open only while Init opens the own log
    std::string m_iniName;
    Q9BCDII m_clientGO; // 26.2
    Q9BCDII m_firmGO;   // 26.2
    int64_t m_lastOrderNum;
    // What the client calculation keeps from call to call (the instrument
    // view, the point rows, the participant-GO rows): made by the first
    // calculation after Init, dropped by DeInit. A calculation reuses what
    // the last completed one read or wrote only while the change stamps of
    // the tables it came from show that no row of them changed since;
    // otherwise it looks everything up again.
    struct SCalcWorkspace;
    struct SCalcWorkspaceDeleter
    {
        void operator()(SCalcWorkspace* workspace) const;
    };
    std::unique_ptr<SCalcWorkspace, SCalcWorkspaceDeleter> m_calcWorkspace;
    SCallMark m_callMark;
};

// Merges one money calc-order delta into a list sorted by ClientID, Isin,
// Direction, Price and Status: a delta of a key the list lacks is inserted in its
// place; otherwise the first element of that key takes the delta's net
// change (Quantity - m_prevQuantity).
void MergeMoneyCalcOrder(const CMoneyCalcOrder& delta, CMoneyCalcOrderList& list);
