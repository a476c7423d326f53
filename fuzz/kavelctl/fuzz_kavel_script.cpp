// The kavelctl script parser over arbitrary text.
//
// Invariants, each a fault when it fails:
//   - the result is true exactly when no error is reported; errors name
//     lines of the script, in order, each with a message;
//   - statements come in the order of their lines, each with its source;
//   - a parsed script written back (each statement's source, then its
//     expect line) parses again to the same statements: what a statement
//     keeps of its line is all that it means;
//   - a statement that reads the password anywhere (an argument, a text
//     that refers to it, its expect text) says so, since the runner asks
//     for the password before the first statement that needs it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kavelctl/KavelScript.h"

namespace
{

using kavelctl::Arg;
using kavelctl::Expectation;
using kavelctl::ScriptError;
using kavelctl::Statement;

[[noreturn]] void Fail(const std::string& why, const std::string& script)
{
    std::fprintf(stderr, "fuzz_kavel_script: %s\n---- script:\n%s\n", why.c_str(), script.c_str());
    std::abort();
}

// A text as a quoted string of the script language.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

bool SameArg(const Arg& a, const Arg& b)
{
    return a.kind == b.kind && a.text == b.text && a.integer == b.integer &&
           std::memcmp(&a.real, &b.real, sizeof a.real) == 0 && a.boolean == b.boolean && a.convertTo == b.convertTo;
}

bool SameExpect(const Expectation& a, const Expectation& b)
{
    return a.kind == b.kind && a.result == b.result && a.hasText == b.hasText && a.text == b.text &&
           a.source == b.source;
}

bool SameStatement(const Statement& a, const Statement& b)
{
    if (a.kind != b.kind || a.source != b.source || a.target != b.target || a.object != b.object ||
        a.member != b.member || a.progId != b.progId || a.columns != b.columns || a.milliseconds != b.milliseconds ||
        !SameExpect(a.expect, b.expect) || a.usesPassword != b.usesPassword || a.args.size() != b.args.size())
        return false;
    for (size_t i = 0; i < a.args.size(); ++i)
        if (!SameArg(a.args[i], b.args[i]))
            return false;
    return true;
}

bool NamesPassword(const Statement& s)
{
    for (const Arg& a : s.args)
    {
        if (a.kind == Arg::Variable && a.text == kavelctl::kPasswordName)
            return true;
        if (a.kind == Arg::Text && kavelctl::ReferencesName(a.text, kavelctl::kPasswordName))
            return true;
    }
    return s.expect.hasText && kavelctl::ReferencesName(s.expect.text, kavelctl::kPasswordName);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::vector<Statement> statements;
    std::vector<ScriptError> errors;
    const bool parsed = kavelctl::ParseScript(script, &statements, &errors);
    if (parsed != errors.empty())
        Fail("the result does not say whether errors were reported", script);

    // Lines as the parser counts them: a last line without its line end
    // counts, an empty one after the last line end does not.
    int lines = 0;
    for (char c : script)
        lines += c == '\n';
    if (!script.empty() && script.back() != '\n')
        ++lines;
    int last = 0;
    for (const ScriptError& e : errors)
    {
        if (e.line < 1 || e.line > lines || e.line < last || e.message.empty())
            Fail("error at line " + std::to_string(e.line) + " of " + std::to_string(lines) + ": " + e.message, script);
        last = e.line;
    }
    if (!parsed)
        return 0;

    last = 0;
    std::string again;
    for (const Statement& s : statements)
    {
        if (s.line <= last || s.line > lines || s.source.empty() || s.source.find('\n') != std::string::npos)
            Fail("statement at line " + std::to_string(s.line) + ": '" + s.source + "'", script);
        last = s.line;
        if (NamesPassword(s) && !s.usesPassword)
            Fail("the statement '" + s.source + "' reads the password and does not say so", script);
        again += s.source + "\n";
        if (!s.expect.source.empty())
            again += "expect " + s.expect.source + (s.expect.hasText ? " " + Quoted(s.expect.text) : "") + "\n";
    }

    std::vector<Statement> reparsed;
    if (!kavelctl::ParseScript(again, &reparsed, &errors))
        Fail("the script written back does not parse: line " + std::to_string(errors[0].line) + ": " +
                 errors[0].message + "\n---- written back:\n" + again,
             script);
    if (reparsed.size() != statements.size())
        Fail("the script written back has another number of statements:\n" + again, script);
    for (size_t i = 0; i < statements.size(); ++i)
        if (!SameStatement(statements[i], reparsed[i]))
            Fail("statement '" + statements[i].source + "' reads back otherwise", script);
    return 0;
}
