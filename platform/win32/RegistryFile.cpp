/*
 * Reads and writes the registry's text file and keeps its in-memory tree of keys and values.
 * FormatRegistry walks both hives depth-first through FormatKey and FormatValue, escaping names
 * with Escape. ParseRegistry reads line by line, builds keys through Key::MakeChild, and turns
 * value lines into bytes through ParseQuoted, Unescape and ParseData. Names are compared only in
 * their Fold form: children are stored under it, and values are scanned against it. ToUtf8 and
 * FromUtf8 carry unpaired surrogates as their own 3-byte sequences, so any UTF-16 name survives a
 * write and a read.
 */
#include "platform/win32/RegistryFile.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "platform/win32/Registry.h"

namespace q9reg
{

namespace
{

// Must be the first non-blank line of a file; FormatRegistry writes it first.
constexpr std::string_view kHeader = "Q9 registry 1";
constexpr std::string_view kMachine = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kUser = "HKEY_CURRENT_USER";

// Upper-cases ASCII and two Cyrillic ranges unit by unit, without locale tables: 'b' (0x62)
// becomes 0x42, 0x0430 becomes 0x0410, and 0x0450 becomes 0x0400. Any other unit is returned
// unchanged.
char16_t FoldUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - u'a' + u'A');
    if (c >= 0x0430 && c <= 0x044F) // а..я
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) // ѐ..џ
        return static_cast<char16_t>(c - 0x50);
    return c;
}

const char* kHex = "0123456789ABCDEF";

// %XX-escapes the UTF-8 form of text: control characters, DEL, '%' and the
// given special characters.
std::string Escape(std::u16string_view text, std::string_view special)
{
    std::string out;
    // Escaping works on UTF-8 bytes, so a character outside ASCII passes through as its multi-byte
    // form. Only bytes below 0x80 can match '%', a control character or a special. For example,
    // the name a"b with special '"' becomes a%22b.
    for (char ch : ToUtf8(text))
    {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F || b == '%' || special.find(ch) != std::string_view::npos)
        {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        else
            out += ch;
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes Escape; the special characters must not appear unescaped.
bool Unescape(std::string_view text, std::string_view special, std::u16string* out)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        // A raw control byte or a raw special fails the parse. In a quoted text, for instance, an
        // unescaped '"' can only be the closing quote.
        if (b < 0x20 || b == 0x7F || special.find(c) != std::string_view::npos)
            return false;
        if (c != '%')
        {
            bytes += c;
            continue;
        }
        // A '%' needs two more characters. "%4" at the end of the text fails here, before any
        // digit is read.
        if (i + 2 >= text.size())
            return false;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // The decoded bytes must form valid UTF-8 under FromUtf8's rules, so %C0%80 fails even though
    // both escapes are well-formed.
    return FromUtf8(bytes, out);
}

// The text of a REG_SZ-like value when its bytes are a NUL-terminated UTF-16
// string without other NULs; false when they must be written as hex.
bool AsText(const std::string& data, std::u16string* text)
{
    // An odd size or a size below 2 can't hold whole UTF-16 units ending in a NUL unit, so the
    // value falls back to hex.
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    text->clear();
    // The loop reads every unit but the last; an inner NUL makes the bytes ambiguous as text, so
    // they fail. For example, 41 00 00 00 yields "A" and returns true. A bare 00 00 yields empty
    // text.
    for (size_t i = 0; i + 2 < data.size(); i += 2)
    {
        const auto u =
            static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
        if (u == 0)
            return false;
        *text += u;
    }
    return data[data.size() - 2] == 0 && data[data.size() - 1] == 0;
}

// Inverse of AsText: each unit is written low byte first, then two NUL bytes terminate the string.
std::string TextBytes(std::u16string_view text)
{
    std::string data;
    data.reserve(text.size() * 2 + 2);
    for (char16_t u : text)
    {
        data += static_cast<char>(u & 0xFF);
        data += static_cast<char>(u >> 8);
    }
    data += '\0';
    data += '\0';
    return data;
}

void FormatValue(const Value& v, std::string* out)
{
    if (v.name.empty())
        *out += '@';
    else
        *out += '"' + Escape(v.name, "\"") + '"';
    *out += '=';
    std::u16string text;
    // A REG_SZ or REG_EXPAND_SZ whose bytes AsText rejects is written as hex(1) or hex(2) instead,
    // so its exact bytes survive.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && AsText(v.data, &text))
    {
        *out += v.type == REG_SZ ? "sz:\"" : "expand_sz:\"";
        *out += Escape(text, "\"") + '"';
    }
    else if (v.type == REG_DWORD && v.data.size() == 4)
    {
        uint32_t d;
        // The bytes are copied into a uint32_t in host order and printed as 8 lower-case hex
        // digits; for example, 42 prints as dword:0000002a. A REG_DWORD of any size other than 4
        // goes to hex.
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        *out += buf;
    }
    else
    {
        *out += "hex(" + std::to_string(v.type) + "):";
        // Bytes are written as two lower-case digits each, joined by commas. Empty data gives just
        // hex(type):, which ParseData accepts back as empty.
        for (size_t i = 0; i < v.data.size(); ++i)
        {
            const auto b = static_cast<unsigned char>(v.data[i]);
            if (i)
                *out += ',';
            *out += "0123456789abcdef"[b >> 4];
            *out += "0123456789abcdef"[b & 15];
        }
    }
    *out += '\n';
}

void FormatKey(const Key& key, const std::string& path, bool isRoot, std::string* out)
{
    // A root without values gets no block of its own. Every other key gets a block even when
    // empty, so empty keys are kept across a write and a read.
    if (!isRoot || !key.values.empty())
    {
        *out += "\n[" + path + "]\n";
        for (const Value& v : key.values)
            FormatValue(v, out);
    }
    // The map is keyed by folded name, so children come out in folded-name order. Each path
    // component is escaped for '\', '[' and ']' so the parser can split on raw backslashes.
    for (const auto& [folded, child] : key.children)
        FormatKey(*child, path + '\\' + Escape(child->name, "\\[]"), false, out);
}

bool ParseHexByte(std::string_view s, size_t at, unsigned char* b)
{
    if (at + 2 > s.size())
        return false;
    const int hi = HexDigit(s[at]);
    const int lo = HexDigit(s[at + 1]);
    if (hi < 0 || lo < 0)
        return false;
    *b = static_cast<unsigned char>(hi * 16 + lo);
    return true;
}

bool ParseUInt(std::string_view s, uint32_t* n)
{
    // Ten digits are the most that can fit in 32 bits. Accumulating in 64 bits lets 4294967296 be
    // rejected by the range check without overflow.
    if (s.empty() || s.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu)
        return false;
    *n = static_cast<uint32_t>(v);
    return true;
}

// A quoted text starting at s[0] == '"'; *end is the index after the closing quote.
bool ParseQuoted(std::string_view s, std::u16string* text, size_t* end)
{
    if (s.empty() || s[0] != '"')
        return false;
    // The first quote after the opening one closes the text: quotes inside it are always written
    // as %22, so this search can't stop early.
    const size_t close = s.find('"', 1);
    if (close == std::string_view::npos)
        return false;
    *end = close + 1;
    return Unescape(s.substr(1, close - 1), "\"", text);
}

bool ParseData(std::string_view s, Value* v)
{
    std::u16string text;
    size_t end;
    if (s.substr(0, 3) == "sz:" || s.substr(0, 10) == "expand_sz:")
    {
        const bool expand = s[0] == 'e';
        s.remove_prefix(expand ? 10 : 3);
        // Nothing may follow the closing quote, so sz:"a"x fails.
        if (!ParseQuoted(s, &text, &end) || end != s.size())
            return false;
        v->type = expand ? REG_EXPAND_SZ : REG_SZ;
        v->data = TextBytes(text);
        return true;
    }
    if (s.substr(0, 6) == "dword:")
    {
        s.remove_prefix(6);
        if (s.size() != 8)
            return false;
        uint32_t d = 0;
        // Digit pairs are read most significant first: 0000002a builds d as 0x2A. Assigning d's
        // own bytes then stores them in host order, matching FormatValue's memcpy.
        for (size_t i = 0; i < 8; i += 2)
        {
            unsigned char b;
            if (!ParseHexByte(s, i, &b))
                return false;
            d = (d << 8) | b;
        }
        v->type = REG_DWORD;
        v->data.assign(reinterpret_cast<const char*>(&d), 4);
        return true;
    }
    if (s.substr(0, 4) == "hex(")
    {
        const size_t close = s.find("):");
        if (close == std::string_view::npos || !ParseUInt(s.substr(4, close - 4), &v->type))
            return false;
        s.remove_prefix(close + 2);
        v->data.clear();
        for (size_t i = 0; i < s.size(); i += 3)
        {
            unsigned char b;
            // Bytes sit at every third index. Each byte but the last must be followed by ',', and
            // i + 3 == size rejects a trailing comma: 01,ff,00 gives three bytes, while 01, fails
            // at i = 0.
            if (!ParseHexByte(s, i, &b) || (i + 2 < s.size() && s[i + 2] != ',') || i + 3 == s.size())
                return false;
            v->data += static_cast<char>(b);
        }
        return true;
    }
    return false;
}

} // namespace

// Looks up by folded name, so "classes" finds a child stored as "Classes".
Key* Key::Child(std::u16string_view name) const
{
    auto it = children.find(Fold(name));
    return it == children.end() ? nullptr : it->second.get();
}

Key* Key::MakeChild(std::u16string_view name, bool* created)
{
    std::u16string folded = Fold(name);
    auto it = children.find(folded);
    if (it != children.end())
    {
        if (created)
            *created = false;
        return it->second.get();
    }
    auto k = std::make_unique<Key>();
    // The child keeps the spelling it was first made with; later lookups in other cases return
    // this same key.
    k->name.assign(name);
    Key* raw = k.get();
    children.emplace(std::move(folded), std::move(k));
    if (created)
        *created = true;
    return raw;
}

Value* Key::FindValue(std::u16string_view name)
{
    const std::u16string folded = Fold(name);
    for (Value& v : values)
        if (Fold(v.name) == folded)
            return &v;
    return nullptr;
}

const Value* Key::FindValue(std::u16string_view name) const
{
    // Shares the non-const lookup; the returned pointer is handed back as const.
    return const_cast<Key*>(this)->FindValue(name);
}

void Key::SetValue(std::u16string_view name, DWORD type, std::string data)
{
    // An existing value keeps its original spelling and only its type and data change. A new one
    // is appended, so values keep the order they were set in.
    Value* v = FindValue(name);
    if (!v)
    {
        values.push_back(Value{std::u16string(name), type, std::move(data)});
        return;
    }
    v->type = type;
    v->data = std::move(data);
}

bool Key::DeleteValue(std::u16string_view name)
{
    const std::u16string folded = Fold(name);
    // Only the first match is erased; ParseRegistry rejects a value listed twice, so a loaded key
    // holds at most one value per folded name.
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        if (Fold(it->name) == folded)
        {
            values.erase(it);
            return true;
        }
    }
    return false;
}

std::u16string Fold(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& c : out)
        c = FoldUnit(c);
    return out;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A high surrogate pairs only with a following low one. A lone surrogate falls through to
        // the 3-byte branch below and is encoded on its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            // For example, U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool FromUtf8(std::string_view bytes, std::u16string* text)
{
    text->clear();
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char b = s[i];
        uint32_t c;
        size_t len;
        uint32_t min;
        // Lead bytes C0, C1 and F5 and above are rejected, as is a continuation byte in lead
        // position. The min check below then rejects overlong 3- and 4-byte forms, and the
        // 0x10FFFF check rejects values above that.
        if (b < 0x80)
        {
            c = b;
            len = 1;
            min = 0;
        }
        else if (b >= 0xC2 && b <= 0xDF)
        {
            c = b & 0x1F;
            len = 2;
            min = 0x80;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            c = b & 0x0F;
            len = 3;
            min = 0x800;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            c = b & 0x07;
            len = 4;
            min = 0x10000;
        }
        else
            return false;
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (c < min || c > 0x10FFFF)
            return false;
        // 3-byte surrogate values are let through here, since ToUtf8 writes lone surrogates that
        // way.
        if (c >= 0x10000)
        {
            c -= 0x10000;
            *text += static_cast<char16_t>(0xD800 + (c >> 10));
            *text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            // A surrogate written on its own was unpaired in the UTF-16 text:
            // a high one followed by a low one would have been one 4-byte pair.
            if (c >= 0xDC00 && c <= 0xDFFF && !text->empty() && text->back() >= 0xD800 && text->back() <= 0xDBFF)
                return false;
            *text += static_cast<char16_t>(c);
        }
        i += len;
    }
    return true;
}

bool ParseRegistry(std::string_view text, Hives* hives, std::string* error)
{
    size_t lineNo = 0;
    bool headerSeen = false;
    Key* current = nullptr;
    std::set<const Key*> listed;
    // lineNo counts every line, blank and comment lines included, so the number in the error
    // matches the file.
    auto fail = [&](const char* reason) {
        *error = "line " + std::to_string(lineNo) + ": " + reason;
        return false;
    };
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        // pos can pass the end when the last line has no newline; the loop condition then stops.
        pos = eol + 1;
        ++lineNo;
        // A trailing '\r' is dropped, so files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A ';' line counts as a comment only after the header, so the header must be the first
        // non-blank line.
        if (line.empty() || (headerSeen && line[0] == ';'))
            continue;
        if (!headerSeen)
        {
            if (line != kHeader)
                return fail("not a registry file (the first line is not \"Q9 registry 1\")");
            headerSeen = true;
            continue;
        }
        if (line[0] == '[')
        {
            // A key line needs at least one character between the brackets, so "[]" fails.
            if (line.back() != ']' || line.size() < 3)
                return fail("a key line must end with ']'");
            std::string_view path = line.substr(1, line.size() - 2);
            const size_t cut = path.find('\\');
            const std::string_view root = path.substr(0, cut);
            Key* key;
            if (root == kMachine)
                key = &hives->machine;
            else if (root == kUser)
                key = &hives->user;
            else
                return fail("a key path must start with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
            path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
            // A backslash after the root must be followed by a component: [HKEY_CURRENT_USER\]
            // fails, while [HKEY_CURRENT_USER] selects the root itself.
            if (cut != std::string_view::npos && path.empty())
                return fail("empty key name");
            while (!path.empty())
            {
                const size_t sep = path.find('\\');
                std::u16string name;
                if (!Unescape(path.substr(0, sep), "\\[]", &name))
                    return fail("bad character or escape in a key name");
                if (name.empty())
                    return fail("empty key name");
                // Missing parents are made along the way. A key may therefore appear before its
                // parent's block, and the parent's block may still come later.
                key = key->MakeChild(name, nullptr);
                if (sep == std::string_view::npos)
                    break;
                path.remove_prefix(sep + 1);
                if (path.empty())
                    return fail("empty key name");
            }
            // Keys are identified by pointer, so two paths that differ only in letter case reach
            // the same key and count as listed twice.
            if (!listed.insert(key).second)
                return fail("the key is listed twice");
            current = key;
            continue;
        }
        if (!current)
            return fail("a value before any key");
        Value v;
        size_t at;
        if (line[0] == '@')
            at = 1;
        else if (!ParseQuoted(line, &v.name, &at) || v.name.empty())
            return fail("a value line must start with @ or a quoted, non-empty name");
        if (at >= line.size() || line[at] != '=')
            return fail("'=' expected after the value name");
        if (!ParseData(line.substr(at + 1), &v))
            return fail("bad value data");
        // FindValue folds names, so "Flags" and "FLAGS" in one block are duplicates.
        if (current->FindValue(v.name))
            return fail("the value is listed twice");
        current->values.push_back(std::move(v));
    }
    return true;
}

std::string FormatRegistry(const Hives& hives)
{
    // The machine hive is written before the user hive. A written tree reads back into equal hives
    // under ParseRegistry.
    std::string out(kHeader);
    out += '\n';
    FormatKey(hives.machine, std::string(kMachine), true, &out);
    FormatKey(hives.user, std::string(kUser), true, &out);
    return out;
}

} // namespace q9reg
