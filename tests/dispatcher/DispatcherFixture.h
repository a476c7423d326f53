// Test fixture of the dispatcher: a folder of the test's own with its ini
// files (removed afterwards), a holder, a dispatcher created on in-memory
// storage, a capture of every log line, and helpers that make records and
// write them through the holder (or, for tests that must not depend on the
// maintenance rules, straight into the dispatcher's tables).
//
//   class MyTest : public dispatcher_test::DispatcherTest {};
//   TEST_F(MyTest, Something)
//   {
//       Create();                                   // go.ini with defaults
//       AddBaseContract(BaseContractRecord("BC1"));  // through the holder
//       ...
//   }
//
// Process-wide state (logs, default ini, storage settings, reports, base GO
// calculator, timers) is reset before and after every test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "base/Ini.h"
#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "calc/PreCalc.h"
#include "calc/Reports.h"
#include "dispatcher/GoDispHolder.h"
#include "model/Model.h"
#include "platform/q9sys/Q9Ini.h"
#include "platform/q9sys/Q9Log.h"
#include "storage/SchemeDescriptors.h"

// The test fixtures' way into the dispatcher's private state (a friend of
// COleGoDisp, defined only here).
class COleGoDispTestAccess
{
public:
    static CMoneyCalcOrderList& PendingDeltas(COleGoDisp& d) { return d.m_pendingMoneyCalcOrders; }
    // The registers of what the point rows reflect: the counted position of
    // a pair (null when none is known), whether nothing at all is counted,
    // and a position recorded as counted, as a calculation records it.
    static const SPositionStruct* CountedPosition(const COleGoDisp& d, int64_t clientId, const std::string& instr)
    {
        return d.m_countedPositions.Find(clientId, instr);
    }
    static bool NothingCounted(const COleGoDisp& d)
    {
        return d.m_countedPositions.Empty() && d.m_countedOrderLevels.Empty();
    }
    static void RecordCounted(COleGoDisp& d, int64_t clientId, const std::string& instr, const SPositionStruct& p)
    {
        d.m_countedPositions.Record(clientId, instr, p);
    }
    static const CMoneyCalcOrderList& PendingDeltas(const COleGoDisp& d) { return d.m_pendingMoneyCalcOrders; }
    static const CMoneyCalcOrderList& CarriedDeltas(const COleGoDisp& d) { return d.m_carriedMoneyCalcOrders; }
    // The two registers whole (CCountedRegister::ForEach walks them).
    static const CCountedPositions& CountedPositions(const COleGoDisp& d) { return d.m_countedPositions; }
    static const CCountedOrderLevels& CountedOrderLevels(const COleGoDisp& d) { return d.m_countedOrderLevels; }
    static tq4tbl::CQ9TblConnection& Connection(COleGoDisp& d) { return d.m_tblConn; }
    static tq4tbl::CQ9TblConnection& ConnectionEx1(COleGoDisp& d) { return d.m_tblConnEx1; }
    static CTblFactory& Factory(COleGoDisp& d) { return d.m_factory; }
    static CTblFactoryEx1& FactoryEx1(COleGoDisp& d) { return d.m_factoryEx1; }
    static const std::string& IniName(const COleGoDisp& d) { return d.m_iniName; }
    static const Q9BCDII& ClientGO(const COleGoDisp& d) { return d.m_clientGO; }
    static Q9BCDII& FirmGO(COleGoDisp& d) { return d.m_firmGO; }
    static const Q9BCDII& FirmGO(const COleGoDisp& d) { return d.m_firmGO; }
    static int64_t LastOrderNum(const COleGoDisp& d) { return d.m_lastOrderNum; }
    // The next client calculation starts with nothing kept from earlier ones.
    static void DropCalcWorkspace(COleGoDisp& d) { d.m_calcWorkspace.reset(); }
    // The dispatcher's state of the book as a new dispatcher has it (the
    // tables are the caller's): no pending or carried delta, nothing counted,
    // no calculation kept, order numbers from 0. No transaction may be open.
    static void ResetBookState(COleGoDisp& d)
    {
        d.m_pendingMoneyCalcOrders.Clear();
        d.m_carriedMoneyCalcOrders.Clear();
        d.m_countedPositions.ForgetAll();
        d.m_countedPositions.Commit();
        d.m_countedOrderLevels.ForgetAll();
        d.m_countedOrderLevels.Commit();
        d.m_calcWorkspace.reset();
        d.m_lastOrderNum = 0;
    }
};

namespace dispatcher_test
{

inline Q9BCDII Dec(double v)
{
    return BCDFromDouble16_5(v);
}

// A folder of its own, removed with everything in it at the end.
class TempDir
{
public:
    TempDir()
    {
        std::string templ = ::testing::TempDir() + "q9disp_XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back(0);
        const char* made = mkdtemp(buf.data());
        EXPECT_NE(made, nullptr);
        m_path = buf.data();
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct LoggedLine
{
    Q9LogImpl* handle;
    uint32_t level;
    std::string category;
    std::string text;
};

// ---- Records ----------------------------------------------------------------

// A base contract that passes validation: VolatNum 3, PointsNum 5,
// SubRiskStep 3, EdgeCoeff 1.
inline SBaseContractStruct BaseContractRecord(const std::string& code, const std::string& codeMCS = "")
{
    SBaseContractStruct r;
    SetTextField(r.Code, code);
    SetTextField(r.CodeMCS, codeMCS);
    r.VolatNum = 3;
    r.PointsNum = 5;
    r.SubRiskStep = 3;
    r.HasOptions = 1;
    r.EdgeCoeff = 1;
    return r;
}

// A futures of the base contract: CalcFutPrice and RealCalcPrice 100, Limit
// 5, MinStep 1, MinStepPrice 1, Lot 1, no sub-points, SpreadAspect 0.
inline SFuturesStruct FuturesRecord(const std::string& code, const std::string& codeBC, double calcFutPrice = 100)
{
    SFuturesStruct r;
    SetTextField(r.Code, code);
    SetTextField(r.CodeBC, codeBC);
    BCDAssign(r.CalcFutPrice, Dec(calcFutPrice));
    BCDAssign(r.RealCalcPrice, Dec(calcFutPrice));
    r.Limit = 5;
    r.MinStep = 1;
    r.MinStepPrice = 1;
    r.Lot = 1;
    return r;
}

// A virtual futures on the futures: VolatRange 0.5, SqrtT 0.5, smile A 20,
// E 1, MaxAddRisk 1000.
inline SVirtFuturesStruct VirtFuturesRecord(const std::string& code, const std::string& codeRF)
{
    SVirtFuturesStruct r;
    SetTextField(r.Code, code);
    SetTextField(r.CodeRF, codeRF);
    r.VolatRange = 0.5;
    r.SqrtT = 0.5;
    r.A = 20;
    r.E = 1;
    r.MaxAddRisk = 1000;
    return r;
}

// An option on the virtual futures: strike 100, a call (OptType 2),
// CalcOptPrice 4.
inline SOptionStruct OptionRecord(const std::string& code, const std::string& codeVF, double strike = 100,
                                  uint8_t optType = 2)
{
    SOptionStruct r;
    SetTextField(r.Code, code);
    SetTextField(r.CodeVF, codeVF);
    BCDAssign(r.Strike, Dec(strike));
    r.OptType = optType;
    BCDAssign(r.CalcOptPrice, Dec(4));
    return r;
}

// A firm (Firm = Code) and a client of a firm.
inline SPartStruct FirmRecord(const std::string& code)
{
    SPartStruct r;
    SetTextField(r.Firm, code);
    SetTextField(r.Code, code);
    return r;
}
inline SPartStruct ClientRecord(const std::string& code, const std::string& firm)
{
    SPartStruct r;
    SetTextField(r.Firm, firm);
    SetTextField(r.Code, code);
    return r;
}

// ---- The fixture ------------------------------------------------------------

class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetProcessState();
        Q9LogTestSetSink(&DispatcherTest::Sink, this);
        WriteFile("log.ini", "level=0\n");
        iniPath = dir.File("go.ini");
    }

    void TearDown() override
    {
        holder.ReleaseDispatcher();
        Q9LogTestSetSink(nullptr, nullptr);
        ResetProcessState();
    }

    static void ResetProcessState()
    {
        ResetStorageTypes();
        ResetReports();
        CPreCalc::ResetBaseGOCalculator();
        OnlineTimer::ResetAllForTest();
        tq4base::DestroyLogs();
        Q9LogTestReset();
        Q9IniTestReset();
    }

    // Writes a file of the test's folder; returns its path.
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The text of the test's go.ini: section [log] with mainlog naming the
    // test's log.ini (level 0, no file) and the given further keys of that
    // section, then the further sections.
    std::string IniText(const std::string& logKeys = "", const std::string& sections = "") const
    {
        return "[log]\nmainlog=" + dir.File("log.ini") + "\n" + logKeys + sections;
    }

    // Writes go.ini and creates the dispatcher from it; the test stops when
    // that fails.
    void Create(const std::string& logKeys = "", const std::string& sections = "")
    {
        WriteFile("go.ini", IniText(logKeys, sections));
        ASSERT_TRUE(holder.CreateDispatcher(iniPath.c_str())) << holder.m_lastError;
    }

    COleGoDisp& Disp() { return *holder.m_disp; }
    ITblFactory* Factory() { return &COleGoDispTestAccess::Factory(Disp()); }
    ITblFactory* FactoryEx1() { return &COleGoDispTestAccess::FactoryEx1(Disp()); }

    // The dispatcher's private state.
    using Access = COleGoDispTestAccess;
    CMoneyCalcOrderList& PendingDeltas() { return Access::PendingDeltas(Disp()); }
    tq4tbl::CQ9TblConnection& Connection() { return Access::Connection(Disp()); }
    tq4tbl::CQ9TblConnection& ConnectionEx1() { return Access::ConnectionEx1(Disp()); }

    // ---- Through the holder (the maintenance rules apply) -----------------

    void AddBaseContract(const SBaseContractStruct& r)
    {
        EXPECT_TRUE(holder.InsertBaseContract(&r)) << holder.m_lastError;
    }
    void AddFutures(const SFuturesStruct& r) { EXPECT_TRUE(holder.InsertFutures(&r)) << holder.m_lastError; }
    void AddVirtFutures(const SVirtFuturesStruct& r)
    {
        EXPECT_TRUE(holder.InsertVirtFutures(&r)) << holder.m_lastError;
    }
    void AddOption(const SOptionStruct& r) { EXPECT_TRUE(holder.InsertOption(&r)) << holder.m_lastError; }
    void AddPart(const SPartStruct& r) { EXPECT_TRUE(holder.InsertPart(&r)) << holder.m_lastError; }

    // ---- Straight into the tables (no maintenance rule) -------------------

    template <class Entity, class Record>
    int64_t Store(const Record& r)
    {
        Entity e(Factory(), r);
        e.Insert();
        return e.GetReplID();
    }
    int64_t StoreBaseContract(const SBaseContractStruct& r) { return Store<CBaseContract>(r); }
    int64_t StoreFutures(const SFuturesStruct& r) { return Store<CFutures>(r); }
    int64_t StoreVirtFutures(const SVirtFuturesStruct& r) { return Store<CVirtFutures>(r); }
    int64_t StoreOption(const SOptionStruct& r) { return Store<COption>(r); }
    int64_t StorePart(const SPartStruct& r) { return Store<CPart>(r); }

    // Rows of a table of scheme "tq4db" / "tq4db_ex1".
    uint64_t Rows(int tableId)
    {
        uint64_t n = 0;
        EXPECT_EQ(Q9TBLGetRecordCount(Factory()->GetTable(tableId), &n), 0u);
        return n;
    }
    uint64_t RowsEx1(int tableId)
    {
        uint64_t n = 0;
        EXPECT_EQ(Q9TBLGetRecordCount(FactoryEx1()->GetTable(tableId), &n), 0u);
        return n;
    }

    // ---- Log lines ----------------------------------------------------------

    // Texts of the lines the program's own log wrote at a level.
    std::vector<std::string> OwnLogTexts(uint32_t level) const
    {
        std::vector<std::string> texts;
        for (const LoggedLine& l : logged)
            if (l.handle != Q9LOG_DEFAULT_HANDLE && l.level == level)
                texts.push_back(l.text);
        return texts;
    }
    // Texts of every line the program's own log wrote, whatever its level.
    std::vector<std::string> OwnLogTexts() const
    {
        std::vector<std::string> texts;
        for (const LoggedLine& l : logged)
            if (l.handle != Q9LOG_DEFAULT_HANDLE)
                texts.push_back(l.text);
        return texts;
    }
    // Lines of the platform's default log.
    std::vector<LoggedLine> DefaultLogLines() const
    {
        std::vector<LoggedLine> lines;
        for (const LoggedLine& l : logged)
            if (l.handle == Q9LOG_DEFAULT_HANDLE)
                lines.push_back(l);
        return lines;
    }

    TempDir dir;
    std::string iniPath;
    std::vector<LoggedLine> logged;
    CGoDispHolder holder;

private:
    static void Sink(void* context, Q9LogImpl* handle, uint32_t level, const char* category, const char* text)
    {
        static_cast<DispatcherTest*>(context)->logged.push_back({handle, level, category, text});
    }
};

} // namespace dispatcher_test
