// Users file and login texts of the router (see Q9MQUsers.h).
#include "platform/q9mq/router/Q9MQUsers.h"

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace q9mq
{

std::string ParseCredentials(std::string_view text, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    bool haveUser = false, havePassword = false;
    size_t pos = 0;
    for (;;)
    {
        // Each part runs to the next ';' or to the end, so a trailing ';' yields a final empty
        // part and an error.
        const size_t end = std::min(text.find(';', pos), text.size());
        const std::string_view part = text.substr(pos, end - pos);
        const size_t eq = part.find('=');
        // The emptiness check comes first, so "USERNAME=a;;PASSWORD=b" fails on its empty middle
        // part.
        if (part.empty())
            return "an empty part";
        if (eq == std::string_view::npos)
            return "a part without '='";
        const std::string_view key = part.substr(0, eq);
        // The value is everything after the first '=', so a password may contain '=' but not ';'.
        const std::string_view value = part.substr(eq + 1);
        if (key == "USERNAME")
        {
            if (haveUser)
                return "duplicate key USERNAME";
            haveUser = true;
            if (value.empty())
                return "empty USERNAME";
            user.assign(value);
        }
        else if (key == "PASSWORD")
        {
            if (havePassword)
                return "duplicate key PASSWORD";
            havePassword = true;
            if (value.empty())
                return "empty PASSWORD";
            password.assign(value);
        }
        else
        {
            // Keys match exactly and with case, so "username" is an unknown key.
            return "unknown key";
        }
        if (end == text.size())
            break;
        pos = end + 1;
    }
    if (!haveUser)
        return "missing USERNAME";
    if (!havePassword)
        return "missing PASSWORD";
    return "";
}

std::string ParseUsers(std::string_view text, std::map<std::string, std::string>& users)
{
    users.clear();
    std::map<std::string, std::string> found;
    const std::string error = ForEachFileLine(text, [&found](std::string_view row) {
        std::string user, password;
        std::string error = ParseCredentials(row, user, password);
        // A second line for the same user fails the whole file, and ForEachFileLine reports that
        // line's number.
        if (error.empty() && found.count(user) != 0)
            error = "user named twice";
        if (error.empty())
            found.emplace(std::move(user), std::move(password));
        return error;
    });
    if (!error.empty())
        return error;
    // users is swapped in only at the end, so any error leaves it empty.
    users.swap(found);
    return "";
}

std::string ForEachFileLine(std::string_view text, const std::function<std::string(std::string_view)>& take)
{
    size_t pos = 0;
    // line counts every line, the skipped ones too, so reported numbers match the file's own
    // lines.
    for (unsigned line = 1; pos < text.size(); ++line)
    {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view row = text.substr(pos, end - pos);
        // pos moves past the newline; a final line without '\n' ends at the end of the text, and a
        // text ending in '\n' yields no extra empty line.
        pos = end + 1;
        // One trailing '\r' is dropped, so CRLF files parse like LF files.
        if (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        // Only a '#' in the first column marks a comment; a line holding just "\r" counts as
        // empty.
        if (row.empty() || row.front() == '#')
            continue;
        const std::string error = take(row);
        if (!error.empty())
            return "line " + std::to_string(line) + ": " + error;
    }
    return "";
}

std::string ReadWholeFile(const std::string& path, size_t maxSize, std::string& text)
{
    text.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "cannot open " + path + ": " + std::strerror(errno);
    char buf[65536];
    size_t n = 0;
    std::string error;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    {
        // The limit is checked before appending, so a file of exactly maxSize bytes is read and
        // one byte more fails.
        if (text.size() + n > maxSize)
        {
            error = path + " is larger than " + std::to_string(maxSize) + " bytes";
            break;
        }
        text.append(buf, n);
    }
    if (error.empty() && std::ferror(f))
        error = "cannot read " + path;
    std::fclose(f);
    // On any error the caller gets an empty text, never a partial one.
    if (!error.empty())
        text.clear();
    return error;
}

std::string LoadUsersFile(const std::string& path, std::map<std::string, std::string>& users)
{
    users.clear();
    std::string text;
    // The users file may hold at most 16 MiB.
    std::string error = ReadWholeFile(path, 16u << 20, text);
    if (error.empty())
    {
        error = ParseUsers(text, users);
        if (!error.empty())
            error = path + ": " + error;
    }
    // The file's bytes hold passwords: wipe the copy before it is freed.
    explicit_bzero(text.data(), text.size());
    return error;
}

bool SecretEquals(std::string_view a, std::string_view b)
{
    // A length mismatch sets diff up front, yet the loop still runs over the shorter length and
    // does not stop at the first differing byte.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace q9mq
