// The call journal: exact lines, records written and read back, and reading
// what does not fit (other labels, over-long texts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ComTestSupport.h"
#include "com/Journal.h"
#include "tests/support/CommaLocale.h"

using comtest::Val;

namespace
{

// A temporary stream for the scope of a test.
class Stream
{
public:
    Stream() : m_f(std::tmpfile()) {}
    explicit Stream(const std::string& content) : Stream()
    {
        std::fwrite(content.data(), 1, content.size(), m_f);
        std::rewind(m_f);
    }
    ~Stream() { std::fclose(m_f); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    operator FILE*() const { return m_f; }

    // Everything written, from the start.
    std::string All() const
    {
        std::fflush(m_f);
        std::rewind(m_f);
        std::string s;
        for (int c = std::fgetc(m_f); c != EOF; c = std::fgetc(m_f))
            s += static_cast<char>(c);
        return s;
    }
    // What is left to read.
    std::string Rest() const
    {
        std::string s;
        for (int c = std::fgetc(m_f); c != EOF; c = std::fgetc(m_f))
            s += static_cast<char>(c);
        return s;
    }

private:
    FILE* m_f;
};

// Every field of a record set to a value of its kind that the journal keeps
// (texts without ';', doubles with few fraction digits, dates without
// milliseconds), different from the record's initial state. Generated from
// the table catalogue, so a field that a record codec leaves out does not
// come back.
template <class T>
void FillAt(unsigned char* at, size_t size, int k)
{
    T v{};
    if constexpr (std::is_same_v<T, double>)
        v = (k % 2 ? -k : k) + 0.25;
    else if constexpr (std::is_same_v<T, int8_t>)
        v = static_cast<int8_t>(-k);
    else if constexpr (std::is_same_v<T, uint8_t>)
        v = static_cast<uint8_t>(200 + k % 50);
    else if constexpr (std::is_same_v<T, uint32_t>)
        v = 3000000000u + static_cast<uint32_t>(k);
    else if constexpr (std::is_signed_v<T>)
        v = static_cast<T>(-1000 * k - 7);
    else
        v = static_cast<T>(1000 * k + 7);
    if (size == sizeof v)
    {
        if constexpr (std::is_same_v<T, int64_t>)
            v = -(int64_t(1) << 40) - k;
        std::memcpy(at, &v, sizeof v);
        return;
    }
    // A byte field longer than one byte travels as text.
    const std::string text = "risk" + std::to_string(k);
    std::memcpy(at, text.data(), text.size());
}

template <>
void FillAt<char>(unsigned char* at, size_t size, int k)
{
    std::string text = "T" + std::to_string(k) + std::string(40, 'x');
    text.resize(size - 1); // a text as long as its field
    std::memcpy(at, text.data(), text.size());
}

template <>
void FillAt<CQ9DateTime>(unsigned char* at, size_t, int k)
{
    CQ9DateTime t;
    t.Set(2000 + k, k % 12 + 1, k % 28 + 1, k % 24, k % 60, (7 * k) % 60, 0);
    std::memcpy(at, &t, sizeof t);
}

template <class T>
requires kIsDecimalField<T>
void FillDecimal(unsigned char* at, int k)
{
    Q9BCDIIGetFromStr(reinterpret_cast<Q9BCDII*>(at), (std::to_string(k % 2 ? -k : k) + ".5").c_str());
}

template <class T>
void FillField(unsigned char* at, size_t size, int k)
{
    if constexpr (kIsDecimalField<T>)
        FillDecimal<T>(at, k);
    else
        FillAt<T>(at, size, k);
}

#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    [[maybe_unused]] void Fill(S##table##Struct& record)                                                               \
    {                                                                                                                  \
        unsigned char* base = reinterpret_cast<unsigned char*>(&record);                                               \
        int k = 1;
#define TQ4_FIELD(name, kind, offset) FillField<TQ4_KIND_TYPE_##kind>(base + offset, TQ4_KIND_SIZE_##kind, k++);
#define TQ4_END_TABLE(table) }
#include "storage/tables/Tables.h"

template <class R>
void ExpectRoundTrip(void (*codec)(R*, FILE*, int), const char* name)
{
    SCOPED_TRACE(name);
    R written;
    Fill(written);
    Stream s;
    codec(&written, s, kJournalWrite);
    const std::string text = s.All();
    std::rewind(s);
    R read;
    codec(&read, s, kJournalRead);
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(R)), 0) << text;
    EXPECT_EQ(s.Rest(), "") << "the codec did not read all it wrote";
}

TEST(JournalTest, EveryRecordReadsBackWhatItWrote)
{
    ExpectRoundTrip(&SerializeBaseContractRecord, "BaseContract");
    ExpectRoundTrip(&SerializeFuturesRecord, "Futures");
    ExpectRoundTrip(&SerializeVirtFuturesRecord, "VirtFutures");
    ExpectRoundTrip(&SerializeOptionRecord, "Option");
    ExpectRoundTrip(&SerializePartRecord, "Part");
    ExpectRoundTrip(&SerializeOrderRecord, "Order");
    ExpectRoundTrip(&SerializePositionRecord, "Position");
    ExpectRoundTrip(&SerializeOptionRiskRecord, "OptionRisk");
    ExpectRoundTrip(&SerializePartRiskRecord, "PartRisk");
    ExpectRoundTrip(&SerializeRiskRecord, "Risk");
    ExpectRoundTrip(&SerializePartGORecord, "PartGO");
}

TEST(JournalTest, LinesHaveTheirExactBytes)
{
    Stream s;
    WriteJournalMethod(s, "Commit");
    WriteJournalCalcGO(s, "C1", "F1");
    WriteJournalClear(s, "Order");
    WriteJournalPreCalcBC(s, "Si");
    WriteJournalCalcBC(s, "RTS");
    WriteJournalClearPoints(s, "Si-3.25");
    WriteJournalSetFutDiscount(s, "C1", -1);
    CQ9DateTime t;
    t.Set(2024, 3, 5, 7, 8, 9, 999);
    WriteJournalGetInstrumentParametersEx(s, t);
    EXPECT_EQ(s.All(), "[Commit]\r\r\n"
                       "[CalcGO]=code:C1;instr:F1;\r\r\n"
                       "[Clear]=TblName:Order;\r\r\n"
                       "[PreCalcBC]=bc_code:Si;\r\r\n"
                       "[CalcBC]=bc_code:RTS;\r\r\n"
                       "[ClearPoints]=Instr:Si-3.25;\r\r\n"
                       "[SetFutDiscount]=client:C1;Flag:-1;\r\r\n"
                       "[GetInstrumentParametersEx]=Datetime:2024.03.05 07:08:09;\r\r\n");

    // Without a journal nothing is written.
    WriteJournalMethod(nullptr, "Commit");
    WriteJournalRecord(nullptr, "InsertOption", SOptionStruct());
}

TEST(JournalTest, ARecordLineListsEveryFieldInOrder)
{
    SOptionStruct o;
    o.replID = 1;
    std::strcpy(o.Code, "Si95000BC5");
    o.Isin = 12;
    Q9BCDIIGetFromStr(&o.Strike, "95000");
    o.OptType = 1;
    Q9BCDIIGetFromStr(&o.CalcOptPrice, "1250.5");
    Q9BCDIIGetFromStr(&o.BaseGOSell, "-1");
    Q9BCDIIGetFromStr(&o.BaseGOBuy, "-1");
    Stream s;
    WriteJournalRecord(s, "InsertOption", o);
    EXPECT_EQ(s.All(), "[InsertOption]=replID:1;replRev:0;replAct:0;Code:Si95000BC5;Isin:12;CodeVF:;"
                       "Strike:95000.00000;OptType:1;CalcOptPrice:1250.50000;BaseGOSell:-1.00;SynthBaseGO:0.00;"
                       "BaseGOBuy:-1.00;\r\r\n");

    SOrderStruct order;
    order.OrdNum = 5;
    Stream t;
    WriteJournalRecord(t, "InsertOrder_AsString", order);
    EXPECT_EQ(t.All().substr(0, 48), "[InsertOrder_AsString]=replID:0;replRev:0;replAc");
}

TEST(JournalTest, FieldKindsAsWrittenAndRead)
{
    Stream s;
    double d = 2.5;
    SerializeDoubleField(s, kJournalWrite, "A", &d);
    d = 1.0 / 3.0;
    SerializeDoubleField(s, kJournalWrite, "B", &d);
    d = std::nan("");
    SerializeDoubleField(s, kJournalWrite, "C", &d);
    int8_t minusOne = -1;
    SerializeI8Field(s, kJournalWrite, "Is_pct", &minusOne);
    uint8_t u = 200;
    SerializeU8Field(s, kJournalWrite, "Spot", &u);
    CQ9DateTime t;
    t.Set(2025, 12, 31, 23, 59, 58, 750);
    t.spare = 9;
    SerializeTimeField(s, kJournalWrite, "Time", &t);
    char text[26] = "a;b";
    SerializeStringField(s, kJournalWrite, "Code", text, sizeof text);
    EXPECT_EQ(s.All(), "A:2.500000;B:0.333333;C:nan;Is_pct:-1;Spot:200;Time:2025.12.31 23:59:58;Code:a;b;");

    std::rewind(s);
    double a = 0, b = 0, c = 0;
    SerializeDoubleField(s, kJournalRead, "A", &a);
    SerializeDoubleField(s, kJournalRead, "B", &b);
    SerializeDoubleField(s, kJournalRead, "C", &c);
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, 0.333333);
    EXPECT_TRUE(std::isnan(c));
    uint8_t byte = 0;
    SerializeI8Field(s, kJournalRead, "Is_pct", &byte);
    EXPECT_EQ(byte, 0xFF);
    SerializeU8Field(s, kJournalRead, "Spot", &byte);
    EXPECT_EQ(byte, 200);
    CQ9DateTime back;
    back.csec = 5;
    back.spare = 5;
    SerializeTimeField(s, kJournalRead, "Time", &back);
    EXPECT_EQ(Val(back.year), 2025);
    EXPECT_EQ(Val(back.sec), 58);
    EXPECT_EQ(Val(back.csec), 0);
    EXPECT_EQ(Val(back.spare), 0);
    // A text holding ';' does not read back whole: the reader stops at it.
    char readText[26];
    SerializeStringField(s, kJournalRead, "Code", readText, sizeof readText);
    EXPECT_STREQ(readText, "a");
    EXPECT_EQ(s.Rest(), "b;");
}

TEST(JournalTest, OtherLabelsAndOverLongTexts)
{
    // An int64 or date field under another label is left as it was, and
    // reading goes on where the match stopped.
    Stream mismatch("replXD:5;Time:2024.01.02 03:04:05;");
    int64_t id = 77;
    SerializeInt64Field(mismatch, kJournalRead, "replID", &id);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(mismatch.Rest(), "XD:5;Time:2024.01.02 03:04:05;");
    Stream date("Tame:2024.01.02 03:04:05;");
    CQ9DateTime t;
    SerializeTimeField(date, kJournalRead, "Time", &t);
    EXPECT_EQ(Val(t.year), 0);

    // Text and number fields skip their label by count: another label of the
    // same length reads as if it matched.
    Stream sameLength("Kode:AB;Curvx:7;");
    char code[26];
    SerializeStringField(sameLength, kJournalRead, "Code", code, sizeof code);
    EXPECT_STREQ(code, "AB");
    uint8_t curve = 0;
    SerializeU8Field(sameLength, kJournalRead, "Curve", &curve);
    EXPECT_EQ(curve, 7);

    // An over-long text keeps the field's width, and the fields after it
    // stay in place.
    SBaseContractStruct bc;
    Fill(bc);
    std::memcpy(bc.Code, std::string(25, 'C').data(), 25);
    Stream line;
    SerializeBaseContractRecord(&bc, line, kJournalWrite);
    std::string text = line.All();
    const size_t code0 = text.find("Code:") + 5;
    text.insert(code0, std::string(300, 'Z'));
    const size_t rate0 = text.find("Rate:") + 5;
    text.insert(rate0, std::string(100, '9'));
    Stream longer(text);
    SBaseContractStruct read;
    SerializeBaseContractRecord(&read, longer, kJournalRead);
    EXPECT_EQ(std::string(read.Code), std::string(25, 'Z'));
    EXPECT_STREQ(read.CodeMCS, bc.CodeMCS);
    EXPECT_EQ(Val(read.VolatNum), Val(bc.VolatNum));
    EXPECT_EQ(std::memcmp(&read.Fut_nosys_feerate, &bc.Fut_nosys_feerate, 11), 0);
    EXPECT_EQ(Val(read.BigQuantity), Val(bc.BigQuantity));
    EXPECT_EQ(longer.Rest(), "");

    // A text that the file ends in is what was read up to the end.
    Stream end("Code:ABC");
    SerializeStringField(end, kJournalRead, "Code", code, sizeof code);
    EXPECT_STREQ(code, "ABC");
}

TEST(JournalTest, NumbersDoNotChangeWithTheProcessLocale)
{
    SPartGOStruct go;
    go.GO = 1234.5;
    Stream c;
    SerializePartGORecord(&go, c, kJournalWrite);
    const std::string inC = c.All();

    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << comma.Why();
    Stream s;
    SerializePartGORecord(&go, s, kJournalWrite);
    EXPECT_EQ(s.All(), inC);
    EXPECT_NE(inC.find("GO:1234.500000;"), std::string::npos);
    std::rewind(s);
    SPartGOStruct read;
    SerializePartGORecord(&read, s, kJournalRead);
    EXPECT_EQ(Val(read.GO), 1234.5);
}

} // namespace
