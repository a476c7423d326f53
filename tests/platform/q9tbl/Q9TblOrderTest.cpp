// Index order of every column type, directions and ties.
#include <cmath>
#include <functional>
#include <limits>

#include "TblTestScheme.h"

namespace
{

using Order = TblFixture;

// Inserts one row per setter (Code "0", "1", ... in insert order) and
// returns the codes in the order of the index.
struct OrderCase
{
    // Label streamed into every failure message of the case, so a failing row or order names its
    // case.
    const char* what;
    uint32_t index;
    // Setter i fills the row whose Code is the decimal text of i. So the codes in expected are
    // insert positions, not values.
    std::vector<std::function<void(ItemRec&)>> rows;
    // Codes in ascending index order. The loop also checks that the descending enumeration is the
    // exact reverse, so ties must come out in reverse replID order when descending.
    std::vector<std::string> expected;
};

TEST_F(Order, EveryColumnTypeSortsByValue)
{
    // Non-constant locals, so the setters that use nan and inf capture them by value with [=].
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Returns a setter rather than setting the field. The spare argument lets a case give two rows
    // that differ only in that byte.
    auto when = [](uint16_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s, uint8_t spare, uint16_t ms) {
        return [=](ItemRec& r) { r.When = TestDateTime{y, mo, d, h, mi, s, spare, ms}; };
    };
    auto price = [](const char* v) { return [=](ItemRec& r) { SetDecimal(r.Price, Q9BCD_FMT_16_5, v); }; };
    auto amount = [](const char* v) { return [=](ItemRec& r) { SetDecimal(r.Amount, Q9BCD_FMT_26_2, v); }; };
    auto name = [](const char* v) { return [=](ItemRec& r) { std::snprintf(r.Name, sizeof(r.Name), "%s", v); }; };
    // Sets the first two of the four Raw bytes; the other two stay zero from NewItem.
    auto raw = [](uint8_t a, uint8_t b) {
        return [=](ItemRec& r) {
            r.Raw[0] = a;
            r.Raw[1] = b;
        };
    };

    // Worked trace for the f case: the values are 2, inf, 0.0, NaN, -0.0, -1.5, -inf for rows
    // 0..6. NaN (3) sorts first, then -inf (6) and -1.5 (5). Next come 0.0 (2) and -0.0 (4), which
    // are equal and so keep insert order. Last are 2 (0) and inf (1). For t, rows 0 and 1 differ
    // only in spare and stay in insert order. Row 2's 255 ms sorts below 256.
    const OrderCase cases[] = {
        {"i4 signed",
         IX_QTY,
         {[](ItemRec& r) { r.Qty = -5; }, [](ItemRec& r) { r.Qty = 3; }, [](ItemRec& r) { r.Qty = INT32_MIN; },
          [](ItemRec& r) { r.Qty = INT32_MAX; }, [](ItemRec& r) { r.Qty = 0; }},
         {"2", "0", "4", "1", "3"}},
        {"i2 signed",
         IX_SMALL,
         {[](ItemRec& r) { r.Small = -1; }, [](ItemRec& r) { r.Small = 1; }, [](ItemRec& r) { r.Small = INT16_MIN; },
          [](ItemRec& r) { r.Small = INT16_MAX; }},
         {"2", "0", "1", "3"}},
        {"u4 unsigned",
         IX_BIG,
         {[](ItemRec& r) { r.Big = 0xFFFFFFFFu; }, [](ItemRec& r) { r.Big = 1; },
          [](ItemRec& r) { r.Big = 0x80000000u; }, [](ItemRec& r) { r.Big = 0; }},
         {"3", "1", "2", "0"}},
        {"f with NaN lowest and -0 equal to +0 (tie in replID order)",
         IX_VAL,
         {[](ItemRec& r) { r.Val = 2; }, [=](ItemRec& r) { r.Val = inf; }, [](ItemRec& r) { r.Val = 0.0; },
          [=](ItemRec& r) { r.Val = nan; }, [](ItemRec& r) { r.Val = -0.0; }, [](ItemRec& r) { r.Val = -1.5; },
          [=](ItemRec& r) { r.Val = -inf; }},
         {"3", "6", "5", "2", "4", "0", "1"}},
        {"t field by field, spare byte ignored, 16-bit milliseconds",
         IX_WHEN,
         {when(2024, 1, 1, 0, 0, 0, 9, 256), when(2024, 1, 1, 0, 0, 0, 0, 256), when(2024, 1, 1, 0, 0, 0, 0, 255),
          when(2023, 12, 31, 23, 59, 59, 0, 999), when(2024, 1, 1, 0, 0, 1, 0, 0), when(2024, 2, 1, 0, 0, 0, 0, 0),
          when(2024, 1, 2, 0, 0, 0, 0, 0), when(2024, 1, 1, 1, 0, 0, 0, 0), when(2024, 1, 1, 0, 1, 0, 0, 0)},
         {"3", "2", "0", "1", "4", "8", "7", "6", "5"}},
        {"cN as unsigned cp1251 bytes",
         IX_NAME,
         {name("b"), name("\xC0\xE1\xE2"), name(""), name("ab"), name("a"), name("\xFF"), name("z"), name("\xA8")},
         {"2", "4", "3", "0", "6", "7", "1", "5"}},
        {"d16.5 by value, NaN lowest",
         IX_PRICE,
         {price("1.00001"), price("-10.5"), price("NaN"), price("-100"), price("0"), price("-2.25"), price("1")},
         {"2", "3", "1", "5", "4", "6", "0"}},
        {"d26.2 negatives of different lengths",
         IX_AMOUNT,
         {amount("-9.99"), amount("-123456789012.34"), amount("5"), amount("-10"), amount("-0.01"), amount("0"),
          amount("-123456789012.35")},
         {"6", "1", "3", "0", "4", "5", "2"}},
        {"bN by bytes",
         IX_RAW,
         {raw(0x01, 0x00), raw(0x00, 0xFF), raw(0xFF, 0x00), raw(0x00, 0x00)},
         {"3", "1", "0", "2"}},
        {"mixed: Qty asc, Price desc",
         IX_QTY_PRICE,
         {[](ItemRec& r) {
              // Qty 1 rows hold prices 1 (row 1) and -4 (row 3), so descending price gives 1 then
              // 3. Qty 2 rows hold 1, 3 and 2 (rows 0, 2, 4), giving 2, 4, 0.
              r.Qty = 2;
              SetDecimal(r.Price, Q9BCD_FMT_16_5, "1");
          },
          [](ItemRec& r) {
              r.Qty = 1;
              SetDecimal(r.Price, Q9BCD_FMT_16_5, "1");
          },
          [](ItemRec& r) {
              r.Qty = 2;
              SetDecimal(r.Price, Q9BCD_FMT_16_5, "3");
          },
          [](ItemRec& r) {
              r.Qty = 1;
              SetDecimal(r.Price, Q9BCD_FMT_16_5, "-4");
          },
          [](ItemRec& r) {
              r.Qty = 2;
              SetDecimal(r.Price, Q9BCD_FMT_16_5, "2");
          }},
         {"1", "3", "2", "4", "0"}},
        {"mixed: Flag desc, Code asc",
         IX_FLAG_DESC,
         {[](ItemRec& r) { r.Flag = 1; }, [](ItemRec& r) { r.Flag = 200; }, [](ItemRec& r) { r.Flag = 1; },
          [](ItemRec& r) { r.Flag = 0; }},
         {"1", "0", "2", "3"}},
    };
    // Truncating first keeps one case's rows out of the next case's enumeration.
    for (const OrderCase& c : cases)
    {
        ASSERT_EQ(0u, Q9TBLTruncateTable(item));
        for (size_t i = 0; i < c.rows.size(); ++i)
        {
            ItemRec r = NewItem(std::to_string(i).c_str());
            c.rows[i](r);
            // Asserts end the whole test at the first failed insert, since later orders would be
            // meaningless.
            ASSERT_EQ(0u, Q9TBLInsertRecord(item, &r)) << c.what << " row " << i;
        }
        EXPECT_EQ(c.expected, Codes(c.index)) << c.what;
        std::vector<std::string> reversed(c.expected.rbegin(), c.expected.rend());
        // Reversing the whole list checks descending order for ties as well as values.
        EXPECT_EQ(reversed, Codes(c.index, Q9TBL_ENUM_DESC)) << c.what;
    }
}

TEST_F(Order, TiesComeInReplIdOrderWhateverTheInsertOrder)
{
    // Each row gets an explicit replID out of order, and all rows share Qty 4, so IX_QTY can only
    // order them by replID.
    for (int64_t id : {10, 3, 7})
    {
        ItemRec r = NewItem(std::to_string(id).c_str(), 4);
        r.replID = id;
        Insert(r);
    }
    // NewItem leaves replID zero, so the library chooses this row's id.
    Insert(NewItem("11", 4)); // next id after 10
    EXPECT_EQ((std::vector<std::string>{"3", "7", "10", "11"}), Codes(IX_QTY));
    EXPECT_EQ((std::vector<std::string>{"11", "10", "7", "3"}), Codes(IX_QTY, Q9TBL_ENUM_DESC));
    // An update keeps a row's place among its ties.
    ItemRec key = NewItem("3");
    // Fetching by the unique Code index fills key with the stored row, including its replID 3.
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key));
    // The update changes Small, not Qty, so the row's IX_QTY value and replID stay the same and it
    // must stay first.
    key.Small = 1;
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_CODE, &key));
    EXPECT_EQ((std::vector<std::string>{"3", "7", "10", "11"}), Codes(IX_QTY));
}

TEST_F(Order, LookupsCompareValuesNotBytes)
{
    // -0.0 finds 0.0; text bytes after the NUL and the spare byte of a
    // date-time do not take part in a key.
    ItemRec a = NewItem("A");
    a.Val = 0.0;
    a.When = TestDateTime{2024, 5, 6, 7, 8, 9, 0, 10};
    std::memcpy(a.Name, "abc\0xyz", 7);
    Insert(a);

    // GetRec overwrites k with the found row, so each lookup starts from a fresh key with only the
    // tested column set.
    ItemRec k = NewItem("");
    k.Val = -0.0;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_VAL, &k));
    EXPECT_STREQ("A", k.Code);
    k = NewItem("");
    // Spare byte 77 differs from the stored 0; only the other fields must match.
    k.When = TestDateTime{2024, 5, 6, 7, 8, 9, 77, 10};
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_WHEN, &k));
    EXPECT_STREQ("A", k.Code);
    k = NewItem("");
    std::memcpy(k.Name, "abc\0qqq", 7);
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_NAME, &k));
    EXPECT_STREQ("A", k.Code);
    // A decimal key of the same value in the field's format finds the row.
    k = NewItem("");
    SetDecimal(k.Price, Q9BCD_FMT_16_5, "0.00000");
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_PRICE, &k));
    EXPECT_STREQ("A", k.Code);
    // Decimals compare by value across formats: a 16.2 key (10 bytes, fits
    // the 16.5 field) finds the 16.5 zero.
    k = NewItem("");
    // Writes a 16.2 value into the 11-byte Price buffer; the index compares it to the 16.5 zero by
    // value.
    SetDecimal(k.Price, Q9BCD_FMT_16_2, "0.00");
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_PRICE, &k));
    EXPECT_STREQ("A", k.Code);
}

} // namespace
