// Every failure text Init gives is in the integration guide: each case makes
// Init fail one way and checks its text against the form the guide quotes,
// the guide's placeholders (PATH the replay's marker, JOURNAL the journal,
// FILE another file beside them, N and M numbers, REASON a system error or
// a reason the guide quotes apart, ... any text) standing for what the case
// knows. A text the code changes, or a failure the guide leaves out, fails
// here until the guide says what it means and what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DocText.h"
#include "platform/q9sys/Q9File.h"
#include "tests/com/KavelFixture.h"

namespace init_failures
{

// Reads the file as raw bytes; a file that cannot be opened gives an empty text, which the
// assertion on the guide below catches.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The error text a form gives with its placeholders filled in order, as a
// pattern: a value "*" is any text.
std::string Pattern(const std::string& form, const std::vector<std::string>& values, std::string& why)
{
    // The word boundaries keep a capital N or M inside a longer word from counting as a
    // placeholder; "..." is matched literally as three dots.
    static const std::regex placeholder(R"(PATH|JOURNAL|FILE|REASON|\bN\b|\bM\b|\.\.\.)");
    // Puts a backslash before every regex metacharacter, "$&" being the character matched, so the
    // form's own text, such as the parentheses around REASON, matches only itself.
    const auto escape = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    std::string pattern;
    size_t used = 0;
    auto at = form.cbegin();
    // Walks the placeholders left to right, appending the escaped text before each and then the
    // next value. For example, "Login failed: ..." with {"*"} becomes "Login failed: .+".
    for (std::sregex_iterator it(form.begin(), form.end(), placeholder), end; it != end; ++it)
    {
        pattern += escape(std::string(at, form.cbegin() + it->position()));
        at = form.cbegin() + it->position() + it->length();
        // Running out of values sets why and returns an empty pattern; the caller asserts that why
        // is empty before using the pattern.
        if (used == values.size())
        {
            why = "more placeholders than values";
            return "";
        }
        const std::string& value = values[used++];
        // "*" becomes ".+", so the placeholder needs at least one character; any other value is
        // matched exactly.
        pattern += value == "*" ? ".+" : escape(value);
    }
    // Leftover values are reported, but the pattern is still returned.
    if (used != values.size())
        why = "more values than placeholders";
    return pattern + escape(std::string(at, form.cend()));
}

// The faults of a case: each call of that name on a file whose path ends
// with the text fails with the error.
struct SFault
{
    // The call name the file hook passes, such as "rename", "write" or "exists".
    std::string call;
    // Matched as a suffix of the full path, so "/journal.xplog" hits the journal but not
    // "journal.xplog.start".
    std::string pathEnd;
    // The errno value the hooked call fails with.
    int error;
};
// Global because the hook is a plain function with no context argument; it is filled just before
// Init and cleared right after it and in TearDown.
std::vector<SFault> g_faults;

// The first fault whose call and path suffix match wins; 0 means the call goes on unfaulted, and
// it is always 0 when done is set.
int Fault(const char* call, const char* path, bool done)
{
    if (done)
        return 0;
    const std::string p = path;
    for (const SFault& f : g_faults)
        if (f.call == call && p.size() >= f.pathEnd.size() &&
            p.compare(p.size() - f.pathEnd.size(), f.pathEnd.size(), f.pathEnd) == 0)
            return f.error;
    return 0;
}

class InitFailuresTest : public kavel_test::KavelTest
{
protected:
    // Unhooks before the base teardown, so an assertion that stops a case midway does not leave
    // faults active for the fixture's cleanup or later tests.
    void TearDown() override
    {
        Q9FileFaultForTest(nullptr);
        g_faults.clear();
        KavelTest::TearDown();
    }

    // An ini file of the journal's folder with the keys given.
    std::string Ini(const std::string& journal, const std::string& db, const std::string& port)
    {
        // The db text goes in verbatim after "[db]\n", so it must end with its own newline, as the
        // Db case's does; mainlog names the log.ini that the fixture's log check reads.
        return WriteFile("day/failing.ini", "[db]\n" + db + "[log]\nmainlog=" + dir.File("log.ini") +
                                                "\nxplog=" + journal + "\n[mq]\nport=" + port + "\ntimeout=2000\n");
    }
};

TEST_F(InitFailuresTest, TheGuideQuotesEveryFailureOfInit)
{
    // Flattened so that a quoted form is found however the guide wraps it; the forms are flattened
    // the same way below.
    const std::string guide = Flat(ReadText(INTEGRATING_MD));
    ASSERT_FALSE(guide.empty()) << INTEGRATING_MD;
    const std::string journal = dir.File("day/journal.xplog");
    // The marker's path is the journal's path plus ".replaying", the same file the cases write as
    // day/journal.xplog.replaying.
    const std::string marker = journal + ".replaying";
    const std::string kept = dir.File("day/journal.1.xplog");
    const std::string aside = dir.File("day/journal.cut-replay.1.xplog");
    // Two calls with "\r\r\n" line ends. Their length, 11 + 13 = 24, ends on a line end and is the
    // replay length the markers record.
    const std::string before = "[Commit]\r\r\n[Rollback]\r\r\n";
    // Two more calls follow, then 4096 NUL bytes that are not part of the journal's text.
    const std::string all = before + "[BeginTrans]\r\r\n[Commit]\r\r\n" + std::string(4096, '\0');
    const std::string written = std::to_string(before.size());
    // The text's length is the index of the first NUL: 24 + 15 + 11 = 50, the M of the "past the
    // journal's text" case.
    const std::string whole = std::to_string(all.find('\0'));
    // The platform's own message, so a REASON value matches what Init reports for that errno.
    const auto reason = [](int error) { return std::string(std::strerror(error)); };
    // Shared by the marker cases; each fills its REASON with the form given to Reason.
    const std::string describe =
        "Journal failed: the replay marker PATH does not describe the journal JOURNAL (REASON)";

    // A case: how Init is made to fail, and the form the guide quotes.
    struct Case
    {
        // Each setter below returns the case itself, so a case is written as one chained
        // expression.
        Case(const char* what, std::string form, std::vector<std::string> values)
            : what(what), form(std::move(form)), values(std::move(values))
        {
        }
        Case& Reason(std::string f)
        {
            reasonForm = std::move(f);
            return *this;
        }
        Case& Marker(std::string m)
        {
            marker = std::move(m);
            return *this;
        }
        Case& Journal(std::string j)
        {
            journal = std::move(j);
            return *this;
        }
        Case& Beside(std::vector<std::string> b)
        {
            beside = std::move(b);
            return *this;
        }
        Case& Faults(std::vector<SFault> f)
        {
            faults = std::move(f);
            return *this;
        }
        Case& Db(std::string d)
        {
            db = std::move(d);
            return *this;
        }
        Case& Port(std::string p)
        {
            port = std::move(p);
            return *this;
        }
        Case& Xplog(std::string x)
        {
            xplog = std::move(x);
            return *this;
        }
        Case& Unlogged()
        {
            logged = false;
            return *this;
        }
        Case& Password(std::string p)
        {
            password = std::move(p);
            return *this;
        }

        const char* what;
        std::string form;                // as the guide quotes it
        std::vector<std::string> values; // of the placeholders, in order; "*" any text
        std::string reasonForm;          // the form of its REASON, quoted apart; "" none
        std::string marker = "<none>";   // "<folder>": a folder
        std::string journal = "<all>";   // "<none>": none
        std::vector<std::string> beside; // files of the folder besides, holding a line
        std::vector<SFault> faults;
        std::string db;    // the ini's [db] keys
        std::string port;  // the ini's [mq] port; "" the router's
        std::string xplog; // the ini's [log] xplog; "" the journal
        std::string password = kavel_test::kPassword;
        // Cleared by Unlogged for a failure that Init reports without writing its error line.
        bool logged = true; // the own log has its error line
    };
    const std::vector<Case> cases = {
        Case("a password too long", "Wrong input parameters: ...", {"Password is longer than 259 characters"})
            .Password(std::string(260, 'x'))
            .Unlogged(),
        Case("a database driver of no kind", "Initialize failed: ...", {"Unknown database driver"})
            .Db("connstr=other.dll;;:memory:\n"),
        Case("a port out of range", "Startup failed: ...", {"[mq] port 70000 is out of range"}).Port("70000"),
        Case("no router", "Connect failed: ...", {"*"}).Port("0"),
        Case("a wrong password", "Login failed: ...", {"*"}).Password("not-the-password"),
        Case("a journal that cannot be kept", "Journal failed: JOURNAL cannot be kept under another name (REASON)",
             {journal, reason(EACCES)})
            .Faults({{"rename", "/journal.xplog", EACCES}}),
        Case("the calls before a cut replay that cannot be kept",
             "Journal failed: the first N bytes of JOURNAL cannot be kept under another name (REASON)",
             {written, journal, reason(ENOSPC)})
            .Marker(written + "\n/r/day.xplog\n")
            .Faults({{"write", ".xplog.start", ENOSPC}}),
        Case("a journal that cannot be opened", "Journal failed: JOURNAL cannot be opened (REASON)",
             {dir.File("day/missing/journal.xplog"), reason(ENOENT)})
            .Xplog(dir.File("day/missing/journal.xplog")),
        Case("a marker that is a folder", "Journal failed: the replay marker PATH cannot be read (REASON)",
             {marker, reason(EISDIR)})
            .Marker("<folder>"),
        Case("a marker of other bytes",
             "Journal failed: the replay marker PATH cannot be read (it holds no replay's length and file)", {marker})
            .Marker("x\n/r/day.xplog\n"),
        Case("a marker longer than any marker",
             "Journal failed: the replay marker PATH cannot be read (it holds no replay's length and file: it holds "
             "more than 16384 bytes)",
             {marker})
            .Marker(written + "\n/r/day.xplog\n" + std::string(20000, 'x') + "\n"),
        Case("a length past the journal's text", describe, {marker, journal, "999", whole})
            .Reason("its length N is past the journal's text of M bytes")
            .Marker("999\n/r/day.xplog\n"),
        Case("a length inside a line", describe, {marker, journal, "5"})
            .Reason("its length N is not at the end of a line")
            .Marker("5\n/r/day.xplog\n"),
        Case("no journal", describe, {marker, journal})
            .Reason("the journal is missing")
            .Marker(written + "\n/r/day.xplog\n")
            .Journal("<none>"),
        Case("a record of a replay that wrote no line", describe, {marker, journal})
            .Reason("it records files kept of a replay that wrote no line")
            .Marker(written + "\n/r/day.xplog\nstart " + kept + "\n")
            .Journal(before),
        Case("neither the journal nor its name aside", describe, {marker, journal, aside})
            .Reason("neither it nor FILE is there")
            .Marker("0\n/r/day.xplog\naside " + aside + "\n")
            .Journal("<none>"),
        Case("both the journal and its name aside", describe, {marker, journal, aside})
            .Reason("both it and FILE are there")
            .Marker("0\n/r/day.xplog\naside " + aside + "\n")
            .Beside({"journal.cut-replay.1.xplog"}),
        Case("neither the copy of the calls before nor its name", describe, {marker, journal, journal, kept})
            .Reason("neither JOURNAL.start nor FILE is there")
            .Marker(written + "\n/r/day.xplog\nstart " + kept + "\n"),
        Case("both the copy of the calls before and its name", describe, {marker, journal, journal, kept})
            .Reason("both JOURNAL.start and FILE are there")
            .Marker(written + "\n/r/day.xplog\nstart " + kept + "\n")
            .Beside({"journal.xplog.start", "journal.1.xplog"}),
        Case("a journal that cannot be read",
             "Journal failed: the journal JOURNAL beside the replay marker PATH cannot be read (REASON)",
             {journal, marker, reason(EIO)})
            .Marker(written + "\n/r/day.xplog\n")
            .Faults({{"read", "/journal.xplog", EIO}}),
        Case("a file the marker records that cannot be looked for",
             "Journal failed: FILE beside the replay marker PATH cannot be read (REASON)",
             {aside, marker, reason(EACCES)})
            .Marker("0\n/r/day.xplog\naside " + aside + "\n")
            .Faults({{"exists", ".cut-replay.1.xplog", EACCES}}),
        Case("a marker that cannot record a name", "Journal failed: the replay marker PATH cannot be written (REASON)",
             {marker, reason(ENOSPC)})
            .Marker("0\n/r/day.xplog\n")
            .Faults({{"write", ".replaying", ENOSPC}}),
        Case("a marker that can be neither removed nor emptied",
             "Journal failed: the replay marker PATH cannot be removed (REASON) nor emptied (REASON)",
             {marker, reason(EPERM), reason(EROFS)})
            .Marker("")
            .Faults({{"remove", ".replaying", EPERM}, {"truncate", ".replaying", EROFS}}),
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The guide quotes the form, and the form of its reason.
        EXPECT_NE(guide.find("\"" + Flat(c.form) + "\""), std::string::npos) << "the guide does not quote " << c.form;
        if (!c.reasonForm.empty())
        {
            EXPECT_NE(guide.find("\"" + Flat(c.reasonForm) + "\""), std::string::npos)
                << "the guide does not quote " << c.reasonForm;
        }
        std::string form = c.form;
        // The first REASON becomes the reason's form, whose N, M, FILE or JOURNAL are then filled
        // in order with the rest of the values. "A length past the journal's text" thus fills
        // PATH, JOURNAL, N and M with marker, journal, "999" and "50".
        if (!c.reasonForm.empty())
            form.replace(form.find("REASON"), 6, c.reasonForm);
        std::string why;
        const std::string pattern = Pattern(form, c.values, why);
        ASSERT_TRUE(why.empty()) << why;

        // Init fails so.
        std::filesystem::remove_all(dir.File("day"));
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
        if (c.marker == "<folder>")
            ASSERT_EQ(mkdir(marker.c_str(), 0700), 0);
        else if (c.marker != "<none>")
            WriteFile("day/journal.xplog.replaying", c.marker);
        if (c.journal != "<none>")
            WriteFile("day/journal.xplog", c.journal == "<all>" ? all : c.journal);
        // Each file beside the journal holds the two calls of before, so that it exists with a
        // line in it.
        for (const std::string& name : c.beside)
            WriteFile("day/" + name, before);
        const std::string ini =
            Ini(c.xplog.empty() ? journal : c.xplog, c.db, c.port.empty() ? std::to_string(router.Port()) : c.port);
        // The hook is active only around InitKavel, so the folder set-up above and the error and
        // log reads below are not faulted.
        g_faults = c.faults;
        Q9FileFaultForTest(&Fault);
        const HRESULT hr = InitKavel(ini, kavel_test::kUser, c.password.c_str());
        Q9FileFaultForTest(nullptr);
        g_faults.clear();
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        const std::string text = Error();
        // regex_match needs the whole text to match, so text before or after the quoted form fails
        // too.
        EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << text << "\nis not\n" << form;
        // The error line is counted exactly, once when logged and never otherwise. logged is
        // cleared so that the next case counts only its own lines.
        EXPECT_EQ(LoggedCount("COleKavel::Init error - " + text), c.logged ? 1u : 0u) << text;
        logged.clear();
    }
    std::filesystem::remove_all(dir.File("day"));
}

} // namespace init_failures
