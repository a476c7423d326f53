/*
 * Keeps parsed ini files in memory behind void* handles and, when a value is set, swaps the file
 * on disk for a rewritten one. Opening reads the whole file, and Parse splits it into sections and
 * entries with folded-name indexes while keeping the raw text. A write edits that text line by
 * line in WithValue, replaces the file with ReplaceFile, and only then reparses the new text into
 * the same IniFile. All shared state (live handles, the default ini, the sync option, the key
 * recorder) is guarded by g_mutex. Opens read the file before taking the lock, and enumeration
 * callbacks run after it is released, on copied data.
 */
#include "platform/q9sys/Q9Ini.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Format.h"

namespace
{

struct IniEntry
{
    // The key keeps its spelling; lookups go through the folded form in IniSection::first.
    std::string key; // as written
    std::string value;
};

struct IniSection
{
    std::string name; // as first written
    std::vector<IniEntry> entries;
    // Index into entries. Parse uses emplace, so a repeated key leaves the index of its first
    // occurrence in place.
    std::map<std::string, size_t> first; // folded key -> its first entry
};

struct IniFile
{
    // An empty path is what makes Q9IniCustWriteStr skip the file and change memory only.
    std::string path;                            // empty for an ini read from memory
    // WithValue edits this text rather than the parsed sections, so comments, blanks and line ends
    // survive a write.
    std::string text;                            // the bytes the sections were parsed from
    std::vector<IniSection> sections;            // [0] is the section ""
    // A repeated header maps to the same position, so its entries join the first block's section.
    std::map<std::string, size_t> sectionByName; // folded name -> position
};

std::mutex g_mutex;
// A handle counts as valid only while it is in this set, so Resolve rejects a closed or foreign
// pointer without dereferencing it.
std::set<IniFile*>* g_live = new std::set<IniFile*>; // open custom handles
// Null when no default ini is open. Q9INI_DEFAULT_HANDLE then resolves to nothing.
IniFile* g_default = nullptr;
bool g_sync = true;
Q9IniKeyRecorder g_recorder = nullptr; // see Q9IniTestRecordKeys
void* g_recorderContext = nullptr;

const char kBom[] = "\xEF\xBB\xBF";

unsigned char FoldChar(unsigned char c)
{
    // ASCII capitals move 32 up to lower case, and the byte range 0xC0-0xDF likewise. Every other
    // byte except 0xA8 is left as it is.
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDF)
        return static_cast<unsigned char>(c + 32); // windows-1251
    if (c == 0xA8)
        return 0xB8;
    return c;
}

std::string Fold(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    // A trailing '\r' is trimmed, so CRLF lines classify the same as LF lines. A leading '\r' is
    // kept.
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

bool ReadFile(const char* file, std::string& text)
{
    FILE* f = std::fopen(file, "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    // Reads to end of file in 4096-byte pieces. A read error yields false even though part of the
    // text may already be appended.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The lines of a text, split at '\n' (a '\r' before it stays with the line).
// A text that ends with '\n' has no empty last line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        lines.push_back(text.substr(pos, eol - pos));
        // Skips the '\n'. For example, "a\r\nb" gives ["a\r", "b"], "a\n" gives ["a"], and ""
        // gives no lines.
        pos = eol + 1;
    }
    return lines;
}

// What one line of an ini is.
struct LineInfo
{
    enum Kind
    {
        Other, // blank, comment, or not understood
        Header,
        Entry
    } kind = Other;
    std::string name;  // section name or key, as written
    std::string value; // entry value, quotes removed
};

LineInfo Classify(std::string line)
{
    LineInfo info;
    line = Trim(line);
    if (line.empty() || line[0] == ';')
        return info;
    if (line[0] == '[')
    {
        // Text after ']' is ignored: "[ x ] tail" names the section "x".
        size_t close = line.find(']');
        if (close == std::string::npos)
            return info; // not a header: ignored
        info.kind = LineInfo::Header;
        info.name = Trim(line.substr(1, close - 1));
        return info;
    }
    // Only ';' marks a comment. A line such as "#k=v" is still an entry with the key "#k", and
    // "=v" is an entry with an empty key.
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return info;
    info.kind = LineInfo::Entry;
    info.name = Trim(line.substr(0, eq));
    info.value = Trim(line.substr(eq + 1));
    // Removes exactly one surrounding pair: "\"\"a\"\"" becomes "\"a\"". A lone "\"" stays as it
    // is.
    if (info.value.size() >= 2 && info.value.front() == '"' && info.value.back() == '"')
        info.value = info.value.substr(1, info.value.size() - 2);
    return info;
}

// The line without a byte-order mark in front (only the first line has one).
std::string WithoutBom(const std::string& line, size_t i)
{
    if (i == 0 && line.compare(0, 3, kBom) == 0)
        return line.substr(3);
    return line;
}

void Parse(std::string text, IniFile& ini)
{
    ini.sections.clear();
    ini.sectionByName.clear();
    // Section 0 always exists, so entries before any header have somewhere to go.
    ini.sections.emplace_back();
    ini.sectionByName[""] = 0;
    size_t current = 0;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        LineInfo info = Classify(WithoutBom(lines[i], i));
        if (info.kind == LineInfo::Header)
        {
            // Keeps the position of the first header with this folded name. A later "[SECT]" after
            // "[sect]" therefore continues the same section, which keeps the first spelling.
            auto [it, fresh] = ini.sectionByName.emplace(Fold(info.name), ini.sections.size());
            if (fresh)
            {
                ini.sections.emplace_back();
                ini.sections.back().name = info.name;
            }
            current = it->second;
        }
        else if (info.kind == LineInfo::Entry)
        {
            IniSection& s = ini.sections[current];
            s.first.emplace(Fold(info.name), s.entries.size()); // the first of equal keys wins
            s.entries.push_back({info.name, info.value});
        }
    }
    // text is moved only here, after lines holds its own copies of the substrings.
    ini.text = std::move(text);
}

uint32_t Load(const char* file, std::unique_ptr<IniFile>& out)
{
    if (!file)
        return Q9INI_E_BAD_ARG;
    std::string text;
    // On failure out is left untouched, so Q9IniOpen keeps the earlier default ini.
    if (!ReadFile(file, text))
        return Q9INI_E_OPEN;
    out = std::make_unique<IniFile>();
    out->path = file;
    Parse(std::move(text), *out);
    return 0;
}

// The ini behind a handle, or null; call under g_mutex.
IniFile* Resolve(void* handle)
{
    if (handle == Q9INI_DEFAULT_HANDLE)
        return g_default;
    auto* ini = static_cast<IniFile*>(handle);
    // Membership is checked before any use of the pointer.
    return g_live->count(ini) ? ini : nullptr;
}

const IniSection* FindSection(const IniFile* ini, const char* section)
{
    auto s = ini->sectionByName.find(Fold(section ? section : ""));
    return s == ini->sectionByName.end() ? nullptr : &ini->sections[s->second];
}

// Looks a key up; call under g_mutex.
const std::string* Find(void* handle, const char* section, const char* key)
{
    IniFile* ini = Resolve(handle);
    if (!ini || !key)
        return nullptr;
    // Called before the section lookup, so missing sections and keys are recorded as well.
    if (g_recorder)
        g_recorder(g_recorderContext, ini->path.c_str(), section ? section : "", key);
    const IniSection* s = FindSection(ini, section);
    if (!s)
        return nullptr;
    auto k = s->first.find(Fold(key));
    return k == s->first.end() ? nullptr : &s->entries[k->second].value;
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

bool ValidSection(const std::string& s)
{
    return !HasLineBreak(s) && s.find(']') == std::string::npos && Trim(s) == s;
}

bool ValidKey(const std::string& k)
{
    // These rules keep the written line "key=value" classifying back as an entry with the same
    // key.
    return !k.empty() && !HasLineBreak(k) && k.find('=') == std::string::npos && k[0] != ';' && k[0] != '[' &&
           Trim(k) == k;
}

// The value as it must stand in the file to read back unchanged.
std::string EncodeValue(const std::string& v)
{
    // For example, " a" is written as "\" a\"", and "\"x\"" as "\"\"x\"\"". Classify strips one
    // pair of quotes and the blanks outside them, so both read back unchanged.
    bool quote = !v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' ||
                                (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
    return quote ? "\"" + v + "\"" : v;
}

// The text of the ini with section/key set to value.
std::string WithValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value)
{
    std::vector<std::string> lines = SplitLines(text);
    // CRLF is assumed only when the first line ends in '\r' and a '\n' followed it. New lines then
    // get "\r" before the join adds '\n'.
    const bool crlf = !lines.empty() && !lines[0].empty() && lines[0].back() == '\r' && text.size() > lines[0].size();
    const std::string target = Fold(section), foldedKey = Fold(key);

    // The key line the readers take (first in the file among the section's
    // blocks), and the last entry or header line of the section's first block.
    long keyLine = -1, lastOfFirstBlock = -1;
    // The section "" has no header; its first block is the text before the first header, so
    // scanning starts inside it.
    bool sectionSeen = section.empty(), inFirstBlock = section.empty();
    std::string current;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        LineInfo info = Classify(WithoutBom(lines[i], i));
        if (info.kind == LineInfo::Header)
        {
            current = Fold(info.name);
            // A later block of the same section is not the first block, because sectionSeen is
            // already set.
            inFirstBlock = current == target && !sectionSeen;
            if (inFirstBlock)
            {
                sectionSeen = true;
                lastOfFirstBlock = static_cast<long>(i);
            }
        }
        else if (info.kind == LineInfo::Entry && current == target)
        {
            // The key line may lie in any block of the section. Only the first match is taken,
            // which is the entry Parse indexes.
            if (keyLine < 0 && Fold(info.name) == foldedKey)
                keyLine = static_cast<long>(i);
            if (inFirstBlock)
                lastOfFirstBlock = static_cast<long>(i);
        }
    }

    const std::string entry = EncodeValue(value);
    const std::string newLineEnd = crlf ? "\r" : "";
    const bool finalNewline = text.empty() || text.back() == '\n';
    bool addedAtEnd = false;
    if (keyLine >= 0)
    {
        std::string& line = lines[keyLine];
        const bool bom = keyLine == 0 && line.compare(0, 3, kBom) == 0;
        // Keeps the line's '\r' and any byte-order mark. Indentation and blanks around '=' are not
        // kept, and the key keeps the file's spelling.
        const std::string end = !line.empty() && line.back() == '\r' ? "\r" : "";
        LineInfo info = Classify(WithoutBom(line, keyLine));
        line = (bom ? std::string(kBom) : std::string()) + info.name + "=" + entry + end;
    }
    else if (sectionSeen)
    {
        // With no header and no entry for the section "", lastOfFirstBlock is -1, so the line goes
        // to the very top. The mark is then moved onto the new line so it stays first in the file.
        const size_t at = static_cast<size_t>(lastOfFirstBlock + 1);
        std::string line = key + "=" + entry + newLineEnd;
        if (at == 0 && !lines.empty() && lines[0].compare(0, 3, kBom) == 0)
        {
            lines[0] = lines[0].substr(3);
            line = kBom + line;
        }
        // For example, in "[a]\nx=1" (no final '\n'), adding y=2 inserts at position 2 == size.
        // The output becomes "[a]\nx=1\ny=2\n".
        addedAtEnd = at == lines.size();
        lines.insert(lines.begin() + static_cast<long>(at), line);
    }
    else
    {
        // A blank line separates the new section from a last line that has content. Trim also
        // treats a lone "\r" as blank.
        if (!lines.empty() && !Trim(WithoutBom(lines.back(), lines.size() - 1)).empty())
            lines.push_back(newLineEnd);
        lines.push_back("[" + section + "]" + newLineEnd);
        lines.push_back(key + "=" + entry + newLineEnd);
        addedAtEnd = true;
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i != 0)
            out += '\n';
        out += lines[i];
    }
    // A file that did not end with a line end keeps it so, unless lines were
    // added at its end.
    if (finalNewline || addedAtEnd)
        out += '\n';
    return out;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        // A short write advances done and loops. EINTR retries, and a zero or negative result
        // otherwise fails.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file by a new one with the text: written beside it under a
// temporary name, then renamed over it. A symbolic link is followed, so the
// file it names is replaced and the link stays.
bool ReplaceFile(const std::string& path, const std::string& text, bool sync)
{
    char resolved[PATH_MAX];
    // realpath fails when the file does not exist, and the given path is then used as it is.
    const std::string target = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    std::vector<char> temp(target.begin(), target.end());
    const char suffix[] = ".XXXXXX";
    // The temporary name lies in the target's directory, so the rename below stays within one file
    // system.
    temp.insert(temp.end(), suffix, suffix + sizeof suffix); // with its zero byte
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat st;
    // Copies the permission bits of the existing file. A new file gets 0644 instead of the 0600
    // that mkstemp creates.
    mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && (!sync || fsync(fd) == 0);
    // close is checked too, since a write error may only show there.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.data(), target.c_str()) == 0;
    if (!ok)
    {
        // On any failure the temporary file is removed and the target is untouched.
        unlink(temp.data());
        return false;
    }
    if (sync)
    {
        size_t slash = target.rfind('/');
        // For example, "/etc/a.ini" gives "/etc", "/a.ini" gives "/", and "a.ini" gives ".".
        // Errors of the directory sync are ignored.
        const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
        int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0)
        {
            fsync(dfd);
            close(dfd);
        }
    }
    return true;
}

} // namespace

uint32_t Q9IniCustOpen(void** handle, const char* file)
{
    if (!handle)
        return Q9INI_E_BAD_ARG;
    std::unique_ptr<IniFile> ini;
    // The file is read before the lock is taken, so slow I/O does not block other callers.
    uint32_t st = Load(file, ini);
    if (st)
        return st;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live->insert(ini.get());
    *handle = ini.release();
    return 0;
}

uint32_t Q9IniCustOpenFromMemory(void** handle, const void* text, uint32_t size)
{
    if (!handle || (!text && size != 0))
        return Q9INI_E_BAD_ARG;
    auto ini = std::make_unique<IniFile>();
    Parse(size ? std::string(static_cast<const char*>(text), size) : std::string(), *ini);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live->insert(ini.get());
    *handle = ini.release();
    return 0;
}

uint32_t Q9IniOpen(const char* file)
{
    std::unique_ptr<IniFile> ini;
    uint32_t st = Load(file, ini);
    if (st)
        return st;
    std::lock_guard<std::mutex> lock(g_mutex);
    bool replaced = g_default != nullptr;
    // Replaces the default only after the new file loaded. Pointers from Find are used only under
    // the lock, so none outlive this delete.
    delete g_default;
    g_default = ini.release();
    return replaced ? static_cast<uint32_t>(Q9INI_S_DEFAULT_REPLACED) : 0u;
}

uint32_t Q9IniCustGetStr(void* handle, char* buffer, uint32_t size, const char* section, const char* key,
                         const char* defaultValue)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string* v = Find(handle, section, key);
    const char* text = v ? v->c_str() : (defaultValue ? defaultValue : "");
    size_t len = v ? v->size() : std::strlen(text);
    if (buffer && size > 0)
    {
        // size > 0 was checked, so size - 1 does not wrap. For example, a 10-byte value with size
        // 4 copies 3 bytes and returns 11.
        size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
    }
    return len + 1 > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(len + 1);
}

int32_t Q9IniCustGetInt(void* handle, const char* section, const char* key, int32_t defaultValue)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string* v = Find(handle, section, key);
    if (!v)
        return defaultValue;
    const char* s = v->c_str();
    char* end = nullptr;
    errno = 0;
    // A number is read the same in every locale (spaces, signs and digits of "C").
    long long n = Q9CLocale() ? strtoll_l(s, &end, 10, Q9CLocale()) : std::strtoll(s, &end, 10);
    if (end == s)
        return defaultValue;
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

uint32_t Q9IniCustWriteStr(void* handle, const char* section, const char* key, const char* value)
{
    if (!section || !key || !value)
        return Q9INI_E_BAD_ARG;
    const std::string s(section), k(key), v(value);
    if (!ValidSection(s) || !ValidKey(k) || HasLineBreak(v))
        return Q9INI_E_BAD_ARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    IniFile* ini = Resolve(handle);
    if (!ini)
        return Q9INI_E_BAD_HANDLE;
    // The default handle is accepted here as well, since Resolve maps it to g_default.
    std::string text = WithValue(ini->text, s, k, v);
    // The file is replaced before reparsing, so a failed write leaves the in-memory ini as it was.
    if (!ini->path.empty() && !ReplaceFile(ini->path, text, g_sync))
        return Q9INI_E_WRITE;
    Parse(std::move(text), *ini);
    return 0;
}

uint32_t Q9IniCustWriteInt(void* handle, const char* section, const char* key, int32_t value)
{
    // For example, -5 is written as "-5".
    return Q9IniCustWriteStr(handle, section, key, std::to_string(value).c_str());
}

uint32_t Q9IniCustEnumSections(void* handle, Q9IniEnumSectionsCallback callback, void* context)
{
    if (!callback)
        return Q9INI_E_BAD_ARG;
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        IniFile* ini = Resolve(handle);
        if (!ini)
            return Q9INI_E_BAD_HANDLE;
        // Section 0 is listed only when it holds entries. Merged duplicate headers make each name
        // appear once.
        for (size_t i = 0; i < ini->sections.size(); ++i)
            if (i != 0 || !ini->sections[0].entries.empty())
                names.push_back(ini->sections[i].name);
    }
    // The callback runs on the copy, after the lock is released.
    for (const std::string& name : names)
        if (uint32_t r = callback(name.c_str(), context))
            return r;
    return 0;
}

uint32_t Q9IniCustEnumEntries(void* handle, const char* section, Q9IniEnumEntriesCallback callback, void* context)
{
    if (!callback)
        return Q9INI_E_BAD_ARG;
    std::vector<IniEntry> entries;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        IniFile* ini = Resolve(handle);
        if (!ini)
            return Q9INI_E_BAD_HANDLE;
        // A missing section leaves entries empty, so nothing is called and 0 is returned.
        if (const IniSection* s = FindSection(ini, section))
            entries = s->entries;
    }
    for (const IniEntry& e : entries)
        if (uint32_t r = callback(e.key.c_str(), e.value.c_str(), context))
            return r;
    return 0;
}

uint32_t Q9IniSetOpt(uint32_t option, uint32_t value)
{
    if (option != Q9INI_OPT_SYNC)
        return Q9INI_E_BAD_ARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Read by Q9IniCustWriteStr under the same lock, so a change affects writes that start later.
    g_sync = value != 0;
    return 0;
}

uint32_t Q9IniGetOpt(uint32_t option)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return option == Q9INI_OPT_SYNC ? (g_sync ? 1u : 0u) : 0u;
}

bool Q9IniCustIsOpen(void* handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Resolve(handle) != nullptr;
}

uint32_t Q9IniCustClose(void* handle)
{
    if (!handle)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle == Q9INI_DEFAULT_HANDLE)
    {
        delete g_default;
        g_default = nullptr;
        return 0;
    }
    auto* ini = static_cast<IniFile*>(handle);
    // Erased before deletion, so a second close of the same handle gives Q9INI_E_BAD_HANDLE
    // instead of a double delete.
    if (!g_live->erase(ini))
        return Q9INI_E_BAD_HANDLE;
    delete ini;
    return 0;
}

void Q9IniTestReset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Custom handles in g_live stay open.
    delete g_default;
    g_default = nullptr;
    g_sync = true;
    g_recorder = nullptr;
    g_recorderContext = nullptr;
}

void Q9IniTestRecordKeys(Q9IniKeyRecorder recorder, void* context)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_recorder = recorder;
    g_recorderContext = context;
}
