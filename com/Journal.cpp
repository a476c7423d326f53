#include "com/Journal.h"

#include <locale.h>

#include <cinttypes>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/q9sys/Q9Format.h"

namespace
{

// Numbers go in and out in the "C" locale for the time of a codec call.
class CLocaleScope
{
public:
    CLocaleScope() : m_old(Q9CLocale() ? uselocale(Q9CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope()
    {
        if (m_old)
            uselocale(m_old);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

// The format of a field: its label followed by the kind's tail. Labels are
// this module's constants and hold no '%'.
class CFieldFormat
{
public:
    CFieldFormat(const char* label, const char* tail)
    {
        const size_t n = strnlen(label, sizeof m_text - 1);
        std::memcpy(m_text, label, n);
        const size_t t = strnlen(tail, sizeof m_text - 1 - n);
        std::memcpy(m_text + n, tail, t);
        m_text[n + t] = 0;
    }
    const char* Get() const { return m_text; }

private:
    char m_text[1024];
};

// The decimal buffer: a decimal's text has at most 63 characters.
constexpr size_t kDecimalText = 64;

// Reads and drops the label and its colon, without comparing them.
void SkipLabel(FILE* stream, const char* label)
{
    const size_t n = std::strlen(label) + 1;
    for (size_t i = 0; i < n; ++i)
        if (std::fgetc(stream) == EOF)
            return;
}

// Reads characters up to ';' or the end of the file into text (size bytes):
// at most size - 1 are kept, the rest is read and dropped; the ';' is
// consumed and not kept. The whole buffer is zero-filled first.
void ReadText(FILE* stream, char* text, size_t size)
{
    std::memset(text, 0, size);
    size_t n = 0;
    for (int c = std::fgetc(stream); c != EOF && c != ';'; c = std::fgetc(stream))
        if (n + 1 < size)
            text[n++] = static_cast<char>(c);
}

void WriteText(FILE* stream, const char* label, const char* text, size_t size)
{
    std::fputs(label, stream);
    std::fputc(':', stream);
    std::fwrite(text, 1, strnlen(text, size), stream);
    std::fputc(';', stream);
}

template <class T>
T LoadField(const void* field)
{
    T v;
    std::memcpy(&v, field, sizeof v);
    return v;
}

template <class T>
void StoreField(void* field, const T& v)
{
    std::memcpy(field, &v, sizeof v);
}

// One number after a skipped label: "%u;", "%d;" or "%lf;" into T.
template <class T>
bool ReadNumber(FILE* stream, const char* label, const char* format, T* value)
{
    SkipLabel(stream, label);
    return std::fscanf(stream, format, value) == 1;
}

void SerializeBcdField(FILE* stream, int direction, const char* label, Q9BCDII* field, int digits)
{
    char text[kDecimalText] = {};
    if (direction == kJournalWrite)
    {
        // A decimal that cannot be formatted is written as an empty text.
        if (Q9BCDIIFormat(text, field, digits, 0) != 0)
            text[0] = 0;
        WriteText(stream, label, text, sizeof text);
        return;
    }
    SkipLabel(stream, label);
    ReadText(stream, text, sizeof text);
    Q9BCDIIGetFromStr(field, text);
}

// The field kinds of the record codecs.
enum class EJournalKind : uint8_t
{
    Int64,
    Text,
    Date,
    U8,
    I8,
    U32,
    I32,
    Double,
    Dec5,
    Dec2,
};

struct SJournalField
{
    const char* label;
    EJournalKind kind;
    uint16_t offset;
    uint16_t size;
};

constexpr bool KindFits(const SJournalField& f)
{
    switch (f.kind)
    {
    case EJournalKind::Int64:
    case EJournalKind::Double:
        return f.size == 8;
    case EJournalKind::Date:
        return f.size == 10;
    case EJournalKind::U8:
    case EJournalKind::I8:
        return f.size == 1;
    case EJournalKind::U32:
    case EJournalKind::I32:
        return f.size == 4;
    case EJournalKind::Dec5:
        return f.size == 11 || f.size == 16; // 16.5, 26.5
    case EJournalKind::Dec2:
        return f.size == 15; // 26.2
    case EJournalKind::Text:
        return f.size >= 2;
    }
    return false;
}

// Every field's kind fits its size, and the list starts with the keys.
template <size_t N>
constexpr bool FieldsValid(const SJournalField (&fields)[N])
{
    if (N < 3 || fields[0].offset != 0 || fields[1].offset != 8 || fields[2].offset != 16)
        return false;
    for (const SJournalField& f : fields)
        if (!KindFits(f))
            return false;
    return true;
}

void SerializeFields(const SJournalField* fields, size_t count, void* record, FILE* stream, int direction)
{
    CLocaleScope locale;
    unsigned char* base = static_cast<unsigned char*>(record);
    for (size_t i = 0; i < count; ++i)
    {
        const SJournalField& f = fields[i];
        void* field = base + f.offset;
        switch (f.kind)
        {
        case EJournalKind::Int64:
            SerializeInt64Field(stream, direction, f.label, field);
            break;
        case EJournalKind::Text:
            SerializeStringField(stream, direction, f.label, field, f.size);
            break;
        case EJournalKind::Date:
            SerializeTimeField(stream, direction, f.label, field);
            break;
        case EJournalKind::U8:
            SerializeU8Field(stream, direction, f.label, field);
            break;
        case EJournalKind::I8:
            SerializeI8Field(stream, direction, f.label, field);
            break;
        case EJournalKind::U32:
            SerializeU32Field(stream, direction, f.label, field);
            break;
        case EJournalKind::I32:
            SerializeI32Field(stream, direction, f.label, field);
            break;
        case EJournalKind::Double:
            SerializeDoubleField(stream, direction, f.label, field);
            break;
        case EJournalKind::Dec5:
            SerializeBcdField5(stream, direction, f.label, static_cast<Q9BCDII*>(field));
            break;
        case EJournalKind::Dec2:
            SerializeBcdField2(stream, direction, f.label, static_cast<Q9BCDII*>(field));
            break;
        }
    }
}

// A field of record type R, labelled with its own name.
#define JF(kind, name)                                                                                                 \
    SJournalField                                                                                                      \
    {                                                                                                                  \
#name, EJournalKind::kind, offsetof(R, name), sizeof(std::declval <R&>().name)                                 \
    }
#define JOURNAL_KEYS JF(Int64, replID), JF(Int64, replRev), JF(Int64, replAct)

template <class R, size_t N>
void SerializeRecord(const SJournalField (&fields)[N], R* record, FILE* stream, int direction)
{
    if (record && stream)
        SerializeFields(fields, N, static_cast<void*>(record), stream, direction);
}

// A text value of a line; null writes as the empty text.
const char* Value(const char* text)
{
    return text ? text : "";
}

void EndLine(FILE* stream)
{
    std::fputs(kJournalLineEnd, stream);
    std::fflush(stream);
}

template <class R, class Codec>
void WriteRecordLine(FILE* stream, const char* method, const R& record, Codec codec)
{
    if (!stream)
        return;
    std::fprintf(stream, "[%s]=", Value(method));
    // Writing reads the record only.
    codec(const_cast<R*>(&record), stream, kJournalWrite);
    EndLine(stream);
}

} // namespace

void SerializeInt64Field(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, ":%" PRId64 ";").Get(), LoadField<int64_t>(field));
        return;
    }
    int64_t v = 0;
    if (std::fscanf(stream, CFieldFormat(label, ":%" SCNd64 ";").Get(), &v) == 1)
        StoreField(field, v);
}

void SerializeStringField(FILE* stream, int direction, const char* label, void* field, size_t size)
{
    char* text = static_cast<char*>(field);
    if (direction == kJournalWrite)
    {
        WriteText(stream, label, text, size);
        return;
    }
    SkipLabel(stream, label);
    ReadText(stream, text, size);
}

void SerializeTimeField(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    CQ9DateTime t;
    std::memcpy(static_cast<void*>(&t), field, sizeof t);
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, ":%04u.%02u.%02u %02u:%02u:%02u;").Get(), unsigned(t.year),
                     unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.min), unsigned(t.sec));
        return;
    }
    unsigned year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
    if (std::fscanf(stream, CFieldFormat(label, ":%4u.%2u.%2u %2u:%2u:%2u;").Get(), &year, &month, &day, &hour, &min,
                    &sec) != 6)
        return;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(day);
    t.hour = static_cast<uint8_t>(hour);
    t.min = static_cast<uint8_t>(min);
    t.sec = static_cast<uint8_t>(sec);
    t.spare = 0;
    t.csec = 0;
    std::memcpy(field, &t, sizeof t);
}

void SerializeU8Field(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, ":%u;").Get(), unsigned(LoadField<uint8_t>(field)));
        return;
    }
    unsigned v = 0;
    if (ReadNumber(stream, label, "%u;", &v))
        StoreField(field, static_cast<uint8_t>(v));
}

void SerializeI8Field(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, ":%d;").Get(), int(LoadField<int8_t>(field)));
        return;
    }
    int v = 0;
    if (ReadNumber(stream, label, "%d;", &v))
        StoreField(field, static_cast<uint8_t>(v));
}

void SerializeU32Field(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, ":%u;").Get(), LoadField<uint32_t>(field));
        return;
    }
    uint32_t v = 0;
    if (ReadNumber(stream, label, "%u;", &v))
        StoreField(field, v);
}

void SerializeI32Field(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, ":%d;").Get(), LoadField<int32_t>(field));
        return;
    }
    int32_t v = 0;
    if (ReadNumber(stream, label, "%d;", &v))
        StoreField(field, v);
}

void SerializeDoubleField(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, ":%lf;").Get(), LoadField<double>(field));
        return;
    }
    double v = 0.0;
    if (ReadNumber(stream, label, "%lf;", &v))
        StoreField(field, v);
}

void SerializeBcdField5(FILE* stream, int direction, const char* label, Q9BCDII* field)
{
    SerializeBcdField(stream, direction, label, field, 5);
}

void SerializeBcdField2(FILE* stream, int direction, const char* label, Q9BCDII* field)
{
    SerializeBcdField(stream, direction, label, field, 2);
}

void SerializeBaseContractRecord(SBaseContractStruct* record, FILE* stream, int direction)
{
    typedef SBaseContractStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Text, Code),
        JF(Text, CodeMCS),
        JF(U8, VolatNum),
        JF(U8, PointsNum),
        JF(Double, SubRiskStep),
        JF(I8, Is_pct),
        JF(I8, HasOptions),
        JF(Dec5, Rate),
        JF(Dec5, Fut_nosys_feerate),
        JF(Dec5, Opt_nosys_feerate),
        JF(Dec2, Exp_feerate),
        JF(Dec5, Spot_nosys_feerate),
        JF(Dec5, Spot_internal_nosys_feerate),
        JF(Dec5, REPO_nosys_feerate),
        JF(Dec5, REPO_spot_nosys_feerate),
        JF(Dec5, REPO_spot_internal_nosys_feerate),
        JF(Dec5, CurrVolat),
        JF(U8, IsUSDContract),
        JF(Double, USDRateCurvatureRadius),
        JF(Double, ShortOptionMinimumCharge),
        JF(Double, EdgeCoeff),
        JF(Dec5, Pair_spot_nosys_feerate),
        JF(Dec5, Pair_spot_internal_nosys_feerate),
        JF(Int64, BigQuantity),
        JF(Dec5, BigNoSysFeerate),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializeFuturesRecord(SFuturesStruct* record, FILE* stream, int direction)
{
    typedef SFuturesStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Text, Code),
        JF(I32, Isin),
        JF(Text, CodeBC),
        JF(Double, Limit),
        JF(Dec5, CalcFutPrice),
        JF(U8, SpreadAspect),
        JF(U8, SubRisk),
        JF(Double, MinStepPrice),
        JF(Dec2, BaseGO),
        JF(Date, ExpiredDate),
        JF(I32, Days_to_exp),
        JF(U8, Spot),
        JF(Dec5, RealCalcPrice),
        JF(Double, MinStep),
        JF(Dec5, OpenPrice),
        JF(Dec5, RealCalcPrice_LimitUp),
        JF(Dec5, RealCalcPrice_LimitDown),
        JF(I32, Lot),
        JF(U32, Attribute),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializeVirtFuturesRecord(SVirtFuturesStruct* record, FILE* stream, int direction)
{
    typedef SVirtFuturesStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,           JF(Text, Code),      JF(Text, CodeRF),       JF(U8, NetPositive),
        JF(Double, VolatRange), JF(Double, SqrtT),   JF(Double, MaxAddRisk), JF(Double, A),
        JF(Double, B),          JF(Double, C),       JF(Double, D),          JF(Double, E),
        JF(Date, ExpiredDate),  JF(U8, FuturesType), JF(I32, Days_to_exp),   JF(I8, UseNullVolat),
        JF(Double, S),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializeOptionRecord(SOptionStruct* record, FILE* stream, int direction)
{
    typedef SOptionStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,    JF(Text, Code),         JF(I32, Isin),        JF(Text, CodeVF),      JF(Dec5, Strike),
        JF(U8, OptType), JF(Dec5, CalcOptPrice), JF(Dec2, BaseGOSell), JF(Dec2, SynthBaseGO), JF(Dec2, BaseGOBuy),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializePartRecord(SPartStruct* record, FILE* stream, int direction)
{
    typedef SPartStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Text, Firm),
        JF(Text, Code),
        JF(Int64, FirmID),
        JF(Int64, RF_id),
        JF(Dec5, clgo_ratio),
        JF(Dec5, liquidity_ratio),
        JF(I8, Need_calcGo),
        JF(Dec2, Free_money),
        JF(Dec2, Blocked_money),
        JF(Double, PossibleBlockedGO),
        JF(Dec2, Free_pledge),
        JF(Dec2, Blocked_pledge),
        JF(Double, PossibleBlockedPledge),
        JF(Dec2, Premium),
        JF(Dec2, PremiumUSD),
        JF(Dec5, VM),
        JF(Dec5, VMUSD),
        JF(Dec2, Reserve_VM),
        JF(Dec2, prclVM),
        JF(Dec2, prclVMUSD),
        JF(Dec2, Fee),
        JF(Dec2, Reserve_fee),
        JF(Dec2, Amount_money),
        JF(Dec2, Amount_pledge),
        JF(Text, Inn),
        JF(Dec2, BuySpotLimit),
        JF(Dec2, UsedBuySpotLimit),
        JF(U8, No_FutDiscount),
        JF(Text, MevoCode),
        JF(Double, PremiumOrdReserv),
        JF(Double, PremiumOrdReservUSD),
        JF(Double, NegVMReserv),
        JF(Double, NegVMReservUSD),
        JF(Dec2, AmountMoneyOld),
        JF(Dec2, AmountPledgeOld),
        JF(U8, AutoUpdateLimit),
        JF(U8, AutoUpdateSpotLimit),
        JF(U8, NoDelivery),
        JF(Dec2, BalanceMoney),
        JF(Dec2, BalancePledge),
        JF(I32, Status),
        JF(Date, Time),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializeOrderRecord(SOrderStruct* record, FILE* stream, int direction)
{
    typedef SOrderStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Int64, OrdNum),
        JF(Text, Firm),
        JF(Int64, FirmID),
        JF(Text, Client),
        JF(Text, ClientMevoCode),
        JF(Int64, ClientID),
        JF(Text, Inn),
        JF(U8, Direction),
        JF(Text, Instr),
        JF(Int64, BCID),
        JF(Int64, FID),
        JF(I32, InitialQuantity),
        JF(I32, Quantity),
        JF(Dec5, Price),
        JF(U8, Type),
        JF(I8, Is_system),
        JF(Text, Login),
        JF(I32, Isin),
        JF(I8, IsGate),
        JF(Text, Comment),
        JF(I8, IsHedge),
        JF(Text, ContraBroker),
        JF(Text, ContraMevoCode),
        JF(I32, ExtId),
        JF(I8, IsTrust),
        JF(Date, DateExp),
        JF(I8, IsCheckLimit),
        JF(Int64, OrigId),
        JF(I32, SessId),
        JF(U32, Status),
        JF(U8, OptType),
        JF(Date, OrderTime),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializePositionRecord(SPositionStruct* record, FILE* stream, int direction)
{
    typedef SPositionStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Text, Code),
        JF(Int64, ClientID),
        JF(Int64, FirmID),
        JF(Text, Instr),
        JF(I32, Isin),
        JF(Int64, BCID),
        JF(Int64, FID),
        JF(Int64, VFID),
        JF(I32, Quantity),
        JF(U8, OptType),
        JF(I32, BuyingOrdNum),
        JF(I32, SellingOrdNum),
        JF(Dec5, WAPrice),
        JF(I32, OpenQuantity),
        JF(I32, Buy_quantity),
        JF(I32, Sell_quantity),
        JF(I32, Ref_buy_quantity),
        JF(I32, Ref_sell_quantity),
        JF(I32, Buy_sys_quantity),
        JF(I32, Sell_sys_quantity),
        JF(I32, BuySysOrdNum),
        JF(I32, SellSysOrdNum),
        JF(Dec5, VM),
        JF(Double, VMOrdReservSteps),
        JF(Double, PremiumSteps),
        JF(Double, PremiumMoney),
        JF(Double, Premium),
        JF(Dec5, NetVolumeRur),
        JF(Dec5, NetVolumeSteps),
        JF(U8, Spot),
        JF(Dec5, BuySysVolRur),
        JF(Int64, LastDealID),
        JF(Dec5, LastClosePrice),
        JF(I32, NumCloseOrder),
        JF(I32, NumNegVMCloseOrder),
        JF(Double, NegVMReserve),
        JF(I32, LastOrderCloseQuantity),
        JF(I32, ActiveOrderCount),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializeOptionRiskRecord(SOptionRiskStruct* record, FILE* stream, int direction)
{
    typedef SOptionRiskStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Text, Code),
        JF(U8, Curve),
        JF(U8, Count),
        JF(U8, SubPointsCount),
        JF(Double, NULLRisk),
        JF(Double, LoOverRisk),
        JF(Double, HiOverRisk),
        JF(Double, NULLTPrice),
        JF(Double, LoOverTPrice),
        JF(Double, HiOverTPrice),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializePartRiskRecord(SPartRiskStruct* record, FILE* stream, int direction)
{
    typedef SPartRiskStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Int64, OwnerID),
        JF(Text, Instr),
        JF(U8, Curve),
        JF(U8, Count),
        JF(U8, SubPointsCount),
        JF(Double, NULLRisk),
        JF(Double, LoOverRiskSum),
        JF(Double, HiOverRiskSum),
        JF(Double, LoOverRiskFut),
        JF(Double, HiOverRiskFut),
        JF(Double, LoOverRiskOpt),
        JF(Double, HiOverRiskOpt),
        JF(Double, LoEdgeFutRiskCover),
        JF(Double, HiEdgeFutRiskCover),
        JF(Double, UpRisk),
        JF(Double, DownRisk),
        JF(Double, PremiumOrdReserv),
        JF(Double, PremiumOrdReservUSD),
        JF(Double, NegVMReserv),
        JF(Double, NegVMReservUSD),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializeRiskRecord(SRiskStruct* record, FILE* stream, int direction)
{
    typedef SRiskStruct R;
    // The 320 bytes of the risk values travel as a text field.
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS, JF(Int64, OwnerID), JF(U8, RowNum), JF(U8, Type), JF(Text, Risk),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void SerializePartGORecord(SPartGOStruct* record, FILE* stream, int direction)
{
    typedef SPartGOStruct R;
    static constexpr SJournalField kFields[] = {
        JOURNAL_KEYS,
        JF(Int64, PartID),
        JF(Text, Instr),
        JF(Double, GO),
        JF(Double, RezervOrdPrem),
        JF(Double, RezervOrdPremUSD),
        JF(Double, RezervOrdVM),
        JF(Double, RezervOrdVMUSD),
    };
    static_assert(FieldsValid(kFields));
    SerializeRecord(kFields, record, stream, direction);
}

void WriteJournalMethod(FILE* stream, const char* method)
{
    if (!stream)
        return;
    std::fprintf(stream, "[%s]", Value(method));
    EndLine(stream);
}

void WriteJournalClear(FILE* stream, const char* tableName)
{
    if (!stream)
        return;
    std::fprintf(stream, "[Clear]=TblName:%s;", Value(tableName));
    EndLine(stream);
}

void WriteJournalCalcGO(FILE* stream, const char* clientCode, const char* instrument)
{
    if (!stream)
        return;
    std::fprintf(stream, "[CalcGO]=code:%s;instr:%s;", Value(clientCode), Value(instrument));
    EndLine(stream);
}

void WriteJournalPreCalcBC(FILE* stream, const char* bcCode)
{
    if (!stream)
        return;
    std::fprintf(stream, "[PreCalcBC]=bc_code:%s;", Value(bcCode));
    EndLine(stream);
}

void WriteJournalCalcBC(FILE* stream, const char* bcCode)
{
    if (!stream)
        return;
    std::fprintf(stream, "[CalcBC]=bc_code:%s;", Value(bcCode));
    EndLine(stream);
}

void WriteJournalClearPoints(FILE* stream, const char* instrument)
{
    if (!stream)
        return;
    std::fprintf(stream, "[ClearPoints]=Instr:%s;", Value(instrument));
    EndLine(stream);
}

void WriteJournalSetFutDiscount(FILE* stream, const char* client, int32_t flag)
{
    if (!stream)
        return;
    std::fprintf(stream, "[SetFutDiscount]=client:%s;Flag:%d;", Value(client), flag);
    EndLine(stream);
}

void WriteJournalGetInstrumentParametersEx(FILE* stream, const CQ9DateTime& time)
{
    if (!stream)
        return;
    std::fputs("[GetInstrumentParametersEx]=", stream);
    CQ9DateTime t(time);
    SerializeTimeField(stream, kJournalWrite, "Datetime", &t);
    EndLine(stream);
}

void WriteJournalRecord(FILE* stream, const char* method, const SBaseContractStruct& record)
{
    WriteRecordLine(stream, method, record, &SerializeBaseContractRecord);
}

void WriteJournalRecord(FILE* stream, const char* method, const SFuturesStruct& record)
{
    WriteRecordLine(stream, method, record, &SerializeFuturesRecord);
}

void WriteJournalRecord(FILE* stream, const char* method, const SVirtFuturesStruct& record)
{
    WriteRecordLine(stream, method, record, &SerializeVirtFuturesRecord);
}

void WriteJournalRecord(FILE* stream, const char* method, const SOptionStruct& record)
{
    WriteRecordLine(stream, method, record, &SerializeOptionRecord);
}

void WriteJournalRecord(FILE* stream, const char* method, const SPartStruct& record)
{
    WriteRecordLine(stream, method, record, &SerializePartRecord);
}

void WriteJournalRecord(FILE* stream, const char* method, const SOrderStruct& record)
{
    WriteRecordLine(stream, method, record, &SerializeOrderRecord);
}

void WriteJournalRecord(FILE* stream, const char* method, const SPositionStruct& record)
{
    WriteRecordLine(stream, method, record, &SerializePositionRecord);
}
