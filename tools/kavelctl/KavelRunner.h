// Runs a parsed kavelctl script against objects created through the
// registry: one late-bound call per statement (GetIDsOfNames, then Invoke),
// each printed with its HRESULT, its error description and its result.
//
// Calls are made as script hosts make them: methods and property reads with
// DISPATCH_METHOD | DISPATCH_PROPERTYGET, property writes with
// DISPATCH_PROPERTYPUT and the named argument DISPID_PROPERTYPUT. The error
// description is the EXCEPINFO of a DISP_E_EXCEPTION, else the thread's error
// object (GetErrorInfo), which is cleared before every call so that an old
// one is never shown.
//
// A collection is an object with the members Count and Item: Item(i) is read
// for i from 0 to Count - 1, and the columns that the statement names after
// '|' are read from each item as properties and printed as a table. Type
// information is not asked for: the script names the columns.
//
// Numbers are printed in the shortest form that reads back to the same
// value, whatever the locale: a double as std::to_chars gives it, and a text
// that is a double in the 17-digit form the module hands doubles over in
// ("0.10000000000000001" for 0.1), or a list of such joined by ';' (a risk
// row), likewise ("0.1"), in the notation it came in: a whole number given
// as text ("500000", an order number) is printed as it stands. expect "TEXT"
// compares with what is printed.
//
// The password never reaches the output: statements are printed as written
// (with $PASSWORD, not its value), and any printed text that holds the
// password has it replaced by asterisks.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/kavelctl/KavelScript.h"

namespace kavelctl
{

struct RunOptions
{
    // The ProgID of the main object, which statements without an object
    // call; it is created before the first such statement.
    std::string progId = "tq4ls_dll.COleKavel.3";
    std::map<std::string, std::string> defines;
    bool hasPassword = false;
    std::string password;
    bool failFast = false; // stop at the first statement not as expected
    bool timing = false;   // print the time of each call
};

// Exit codes of a run.
enum RunResult
{
    RUN_AS_EXPECTED = 0,
    RUN_NOT_AS_EXPECTED = 1,
    RUN_NO_MAIN_OBJECT = 2
};

// text as printed: when every item of text, split at ';', is a double printed
// with 17 significant digits (as printf("%.17g") in the "C" locale does), the
// items in the shortest form that reads back to the same doubles, each in its
// own notation (fixed, or with an exponent: a whole number stays as it
// stands); else the text unchanged (decimal texts such as "2340.50000",
// codes, other numbers).
std::string ShortestDoubleText(const std::string& text);

// Runs the statements on the calling thread (CoInitialize is called here).
RunResult RunScript(const std::vector<Statement>& statements, const RunOptions& options, FILE* out);

// Runs the calling thread's message loop for the given time: timers and
// posted messages are dispatched. The number of messages dispatched, or -1
// when WM_QUIT arrived (the loop then ends early).
int PumpFor(uint32_t milliseconds);

} // namespace kavelctl
