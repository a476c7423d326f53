// The entity pattern: binding, record operations, copies, text fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ModelSession.h"
#include "model/Instruments.h"
#include "model/Part.h"
#include "model/PartGO.h"
#include "model/Risk.h"

namespace
{

using model_test::CFactoryWithoutTable;
using model_test::ErrorOf;
using model_test::ModelTest;

const std::pair<std::string, uint32_t> kNotInitialized{"Object is not initialized", 3u};

// An 8-byte field keeps at most 7 characters. SetTextField stops at the width or at an embedded
// zero and zeroes every byte after the stored text, so none of the 'x' fill may remain. For
// example, "ABCDEFGHIJ" in char[8] becomes "ABCDEFG" with field[7] set to 0.
TEST(RecordText, SetCutsToWidthAndZeroesTheRest)
{
    struct Case
    {
        std::string value;
        std::string stored;
    } cases[] = {
        {"", ""},
        {"ABC", "ABC"},
        {"ABCDEFG", "ABCDEFG"},
        {"ABCDEFGHIJ", "ABCDEFG"},
        {std::string("AB\0CD", 5), "AB"},
        {"\xC0\xC1\xFF\xFF\xFF\xFF\xFF\xFF", "\xC0\xC1\xFF\xFF\xFF\xFF\xFF"},
    };
    for (const Case& c : cases)
    {
        char field[8];
        // The field is filled with 'x' first so that the loop below catches any byte the setter
        // leaves untouched.
        std::memset(field, 'x', sizeof(field));
        SetTextField(field, c.value);
        EXPECT_EQ(GetTextField(field), c.stored);
        // For "AB\0CD" this checks bytes 2 to 7, so the "CD" after the embedded zero must not be
        // stored.
        for (size_t i = c.stored.size(); i < sizeof(field); ++i)
            EXPECT_EQ(field[i], 0) << "byte " << i << " of '" << c.stored << "'";
    }
    char code[26];
    // A 26-byte field takes 25 characters, so the trailing 'R' is dropped.
    SetTextField(code, std::string(25, 'Q') + "R");
    EXPECT_EQ(GetTextField(code), std::string(25, 'Q'));
    SetTextFieldMax(code);
    // SetTextFieldMax fills the field with the largest key string for its width.
    EXPECT_EQ(GetTextField(code), MaxKeyString25);
    EXPECT_EQ(MaxKeyString7, std::string(7, '\xFF'));
    EXPECT_TRUE(MinKeyString.empty());
}

TEST(RecordText, SharedCodeAccessors)
{
    SPartStruct part;
    SetTextField(part.Firm, "FIRM1");
    SetTextField(part.Code, "CLI1");
    // The free GetCodeString for SPartStruct returns Firm, while CPart::GetCodeString returns
    // Code, so the two read different fields.
    EXPECT_EQ(GetCodeString(part), "FIRM1");
    CPart p(nullptr);
    p.SetRecord(part);
    EXPECT_EQ(p.GetCodeString(), "CLI1");
    EXPECT_EQ(p.GetFirmString(), "FIRM1");

    SBaseContractStruct bc;
    SetTextField(bc.Code, "BC");
    SetTextField(bc.CodeMCS, "MCS");
    EXPECT_EQ(GetCodeString(bc), "BC");
    EXPECT_EQ(GetCodeMCSOrCodeRF(bc), "MCS");
    SOptionStruct opt;
    SetTextField(opt.CodeVF, "VF");
    EXPECT_EQ(GetCodeBCOrCodeVF(opt), "VF");
    SMoneyCalcOrderStruct mco;
    SetTextField(mco.Client, "CLIENT99");
    // "CLIENT99" comes back as "CLIENT9", so the Client field keeps seven characters.
    EXPECT_EQ(GetCodeString(mco), "CLIENT9");
}

// An entity is unbound in two ways: its factory lacks the part table, or its factory is null.
// Either way every table call must raise kNotInitialized, while the in-memory record still works.
TEST_F(ModelTest, UnboundEntityRefusesEveryTableOperation)
{
    CFactoryWithoutTable noPart(f, TBL_PART);
    CPart unbound(&noPart);
    CPart nullFactory(nullptr);
    for (CPart* p : {&unbound, &nullFactory})
    {
        EXPECT_FALSE(p->IsBound());
        EXPECT_EQ(ErrorOf([&] { p->Get(IDXPart_ID_U); }), kNotInitialized);
        EXPECT_EQ(ErrorOf([&] { p->Insert(); }), kNotInitialized);
        EXPECT_EQ(ErrorOf([&] { p->Update(IDXPart_ID_U); }), kNotInitialized);
        EXPECT_EQ(ErrorOf([&] { p->Delete(IDXPart_ID_U); }), kNotInitialized);
        EXPECT_EQ(ErrorOf([&] { p->FindByCode("X"); }), kNotInitialized);
        // The record still works.
        p->SetCode("ABC");
        EXPECT_EQ(p->GetCodeString(), "ABC");
        p->Clear();
        EXPECT_EQ(p->GetCodeString(), "");
    }
    // No call reached the table, so the table stays empty.
    EXPECT_EQ(RowCount(TBL_PART), 0u);
}

// Insert gives the row a nonzero ReplID. Other entities then find the row by ID and by code, and
// Update through the ID index writes the changed FirmID back.
TEST_F(ModelTest, RecordOperationsRoundTrip)
{
    CPart a(f);
    EXPECT_TRUE(a.IsBound());
    a.SetFirm("F1");
    a.SetCode("C1");
    a.SetFirmID(7);
    a.Insert();
    const int64_t id = a.GetReplID();
    EXPECT_NE(id, 0);

    CPart b(f);
    EXPECT_TRUE(b.FindByID(id));
    EXPECT_EQ(b.GetCodeString(), "C1");
    EXPECT_EQ(b.GetFirmID(), 7);

    b.SetFirmID(8);
    b.Update(IDXPart_ID_U);
    CPart c(f);
    ASSERT_TRUE(c.FindByCode("C1"));
    EXPECT_EQ(c.GetFirmID(), 8);
    EXPECT_EQ(c.GetReplID(), id);

    c.Delete(IDXPart_ID_U);
    EXPECT_FALSE(CPart(f).FindByID(id));
    // Deleting again is no error; updating a row that is gone is.
    EXPECT_NO_THROW(c.Delete(IDXPart_ID_U));
    // A second Delete of the gone row is accepted silently. Update of a row that no longer exists
    // raises an error with code 0x8006.
    const auto err = ErrorOf([&] { c.Update(IDXPart_ID_U); });
    EXPECT_EQ(err.second, 0x8006u);
    EXPECT_EQ(RowCount(TBL_PART), 0u);
}

// A failed find keeps the key values the call set, cut to seven characters, instead of clearing
// them. Other fields are handled per entity: the part's ReplID stays 0, but the base contract's
// ReplAct becomes -1 after a miss.
TEST_F(ModelTest, NotFoundKeepsTheKeyValues)
{
    CPart p(f);
    p.SetReplID(0);
    EXPECT_FALSE(p.FindByFirmCode("FIRMXXXXX", "CODEYYYYY"));
    EXPECT_EQ(p.GetFirmString(), "FIRMXXX");
    EXPECT_EQ(p.GetCodeString(), "CODEYYY");
    EXPECT_EQ(p.GetReplID(), 0);

    CBaseContract bc(f);
    bc.SetReplAct(5);
    EXPECT_FALSE(bc.FindByCode("NONE"));
    EXPECT_EQ(bc.GetReplAct(), -1);
    EXPECT_EQ(bc.GetCodeString(), "NONE");
}

TEST_F(ModelTest, CopiesShareTheTableAndOutliveEachOther)
{
    CPart original(f);
    original.SetCode("C1");
    {
        CPart copy(original);
        // Copy construction shares the table handle and copies the record.
        EXPECT_EQ(copy.GetTableHandle(), original.GetTableHandle());
        EXPECT_EQ(copy.GetCodeString(), "C1");
        copy.Insert();
        CPart assigned(nullptr);
        assigned = copy;
        EXPECT_TRUE(assigned.IsBound());
        // Assignment binds the target and carries over the ReplID that the copy's Insert set.
        EXPECT_EQ(assigned.GetReplID(), copy.GetReplID());
    }
    // The copies are gone; the original is still bound and the table open.
    original.SetCode("C2");
    EXPECT_NO_THROW(original.Insert());
    // Two rows now exist: C1 inserted by the copy and C2 by the original.
    EXPECT_EQ(RowCount(TBL_PART), 2u);
}

// On a new record, Save inserts and sets ReplID. On a record read with Get, Save updates in place,
// so the row count stays at 1.
TEST_F(ModelTest, SaveInsertsNewRowsAndUpdatesStoredOnes)
{
    CRisk r(f);
    r.SetOwnerID(11);
    r.SetType(3);
    r.PutRisk(0, 1.5);
    r.Save();
    const int64_t id = r.GetReplID();
    ASSERT_NE(id, 0);
    EXPECT_EQ(RowCount(TBL_RISK), 1u);

    CRisk s(f);
    s.SetReplID(id);
    ASSERT_TRUE(s.Get(IDXRisk_ID_U));
    EXPECT_EQ(s.GetRisk(0), 1.5);
    s.PutRisk(0, 2.5);
    s.Save();
    EXPECT_EQ(RowCount(TBL_RISK), 1u);
    CRisk t(f);
    t.SetReplID(id);
    ASSERT_TRUE(t.Get(IDXRisk_ID_U));
    EXPECT_EQ(t.GetRisk(0), 2.5);
}

} // namespace
