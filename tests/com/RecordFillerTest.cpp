// The record fillers: records read back from value objects through their
// interfaces, from this module's objects and from foreign ones whose
// getters differ.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ComTestSupport.h"
#include "com/RecordFillers.h"
#include "com/ValueObjects.h"
#include "tests/support/FailingAllocator.h"

using namespace comtest;

namespace
{

// Foreign objects: implementations of the same interfaces whose getters read
// other fields.

// An option whose BaseGO reads BaseGOBuy.
#define FOREIGN_OPTION(P, G)                                                                                           \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Code, 0x7, BSTR, VO_FIELD(Text, Code), kNotImpl)                                                                 \
    P(CodeVF, 0x8, BSTR, VO_FIELD(Text, CodeVF), kNotImpl)                                                             \
    P(Strike, 0x9, BSTR, VO_FIELD(Decimal, Strike), kNotImpl)                                                          \
    P(OptType, 0xa, BYTE, VO_FIELD(UChar, OptType), kNotImpl)                                                          \
    P(IsOut, 0xb, BYTE, kZeroValue, kIgnored)                                                                          \
    P(BaseGO, 0xc, BSTR, VO_FIELD(Decimal, BaseGOBuy), kNotImpl)                                                       \
    P(BaseGOSell, 0xd, BSTR, VO_FIELD(Decimal, BaseGOSell), kNotImpl)                                                  \
    P(BaseGOBuy, 0xe, BSTR, VO_FIELD(Decimal, BaseGOBuy), kNotImpl)                                                    \
    P(SynthBaseGO, 0xf, BSTR, VO_FIELD(Decimal, SynthBaseGO), kNotImpl)                                                \
    P(MinGO, 0x10, BSTR, kZeroText, kIgnored)                                                                          \
    P(CalcOptPrice, 0x11, BSTR, VO_FIELD(Decimal, CalcOptPrice), kNotImpl)

// An option whose BaseGO getter answers the BaseGOBuy value rather than BaseGOSell's. Since this
// object's BaseGO and BaseGOSell differ, a test can see which of the two reads ends up in the
// record's BaseGOSell field.
class CForeignOption final : public TValueObject<CForeignOption, IOleOption, SOptionStruct>
{
    TQ4_VALUE_OBJECT_BODY(FOREIGN_OPTION)
};

// A participant whose Kod reads Inn, so that Code and Kod differ.
#define FOREIGN_PART(P, G)                                                                                             \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Firm, 0x7, BSTR, VO_FIELD(Text, Firm), kNotImpl)                                                                 \
    P(Group, 0x8, BSTR, kEmptyText, kIgnored)                                                                          \
    P(Code, 0x9, BSTR, VO_FIELD(Text, Code), kNotImpl)                                                                 \
    P(Kod, 0xa, BSTR, VO_FIELD(Text, Inn), kNotImpl)                                                                   \
    P(FirmID, 0xb, LONGLONG, VO_FIELD(Int64, FirmID), kNotImpl)                                                        \
    P(FirmID_AsString, 0xc, BSTR, VO_FIELD(Int64Text, FirmID), kNotImpl)                                               \
    P(GroupID, 0xd, LONGLONG, kZeroValue, kIgnored)                                                                    \
    P(GroupID_AsString, 0xe, BSTR, kEmptyText, kIgnored)

// A participant whose Kod getter answers the Inn field. A test stores "CODE" in Code and "KOD" in
// Inn, and the record comes back with Code equal to "KOD". This shows the filler's Kod read, made
// after Code, overwrites it.
class CForeignPart final : public TValueObject<CForeignPart, IOlePart, SPartStruct>
{
    TQ4_VALUE_OBJECT_BODY(FOREIGN_PART)
};

// A base contract over a participant record: its Code reads the 50-character
// Inn, its CurrVolat a decimal, and most getters fail.
#define FOREIGN_BASE_CONTRACT(P, G)                                                                                    \
    P(repl_id, 0x1, LONGLONG, kNotImpl, kNotImpl)                                                                      \
    P(repl_rev, 0x2, LONGLONG, kNotImpl, kNotImpl)                                                                     \
    P(repl_act, 0x3, LONGLONG, kNotImpl, kNotImpl)                                                                     \
    P(repl_id_AsString, 0x4, BSTR, kNotImpl, kNotImpl)                                                                 \
    P(repl_rev_AsString, 0x5, BSTR, kNotImpl, kNotImpl)                                                                \
    P(repl_act_AsString, 0x6, BSTR, kNotImpl, kNotImpl)                                                                \
    P(Code, 0x7, BSTR, VO_FIELD(Text, Inn), kNotImpl)                                                                  \
    P(CodeMCS, 0x8, BSTR, kNotImpl, kNotImpl)                                                                          \
    P(VolatNum, 0x9, BYTE, kNotImpl, kNotImpl)                                                                         \
    P(ZR, 0xa, BSTR, kZeroText, kIgnored)                                                                              \
    P(ZL, 0xb, BSTR, kZeroText, kIgnored)                                                                              \
    P(PointsNum, 0xc, BYTE, kNotImpl, kNotImpl)                                                                        \
    P(FSpreadTemplate, 0xe, BSTR, kUntouched, kNotImpl)                                                                \
    P(SprQuant, 0xf, BSTR, kUntouched, kNotImpl)                                                                       \
    P(SpreadStep, 0x10, BYTE, kUntouched, kNotImpl)                                                                    \
    P(SubRiskStep, 0x11, BSTR, kNotImpl, kNotImpl)                                                                     \
    P(FullSpreadFlag, 0x12, BYTE, kUntouched, kNotImpl)                                                                \
    P(OverLimitOptionsGODecreaseRateControl, 0x14, BSTR, kZeroText, kIgnored)                                          \
    P(Is_pct, 0x15, BYTE, kNotImpl, kNotImpl)                                                                          \
    P(Rate, 0x16, BSTR, kNotImpl, kNotImpl)                                                                            \
    P(CurrVolat, 0x17, BSTR, VO_FIELD(Decimal, clgo_ratio), kNotImpl)                                                  \
    P(IsUSDContract, 0x18, BYTE, kNotImpl, kNotImpl)                                                                   \
    G(USDRateRadius, 0x19, BSTR, kNotImpl)                                                                             \
    G(ShortOptionMinimumCharge, 0x1a, BSTR, kNotImpl)                                                                  \
    G(EdgeCoeff, 0x1b, BSTR, kNotImpl)

// A base contract built over a participant record, so most of its getters answer kNotImpl and its
// Code comes from Inn. The test uses it to check that failing getters and a text too long for its
// field leave the caller's record untouched.
class CForeignBaseContract final : public TValueObject<CForeignBaseContract, IOleBaseContract, SPartStruct>
{
    TQ4_VALUE_OBJECT_BODY(FOREIGN_BASE_CONTRACT)
};

// A value object for the scope of a test.
template <class T>
struct Obj
{
    // Each Obj takes the reference New hands out, so the object lives until the end of the test's
    // scope.
    T* p = T::New();
    // Drops the one reference taken in the member initialiser when the test's scope ends.
    ~Obj() { p->Release(); }
    // Lets a test reach GetRecord on the object directly. The fillers themselves are handed the
    // raw pointer p.
    T* operator->() const { return p; }
};

// Builds the date with Set, passing 0 as its last argument, then copies its bytes over field. The
// cast to void* lets memcpy take the CQ9DateTime destination.
void SetDate(CQ9DateTime& field, unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s)
{
    CQ9DateTime t;
    t.Set(y, mo, d, h, mi, s, 0);
    std::memcpy(static_cast<void*>(&field), &t, sizeof t);
}

// Formats a decimal into a 64-byte buffer so tests can compare it as text. The number of places
// differs by field: the base contract's Rate of 0.07 prints as "0.07000", while the futures'
// BaseGO of 4500.55 prints as "4500.55".
std::string Decimal(const Q9BCDII* value)
{
    char text[64];
    Q9BCDIIFormat(text, value, -1, 0);
    return text;
}

// The base contract filler fills r from the object's getters. r is default-constructed and the
// filler does not clear it, so fields it never reads, such as HasOptions and BigQuantity, stay 0.
TEST(RecordFillerTest, BaseContractReadsItsPropertiesAndForcesCurrVolat)
{
    Obj<COleBaseContract> o;
    SBaseContractStruct& s = o->GetRecord();
    s.replID = 11;
    s.replRev = 12;
    s.replAct = 13;
    std::strcpy(s.Code, "RTS");
    std::strcpy(s.CodeMCS, "MCS1");
    s.VolatNum = 3;
    s.PointsNum = 7;
    s.SubRiskStep = 0.5;
    // The value -1 must come back as -1, so any sign this field carries survives the round trip.
    s.Is_pct = -1;
    s.HasOptions = 1; // not read
    Q9BCDIIGetFromStr(&s.Rate, "0.07");
    // 33.3 is stored here, yet the record comes back with 1.00000 in CurrVolat, so the filler's
    // CurrVolat does not depend on what the object holds.
    Q9BCDIIGetFromStr(&s.CurrVolat, "33.3");
    s.IsUSDContract = 1;
    s.USDRateCurvatureRadius = 2.75;
    s.ShortOptionMinimumCharge = 0.125;
    s.EdgeCoeff = 1.5;
    s.BigQuantity = 99; // not read

    SBaseContractStruct r;
    ReadBaseContractFromCom(o.p, r);
    EXPECT_EQ(Val(r.replID), 11);
    EXPECT_EQ(Val(r.replRev), 12);
    EXPECT_EQ(Val(r.replAct), 13);
    EXPECT_STREQ(r.Code, "RTS");
    EXPECT_STREQ(r.CodeMCS, "MCS1");
    EXPECT_EQ(Val(r.VolatNum), 3);
    EXPECT_EQ(Val(r.PointsNum), 7);
    EXPECT_EQ(Val(r.SubRiskStep), 0.5);
    EXPECT_EQ(Val(r.Is_pct), -1);
    EXPECT_EQ(Val(r.HasOptions), 0);
    EXPECT_EQ(Decimal(&r.Rate), "0.07000");
    EXPECT_EQ(Decimal(&r.CurrVolat), "1.00000"); // whatever the object holds
    EXPECT_EQ(Val(r.IsUSDContract), 1);
    EXPECT_EQ(Val(r.USDRateCurvatureRadius), 2.75);
    EXPECT_EQ(Val(r.ShortOptionMinimumCharge), 0.125);
    EXPECT_EQ(Val(r.EdgeCoeff), 1.5);
    EXPECT_EQ(Val(r.BigQuantity), 0);
}

// Each value set on the object is read back through the futures and virtual futures fillers.
// Fields the fillers skip, Isin and Days_to_exp, keep the 0 of the new record.
TEST(RecordFillerTest, FuturesAndVirtFutures)
{
    Obj<COleFutures> f;
    SFuturesStruct& s = f->GetRecord();
    s.replID = 21;
    std::strcpy(s.Code, "Si-3.25");
    std::strcpy(s.CodeBC, "Si");
    s.Isin = 5; // not read
    s.Limit = 1000.5;
    Q9BCDIIGetFromStr(&s.CalcFutPrice, "91234.5");
    s.SpreadAspect = 2;
    s.MinStepPrice = 1.25;
    Q9BCDIIGetFromStr(&s.BaseGO, "4500.55");
    // A time of 18:45 is set so the test can check that hour and minute travel with the date, not
    // only the day.
    SetDate(s.ExpiredDate, 2025, 3, 20, 18, 45, 0);
    s.MinStep = 0.5;
    s.Spot = 1;
    Q9BCDIIGetFromStr(&s.RealCalcPrice, "91200");
    s.SubRisk = 1;
    s.Lot = 1000;

    SFuturesStruct r;
    ReadFuturesFromCom(f.p, r);
    EXPECT_EQ(Val(r.replID), 21);
    EXPECT_STREQ(r.Code, "Si-3.25");
    EXPECT_STREQ(r.CodeBC, "Si");
    EXPECT_EQ(Val(r.Isin), 0);
    EXPECT_EQ(Val(r.Limit), 1000.5);
    EXPECT_EQ(Decimal(&r.CalcFutPrice), "91234.50000");
    EXPECT_EQ(Val(r.SpreadAspect), 2);
    EXPECT_EQ(Val(r.MinStepPrice), 1.25);
    EXPECT_EQ(Decimal(&r.BaseGO), "4500.55");
    EXPECT_EQ(r.ExpiredDate.year, 2025);
    EXPECT_EQ(r.ExpiredDate.hour, 18);
    EXPECT_EQ(r.ExpiredDate.min, 45);
    EXPECT_EQ(Val(r.MinStep), 0.5);
    EXPECT_EQ(Val(r.Spot), 1);
    EXPECT_EQ(Decimal(&r.RealCalcPrice), "91200.00000");
    EXPECT_EQ(Val(r.SubRisk), 1);
    EXPECT_EQ(Val(r.Lot), 1000);

    // The virtual futures record is filled by a separate filler with its own property set.
    Obj<COleVirtFutures> v;
    SVirtFuturesStruct& sv = v->GetRecord();
    std::strcpy(sv.Code, "VF1");
    std::strcpy(sv.CodeRF, "Si-3.25");
    sv.NetPositive = 1;
    sv.VolatRange = 0.3;
    sv.SqrtT = 0.2;
    sv.MaxAddRisk = 10;
    sv.A = 1;
    sv.B = 2;
    sv.C = 3;
    sv.D = 4;
    sv.E = 5;
    SetDate(sv.ExpiredDate, 2025, 3, 20, 0, 0, 0);
    sv.FuturesType = 2;
    sv.Days_to_exp = 30; // not read
    sv.UseNullVolat = -1;
    sv.S = 6;
    SVirtFuturesStruct rv;
    ReadVirtFuturesFromCom(v.p, rv);
    EXPECT_STREQ(rv.CodeRF, "Si-3.25");
    EXPECT_EQ(Val(rv.NetPositive), 1);
    EXPECT_EQ(Val(rv.VolatRange), 0.3);
    EXPECT_EQ(Val(rv.SqrtT), 0.2);
    EXPECT_EQ(Val(rv.MaxAddRisk), 10);
    // A sum checks the five coefficients together: 1+2+3+4+5 = 15. A swapped pair would still
    // pass.
    EXPECT_EQ(rv.A + rv.B + rv.C + rv.D + rv.E, 15);
    EXPECT_EQ(rv.ExpiredDate.day, 20);
    EXPECT_EQ(Val(rv.FuturesType), 2);
    EXPECT_EQ(Val(rv.Days_to_exp), 0);
    EXPECT_EQ(Val(rv.UseNullVolat), -1);
    EXPECT_EQ(Val(rv.S), 6);
}

TEST(RecordFillerTest, OptionTakesBaseGOSellAfterBaseGO)
{
    // This module's option: BaseGO and BaseGOSell read the same field.
    Obj<COleOption> o;
    // BaseGOSell 700.5 and BaseGOBuy 300.25 are chosen to differ, so the foreign object below
    // answers a different BaseGO.
    SOptionStruct& s = o->GetRecord();
    std::strcpy(s.Code, "Si95000BC5");
    std::strcpy(s.CodeVF, "VF1");
    Q9BCDIIGetFromStr(&s.Strike, "95000");
    s.OptType = 1;
    Q9BCDIIGetFromStr(&s.BaseGOSell, "700.5");
    Q9BCDIIGetFromStr(&s.BaseGOBuy, "300.25");
    Q9BCDIIGetFromStr(&s.SynthBaseGO, "500");
    Q9BCDIIGetFromStr(&s.CalcOptPrice, "1250.5");
    SOptionStruct r;
    ReadOptionFromCom(o.p, r);
    EXPECT_STREQ(r.CodeVF, "VF1");
    EXPECT_EQ(Decimal(&r.Strike), "95000.00000");
    EXPECT_EQ(Val(r.OptType), 1);
    EXPECT_EQ(Decimal(&r.BaseGOSell), "700.50");
    EXPECT_EQ(Decimal(&r.BaseGOBuy), "300.25");
    EXPECT_EQ(Decimal(&r.SynthBaseGO), "500.00");
    EXPECT_EQ(Decimal(&r.CalcOptPrice), "1250.50000");

    // A foreign option whose BaseGO differs: BaseGOSell, read after it, wins.
    Obj<CForeignOption> foreign;
    // Copies the whole record, so the foreign object's BaseGO getter answers 300.25 while its
    // BaseGOSell answers 700.5. rf.BaseGOSell must still be 700.50, which holds only if the
    // BaseGOSell read comes after BaseGO.
    foreign->GetRecord() = s;
    SOptionStruct rf;
    ReadOptionFromCom(foreign.p, rf);
    EXPECT_EQ(Decimal(&rf.BaseGOSell), "700.50");
}

TEST(RecordFillerTest, PartTakesKodAfterCode)
{
    Obj<COlePart> o;
    std::strcpy(o->GetRecord().Firm, "F1");
    std::strcpy(o->GetRecord().Code, "C1");
    o->GetRecord().FirmID = 77;
    // RF_id is set but never read, so r.RF_id keeps its 0.
    o->GetRecord().RF_id = 5; // not read
    SPartStruct r;
    ReadPartFromCom(o.p, r);
    EXPECT_STREQ(r.Firm, "F1");
    EXPECT_STREQ(r.Code, "C1");
    EXPECT_EQ(Val(r.FirmID), 77);
    EXPECT_EQ(Val(r.RF_id), 0);

    Obj<CForeignPart> foreign;
    std::strcpy(foreign->GetRecord().Code, "CODE");
    // Code and Inn hold different texts, so the check below can tell which of the two reads lands
    // in rf.Code.
    std::strcpy(foreign->GetRecord().Inn, "KOD");
    SPartStruct rf;
    ReadPartFromCom(foreign.p, rf);
    EXPECT_STREQ(rf.Code, "KOD");
}

TEST(RecordFillerTest, OrderAndPosition)
{
    Obj<COleOrder> o;
    SOrderStruct& s = o->GetRecord();
    s.replID = 3;
    // 1<<40 does not fit in 32 bits, so the check below fails if the order number is narrowed
    // anywhere on the way.
    s.OrdNum = 1LL << 40;
    std::strcpy(s.Firm, "F1");
    s.FirmID = 8;
    std::strcpy(s.Client, "C1");
    s.ClientID = 9;
    s.Direction = 2;
    std::strcpy(s.Instr, "Si-3.25");
    s.BCID = 4; // not read: the object answers 0
    s.FID = 6;
    // The negative quantity checks that the sign is kept.
    s.Quantity = -5;
    Q9BCDIIGetFromStr(&s.Price, "91000.5");
    s.InitialQuantity = 10; // not read
    SOrderStruct r;
    ReadOrderFromCom(o.p, r);
    EXPECT_EQ(Val(r.replID), 3);
    EXPECT_EQ(Val(r.OrdNum), 1LL << 40);
    EXPECT_STREQ(r.Firm, "F1");
    EXPECT_EQ(Val(r.FirmID), 8);
    EXPECT_STREQ(r.Client, "C1");
    EXPECT_EQ(Val(r.ClientID), 9);
    EXPECT_EQ(Val(r.Direction), 2);
    EXPECT_STREQ(r.Instr, "Si-3.25");
    EXPECT_EQ(Val(r.BCID), 0);
    EXPECT_EQ(Val(r.FID), 6);
    EXPECT_EQ(Val(r.Quantity), -5);
    EXPECT_EQ(Decimal(&r.Price), "91000.50000");
    EXPECT_EQ(Val(r.InitialQuantity), 0);

    Obj<COlePosition> p;
    SPositionStruct& sp = p->GetRecord();
    std::strcpy(sp.Code, "C1");
    sp.ClientID = 9;
    sp.FirmID = 8;
    std::strcpy(sp.Instr, "Si-3.25");
    sp.BCID = 1;
    sp.FID = 2;
    sp.VFID = 3;
    sp.Quantity = 4;
    sp.BuyingOrdNum = 5;
    sp.SellingOrdNum = 6;
    Q9BCDIIGetFromStr(&sp.WAPrice, "90000.125");
    sp.Isin = 7; // not read
    SPositionStruct rp;
    ReadPositionFromCom(p.p, rp);
    EXPECT_STREQ(rp.Code, "C1");
    // The five identifiers 9+8+1+2+3 sum to 23.
    EXPECT_EQ(rp.ClientID + rp.FirmID + rp.BCID + rp.FID + rp.VFID, 23);
    EXPECT_STREQ(rp.Instr, "Si-3.25");
    EXPECT_EQ(Val(rp.Quantity), 4);
    EXPECT_EQ(Val(rp.BuyingOrdNum), 5);
    EXPECT_EQ(Val(rp.SellingOrdNum), 6);
    EXPECT_EQ(Decimal(&rp.WAPrice), "90000.12500");
    EXPECT_EQ(Val(rp.Isin), 0);
}

TEST(RecordFillerTest, PointGoAndExtraRisk)
{
    Obj<COlePoint> point;
    SPartRiskStruct& s = point->GetRecord();
    s.replID = 1;
    s.OwnerID = 42;
    std::strcpy(s.Instr, "Si-3.25");
    s.Curve = 2;
    s.Count = 30;
    s.SubPointsCount = 4;
    s.LoOverRiskSum = -1.5;
    s.HiOverRiskSum = 2.5;
    s.NULLRisk = 9; // not read
    SPartRiskStruct r;
    ReadPartRiskFromCom(point.p, r);
    EXPECT_EQ(Val(r.replID), 1);
    EXPECT_EQ(Val(r.OwnerID), 42);
    EXPECT_STREQ(r.Instr, "Si-3.25");
    EXPECT_EQ(Val(r.Curve), 2);
    EXPECT_EQ(Val(r.Count), 30);
    EXPECT_EQ(Val(r.SubPointsCount), 4);
    EXPECT_EQ(Val(r.LoOverRiskSum), -1.5);
    EXPECT_EQ(Val(r.HiOverRiskSum), 2.5);
    EXPECT_EQ(Val(r.NULLRisk), 0);

    // The GO goes out as a 26.2 decimal and comes back as a double.
    Obj<COleGroupGO> go;
    go->GetRecord().PartID = 42;
    std::strcpy(go->GetRecord().Instr, "Si");
    // With three places, 1234.567 becomes 1234.57 after the two-place decimal, which is the value
    // checked below.
    go->GetRecord().GO = 1234.567;
    go->GetRecord().RezervOrdPrem = 5; // not read
    SPartGOStruct rg;
    ReadPartGOFromCom(go.p, rg);
    EXPECT_EQ(Val(rg.PartID), 42);
    EXPECT_STREQ(rg.Instr, "Si");
    EXPECT_EQ(Val(rg.GO), 1234.57);
    EXPECT_EQ(Val(rg.RezervOrdPrem), 0);

    // This module's extra risk provides nothing: the record stays as it came.
    Obj<COleExtraRisk> extra;
    // Curve is set on the object only to show it is not copied. re must equal a default
    // SOptionRiskStruct byte for byte.
    extra->GetRecord().Curve = 3;
    SOptionRiskStruct re;
    ReadOptionRiskFromCom(extra.p, re);
    const SOptionRiskStruct initial;
    EXPECT_EQ(std::memcmp(&re, &initial, sizeof re), 0);
}

TEST(RecordFillerTest, FieldsStayWhenAGetterFailsOrItsValueDoesNotFit)
{
    // Failing getters leave the fields; an over-long text leaves its field.
    Obj<CForeignBaseContract> foreign;
    // 30 characters do not fit r.Code, so the Code read through Inn is dropped and "KEEP" stays.
    std::strcpy(foreign->GetRecord().Inn, std::string(30, 'X').c_str());
    SBaseContractStruct r;
    // These values are set before the read so that failing getters can be seen leaving them in
    // place.
    r.replID = 5;
    std::strcpy(r.Code, "KEEP");
    r.SubRiskStep = 0.25;
    ReadBaseContractFromCom(foreign.p, r);
    EXPECT_EQ(Val(r.replID), 5);
    EXPECT_STREQ(r.Code, "KEEP");
    EXPECT_EQ(Val(r.SubRiskStep), 0.25);
    EXPECT_EQ(Decimal(&r.CurrVolat), "1.00000"); // still forced

    // A date out of range leaves the field.
    Obj<COleFutures> f;
    SFuturesStruct rf;
    // A known date is set beforehand, so a rejected date read shows up as the year staying 2020.
    SetDate(rf.ExpiredDate, 2020, 1, 2, 3, 4, 5);
    ReadFuturesFromCom(f.p, rf); // the object's date is the zero date: E_FAIL
    EXPECT_EQ(rf.ExpiredDate.year, 2020);

    // No object, nothing read.
    SOrderStruct ro;
    ro.OrdNum = 5;
    // With a null object the filler returns with the record as it was.
    ReadOrderFromCom(nullptr, ro);
    EXPECT_EQ(Val(ro.OrdNum), 5);
}

// A filler reading a value object whose n-th allocation fails (the string of
// one of its getters), for n from 1 until a read meets no failure: each
// failing read throws COutOfMemory naming the property, in the order the
// filler reads them; the read that met none fills the record as a read
// without a failing allocation does. The properties named, one space
// between each.
template <class Object, class I, class Record>
std::string PropertiesNotRead(void (*filler)(I*, Record&))
{
    // A first read with no failing allocation gives the baseline that the final, undisturbed read
    // must match byte for byte.
    Obj<Object> object;
    Record clean;
    filler(object.p, clean);
    std::string named;
    // Pass n fails the n-th allocation made during the read. Raising n moves the failure to later
    // and later properties until the read no longer reaches it.
    for (uint64_t n = 1;; ++n)
    {
        // This bound ends the loop, with a failure reported, if the filler keeps reaching the
        // failing allocation.
        if (n > 1000)
        {
            ADD_FAILURE() << "still failing at allocation " << n;
            break;
        }
        // A fresh record for each pass, so a partial fill from an earlier pass cannot leak into
        // this one.
        Record r;
        char what[128] = "";
        bool reached = false;
        {
            // The failure is armed only inside this block. Reached is read before the guard goes
            // out of scope.
            q9test::FailingAllocation failing(n);
            try
            {
                filler(object.p, r);
            }
            catch (const COutOfMemory& e)
            {
                // The message is copied out because e ends with the catch block. snprintf
                // truncates it to 127 characters.
                std::snprintf(what, sizeof what, "%s", e.what());
            }
            reached = failing.Reached();
        }
        // When the n-th allocation was never made, the read met no failure: nothing may have been
        // thrown and r must equal clean. For example, a filler with three failing points throws on
        // passes 1 to 3 and ends the loop on pass 4.
        if (!reached)
        {
            EXPECT_STREQ(what, "");
            EXPECT_EQ(std::memcmp(&r, &clean, sizeof r), 0);
            break;
        }
        const std::string text = what;
        const std::string prefix = "the value object's property ";
        const std::string suffix = " could not be read";
        // The text must start with the prefix, end with the suffix, and be longer than both
        // together so that a name lies between them. Any other message is reported and the loop
        // goes on to the next n.
        if (text.size() <= prefix.size() + suffix.size() || text.rfind(prefix, 0) != 0 ||
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        {
            ADD_FAILURE() << "allocation " << n << " failing, the filler threw '" << text << "'";
            continue;
        }
        // Extracts the name between prefix and suffix, so "the value object's property Code could
        // not be read" gives "Code". Names are joined with single spaces in the order they failed.
        named += (named.empty() ? "" : " ") + text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    }
    return named;
}

// Every filler: a property whose getter cannot make its value for want of
// memory is never read as an empty text or a zero; the filler fails naming
// it, and the call that reads the record fails for want of memory.
TEST(RecordFillerTest, APropertyThatCannotBeReadForMemoryIsNamedNeverTakenEmpty)
{
    // The names come in the order the filler reads them. Only text-typed properties appear, so
    // byte and integer getters such as VolatNum are absent. CurrVolat is absent too, in line with
    // the filler writing 1 there whatever the object holds.
    EXPECT_EQ((PropertiesNotRead<COleBaseContract>(&ReadBaseContractFromCom)),
              "Code CodeMCS SubRiskStep Rate USDRateRadius ShortOptionMinimumCharge EdgeCoeff");
    // CalcPrice is the property's name even though the record field it fills is CalcFutPrice.
    EXPECT_EQ((PropertiesNotRead<COleFutures>(&ReadFuturesFromCom)),
              "Code CodeBC Limit CalcPrice MinStepPrice BaseGO MinStep RealCalcPrice");
    EXPECT_EQ((PropertiesNotRead<COleVirtFutures>(&ReadVirtFuturesFromCom)),
              "Code CodeRF VolatRange SqrtT MaxAddRisk A B C D E S");
    // BaseGO comes before BaseGOSell, the order that makes BaseGOSell's value the one kept.
    EXPECT_EQ((PropertiesNotRead<COleOption>(&ReadOptionFromCom)),
              "Code CodeVF Strike BaseGO BaseGOSell BaseGOBuy SynthBaseGO CalcOptPrice");
    // Code comes before Kod, so a value from Kod overwrites the one from Code.
    EXPECT_EQ((PropertiesNotRead<COlePart>(&ReadPartFromCom)), "Firm Code Kod");
    EXPECT_EQ((PropertiesNotRead<COleOrder>(&ReadOrderFromCom)), "Firm Client Instr Price");
    // The position's Code field is read through its Kod property, which is the name reported.
    EXPECT_EQ((PropertiesNotRead<COlePosition>(&ReadPositionFromCom)), "Kod Instr WAPrice");
    // The module's extra risk object provides none of the properties read.
    EXPECT_EQ((PropertiesNotRead<COleExtraRisk>(&ReadOptionRiskFromCom)), "");
    // Only Instr and the two over-risk sums allocate while the point record is read.
    EXPECT_EQ((PropertiesNotRead<COlePoint>(&ReadPartRiskFromCom)), "Instr LoOverRisk HiOverRisk");
    // The GO is named because it travels as decimal text before becoming a double in the record.
    EXPECT_EQ((PropertiesNotRead<COleGroupGO>(&ReadPartGOFromCom)), "Instr GO");
}

} // namespace
