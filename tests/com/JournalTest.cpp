// The call journal: exact lines, records written and read back, and reading
// what does not fit (other labels, over-long texts).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "ComTestSupport.h"
#include "com/Journal.h"
#include "platform/q9sys/Q9MapFile.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempFile.h"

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

// A line longer than any ordinary one (the buffer grows for it) is written
// whole, and the lines after it as before.
TEST(JournalTest, LongLinesAreWrittenWhole)
{
    for (size_t length : {4000u, 4096u, 10000u, 70000u})
    {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        Stream s;
        WriteJournalClearPoints(s, text.c_str());
        WriteJournalCalcGO(s, text.c_str(), "F1");
        WriteJournalMethod(s, "Commit");
        EXPECT_EQ(s.All(),
                  "[ClearPoints]=Instr:" + text + ";\r\r\n[CalcGO]=code:" + text + ";instr:F1;\r\r\n[Commit]\r\r\n");
    }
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

// Every field at an end of its kind: every byte 0xFF (the largest unsigned
// numbers, -1 for the signed ones, dates of 255 and 65535, texts without
// their zero, decimals that do not format) or 0x80, and doubles of the
// largest magnitude, whose text is longer than any other value's.
template <class T>
void FillExtremeAt(unsigned char* at, size_t size, unsigned char byte)
{
    if constexpr (std::is_same_v<T, double>)
    {
        const double v = byte == 0xFF ? -1.7976931348623157e308 : 1.7976931348623157e308;
        std::memcpy(at, &v, sizeof v);
    }
    else
    {
        std::memset(at, byte, size);
    }
}

#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    [[maybe_unused]] void FillExtreme(S##table##Struct& record, unsigned char byte)                                    \
    {                                                                                                                  \
        unsigned char* base = reinterpret_cast<unsigned char*>(&record);
#define TQ4_FIELD(name, kind, offset) FillExtremeAt<TQ4_KIND_TYPE_##kind>(base + offset, TQ4_KIND_SIZE_##kind, byte);
#define TQ4_END_TABLE(table) }
#include "storage/tables/Tables.h"

// A record's line is "[<method>]=", the record as its codec writes it and
// the line end, byte for byte, for ordinary fields and fields at the ends of
// their kinds.
template <class R>
void ExpectLineAsCodec(void (*codec)(R*, FILE*, int), const char* name)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        SCOPED_TRACE(std::string(name) + " variant " + std::to_string(variant));
        R record;
        if (variant == 0)
            Fill(record);
        else
            FillExtreme(record, variant == 1 ? 0xFF : 0x80);
        Stream line;
        WriteJournalRecord(line, name, record);
        Stream fields;
        codec(&record, fields, kJournalWrite);
        EXPECT_EQ(line.All(), "[" + std::string(name) + "]=" + fields.All() + "\r\r\n");
    }
}

TEST(JournalTest, RecordLinesHoldTheirFieldsAsTheCodecsWriteThem)
{
    ExpectLineAsCodec(&SerializeBaseContractRecord, "InsertBaseContract");
    ExpectLineAsCodec(&SerializeFuturesRecord, "InsertFutures");
    ExpectLineAsCodec(&SerializeVirtFuturesRecord, "InsertVirtFutures");
    ExpectLineAsCodec(&SerializeOptionRecord, "InsertOption");
    ExpectLineAsCodec(&SerializePartRecord, "InsertPart");
    ExpectLineAsCodec(&SerializeOrderRecord, "InsertOrder");
    ExpectLineAsCodec(&SerializePositionRecord, "InsertPosition");
}

// The numbers and dates of a line at the edges of their digits and widths
// (a digit more or less, zero padding, the sign, the largest values), each
// as the codec prints it with printf.
TEST(JournalTest, NumbersAndDatesAtTheirEdgesAsTheCodecsWriteThem)
{
    struct SDate
    {
        unsigned year, month, day, hour, min, sec;
    };
    const SDate dates[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 0, 0, 0},
        {9, 9, 9, 9, 9, 9},
        {10, 10, 10, 10, 10, 10},
        {99, 99, 99, 99, 99, 99},
        {100, 100, 100, 100, 100, 100},
        {999, 12, 31, 23, 59, 59},
        {1000, 1, 2, 3, 4, 5},
        {9999, 12, 31, 23, 59, 59},
        {10000, 255, 255, 255, 255, 255},
        {65535, 128, 200, 101, 60, 61},
        {2024, 3, 5, 7, 8, 9},
    };
    const int64_t wide[] = {0,
                            1,
                            -1,
                            9,
                            10,
                            -10,
                            99,
                            100,
                            999999999,
                            1000000000,
                            -1000000000,
                            INT64_MAX,
                            INT64_MIN,
                            INT64_MIN + 1,
                            1234567890123456789};
    const int32_t narrow[] = {0, 1, -1, 9, -9, 10, 99, 100, 65535, 65536, INT32_MAX, INT32_MIN};
    const uint32_t unsignedValues[] = {0, 1, 9, 10, 99, 100, 4294967295u, 2147483648u};
    const uint8_t bytes[] = {0, 1, 9, 10, 99, 100, 127, 128, 255};

    const size_t rows =
        std::max({std::size(dates), std::size(wide), std::size(narrow), std::size(unsignedValues), std::size(bytes)});
    for (size_t i = 0; i < rows; ++i)
    {
        SCOPED_TRACE(i);
        SOrderStruct order;
        const SDate& d = dates[i % std::size(dates)];
        const SDate& e = dates[(i + 5) % std::size(dates)];
        order.DateExp.year = static_cast<uint16_t>(d.year);
        order.DateExp.month = static_cast<uint8_t>(d.month);
        order.DateExp.day = static_cast<uint8_t>(d.day);
        order.DateExp.hour = static_cast<uint8_t>(d.hour);
        order.DateExp.min = static_cast<uint8_t>(d.min);
        order.DateExp.sec = static_cast<uint8_t>(d.sec);
        order.OrderTime.year = static_cast<uint16_t>(e.year);
        order.OrderTime.month = static_cast<uint8_t>(e.month);
        order.OrderTime.day = static_cast<uint8_t>(e.day);
        order.OrderTime.hour = static_cast<uint8_t>(e.hour);
        order.OrderTime.min = static_cast<uint8_t>(e.min);
        order.OrderTime.sec = static_cast<uint8_t>(e.sec);
        order.replID = wide[i % std::size(wide)];
        order.OrdNum = wide[(i + 3) % std::size(wide)];
        order.Quantity = narrow[i % std::size(narrow)];
        order.Isin = narrow[(i + 4) % std::size(narrow)];
        order.Status = unsignedValues[i % std::size(unsignedValues)];
        order.Direction = bytes[i % std::size(bytes)];
        order.Is_system = static_cast<int8_t>(bytes[(i + 2) % std::size(bytes)]);
        Stream line;
        WriteJournalRecord(line, "InsertOrder", order);
        Stream fields;
        SerializeOrderRecord(&order, fields, kJournalWrite);
        EXPECT_EQ(line.All(), "[InsertOrder]=" + fields.All() + "\r\r\n");
    }

    // And two whole lines to the byte, without the codec.
    SOrderStruct order;
    order.replID = INT64_MIN;
    order.Quantity = -7;
    order.OrderTime.Set(2024, 3, 5, 7, 8, 9, 999);
    order.DateExp.year = 10000;
    order.DateExp.month = 255;
    Stream s;
    WriteJournalRecord(s, "InsertOrder", order);
    const std::string text = s.All();
    EXPECT_EQ(text.rfind("[InsertOrder]=replID:-9223372036854775808;replRev:0;", 0), 0u) << text;
    EXPECT_NE(text.find(";Quantity:-7;"), std::string::npos) << text;
    EXPECT_NE(text.find(";DateExp:10000.255.00 00:00:00;"), std::string::npos) << text;
    EXPECT_NE(text.find(";OrderTime:2024.03.05 07:08:09;"), std::string::npos) << text;
}

// A line reaches the journal whole and after whatever the stream still
// holds: on a file stream with output of its own buffered, on one with
// nothing buffered, and on a stream with no file behind it.
TEST(JournalTest, LinesFollowWhatTheStreamHoldsInOrder)
{
    Stream file;
    std::fputs("[Own]", file);
    WriteJournalCalcGO(file, "C1", "F1");
    WriteJournalMethod(file, "Commit");
    std::fputs("[Own]", file);
    std::fflush(file);
    WriteJournalMethod(file, "Rollback");
    EXPECT_EQ(file.All(), "[Own][CalcGO]=code:C1;instr:F1;\r\r\n[Commit]\r\r\n[Own][Rollback]\r\r\n");

    char* text = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&text, &size);
    ASSERT_NE(memory, nullptr);
    ASSERT_LT(::fileno(memory), 0);
    WriteJournalMethod(memory, "Commit");
    WriteJournalSetFutDiscount(memory, "C1", 1);
    std::fclose(memory);
    EXPECT_EQ(std::string(text, size), "[Commit]\r\r\n[SetFutDiscount]=client:C1;Flag:1;\r\r\n");
    std::free(text);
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

// ---- Checked reading ------------------------------------------------------

// A value of one kind read checked after its label: the fault found ("" for
// none), and what was left to read.
struct SChecked
{
    std::string fault;
    std::string rest;
};

SChecked ReadChecked(EJournalKind kind, const std::string& text, void* field, size_t size = 0)
{
    Stream s(text);
    SJournalCheck check;
    ReadJournalField(s, kind, "Fld", field, size, check);
    EXPECT_TRUE(check.labels.empty()) << text;
    return {check.fault, s.Rest()};
}

TEST(JournalTest, CheckedFieldsFindWhatTheirFieldCannotHold)
{
    struct Case
    {
        EJournalKind kind;
        const char* text;
        const char* fault; // after "Fld: "; "" when the value is sound
        const char* rest;
    };
    const Case cases[] = {
        // Numbers: the field's range, one number followed by its ';'.
        {EJournalKind::U8, "Fld:255;x", "", "x"},
        {EJournalKind::U8, "Fld:256;x", "a number out of its field's range", "x"},
        {EJournalKind::U8, "Fld:-1;x", "a number out of its field's range", "x"},
        {EJournalKind::U8, "Fld:-0;x", "", "x"},
        {EJournalKind::U8, "Fld:-18446744073709551615;x", "a number out of its field's range", "x"},
        {EJournalKind::U8, "Fld:7;", "", ""},
        // A value the stream ends in, before its ';', may have been cut.
        {EJournalKind::U8, "Fld:7", "the line ends before its ';'", ""},
        {EJournalKind::I32, "Fld:-12", "the line ends before its ';'", ""},
        {EJournalKind::Double, "Fld:1.5", "the line ends before its ';'", ""},
        {EJournalKind::Int64, "Fld:12", "the line ends before its ';'", ""},
        {EJournalKind::Date, "Fld:2024.02.29 23:59:5", "the line ends before its ';'", ""},
        {EJournalKind::Date, "Fld:2024.02.29 23:59:59", "the line ends before its ';'", ""},
        {EJournalKind::Dec5, "Fld:98.5", "the line ends before its ';'", ""},
        {EJournalKind::Text, "Fld:AB", "the line ends before its ';'", ""},
        {EJournalKind::Text, "Fld:ABCDEFGHIJ", "the line ends before its ';'", ""},
        {EJournalKind::U8, "Fld:7x;", "not a number", "x;"},
        {EJournalKind::U8, "Fld:x;", "not a number", "x;"},
        {EJournalKind::U8, "Fld:", "the line ends before it", ""},
        {EJournalKind::U8, "Fl", "the line ends before it", ""},
        {EJournalKind::I8, "Fld:-128;", "", ""},
        {EJournalKind::I8, "Fld:127;", "", ""},
        {EJournalKind::I8, "Fld:128;", "a number out of its field's range", ""},
        {EJournalKind::I8, "Fld:-129;", "a number out of its field's range", ""},
        {EJournalKind::U32, "Fld:4294967295;", "", ""},
        {EJournalKind::U32, "Fld:4294967296;", "a number out of its field's range", ""},
        {EJournalKind::U32, "Fld:-1;", "a number out of its field's range", ""},
        {EJournalKind::I32, "Fld:-2147483648;", "", ""},
        {EJournalKind::I32, "Fld:2147483648;", "a number out of its field's range", ""},
        {EJournalKind::I32, "Fld:99999999999999999999;", "a number out of its field's range", ""},
        {EJournalKind::I32, "Fld: 12;", "", ""},
        {EJournalKind::Double, "Fld:1.5;", "", ""},
        {EJournalKind::Double, "Fld:nan;", "a number that is not finite", ""},
        {EJournalKind::Double, "Fld:-nan;", "a number that is not finite", ""},
        {EJournalKind::Double, "Fld:inf;", "a number that is not finite", ""},
        {EJournalKind::Double, "Fld:1e999;", "a number that is not finite", ""},
        {EJournalKind::Double, "Fld:-1e999;", "a number that is not finite", ""},
        {EJournalKind::Double, "Fld:1e308;", "", ""},
        {EJournalKind::Double, "Fld:1.5.2;", "not a number", ".2;"},
        {EJournalKind::Double, "Fld:;", "not a number", ";"},
        {EJournalKind::Int64, "Fld:-5;", "", ""},
        {EJournalKind::Int64, "Fld:5x;", "not a number", "x;"},
        {EJournalKind::Int64, "Fld:", "the line ends before it", ""},
        // Dates: six numbers of a valid date-time, or all 0, each of digits
        // alone between the separators a date is written with.
        {EJournalKind::Date, "Fld:2024.02.29 23:59:59;", "", ""},
        {EJournalKind::Date, "Fld:0000.00.00 00:00:00;", "", ""},
        {EJournalKind::Date, "Fld:2025.6.9 1:2:3;", "", ""},
        {EJournalKind::Date, "Fld:2025;", "not a date of six numbers", ";"},
        {EJournalKind::Date, "Fld:2025.06;", "not a date of six numbers", ";"},
        {EJournalKind::Date, "Fld:2025.06.;", "not a date of six numbers", ";"},
        {EJournalKind::Date, "Fld:2025-06-19 10:00:00;", "not a date of six numbers", "-06-19 10:00:00;"},
        {EJournalKind::Date, "Fld: 2025.06.19 10:00:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025.+6.19 10:00:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025. 6.19 10:00:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025.06.1910:00:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025.06.19  10:00:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025.06.19\t10:00:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025.06.19 10:+0:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025.02.29 10:00:00;", "no valid date-time", ""},
        {EJournalKind::Date, "Fld:2025.00.10 10:00:00;", "no valid date-time", ""},
        {EJournalKind::Date, "Fld:2025.06.19 24:00:00;", "no valid date-time", ""},
        {EJournalKind::Date, "Fld:2025.06.19 10:60:00;", "no valid date-time", ""},
        {EJournalKind::Date, "Fld:2025.06.19 10:00:60;", "no valid date-time", ""},
        {EJournalKind::Date, "Fld:0099.12.31 10:00:00;", "no valid date-time", ""},
        {EJournalKind::Date, "Fld:0000.01.01 00:00:00;", "no valid date-time", ""},
        {EJournalKind::Date, "Fld:2025.-1.19 10:00:00;", "not a date of six numbers", ""},
        {EJournalKind::Date, "Fld:2025.06.19;", "not a date of six numbers", ";"},
        {EJournalKind::Date, "Fld:garbage;", "not a date of six numbers", "garbage;"},
        {EJournalKind::Date, "Fld:2025.06.19 10:00:001;", "not a date of six numbers", "1;"},
        // Decimals as a put of the same text takes them.
        {EJournalKind::Dec5, "Fld:98.5;", "", ""},
        {EJournalKind::Dec5, "Fld:98.123456;", "", ""},
        {EJournalKind::Dec5, "Fld:NaN;", "a decimal that does not convert", ""},
        {EJournalKind::Dec5, "Fld:nan;", "a decimal that does not convert", ""},
        {EJournalKind::Dec5, "Fld:99999999999999999;", "a decimal that does not convert", ""},
        {EJournalKind::Dec5, "Fld:9x;", "a decimal that does not convert", ""},
        {EJournalKind::Dec5, "Fld:;", "a decimal that does not convert", ""},
        // Texts.
        {EJournalKind::Text, "Fld:ABCDEFG;x", "", "x"},
        {EJournalKind::Text, "Fld:ABCDEFGH;x", "a text longer than its field", "x"},
        {EJournalKind::Text, "Fld:;", "", ""},
        {EJournalKind::Text, "Fl", "the line ends before it", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        unsigned char field[16] = {};
        if (c.kind == EJournalKind::Dec5)
            Q9BCDIIInit(reinterpret_cast<Q9BCDII*>(field), Q9BCD_FMT_16_5);
        const SChecked r = ReadChecked(c.kind, c.text, field, 8);
        EXPECT_EQ(r.fault, *c.fault ? std::string("Fld: ") + c.fault : "");
        EXPECT_EQ(r.rest, c.rest);
    }

    // A decimal of more than 63 characters, a text with a zero byte, and one
    // the caller's code page check refuses.
    Q9BCDIIField16_5 price;
    Q9BCDIIInit(&price, Q9BCD_FMT_16_5);
    EXPECT_EQ(ReadChecked(EJournalKind::Dec5, "Fld:98." + std::string(61, '0') + ";", &price).fault,
              "Fld: a decimal of more than 63 characters");
    char text[8];
    EXPECT_EQ(ReadChecked(EJournalKind::Text, std::string("Fld:A\0B;", 8), text, sizeof text).fault,
              "Fld: a text holding a zero byte");
    Stream s("Fld:AB;Fld:XY;");
    SJournalCheck check;
    check.textCarried = [](const char* t) { return std::strcmp(t, "XY") != 0; };
    ReadJournalField(s, EJournalKind::Text, "Fld", text, sizeof text, check);
    EXPECT_EQ(check.fault, "");
    ReadJournalField(s, EJournalKind::Text, "Fld", text, sizeof text, check);
    EXPECT_EQ(check.fault, "Fld: a text the code page does not carry");
    EXPECT_STREQ(text, "XY");
}

TEST(JournalTest, CheckedReadingFindsOtherLabelsWhereTheyStand)
{
    // A matched label stops at the first character that differs; a counted
    // one is read whole. Both are reported with where the field began.
    Stream s("replXD:5;Kode:AB;");
    SJournalCheck check;
    int64_t id = 77;
    ReadJournalField(s, EJournalKind::Int64, "replID", &id, 0, check);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(s.Rest(), "XD:5;Kode:AB;");
    ASSERT_EQ(check.labels.size(), 1u);
    EXPECT_EQ(check.labels[0].position, 0);
    EXPECT_EQ(check.labels[0].expected, "replID");
    EXPECT_EQ(check.labels[0].found, "replXD");
    EXPECT_EQ(check.fault, "replID: another label, the line is read out of step");

    Stream t("Kode:AB;Time:2024.01.02 03:04:05;Limix:7;");
    check = SJournalCheck();
    char code[26];
    ReadJournalField(t, EJournalKind::Text, "Code", code, sizeof code, check);
    EXPECT_STREQ(code, "AB");
    CQ9DateTime time;
    ReadJournalField(t, EJournalKind::Date, "Time", &time, 0, check);
    EXPECT_EQ(Val(time.year), 2024);
    double limit = 0;
    ReadJournalField(t, EJournalKind::Double, "Limit", &limit, 0, check);
    EXPECT_EQ(limit, 7);
    ASSERT_EQ(check.labels.size(), 2u);
    EXPECT_EQ(check.labels[0].position, 0);
    EXPECT_EQ(check.labels[0].found, "Kode");
    EXPECT_EQ(check.labels[1].position, 33);
    EXPECT_EQ(check.labels[1].expected, "Limit");
    EXPECT_EQ(check.labels[1].found, "Limix");
    EXPECT_EQ(check.fault, "");

    // A date under another label is left as it was, and its label found in
    // full; control characters show escaped.
    Stream u("Da\tte:2024.01.02 03:04:05;");
    check = SJournalCheck();
    time = CQ9DateTime();
    ReadJournalField(u, EJournalKind::Date, "Date", &time, 0, check);
    EXPECT_EQ(Val(time.year), 0);
    EXPECT_EQ(u.Rest(), "\tte:2024.01.02 03:04:05;");
    ASSERT_EQ(check.labels.size(), 1u);
    EXPECT_EQ(check.labels[0].found, "Da\\x09te");
    EXPECT_EQ(check.fault, "Date: another label, the line is read out of step");

    // A counted label of another length leaves the value out of its place.
    Stream v("Lim:5;Spot:1;");
    check = SJournalCheck();
    ReadJournalField(v, EJournalKind::Double, "Limit", &limit, 0, check);
    ASSERT_EQ(check.labels.size(), 1u);
    EXPECT_EQ(check.labels[0].found, "Lim");
    EXPECT_EQ(check.fault, "Limit: another label, the line is read out of step");
}

// Every record read checked takes the same values and leaves the same rest
// as the record codec, whatever the line holds; a line as the journal
// writes it is found sound.
template <class R>
void ExpectCheckedReadsAsTheCodec(void (*codec)(R*, FILE*, int), const char* name)
{
    SCOPED_TRACE(name);
    R written;
    Fill(written);
    Stream line;
    codec(&written, line, kJournalWrite);
    const std::string text = line.All();
    {
        Stream s(text);
        R read;
        SJournalCheck check;
        ReadJournalRecord(s, &read, check);
        EXPECT_EQ(std::memcmp(&read, &written, sizeof(R)), 0);
        EXPECT_EQ(check.fault, "");
        EXPECT_TRUE(check.labels.empty());
        EXPECT_EQ(s.Rest(), "");
    }
    // Each value replaced with texts of other kinds, each label changed,
    // and the line cut short.
    const std::string values[] = {"x", "", "-1", "300", "2025.02.30 10:00:00", "1e999", std::string(70, '7')};
    std::vector<std::string> variants;
    std::vector<std::string> cut;
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1))
    {
        const size_t end = text.find(';', colon);
        for (const std::string& value : values)
            variants.push_back(text.substr(0, colon + 1) + value + text.substr(end));
        const size_t start = text.rfind(';', colon) == std::string::npos ? 0 : text.rfind(';', colon) + 1;
        variants.push_back(text.substr(0, start) + "Q" + text.substr(start + 1));
        variants.push_back(text.substr(0, colon - 1) + text.substr(colon));
        cut.push_back(text.substr(0, colon));
    }
    variants.insert(variants.end(), cut.begin(), cut.end());
    for (const std::string& v : variants)
    {
        Stream a(v);
        Stream b(v);
        R byCodec;
        R checked;
        codec(&byCodec, a, kJournalRead);
        SJournalCheck check;
        ReadJournalRecord(b, &checked, check);
        ASSERT_EQ(std::memcmp(&byCodec, &checked, sizeof(R)), 0) << v;
        ASSERT_EQ(a.Rest(), b.Rest()) << v;
        if (std::find(cut.begin(), cut.end(), v) != cut.end())
        {
            EXPECT_NE(check.fault.find(": the line ends before it"), std::string::npos) << v;
        }
    }
    // Each value cut before its ';', or a date before its last digit, as a
    // line torn by a crash may end: the codec reads it and stores what it
    // has, the checked reading finds the cut whatever the field's kind.
    for (size_t start = 0; start < text.size() && text.find(';', start) != std::string::npos;
         start = text.find(';', start) + 1)
    {
        const size_t colon = text.find(':', start);
        const size_t end = text.find(';', start);
        ASSERT_LT(colon, end) << text.substr(start);
        std::vector<std::string> torn = {text.substr(0, end)};
        if (end > colon + 2 && std::isdigit(static_cast<unsigned char>(text[end - 2])))
            torn.push_back(text.substr(0, end - 1));
        for (const std::string& v : torn)
        {
            Stream a(v);
            Stream b(v);
            R byCodec;
            R checked;
            codec(&byCodec, a, kJournalRead);
            SJournalCheck check;
            ReadJournalRecord(b, &checked, check);
            ASSERT_EQ(std::memcmp(&byCodec, &checked, sizeof(R)), 0) << v;
            EXPECT_EQ(check.fault, text.substr(start, colon - start) + ": the line ends before its ';'") << v;
        }
    }
}

TEST(JournalTest, CheckedRecordsReadAsTheCodecsRead)
{
    ExpectCheckedReadsAsTheCodec(&SerializeBaseContractRecord, "BaseContract");
    ExpectCheckedReadsAsTheCodec(&SerializeFuturesRecord, "Futures");
    ExpectCheckedReadsAsTheCodec(&SerializeVirtFuturesRecord, "VirtFutures");
    ExpectCheckedReadsAsTheCodec(&SerializeOptionRecord, "Option");
    ExpectCheckedReadsAsTheCodec(&SerializePartRecord, "Part");
    ExpectCheckedReadsAsTheCodec(&SerializeOrderRecord, "Order");
    ExpectCheckedReadsAsTheCodec(&SerializePositionRecord, "Position");
    ExpectCheckedReadsAsTheCodec(&SerializeOptionRiskRecord, "OptionRisk");
    ExpectCheckedReadsAsTheCodec(&SerializePartRiskRecord, "PartRisk");
    ExpectCheckedReadsAsTheCodec(&SerializeRiskRecord, "Risk");
    ExpectCheckedReadsAsTheCodec(&SerializePartGORecord, "PartGO");
}

// ---- The journal file written through a mapping -------------------------------

// A session's lines in turn: BeginTrans, an order, a CalcGO, Commit.
void WriteSessionLines(FILE* f, int count)
{
    SOrderStruct order;
    std::strcpy(order.Firm, "FIRM");
    std::strcpy(order.Client, "CLIENT7");
    std::strcpy(order.Instr, "F1");
    order.Quantity = 3;
    Q9BCDIIGetFromStr(&order.Price, "98.5");
    for (int i = 0; i < count; ++i)
    {
        switch (i % 4)
        {
        case 0:
            WriteJournalMethod(f, "BeginTrans");
            break;
        case 1:
            order.OrdNum = 1000 + i;
            WriteJournalRecord(f, "InsertOrder", order);
            break;
        case 2:
            WriteJournalCalcGO(f, ("C" + std::to_string(i)).c_str(), "F1");
            break;
        default:
            WriteJournalMethod(f, "Commit");
            break;
        }
    }
}

// The same lines as a plain stream holds them.
std::string SessionText(int count)
{
    Stream s;
    WriteSessionLines(s, count);
    return s.All();
}

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<none>";
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
constexpr size_t kDefaultChunk = size_t(1) << 20;

// The file holds text and then only zero bytes up to a chunk's end.
void ExpectTextThenZeros(const std::string& bytes, const std::string& text, size_t chunk)
{
    ASSERT_GT(bytes.size(), text.size());
    EXPECT_EQ(bytes.size() % chunk, 0u) << bytes.size();
    EXPECT_EQ(bytes.substr(0, text.size()), text);
    EXPECT_EQ(bytes.find_first_not_of('\0', text.size()), std::string::npos);
}

class MappedJournalTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Q9MapFileFailForTest(0);
        Q9MapFileChunkForTest(0);
    }

    TempFile m_file{"old text", ".xplog"};
    const std::string& Path() const { return m_file.path(); }
};

TEST_F(MappedJournalTest, LinesAcrossChunksAreWholeAndTheClosedFileHoldsExactlyThem)
{
    // 120 lines hold more than two pages: with one page a chunk, lines cross
    // chunk ends.
    const std::string text = SessionText(120);
    ASSERT_GT(text.size(), 2 * kPage);
    for (size_t chunk : {kPage, kDefaultChunk})
    {
        SCOPED_TRACE(chunk);
        Q9MapFileChunkForTest(chunk == kDefaultChunk ? 0 : chunk);
        FILE* f = Q9MapFileOpen(Path().c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(FileBytes(Path()), "");

        // The descriptor is the file's.
        struct stat byPath, byStream;
        ASSERT_EQ(::stat(Path().c_str(), &byPath), 0);
        ASSERT_EQ(::fstat(Q9MapFileDescriptor(f), &byStream), 0);
        EXPECT_EQ(byPath.st_ino, byStream.st_ino);

        // Open: every line, then zeros to the chunk's end.
        WriteSessionLines(f, 120);
        ExpectTextThenZeros(FileBytes(Path()), text, chunk);
        EXPECT_EQ(std::ftell(f), long(text.size()));

        // Closed: the lines alone.
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(FileBytes(Path()), text);
    }
}

// Lines written into the mapping come after what the stream itself still
// holds buffered, and before what it is given later.
TEST_F(MappedJournalTest, LinesFollowWhatTheStreamHoldsInOrder)
{
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("[Own]", f);
    WriteJournalCalcGO(f, "C1", "F1");
    WriteJournalMethod(f, "Commit");
    std::fputs("[Own]", f);
    std::fflush(f);
    WriteJournalMethod(f, "Rollback");
    std::fputs("[Own]", f);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(FileBytes(Path()), "[Own][CalcGO]=code:C1;instr:F1;\r\r\n[Commit]\r\r\n[Own][Rollback]\r\r\n[Own]");

    // A stream that is no mapped file is not written by the mapping's writer.
    Stream plain;
    EXPECT_FALSE(Q9MapFileWrite(plain, "x", 1));
    EXPECT_FALSE(Q9MapFileWrite(nullptr, "x", 1));
    EXPECT_EQ(plain.All(), "");
}

TEST_F(MappedJournalTest, AChunkThatCannotBeReservedLosesNoLine)
{
    Q9MapFileChunkForTest(kPage);
    const std::string text = SessionText(120);
    struct Case
    {
        const char* what;
        int linesBefore; // written before the reservations fail
        int failures;
    } cases[] = {
        {"the first chunk", 0, 1},
        {"a later chunk", 10, 1},
        {"every chunk", 10, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FILE* f = Q9MapFileOpen(Path().c_str());
        ASSERT_NE(f, nullptr);
        WriteSessionLines(f, c.linesBefore);
        Q9MapFileFailForTest(c.failures);
        WriteSessionLines(f, 120);
        Q9MapFileFailForTest(0);
        // From the failure on, the lines are written: no zero tail stays.
        const std::string head = SessionText(c.linesBefore);
        EXPECT_EQ(FileBytes(Path()), head + text);
        WriteSessionLines(f, 4);
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(FileBytes(Path()), head + text + SessionText(4));
    }
}

TEST_F(MappedJournalTest, AProcessThatDiesLeavesEveryLineThenZeros)
{
    const std::string text = SessionText(120);
    enum class EEnd
    {
        Exit,
        QuickExit,
        Killed
    };
    struct Case
    {
        const char* what;
        EEnd end;
    } cases[] = {
        {"exit()", EEnd::Exit},
        {"_exit()", EEnd::QuickExit},
        {"SIGKILL", EEnd::Killed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            Q9MapFileChunkForTest(kPage);
            FILE* f = Q9MapFileOpen(Path().c_str());
            if (!f)
                ::_exit(3);
            WriteSessionLines(f, 120);
            if (c.end == EEnd::Exit)
                std::exit(0);
            if (c.end == EEnd::Killed)
                ::kill(::getpid(), SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.end == EEnd::Killed)
        {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
        else
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string bytes = FileBytes(Path());
        if (c.end == EEnd::Exit)
        {
            // exit() cuts the zero tail of a journal still open.
            EXPECT_EQ(bytes, text);
        }
        else
        {
            ExpectTextThenZeros(bytes, text, kPage);
        }

        // A reader takes the zero tail as the end of the file.
        const int fd = ::open(Path().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string read;
        EXPECT_TRUE(Q9MapFileReadText(fd, &read));
        ::close(fd);
        EXPECT_EQ(read, text);
    }
}

TEST_F(MappedJournalTest, AReaderOfTheOpenFileReadsItsLinesAndThenTheNewOnes)
{
    Q9MapFileChunkForTest(kPage);
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    WriteSessionLines(f, 6);
    const int fd = ::open(Path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto readAll = [fd] {
        std::string read;
        EXPECT_TRUE(Q9MapFileReadText(fd, &read));
        return read;
    };
    EXPECT_EQ(readAll(), SessionText(6));

    // Lines written later, into the next chunks too, are read with them.
    WriteSessionLines(f, 80);
    ASSERT_GT(SessionText(6).size() + SessionText(80).size(), 2 * kPage);
    EXPECT_EQ(readAll(), SessionText(6) + SessionText(80));
    ::close(fd);
    ASSERT_EQ(std::fclose(f), 0);

    // Zero bytes before other bytes are the file's own.
    const std::string inner = std::string("[Commit]\0\0x", 11) + std::string(100, '\0');
    FILE* plain = std::fopen(Path().c_str(), "wb");
    ASSERT_NE(plain, nullptr);
    std::fwrite(inner.data(), 1, inner.size(), plain);
    std::fclose(plain);
    const int again = ::open(Path().c_str(), O_RDONLY);
    ASSERT_GE(again, 0);
    std::string read;
    EXPECT_TRUE(Q9MapFileReadText(again, &read));
    ::close(again);
    EXPECT_EQ(read, std::string("[Commit]\0\0x", 11));
}

TEST_F(MappedJournalTest, AFileCutShorterFromOutsideIsWrittenOnAsAPlainStreamWould)
{
    // Someone empties the file (a second "w" open, a rotation) between lines:
    // the stream goes on at its own end, as a plain stream does, and the
    // process does not crash.
    // With the default chunk and the lines before the cut ending just short
    // of 64 KB, the next lines reach past the pages the stream made writable
    // ahead: those fault as the copies would, and the lines go through
    // write() as well.
    struct Case
    {
        bool mapped;
        size_t chunk;
        bool nearStep;
    };
    const Case cases[] = {{false, 0, false}, {true, kPage, false}, {true, 0, false}, {true, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mapped << " " << c.chunk << " " << c.nearStep);
        Q9MapFileChunkForTest(c.chunk);
        const std::string lines = SessionText(8);
        const size_t run = c.nearStep ? (size_t(64) << 10) - 10 - lines.size() : 0;
        const std::string before = std::string(run, 'a') + lines;
        FILE* f = c.mapped ? Q9MapFileOpen(Path().c_str()) : std::fopen(Path().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(before.data(), 1, run, f);
        std::fflush(f);
        WriteSessionLines(f, 8);
        const int cut = ::open(Path().c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(cut, 0);
        ::close(cut);
        ASSERT_EQ(FileBytes(Path()), "");
        WriteSessionLines(f, 4);
        WriteSessionLines(f, 1);
        std::fclose(f);
        EXPECT_EQ(FileBytes(Path()), std::string(before.size(), '\0') + SessionText(4) + SessionText(1));
    }
}

// The text of the file before its tail of zero bytes.
std::string TextBefore(const std::string& bytes)
{
    const size_t end = bytes.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : bytes.substr(0, end + 1);
}

long long Nanoseconds(const struct timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The last line written to a stream, taken back: the file then ends where it
// began, as if it had never been written, and the next line follows the one
// before it: in the journal's mapping, across a chunk's end, once the mapping
// was given up, in a plain file stream (written past its buffer or through
// it). The journal's file keeps the time of the line before, to the
// nanosecond. Refused, with nothing done, when another line followed it or
// the thread's last line went to another stream; nothing to do for a line
// that left nothing, or without a journal.
TEST_F(MappedJournalTest, TheLastLineTakenBackLeavesTheFileAsIfItWasNeverWritten)
{
    enum EStream
    {
        mapped,
        unmapped, // the mapping given up at the first line
        plain,    // a file stream, its buffer empty
        buffered  // a file stream holding output of its own
    };
    struct Case
    {
        const char* what;
        EStream stream;
        size_t before;    // the bytes before the line taken back
        const char* then; // "": nothing; "line": another thread's line follows; "other": this thread's next
                          // line goes to another stream; "failed": the line's write fails
        bool taken;
    };
    const Case cases[] = {
        {"in the chunk mapped now", mapped, 500, "", true},
        {"across a chunk's end", mapped, kPage - 20, "", true},
        {"the mapping given up", unmapped, 500, "", true},
        {"a plain stream", plain, 500, "", true},
        {"a plain stream with output of its own", buffered, 500, "", true},
        {"another line followed", mapped, 500, "line", false},
        {"another line followed in a plain stream", plain, 500, "line", false},
        {"the last line went to another stream", mapped, 500, "other", false},
        {"a line that left nothing", mapped, kPage - 20, "failed", true},
    };
    SOrderStruct order;
    std::strcpy(order.Firm, "FIRM");
    std::strcpy(order.Client, "CLIENT7");
    std::strcpy(order.Instr, "F1");
    order.Quantity = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Q9MapFileChunkForTest(kPage);
        Q9MapFileFailForTest(c.stream == unmapped ? 1 : 0);
        const bool ours = c.stream == mapped || c.stream == unmapped;
        FILE* f = ours ? Q9MapFileOpen(Path().c_str()) : std::fopen(Path().c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The bytes before, ending with a whole line, and the clock around
        // that line.
        const std::string commit = "[Commit]\r\r\n";
        const std::string pad = std::string(c.before - commit.size() - 3, 'p') + "\r\r\n";
        std::fwrite(pad.data(), 1, pad.size(), f);
        std::fflush(f);
        struct timespec from, to;
        ::clock_gettime(CLOCK_REALTIME, &from);
        ASSERT_EQ(WriteJournalMethod(f, "Commit"), EJournalLine::whole);
        ::clock_gettime(CLOCK_REALTIME, &to);
        std::string text = pad + commit;
        ASSERT_EQ(TextBefore(FileBytes(Path())), text);
        ::usleep(20000);

        if (std::string(c.then) == "failed")
        {
            // The next chunk cannot be reserved, nor the line written.
            q9test::CFileFaults faults(Path(), {{"allocate", ENOSPC}, {"write", ENOSPC}});
            EXPECT_EQ(WriteJournalRecord(f, "InsertOrder", order), EJournalLine::none);
        }
        else
        {
            if (c.stream == buffered)
                std::fputs("[Own]", f);
            ASSERT_EQ(WriteJournalRecord(f, "InsertOrder", order), EJournalLine::whole);
            if (c.stream == buffered)
                text += "[Own]";
        }
        Stream other;
        if (std::string(c.then) == "line")
        {
            // Written by another thread: this thread's last line is no
            // longer the file's.
            EJournalLine result = EJournalLine::none;
            std::thread([&] { result = WriteJournalMethod(f, "Rollback"); }).join();
            ASSERT_EQ(result, EJournalLine::whole);
        }
        else if (std::string(c.then) == "other")
        {
            ASSERT_EQ(WriteJournalMethod(other, "Rollback"), EJournalLine::whole);
        }
        const std::string written = TextBefore(FileBytes(Path()));

        errno = 0;
        EXPECT_EQ(TakeBackJournalLine(f), c.taken);
        if (c.taken)
        {
            EXPECT_EQ(TextBefore(FileBytes(Path())), text);
            if (ours)
            {
                struct stat st = {};
                ASSERT_EQ(::stat(Path().c_str(), &st), 0);
                EXPECT_GE(Nanoseconds(st.st_mtim), Nanoseconds(from));
                EXPECT_LE(Nanoseconds(st.st_mtim), Nanoseconds(to));
            }
            // Once taken back, there is nothing more to take back.
            EXPECT_TRUE(TakeBackJournalLine(f));
            EXPECT_EQ(TextBefore(FileBytes(Path())), text);
        }
        else
        {
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(TextBefore(FileBytes(Path())), written);
            text = written;
        }
        ASSERT_EQ(WriteJournalMethod(f, "Rollback"), EJournalLine::whole);
        text += "[Rollback]\r\r\n";
        EXPECT_EQ(TextBefore(FileBytes(Path())), text);
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(FileBytes(Path()), text);
    }
    Q9MapFileFailForTest(0);
    EXPECT_TRUE(TakeBackJournalLine(nullptr));
}

} // namespace
