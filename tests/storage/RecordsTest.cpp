// Record layouts: the layout rule applied to the descriptors' field entries
// must give the offset and size of every member of every record struct, and
// the scheme builder must agree on every record size. Construction, Clear and
// copy of the records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/q9sys/Q9BCDII.h"
#include "storage/Records.h"
#include "storage/Scheme.h"
#include "storage/SchemeDescriptors.h"

namespace
{

struct FieldLayout
{
    const char* name;
    size_t offset;
    size_t size;
};

struct StructLayout
{
    const char* table;
    size_t size;
    const FieldLayout* fields;
    size_t count;
};

// The rows of every record, from the table catalogue: each field's name, and
// its offset and size in the compiled struct.
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    namespace rows::table                                                                                              \
    {                                                                                                                  \
    using Record = S##table##Struct;                                                                                   \
    const FieldLayout kFields[] = {
// Offset and size come from the compiled struct through offsetof and sizeof; the catalogue's own
// offset argument is not used here.
#define TQ4_FIELD(name, kind, offset) {#name, offsetof(Record, name), sizeof(Record::name)},
#define TQ4_END_TABLE(table)                                                                                           \
    }                                                                                                                  \
    ;                                                                                                                  \
    }
#include "storage/tables/Tables.h"

// One entry per catalogue table, each pointing at the rows built above for that table.
const StructLayout kStructLayouts[] = {
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    {#table, sizeof(S##table##Struct), rows::table::kFields, std::size(rows::table::kFields)},
#include "storage/tables/Tables.h"
};

struct RuleField
{
    std::string name;
    size_t offset;
    size_t size;
};

// Size and alignment of a field type code, by the layout rule.
void TypeSizeAlign(const std::string& type, size_t& size, size_t& align)
{
    // Worked sizes: i8 is 8 bytes aligned to 4, i2 is 2 bytes aligned to 2, and c10 is 11 bytes,
    // one more for the NUL. d16.5 is (16+5)/2+1 = 11 bytes. An unknown code records a failure and
    // counts as one byte, so the layout goes on.
    const char kind = type[0];
    if (kind == 'i' || kind == 'u')
    {
        size = std::stoul(type.substr(1));
        align = size < 4 ? size : 4;
    }
    else if (type == "f")
    {
        size = 8;
        align = 4;
    }
    else if (type == "t")
    {
        size = 10;
        align = 2;
    }
    else if (kind == 'c')
    {
        size = std::stoul(type.substr(1)) + 1;
        align = 1;
    }
    else if (kind == 'd')
    {
        const size_t dot = type.find('.');
        const size_t p = std::stoul(type.substr(1, dot - 1));
        const size_t s = std::stoul(type.substr(dot + 1));
        size = (p + s) / 2 + 1;
        align = 1;
    }
    else if (kind == 'b')
    {
        size = std::stoul(type.substr(1));
        align = 1;
    }
    else
    {
        ADD_FAILURE() << "unknown type code " << type;
        size = align = 1;
    }
}

// Lays out the field entries of a table section by the rule; returns the
// record size.
size_t ApplyRule(const SchemeEntry* entries, std::vector<RuleField>& fields)
{
    size_t end = 0;
    // Entries end at a null key, and only "field" entries take space. Each value is "name,type",
    // split at the first comma.
    for (const SchemeEntry* e = entries; e->key != nullptr; ++e)
    {
        if (std::strcmp(e->key, "field") != 0)
            continue;
        const std::string value = e->value;
        const size_t comma = value.find(',');
        size_t size = 0, align = 1;
        TypeSizeAlign(value.substr(comma + 1), size, align);
        // Rounds up to the alignment: an end of 5 with alignment 4 gives offset 8.
        const size_t offset = (end + align - 1) / align * align;
        fields.push_back({value.substr(0, comma), offset, size});
        end = offset + size;
    }
    // The record size is rounded up to a multiple of 4: an end of 37 gives 40.
    return (end + 3) / 4 * 4;
}

const StructLayout* FindLayout(const std::string& table)
{
    for (const StructLayout& l : kStructLayouts)
        if (table == l.table)
            return &l;
    return nullptr;
}

// The rule's fields must match the struct's rows in order, so a member moved in either place fails
// by index.
void CheckTable(const std::string& table, const SchemeEntry* entries)
{
    SCOPED_TRACE(table);
    const StructLayout* layout = FindLayout(table);
    ASSERT_NE(layout, nullptr);
    std::vector<RuleField> fields;
    EXPECT_EQ(ApplyRule(entries, fields), layout->size);
    ASSERT_EQ(fields.size(), layout->count);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(fields[i].name, layout->fields[i].name) << "field " << i;
        EXPECT_EQ(fields[i].offset, layout->fields[i].offset) << fields[i].name;
        EXPECT_EQ(fields[i].size, layout->fields[i].size) << fields[i].name;
    }
}

// Checks every table section of a descriptor; returns how many it saw.
size_t CheckDescriptor(const SchemeDescriptor* d)
{
    size_t tables = 0;
    for (const SchemeSection* s = d->sections; s->name != nullptr; ++s)
    {
        const std::string name = s->name;
        // Only sections named "table:..." are checked; the table name is the part after the last
        // colon.
        if (name.rfind("table:", 0) != 0)
            continue;
        CheckTable(name.substr(name.rfind(':') + 1), s->entries);
        ++tables;
    }
    return tables;
}

TEST(RecordLayout, EveryStructFollowsItsDescriptorByTheLayoutRule)
{
    EXPECT_EQ(CheckDescriptor(GetMainSchemeDescriptor()), 19u);
    EXPECT_EQ(CheckDescriptor(GetEx1SchemeDescriptor()), 9u);
    // REPOOrder has its own description, outside both descriptors, so it is checked on its own.
    CheckTable("REPOOrder", GetREPOOrderDescription());
}

TEST(RecordLayout, SchemeBuilderAgreesOnEveryRecordSize)
{
    struct
    {
        uint32_t (*create)(Q9DBScheme**);
        size_t tables;
    } schemes[] = {{CreateMainScheme, 19}, {CreateEx1Scheme, 9}};
    for (const auto& s : schemes)
    {
        Q9DBScheme* raw = nullptr;
        // A non-zero result from the builder stops this test.
        ASSERT_EQ(s.create(&raw), 0u);
        tq4db::CQ9Scheme scheme(raw);
        ASSERT_EQ(scheme.GetTableCount(), s.tables);
        for (uint32_t i = 0; i < s.tables; ++i)
        {
            tq4db::CQ9TableScheme table(scheme.GetTableByIndex(i));
            const StructLayout* layout = FindLayout(table.GetName());
            ASSERT_NE(layout, nullptr) << table.GetName();
            EXPECT_EQ(table.GetRecordSize(), layout->size) << table.GetName();
            ASSERT_EQ(table.GetFieldCount(), layout->count) << table.GetName();
            // The scheme's fields are matched to the struct's rows by index, so both must list
            // fields in the same order.
            for (uint32_t f = 0; f < layout->count; ++f)
            {
                const Q9SchemeFieldInfo info = table.GetFieldInfoByIndex(f);
                EXPECT_EQ(info.offset, layout->fields[f].offset) << table.GetName() << "." << info.name;
            }
        }
    }
}

// The bytes of a record, for byte-level checks.
template <class S>
const unsigned char* Bytes(const S& record)
{
    return reinterpret_cast<const unsigned char*>(&record);
}

TEST(Records, ConstructedGOCalcOrderIsZeroButForPriceInFormat16_5)
{
    SGOCalcOrderStruct rec;
    for (size_t i = 0; i < sizeof(rec); ++i)
    {
        // Bytes 44 to 54 hold the 16.5 decimal, 11 bytes as in TypeSizeAlign; they are compared
        // with a zero made in that format below.
        if (i < 44 || i >= 55)
        {
            EXPECT_EQ(Bytes(rec)[i], 0) << "byte " << i;
        }
    }
    Q9BCDII zero;
    ASSERT_EQ(Q9BCDIIInit(&zero, Q9BCD_FMT_16_5), 0);
    ASSERT_EQ(Q9BCDIISetZero(&zero), 0);
    EXPECT_EQ(std::memcmp(Bytes(rec) + 44, zero.m_data, 11), 0);
}

TEST(Records, EveryDecimalFieldHoldsZeroInItsOwnFormat)
{
    SPartStruct part;
    EXPECT_EQ(Q9BCDIIGetFormat(part.clgo_ratio), Q9BCD_FMT_16_5);
    EXPECT_EQ(Q9BCDIIGetFormat(part.Free_money), Q9BCD_FMT_26_2);
    EXPECT_EQ(Q9BCDIIGetFormat(part.VMUSD), Q9BCD_FMT_26_5);
    EXPECT_EQ(Q9BCDIIGetFormat(part.BalancePledge), Q9BCD_FMT_26_2);
    double d = 1;
    // Reading back gives 0.0, which overwrites the preset 1.
    EXPECT_EQ(Q9BCDII2Double(&d, part.BalancePledge), 0);
    EXPECT_EQ(d, 0.0);

    SREPOTradeStruct trade;
    EXPECT_EQ(Q9BCDIIGetFormat(trade.SumReturn), Q9BCD_FMT_16_2);
    EXPECT_EQ(Q9BCDIIGetFormat(trade.SellerGO), Q9BCD_FMT_26_5);
    // The two bytes of padding after SumReturn are zero.
    EXPECT_EQ(Bytes(trade)[390], 0);
    EXPECT_EQ(Bytes(trade)[391], 0);

    SREPOOrderStruct repo;
    EXPECT_EQ(Q9BCDIIGetFormat(repo.Swap), Q9BCD_FMT_16_5);
}

TEST(Records, ClearResetsEveryByteAndTheDecimals)
{
    SBaseContractStruct bc;
    // Filling with 0xAB first shows that Clear writes every byte, padding included, back to the
    // freshly built state.
    std::memset(static_cast<void*>(&bc), 0xAB, sizeof(bc));
    bc.Clear();
    SBaseContractStruct fresh;
    EXPECT_EQ(std::memcmp(&bc, &fresh, sizeof(bc)), 0);
    EXPECT_EQ(Q9BCDIIGetFormat(bc.Exp_feerate), Q9BCD_FMT_26_2);
    EXPECT_EQ(Q9BCDIIGetFormat(bc.BigNoSysFeerate), Q9BCD_FMT_16_5);

    SVirtFuturesStruct vf;
    std::memset(static_cast<void*>(&vf), 0x5C, sizeof(vf));
    vf.Clear();
    for (size_t i = 0; i < sizeof(vf); ++i)
        EXPECT_EQ(Bytes(vf)[i], 0) << "byte " << i;
}

// Every record, built or cleared, holds zero bytes but for its decimal
// fields, each zero in its own format: the bytes built here field by field.
template <class F>
constexpr uint16_t DecimalFormatOf()
{
    // 0 stands for "not a decimal field", which the per-field macro below uses as its filter.
    if constexpr (kIsDecimalField<F>)
        return F::Format;
    else
        return 0;
}

template <class S>
void ExpectClearedAsBuiltByField(const char* table, const std::vector<std::pair<size_t, uint16_t>>& decimals)
{
    // The expected bytes start all zero; each decimal's zero, Q9BCDFormatBytes(format) long, is
    // then copied in at its offset.
    std::vector<unsigned char> expected(sizeof(S), 0);
    for (const auto& [offset, format] : decimals)
    {
        Q9BCDII zero;
        ASSERT_EQ(Q9BCDIIInit(&zero, format), 0) << table;
        ASSERT_EQ(Q9BCDIISetZero(&zero), 0) << table;
        std::memcpy(expected.data() + offset, zero.m_data, Q9BCDFormatBytes(format));
    }
    const S built;
    EXPECT_EQ(std::memcmp(Bytes(built), expected.data(), sizeof(S)), 0) << table;
    S cleared;
    // The 0xA5 fill shows that Clear leaves no byte of its own, padding included.
    std::memset(static_cast<void*>(&cleared), 0xA5, sizeof(S));
    cleared.Clear();
    EXPECT_EQ(std::memcmp(Bytes(cleared), expected.data(), sizeof(S)), 0) << table;
}

// Each catalogue table opens a block, collects its decimal fields with the catalogue's offset and
// their format, then checks the record in TQ4_END_TABLE.
TEST(Records, EveryRecordIsClearedToZeroAndItsDecimalsToZeroInTheirFormats){
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    {                                                                                                                  \
        using Record = S##table##Struct;                                                                               \
        std::vector<std::pair<size_t, uint16_t>> decimals;
#define TQ4_FIELD(name, kind, offset)                                                                                  \
    if constexpr (DecimalFormatOf<decltype(Record::name)>() != 0)                                                      \
        decimals.emplace_back(offset, DecimalFormatOf<decltype(Record::name)>());
#define TQ4_END_TABLE(table)                                                                                           \
    ExpectClearedAsBuiltByField<Record>(#table, decimals);                                                             \
    }
#include "storage/tables/Tables.h"
}

TEST(Records, CopyKeepsEveryByteAndDecimalFormats)
{
    SPositionStruct a;
    a.replID = 7;
    std::strcpy(a.Instr, "FUT3-3.27");
    ASSERT_EQ(Q9BCDIIGetFromStr(a.VM, "-12345.6789"), 0);
    ASSERT_EQ(Q9BCDIIGetFromStr(a.WAPrice, "99.5"), 0);
    // Both copy construction and assignment must keep every byte, including the decimals' formats.
    SPositionStruct b(a);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    SPositionStruct c;
    c = a;
    EXPECT_EQ(std::memcmp(&a, &c, sizeof(a)), 0);
    char text[Q9BCD_FORMAT_MAX];
    ASSERT_EQ(Q9BCDIIFormat(text, c.VM, -1, 0), 0);
    // Five decimal places show that VM keeps its 26.5 format after the copy; WAPrice likewise
    // prints with five.
    EXPECT_STREQ(text, "-12345.67890");
    EXPECT_EQ(Q9BCDIIGetFormat(c.VM), Q9BCD_FMT_26_5);
    ASSERT_EQ(Q9BCDIIFormat(text, c.WAPrice, -1, 0), 0);
    EXPECT_STREQ(text, "99.50000");

    SOrderStruct o;
    o.OrderTime.year = 2027;
    o.OrderTime.month = 13; // out of range: a validating copy would throw
    o.OrderTime.spare = 0x77;
    SOrderStruct p;
    // The copy is by bytes, so the out-of-range month and the spare byte both come through
    // unchanged.
    EXPECT_NO_THROW(p = o);
    EXPECT_EQ(std::memcmp(&o, &p, sizeof(o)), 0);
}

TEST(Records, RiskValuesStandUnalignedAtOffset34)
{
    static_assert(offsetof(SRiskStruct, Risk) == 34);
    SRiskStruct r;
    // Value i is stored at 34 + 8·i, for example value 1 at byte 42. That is not 8-aligned, which
    // is why it is read with memcpy.
    for (size_t i = 0; i < 40; ++i)
        SetRiskValue(r, i, -1.5 * static_cast<double>(i));
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(GetRiskValue(r, i), -1.5 * static_cast<double>(i));
    double first;
    std::memcpy(&first, Bytes(r) + 34 + 8, sizeof(first));
    EXPECT_EQ(first, -1.5);
    // The two bytes after the values are padding.
    EXPECT_EQ(Bytes(r)[354], 0);
    EXPECT_EQ(Bytes(r)[355], 0);
}

} // namespace
