// The API reference's word on the number InsertOrder gives an order whose
// OrdNum is 0, against the numbers a session gives: with N one more than the
// greatest OrdNum given or made since Init, N + 1, or the greatest repl_id
// of the stored orders when that is N or more; so 2, 4, 6 when the module
// numbers every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/com/KavelFixture.h"

namespace order_numbers
{

using kavel_test::Bstr;

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class OrderNumbersTest : public kavel_test::KavelTest
{
protected:
    // An order of C1 in F1 with the number given (0: the module numbers
    // it); its number.
    LONGLONG Place(LONGLONG given)
    {
        COleOrder* order = COleOrder::New();
        EXPECT_NE(order, nullptr);
        if (!order)
            return 0;
        order->put_Firm(Bstr("FIRM"));
        order->put_Client(Bstr("C1"));
        order->put_Instr(Bstr("F1"));
        order->put_Direction(1);
        order->put_Quantity(1);
        order->put_Price(Bstr("100"));
        order->put_OrdNum(given);
        LONGLONG number = 0;
        EXPECT_EQ(kavel->InsertOrder(order, &number), S_OK) << Error();
        order->Release();
        return number;
    }

    void Withdraw(LONGLONG number)
    {
        COleOrder* order = COleOrder::New();
        ASSERT_NE(order, nullptr);
        order->put_OrdNum(number);
        order->put_Instr(Bstr("F1"));
        EXPECT_EQ(kavel->DeleteOrder(order), S_OK) << Error();
        order->Release();
    }

    // The greatest repl_id of the stored orders; 0 when there is none.
    LONGLONG GreatestReplId()
    {
        LONGLONG greatest = 0;
        IOleOrderCol* orders = nullptr;
        EXPECT_EQ(kavel->GetOrdersAll(&orders), S_OK);
        LONG n = 0;
        if (orders)
            orders->get_Count(&n);
        for (LONG i = 0; i < n; ++i)
        {
            IOleOrder* order = nullptr;
            if (orders->get_Item(i, &order) != S_OK || !order)
                continue;
            LONGLONG id = 0;
            order->get_repl_id(&id);
            greatest = std::max(greatest, id);
            order->Release();
        }
        if (orders)
            orders->Release();
        return greatest;
    }

    // A session of the market, a firm and its client.
    void Open()
    {
        OpenMarket();
        ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
    }
};

TEST_F(OrderNumbersTest, TheReferenceSaysHowTheModuleNumbersOrders)
{
    // The reference's line of InsertOrder says it.
    const std::string reference = ReadText(API_MD);
    const size_t row = reference.find("\n| `InsertOrder` |");
    ASSERT_NE(row, std::string::npos);
    const std::string line = reference.substr(row + 1, reference.find('\n', row + 1) - row - 1);
    EXPECT_NE(line.find("with N one more than the greatest `OrdNum` given or made since `Init`, N + 1, or the "
                        "greatest `repl_id` of the stored orders when that is N or more"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("go 2, 4, 6"), std::string::npos) << line;

    // Every order numbered by the module: 2, 4, 6.
    Open();
    std::vector<LONGLONG> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(Place(0));
    EXPECT_EQ(made, (std::vector<LONGLONG>{2, 4, 6}));
    ASSERT_EQ(kavel->DeInit(), S_OK);

    // The rule, where a given number leads and where the stored orders'
    // repl_id does: a number given, then one withdrawn and given again
    // until the repl_ids pass it.
    const struct
    {
        const char* what;
        std::vector<LONGLONG> given; // the numbers given before, each withdrawn but the last
        bool byReplId;               // whether the first number made is a repl_id
    } cases[] = {
        {"a number given", {100}, false},
        {"repl_ids past the greatest number given", {1, 1, 1, 1}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Open();
        LONGLONG greatest = 0;
        for (size_t i = 0; i < c.given.size(); ++i)
        {
            EXPECT_EQ(Place(c.given[i]), c.given[i]);
            greatest = std::max(greatest, c.given[i]);
            if (i + 1 < c.given.size())
                Withdraw(c.given[i]);
        }
        for (int i = 0; i < 2; ++i)
        {
            const LONGLONG n = greatest + 1;
            const LONGLONG stored = GreatestReplId();
            if (i == 0)
            {
                EXPECT_EQ(n <= stored, c.byReplId) << "N " << n << ", repl_id " << stored;
            }
            const LONGLONG number = Place(0);
            EXPECT_EQ(number, n > stored ? n + 1 : stored) << "N " << n << ", repl_id " << stored;
            greatest = std::max(greatest, number);
        }
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}

} // namespace order_numbers
