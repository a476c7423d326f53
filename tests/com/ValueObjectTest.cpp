// The property kinds of the value objects, called early-bound: texts and
// their cuts, numbers as text, decimals, dates, the risk row text, the GO
// texts, the fixed answers, and the objects' COM identity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ComTestSupport.h"
#include "com/ComDataClasses.h"
#include "com/ValueObjects.h"
#include "tests/support/CommaLocale.h"

using namespace comtest;

namespace
{

// A value object for the scope of a test.
template <class T>
class Obj
{
public:
    // Wraps T::New() and releases once at scope end. Copying is deleted so that release cannot
    // happen twice. A reference left over is caught by the fixture's lock count check.
    Obj() : m_p(T::New()) {}
    ~Obj() { m_p->Release(); }
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p;
};

// A text property through the object's interface I.
template <class O, class I>
std::string GetText(O* object, HRESULT (I::*get)(BSTR*), HRESULT expected = S_OK)
{
    I* itf = object;
    // Null before the call, so a getter that writes nothing gives Take a null. Later checks expect
    // that to read as "<null>".
    BSTR b = nullptr;
    // EXPECT, so the text is still returned and checked after a wrong result.
    EXPECT_EQ((itf->*get)(&b), expected);
    return Take(b);
}

class ValueObjectTest : public ::testing::Test
{
protected:
    // The module lock count at start must be back by the end. Every object a test creates must
    // therefore be fully released.
    void SetUp() override { m_locks = ComModuleLockCount().GetLockCount(); }
    void TearDown() override { EXPECT_EQ(ComModuleLockCount().GetLockCount(), m_locks); }
    LONG m_locks = 0;
};

TEST_F(ValueObjectTest, ANewOrderHoldsTheRecordsInitialState)
{
    Obj<COleOrder> order;
    LONGLONG ordNum = -1;
    EXPECT_EQ(order->get_OrdNum(&ordNum), S_OK);
    EXPECT_EQ(ordNum, 0);
    // A fresh record's text field is empty, and the price shows the decimal format's five places.
    EXPECT_EQ(GetText(order.get(), &IOleOrder::get_Firm), "");
    LONG quantity = -1;
    EXPECT_EQ(order->get_Quantity(&quantity), S_OK);
    EXPECT_EQ(quantity, 0);
    EXPECT_EQ(GetText(order.get(), &IOleOrder::get_Price), "0.00000");
    EXPECT_EQ(GetText(order.get(), &IOleOrder::get_OrdNum_AsString), "0");
}

TEST_F(ValueObjectTest, TextPutsAreCutToTheFieldWidthWithTheLengthError)
{
    Obj<COlePart> part;
    // Seven characters fit. Eight give DISP_E_EXCEPTION with a description, and the old value
    // stays.
    EXPECT_EQ(part->put_Firm(Bstr("FIRM001")), S_OK);
    EXPECT_EQ(GetText(part.get(), &IOlePart::get_Firm), "FIRM001");

    // Clears any earlier error info, so the description read next belongs to this put.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(part->put_Firm(Bstr("FIRM0012")), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorDescription(), "Length of the 'Firm' property should be less then 8.");
    EXPECT_EQ(GetText(part.get(), &IOlePart::get_Firm), "FIRM001"); // unchanged

    // Kod and Code name one field; the error names the property used.
    EXPECT_EQ(part->put_Kod(Bstr("C1")), S_OK);
    // Writing either name and reading the other shows they share one field.
    EXPECT_EQ(GetText(part.get(), &IOlePart::get_Code), "C1");
    EXPECT_EQ(part->put_Code(Bstr("C2")), S_OK);
    EXPECT_EQ(GetText(part.get(), &IOlePart::get_Kod), "C2");
    EXPECT_EQ(part->put_Kod(Bstr("CLIENT12")), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorDescription(), "Length of the 'Kod' property should be less then 8.");

    Obj<COlePosition> position;
    EXPECT_EQ(position->put_Kod(Bstr("C3")), S_OK);
    EXPECT_EQ(GetText(position.get(), &IOlePosition::get_Code), "C3");
    // Instr takes 25 characters, and 26 are refused in the same way.
    EXPECT_EQ(position->put_Instr(Bstr(std::string(25, 'I').c_str())), S_OK);
    EXPECT_EQ(position->put_Instr(Bstr(std::string(26, 'I').c_str())), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorDescription(), "Length of the 'Instr' property should be less then 26.");
    EXPECT_EQ(GetText(position.get(), &IOlePosition::get_Instr), std::string(25, 'I'));

    // Text in windows-1251 reaches the record as its bytes.
    EXPECT_EQ(part->put_Firm(Bstr(u"\u0424\u0438\u0440\u043C\u0430")), S_OK);
    // The five UTF-16 characters become five single bytes in the record, read raw through
    // GetRecord.
    EXPECT_STREQ(part->GetRecord().Firm, "\xD4\xE8\xF0\xEC\xE0");
}

TEST_F(ValueObjectTest, NumbersAsTextReadAsTheCLibraryReadsThem)
{
    Obj<COleOrder> order;
    struct
    {
        const char* text;
        int64_t stored;
    } cases[] = {
        {"123abc", 123},
        {"abc", 0},
        {"", 0},
        {"  -45", -45},
        {"+7", 7},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each text is read as strtoll would read it. Leading blanks and a sign are accepted,
        // reading stops at the first non-digit, no digits give 0, and too large a value is clamped
        // to the int64 limit. For example, "123abc" stores 123.
        EXPECT_EQ(order->put_OrdNum_AsString(Bstr(c.text)), S_OK);
        LONGLONG v = -1;
        order->get_OrdNum(&v);
        EXPECT_EQ(v, c.stored);
    }
    // A value below the 32-bit range, so the text must carry all 64 bits.
    order->put_OrdNum(-9000000000LL);
    EXPECT_EQ(GetText(order.get(), &IOleOrder::get_OrdNum_AsString), "-9000000000");
    // 64 characters are too many: E_FAIL, nothing changes.
    EXPECT_EQ(order->put_OrdNum_AsString(Bstr(std::string(64, '1').c_str())), E_FAIL);
    EXPECT_EQ(GetText(order.get(), &IOleOrder::get_OrdNum_AsString), "-9000000000");

    // Doubles travel as "%.17g" text.
    Obj<COleFutures> futures;
    EXPECT_EQ(futures->put_Limit(Bstr("0.1")), S_OK);
    // 0.1 has no exact binary form, so 17 significant digits show its error. 1.5 is exact and
    // prints short.
    EXPECT_EQ(GetText(futures.get(), &IOleFutures::get_Limit), "0.10000000000000001");
    EXPECT_EQ(futures->put_Limit(Bstr("1.5")), S_OK);
    EXPECT_EQ(GetText(futures.get(), &IOleFutures::get_Limit), "1.5");
    EXPECT_EQ(futures->put_Limit(Bstr(std::string(64, '2').c_str())), E_FAIL);
    EXPECT_EQ(GetText(futures.get(), &IOleFutures::get_Limit), "1.5");

    // Decimals keep their field's format; a text that is no number fails,
    // leaving the zero the conversion starts from.
    EXPECT_EQ(futures->put_CalcPrice(Bstr("101.25")), S_OK);
    EXPECT_EQ(GetText(futures.get(), &IOleFutures::get_CalcPrice), "101.25000");
    EXPECT_EQ(futures->put_CalcPrice(Bstr("cheap")), E_FAIL);
    // The failed put does not keep 101.25: the field reads as zero.
    EXPECT_EQ(GetText(futures.get(), &IOleFutures::get_CalcPrice), "0.00000");
}

// A put of a double or decimal text: what it returns, what the property
// then holds (it held "7" before), and the reason a refusal leaves.
TEST_F(ValueObjectTest, NumberPutsStoreOnlyWholeFiniteNumbers)
{
    struct Case
    {
        const char* property;
        const char* text;
        HRESULT hr;
        const char* held;
    };
    const Case cases[] = {
        // Doubles: one finite number, blanks around it allowed.
        {"Limit", "250.5", S_OK, "250.5"},
        {"Limit", " -3e2 ", S_OK, "-300"},
        {"Limit", "", S_OK, "0"},
        {"Limit", "1.5abc", E_FAIL, "7"},
        {"Limit", "abc", E_FAIL, "7"},
        {"Limit", "1,5", E_FAIL, "7"},
        {"Limit", "nan", E_FAIL, "7"},
        {"Limit", "inf", E_FAIL, "7"},
        {"Limit", "1e999", E_FAIL, "7"},
        {"MinStepPrice", "0.01", S_OK, "0.01"},
        {"MinStepPrice", "-1e999", E_FAIL, "7"},
        {"MinStepPrice", "NaN", E_FAIL, "7"},
        {"MinStepPrice", "10 rub", E_FAIL, "7"},
        // Decimals: no NaN, nothing beyond the field's range.
        {"Price", "97.5", S_OK, "97.50000"},
        {"Price", "NaN", E_FAIL, "7.00000"},
        {"Price", "nan", E_FAIL, "7.00000"},
        {"Price", "99999999999999999", E_FAIL, "7.00000"},
        {"CalcPrice", "101.25", S_OK, "101.25000"},
        {"CalcPrice", "NaN", E_FAIL, "7.00000"},
        {"CalcPrice", "-99999999999999999", E_FAIL, "7.00000"},
    };
    TakeErrorDescription(); // none left from before
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.property) + " <- '" + c.text + "'");
        // Fresh objects per case, each set to "7" first, so the held value shows whether the put
        // changed anything.
        Obj<COleFutures> futures;
        Obj<COleOrder> order;
        HRESULT hr = E_UNEXPECTED;
        std::string held;
        const std::string property = c.property;
        if (property == "Limit")
        {
            ASSERT_EQ(futures->put_Limit(Bstr("7")), S_OK);
            hr = futures->put_Limit(Bstr(c.text));
            held = GetText(futures.get(), &IOleFutures::get_Limit);
        }
        else if (property == "MinStepPrice")
        {
            ASSERT_EQ(futures->put_MinStepPrice(Bstr("7")), S_OK);
            hr = futures->put_MinStepPrice(Bstr(c.text));
            held = GetText(futures.get(), &IOleFutures::get_MinStepPrice);
        }
        else if (property == "CalcPrice")
        {
            ASSERT_EQ(futures->put_CalcPrice(Bstr("7")), S_OK);
            hr = futures->put_CalcPrice(Bstr(c.text));
            held = GetText(futures.get(), &IOleFutures::get_CalcPrice);
        }
        else
        {
            ASSERT_EQ(order->put_Price(Bstr("7")), S_OK);
            hr = order->put_Price(Bstr(c.text));
            held = GetText(order.get(), &IOleOrder::get_Price);
        }
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(held, c.held);
        const std::string reason = TakeErrorDescription();
        if (c.hr == S_OK)
            EXPECT_EQ(reason, "<none>");
        else
            EXPECT_EQ(reason,
                      "Value of the '" + property + "' property is not a number it can hold: '" + c.text + "'.");
    }
    // A text with bytes that are not printable is shown with them escaped.
    Obj<COleOrder> unprintable;
    // The newline and DEL bytes are shown as uppercase \x escapes, 0x0A and 0x7F.
    EXPECT_EQ(unprintable->put_Price(Bstr("1\n2\x7F")), E_FAIL);
    EXPECT_EQ(TakeErrorDescription(), "Value of the 'Price' property is not a number it can hold: '1\\x0A2\\x7F'.");
    // Too long a text: E_FAIL as before, now with its reason.
    Obj<COleOrder> order;
    EXPECT_EQ(order->put_Price(Bstr(std::string(64, '1').c_str())), E_FAIL);
    EXPECT_EQ(TakeErrorDescription(), "Value of the 'Price' property should be shorter than 64 characters.");
}

TEST_F(ValueObjectTest, NumbersDoNotChangeWithTheProcessLocale)
{
    // Applies a locale whose decimal separator is a comma. Without one the test cannot show
    // anything and is skipped.
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << comma.Why();
    Obj<COleVirtFutures> vf;
    EXPECT_EQ(vf->put_SqrtT(Bstr("0.25")), S_OK);
    EXPECT_EQ(GetText(vf.get(), &IOleVirtFutures::get_SqrtT), "0.25");
    Obj<COleRisk> risk;
    EXPECT_EQ(risk->put_Risk(Bstr("1.5;2.25")), S_OK);
    // Only the first ten characters are checked: the two values put, then the start of the third,
    // a nan.
    EXPECT_EQ(GetText(risk.get(), &IOleRisk::get_Risk).substr(0, 10), "1.5;2.25;n");
}

TEST_F(ValueObjectTest, DatesConvertOrFail)
{
    Obj<COleFutures> futures;
    DATE d = -1.0;
    // On failure the out value is left untouched.
    EXPECT_EQ(futures->get_ExpiredDate(&d), E_FAIL); // the zero date is no date
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(futures->get_ExpiredDate(nullptr), E_POINTER);

    CQ9DateTime t;
    t.Set(2024, 3, 15, 18, 45, 0, 500);
    std::memcpy(static_cast<void*>(&futures->GetRecord().ExpiredDate), &t, sizeof t);
    EXPECT_EQ(futures->get_ExpiredDate(&d), S_OK);
    // 2024-03-15 is day 45366, and 18:45 is 0.78125 of a day. The 500 ms are absent from the
    // expected value, and EXPECT_DOUBLE_EQ allows only a few ULPs, so the milliseconds do not
    // reach the DATE.
    EXPECT_DOUBLE_EQ(d, 45366.0 + (18 * 3600 + 45 * 60) / 86400.0);
    EXPECT_EQ(futures->put_ExpiredDate(1.0), E_NOTIMPL);

    Obj<COleOrder> order;
    // The put returns S_OK, yet the get still fails because the time stays the zero date.
    EXPECT_EQ(order->put_OrderTime(1.0), S_OK); // ignored
    EXPECT_EQ(order->get_OrderTime(&d), E_FAIL);
}

TEST_F(ValueObjectTest, RiskTextHoldsFortyValues)
{
    Obj<COleRisk> risk;
    // A fresh risk row reads as forty zeros joined by ';'.
    std::string zeros = "0";
    for (int i = 1; i < 40; ++i)
        zeros += ";0";
    EXPECT_EQ(GetText(risk.get(), &IOleRisk::get_Risk), zeros);

    EXPECT_EQ(risk->put_Risk(Bstr("1;2;3")), S_OK);
    std::string expected = "1;2;3";
    for (int i = 3; i < 40; ++i)
        expected += ";nan";
    const std::string text = GetText(risk.get(), &IOleRisk::get_Risk);
    EXPECT_EQ(text, expected);
    // The values not given are the quiet NaN whose bits are all ones but the sign.
    uint64_t bits = 0;
    const double v39 = GetRiskValue(risk->GetRecord(), 39);
    std::memcpy(&bits, &v39, sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);

    // Putting the text a get gave gives the same values back.
    for (size_t i = 0; i < 40; ++i)
        SetRiskValue(risk->GetRecord(), i, i * 0.1 - 1.7e-3);
    const std::string all = GetText(risk.get(), &IOleRisk::get_Risk);
    Obj<COleRisk> copy;
    EXPECT_EQ(copy->put_Risk(Bstr(all.c_str())), S_OK);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(GetRiskValue(copy->GetRecord(), i), i * 0.1 - 1.7e-3) << i;

    // An empty text changes nothing; blanks lead, an empty item is 0.0, a
    // final ';' opens no item, items past the 40th are ignored.
    EXPECT_EQ(copy->put_Risk(Bstr("")), S_OK);
    EXPECT_EQ(copy->put_Risk(nullptr), S_OK);
    // After the empty and null puts, the second value is still the one set before.
    EXPECT_EQ(GetRiskValue(copy->GetRecord(), 1), 0.1 - 1.7e-3);
    std::string many = "  4.5;;7;";
    // "  4.5;;7;" gives 4.5, then 0.0 for the empty item, then 7.0. The final ';' opens no fourth
    // item, so item 3 keeps its NaN.
    EXPECT_EQ(copy->put_Risk(Bstr(many.c_str())), S_OK);
    EXPECT_EQ(GetRiskValue(copy->GetRecord(), 0), 4.5);
    EXPECT_EQ(GetRiskValue(copy->GetRecord(), 1), 0.0);
    EXPECT_EQ(GetRiskValue(copy->GetRecord(), 2), 7.0);
    EXPECT_TRUE(std::isnan(GetRiskValue(copy->GetRecord(), 3)));
    many.clear();
    for (int i = 0; i < 45; ++i)
        many += std::to_string(i) + ";";
    // 45 items "0;" through "44;". The 40th item, 39, is the last stored.
    EXPECT_EQ(copy->put_Risk(Bstr(many.c_str())), S_OK);
    EXPECT_EQ(GetRiskValue(copy->GetRecord(), 39), 39.0);
}

TEST_F(ValueObjectTest, GoTextsAreDecimalsOfTheirFormats)
{
    Obj<COleClientGO> client;
    Obj<COleGroupGO> group;
    client->GetRecord().GO = 1234.567891;
    client->GetRecord().RezervOrdPrem = 10.005;
    // The group gets a copy of the client's record, so any difference in the texts comes from the
    // formats alone.
    group->GetRecord() = client->GetRecord();

    // GO shows five places, and RezervGO two places, rounded to 1234.57.
    EXPECT_EQ(GetText(client.get(), &IOleClientGO::get_GO), "1234.56789");
    EXPECT_EQ(GetText(client.get(), &IOleClientGO::get_RezervGO), "1234.57");
    EXPECT_EQ(GetText(client.get(), &IOleClientGO::get_RezervMoney), "10.01");
    EXPECT_EQ(GetText(group.get(), &IOleGroupGO::get_GO), "1234.57");
    EXPECT_EQ(GetText(group.get(), &IOleGroupGO::get_RezervGO), "1234.57");

    // A value that is no number, or too large for 16.5, gives E_FAIL and no text.
    for (double bad : {std::nan(""), 1e20, -HUGE_VAL})
    {
        client->GetRecord().GO = bad;
        group->GetRecord().GO = bad;
        // Every case must return E_FAIL and write no BSTR, so Take sees null.
        EXPECT_EQ(GetText(client.get(), &IOleClientGO::get_GO, E_FAIL), "<null>");
        EXPECT_EQ(GetText(client.get(), &IOleClientGO::get_RezervGO, E_FAIL), "<null>");
        EXPECT_EQ(GetText(group.get(), &IOleGroupGO::get_GO, E_FAIL), "<null>");
    }
}

TEST_F(ValueObjectTest, FixedAnswersAndNullPointers)
{
    // Untouched gets succeed and leave the out value as the caller set it.
    Obj<COleBaseContract> bc;
    // The sentinel is compared by pointer, so any write to the out value would show.
    BSTR sentinel = SysAllocString(u"keep");
    BSTR b = sentinel;
    EXPECT_EQ(bc->get_CurrVolat(&b), S_OK);
    EXPECT_EQ(b, sentinel);
    // A getter that writes nothing accepts even a null pointer.
    EXPECT_EQ(bc->get_FSpreadTemplate(nullptr), S_OK);
    BYTE flag = 77;
    EXPECT_EQ(bc->get_FullSpreadFlag(&flag), S_OK);
    EXPECT_EQ(flag, 77);
    Obj<COleEdgeGO> edge;
    b = sentinel;
    EXPECT_EQ(edge->get_ConstPUT(&b), S_OK);
    EXPECT_EQ(b, sentinel);
    LONGLONG id = 5;
    EXPECT_EQ(edge->get_FirmID(&id), S_OK);
    EXPECT_EQ(id, 5);
    // Returns S_OK for any text.
    EXPECT_EQ(edge->put_Instr(Bstr("anything")), S_OK);
    SysFreeString(sentinel);

    // Not provided: E_NOTIMPL, also for a null pointer.
    Obj<COleExtraRisk> extra;
    // The not-provided answer comes before any pointer check, so a null pointer still gives
    // E_NOTIMPL.
    EXPECT_EQ(extra->get_Code(nullptr), E_NOTIMPL);
    EXPECT_EQ(extra->put_Curve(1), E_NOTIMPL);
    EXPECT_EQ(bc->put_Code(Bstr("BC")), E_NOTIMPL);

    // Every getter that writes refuses a null pointer.
    EXPECT_EQ(bc->get_Code(nullptr), E_POINTER);
    EXPECT_EQ(bc->get_ZR(nullptr), E_POINTER);
    EXPECT_EQ(bc->get_repl_id(nullptr), E_POINTER);
    EXPECT_EQ(bc->get_Rate(nullptr), E_POINTER);
    Obj<COleVirtFutures> vf;
    EXPECT_EQ(vf->get_SubRisk(nullptr), E_POINTER);
    Obj<COlePart> part;
    EXPECT_EQ(part->get_Group(nullptr), E_POINTER);
    Obj<COleRisk> risk;
    EXPECT_EQ(risk->get_Risk(nullptr), E_POINTER);

    // BaseGO and BaseGOSell of an option read the same field.
    Obj<COleOption> option;
    // The value goes into BaseGOSell only, yet both getters show it, with two places.
    Q9BCDIIGetFromStr(&option->GetRecord().BaseGOSell, "250.5");
    EXPECT_EQ(GetText(option.get(), &IOleOption::get_BaseGO), "250.50");
    EXPECT_EQ(GetText(option.get(), &IOleOption::get_BaseGOSell), "250.50");
}

// Every <X>_AsString that shows a field shows the same field as X: with each
// byte of the object's data different, the two read the same number.
template <class T>
void ExpectTwinsShowOneField(const char* coclass, int expectedPairs)
{
    SCOPED_TRACE(coclass);
    Obj<T> o;
    // Byte i gets (i * 37 + 11) mod 256. Because 37 is odd, any 256 consecutive bytes are all
    // different. Two fields at different offsets then read as different numbers, so a twin showing
    // the wrong field fails.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&o->GetData());
    for (size_t i = 0; i < sizeof(typename T::Data); ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);

    int pairs = 0;
    const std::string suffix = "_AsString";
    for (const SPropertyRow& twin : T::kProperties)
    {
        const std::string name = twin.name;
        // Keeps only rows named <X>_AsString whose getter reads a field. The length test skips a
        // bare "_AsString" and keeps the compare offset from going negative.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            twin.get.rule != EPropRule::Field)
            continue;
        // For example, "OrdNum_AsString" gives the base name "OrdNum".
        const std::string base = name.substr(0, name.size() - suffix.size());
        SCOPED_TRACE(name);
        Var number;
        Var text;
        ASSERT_EQ(GetByName(o.get(), base.c_str(), &number.v).hr, S_OK);
        ASSERT_EQ(GetByName(o.get(), name.c_str(), &text.v).hr, S_OK);
        ASSERT_EQ(number.v.vt, VT_I8);
        ASSERT_EQ(text.v.vt, VT_BSTR);
        // The text is copied before Take, because Take consumes its argument and the Var still
        // owns the original.
        EXPECT_EQ(Take(SysAllocString(text.v.bstrVal)), std::to_string(number.v.llVal));
        ++pairs;
    }
    // The count shows the filter found every expected pair, not just none.
    EXPECT_EQ(pairs, expectedPairs);
}

TEST_F(ValueObjectTest, EachAsStringTwinShowsItsNumbersField)
{
    // The three keys, and the classes' own 64-bit numbers.
    ExpectTwinsShowOneField<COleBaseContract>("COleBaseContract", 3);
    ExpectTwinsShowOneField<COleFutures>("COleFutures", 3);
    ExpectTwinsShowOneField<COleVirtFutures>("COleVirtFutures", 3);
    ExpectTwinsShowOneField<COleOption>("COleOption", 3);
    ExpectTwinsShowOneField<COlePart>("COlePart", 4);
    ExpectTwinsShowOneField<COleOrder>("COleOrder", 7);
    ExpectTwinsShowOneField<COlePosition>("COlePosition", 8);
    ExpectTwinsShowOneField<COleClientGO>("COleClientGO", 4);
    ExpectTwinsShowOneField<COleGroupGO>("COleGroupGO", 4);
    ExpectTwinsShowOneField<COlePoint>("COlePoint", 4);
    ExpectTwinsShowOneField<COleRisk>("COleRisk", 4);
}

TEST_F(ValueObjectTest, ObjectsAnswerForTheirInterfacesAndErrorInfo)
{
    for (const SComClassInfo& c : ComDataClasses())
    {
        SCOPED_TRACE(c.name);
        IUnknown* unknown = nullptr;
        // The class is created without an outer object, asking for IUnknown.
        ASSERT_EQ(c.createInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        const IID& iid = *c.dispInterface().iid;
        void* p = nullptr;
        EXPECT_EQ(unknown->QueryInterface(iid, &p), S_OK);
        // Each successful QueryInterface added a reference, released here.
        static_cast<IUnknown*>(p)->Release();
        EXPECT_EQ(unknown->QueryInterface(IID_IDispatch, &p), S_OK);
        static_cast<IUnknown*>(p)->Release();
        EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
        // A failed QueryInterface must set the out pointer to null, as COM requires.
        EXPECT_EQ(p, nullptr);

        ISupportErrorInfo* support = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
        // Error info is supported only for the class's own dispinterface. IDispatch gives S_FALSE.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        support->Release();
        // A count of 0 shows that every reference taken above was given back.
        EXPECT_EQ(unknown->Release(), 0u);
    }
    EXPECT_EQ(ComDataClasses().size(), 27u);
}

} // namespace
