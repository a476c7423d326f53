// The pull reader on large and hostile replies: the time per byte must not
// grow with the size of the text. Every case runs at several sizes, so a
// cost that grows faster than the text shows as a falling byte rate.
#include <benchmark/benchmark.h>

#include "xml_dom/DOMException.h"
#include "xml_dom/XmlReader.h"

#include <cstdio>
#include <string>

namespace
{

// Attribute names a0, a1, ..., a9, a10, ...: shorter names first and, within
// one length, in byte order, the order that made an unbalanced search tree
// of them a list. Each attribute takes about 17 bytes, so 60,000 of them make
// a 1 MB element.
void AppendAttributes(std::string& text, long count)
{
    char buffer[48];
    for (long i = 0; i < count; ++i)
    {
        const int n = std::snprintf(buffer, sizeof buffer, " a%ld=\"%07ld\"", i, i);
        text.append(buffer, static_cast<size_t>(n));
    }
}

std::string OneElement(long attributes)
{
    std::string text = "<BaseContract Code=\"BC\"";
    AppendAttributes(text, attributes);
    text += "/>";
    return text;
}

// A reply of `elements` elements of 60,000 attributes each: 64 of them make
// a reply of 62 MiB, within the 64 MiB a message may carry.
std::string Reply(long elements)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Instruments>\r\n";
    for (long e = 0; e < elements; ++e)
    {
        text += "<BaseContract Code=\"BC" + std::to_string(e) + "\"";
        AppendAttributes(text, 60000);
        text += "/>\r\n";
    }
    text += "</Instruments>\r\n";
    return text;
}

struct ReaderHolder
{
    explicit ReaderHolder(const std::string& text) : r(CreateXmlReader(text.c_str())) {}
    ~ReaderHolder() { r->Release(); }
    ReaderHolder(const ReaderHolder&) = delete;
    ReaderHolder& operator=(const ReaderHolder&) = delete;
    xml_dom::XmlReader* r;
};

// Reads every node to the end of the text.
size_t ReadAll(const std::string& text)
{
    ReaderHolder h(text);
    size_t nodes = 0;
    while (h.r->Read())
        ++nodes;
    return nodes;
}

// Reads as the server link does: into the document element, then each child
// looked at by its attributes and skipped.
size_t ReadLikeTheLink(const std::string& text)
{
    ReaderHolder h(text);
    xml_dom::XmlReader& r = *h.r;
    r.MoveToContent();
    size_t found = 0;
    r.Read();
    while (r.GetReadState() == xml_dom::XRS_READING && r.GetNodeType() != xml_dom::XNT_END_ELEMENT)
    {
        found += r.GetAttribute("Code") != nullptr;
        found += r.GetAttribute("a59999") != nullptr;
        found += r.GetAttribute("absent") != nullptr;
        r.Skip();
    }
    return found;
}

void Finish(benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// One element of n attributes: its tag is read, a name found, the reader released.
void BM_AttributesOfOneElement(benchmark::State& state)
{
    const std::string text = OneElement(state.range(0));
    const std::string last = "a" + std::to_string(state.range(0) - 1);
    for (auto _ : state)
    {
        ReaderHolder h(text);
        h.r->MoveToContent();
        benchmark::DoNotOptimize(h.r->GetAttribute(last));
        benchmark::DoNotOptimize(h.r->GetAttribute("absent"));
    }
    Finish(state, text);
}
BENCHMARK(BM_AttributesOfOneElement)
    ->ArgName("attributes")
    ->Arg(500)
    ->Arg(7500)
    ->Arg(15000)
    ->Arg(30000)
    ->Arg(60000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond);

// A reply of many 1 MB elements, read as the server link reads it.
void BM_ReplyOfLargeElements(benchmark::State& state)
{
    const std::string text = Reply(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadLikeTheLink(text));
    Finish(state, text);
}
BENCHMARK(BM_ReplyOfLargeElements)
    ->ArgName("elements")
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

// Elements nested n deep.
void BM_DeepNesting(benchmark::State& state)
{
    std::string text;
    for (long i = 0; i < state.range(0); ++i)
        text += "<a>";
    for (long i = 0; i < state.range(0); ++i)
        text += "</a>";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll(text));
    Finish(state, text);
}
BENCHMARK(BM_DeepNesting)
    ->ArgName("depth")
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);

// n sibling elements under one root.
void BM_ManyElements(benchmark::State& state)
{
    std::string text = "<r>";
    for (long i = 0; i < state.range(0); ++i)
        text += "<e x=\"1\"/>";
    text += "</r>";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll(text));
    Finish(state, text);
}
BENCHMARK(BM_ManyElements)
    ->ArgName("elements")
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);

// A text and an attribute value of n entity references each between
// characters: the value grows piece by piece.
void BM_References(benchmark::State& state)
{
    std::string pieces;
    for (long i = 0; i < state.range(0); ++i)
        pieces += "x&amp;";
    const std::string text = "<r a=\"" + pieces + "\">" + pieces + "</r>";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll(text));
    Finish(state, text);
}
BENCHMARK(BM_References)
    ->ArgName("references")
    ->Arg(1000)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// An element whose name is n bytes long, skipped over content of 2n bytes of
// that name's letter: every window of the content has the name's bytes.
void BM_SkipLongName(benchmark::State& state)
{
    const std::string name(static_cast<size_t>(state.range(0)), 'a');
    const std::string text = "<r><" + name + ">" + std::string(2 * name.size(), 'a') + "</" + name + "><e/></r>";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadLikeTheLink(text));
    Finish(state, text);
}
BENCHMARK(BM_SkipLongName)
    ->ArgName("length")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

// An element skipped over n unclosed start tags of its own name.
void BM_SkipOpenTags(benchmark::State& state)
{
    std::string text = "<r><a>";
    for (long i = 0; i < state.range(0); ++i)
        text += "<a b ";
    text += "></a></r>";
    for (auto _ : state)
    {
        try
        {
            benchmark::DoNotOptimize(ReadLikeTheLink(text));
        }
        catch (const xml_dom::DOMException&)
        {
        }
    }
    Finish(state, text);
}
BENCHMARK(BM_SkipOpenTags)
    ->ArgName("tags")
    ->Arg(1000)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
