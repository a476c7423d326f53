// kavel_apigen: the typed header for hosts (tq4ls/Kavel.h) and the API
// reference (docs/API.md), both written from the module's own member
// tables: the interfaces, members, DISPIDs and parameter types that late
// binding serves, the class and interface ids and ProgIDs of the type
// library, the property rules of the value objects and the code sets.
//
//   kavel_apigen --header FILE --docs FILE            write the files
//   kavel_apigen --check --header FILE --docs FILE    compare, change nothing
//   kavel_apigen --members FILE                       the member list of the
//                                                     host test (tests/module)
//
// --check fails (exit 1) naming each file that differs from what would be
// written, and says how to regenerate it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "com/Collections.h"
#include "com/ComModule.h"
#include "com/KavelCodes.h"
#include "com/ValueObjects.h"
#include "com/apigen/KavelMethodDocs.h"
#include "com/methods/Generate.h"
#include "platform/com/Guid.h"
#include "storage/Records.h"

namespace
{

constexpr char kRegenerate[] = "cmake --build <build folder> --target api_docs";

// ---- What the tables say -----------------------------------------------------------

// The property rows of each value object, by interface name.
struct SRows
{
    const char* interfaceName;
    const SPropertyRow* rows;
    size_t count;
};

template <class C>
SRows RowsOf()
{
    return SRows{C::Interface::kName, C::kProperties, std::size(C::kProperties)};
}

const SRows kValueObjectRows[] = {
    RowsOf<COleBaseContract>(), RowsOf<COleFutures>(), RowsOf<COleVirtFutures>(), RowsOf<COleOption>(),
    RowsOf<COlePart>(),         RowsOf<COleOrder>(),   RowsOf<COlePosition>(),    RowsOf<COleClientGO>(),
    RowsOf<COleGroupGO>(),      RowsOf<COlePoint>(),   RowsOf<COleRisk>(),        RowsOf<COleExtraRisk>(),
    RowsOf<COleEdgeGO>(),
};

const SRows* RowsFor(const char* interfaceName)
{
    for (const SRows& r : kValueObjectRows)
        if (std::strcmp(r.interfaceName, interfaceName) == 0)
            return &r;
    return nullptr;
}

const SPropertyRow* RowFor(const SRows& rows, const char* name)
{
    for (size_t i = 0; i < rows.count; ++i)
        if (std::strcmp(rows.rows[i].name, name) == 0)
            return &rows.rows[i];
    return nullptr;
}

std::span<const SComClassInfo> Classes()
{
    return ComTypeLibrary().classes;
}

// The name of the library's interface with that IID; "IDispatch" for
// another one.
std::string InterfaceName(const IID* iid)
{
    for (const SComClassInfo& c : Classes())
        if (iid && IsEqualIID(*c.dispInterface().iid, *iid))
            return c.dispInterface().name;
    return "IDispatch";
}

bool IsRetval(const SDispParam& p)
{
    return (p.flags & DISP_PARAM_RETVAL) != 0;
}

// The C++ type of a parameter's value.
std::string ValueType(const SDispParam& p)
{
    switch (p.vt)
    {
    case VT_I8:
        return "LONGLONG";
    case VT_I4:
        return "LONG";
    case VT_UI1:
        return "BYTE";
    case VT_BSTR:
        return "BSTR";
    case VT_DATE:
        return "DATE";
    case VT_DISPATCH:
        return InterfaceName(p.iid) + "*";
    default:
        return "?";
    }
}

// The type of the parameter in the vtable: an out parameter by pointer.
std::string ParamType(const SDispParam& p)
{
    return ValueType(p) + (IsRetval(p) ? "*" : "");
}

std::string VtableName(const SDispMember& m)
{
    if (m.kind == DISPATCH_PROPERTYGET)
        return std::string("get_") + m.name;
    if (m.kind == DISPATCH_PROPERTYPUT)
        return std::string("put_") + m.name;
    return m.name;
}

std::string Hex(long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

std::string GuidText(const GUID& g)
{
    char text[39];
    Q9GuidToText(g, text);
    return text;
}

// The initialiser of a GUID constant.
std::string GuidInit(const GUID& g)
{
    char text[128];
    std::snprintf(text, sizeof text,
                  "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

bool IsCollection(const SDispInterface& itf)
{
    return RowsFor(itf.name) == nullptr && std::strcmp(itf.name, "IOleKavel") != 0;
}

// ---- What the catalogue of IOleKavel says of each method --------------------------

// A text argument that the method converts: its name, its rule and the
// longest text its buffer takes.
struct SCatalogueText
{
    const char* name;
    const char* rule;
    size_t chars;
};

// A method's row: its kind, the head of its journal column ("none",
// "name", "record", "values", ...) and its converted texts.
struct SCatalogueRow
{
    const char* name;
    const char* kind;
    const char* journal;
    std::vector<SCatalogueText> texts;
};

#define TQ4_APIGEN_TEXT(type, name, ...) __VA_OPT__(TQ4_APIGEN_TEXT_(name, __VA_ARGS__))
#define TQ4_APIGEN_TEXT_(name, rule, width) SCatalogueText{#name, #rule, (TQ4_KAVEL_WIDTH_##width) - 1},
#define TQ4_APIGEN_JOURNAL(head, ...) #head
#define TQ4_APIGEN_ROW(A, kind, name, dispid, params, journal, ...)                                                    \
    SCatalogueRow{#name, #kind, TQ4_APIGEN_JOURNAL journal, {TQ4_KAVEL_EACH(TQ4_APIGEN_TEXT, params)}},

const std::vector<SCatalogueRow>& CatalogueRows()
{
    static const std::vector<SCatalogueRow> rows = {TQ4_OLE_KAVEL_CATALOGUE(TQ4_APIGEN_ROW, )};
    return rows;
}

#undef TQ4_APIGEN_ROW
#undef TQ4_APIGEN_JOURNAL
#undef TQ4_APIGEN_TEXT_
#undef TQ4_APIGEN_TEXT

// Whether a call of the method writes its journal line: a method with a
// journal form writes it unless it is not provided (the replay only knows
// the line of such a method).
bool Journaled(const SCatalogueRow& row)
{
    return std::strcmp(row.journal, "none") != 0 && std::strcmp(row.kind, "not_provided") != 0;
}

const SKavelMethodDoc* MethodDocFor(const char* name)
{
    for (const SKavelMethodDoc& d : kKavelMethodDocs)
        if (std::strcmp(d.name, name) == 0)
            return &d;
    return nullptr;
}

// ---- The typed header ---------------------------------------------------------------

// A GUID constant: on one line when it fits the house's 120 columns, else
// with the initialiser's fields on the next line.
void GuidConstant(std::ostringstream& out, const char* type, const std::string& name, const GUID& g)
{
    out << "// " << GuidText(g) << "\n";
    const std::string line = "inline constexpr " + std::string(type) + " " + name + " = " + GuidInit(g) + ";";
    if (line.size() <= 120)
        out << line << "\n";
    else
        out << "inline constexpr " << type << " " << name << " = {\n    " << GuidInit(g).substr(1) << ";\n";
}

void HeaderInterface(std::ostringstream& out, const SComClassInfo& c)
{
    const SDispInterface& itf = c.dispInterface();
    out << "\n// " << itf.name << ", the interface of " << c.name << " (slots 7 to " << 6 + itf.memberCount << ").\n";
    out << "struct " << itf.name << " : public IDispatch\n{\n";
    out << "    static constexpr const IID* kIid = &tq4ls::IID_" << itf.name << ";\n\n";
    DISPID last = DISPID_UNKNOWN;
    for (size_t i = 0; i < itf.memberCount; ++i)
    {
        const SDispMember& m = itf.members[i];
        if (m.dispid != last)
            out << "    // " << (m.kind == DISPATCH_METHOD ? "method " : "property ") << m.name << ", DISPID "
                << Hex(m.dispid) << "\n";
        last = m.dispid;
        std::string params;
        for (unsigned p = 0; p < m.paramCount; ++p)
        {
            if (p)
                params += ", ";
            const char* name = DispParamName(m, p);
            params += ParamType(m.params[p]) + " " + (name ? name : "value");
        }
        out << "    STDMETHOD(" << VtableName(m) << ")(" << params << ") = 0;\n";
    }
    out << "\nprotected:\n    ~" << itf.name << "() = default;\n};\n";
}

std::string Header()
{
    const SComTypeLibrary& lib = ComTypeLibrary();
    std::ostringstream out;
    out << "// tq4ls/Kavel.h: the typed interface of the margin server module libtq4ls_dll.so\n"
           "// (type library "
        << lib.name << " " << lib.majorVersion << "." << lib.minorVersion
        << "), for hosts that call it early-bound.\n"
           "//\n"
           "// Generated by kavel_apigen from the module's member tables, the same tables\n"
           "// that serve its late binding and its type information: do not edit it; run\n"
           "//   "
        << kRegenerate
        << "\n"
           "// after a change of the interfaces. docs/API.md lists the same members with\n"
           "// their types, the value objects' get and put rules, and the codes.\n"
           "//\n"
           "// It needs only the runtime's COM headers. The interfaces carry the module's\n"
           "// own names, in the global namespace as the module declares them, so that\n"
           "// they are the same types on both sides of the module's boundary (what the\n"
           "// compiler's type information and sanitizers see); the header's constants,\n"
           "// codes and helpers are in namespace tq4ls. A host includes this header and\n"
           "// never the module's own: a program that also links the system's code holds\n"
           "// the module's definitions of the same interfaces.\n"
           "//\n"
           "// Every interface is dual: the methods below are its vtable from slot 7 on,\n"
           "// after IUnknown and IDispatch, and a property X is get_X and put_X. A method\n"
           "// returns an HRESULT; its last parameter, when it is a pointer, is the result.\n"
           "// Doubles and decimals travel as text (BSTR), 64-bit integers as LONGLONG with\n"
           "// an _AsString text twin. LONGLONG is int64_t, long on 64-bit Linux: print it\n"
           "// with PRId64 of <cinttypes>, not %lld.\n"
           "//\n"
           "//   IOleKavel* kavel = nullptr;\n"
           "//   CLSID clsid;\n"
           "//   CLSIDFromProgID(tq4ls::ProgID_COleKavel, &clsid);\n"
           "//   tq4ls::CreateObject(clsid, &kavel);\n"
           "//   kavel->Init(iniFile, userName, password);\n"
           "#pragma once\n\n"
           "#include \"platform/com/Com.h\"\n\n"
           "namespace tq4ls\n{\n";

    out << "\n// ---- The type library ----------------------------------------------------------\n\n";
    GuidConstant(out, "GUID", std::string("LIBID_") + lib.name, *lib.libid);
    out << "inline constexpr WORD kTypeLibMajorVersion = " << lib.majorVersion << ";\n";
    out << "inline constexpr WORD kTypeLibMinorVersion = " << lib.minorVersion << ";\n";

    out << "\n// ---- Classes: class ids and ProgIDs ----------------------------------------------\n";
    for (const SComClassInfo& c : Classes())
    {
        out << "\n// " << ComClassDescription(c) << "\n";
        GuidConstant(out, "CLSID", std::string("CLSID_") + c.name, *c.clsid);
        out << "inline constexpr OLECHAR ProgID_" << c.name << "[] = u\"" << c.progId << "\";\n";
        out << "inline constexpr OLECHAR VersionIndependentProgID_" << c.name << "[] = u\""
            << c.versionIndependentProgId << "\";\n";
    }

    out << "\n// ---- Interface ids ---------------------------------------------------------------\n\n";
    for (const SComClassInfo& c : Classes())
        GuidConstant(out, "IID", std::string("IID_") + c.dispInterface().name, *c.dispInterface().iid);

    out << "\n// ---- Codes that properties and parameters take ----------------------------------\n";
    for (const SKavelCodeSet& set : kKavelCodeSets)
    {
        out << "\n// " << set.name << ": " << set.usedBy << ".\n";
        if (*set.note)
            out << "// (" << set.note << ".)\n";
        out << "enum E" << set.name << " : " << set.type << "\n{\n";
        for (const SKavelCode& code : set.codes)
            out << "    " << set.name << "_" << code.name << " = " << code.value << ",\n";
        out << "};\n";
    }
    out << "\n} // namespace tq4ls\n";

    out << "\n// ---- Interfaces ------------------------------------------------------------------\n\n";
    for (const SComClassInfo& c : Classes())
        out << "struct " << c.dispInterface().name << ";\n";
    for (const SComClassInfo& c : Classes())
        HeaderInterface(out, c);

    out << "\nnamespace tq4ls\n{\n\n"
           "// A new object of the class (registered, in-process), asked for interface I.\n"
           "template <class I>\n"
           "inline HRESULT CreateObject(REFCLSID clsid, I** object)\n"
           "{\n"
           "    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, *I::kIid, "
           "reinterpret_cast<void**>(object));\n"
           "}\n\n"
           "} // namespace tq4ls\n";
    return out.str();
}

// The member list of the host test (tests/module): one line per member,
//   TQ4_METHOD(Interface, name, DISPID)
//   TQ4_PROPERTY(Class, Interface, name, DISPID, type)       get and put
//   TQ4_PROPERTY_GET(Class, Interface, name, DISPID, type)   get only
//   TQ4_COLLECTION(Interface)                                 Item and Count
std::string Members()
{
    std::ostringstream out;
    out << "// Generated by kavel_apigen: the members of the typed header's interfaces.\n";
    for (const SComClassInfo& c : Classes())
    {
        const SDispInterface& itf = c.dispInterface();
        if (RowsFor(itf.name))
        {
            for (size_t i = 0; i < itf.memberCount; ++i)
            {
                const SDispMember& m = itf.members[i];
                if (m.kind != DISPATCH_PROPERTYGET)
                    continue;
                const bool hasPut = i + 1 < itf.memberCount && itf.members[i + 1].dispid == m.dispid;
                out << (hasPut ? "TQ4_PROPERTY(" : "TQ4_PROPERTY_GET(") << c.name << ", " << itf.name << ", " << m.name
                    << ", " << Hex(m.dispid) << ", " << ValueType(m.params[0]) << ")\n";
            }
        }
        else if (IsCollection(itf))
            out << "TQ4_COLLECTION(" << itf.name << ")\n";
        else
            for (size_t i = 0; i < itf.memberCount; ++i)
                out << "TQ4_METHOD(" << itf.name << ", " << itf.members[i].name << ", " << Hex(itf.members[i].dispid)
                    << ")\n";
    }
    return out.str();
}

// ---- The API reference --------------------------------------------------------------

std::string Escape(const std::string& text)
{
    std::string out;
    for (const char ch : text)
    {
        if (ch == '|')
            out += "\\|";
        else
            out += ch;
    }
    return out;
}

std::string GetRule(const SPropertyRow& r)
{
    const SPropRule& g = r.get;
    switch (g.rule)
    {
    case EPropRule::NotImpl:
        return "not provided (`E_NOTIMPL`)";
    case EPropRule::Untouched:
        return "`S_OK`, the out value not written";
    case EPropRule::ZeroText:
        return "the text \"0\"";
    case EPropRule::ZeroValue:
        return "0";
    case EPropRule::EmptyText:
        return "an empty text";
    case EPropRule::Field:
        break;
    default:
        return "?";
    }
    switch (g.field)
    {
    case EPropField::Int64:
        return "the 64-bit field";
    case EPropField::Int64Text:
        return "the 64-bit field as decimal text";
    case EPropField::Long:
        return "the 32-bit field";
    case EPropField::UChar:
        return "the byte field";
    case EPropField::Text:
        return "the text field (at most " + std::to_string(g.size - 1) + " characters)";
    case EPropField::Double:
        return "the double as text (\"%.17g\")";
    case EPropField::Decimal:
        return "the decimal as text";
    case EPropField::Date:
        return "the date-time (`E_FAIL` when it is no valid date)";
    case EPropField::GoText16_5:
        return "the double as a decimal of format 16.5, as text";
    case EPropField::GoText26_2:
        return "the double as a decimal of format 26.2, as text";
    case EPropField::RiskText:
        return "the 40 risk values as text (\"%.17g\" each, joined by ';')";
    default:
        return "?";
    }
}

std::string PutRule(const SPropertyRow& r)
{
    if (!r.hasPut)
        return "get only";
    const SPropRule& p = r.put;
    switch (p.rule)
    {
    case EPropRule::NotImpl:
        return "not provided (`E_NOTIMPL`)";
    case EPropRule::Ignored:
        return "ignored (`S_OK`, nothing changes)";
    case EPropRule::Field:
        break;
    default:
        return "?";
    }
    switch (p.field)
    {
    case EPropField::Int64:
    case EPropField::Long:
    case EPropField::UChar:
        return "stored";
    case EPropField::Int64Text:
        return "read as a decimal 64-bit number (at most 63 characters, else `E_FAIL`)";
    case EPropField::Text:
        return "stored, at most " + std::to_string(p.size - 1) + " characters (else `DISP_E_EXCEPTION`)";
    case EPropField::Double:
        return "read as a number";
    case EPropField::Decimal:
        return "read as a decimal";
    case EPropField::RiskText:
        return "read as up to 40 numbers joined by ';' (the others NaN)";
    default:
        return "?";
    }
}

std::string SlotText(size_t first, size_t count)
{
    std::string text = std::to_string(first);
    for (size_t i = 1; i < count; ++i)
        text += ", " + std::to_string(first + i);
    return text;
}

void DocsMainInterface(std::ostringstream& out, const SDispInterface& itf)
{
    out << "## `" << itf.name << "`\n\n"
        << "The main interface: " << itf.memberCount << " methods, slots 7 to " << 6 + itf.memberCount
        << ". The result is the last parameter, [out, retval], a pointer: early-bound callers pass the address of "
           "their variable, late-bound callers get the value as that of `Invoke` and do not pass it.\n\n"
        << "| slot | DISPID | method | parameters | result |\n|---|---|---|---|---|\n";
    for (size_t i = 0; i < itf.memberCount; ++i)
    {
        const SDispMember& m = itf.members[i];
        std::string params;
        std::string result = "—";
        for (unsigned p = 0; p < m.paramCount; ++p)
        {
            const char* name = DispParamName(m, p);
            if (IsRetval(m.params[p]))
            {
                result = "`" + ParamType(m.params[p]) + " " + (name ? name : "value") + "`";
                continue;
            }
            if (!params.empty())
                params += ", ";
            params += "`" + ParamType(m.params[p]) + " " + (name ? name : "value") + "`";
        }
        out << "| " << 7 + i << " | " << Hex(m.dispid) << " | `" << m.name << "` | " << (params.empty() ? "—" : params)
            << " | " << result << " |\n";
    }
    out << "\n";
}

// How the method takes its text arguments of one rule and width, named in
// the list.
std::string TextRule(const std::string& names, const SCatalogueText& t)
{
    const std::string chars = std::to_string(t.chars) + " characters";
    if (std::strcmp(t.rule, "strict") == 0)
        return names + " null, longer than " + chars +
               " or not convertible: `DISP_E_EXCEPTION` with \"Wrong input "
               "parameters: \" and why, nothing logged or journaled";
    if (std::strcmp(t.rule, "quiet") == 0)
        return names + " null, longer than " + chars + " or not convertible: `E_FAIL` with why, nothing logged";
    if (std::strcmp(t.rule, "bounded") == 0)
        return names + " longer than " + chars +
               ": `E_FAIL` with why, nothing logged; null or not convertible: the "
               "empty text";
    if (std::strcmp(t.rule, "lenient") == 0)
        return names + " null, longer than " + chars + " or not convertible: taken as the empty text";
    return names + " ?";
}

// The sentences of a method's text arguments: one for each run of
// arguments of the same rule and width.
std::string TextRules(const std::vector<SCatalogueText>& texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size();)
    {
        std::string names = "`" + std::string(texts[i].name) + "`";
        size_t n = 1;
        while (i + n < texts.size() && std::strcmp(texts[i + n].rule, texts[i].rule) == 0 &&
               texts[i + n].chars == texts[i].chars)
        {
            names += (i + n + 1 < texts.size() && std::strcmp(texts[i + n + 1].rule, texts[i].rule) == 0 &&
                              texts[i + n + 1].chars == texts[i].chars
                          ? ", `"
                          : " or `") +
                     std::string(texts[i + n].name) + "`";
            ++n;
        }
        out += (out.empty() ? "" : " ") + TextRule(names, texts[i]) + ".";
        i += n;
    }
    return out;
}

void DocsMainMethods(std::ostringstream& out)
{
    out << "## What each method of `IOleKavel` does\n\n"
        << "One line per method, in slot order. *Journaled* (from the interface's catalogue): the method changes the "
           "book (the tables, the orders pending for the next calculation, what the stored risks count) and writes "
           "its journal line before it runs, so that `Serialize` can make the call again; a call refused before its "
           "line (a text refused, no link) is not journaled. A journaled call that fails changes nothing: the "
           "tables, the pending orders, the counts and the last `GetClientGO` and `GetFirmGO` are as they were, an "
           "open transaction stays open. Its line stays in the journal when the call was refused for its input or "
           "the book's state (its replay fails again); when it failed for the machine (no memory, the database "
           "behind the tables) its line is taken back, so that the journal holds the calls the host was told "
           "succeeded and those refused for their input, and no others.\n\n"
        << "Every method fails, besides what its line says:\n\n"
        << "- without the link to the router, with `DISP_E_EXCEPTION` and \"Connection status is invalid now\" "
           "(after a lost link followed by why), unless its line says it needs no link;\n"
        << "- with `E_POINTER` for a null out pointer, or a null value object of a method that reads it;\n"
        << "- journaled, with `E_FAIL` and \"Journal failed: PATH cannot be written (REASON)\" when its line cannot be "
           "written "
           "whole (a full disk), before it runs and changing nothing; once the journal is closed for the session "
           "(a part of a line that could not be taken back), every journaled call fails until `DeInit` "
           "(INTEGRATING.md, \"When the disk is full\");\n"
        << "- with `E_OUTOFMEMORY` and \"Out of memory: std::bad_alloc\" when memory ran out in the method's own "
           "steps, or `E_UNEXPECTED` and \"Unexpected exception: TEXT\" for anything else they met: no exception "
           "leaves a method of any object; a journaled call that answers so changed nothing and its line is taken "
           "back; a property of a value object that cannot be read for want of memory fails the call so, "
           "\"Out of memory: the value object's property NAME could not be read\", before its line: nothing is "
           "stored as empty or 0;\n"
           "- on the book, once it cannot be known whole, with `DISP_E_EXCEPTION` and \"The book cannot be trusted: "
           "STEP failed (REASON); DeInit, then Init and recover from the journal\", until `DeInit`. STEP is the "
           "undo of a failed call, the commit of the scheme tq4db after tq4db_ex1 committed, the undo of a failed "
           "commit, a rollback of either scheme, the take-back of a failed call's journal line, or the answer of a "
           "call that changed the book; the call in which it began answers its own failure, then \"; \" and that text "
           "(INTEGRATING.md, "
           "\"When the undo of a failed call fails\").\n\n"
        << "A list query answers `S_OK` with a new collection of copies of the rows (changing them changes nothing "
           "stored); when its query failed, the collection's `Item` and `Count` answer `E_FAIL`; `E_OUTOFMEMORY` "
           "when no collection can be made. The text arguments are converted by the rules the line gives.\n\n"
        << "| method | journaled | what it does | how it fails |\n|---|---|---|---|\n";
    for (const SCatalogueRow& row : CatalogueRows())
    {
        const SKavelMethodDoc* doc = MethodDocFor(row.name);
        std::string fails = doc ? doc->fails : "?";
        const std::string texts = TextRules(row.texts);
        if (!texts.empty())
            fails += (fails.empty() ? "" : " ") + texts;
        out << "| `" << row.name << "` | " << (Journaled(row) ? "yes" : "no") << " | " << Escape(doc ? doc->does : "?")
            << " | " << Escape(fails.empty() ? "—" : fails) << " |\n";
    }
    out << "\n";
}

void DocsValueObject(std::ostringstream& out, const SComClassInfo& c, const SRows& rows)
{
    const SDispInterface& itf = c.dispInterface();
    out << "### `" << itf.name << "` (`" << c.name << "`)\n\n"
        << "| slots | DISPID | property | type | get | put |\n|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < itf.memberCount;)
    {
        const SDispMember& m = itf.members[i];
        size_t n = 1;
        while (i + n < itf.memberCount && itf.members[i + n].dispid == m.dispid)
            ++n;
        const SPropertyRow* row = RowFor(rows, m.name);
        const SDispParam& value = m.params[0];
        out << "| " << SlotText(7 + i, n) << " | " << Hex(m.dispid) << " | `" << m.name << "` | `" << ValueType(value)
            << "` | " << Escape(row ? GetRule(*row) : "?") << " | " << Escape(row ? PutRule(*row) : "?") << " |\n";
        i += n;
    }
    out << "\n";
}

// A member's parameters as the typed header declares them, its result included.
std::string DeclaredParams(const SDispMember& m)
{
    std::string params;
    for (unsigned p = 0; p < m.paramCount; ++p)
    {
        const char* name = DispParamName(m, p);
        params += (p ? ", `" : "`") + ParamType(m.params[p]) + " " + (name ? name : "value") + "`";
    }
    return params.empty() ? "—" : params;
}

void DocsCollection(std::ostringstream& out, const SComClassInfo& c)
{
    const SDispInterface& itf = c.dispInterface();
    std::string item = "?";
    std::string count = "?";
    for (size_t i = 0; i < itf.memberCount; ++i)
    {
        if (std::strcmp(itf.members[i].name, "Item") == 0)
            item = DeclaredParams(itf.members[i]);
        else if (std::strcmp(itf.members[i].name, "Count") == 0)
            count = DeclaredParams(itf.members[i]);
    }
    out << "| `" << itf.name << "` | `" << c.name << "` | " << item << " | " << count << " |\n";
}

std::string Docs()
{
    const SComTypeLibrary& lib = ComTypeLibrary();
    std::ostringstream out;
    out << "# tq4ls API reference\n\n"
        << "<!-- Generated by kavel_apigen from the module's member tables: do not edit. After a change of the "
           "interfaces run `"
        << kRegenerate << "`; a test fails while this file is out of date. -->\n\n"
        << "The module `libtq4ls_dll.so` is an in-process COM server of the runtime in `platform/com`. Its type "
           "library is `"
        << lib.name << "` " << lib.majorVersion << "." << lib.minorVersion << " (\"" << lib.helpString << "\", LIBID `"
        << GuidText(*lib.libid) << "`) with " << lib.classes.size()
        << " creatable classes, each with one dual interface derived from `IDispatch`.\n\n"
        << "- Early-bound hosts include the typed header `tq4ls/Kavel.h`: the interfaces under their own names in "
           "slot order, and in namespace `tq4ls` the class and interface ids, the ProgIDs, `CreateObject` and the "
           "codes below as enums.\n"
        << "- Late-bound hosts call `GetIDsOfNames` and `Invoke`; `Invoke` takes the arguments in reverse order "
           "(the last one first) and gives the result in its `VARIANT`.\n"
        << "- Type information: `IDispatch::GetTypeInfo` gives each interface's `ITypeInfo` (names, DISPIDs, "
           "parameter names and types, help strings); `LoadRegTypeLib` with the LIBID and version gives the "
           "library's `ITypeLib` once the module is registered (`DllRegisterServer`).\n\n"
        << "Conventions: every member returns an `HRESULT`; a failure with a text leaves it as the thread's "
           "error information (`GetErrorInfo`, then `GetDescription`). Early bound, a call on the book that "
           "fails (an insert, update or delete refused, a calculation that fails) returns `E_FAIL`; \"Wrong "
           "input parameters\" of a checked text, a missing or lost link, a failed step of `Init`, a failed "
           "`DeInit`, `BeginTrans`, `InsertPart`, instrument request or `Serialize` return `DISP_E_EXCEPTION`; a "
           "null out pointer gives `E_POINTER` and a member not provided `E_NOTIMPL` (`Clear`, `Commit` and "
           "`Rollback` answer `S_OK` whatever their operation gives, but `E_FAIL` for a failure of the machine or a "
           "book that cannot be trusted; the value objects' properties answer as their tables say). Late bound, "
           "`Invoke` answers every failure with `DISP_E_EXCEPTION`, the member's "
           "own result in the `EXCEPINFO`'s `scode` and its text in `bstrDescription`. Doubles and platform "
           "decimals travel as text (`BSTR`), 32-bit integers as `LONG` (32 bits on every platform; not `long`), "
           "64-bit integers as `LONGLONG` with an `_AsString` text twin, dates as OLE `DATE`, record text "
           "through the thread's ANSI code page (windows-1251).\n\n"
           "`LONGLONG` is `int64_t`, which is `long` on 64-bit Linux, not `long long`: print it with `PRId64` of "
           "`<cinttypes>` (`printf(\"%\" PRId64, ordNum)`), or cast it to `long long` for `%lld`. `%lld` given a "
           "`LONGLONG` itself draws `-Wformat`, which fails a build with `-Werror`.\n\n";

    out << "## Classes\n\n"
        << "| class | ProgID | version-independent ProgID | CLSID | interface | IID |\n|---|---|---|---|---|---|\n";
    for (const SComClassInfo& c : Classes())
        out << "| `" << c.name << "` | `" << c.progId << "` | `" << c.versionIndependentProgId << "` | `"
            << GuidText(*c.clsid) << "` | `" << c.dispInterface().name << "` | `" << GuidText(*c.dispInterface().iid)
            << "` |\n";
    out << "\n";

    for (const SComClassInfo& c : Classes())
        if (std::strcmp(c.dispInterface().name, "IOleKavel") == 0)
            DocsMainInterface(out, c.dispInterface());
    DocsMainMethods(out);

    out << "## Value objects\n\n"
        << "A value object holds one record; the collections hand them out, the main interface's Insert, Update "
           "and Delete methods read them. A property X of type T is `get_X(T* pVal)` and `put_X(T newVal)` in the "
           "vtable (two slots, one DISPID); a get-only property has `get_X` alone (one slot).\n\n";
    for (const SComClassInfo& c : Classes())
        if (const SRows* rows = RowsFor(c.dispInterface().name))
            DocsValueObject(out, c, *rows);

    out << "## Collections\n\n"
        << "Every collection has `Item` (slot 7, DISPID 0x1) and `Count` (slot 8, DISPID 0x2), both property "
           "gets: `get_Item` and `get_Count` in the vtable, their parameters below. `Item` gives a new value object "
           "with a copy of the record (`E_INVALIDARG` for an index outside 0 to Count - 1); a collection that holds "
           "no list answers `E_FAIL`.\n\n"
        << "| interface | class | `get_Item` | `get_Count` |\n|---|---|---|---|\n";
    for (const SComClassInfo& c : Classes())
        if (IsCollection(c.dispInterface()))
            DocsCollection(out, c);
    out << "\n";

    out << "## Codes\n\nThe values that properties and parameters take; the typed header has each set as an enum "
           "`E<set>` with enumerators `<set>_<name>`.\n\n";
    for (const SKavelCodeSet& set : kKavelCodeSets)
    {
        out << "### " << set.name << "\n\nUsed by " << set.usedBy << "." << (*set.note ? " " : "") << set.note
            << (*set.note ? "." : "") << "\n\n| value | name | meaning |\n|---|---|---|\n";
        for (const SKavelCode& code : set.codes)
            out << "| " << code.value << " | `" << set.name << "_" << code.name << "` | " << Escape(code.meaning)
                << " |\n";
        out << "\n";
    }
    std::string text = out.str();
    text.pop_back(); // one line end at the end
    return text;
}

// ---- Checks of the tables ------------------------------------------------------------

// Every value object's members have their property rows: a new value object
// class needs its rows here, else its rules would read "?".
bool TablesComplete()
{
    bool ok = true;
    for (const SComClassInfo& c : Classes())
    {
        const SDispInterface& itf = c.dispInterface();
        const SRows* rows = RowsFor(itf.name);
        if (!rows)
            continue;
        for (size_t i = 0; i < itf.memberCount; ++i)
            if (!RowFor(*rows, itf.members[i].name))
            {
                std::fprintf(stderr, "kavel_apigen: %s.%s has no property row\n", itf.name, itf.members[i].name);
                ok = false;
            }
    }
    return ok;
}

// Every method of the catalogue has its line of what it does, and every
// line names a method of the catalogue, once.
bool MethodDocsComplete()
{
    bool ok = true;
    for (const SCatalogueRow& row : CatalogueRows())
        if (!MethodDocFor(row.name))
        {
            std::fprintf(stderr, "kavel_apigen: IOleKavel.%s has no line in com/apigen/KavelMethodDocs.h\n", row.name);
            ok = false;
        }
    std::map<std::string, int> seen;
    for (const SKavelMethodDoc& d : kKavelMethodDocs)
    {
        bool known = false;
        for (const SCatalogueRow& row : CatalogueRows())
            known = known || std::strcmp(row.name, d.name) == 0;
        if (!known)
        {
            std::fprintf(stderr,
                         "kavel_apigen: com/apigen/KavelMethodDocs.h has a line for %s, no method of IOleKavel\n",
                         d.name);
            ok = false;
        }
        if (++seen[d.name] == 2)
        {
            std::fprintf(stderr, "kavel_apigen: com/apigen/KavelMethodDocs.h has two lines for %s\n", d.name);
            ok = false;
        }
    }
    return ok;
}

std::string ReadFile(const std::string& path, bool* exists)
{
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

int Usage()
{
    std::fprintf(stderr, "usage: kavel_apigen [--check] [--header FILE] [--docs FILE] [--members FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool check = false;
    std::vector<std::pair<std::string, std::string>> files; // path, text
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--check")
            check = true;
        else if ((arg == "--header" || arg == "--docs" || arg == "--members") && i + 1 < argc)
            files.emplace_back(argv[++i], arg.substr(2));
        else
            return Usage();
    }
    if (files.empty())
        return Usage();
    if (!TablesComplete() || !MethodDocsComplete())
        return 1;
    const std::string header = Header();
    const std::string docs = Docs();
    const std::string members = Members();
    int status = 0;
    for (const auto& [path, kind] : files)
    {
        const std::string& text = kind == "header" ? header : kind == "docs" ? docs : members;
        if (check)
        {
            bool exists = false;
            if (ReadFile(path, &exists) != text)
            {
                std::fprintf(stderr, "%s %s: regenerate it with `%s`\n", path.c_str(),
                             exists ? "is out of date with the module's member tables" : "is missing", kRegenerate);
                status = 1;
            }
        }
        else if (!WriteFile(path, text))
        {
            std::fprintf(stderr, "kavel_apigen: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
