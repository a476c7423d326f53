// A book whose failed call could not be undone: the main object refuses
// every later call at its connection check, with the holder's refusal as
// error information, before the call's journal line, so that a recovery
// replays no call that was never made. DeInit still works, and the next
// Init gives a book that takes calls again.
#include <functional>
#include <string>
#include <vector>

#include "KavelFixture.h"

namespace
{

using namespace kavel_test;

class UntrustedBookTest : public KavelTest
{
protected:
    // A call of the holder that writes a participant, then begins a
    // transaction on "tq4db" under the call's mark and fails: the table
    // library refuses to undo to a mark set before the open transaction.
    void BreakTheBook()
    {
        EXPECT_FALSE(kavel->m_holder.GuardedChange([](COleGoDisp& d) {
            d.InsertPart(dispatcher_test::ClientRecord("CL9", "FIRM"));
            COleGoDispTestAccess::Connection(d).BeginTransaction();
            throw tq4base::CQ9Error("The work failed.", 0u);
        }));
        ASSERT_TRUE(kavel->m_holder.Untrusted());
    }
};

TEST_F(UntrustedBookTest, EveryCallIsRefusedBeforeItsJournalLineUntilDeInit)
{
    OpenMarket();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("CL1", "FIRM")), S_OK) << Error();
    BreakTheBook();
    ASSERT_FALSE(HasFatalFailure());
    const std::string refusal = kavel->m_holder.Refusal();
    EXPECT_EQ(refusal.rfind("The book cannot be trusted: the undo of a failed call failed (", 0), 0u) << refusal;
    const std::vector<std::string> journaled = JournalLines();
    logged.clear();

    BSTR text = nullptr;
    LONGLONG id = 0;
    IOlePartCol* parts = reinterpret_cast<IOlePartCol*>(0x1);
    const struct
    {
        const char* name;
        std::function<HRESULT()> call;
    } cases[] = {
        {"InsertPart", [&] { return AddPart(dispatcher_test::ClientRecord("CL2", "FIRM")); }},
        {"InsertPosition", [&] { return AddPosition("CL1", "F1", 2, "100"); }},
        {"InsertOrder", [&] { return AddOrder("FIRM", "CL1", "F1", 1, 1, "99", &id); }},
        {"CalcGO", [&] { return kavel->CalcGO(Bstr("CL1"), Bstr("F1")); }},
        {"FastCalcBCAll", [&] { return kavel->FastCalcBCAll(); }},
        {"Clear", [&] { return kavel->Clear(Bstr("Order")); }},
        {"SetFutDiscount", [&] { return kavel->SetFutDiscount(Bstr("CL1"), 0); }},
        {"BeginTrans", [&] { return kavel->BeginTrans(); }},
        {"Commit", [&] { return kavel->Commit(); }},
        {"Rollback", [&] { return kavel->Rollback(); }},
        {"GetInstrumentParameters", [&] { return kavel->GetInstrumentParameters(); }},
        {"GetPartsAll", [&] { return kavel->GetPartsAll(&parts); }},
        {"GetClientGO", [&] { return kavel->GetClientGO(&text); }},
        {"GetClientId", [&] { return kavel->GetClientId(Bstr("CL1"), &id); }},
        {"GetEdgeCoeff", [&] { return kavel->GetEdgeCoeff(&text); }},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.call(), DISP_E_EXCEPTION) << c.name;
        EXPECT_EQ(Error(), refusal) << c.name;
    }
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(parts, reinterpret_cast<IOlePartCol*>(0x1));
    EXPECT_EQ(JournalLines(), journaled);
    // The holder logged the refusal once, when the undo failed.
    EXPECT_EQ(OwnLogTexts(2), std::vector<std::string>());

    ASSERT_EQ(kavel->DeInit(), S_OK) << Error();
    EXPECT_FALSE(kavel->m_holder.Untrusted());
    OpenMarket();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
    EXPECT_EQ(kavel->BeginTrans(), S_OK) << Error();
    EXPECT_EQ(kavel->Commit(), S_OK) << Error();
    EXPECT_EQ(JournalLines().back(), "[Commit]");
}

} // namespace
