// The scheme descriptors: table lists, indexes, built-in storage settings and
// the storage-type setters with their override buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/Records.h"
#include "storage/Scheme.h"
#include "storage/SchemeDescriptors.h"
#include "storage/TblFactory.h"

namespace
{

// Fixture that resets the storage types before and after every test, because the setters change
// settings held for the whole process and an override left by one test would otherwise change what
// the next test reads.
class SchemeDescriptors : public ::testing::Test
{
protected:
    void SetUp() override { ResetStorageTypes(); }
    void TearDown() override { ResetStorageTypes(); }
};

// Walks the descriptor's sections up to the one with a null name and returns the entries of the
// first section whose name matches, or nullptr when none does.
const SchemeEntry* Section(const SchemeDescriptor* d, const std::string& name)
{
    for (const SchemeSection* s = d->sections; s->name != nullptr; ++s)
        if (name == s->name)
            return s->entries;
    return nullptr;
}

// Gathers, in list order, the value of every entry whose key equals key, stopping at the entry
// with a null key; repeated keys are all kept, so a table's fields and indexes come back as
// ordered lists that the tests index by their constants.
std::vector<std::string> Values(const SchemeEntry* entries, const char* key)
{
    std::vector<std::string> out;
    for (const SchemeEntry* e = entries; e->key != nullptr; ++e)
        if (std::strcmp(e->key, key) == 0)
            out.push_back(e->value);
    return out;
}

// The storage settings of a table as the descriptor holds them now.
std::pair<std::string, std::string> Settings(const SchemeDescriptor* d, const std::string& section)
{
    // EXPECT_NE only records the failure, so the early return is what keeps a missing section from
    // being dereferenced; .at(0) throws if either setting is absent, and only the first entry of
    // each key is read.
    const SchemeEntry* entries = Section(d, section);
    EXPECT_NE(entries, nullptr) << section;
    if (entries == nullptr)
        return {};
    return {Values(entries, "cache_type").at(0), Values(entries, "isamsm_type").at(0)};
}

std::pair<std::string, std::string> MainSettings(const std::string& table)
{
    // Main-scheme table sections are named "table:tq4db:" plus the table, so "Risk" is looked up
    // as "table:tq4db:Risk".
    return Settings(GetMainSchemeDescriptor(), "table:tq4db:" + table);
}

std::pair<std::string, std::string> REPOOrderSettings()
{
    // REPOOrder's description is a bare entry list outside both scheme descriptors, so it is read
    // directly instead of through Section.
    const SchemeEntry* e = GetREPOOrderDescription();
    return {Values(e, "cache_type").at(0), Values(e, "isamsm_type").at(0)};
}

TEST_F(SchemeDescriptors, TableListsAreInIdOrderAndEveryTableHasItsSection)
{
    // The scheme section names its tables with "table" entries; Part sitting at position TBL_PART
    // ties the list order to the table ids.
    const std::vector<std::string> main = Values(Section(GetMainSchemeDescriptor(), "dbscheme:tq4db"), "table");
    ASSERT_EQ(main.size(), 19u);
    EXPECT_EQ(main.front(), "GOCalcOrder");
    EXPECT_EQ(main[TBL_PART], "Part");
    EXPECT_EQ(main.back(), "SynchroEvent");
    const std::vector<std::string> ex1 = Values(Section(GetEx1SchemeDescriptor(), "dbscheme:tq4db_ex1"), "table");
    ASSERT_EQ(ex1.size(), 9u);
    EXPECT_EQ(ex1.front(), "Order");
    EXPECT_EQ(ex1.back(), "SynchroEventEx1");

    // The sections follow the scheme section in the same order, and each
    // holds fields, then indexes, then the two settings.
    for (const auto& [d, scheme, names] : {std::tuple{GetMainSchemeDescriptor(), std::string("tq4db"), main},
                                           std::tuple{GetEx1SchemeDescriptor(), std::string("tq4db_ex1"), ex1}})
    {
        // The first section is the scheme section itself, and each later one must be the table at
        // the same position in the name list.
        const SchemeSection* s = d->sections;
        EXPECT_EQ(std::string(s->name), "dbscheme:" + scheme);
        for (const std::string& t : names)
        {
            ++s;
            ASSERT_NE(s->name, nullptr);
            EXPECT_EQ(std::string(s->name), "table:" + scheme + ":" + t);
            // Collapsing runs of equal keys yields the order of the key groups; a field after an
            // index, or a setting before the indexes, would lengthen the list and fail the
            // comparison.
            std::vector<std::string> keys;
            for (const SchemeEntry* e = s->entries; e->key != nullptr; ++e)
                if (keys.empty() || keys.back() != e->key)
                    keys.push_back(e->key);
            EXPECT_EQ(keys, (std::vector<std::string>{"field", "index", "cache_type", "isamsm_type"})) << t;
            const std::vector<std::string> fields = Values(s->entries, "field");
            // Every table starts with the three replication fields, and its first two indexes are
            // the unique ID and revision indexes at IDX_ID_U and IDX_REV_U.
            ASSERT_GE(fields.size(), 3u);
            EXPECT_EQ(fields[0], "replID,i8");
            EXPECT_EQ(fields[1], "replRev,i8");
            EXPECT_EQ(fields[2], "replAct,i8");
            const std::vector<std::string> indexes = Values(s->entries, "index");
            ASSERT_GE(indexes.size(), 2u);
            EXPECT_EQ(indexes[IDX_ID_U], "IDX" + t + "_ID_U,unique,replID");
            EXPECT_EQ(indexes[IDX_REV_U], "IDX" + t + "_REV_U,unique,replRev");
        }
        // After the last listed table the next section must be the null-named terminator, so no
        // section exists beyond the listed tables.
        EXPECT_EQ((++s)->name, nullptr);
    }
}

TEST_F(SchemeDescriptors, IndexesOfNote)
{
    const std::vector<std::string> position =
        Values(Section(GetMainSchemeDescriptor(), "table:tq4db:Position"), "index");
    ASSERT_EQ(position.size(), 13u);
    // Index texts are comma-separated: the index name, "unique" when the index is unique, then its
    // columns with asc or desc after a column.
    EXPECT_EQ(position[IDXPosition_LastDealID_desc], "IDXPosition_LastDealID_desc,LastDealID,desc");

    const std::vector<std::string> go = Values(Section(GetMainSchemeDescriptor(), "table:tq4db:GOCalcOrder"), "index");
    EXPECT_EQ(go[IDXGOCalcOrder_ClientIDDirIsinPrice],
              "IDXGOCalcOrder_ClientIDDirIsinPrice,unique,ClientID,Direction,Isin,Price,asc");
    const std::vector<std::string> money =
        Values(Section(GetMainSchemeDescriptor(), "table:tq4db:MoneyCalcOrder"), "index");
    EXPECT_EQ(money[IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus],
              "IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus,unique,ClientID,Isin,Direction,Price,asc,Status");

    const std::vector<std::string> order = Values(Section(GetEx1SchemeDescriptor(), "table:tq4db_ex1:Order"), "index");
    ASSERT_EQ(order.size(), 14u);
    EXPECT_EQ(order[IDXOrder_IsinDirPrice_desc_ID], "IDXOrder_IsinDirPrice_desc_ID,Isin,Direction,Price,desc,OrdNum");
    EXPECT_EQ(order[IDXOrder_IsinDirPrice_asc_ID], "IDXOrder_IsinDirPrice_asc_ID,Isin,Direction,Price,asc,OrdNum");
    // These four ex1 tables carry only the two standard indexes.
    for (const char* t : {"OrdersLog", "REPOOrdersLog", "HeartBeat", "SynchroEventEx1"})
        EXPECT_EQ(Values(Section(GetEx1SchemeDescriptor(), std::string("table:tq4db_ex1:") + t), "index").size(), 2u)
            << t;

    // The REPOOrder description carries fields and settings but no index entries.
    EXPECT_EQ(Values(GetREPOOrderDescription(), "field").size(), 42u);
    EXPECT_TRUE(Values(GetREPOOrderDescription(), "index").empty());
}

// Every index constant is the position of its index among its table's index
// entries, and every index entry has its constant.
TEST_F(SchemeDescriptors, IndexConstantsAreTheIndexNumbers)
{
    // Pairs a constant's value with its spelled name, used for the failure messages and for
    // matching the index text.
    struct Constant
    {
        uint32_t value;
        std::string name;
    };
    std::map<std::string, std::vector<Constant>> constants;
    std::string table;
// Tables.h is expanded with these two macros: each TQ4_TABLE sets the current table name and each
// TQ4_INDEX after it appends its constant under that name, so each table's constants end up in
// declaration order.
#define TQ4_TABLE(name, id, recordSize, cache, isamsm) table = #name;
#define TQ4_INDEX(name, uniqueness, columns) constants[table].push_back({name, #name});
#include "storage/tables/Tables.h"
    // A map entry is made only by push_back, so a table whose TQ4_TABLE has no TQ4_INDEX after it
    // gets no key.
    ASSERT_EQ(constants.size(), 28u); // REPOOrder has no index

    size_t tables = 0;
    for (const SchemeDescriptor* d : {GetMainSchemeDescriptor(), GetEx1SchemeDescriptor()})
        for (const SchemeSection* s = d->sections; s->name != nullptr; ++s)
        {
            const std::string section = s->name;
            // rfind at position 0 is a prefix test: only "table:" sections are checked, and the
            // scheme sections are skipped.
            if (section.rfind("table:", 0) != 0)
                continue;
            ++tables;
            const std::vector<std::string> indexes = Values(s->entries, "index");
            // The table name is the text after the last colon, so "table:tq4db_ex1:Order" gives
            // "Order"; a table without constants gets an empty list here and fails the size check.
            const std::vector<Constant>& named = constants[section.substr(section.rfind(':') + 1)];
            ASSERT_EQ(named.size(), indexes.size()) << section;
            for (const Constant& c : named)
            {
                ASSERT_LT(c.value, indexes.size()) << c.name;
                // Matching the name followed by a comma checks the whole name, so a constant whose
                // name is only a prefix of the index's name does not pass.
                EXPECT_EQ(indexes[c.value].substr(0, c.name.size() + 1), c.name + ",") << c.name;
            }
            // at() throws if a table declares fewer than two constants, and the values must equal
            // the shared ID and REV positions.
            EXPECT_EQ(named.at(IDX_ID_U).value, IDX_ID_U) << section;
            EXPECT_EQ(named.at(IDX_REV_U).value, IDX_REV_U) << section;
        }
    // 19 main tables plus 9 ex1 tables give 28, the same as the number of tables with constants.
    EXPECT_EQ(tables, 28u);
}

TEST_F(SchemeDescriptors, BuiltInSettings)
{
    // Each pair is (cache_type, isamsm_type).
    EXPECT_EQ(MainSettings("GOCalcOrder"), std::make_pair(std::string("CacheOnly"), std::string("MemoryOnly")));
    EXPECT_EQ(MainSettings("BaseContract"), std::make_pair(std::string("WriteBack"), std::string("Common")));
    EXPECT_EQ(MainSettings("Part"), std::make_pair(std::string("CacheOnly"), std::string("Common")));
    EXPECT_EQ(MainSettings("SynchroEvent"), std::make_pair(std::string("NoCache"), std::string("WriteOnly")));
    EXPECT_EQ(Settings(GetEx1SchemeDescriptor(), "table:tq4db_ex1:Registry"),
              std::make_pair(std::string("WriteBack"), std::string("Common")));
    EXPECT_EQ(REPOOrderSettings(), std::make_pair(std::string("CacheOnly"), std::string("MemoryOnly")));
}

TEST_F(SchemeDescriptors, SetterTextsThatChangeNothingOrOneSetting)
{
    // A null or empty text leaves its setting unchanged, and the two arguments are handled
    // separately, so a non-empty one changes only its own setting.
    const auto defaults = MainSettings("Risk");
    SetRiskStorageTypes(nullptr, nullptr);
    EXPECT_EQ(MainSettings("Risk"), defaults);
    SetRiskStorageTypes("", "");
    EXPECT_EQ(MainSettings("Risk"), defaults);

    SetRiskStorageTypes("WriteBack", "");
    // The empty second argument keeps Risk's built-in MemoryOnly.
    EXPECT_EQ(MainSettings("Risk"), std::make_pair(std::string("WriteBack"), std::string("MemoryOnly")));
    SetRiskStorageTypes(nullptr, "Common");
    EXPECT_EQ(MainSettings("Risk"), std::make_pair(std::string("WriteBack"), std::string("Common")));
}

TEST_F(SchemeDescriptors, OverrideStaysThroughLaterEmptyCalls)
{
    // A later empty call keeps the earlier override, and a scheme built afterwards takes the
    // current text, while the untouched isamsm setting stays at its built-in Common.
    SetPartStorageTypes("NoCache", "");
    SetPartStorageTypes("", "");
    EXPECT_EQ(MainSettings("Part").first, "NoCache");
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    tq4db::CQ9TableScheme part(scheme.GetTableByIndex(TBL_PART));
    EXPECT_EQ(part.GetName(), "Part");
    EXPECT_EQ(part.GetCacheType(), "NoCache");
    EXPECT_EQ(part.GetIsamsmType(), "Common");
}

TEST_F(SchemeDescriptors, TextLengthsAreKeptUpTo63Characters)
{
    // Each case gives the length of the text passed and the length the descriptor must keep: up to
    // 63 characters are kept, and anything longer is cut to 63.
    struct Case
    {
        size_t length;
        size_t kept;
    } cases[] = {{1, 1}, {63, 63}, {64, 63}, {500, 63}};
    for (const Case& c : cases)
    {
        const std::string text(c.length, 'x');
        SetOptFeeStorageTypes(text.c_str(), text.c_str());
        const auto s = Settings(GetMainSchemeDescriptor(), "table:tq4db:OptFee");
        EXPECT_EQ(s.first, std::string(c.kept, 'x')) << c.length;
        EXPECT_EQ(s.second, std::string(c.kept, 'x')) << c.length;
    }
    // A shorter text after a longer one leaves no tail of the old one.
    SetOptFeeStorageTypes("NoCache", nullptr);
    EXPECT_EQ(Settings(GetMainSchemeDescriptor(), "table:tq4db:OptFee").first, "NoCache");
}

TEST_F(SchemeDescriptors, UnknownTextReachesTheSchemeUnchanged)
{
    // Texts that are not known setting names are not checked; the built scheme returns them as
    // given.
    SetTodaLaVidaStorageTypes("Sometimes", "Elsewhere");
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    tq4db::CQ9TableScheme t(scheme.GetTableByIndex(TBL_TODALAVIDA));
    EXPECT_EQ(t.GetCacheType(), "Sometimes");
    EXPECT_EQ(t.GetIsamsmType(), "Elsewhere");
}

TEST_F(SchemeDescriptors, REPOOrderSetterChangesNoTableOfEitherScheme)
{
    // Collects every entry value of both descriptors in order, so equal snapshots show the
    // REPOOrder setter changed no table section.
    auto snapshot = [] {
        std::vector<std::string> all;
        for (const SchemeDescriptor* d : {GetMainSchemeDescriptor(), GetEx1SchemeDescriptor()})
            for (const SchemeSection* s = d->sections; s->name != nullptr; ++s)
                for (const SchemeEntry* e = s->entries; e->key != nullptr; ++e)
                    all.push_back(e->value);
        return all;
    };
    const auto before = snapshot();
    SetREPOOrderStorageTypes("NoCache", "WriteOnly");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(REPOOrderSettings(), std::make_pair(std::string("NoCache"), std::string("WriteOnly")));
}

TEST_F(SchemeDescriptors, EverySetterReachesItsOwnTable)
{
    // Each setter with the descriptor and the section it must change, covering the table setters
    // other than REPOOrder.
    struct Setter
    {
        void (*set)(const char*, const char*);
        const SchemeDescriptor* (*descriptor)();
        const char* section;
    } setters[] = {
        {SetGOCalcOrderStorageTypes, GetMainSchemeDescriptor, "table:tq4db:GOCalcOrder"},
        {SetMoneyCalcOrderStorageTypes, GetMainSchemeDescriptor, "table:tq4db:MoneyCalcOrder"},
        {SetOrderStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:Order"},
        {SetTradeStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:Trade"},
        {SetBaseContractStorageTypes, GetMainSchemeDescriptor, "table:tq4db:BaseContract"},
        {SetPosStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:Pos"},
        {SetFuturesStorageTypes, GetMainSchemeDescriptor, "table:tq4db:Futures"},
        {SetVirtFuturesStorageTypes, GetMainSchemeDescriptor, "table:tq4db:VirtFutures"},
        {SetOptionStorageTypes, GetMainSchemeDescriptor, "table:tq4db:Option"},
        {SetOptionRiskStorageTypes, GetMainSchemeDescriptor, "table:tq4db:OptionRisk"},
        {SetPartRiskStorageTypes, GetMainSchemeDescriptor, "table:tq4db:PartRisk"},
        {SetRiskStorageTypes, GetMainSchemeDescriptor, "table:tq4db:Risk"},
        {SetPartGOStorageTypes, GetMainSchemeDescriptor, "table:tq4db:PartGO"},
        {SetPartStorageTypes, GetMainSchemeDescriptor, "table:tq4db:Part"},
        {SetPositionStorageTypes, GetMainSchemeDescriptor, "table:tq4db:Position"},
        {SetRFStorageTypes, GetMainSchemeDescriptor, "table:tq4db:RF"},
        {SetBrokerMoneyParamsStorageTypes, GetMainSchemeDescriptor, "table:tq4db:BrokerMoneyParams"},
        {SetClientMoneyParamsStorageTypes, GetMainSchemeDescriptor, "table:tq4db:ClientMoneyParams"},
        {SetOptFeeStorageTypes, GetMainSchemeDescriptor, "table:tq4db:OptFee"},
        {SetOptFeeType3ReserveStorageTypes, GetMainSchemeDescriptor, "table:tq4db:OptFeeType3Reserve"},
        {SetOrdersLogStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:OrdersLog"},
        {SetREPOOrdersLogStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:REPOOrdersLog"},
        {SetRegistryStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:Registry"},
        {SetHeartBeatStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:HeartBeat"},
        {SetREPOTradeStorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:REPOTrade"},
        {SetTodaLaVidaStorageTypes, GetMainSchemeDescriptor, "table:tq4db:TodaLaVida"},
        {SetSynchroEventStorageTypes, GetMainSchemeDescriptor, "table:tq4db:SynchroEvent"},
        {SetSynchroEventEx1StorageTypes, GetEx1SchemeDescriptor, "table:tq4db_ex1:SynchroEventEx1"},
    };
    for (const Setter& s : setters)
    {
        // Resetting first means the only tagged section can be the one this setter changed.
        ResetStorageTypes();
        const std::string tag = std::string("c-") + s.section;
        // The tag is cut to the 63 characters a setting keeps, so the comparison below also
        // matches for a long section name.
        s.set(tag.substr(0, 63).c_str(), "i");
        size_t changed = 0;
        for (const SchemeDescriptor* d : {GetMainSchemeDescriptor(), GetEx1SchemeDescriptor()})
            for (const SchemeSection* sec = d->sections; sec->name != nullptr; ++sec)
            {
                const std::vector<std::string> cache = Values(sec->entries, "cache_type");
                // Exactly one section may carry the tag: the expected one, with "i" as its isamsm
                // type.
                if (!cache.empty() && cache[0] == tag.substr(0, 63))
                {
                    ++changed;
                    EXPECT_EQ(std::string(sec->name), s.section);
                    EXPECT_EQ(Values(sec->entries, "isamsm_type").at(0), "i");
                }
            }
        EXPECT_EQ(changed, 1u) << s.section;
    }
}

// The list the dispatcher configures from: every table name once, each with
// the setter of the table of that name.
TEST_F(SchemeDescriptors, SetterListPairsEveryTableNameWithItsOwnSetter)
{
    std::set<std::string> names;
    for (const StorageTypeSetter& s : GetStorageTypeSetters())
    {
        const std::string name = s.name;
        // insert returns false as its second member for a name already seen, so a duplicate name
        // fails here.
        EXPECT_TRUE(names.insert(name).second) << name;
        ResetStorageTypes();
        // Only cache_type is tagged; the empty text leaves isamsm_type as it is.
        s.set("Tagged", "");
        std::vector<std::string> tagged;
        for (const SchemeDescriptor* d : {GetMainSchemeDescriptor(), GetEx1SchemeDescriptor()})
            for (const SchemeSection* sec = d->sections; sec->name != nullptr; ++sec)
            {
                const std::vector<std::string> cache = Values(sec->entries, "cache_type");
                if (!cache.empty() && cache[0] == "Tagged")
                    tagged.push_back(sec->name);
            }
        // The REPOOrder setter changes only the separate REPOOrder description, so no table
        // section may carry the tag.
        if (name == "REPOOrder")
        {
            EXPECT_TRUE(tagged.empty());
            EXPECT_EQ(REPOOrderSettings().first, "Tagged");
            continue;
        }
        ASSERT_EQ(tagged.size(), 1u) << name;
        // The text after the last colon of the tagged section must be the setter's own name.
        EXPECT_EQ(tagged[0].substr(tagged[0].rfind(':') + 1), name);
    }
    // 28 table setters plus REPOOrder give 29 names.
    EXPECT_EQ(names.size(), 29u);
}

TEST_F(SchemeDescriptors, ResetRestoresTheBuiltInSettings)
{
    // Position's built-in settings are WriteBack and Common, which the reset must bring back.
    SetPositionStorageTypes("NoCache", "WriteOnly");
    ResetStorageTypes();
    EXPECT_EQ(MainSettings("Position"), std::make_pair(std::string("WriteBack"), std::string("Common")));
}

} // namespace
