/*
 * Turns kavelctl script text into Statement records, one line at a time. Each line is checked as
 * UTF-8 and split into tokens: words, quoted strings with an optional TYPE: prefix, '=' and '|'.
 * ParseLine then picks the statement kind from the first token and the shape of the line, and
 * WordArg and TokenArg turn value tokens into Args. An expect line attaches to the statement
 * before it, which must be a call, property write or new, and only once. Errors are collected per
 * line and parsing goes on, so one parse reports every bad line; uses of $PASSWORD mark the
 * statement.
 */
#include "tools/kavelctl/KavelScript.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/com/Variant.h"

namespace kavelctl
{

// Name of the password variable without its '$': scripts may reference it, but AssignableName
// refuses to set it and ParseScript refuses to print it.
const char kPasswordName[] = "PASSWORD";

namespace
{

// One lexical item of a line; text holds the word, the unescaped contents of a string, or the
// single character '=' or '|'.
struct Token
{
    enum Kind
    {
        Word,
        String, // a quoted string; prefix holds "TYPE" of TYPE:"..."
        Equals,
        Pipe
    };
    Kind kind = Word;
    std::string text;
    std::string prefix;
};

// Names that expect lines accept for HRESULTs and that HResultName gives back; both directions
// scan the table in order and take the first match.
const struct
{
    const char* name;
    HRESULT value;
} kResults[] = {
    {"S_OK", S_OK},
    {"S_FALSE", S_FALSE},
    {"E_NOTIMPL", E_NOTIMPL},
    {"E_NOINTERFACE", E_NOINTERFACE},
    {"E_POINTER", E_POINTER},
    {"E_ABORT", E_ABORT},
    {"E_FAIL", E_FAIL},
    {"E_UNEXPECTED", E_UNEXPECTED},
    {"E_ACCESSDENIED", E_ACCESSDENIED},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY},
    {"E_INVALIDARG", E_INVALIDARG},
    {"E_HANDLE", E_HANDLE},
    {"DISP_E_UNKNOWNINTERFACE", DISP_E_UNKNOWNINTERFACE},
    {"DISP_E_MEMBERNOTFOUND", DISP_E_MEMBERNOTFOUND},
    {"DISP_E_PARAMNOTFOUND", DISP_E_PARAMNOTFOUND},
    {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH},
    {"DISP_E_UNKNOWNNAME", DISP_E_UNKNOWNNAME},
    {"DISP_E_NONAMEDARGS", DISP_E_NONAMEDARGS},
    {"DISP_E_BADVARTYPE", DISP_E_BADVARTYPE},
    {"DISP_E_EXCEPTION", DISP_E_EXCEPTION},
    {"DISP_E_OVERFLOW", DISP_E_OVERFLOW},
    {"DISP_E_BADINDEX", DISP_E_BADINDEX},
    {"DISP_E_BADPARAMCOUNT", DISP_E_BADPARAMCOUNT},
    {"DISP_E_NOTACOLLECTION", DISP_E_NOTACOLLECTION},
    {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION},
    {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE},
    {"REGDB_E_READREGDB", REGDB_E_READREGDB},
    {"REGDB_E_WRITEREGDB", REGDB_E_WRITEREGDB},
    {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG},
    {"CO_E_NOTINITIALIZED", CO_E_NOTINITIALIZED},
    {"CO_E_CLASSSTRING", CO_E_CLASSSTRING},
    {"CO_E_DLLNOTFOUND", CO_E_DLLNOTFOUND},
    {"CO_E_ERRORINDLL", CO_E_ERRORINDLL},
    {"TYPE_E_ELEMENTNOTFOUND", TYPE_E_ELEMENTNOTFOUND},
};

// Type prefixes for a value, as in r8:1 or str:"x"; the VARTYPE found here ends up in
// Arg::convertTo.
const struct
{
    const char* name;
    VARTYPE type;
} kTypes[] = {
    {"i1", VT_I1},     {"ui1", VT_UI1},   {"i2", VT_I2},    {"ui2", VT_UI2}, {"i4", VT_I4},
    {"ui4", VT_UI4},   {"i8", VT_I8},     {"ui8", VT_UI8},  {"r4", VT_R4},   {"r8", VT_R8},
    {"bool", VT_BOOL}, {"date", VT_DATE}, {"str", VT_BSTR},
};

// Leaves *type untouched when the name is not in kTypes.
bool TypeFromName(const std::string& name, VARTYPE* type)
{
    for (const auto& t : kTypes)
        if (name == t.name)
        {
            *type = t.type;
            return true;
        }
    return false;
}

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsSpace(char c)
{
    // '\n' is not listed because ParseScript has already split the text at newlines; the '\r' of a
    // CRLF line ending counts as a blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits one line into tokens; false with a message for an unterminated
// string or a bad escape. *end is where a comment starts (or the line's end).
bool Tokenize(const std::string& line, std::vector<Token>* tokens, size_t* end, std::string* error)
{
    size_t i = 0;
    const size_t n = line.size();
    *end = n;
    while (i < n)
    {
        const char c = line[i];
        if (IsSpace(c))
        {
            ++i;
            continue;
        }
        // '#' starts a comment only here, outside a string; inside quotes the string loop takes
        // it, so "a#b" keeps its '#'.
        if (c == '#')
        {
            *end = i;
            break;
        }
        // '=' and '|' are tokens of their own even without blanks, so a=1 gives three tokens.
        if (c == '=' || c == '|')
        {
            tokens->push_back({c == '=' ? Token::Equals : Token::Pipe, std::string(1, c), {}});
            ++i;
            continue;
        }
        std::string prefix;
        if (c != '"')
        {
            const size_t start = i;
            while (i < n && !IsSpace(line[i]) && line[i] != '"' && line[i] != '=' && line[i] != '|' && line[i] != '#')
                ++i;
            std::string word = line.substr(start, i - start);
            // A word ending in ':' directly before a quote is a type prefix: str:"x" becomes one
            // String token with prefix str and text x. The prefix is checked later, in TokenArg.
            if (i < n && line[i] == '"' && !word.empty() && word.back() == ':')
            {
                prefix = word.substr(0, word.size() - 1);
            }
            else
            {
                if (i < n && line[i] == '"')
                {
                    *error = "a quote right after '" + word + "' (put a blank between them)";
                    return false;
                }
                tokens->push_back({Token::Word, word, {}});
                // i already stands past the word, so the loop goes on from the character that
                // ended it.
                continue;
            }
        }
        // A quoted string.
        ++i;
        std::string text;
        bool closed = false;
        while (i < n)
        {
            const char d = line[i++];
            if (d == '"')
            {
                closed = true;
                break;
            }
            if (d != '\\')
            {
                text += d;
                continue;
            }
            // A backslash as the last character of the line leaves closed false, so it is reported
            // as a string without its closing quote.
            if (i >= n)
                break;
            const char e = line[i++];
            switch (e)
            {
            case '"':
            case '\\':
                text += e;
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            default:
                *error = std::string("unknown escape \\") + e + " in a string";
                return false;
            }
        }
        if (!closed)
        {
            *error = "a string without its closing quote";
            return false;
        }
        // Only a blank, a comment, '|' or '=' may follow a closing quote, so "a""b" is refused
        // rather than joined into one text.
        if (i < n && !IsSpace(line[i]) && line[i] != '#' && line[i] != '|' && line[i] != '=')
        {
            *error = "text right after a closing quote (put a blank between them)";
            return false;
        }
        tokens->push_back({Token::String, text, prefix});
    }
    return true;
}

// from_chars takes no leading '+', so it is skipped here; a lone "+" fails through b != e. A value
// beyond int64_t gives an error code, and WordArg then tries the word as a real.
bool ParseInteger(const std::string& word, int64_t* value)
{
    const char* b = word.data();
    const char* e = b + word.size();
    if (b != e && *b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, e, *value);
    return ec == std::errc() && p == e && b != e;
}

// The character filter runs first so that from_chars never sees words such as inf or nan.
// from_chars then checks where signs and the point stand: 1e+5 passes, while 1-2 stops after the 1
// and fails on p != e.
bool ParseReal(const std::string& word, double* value)
{
    // Digits, a point or an exponent: nothing else (no inf, nan, hex).
    bool digit = false;
    for (char c : word)
    {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            return false;
    }
    if (!digit)
        return false;
    const char* b = word.data();
    const char* e = b + word.size();
    // word is not empty here because the loop found a digit in it.
    if (*b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, e, *value);
    return ec == std::errc() && p == e;
}

// "$NAME" or "${NAME}" as a whole word: the name.
bool VariableWord(const std::string& word, std::string* name)
{
    if (word.size() < 2 || word[0] != '$')
        return false;
    std::string n = word.substr(1);
    if (n.size() >= 2 && n.front() == '{' && n.back() == '}')
        n = n.substr(1, n.size() - 2);
    if (!IsIdentifier(n))
        return false;
    *name = n;
    return true;
}

// The order of the tests decides the kind: 5 is an Integer and never a Real, 5.0 is a Real, and
// the TYPE:value form is tried only when nothing else matched.
bool WordArg(const std::string& word, Arg* arg, std::string* error)
{
    std::string name;
    int64_t i = 0;
    double d = 0;
    if (VariableWord(word, &name))
    {
        arg->kind = Arg::Variable;
        arg->text = name;
    }
    else if (word == "true" || word == "false")
    {
        arg->kind = Arg::Bool;
        arg->boolean = word == "true";
    }
    else if (word == "nothing")
        arg->kind = Arg::Nothing;
    else if (word == "empty")
        arg->kind = Arg::Empty;
    else if (word == "null")
        arg->kind = Arg::Null;
    else if (ParseInteger(word, &i))
    {
        arg->kind = Arg::Integer;
        arg->integer = i;
    }
    else if (word.find_first_of("0123456789") != std::string::npos && ParseReal(word, &d))
    {
        arg->kind = Arg::Real;
        arg->real = d;
    }
    else
    {
        // i4:5 parses 5 recursively and then sets convertTo. In i4:r8:5 the inner call has already
        // set convertTo to VT_R8, so the outer one fails. The generic message is used only when
        // the inner call left no error of its own.
        const size_t colon = word.find(':');
        VARTYPE type = 0;
        if (colon != std::string::npos && TypeFromName(word.substr(0, colon), &type))
        {
            const std::string rest = word.substr(colon + 1);
            if (rest.empty() || !WordArg(rest, arg, error) || arg->convertTo != 0)
            {
                if (error->empty())
                    *error = "no value after '" + word.substr(0, colon + 1) + "'";
                return false;
            }
            arg->convertTo = type;
            return true;
        }
        if (word.rfind('$', 0) == 0)
            *error = "'" + word + "' is no variable name";
        else
            *error = "'" + word + "' is no value (a text needs double quotes)";
        return false;
    }
    return true;
}

// A quoted string always becomes Text, so "5" stays a text while 5 is an integer; a prefix as in
// r8:"0.1" sets convertTo. '=' or '|' in the place of a value is an error.
bool TokenArg(const Token& token, Arg* arg, std::string* error)
{
    if (token.kind == Token::Word)
        return WordArg(token.text, arg, error);
    if (token.kind != Token::String)
    {
        *error = "'" + token.text + "' where a value was expected";
        return false;
    }
    arg->kind = Arg::Text;
    arg->text = token.text;
    if (!token.prefix.empty() && !TypeFromName(token.prefix, &arg->convertTo))
    {
        *error = "unknown type '" + token.prefix + "'";
        return false;
    }
    return true;
}

// These words are values, so they cannot name a variable or a member without an object.
bool IsKeywordValue(const std::string& word)
{
    return word == "true" || word == "false" || word == "nothing" || word == "empty" || word == "null";
}

// "MEMBER" or "OBJ.MEMBER".
bool MemberRef(const std::string& word, std::string* object, std::string* member)
{
    const size_t dot = word.find('.');
    if (dot == std::string::npos)
    {
        object->clear();
        *member = word;
        return IsIdentifier(word) && !IsKeywordValue(word);
    }
    *object = word.substr(0, dot);
    *member = word.substr(dot + 1);
    return IsIdentifier(*object) && IsIdentifier(*member);
}

// Both a bare $PASSWORD argument and a text that expands it, such as "x${PASSWORD}", mark the
// statement; ReferencesName finds the names that ExpandText would look up.
bool ArgsUsePassword(const std::vector<Arg>& args)
{
    for (const Arg& a : args)
        if ((a.kind == Arg::Variable && a.text == kPasswordName) ||
            (a.kind == Arg::Text && ReferencesName(a.text, kPasswordName)))
            return true;
    return false;
}

// Args from tokens[first, end) up to a '|', then the column names.
bool ArgsAndColumns(const std::vector<Token>& tokens, size_t first, Statement* s, bool columnsAllowed,
                    std::string* error)
{
    size_t i = first;
    for (; i < tokens.size() && tokens[i].kind != Token::Pipe; ++i)
    {
        Arg a;
        if (!TokenArg(tokens[i], &a, error))
            return false;
        s->args.push_back(a);
    }
    // No '|' on the line, so the statement has no columns.
    if (i == tokens.size())
        return true;
    if (!columnsAllowed)
    {
        *error = "'|' (columns) only follows a call or print";
        return false;
    }
    for (++i; i < tokens.size(); ++i)
    {
        if (tokens[i].kind != Token::Word || !IsIdentifier(tokens[i].text))
        {
            *error = "'" + tokens[i].text + "' is no property name for a column";
            return false;
        }
        s->columns.push_back(tokens[i].text);
    }
    if (s->columns.empty())
    {
        *error = "no column names after '|'";
        return false;
    }
    return true;
}

bool AssignableName(const std::string& name, std::string* error)
{
    if (!IsIdentifier(name) || IsKeywordValue(name))
    {
        *error = "'" + name + "' is no variable name";
        return false;
    }
    if (name == kPasswordName)
    {
        *error = std::string("$") + kPasswordName + " cannot be set in a script";
        return false;
    }
    return true;
}

// Takes expect RESULT or expect RESULT "TEXT"; the text must be a plain quoted string without a
// TYPE: prefix. success, failure and any are tested before HResultFromName, and source keeps the
// word as written.
bool ParseExpect(const std::vector<Token>& tokens, Expectation* e, std::string* error)
{
    if (tokens.size() < 2 || tokens.size() > 3 || tokens[1].kind != Token::Word ||
        (tokens.size() == 3 && (tokens[2].kind != Token::String || !tokens[2].prefix.empty())))
    {
        *error = "expect RESULT [\"TEXT\"]";
        return false;
    }
    const std::string& r = tokens[1].text;
    e->source = r;
    if (r == "success")
        e->kind = Expectation::Success;
    else if (r == "failure")
        e->kind = Expectation::Failure;
    else if (r == "any")
        e->kind = Expectation::Any;
    else if (HResultFromName(r, &e->result))
        e->kind = Expectation::Exactly;
    else
    {
        *error = "unknown result '" + r + "' (a name such as S_OK or E_FAIL, 0x........, success, failure or any)";
        return false;
    }
    if (tokens.size() == 3)
    {
        e->hasText = true;
        e->text = tokens[2].text;
    }
    return true;
}

// tokens must not be empty; ParseScript skips empty lines before calling. The keywords are tested
// before the '=' forms, so a line starting with new, pump, echo, print, release or expect is
// always parsed as that statement.
bool ParseLine(const std::vector<Token>& tokens, Statement* s, bool* isExpect, Expectation* expect, std::string* error)
{
    *isExpect = false;
    const Token& first = tokens[0];
    if (first.kind != Token::Word)
    {
        *error = "a line starts with a statement or a member name";
        return false;
    }
    const std::string& w = first.text;
    if (w == "expect")
    {
        *isExpect = true;
        return ParseExpect(tokens, expect, error);
    }
    if (w == "new")
    {
        if (tokens.size() != 4 || tokens[1].kind != Token::Word || tokens[2].kind != Token::Equals ||
            tokens[3].kind != Token::Word)
        {
            *error = "new NAME = PROGID";
            return false;
        }
        s->kind = Statement::New;
        s->target = tokens[1].text;
        s->progId = tokens[3].text;
        return AssignableName(s->target, error);
    }
    if (w == "pump")
    {
        int64_t ms = 0;
        // The range of 0 to 86400000 (one day) keeps the cast to uint32_t exact.
        if (tokens.size() != 2 || tokens[1].kind != Token::Word || !ParseInteger(tokens[1].text, &ms) || ms < 0 ||
            ms > 24 * 3600 * 1000)
        {
            *error = "pump MS (0 to 86400000 milliseconds)";
            return false;
        }
        s->kind = Statement::Pump;
        s->milliseconds = static_cast<uint32_t>(ms);
        return true;
    }
    if (w == "echo")
    {
        s->kind = Statement::Echo;
        return ArgsAndColumns(tokens, 1, s, false, error);
    }
    if (w == "print")
    {
        std::string name;
        if (tokens.size() < 2 || tokens[1].kind != Token::Word || !VariableWord(tokens[1].text, &name))
        {
            *error = "print $NAME [| COLUMN ...]";
            return false;
        }
        s->kind = Statement::Print;
        s->target = name;
        // After print $NAME only a '|' and its columns may follow.
        if (tokens.size() > 2 && tokens[2].kind != Token::Pipe)
        {
            *error = "print $NAME [| COLUMN ...]";
            return false;
        }
        return ArgsAndColumns(tokens, 2, s, true, error);
    }
    if (w == "release")
    {
        if (tokens.size() != 2 || tokens[1].kind != Token::Word)
        {
            *error = "release NAME";
            return false;
        }
        s->kind = Statement::Release;
        s->target = tokens[1].text;
        return AssignableName(s->target, error);
    }

    if (tokens.size() >= 2 && tokens[1].kind == Token::Equals)
    {
        if (tokens.size() < 3)
        {
            *error = "nothing after '='";
            return false;
        }
        // A dotted left side is a property write on an object; any other left side must be a
        // variable that may be assigned.
        if (w.find('.') != std::string::npos)
        {
            // OBJ.PROP = VALUE
            s->kind = Statement::PropertyPut;
            if (!MemberRef(w, &s->object, &s->member))
            {
                *error = "'" + w + "' is no OBJECT.PROPERTY";
                return false;
            }
            if (tokens.size() != 3)
            {
                *error = "a property takes one value";
                return false;
            }
            return ArgsAndColumns(tokens, 2, s, false, error);
        }
        if (!AssignableName(w, error))
            return false;
        s->target = w;
        const Token& rhs = tokens[2];
        std::string object, member;
        // An identifier on the right makes a call whose result is stored: x = Count calls the main
        // object, x = obj.Count calls obj. x = 5, x = "t", x = $y or x = 1.5 (its object part 1 is
        // no identifier) are plain assignments.
        if (rhs.kind == Token::Word && !IsKeywordValue(rhs.text) && MemberRef(rhs.text, &object, &member))
        {
            s->kind = Statement::Call;
            s->object = object;
            s->member = member;
            return ArgsAndColumns(tokens, 3, s, true, error);
        }
        s->kind = Statement::Assign;
        if (tokens.size() != 3)
        {
            *error = "a variable takes one value";
            return false;
        }
        return ArgsAndColumns(tokens, 2, s, false, error);
    }

    // Any other line is a call, on the main object when the name has no dot, with all remaining
    // tokens as arguments and columns.
    s->kind = Statement::Call;
    if (!MemberRef(w, &s->object, &s->member))
    {
        *error = "'" + w + "' is no method or property name";
        return false;
    }
    return ArgsAndColumns(tokens, 1, s, true, error);
}

// Strips only IsSpace characters; it is used on the line cut at its comment to get the statement's
// source text.
std::string Trimmed(const std::string& text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsSpace(text[b]))
        ++b;
    while (e > b && IsSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Refuses stray continuation bytes, truncated sequences, overlong forms (kMin: a two-byte form
// must give at least 0x80), surrogates and code points above 0x10FFFF.
bool ValidUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int more = 0;
        uint32_t cp = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0)
        {
            more = 1;
            cp = c & 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            more = 2;
            cp = c & 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            more = 3;
            cp = c & 0x07;
        }
        else
            return false;
        for (int k = 1; k <= more; ++k)
        {
            // The sequence would run past the end of the line.
            if (i + k >= n)
                return false;
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

} // namespace

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || !IsNameStart(text[0]))
        return false;
    for (char c : text)
        if (!IsNameChar(c))
            return false;
    return true;
}

// A hex form must be 0x and exactly eight digits, as in 0x80001234. from_chars reads it as
// uint32_t, and the cast keeps the bit pattern, so values with the high bit set become negative
// HRESULTs.
bool HResultFromName(const std::string& name, HRESULT* result)
{
    for (const auto& r : kResults)
        if (name == r.name)
        {
            *result = r.value;
            return true;
        }
    if (name.size() == 10 && (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0))
    {
        uint32_t v = 0;
        auto [p, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), v, 16);
        if (ec == std::errc() && p == name.data() + name.size())
        {
            *result = static_cast<HRESULT>(v);
            return true;
        }
    }
    return false;
}

std::string HResultName(HRESULT result)
{
    for (const auto& r : kResults)
        if (r.value == result)
            return r.name;
    // An empty name means the value is not in kResults.
    return {};
}

// Copies text, replacing $NAME and ${NAME} with what lookup gives and $$ with one '$'. $NAME takes
// the longest run of name characters, so $A_1x looks up A_1x, while ${A}x ends the name after A.
// On failure *failed gets the unclosed ${... tail, the bad $name (as $1, or $ at the end) or the
// name that lookup refused, and *out holds the text up to there.
bool ExpandText(const std::string& text, const std::function<bool(const std::string&, std::string*)>& lookup,
                std::string* out, std::string* failed)
{
    out->clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const char c = text[i];
        if (c != '$')
        {
            *out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == '$')
        {
            *out += '$';
            i += 2;
            continue;
        }
        std::string name;
        if (i + 1 < n && text[i + 1] == '{')
        {
            const size_t close = text.find('}', i + 2);
            if (close == std::string::npos)
            {
                *failed = text.substr(i);
                return false;
            }
            name = text.substr(i + 2, close - i - 2);
            i = close + 1;
        }
        else
        {
            size_t j = i + 1;
            while (j < n && IsNameChar(text[j]))
                ++j;
            name = text.substr(i + 1, j - i - 1);
            i = j;
        }
        if (!IsIdentifier(name))
        {
            *failed = "$" + name;
            return false;
        }
        std::string value;
        if (!lookup(name, &value))
        {
            *failed = name;
            return false;
        }
        *out += value;
    }
    return true;
}

// Runs ExpandText with a lookup that accepts every name as an empty value and only notes whether
// name is among them.
bool ReferencesName(const std::string& text, const std::string& name)
{
    bool found = false;
    std::string out, failed;
    ExpandText(
        text,
        [&](const std::string& n, std::string* v) {
            if (n == name)
                found = true;
            v->clear();
            return true;
        },
        &out, &failed);
    return found;
}

bool ParseScript(const std::string& text, std::vector<Statement>* statements, std::vector<ScriptError>* errors)
{
    statements->clear();
    errors->clear();
    // Whether the last statement may still take an expect line.
    bool expectable = false;
    // Whether that statement already has its expect.
    bool expectGiven = false;
    int lineNo = 0;
    size_t pos = 0;
    // Running while pos equals the size lets a last line without a newline be parsed; the empty
    // piece after a final newline is not counted as a line.
    while (pos <= text.size())
    {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (nl == text.size() && line.empty())
            break;

        auto fail = [&](const std::string& m) { errors->push_back({lineNo, m}); };
        if (!ValidUtf8(line))
        {
            fail("the line is not UTF-8 text");
            continue;
        }
        std::vector<Token> tokens;
        size_t end = 0;
        std::string error;
        if (!Tokenize(line, &tokens, &end, &error))
        {
            fail(error);
            continue;
        }
        // Blank and comment-only lines leave expectable as it is, so a comment may stand between a
        // call and its expect.
        if (tokens.empty())
            continue;
        Statement s;
        s.line = lineNo;
        // The source is the line without its comment and outer blanks, which keeps $PASSWORD
        // written as a name.
        s.source = Trimmed(line.substr(0, end));
        bool isExpect = false;
        Expectation e;
        if (!ParseLine(tokens, &s, &isExpect, &e, &error))
        {
            fail(error);
            // After a line that failed to parse, a following expect is reported instead of being
            // attached to an older statement.
            expectable = false;
            continue;
        }
        if (isExpect)
        {
            if (!expectable)
                fail("expect follows no call, property write or new");
            else if (expectGiven)
                fail("a second expect for one statement");
            else
            {
                statements->back().expect = e;
                if (e.hasText && ReferencesName(e.text, kPasswordName))
                    statements->back().usesPassword = true;
                expectGiven = true;
            }
            continue;
        }
        if (s.kind == Statement::Print && s.target == kPasswordName)
        {
            fail(std::string("$") + kPasswordName + " is never printed");
            continue;
        }
        s.usesPassword = ArgsUsePassword(s.args);
        // Only calls, property writes and new may take an expect, and each new statement may take
        // one again.
        expectable = s.kind == Statement::Call || s.kind == Statement::PropertyPut || s.kind == Statement::New;
        expectGiven = false;
        statements->push_back(std::move(s));
    }
    // Statements are still filled in when errors occur; the result tells whether every line
    // parsed.
    return errors->empty();
}

} // namespace kavelctl
