// Every property of every value object, late-bound through IDispatch on an
// object made by its class factory: name, DISPID, type, and what its get and
// put do, against the interface tables written out here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ComTestSupport.h"
#include "com/ClassIds.h"
#include "com/ComDataClasses.h"

using namespace comtest;

namespace
{

// get: F a field, N not provided, U untouched, 0 zero (text "0" or value 0),
// E empty text. put: F a field, N not provided, I ignored, - no put.
struct SExpect
{
    // The property name as IdOf resolves it and as GetByName and PutByName call it.
    const char* name;
    // The DISPID that IdOf must give for the name; the tables skip some numbers, so the ids are
    // not consecutive within a class.
    DISPID id;
    // The type a get must answer with under 'F' and '0'; VT_DATE instead sends both the get and
    // the put down their own date branches.
    VARTYPE vt;
    // One of the get letters above; the switch in the test has a case for each of them, and any
    // other letter checks nothing.
    char get;
    // One of the put letters above; '-' also counts the property as one interface member instead
    // of two.
    char put;
};

// Short names so that each property fits on one table line.
constexpr VARTYPE I8 = VT_I8, I4 = VT_I4, UI1 = VT_UI1, S = VT_BSTR, D = VT_DATE;

// The six repl rows, DISPIDs 1 to 6, with a field behind every get and no put, shared by the
// tables that begin with KEYS; the last row's odd braces are still one SExpect in the same list.
#define KEYS                                                                                                           \
    {"repl_id", 1, I8, 'F', 'N'}, {"repl_rev", 2, I8, 'F', 'N'}, {"repl_act", 3, I8, 'F', 'N'},                        \
        {"repl_id_AsString", 4, S, 'F', 'N'}, {"repl_rev_AsString", 5, S, 'F', 'N'},                                   \
    {                                                                                                                  \
        "repl_act_AsString", 6, S, 'F', 'N'                                                                            \
    }

// For example, the member count here is the six KEYS rows at two members each (12), sixteen rows
// with a put (32) and three get-only rows (3): 47.
const std::vector<SExpect> kBaseContract = {
    KEYS,
    {"Code", 7, S, 'F', 'N'},
    {"CodeMCS", 8, S, 'F', 'N'},
    {"VolatNum", 9, UI1, 'F', 'N'},
    {"ZR", 0xa, S, '0', 'I'},
    {"ZL", 0xb, S, '0', 'I'},
    {"PointsNum", 0xc, UI1, 'F', 'N'},
    {"FSpreadTemplate", 0xe, S, 'U', 'N'},
    {"SprQuant", 0xf, S, 'U', 'N'},
    {"SpreadStep", 0x10, UI1, 'U', 'N'},
    {"SubRiskStep", 0x11, S, 'F', 'F'},
    {"FullSpreadFlag", 0x12, UI1, 'U', 'N'},
    {"OverLimitOptionsGODecreaseRateControl", 0x14, S, '0', 'I'},
    {"Is_pct", 0x15, UI1, 'F', 'N'},
    {"Rate", 0x16, S, 'F', 'N'},
    {"CurrVolat", 0x17, S, 'U', 'N'},
    {"IsUSDContract", 0x18, UI1, 'F', 'N'},
    {"USDRateRadius", 0x19, S, 'F', '-'},
    {"ShortOptionMinimumCharge", 0x1a, S, 'F', '-'},
    {"EdgeCoeff", 0x1b, S, 'F', '-'},
};

// ExpiredDate is a date with 'F', so on a fresh object its get must fail with E_FAIL, and its put,
// being 'N', must fail.
const std::vector<SExpect> kFutures = {
    KEYS,
    {"Code", 7, S, 'F', 'N'},
    {"CodeBC", 8, S, 'F', 'N'},
    {"Limit", 9, S, 'F', 'F'},
    {"CalcPrice", 0xa, S, 'F', 'F'},
    {"SpreadAspect", 0xb, UI1, 'F', 'F'},
    {"MinStepPrice", 0xc, S, 'F', 'F'},
    {"BaseGO", 0xd, S, 'F', 'N'},
    {"ExpiredDate", 0xe, D, 'F', 'N'},
    {"MinStep", 0xf, S, 'F', 'N'},
    {"Spot", 0x10, UI1, 'F', 'N'},
    {"RealCalcPrice", 0x11, S, 'F', 'N'},
    {"SubRisk", 0x12, UI1, 'F', 'N'},
    {"Lot", 0x13, I4, 'F', 'N'},
};

// SubRisk reads zero on a new object here, while the same name in kFutures is a field.
const std::vector<SExpect> kVirtFutures = {
    KEYS,
    {"Code", 7, S, 'F', 'N'},
    {"CodeRF", 8, S, 'F', 'N'},
    {"NetPositive", 9, UI1, 'F', 'F'},
    {"SubRisk", 0xa, UI1, '0', 'N'},
    {"VolatRange", 0xb, S, 'F', 'F'},
    {"SqrtT", 0xc, S, 'F', 'F'},
    {"MinGOLow", 0xd, S, '0', 'I'},
    {"AddGO", 0xe, S, '0', 'I'},
    {"MaxAddRisk", 0xf, S, 'F', 'N'},
    {"A", 0x10, S, 'F', 'F'},
    {"B", 0x11, S, 'F', 'F'},
    {"C", 0x12, S, 'F', 'F'},
    {"D", 0x13, S, 'F', 'F'},
    {"E", 0x14, S, 'F', 'F'},
    {"ExpiredDate", 0x15, D, 'F', 'N'},
    {"FuturesType", 0x16, UI1, 'F', 'N'},
    {"UseNullVolat", 0x17, UI1, 'F', 'N'},
    {"S", 0x18, S, 'F', 'F'},
};

// IsOut and MinGO read zero, and a put to either answers S_OK without changing them.
const std::vector<SExpect> kOption = {
    KEYS,
    {"Code", 7, S, 'F', 'N'},
    {"CodeVF", 8, S, 'F', 'N'},
    {"Strike", 9, S, 'F', 'N'},
    {"OptType", 0xa, UI1, 'F', 'N'},
    {"IsOut", 0xb, UI1, '0', 'I'},
    {"BaseGO", 0xc, S, 'F', 'N'},
    {"BaseGOSell", 0xd, S, 'F', 'N'},
    {"BaseGOBuy", 0xe, S, 'F', 'N'},
    {"SynthBaseGO", 0xf, S, 'F', 'N'},
    {"MinGO", 0x10, S, '0', 'I'},
    {"CalcOptPrice", 0x11, S, 'F', 'F'},
};

// Group and GroupID_AsString read as an empty text that is not null, and a put of "12" leaves them
// so.
const std::vector<SExpect> kPart = {
    KEYS,
    {"Firm", 7, S, 'F', 'F'},
    {"Group", 8, S, 'E', 'I'},
    {"Code", 9, S, 'F', 'F'},
    {"Kod", 0xa, S, 'F', 'F'},
    {"FirmID", 0xb, I8, 'F', 'F'},
    {"FirmID_AsString", 0xc, S, 'F', 'F'},
    {"GroupID", 0xd, I8, '0', 'I'},
    {"GroupID_AsString", 0xe, S, 'E', 'I'},
};

// OrderTime is the one date whose put is ignored, so its put of a date must answer S_OK, unlike
// ExpiredDate's.
const std::vector<SExpect> kOrder = {
    KEYS,
    {"OrdNum", 7, I8, 'F', 'F'},
    {"Status", 8, I4, '0', 'I'},
    {"OrderTime", 9, D, 'F', 'I'},
    {"UserName", 0xa, S, 'E', 'I'},
    {"Firm", 0xb, S, 'F', 'F'},
    {"FirmID", 0xc, I8, 'F', 'N'},
    {"FirmID_AsString", 0xd, S, 'F', 'N'},
    {"GroupID", 0xe, I8, '0', 'N'},
    {"GroupID_AsString", 0xf, S, 'E', 'N'},
    {"Client", 0x10, S, 'F', 'F'},
    {"ClientID", 0x11, I8, 'F', 'N'},
    {"ClientID_AsString", 0x12, S, 'F', 'N'},
    {"Direction", 0x13, UI1, 'F', 'F'},
    {"Instr", 0x14, S, 'F', 'F'},
    {"BCID", 0x15, I8, '0', 'I'},
    {"BCID_AsString", 0x16, S, 'E', 'I'},
    {"FID", 0x17, I8, 'F', 'F'},
    {"FID_AsString", 0x18, S, 'F', 'F'},
    {"VFID", 0x19, I8, '0', 'I'},
    {"VFID_AsString", 0x1a, S, 'E', 'I'},
    {"Quantity", 0x1b, I4, 'F', 'F'},
    {"Price", 0x1c, S, 'F', 'F'},
    {"Parent", 0x1d, I8, '0', 'I'},
    {"Parent_AsString", 0x1e, S, 'E', 'I'},
    {"TrStatus", 0x1f, UI1, 'U', 'N'},
    {"PrevQuantity", 0x20, I4, '0', 'N'},
    {"OrdNum_AsString", 0x21, S, 'F', 'F'},
};

// Every row but GroupID and the BC, F and VF ids can be both read and written.
const std::vector<SExpect> kPosition = {
    KEYS,
    {"Kod", 7, S, 'F', 'F'},
    {"ClientID", 8, I8, 'F', 'F'},
    {"ClientID_AsString", 9, S, 'F', 'F'},
    {"GroupID", 0xa, I8, '0', 'I'},
    {"GroupID_AsString", 0xb, S, 'E', 'I'},
    {"FirmID", 0xc, I8, 'F', 'F'},
    {"FirmID_AsString", 0xd, S, 'F', 'F'},
    {"Instr", 0xe, S, 'F', 'F'},
    {"BCID", 0xf, I8, 'F', 'N'},
    {"BCID_AsString", 0x10, S, 'F', 'N'},
    {"FID", 0x11, I8, 'F', 'N'},
    {"FID_AsString", 0x12, S, 'F', 'N'},
    {"VFID", 0x13, I8, 'F', 'N'},
    {"VFID_AsString", 0x14, S, 'F', 'N'},
    {"Quantity", 0x15, I4, 'F', 'F'},
    {"BuyingOrdNum", 0x16, I4, 'F', 'F'},
    {"SellingOrdNum", 0x17, I4, 'F', 'F'},
    {"WAPrice", 0x18, S, 'F', 'F'},
    {"Code", 0x19, S, 'F', 'F'},
};

// Every property past the keys is read-only in the sense of 'N': its get gives a field, and its
// put fails with E_NOTIMPL.
const std::vector<SExpect> kClientGO = {
    KEYS,
    {"ClientID", 7, I8, 'F', 'N'},
    {"ClientID_AsString", 8, S, 'F', 'N'},
    {"Instr", 9, S, 'F', 'N'},
    {"GO", 0xa, S, 'F', 'N'},
    {"RezervGO", 0xb, S, 'F', 'N'},
    {"RezervMoney", 0xc, S, 'F', 'N'},
};

// The same as kClientGO, with PartID in place of ClientID.
const std::vector<SExpect> kGroupGO = {
    KEYS,
    {"PartID", 7, I8, 'F', 'N'},
    {"PartID_AsString", 8, S, 'F', 'N'},
    {"Instr", 9, S, 'F', 'N'},
    {"GO", 0xa, S, 'F', 'N'},
    {"RezervGO", 0xb, S, 'F', 'N'},
    {"RezervMoney", 0xc, S, 'F', 'N'},
};

// Only the two edge risks read zero; the rest are fields with no put.
const std::vector<SExpect> kPoint = {
    KEYS,
    {"OwnerID", 7, I8, 'F', 'N'},
    {"OwnerID_AsString", 8, S, 'F', 'N'},
    {"OwnerType", 9, UI1, 'F', 'N'},
    {"Instr", 0xa, S, 'F', 'N'},
    {"Curve", 0xb, UI1, 'F', 'N'},
    {"SpreadAspect", 0xc, UI1, 'F', 'N'},
    {"Count", 0xd, UI1, 'F', 'N'},
    {"SubPointsCount", 0xe, UI1, 'F', 'N'},
    {"LoOverRisk", 0xf, S, 'F', 'N'},
    {"HiOverRisk", 0x10, S, 'F', 'N'},
    {"LEdgeRisk", 0x11, S, '0', 'I'},
    {"REdgeRisk", 0x12, S, '0', 'I'},
};

// Risk is the only property here that a put changes.
const std::vector<SExpect> kRisk = {
    KEYS,
    {"OwnerID", 7, I8, 'F', 'N'},
    {"OwnerID_AsString", 8, S, 'F', 'N'},
    {"RowNum", 9, UI1, 'F', 'N'},
    {"Type", 0xa, UI1, 'F', 'N'},
    {"Risk", 0xb, S, 'F', 'F'},
};

// This table spells out its own key rows because here even the repl keys have neither a get nor a
// put.
const std::vector<SExpect> kExtraRisk = {
    {"repl_id", 1, I8, 'N', 'N'},
    {"repl_rev", 2, I8, 'N', 'N'},
    {"repl_act", 3, I8, 'N', 'N'},
    {"repl_id_AsString", 4, S, 'N', 'N'},
    {"repl_rev_AsString", 5, S, 'N', 'N'},
    {"repl_act_AsString", 6, S, 'N', 'N'},
    {"Code", 7, S, 'N', 'N'},
    {"Curve", 8, UI1, 'N', 'N'},
    {"Count", 9, UI1, 'N', 'N'},
    {"SubPointsCount", 0xa, UI1, 'N', 'N'},
    {"LoOverRisk", 0xb, S, 'N', 'N'},
    {"HiOverRisk", 0xc, S, 'N', 'N'},
    {"LoOverTPrice", 0xd, S, 'N', 'N'},
    {"HiOverTPrice", 0xe, S, 'N', 'N'},
};

// Every get must only succeed, with its value unchecked, and every put must answer S_OK but leave
// the value not showing 12.
const std::vector<SExpect> kEdgeGO = {
    {"repl_id", 1, I8, 'U', 'I'},          {"repl_rev", 2, I8, 'U', 'I'},
    {"repl_act", 3, I8, 'U', 'I'},         {"repl_id_AsString", 4, S, 'U', 'I'},
    {"repl_rev_AsString", 5, S, 'U', 'I'}, {"repl_act_AsString", 6, S, 'U', 'I'},
    {"FirmID", 7, I8, 'U', 'I'},           {"FirmID_AsString", 8, S, 'U', 'I'},
    {"ClientID", 9, I8, 'U', 'I'},         {"ClientID_AsString", 0xa, S, 'U', 'I'},
    {"Instr", 0xb, S, 'U', 'I'},           {"ConstPUT", 0xc, S, 'U', 'I'},
    {"ConstCALL", 0xd, S, 'U', 'I'},
};

// One test instance: a class and the table its interface must match.
struct SClassCase
{
    // Matched by FindClass against the registered class names, and also used as the instance's
    // test name.
    const char* coclass;
    // Points at one of the tables above, which outlive every test.
    const std::vector<SExpect>* properties;
};

// Each entry becomes one instantiated test, so the names must differ and be valid test names.
const SClassCase kClasses[] = {
    {"COleBaseContract", &kBaseContract},
    {"COleFutures", &kFutures},
    {"COleVirtFutures", &kVirtFutures},
    {"COleOption", &kOption},
    {"COlePart", &kPart},
    {"COleOrder", &kOrder},
    {"COlePosition", &kPosition},
    {"COleClientGO", &kClientGO},
    {"COleGroupGO", &kGroupGO},
    {"COlePoint", &kPoint},
    {"COleRisk", &kRisk},
    {"COleExtraRisk", &kExtraRisk},
    {"COleEdgeGO", &kEdgeGO},
};

// A linear search by exact name; nullptr when no registered class has the name, which the test
// turns into a fatal failure.
const SComClassInfo* FindClass(const char* name)
{
    for (const SComClassInfo& c : ComDataClasses())
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// A value of the property's type that a put stores: the number 12, or its
// text.
void TwelveOf(VARTYPE vt, VARIANT* v)
{
    // The variant is cleared first, so that only the member set below holds a value.
    VariantInit(v);
    v->vt = vt;
    // The text is allocated here and freed by the caller's VariantClear after the put; every type
    // that is not a text, I8 or I4 gets bVal, and dates never reach this function.
    if (vt == VT_BSTR)
        v->bstrVal = SysAllocString(u"12");
    else if (vt == VT_I8)
        v->llVal = 12;
    else if (vt == VT_I4)
        v->lVal = 12;
    else
        v->bVal = 12;
}

// True when the value got is 12, or a text that starts with "12".
bool ShowsTwelve(const VARIANT& v)
{
    // A text passes on its prefix alone, so a put of "12" that reads back as "12.0" still shows
    // twelve.
    switch (v.vt)
    {
    case VT_BSTR:
        // SysStringLen gives 0 for a null text, so a null value fails here without being read.
        return SysStringLen(v.bstrVal) >= 2 && v.bstrVal[0] == u'1' && v.bstrVal[1] == u'2';
    case VT_I8:
        return v.llVal == 12;
    case VT_I4:
        return v.lVal == 12;
    case VT_UI1:
        return v.bVal == 12;
    // Dates and every other type never show twelve.
    default:
        return false;
    }
}

class PropertyTableTest : public ::testing::TestWithParam<SClassCase>
{
};

TEST_P(PropertyTableTest, EveryPropertyFollowsItsRule)
{
    const SClassCase& c = GetParam();
    const SComClassInfo* info = FindClass(c.coclass);
    ASSERT_NE(info, nullptr);
    IDispatch* object = nullptr;
    // Made by the class factory with no outer object, asking for IDispatch directly, the way a
    // late-binding host would get it.
    ASSERT_EQ(info->createInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);

    // The interface has these members and no others: a get, and a put unless
    // the property is get-only.
    size_t members = 0;
    // A get-only property has one member and every other property has two, which must equal the
    // count that the class's dispatch interface reports.
    for (const SExpect& e : *c.properties)
        members += e.put == '-' ? 1 : 2;
    EXPECT_EQ(info->dispInterface().memberCount, members);

    for (const SExpect& e : *c.properties)
    {
        // Each failure below is labelled with the class and property it came from.
        SCOPED_TRACE(std::string(c.coclass) + "." + e.name);
        EXPECT_EQ(IdOf(object, e.name), e.id);

        Var got;
        // SCall carries the HRESULT of Invoke and, for DISP_E_EXCEPTION, the scode that the cases
        // below compare.
        SCall get = GetByName(object, e.name, &got.v);
        switch (e.get)
        {
        case 'N':
            EXPECT_EQ(get.hr, DISP_E_EXCEPTION);
            EXPECT_EQ(get.scode, E_NOTIMPL);
            break;
        case 'F':
            // A record that has just been made holds an all-zero date, which the get refuses
            // rather than turn into a VARIANT date.
            if (e.vt == VT_DATE)
            {
                // A new record's date (all zero) is no valid date.
                EXPECT_EQ(get.hr, DISP_E_EXCEPTION);
                EXPECT_EQ(get.scode, E_FAIL);
            }
            else
            {
                EXPECT_EQ(get.hr, S_OK);
                EXPECT_EQ(got.v.vt, e.vt);
            }
            break;
        case '0':
            // ASSERT, not EXPECT, since reading the union member below is only meaningful when the
            // type is right.
            ASSERT_EQ(get.hr, S_OK);
            ASSERT_EQ(got.v.vt, e.vt);
            if (e.vt == VT_BSTR)
                EXPECT_EQ(Take(SysAllocString(got.v.bstrVal)), "0");
            else
                EXPECT_EQ(e.vt == VT_I8 ? got.v.llVal : e.vt == VT_I4 ? got.v.lVal : got.v.bVal, 0);
            break;
        case 'E':
            ASSERT_EQ(get.hr, S_OK);
            ASSERT_EQ(got.v.vt, VT_BSTR);
            // An empty text must still be allocated, so that a null text fails this case.
            EXPECT_NE(got.v.bstrVal, nullptr);
            EXPECT_EQ(SysStringLen(got.v.bstrVal), 0u);
            break;
        case 'U':
            // Only the call's success is checked; whatever value it gives is not compared.
            EXPECT_EQ(get.hr, S_OK);
            break;
        }

        // A date is put in place of 12, and nothing is read back: the only thing checked is
        // whether the put is refused or answers S_OK.
        if (e.vt == VT_DATE)
        {
            // No date is written through a value object: not provided or ignored.
            VARIANT day;
            VariantInit(&day);
            day.vt = VT_DATE;
            day.date = 45000.0;
            SCall put = PutByName(object, e.name, day);
            EXPECT_EQ(put.hr, e.put == 'I' ? S_OK : DISP_E_EXCEPTION);
            // Skips the put of twelve, which TwelveOf has no date form for.
            continue;
        }
        VARIANT twelve;
        TwelveOf(e.vt, &twelve);
        SCall put = PutByName(object, e.name, twelve);
        // Frees the text that TwelveOf allocated, whatever the put answered.
        VariantClear(&twelve);
        switch (e.put)
        {
        case '-':
            // A property with no put has no put member, so Invoke cannot find one rather than
            // raising an exception.
            EXPECT_EQ(put.hr, DISP_E_MEMBERNOTFOUND);
            break;
        case 'N':
            EXPECT_EQ(put.hr, DISP_E_EXCEPTION);
            EXPECT_EQ(put.scode, E_NOTIMPL);
            break;
        case 'I': {
            EXPECT_EQ(put.hr, S_OK);
            Var after;
            // The put answered S_OK, so the value is read again to prove that it did not take 12.
            GetByName(object, e.name, &after.v);
            EXPECT_FALSE(ShowsTwelve(after.v)) << "an ignored put changed the value";
            break;
        }
        case 'F': {
            EXPECT_EQ(put.hr, S_OK);
            Var after;
            // The get after a stored put must succeed and give back 12, or a text that starts with
            // it.
            EXPECT_EQ(GetByName(object, e.name, &after.v).hr, S_OK);
            EXPECT_TRUE(ShowsTwelve(after.v)) << "the get does not show the value put";
            break;
        }
        }
    }
    // Releases the one reference from createInstance.
    object->Release();
}

// Each instance is named after its coclass, so a failure names the class that broke its table.
INSTANTIATE_TEST_SUITE_P(ValueObjects, PropertyTableTest, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<SClassCase>& p) { return std::string(p.param.coclass); });

} // namespace
