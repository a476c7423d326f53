// The stand-in router's users file over arbitrary bytes.
//
// Invariants, each a fault when it fails:
//   - a file read from disk gives what its text parses to (its errors behind
//     the file's name);
//   - a refused file leaves no user, and its error is "line N: " with one of
//     the fixed reasons, N a line of the file: an error never quotes a
//     value, so a password cannot reach a log through it;
//   - the users of an accepted file, written back one login text per line,
//     read back the same, and each user's login
//     text, its keys in either order, gives that user and password.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/support/Scratch.h"
#include "platform/q9mq/router/Q9MQUsers.h"

namespace
{

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "fuzz_users_file: %s\n", why.c_str());
    std::abort();
}

bool KnownReason(const std::string& reason)
{
    static const char* const kReasons[] = {
        "an empty part",  "a part without '='", "duplicate key USERNAME", "empty USERNAME",   "duplicate key PASSWORD",
        "empty PASSWORD", "unknown key",        "missing USERNAME",       "missing PASSWORD", "user named twice",
    };
    for (const char* r : kReasons)
        if (reason == r)
            return true;
    return false;
}

// Whether the error is "line N: <a fixed reason>" with N from 1 to lines.
bool WellFormedError(const std::string& error, size_t lines)
{
    if (error.rfind("line ", 0) != 0)
        return false;
    size_t i = 5;
    size_t n = 0;
    while (i < error.size() && error[i] >= '0' && error[i] <= '9' && n <= lines)
        n = n * 10 + static_cast<size_t>(error[i++] - '0');
    if (i == 5 || n < 1 || n > lines || error.compare(i, 2, ": ") != 0)
        return false;
    return KnownReason(error.substr(i + 2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_support::ScratchFolder() + "/users";
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::map<std::string, std::string> users;
    const std::string error = q9mq::ParseUsers(text, users);

    // A new file each time: rewriting one in place makes some file systems
    // write it through to the disk at close.
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::map<std::string, std::string> loaded;
    const std::string loadError = q9mq::LoadUsersFile(path, loaded);
    if (loadError != (error.empty() ? "" : path + ": " + error) || loaded != users)
        Fail("the file reads otherwise than its text: " + loadError + " / " + error);

    if (!error.empty())
    {
        size_t lines = 1;
        for (char c : text)
            lines += c == '\n';
        if (!users.empty())
            Fail("a refused file left users");
        if (!WellFormedError(error, lines))
            Fail("the error is no line number and fixed reason: " + error);
        return 0;
    }

    // CR LF line ends: a value may end with a CR of its own.
    std::string written;
    for (const auto& [user, password] : users)
        written += "USERNAME=" + user + ";PASSWORD=" + password + "\r\n";
    std::map<std::string, std::string> again;
    const std::string againError = q9mq::ParseUsers(written, again);
    if (!againError.empty() || again != users)
        Fail("the users written back read otherwise: " + againError);
    for (const auto& [user, password] : users)
    {
        for (const std::string& login :
             {"USERNAME=" + user + ";PASSWORD=" + password, "PASSWORD=" + password + ";USERNAME=" + user})
        {
            std::string u, p;
            if (!q9mq::ParseCredentials(login, u, p).empty() || u != user || p != password)
                Fail("a user's own login text reads otherwise");
        }
        if (!q9mq::SecretEquals(password, password) || q9mq::SecretEquals(password, password + "x"))
            Fail("the secret comparison is wrong");
    }
    return 0;
}
