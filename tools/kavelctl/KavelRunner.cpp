/*
 * Runs a parsed script against automation objects through IDispatch. RunScript initializes COM and
 * builds a CKavelRunner, whose Run walks the statements in order; calls, property puts and object
 * creation go to RunCall, RunPut and RunNew, and the other kinds go to RunOther. Check compares
 * each outcome with its expectation, and the lines that mismatch are collected into a closing
 * summary and a result code. Variables live in m_variables as VARIANTs owned by the runner and are
 * cleared on overwrite, release and destruction. The main object is created once, lazily, by Main.
 * Most output passes through Emit, which masks the password, and arguments derived from the
 * password are wiped before they are freed.
 */
#include "tools/kavelctl/KavelRunner.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/com/Com.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Win32Messages.h"

namespace kavelctl
{

namespace
{

// S_OK gives "0x00000000" and E_FAIL gives "0x80004005".
std::string HexResult(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// "S_OK", or "E_FAIL (0x80004005)", or the bare hexadecimal form.
std::string ResultText(HRESULT hr)
{
    // S_OK and S_FALSE are shown by name alone. Every other result also carries its hex form, or
    // only the hex form when HResultName gives no name.
    const std::string name = HResultName(hr);
    if (hr == S_OK || hr == S_FALSE)
        return name;
    return name.empty() ? HexResult(hr) : name + " (" + HexResult(hr) + ")";
}

// Why the registry file is not used, for a failed activation: "registry
// file <path>: line N: <reason>; it is left as it is and not used"; empty
// when the file loads. The runtime keeps the fault and writes it nowhere:
// this program shows it.
std::string RegistryFault()
{
    char text[4096] = "";
    // An empty buffer after the call gives an empty result.
    Q9RegGetLoadError(text, sizeof text);
    return text[0] ? std::string("registry file ") + text + "; it is left as it is and not used" : std::string();
}

// Converts UTF-8 to a newly allocated BSTR owned by the caller. It returns false on invalid UTF-8
// or a failed allocation, and *out is then null.
bool Utf8ToBstr(const std::string& text, BSTR* out)
{
    *out = nullptr;
    // Empty text gives a zero-length BSTR, not null, because converting zero bytes would report 0
    // and read as a failure.
    if (text.empty())
    {
        *out = SysAllocStringLen(nullptr, 0);
        return *out != nullptr;
    }
    // The first pass only measures: with no buffer it returns the count of UTF-16 units, and
    // MB_ERR_INVALID_CHARS makes any invalid byte sequence return 0.
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return false;
    *out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (!*out)
        return false;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), *out, n);
    return true;
}

std::string BstrToUtf8(BSTR text)
{
    // SysStringLen of a null BSTR is 0, so a null string gives empty text. The length excludes the
    // terminator, so no terminator is converted.
    const UINT len = SysStringLen(text);
    if (len == 0)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), out.data(), n, nullptr, nullptr);
    return out;
}

// Text that is not valid UTF-8 yields an empty string. Callers use c_str to get a terminated name.
std::u16string Utf16(const std::string& text)
{
    BSTR b = nullptr;
    std::u16string out;
    if (Utf8ToBstr(text, &b) && b)
        out.assign(b, SysStringLen(b));
    SysFreeString(b);
    return out;
}

// Clears a variant; a string that held a secret is overwritten first.
void ClearVariant(VARIANT* v, bool secret)
{
    // SysStringByteLen counts the bytes without the terminator, so the whole text is zeroed before
    // VariantClear frees it.
    if (secret && v->vt == VT_BSTR && v->bstrVal)
        std::memset(v->bstrVal, 0, SysStringByteLen(v->bstrVal));
    VariantClear(v);
}

// Characters of UTF-8 text, for column widths.
size_t Width(const std::string& text)
{
    size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which gives code points:
    // "é" is two bytes and counts as 1.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Returns a borrowed pointer without AddRef, valid only while v holds it. A VT_UNKNOWN value gives
// null here.
IDispatch* AsDispatch(const VARIANT& v)
{
    if (v.vt == VT_DISPATCH)
        return v.pdispVal;
    if (v.vt == (VT_DISPATCH | VT_BYREF) && v.ppdispVal)
        return *v.ppdispVal;
    return nullptr;
}

bool IsObject(const VARIANT& v)
{
    // A null object reference still counts as an object here.
    const VARTYPE t = v.vt & ~VT_BYREF;
    return t == VT_DISPATCH || t == VT_UNKNOWN;
}

struct Outcome
{
    HRESULT hr = S_OK;
    std::string description; // error description, with its source
    std::string detail;      // what kavelctl adds (an unknown member, a bad argument)
};

// Runs one script. It owns every variable VARIANT and the main object, and prints each statement's
// line, result and check.
class CKavelRunner
{
public:
    CKavelRunner(const RunOptions& options, FILE* out) : m_options(options), m_out(out) {}
    ~CKavelRunner()
    {
        // Variables are cleared before the main object is released, and VariantClear releases any
        // object a variable holds.
        for (auto& [name, v] : m_variables)
            VariantClear(&v);
        m_variables.clear();
        if (m_main)
            m_main->Release();
    }

    RunResult Run(const std::vector<Statement>& statements);

private:
    // Output, with the password masked.
    void Emit(const std::string& text);
    void Line(const std::string& text) { Emit(text + "\n"); }

    bool Lookup(const std::string& name, std::string* value, bool* secret);
    bool Expand(const std::string& text, std::string* out, bool* secret, std::string* error);
    bool Evaluate(const Arg& arg, VARIANT* v, bool* secret, std::string* error);
    bool FormatValue(const VARIANT& v, bool quote, std::string* text);

    IDispatch* Main(std::string* error);
    IDispatch* ObjectOf(const Statement& s, std::string* error);

    Outcome Invoke(IDispatch* object, const std::string& member, WORD flags, std::vector<VARIANT>& args, bool put,
                   VARIANT* result);
    bool Get(IDispatch* object, const std::string& member, const VARIANT* index, VARIANT* result, HRESULT* hr);
    bool Table(const VARIANT& value, const std::vector<std::string>& columns, std::vector<std::string>* lines,
               std::string* summary, std::string* error);
    bool ShowResult(const VARIANT& value, const std::vector<std::string>& columns, const std::string& suffix,
                    std::string* matchText);
    bool Check(const Statement& s, const Outcome& o, const std::string& matchText);

    bool RunCall(const Statement& s);
    bool RunPut(const Statement& s);
    bool RunNew(const Statement& s);
    bool RunOther(const Statement& s);
    void Problem(const std::string& text) { Line("     !! " + text); }
    // The line of a statement that threw, made without memory (what cannot
    // hold the password: it is the exception's own text).
    void StepThrew(int line, const char* what)
    {
        std::fprintf(m_out, "     !! kavelctl: line %d not done: %s\n", line, what);
        std::fflush(m_out);
    }

    // Held by reference, so the options must outlive the runner, as they do in RunScript.
    const RunOptions& m_options;
    FILE* m_out;
    IDispatch* m_main = nullptr;
    // Set once creating the main object has failed, so Main never tries again.
    bool m_mainFailed = false;
    std::map<std::string, VARIANT> m_variables;
    // Counts the Call, PropertyPut and New statements run, whether or not they were as expected.
    int m_run = 0;
    // Script lines of the statements not as expected, in run order.
    std::vector<int> m_mismatches;
};

void CKavelRunner::Emit(const std::string& text)
{
    std::string t = text;
    const std::string& p = m_options.password;
    // An empty password is never masked.
    if (m_options.hasPassword && !p.empty())
    {
        // The search resumes after the eight stars just written, so a password made of stars is
        // not found again inside them. With password "pw", "a pw b pw" becomes "a ******** b
        // ********".
        for (size_t at = t.find(p); at != std::string::npos; at = t.find(p, at + 8))
            t.replace(at, p.size(), "********");
    }
    std::fputs(t.c_str(), m_out);
    // Flushed after every write, so each piece is out before the next call runs.
    std::fflush(m_out);
}

bool CKavelRunner::Lookup(const std::string& name, std::string* value, bool* secret)
{
    // Lookup order is variables, then the password, then the defines, then the environment. A
    // variable holding an object has no text and fails the lookup without falling through.
    auto v = m_variables.find(name);
    if (v != m_variables.end())
        return !IsObject(v->second) && FormatValue(v->second, false, value);
    if (name == kPasswordName)
    {
        // Without a password the reference has no value, and Evaluate then adds a hint about how
        // to give one.
        if (!m_options.hasPassword)
            return false;
        *value = m_options.password;
        *secret = true;
        return true;
    }
    auto d = m_options.defines.find(name);
    if (d != m_options.defines.end())
    {
        *value = d->second;
        return true;
    }
    // The last source is the process environment, for any name not found above.
    if (const char* e = std::getenv(name.c_str()))
    {
        *value = e;
        return true;
    }
    return false;
}

bool CKavelRunner::Expand(const std::string& text, std::string* out, bool* secret, std::string* error)
{
    std::string failed;
    // Lookup only ever sets *secret to true, so a single reference to the password anywhere in the
    // text marks the whole result as secret. A failed reference that is a plain name reads "has no
    // value"; anything else reads "bad reference".
    if (ExpandText(
            text, [&](const std::string& n, std::string* v) { return Lookup(n, v, secret); }, out, &failed))
        return true;
    *error = IsIdentifier(failed) ? "$" + failed + " has no value" : "bad reference " + failed;
    return false;
}

bool CKavelRunner::Evaluate(const Arg& arg, VARIANT* v, bool* secret, std::string* error)
{
    // Initialized first, so every path, including the error paths, leaves v valid for
    // VariantClear.
    VariantInit(v);
    switch (arg.kind)
    {
    case Arg::Text: {
        std::string text;
        // References inside a text argument are replaced through Lookup before it becomes a BSTR.
        if (!Expand(arg.text, &text, secret, error))
            return false;
        BSTR b = nullptr;
        if (!Utf8ToBstr(text, &b))
        {
            *error = "a text that is not UTF-8";
            return false;
        }
        v->vt = VT_BSTR;
        v->bstrVal = b;
        break;
    }
    case Arg::Variable: {
        auto it = m_variables.find(arg.text);
        if (it != m_variables.end())
        {
            // VariantCopy gives the argument its own copy (an object is AddRef'd and a string
            // duplicated), so clearing the argument leaves the variable intact.
            VariantCopy(v, &it->second);
            break;
        }
        // A name that is not a variable is looked up as text (password, define or environment) and
        // passed as a string.
        std::string text;
        if (!Lookup(arg.text, &text, secret))
        {
            *error = "$" + arg.text + " has no value" +
                     (arg.text == kPasswordName ? " (set KAVEL_PASSWORD or give --password-file)" : "");
            return false;
        }
        BSTR b = nullptr;
        if (!Utf8ToBstr(text, &b))
        {
            *error = "$" + arg.text + " is not UTF-8 text";
            return false;
        }
        v->vt = VT_BSTR;
        v->bstrVal = b;
        break;
    }
    case Arg::Integer:
        // Integers that fit in 32 bits go as VT_I4 and others as VT_I8, so 3000000000 becomes
        // VT_I8.
        if (arg.integer >= INT32_MIN && arg.integer <= INT32_MAX)
        {
            v->vt = VT_I4;
            v->lVal = static_cast<LONG>(arg.integer);
        }
        else
        {
            v->vt = VT_I8;
            v->llVal = arg.integer;
        }
        break;
    case Arg::Real:
        v->vt = VT_R8;
        v->dblVal = arg.real;
        break;
    case Arg::Bool:
        v->vt = VT_BOOL;
        v->boolVal = arg.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case Arg::Nothing:
        // Nothing is a null object reference of type VT_DISPATCH. Empty keeps the VT_EMPTY that
        // VariantInit set.
        v->vt = VT_DISPATCH;
        v->pdispVal = nullptr;
        break;
    case Arg::Empty:
        break;
    case Arg::Null:
        v->vt = VT_NULL;
        break;
    }
    if (arg.convertTo != 0)
    {
        // Converted in place. A failed conversion clears v, wiping it first if it is secret, so
        // the caller has nothing to release.
        const HRESULT hr = VariantChangeType(v, v, 0, arg.convertTo);
        if (FAILED(hr))
        {
            ClearVariant(v, *secret);
            *error = "the value does not convert to the type asked for: " + ResultText(hr);
            return false;
        }
    }
    return true;
}

bool CKavelRunner::FormatValue(const VARIANT& in, bool quote, std::string* text)
{
    VARIANT v;
    VariantInit(&v);
    // VariantCopyInd dereferences by-reference values, so the switch sees only base types. It
    // works on a copy, leaving in unchanged.
    if (FAILED(VariantCopyInd(&v, &in)))
        return false;
    char buf[64];
    bool ok = true;
    switch (v.vt)
    {
    // quote selects the display text, in which empty shows as "empty" and strings appear in
    // quotes, over the bare text used for matching and echo.
    case VT_EMPTY:
        *text = quote ? "empty" : "";
        break;
    case VT_NULL:
        *text = "null";
        break;
    case VT_BSTR:
        *text = ShortestDoubleText(BstrToUtf8(v.bstrVal));
        if (quote)
            *text = "\"" + *text + "\"";
        break;
    case VT_BOOL:
        *text = v.boolVal ? "true" : "false";
        break;
    case VT_R4: {
        // The shortest text of the float itself, not of its double.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.fltVal);
        *text = ec == std::errc() ? std::string(buf, p) : "?";
        break;
    }
    case VT_R8: {
        // to_chars without a precision gives the shortest text that reads back as the same double.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.dblVal);
        *text = ec == std::errc() ? std::string(buf, p) : "?";
        break;
    }
    // An error variant holding E_FAIL reads "error E_FAIL (0x80004005)".
    case VT_ERROR:
        *text = "error " + ResultText(v.scode);
        break;
    // A null object shows as "nothing" and any other as "object".
    case VT_DISPATCH:
    case VT_UNKNOWN:
        *text = v.punkVal ? "object" : "nothing";
        break;
    case VT_DATE: {
        VARIANT s;
        VariantInit(&s);
        // Dates go through the system conversion to text, as the integers below do. A failed
        // conversion returns false and leaves *text as it was.
        if (SUCCEEDED(VariantChangeType(&s, &v, 0, VT_BSTR)))
            *text = BstrToUtf8(s.bstrVal);
        else
            ok = false;
        VariantClear(&s);
        break;
    }
    default: {
        // The integers.
        VARIANT s;
        VariantInit(&s);
        if (SUCCEEDED(VariantChangeType(&s, &v, 0, VT_BSTR)))
            *text = BstrToUtf8(s.bstrVal);
        else
            ok = false;
        VariantClear(&s);
        break;
    }
    }
    // Frees only the copy; in is untouched.
    VariantClear(&v);
    return ok;
}

IDispatch* CKavelRunner::Main(std::string* error)
{
    // The result is cached. A later call returns the same object, or null with "no main object"
    // after a failure.
    if (m_main || m_mainFailed)
    {
        if (!m_main)
            *error = "no main object";
        return m_main;
    }
    CLSID clsid;
    // Maps the ProgID to a CLSID, then asks for an in-process instance through IDispatch. A failed
    // lookup leaves its own result in hr and skips creation.
    HRESULT hr = CLSIDFromProgID(Utf16(m_options.progId).c_str(), &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&m_main));
    if (FAILED(hr) || !m_main)
    {
        m_mainFailed = true;
        m_main = nullptr;
        // A registry load fault is preferred over the hint about registering, because it names the
        // cause.
        const std::string fault = RegistryFault();
        *error = "cannot create the main object " + m_options.progId + ": " + ResultText(hr);
        if (!fault.empty())
            *error += " (" + fault + ")";
        else if (hr == CO_E_CLASSSTRING)
            *error += " (the ProgID is not registered: run kavelctl register first)";
        return nullptr;
    }
    return m_main;
}

IDispatch* CKavelRunner::ObjectOf(const Statement& s, std::string* error)
{
    // An empty object name means the main object.
    if (s.object.empty())
        return Main(error);
    auto it = m_variables.find(s.object);
    if (it == m_variables.end())
    {
        *error = s.object + " has no value";
        return nullptr;
    }
    // Returns a borrowed pointer. A variable holding an IUnknown or a null object gives "holds no
    // object".
    IDispatch* d = AsDispatch(it->second);
    if (!d)
        *error = s.object + " holds no object";
    return d;
}

Outcome CKavelRunner::Invoke(IDispatch* object, const std::string& member, WORD flags, std::vector<VARIANT>& args,
                             bool put, VARIANT* result)
{
    Outcome o;
    std::u16string name = Utf16(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    // The member name is resolved to a DISPID on every call. A failure is reported as "no member"
    // with the lookup's result.
    o.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(o.hr))
    {
        o.detail = "no member " + member;
        return o;
    }
    // Arguments go last first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // DISPPARAMS holds the arguments last first, hence the reversed shallow copy; it shares the
    // strings and objects of args, which stay owned by the caller. A property put must name its
    // single argument DISPID_PROPERTYPUT and takes no result.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &putId : nullptr,
                      static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    EXCEPINFO info;
    // Zeroed so that the BSTR fields freed at the end are null unless the call fills them.
    std::memset(&info, 0, sizeof info);
    UINT argErr = 0;
    // Clears any error object left by an earlier call, so GetErrorInfo below reports only this
    // call.
    SetErrorInfo(0, nullptr);
    o.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : result, &info, &argErr);
    if (o.hr == DISP_E_EXCEPTION)
    {
        // When the server defers filling EXCEPINFO, the callback fills it before it is read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        o.description = BstrToUtf8(info.bstrDescription);
        if (info.bstrSource)
            o.description += " [" + BstrToUtf8(info.bstrSource) + "]";
        // A nonzero scode is added as detail after the description.
        if (info.scode != 0)
            o.detail = "scode " + ResultText(info.scode);
    }
    else if (FAILED(o.hr))
    {
        IErrorInfo* error = nullptr;
        // Other failures may leave a rich error object. GetErrorInfo hands it over, and it is
        // released here.
        if (GetErrorInfo(0, &error) == S_OK && error)
        {
            BSTR text = nullptr;
            BSTR source = nullptr;
            error->GetDescription(&text);
            error->GetSource(&source);
            o.description = BstrToUtf8(text);
            if (source)
                o.description += " [" + BstrToUtf8(source) + "]";
            SysFreeString(text);
            SysFreeString(source);
            error->Release();
        }
        // argErr indexes the reversed array, so args.size() - argErr is the 1-based script
        // position. With 3 arguments and argErr 0, the fault is in argument 3.
        if (o.hr == DISP_E_TYPEMISMATCH || o.hr == DISP_E_PARAMNOTFOUND)
            o.detail = "argument " + std::to_string(args.size() - argErr);
    }
    // SysFreeString accepts null, so fields the call left unfilled need no check.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return o;
}

// A property read for the table walk: result and hr; false on failure.
bool CKavelRunner::Get(IDispatch* object, const std::string& member, const VARIANT* index, VARIANT* result, HRESULT* hr)
{
    std::vector<VARIANT> args;
    // The index is a shallow copy, and the caller keeps ownership.
    if (index)
        args.push_back(*index);
    VariantInit(result);
    // Method and property get together let a column name a method or a property alike.
    const Outcome o = Invoke(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, false, result);
    *hr = o.hr;
    return SUCCEEDED(o.hr);
}

bool CKavelRunner::Table(const VARIANT& value, const std::vector<std::string>& columns, std::vector<std::string>* lines,
                         std::string* summary, std::string* error)
{
    IDispatch* object = AsDispatch(value);
    IDispatch* queried = nullptr;
    // An IUnknown value is queried for IDispatch. The queried pointer is owned here and released
    // by hold on every return.
    if (!object && (value.vt & ~VT_BYREF) == VT_UNKNOWN)
    {
        IUnknown* u = value.vt == VT_UNKNOWN ? value.punkVal : (value.ppunkVal ? *value.ppunkVal : nullptr);
        if (u && SUCCEEDED(u->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&queried))))
            object = queried;
    }
    // With no object the summary is "nothing", and the table succeeds only if no columns were
    // asked for.
    if (!object)
    {
        *summary = "nothing";
        if (queried)
            queried->Release();
        return columns.empty();
    }
    std::unique_ptr<IDispatch, void (*)(IDispatch*)> hold(queried, [](IDispatch* d) {
        if (d)
            d->Release();
    });

    // Rows of cells: a collection gives one row per item, another object one.
    std::vector<std::vector<std::string>> rows;
    // Each row has one cell per column. A failed read shows its result in angle brackets, such as
    // "<E_FAIL (0x80004005)>", and a value with no text shows "?".
    auto readRow = [&](IDispatch* item) {
        std::vector<std::string> row;
        for (const std::string& c : columns)
        {
            VARIANT v;
            HRESULT hr = S_OK;
            std::string cell;
            if (Get(item, c, nullptr, &v, &hr))
            {
                if (!FormatValue(v, false, &cell))
                    cell = "?";
            }
            else
                cell = "<" + ResultText(hr) + ">";
            // Get always initializes v, so it is cleared on both paths.
            VariantClear(&v);
            row.push_back(cell);
        }
        rows.push_back(row);
    };

    std::u16string count = u"Count";
    std::u16string item = u"Item";
    LPOLESTR n1[] = {count.data()};
    LPOLESTR n2[] = {item.data()};
    DISPID id = 0;
    // An object counts as a collection only when both Count and Item resolve. The DISPID is not
    // kept, since Get resolves each name again.
    const bool collection = SUCCEEDED(object->GetIDsOfNames(IID_NULL, n1, 1, LOCALE_USER_DEFAULT, &id)) &&
                            SUCCEEDED(object->GetIDsOfNames(IID_NULL, n2, 1, LOCALE_USER_DEFAULT, &id));
    if (!collection)
    {
        *summary = "object";
        if (columns.empty())
            return true;
        // A plain object gives a single row read from itself.
        readRow(object);
    }
    else
    {
        VARIANT c;
        HRESULT hr = S_OK;
        // Count is converted to VT_I4 in place. A failed read, a failed conversion or a negative
        // count ends the table with an error and the summary "collection".
        if (!Get(object, "Count", nullptr, &c, &hr) || FAILED(VariantChangeType(&c, &c, 0, VT_I4)) || c.lVal < 0)
        {
            VariantClear(&c);
            *summary = "collection";
            *error = "Count gave " + ResultText(hr);
            return false;
        }
        const LONG n = c.lVal;
        VariantClear(&c);
        *summary = std::to_string(n) + (n == 1 ? " item" : " items");
        if (columns.empty())
            return true;
        // Items are fetched by index from 0 to Count - 1.
        for (LONG i = 0; i < n; ++i)
        {
            VARIANT index;
            VariantInit(&index);
            index.vt = VT_I4;
            index.lVal = i;
            VARIANT element;
            if (!Get(object, "Item", &index, &element, &hr))
            {
                *error = "Item(" + std::to_string(i) + ") gave " + ResultText(hr);
                VariantClear(&element);
                return false;
            }
            IDispatch* e = AsDispatch(element);
            IDispatch* eq = nullptr;
            // An IUnknown item is queried for IDispatch, and that reference is released after its
            // row is read.
            if (!e && element.vt == VT_UNKNOWN && element.punkVal &&
                SUCCEEDED(element.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&eq))))
                e = eq;
            // The first item that fails or holds no object ends the whole table with an error, and
            // no lines are produced.
            if (!e)
            {
                *error = "Item(" + std::to_string(i) + ") is no object";
                VariantClear(&element);
                return false;
            }
            readRow(e);
            if (eq)
                eq->Release();
            VariantClear(&element);
        }
    }

    // Each column is as wide as its widest cell or its header, counted in code points.
    std::vector<size_t> widths;
    for (const std::string& c : columns)
        widths.push_back(Width(c));
    for (const auto& row : rows)
        for (size_t k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], Width(row[k]));
    // Lines are indented five spaces, each cell is padded to its column width plus two spaces, and
    // the last cell is left unpadded. Columns Name and Id over a row abc, 7 give "Name  Id" and
    // "abc   7".
    auto format = [&](const std::vector<std::string>& row) {
        std::string line = "     ";
        for (size_t k = 0; k < row.size(); ++k)
        {
            line += row[k];
            if (k + 1 < row.size())
                line += std::string(widths[k] - Width(row[k]) + 2, ' ');
        }
        return line;
    };
    // The header line comes first, then one line per row.
    lines->push_back(format(columns));
    for (const auto& row : rows)
        lines->push_back(format(row));
    return true;
}

// Prints "-> value" lines; matchText receives what expect "TEXT" is
// compared with. False when a table was asked for and could not be made.
bool CKavelRunner::ShowResult(const VARIANT& value, const std::vector<std::string>& columns, const std::string& suffix,
                              std::string* matchText)
{
    // An object is shown as its summary (nothing, object, collection or a count of items),
    // followed by any table lines.
    if (IsObject(value))
    {
        std::vector<std::string> lines;
        std::string summary, error;
        const bool ok = Table(value, columns, &lines, &summary, &error);
        // Continues the result head, which was written without a newline.
        Line(": " + summary + (error.empty() ? "" : " (" + error + ")") + suffix);
        *matchText = summary;
        // The match text is the summary and the table lines joined by newlines, so expect text can
        // match a cell.
        for (const std::string& l : lines)
        {
            Line(l);
            *matchText += "\n" + l;
        }
        // A failure without an error text arises only when columns were asked for and there is no
        // object.
        if (!ok && error.empty())
            Problem("columns asked for, but the result is no object");
        return ok;
    }
    std::string shown;
    // An empty result prints only the suffix, which ends the head line, and gives empty match
    // text.
    if (value.vt == VT_EMPTY)
    {
        Line(suffix);
        matchText->clear();
        if (columns.empty())
            return true;
        Problem("columns asked for, but the result is no object");
        return false;
    }
    // Strings are shown quoted but matched bare, so abc shows as "abc" and is matched as abc.
    FormatValue(value, true, &shown);
    FormatValue(value, false, matchText);
    Line(": " + shown + suffix);
    // Columns apply only to objects, so asking for them on a plain value is a mismatch even though
    // the value was printed.
    if (!columns.empty())
    {
        Problem("columns asked for, but the result is no object");
        return false;
    }
    return true;
}

bool CKavelRunner::Check(const Statement& s, const Outcome& o, const std::string& matchText)
{
    const Expectation& e = s.expect;
    bool ok = false;
    // Success and Failure test only the sign of the result, Any accepts every result, and Exactly
    // compares it with one code.
    switch (e.kind)
    {
    case Expectation::Success:
        ok = SUCCEEDED(o.hr);
        break;
    case Expectation::Failure:
        ok = FAILED(o.hr);
        break;
    case Expectation::Any:
        ok = true;
        break;
    case Expectation::Exactly:
        ok = o.hr == e.result;
        break;
    }
    // Without a source text the expectation is read as "success".
    std::string why = ok ? "" : "expected " + (e.source.empty() ? std::string("success") : e.source);
    // The text is checked only when the result already matched. It may contain references, which
    // are expanded as in an argument.
    if (ok && e.hasText)
    {
        std::string text, error;
        bool secret = false;
        if (!Expand(e.text, &text, &secret, &error))
        {
            ok = false;
            why = "expect text: " + error;
        }
        else
        {
            // On success the text is sought in the printed value, on failure in the error
            // description. A substring suffices, so "3 items" matches a collection of three.
            const std::string& against = SUCCEEDED(o.hr) ? matchText : o.description;
            if (against.find(text) == std::string::npos)
            {
                ok = false;
                why = "expected the text \"" + text + "\"";
            }
        }
    }
    if (!ok)
        Problem("not as expected: " + why);
    return ok;
}

bool CKavelRunner::RunCall(const Statement& s)
{
    std::string error;
    IDispatch* object = ObjectOf(s, &error);
    if (!object)
    {
        Problem(error);
        return false;
    }
    std::vector<VARIANT> args;
    std::vector<bool> secrets;
    bool ok = true;
    // Arguments are evaluated in order, and the first failure stops the statement before any call.
    // Those already evaluated are still cleared below.
    for (const Arg& a : s.args)
    {
        VARIANT v;
        bool secret = false;
        if (!Evaluate(a, &v, &secret, &error))
        {
            Problem(error);
            ok = false;
            break;
        }
        args.push_back(v);
        secrets.push_back(secret);
    }
    VARIANT result;
    VariantInit(&result);
    Outcome o;
    if (ok)
    {
        // Only the Invoke itself is timed, with the steady clock.
        const auto start = std::chrono::steady_clock::now();
        // Method and property get together, so the same statement form reads a property or calls a
        // method.
        o = Invoke(object, s.member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, false, &result);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::string head = "     -> " + ResultText(o.hr);
        if (!o.description.empty())
            head += ": " + o.description;
        if (!o.detail.empty())
            head += " (" + o.detail + ")";
        const std::string timing = m_options.timing ? "  (" + std::to_string(ms) + " ms)" : "";
        // The head has no newline yet. ShowResult or the timing line finishes it.
        Emit(head);
        std::string matchText;
        bool shown = true;
        if (SUCCEEDED(o.hr))
            shown = ShowResult(result, s.columns, timing, &matchText);
        else
            Line(timing);
        // Both the expectation and the display must hold, so a table that could not be made fails
        // the statement even when the result was as expected.
        ok = Check(s, o, matchText) && shown;
        // With a target, the old value is always cleared. Success stores the result, and a failure
        // leaves the variable unset.
        if (!s.target.empty())
        {
            auto it = m_variables.find(s.target);
            if (it != m_variables.end())
                VariantClear(&it->second);
            if (SUCCEEDED(o.hr))
            {
                m_variables[s.target] = result;
                // Reset after the move into the map, so the VariantClear below does not free what
                // the variable now owns.
                VariantInit(&result);
            }
            else if (it != m_variables.end())
                m_variables.erase(it);
        }
    }
    VariantClear(&result);
    // Secret arguments are wiped before they are freed.
    for (size_t k = 0; k < args.size(); ++k)
        ClearVariant(&args[k], secrets[k]);
    return ok;
}

bool CKavelRunner::RunPut(const Statement& s)
{
    std::string error;
    IDispatch* object = ObjectOf(s, &error);
    VARIANT v;
    bool secret = false;
    // ObjectOf runs first, so when it fails v is never evaluated and nothing needs clearing. Only
    // the first argument is used.
    if (!object || !Evaluate(s.args[0], &v, &secret, &error))
    {
        Problem(error);
        return false;
    }
    std::vector<VARIANT> args{v};
    const Outcome o = Invoke(object, s.member, DISPATCH_PROPERTYPUT, args, true, nullptr);
    std::string head = "     -> " + ResultText(o.hr);
    if (!o.description.empty())
        head += ": " + o.description;
    if (!o.detail.empty())
        head += " (" + o.detail + ")";
    Line(head);
    ClearVariant(&args[0], secret);
    // A put shows no value, so expect text on success is matched against empty text.
    return Check(s, o, "");
}

bool CKavelRunner::RunNew(const Statement& s)
{
    Outcome o;
    CLSID clsid;
    IDispatch* object = nullptr;
    // Uses the same creation path as Main, but every New makes a fresh object.
    o.hr = CLSIDFromProgID(Utf16(s.progId).c_str(), &clsid);
    // known tells an unregistered ProgID apart from a failed creation for the detail text.
    const bool known = SUCCEEDED(o.hr);
    if (known)
        o.hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(o.hr))
    {
        // The registry's fault, when it has one, says more than the result.
        o.detail = RegistryFault();
        if (o.detail.empty() && !known)
            o.detail = "ProgID not registered";
    }
    Line("     -> " + ResultText(o.hr) + (o.detail.empty() ? "" : " (" + o.detail + ")"));
    // The target's old value is released before the new one is stored, and also on failure, which
    // leaves the target unset.
    auto it = m_variables.find(s.target);
    if (it != m_variables.end())
    {
        VariantClear(&it->second);
        m_variables.erase(it);
    }
    if (SUCCEEDED(o.hr) && object)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = object;
        // The variable takes over the reference that CoCreateInstance returned.
        m_variables[s.target] = v;
    }
    return Check(s, o, "");
}

bool CKavelRunner::RunOther(const Statement& s)
{
    std::string error;
    switch (s.kind)
    {
    case Statement::Assign: {
        VARIANT v;
        bool secret = false;
        if (!Evaluate(s.args[0], &v, &secret, &error))
        {
            Problem(error);
            return false;
        }
        // A value derived from the password cannot be kept, so it is wiped and the statement fails
        // rather than store the secret in a variable that could be printed.
        if (secret)
        {
            ClearVariant(&v, true);
            Problem(std::string("$") + kPasswordName + " cannot be kept in a variable");
            return false;
        }
        auto it = m_variables.find(s.target);
        if (it != m_variables.end())
            VariantClear(&it->second);
        m_variables[s.target] = v;
        return true;
    }
    case Statement::Pump: {
        // A negative count from PumpFor means a quit message ended the pump early.
        const int n = PumpFor(s.milliseconds);
        Line("     -> " + (n < 0 ? std::string("quit message") : std::to_string(n) + " messages dispatched"));
        return true;
    }
    case Statement::Echo: {
        std::string text;
        for (const Arg& a : s.args)
        {
            VARIANT v;
            bool secret = false;
            if (!Evaluate(a, &v, &secret, &error))
            {
                Problem(error);
                return false;
            }
            std::string part;
            // Each argument is printed in its bare form, separated by single spaces. A value with
            // no text adds an empty part.
            FormatValue(v, false, &part);
            ClearVariant(&v, secret);
            if (!text.empty())
                text += ' ';
            text += part;
        }
        Line(text);
        return true;
    }
    case Statement::Print: {
        auto it = m_variables.find(s.target);
        if (it == m_variables.end())
        {
            Problem("$" + s.target + " has no value");
            return false;
        }
        // ShowResult continues this head with ": value".
        Emit("     ->");
        std::string matchText;
        return ShowResult(it->second, s.columns, "", &matchText);
    }
    case Statement::Release: {
        // Releasing a variable that does not exist is not an error.
        auto it = m_variables.find(s.target);
        if (it != m_variables.end())
        {
            VariantClear(&it->second);
            m_variables.erase(it);
        }
        return true;
    }
    default:
        // Any other statement kind counts as not as expected.
        return false;
    }
}

RunResult CKavelRunner::Run(const std::vector<Statement>& statements)
{
    for (const Statement& s : statements)
    {
        bool ok = false;
        // A statement that throws (an allocation of kavelctl's own that
        // failed) is a statement not as expected, said so after its line;
        // the run goes on with the next.
        try
        {
            // Echo, Assign and Release do not print their source line. Every other statement
            // prints it before it runs.
            const bool quiet = s.kind == Statement::Echo || s.kind == Statement::Assign || s.kind == Statement::Release;
            if (!quiet)
                Line("[" + std::to_string(s.line) + "] " + s.source);
            // The main object must exist before any statement that uses it. If it cannot be
            // created, the whole run stops with RUN_NO_MAIN_OBJECT and no summary.
            if (s.object.empty() && (s.kind == Statement::Call || s.kind == Statement::PropertyPut))
            {
                std::string error;
                if (!Main(&error))
                {
                    Problem(error);
                    Line("kavelctl: stopped at line " + std::to_string(s.line) + ": no main object");
                    return RUN_NO_MAIN_OBJECT;
                }
            }
            switch (s.kind)
            {
            case Statement::Call:
                ++m_run;
                ok = RunCall(s);
                break;
            case Statement::PropertyPut:
                ++m_run;
                ok = RunPut(s);
                break;
            case Statement::New:
                ++m_run;
                ok = RunNew(s);
                break;
            default:
                ok = RunOther(s);
                break;
            }
        }
        catch (const std::exception& e)
        {
            // ok stays false here, so a statement that threw is recorded as a mismatch below.
            StepThrew(s.line, e.what());
        }
        catch (...)
        {
            StepThrew(s.line, "an unknown exception");
        }
        if (!ok)
        {
            m_mismatches.push_back(s.line);
            // With fail-fast the first mismatch ends the loop, and the summary still follows.
            if (m_options.failFast)
            {
                Line("kavelctl: stopped at line " + std::to_string(s.line) + " (--fail-fast)");
                break;
            }
        }
    }
    if (m_mismatches.empty())
    {
        // m_run counts statements run, so a script with no calls reports 0 calls.
        Line("kavelctl: " + std::to_string(m_run) + " calls, all as expected");
        return RUN_AS_EXPECTED;
    }
    std::string list;
    for (int l : m_mismatches)
        list += (list.empty() ? "" : ", ") + std::to_string(l);
    Line("kavelctl: " + std::to_string(m_run) + " calls, " + std::to_string(m_mismatches.size()) +
         " not as expected (line" + (m_mismatches.size() == 1 ? " " : "s ") + list + ")");
    return RUN_NOT_AS_EXPECTED;
}

} // namespace

// Rewrites a ';'-separated list of numbers into shortest form, but only when every part is exactly
// the 17-significant-digit text of its double. Any other part returns the whole text unchanged.
std::string ShortestDoubleText(const std::string& text)
{
    std::string out;
    size_t start = 0;
    for (;;)
    {
        // Each part runs to the next ';' or the end. An empty part, as from "" or a trailing ';',
        // returns the text as it is.
        const size_t end = std::min(text.find(';', start), text.size());
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        double d = 0;
        const auto parsed = std::from_chars(first, last, d);
        if (first == last || parsed.ec != std::errc() || parsed.ptr != last)
            return text;
        char buf[64];
        // The 17-digit general form must reproduce the part exactly. "0.10000000000000001;2"
        // becomes "0.1;2", while "0.1" itself fails the test and stays as written.
        const auto full = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
        if (full.ec != std::errc() || std::string_view(buf, full.ptr - buf) != std::string_view(first, last - first))
            return text;
        // The shortest text in the notation the text came in, fixed or with
        // an exponent: a value handed over without an exponent is never
        // printed with one, so that a whole number ("500000", an order number
        // as text) is printed as it stands (of the texts of that length, the
        // exact one is the nearest).
        const auto format = std::string_view(first, last - first).find('e') == std::string_view::npos
                                ? std::chars_format::fixed
                                : std::chars_format::scientific;
        const auto shortest = std::to_chars(buf, buf + sizeof buf, d, format);
        if (shortest.ec != std::errc())
            return text;
        out.append(buf, shortest.ptr);
        if (end == text.size())
            return out;
        out += ';';
        // Moves on to the part after the ';'.
        start = end + 1;
    }
}

// Pumps messages until the deadline and returns the total dispatched. It returns -1 as soon as
// PumpMessages reports a quit with a negative count.
int PumpFor(uint32_t milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int total = 0;
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Once time is up, one last pump runs with no wait, so a zero duration still dispatches
        // what is already waiting.
        if (left <= 0)
        {
            const int n = PumpMessages(0);
            return n < 0 ? -1 : total + n;
        }
        // Each pump waits at most the time left.
        const int n = PumpMessages(static_cast<DWORD>(left));
        if (n < 0)
            return -1;
        total += n;
    }
}

RunResult RunScript(const std::vector<Statement>& statements, const RunOptions& options, FILE* out)
{
    // COM is initialized on this thread before the runner creates any object.
    CoInitialize(nullptr);
    RunResult r;
    {
        // Scoped so that the runner's destructor releases every variable and the main object
        // before CoUninitialize.
        CKavelRunner runner(options, out);
        // What the run's own steps throw (its summary) ends it as a run not
        // as expected, said so without memory.
        try
        {
            r = runner.Run(statements);
        }
        catch (const std::exception& e)
        {
            std::fprintf(out, "kavelctl: the run ended: %s\n", e.what());
            r = RUN_NOT_AS_EXPECTED;
        }
    }
    // Runs only after the runner has released all its objects.
    CoUninitialize();
    return r;
}

} // namespace kavelctl
