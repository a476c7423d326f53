// The generated market written through a dispatcher holder, as a caller
// writes it, for the benchmarks that drive the dispatcher: the instruments of
// GeneratedMarket.h, firms FMnn and clients Cnnnnn spread over them, each
// client with one futures and one option position, pre-calculated with
// PreCalcBCAll.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/GeneratedMarket.h"
#include "dispatcher/GoDispHolder.h"

namespace q9bench
{

struct MarketSize
{
    int baseContracts;
    int optionsPerVF;
    int firms;
    int clients;
};

// 10 base contracts with 40 options each, 10^4 clients in 100 firms.
constexpr MarketSize kFullMarket = {10, 40, 100, 10000};
// --market=small: 2 base contracts with 8 options each, 100 clients in 10
// firms, for the smoke run of the test suite.
constexpr MarketSize kSmallMarket = {2, 8, 10, 100};

// Takes --market=small out of the arguments before Google Benchmark sees
// them; the market size they ask for.
inline MarketSize TakeMarketSize(int& argc, char** argv)
{
    MarketSize size = kFullMarket;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--market=small") == 0)
            size = kSmallMarket;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return size;
}

[[noreturn]] inline void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s failed: %s\n", what, text.c_str());
    std::exit(1);
}

struct MarketClient
{
    std::string code;
    std::string futures;
    std::string option;
    uint8_t noFutDiscount;
};

// Writes the market through the holder; stops the program with the holder's
// error when a call fails.
class HolderMarketBuilder
{
public:
    HolderMarketBuilder(CGoDispHolder& holder, const MarketSize& size) : m_holder(holder), m_size(size) {}

    // The clients written, in the order of their codes.
    std::vector<MarketClient> Build()
    {
        std::vector<MarketClient> clients;
        Check(m_holder.BeginTrans(), "BeginTrans");
        for (int b = 0; b < m_size.baseContracts; ++b)
            AddBaseContract(b);
        for (int i = 0; i < m_size.firms; ++i)
        {
            SPartStruct firm;
            SetTextField(firm.Firm, Code("FM%02d", i));
            SetTextField(firm.Code, Code("FM%02d", i));
            Check(m_holder.InsertPart(&firm), "InsertPart");
        }
        for (int c = 0; c < m_size.clients; ++c)
        {
            MarketClient client{Code("C%05d", c), m_futures[size_t(c) % m_futures.size()],
                                m_options[size_t(c) % m_options.size()], uint8_t(c % 2)};
            SPartStruct part;
            SetTextField(part.Firm, Code("FM%02d", c % m_size.firms));
            SetTextField(part.Code, client.code);
            part.No_FutDiscount = client.noFutDiscount;
            Check(m_holder.InsertPart(&part), "InsertPart");
            AddPosition(client.code, client.futures, 1 + c % 3, 100);
            AddPosition(client.code, client.option, (c % 5) - 2 == 0 ? 1 : (c % 5) - 2, 3);
            clients.push_back(client);
        }
        Check(m_holder.Commit(), "Commit");
        Check(m_holder.PreCalcBCAll(), "PreCalcBCAll");
        return clients;
    }

private:
    void AddBaseContract(int b)
    {
        SBaseContractStruct bc;
        FillBaseContract(bc, b);
        Check(m_holder.InsertBaseContract(&bc), "InsertBaseContract");

        for (int k = 0; k < kFuturesPerBC; ++k)
        {
            SFuturesStruct f;
            FillFutures(f, b, k);
            Check(m_holder.InsertFutures(&f), "InsertFutures");
            m_futures.push_back(Code("F%02d_%d", b, k));
        }

        SVirtFuturesStruct vf;
        FillVirtFutures(vf, b);
        Check(m_holder.InsertVirtFutures(&vf), "InsertVirtFutures");

        for (int k = 0; k < m_size.optionsPerVF; ++k)
        {
            SOptionStruct o;
            FillOption(o, b, k, m_size.optionsPerVF);
            Check(m_holder.InsertOption(&o), "InsertOption");
            m_options.push_back(Code("O%02d_%02d", b, k));
        }
    }

    void AddPosition(const std::string& client, const std::string& instr, int32_t quantity, double price)
    {
        SPositionStruct p;
        SetTextField(p.Code, client);
        SetTextField(p.Instr, instr);
        p.Quantity = quantity;
        BCDAssign(p.WAPrice, BCDFromDouble16_5(price));
        Check(m_holder.InsertPosition(&p), "InsertPosition");
    }

    void Check(bool ok, const char* what)
    {
        if (!ok)
            Fail(what, m_holder.m_lastError);
    }

    CGoDispHolder& m_holder;
    MarketSize m_size;
    std::vector<std::string> m_futures;
    std::vector<std::string> m_options;
};

} // namespace q9bench
