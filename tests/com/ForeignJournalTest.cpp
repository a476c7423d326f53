// The demo's book journal replayed into sessions of the demo market: into a
// fresh one, whose participants are inserted in the order the journal's own
// session inserted them, every call is made; into one that inserted a firm
// and a client of its own first, the lines whose record numbers name other
// participants than their codes are refused and counted, and no row of the
// session's own client changes.
#include <cstring>
#include <vector>

#include "KavelFixture.h"

namespace
{

using namespace kavel_test;
using dispatcher_test::ClientRecord;
using dispatcher_test::FirmRecord;

const std::string kBook = std::string(DEMO_DIR) + "/book.xplog";

class ForeignJournalTest : public KavelTest
{
protected:
    void OpenDemoMarket()
    {
        ASSERT_EQ(router.LoadInstrumentsFile(std::string(DEMO_DIR) + "/market.xml"), "");
        OpenMarket();
    }

    HRESULT ReplayBook() { return kavel->Serialize(Bstr(kBook.c_str())); }

    ITblFactory* KavelFactory() { return kavel->m_holder.m_disp->GetFactory(); }
    ITblFactory* KavelFactoryEx1() { return &COleGoDispTestAccess::FactoryEx1(*kavel->m_holder.m_disp); }
    int64_t Id(const char* code) { return kavel->m_holder.GetClientId(code); }

    static std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

    // Every stored row of the participant: its own row, its positions, its
    // orders, its money calc-orders and its point rows, as bytes.
    std::vector<std::string> RowsOf(int64_t id)
    {
        std::vector<std::string> rows;
        CPart part(KavelFactory());
        EXPECT_TRUE(part.FindByID(id)) << id;
        rows.push_back(Bytes(&part.GetRecord(), sizeof(SPartStruct)));
        CPositionList positions;
        positions.LoadAll(KavelFactory());
        for (const CPosition& p : positions)
            if (p.GetRecord().ClientID == id)
                rows.push_back(Bytes(&p.GetRecord(), sizeof(SPositionStruct)));
        COrderList orders;
        orders.LoadAll(KavelFactoryEx1());
        for (const COrder& o : orders)
            if (o.GetRecord().ClientID == id)
                rows.push_back(Bytes(&o.GetRecord(), sizeof(SOrderStruct)));
        CMoneyCalcOrderList levels;
        levels.LoadAll(KavelFactory());
        for (const CMoneyCalcOrder& m : levels)
            if (m.GetRecord().ClientID == id)
                rows.push_back(Bytes(&m.GetRecord(), sizeof(SMoneyCalcOrderStruct)));
        CPartRiskList points;
        points.LoadAll(KavelFactory());
        for (const CPartRisk& r : points)
            if (r.GetOwnerID() == id)
                rows.push_back(Bytes(&r.GetRecord(), sizeof(SPartRiskStruct)));
        return rows;
    }

    std::string ClientGoSum(const char* client)
    {
        BSTR text = nullptr;
        EXPECT_EQ(kavel->GetClientGoSum(Bstr(client), &text), S_OK);
        return Take(text);
    }

    // The stored quantity of the client's position in the instrument; -1
    // when there is none.
    int32_t Quantity(const char* client, const char* instr)
    {
        CPosition p(KavelFactory());
        p.SetClientID(Id(client));
        p.SetInstr(instr);
        return p.Get(IDXPosition_ClientID_Instr) ? p.GetRecord().Quantity : -1;
    }

    // The book journal's lines of a method.
    static size_t BookLines(const std::string& text, const std::string& method)
    {
        size_t n = 0;
        for (size_t at = text.find("[" + method + "]"); at != std::string::npos;
             at = text.find("[" + method + "]", at + 1))
            ++n;
        return n;
    }

    // Each position the book's UpdatePosition lines leave: client,
    // instrument, quantity.
    struct STrade
    {
        const char* client;
        const char* instr;
        int32_t quantity;
    };
    static constexpr STrade kTrades[] = {
        {"A001", "KIX-6.25", 10},  {"A001", "KIX-6.25M-C112500", -10}, {"A002", "MTL-6.25", 15},
        {"A002", "MTL-9.25", -15}, {"B001", "KIX-6.25M-P107500", 20},
    };
};

TEST_F(ForeignJournalTest, TheBookReplaysWholeIntoAFreshSession)
{
    OpenDemoMarket();
    ASSERT_EQ(ReplayBook(), S_OK) << Error();
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: 61 calls made, 0 failed, 0 skipped, 0 lines ignored"), 1u);
    for (const STrade& t : kTrades)
        EXPECT_EQ(Quantity(t.client, t.instr), t.quantity) << t.client << " " << t.instr;
}

TEST_F(ForeignJournalTest, ItsLinesNamingOtherParticipantsAreRefusedAndCountedInASessionOfOtherRows)
{
    OpenDemoMarket();
    // A firm and a client of the session's own, inserted before the book's,
    // so that the book's record numbers name them; the client's order in
    // the index futures makes its position there.
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    ASSERT_EQ(AddPart(FirmRecord("F9")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("C9", "F9")), S_OK) << Error();
    LONGLONG ordNum = 0;
    ASSERT_EQ(AddOrder("F9", "C9", "KIX-6.25", 1, 2, "110000", &ordNum), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->CalcGO(Bstr("C9"), Bstr("KIX-6.25")), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->Commit(), S_OK) << Error();
    const int64_t f9 = Id("F9");
    const int64_t c9 = Id("C9");
    const std::vector<std::string> firmRows = RowsOf(f9);
    const std::vector<std::string> clientRows = RowsOf(c9);
    const std::string clientGo = ClientGoSum("C9");
    ASSERT_EQ(Quantity("C9", "KIX-6.25"), 0);
    const std::string journalBefore = JournalText();

    logged.clear();
    ASSERT_EQ(ReplayBook(), S_OK) << Error();

    // Every UpdatePosition line of the book names a client by the number of
    // another participant of this session: each is refused, naming both, and
    // counted among the failed; its line stays in the session's journal.
    const std::string book = [] {
        std::ifstream in(kBook, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    const size_t updates = BookLines(book, "UpdatePosition");
    ASSERT_EQ(updates, 5u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: 61 calls made, 5 failed, 0 skipped, 0 lines ignored"), 1u);
    EXPECT_EQ(LoggedCount("[UpdatePosition] failed - 0x80004005: UpdatePosition::Part [" + std::to_string(c9) +
                          "] is C9, not A001 (part [" + std::to_string(Id("A001")) + "])."),
              2u);
    EXPECT_EQ(LoggedCount("] failed - "), updates);
    EXPECT_EQ(BookLines(JournalText().substr(journalBefore.size()), "UpdatePosition"), updates);

    // No row of the session's own firm and client changed, nor its GO.
    EXPECT_EQ(RowsOf(f9), firmRows);
    EXPECT_EQ(RowsOf(c9), clientRows);
    EXPECT_EQ(ClientGoSum("C9"), clientGo);
    // The book's clients keep the positions their orders made, and none of
    // the trades.
    for (const STrade& t : kTrades)
        EXPECT_EQ(Quantity(t.client, t.instr), 0) << t.client << " " << t.instr;
}

} // namespace
