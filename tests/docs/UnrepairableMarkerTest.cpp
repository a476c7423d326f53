// The guide's procedure for a replay marker that cannot be repaired, run as
// a new user would run it: a session replays a book after calls of its own
// and its host dies during the replay, leaving the journal (its lines, a
// zero tail, maybe a torn last line) and a marker that Init cannot use. The
// guide's commands, taken from the guide and run in a shell, set the journal
// aside, remove the marker and copy the calls before the replay into a kept
// journal; Init, a replay of that copy and the book's replay made again then
// give the book the session had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/com/KavelFixture.h"
#include "tests/support/KeptJournalCommand.h"
#include "tests/support/TempFile.h"

namespace unrepairable_marker
{

using kavel_test::Bstr;
using kavel_test::Take;

// The guide's example folder, which its commands name.
const std::string kExampleFolder = "/var/lib/tq4ls";

// The commands of the guide's shell blocks that hold one of the texts, in
// the guide's order, with the example folder replaced by the one given.
std::string GuideCommands(const std::vector<std::string>& marks, const std::string& folder)
{
    std::ifstream guide(INTEGRATING_MD, std::ios::binary);
    std::string commands;
    std::string block;
    bool inBlock = false;
    for (std::string line; std::getline(guide, line);)
    {
        const size_t start = line.find_first_not_of(' ');
        const std::string fence = start == std::string::npos ? "" : line.substr(start);
        if (!inBlock && fence == "```sh")
        {
            inBlock = true;
            block.clear();
        }
        else if (inBlock && fence == "```")
        {
            inBlock = false;
            for (const std::string& mark : marks)
                if (block.find(mark) != std::string::npos)
                {
                    commands += block;
                    break;
                }
        }
        else if (inBlock)
            block += line + "\n";
    }
    for (size_t at; (at = commands.find(kExampleFolder)) != std::string::npos;)
        commands.replace(at, kExampleFolder.size(), folder);
    return commands;
}

// The block that sets the journal aside and removes the marker, and the one
// that copies the calls before the replay.
const std::vector<std::string> kProcedure = {"mv session.xplog", "\"$replayed\""};

std::string Stamp(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

void SetModified(const std::string& path, time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// What the writer leaves after the lines of a host that died.
const std::string kZeroTail(8192, '\0');

// A day of calls in a session of its own (the market, a firm and a client in
// a transaction, an order and its GO), then a book of orders the host
// replays into it; the journal then, and the book as the session left it.
class UnrepairableMarkerTest : public kavel_test::KavelTest
{
protected:
    void SetUp() override
    {
        KavelTest::SetUp();
        folder = dir.File("day");
        journalPath = folder + "/session.xplog";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ini = WriteIni(true, "", "day.ini");
        // The book begins as the day does, with a transaction, so that its
        // first line is also a line of the day.
        orders = "[BeginTrans]\r\r\n";
        for (int i = 0; i < 4; ++i)
            orders += OrderLine(i % 2 ? "F2" : "F1", 1 + i % 2, 2 + i, 98 + i);
        orders += "[Commit]\r\r\n[CalcGO]=code:C1;instr:F1;\r\r\n[CalcGO]=code:C1;instr:F2;\r\r\n";
        book = folder + "/book.xplog";

        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << Error();
        ASSERT_EQ(kavel->PreCalcBCAll(), S_OK) << Error();
        ASSERT_EQ(kavel->BeginTrans(), S_OK);
        ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
        ASSERT_EQ(kavel->Commit(), S_OK);
        LONGLONG number = 0;
        ASSERT_EQ(AddOrder("FIRM", "C1", "F1", 2, 5, "101", &number), S_OK) << Error();
        ASSERT_EQ(kavel->CalcGO(Bstr("C1"), Bstr("F1")), S_OK) << Error();
        day = JournalText();
        WriteFile("day/book.xplog", orders);
        ASSERT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        whole = JournalText();
        ASSERT_EQ(whole, day + orders);
        reference = Book();
        ASSERT_EQ(reference.size(), 6u);
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }

    static std::string OrderLine(const char* instr, int direction, int quantity, int price)
    {
        SOrderStruct order;
        SetTextField(order.Firm, "FIRM");
        SetTextField(order.Client, "C1");
        SetTextField(order.Instr, instr);
        order.Direction = static_cast<uint8_t>(direction);
        order.Quantity = quantity;
        Q9BCDIIGetFromStr(&order.Price, std::to_string(price).c_str());
        return kavel_test::RecordLine("InsertOrder", order);
    }

    // The book: each order, and the client's GO.
    std::vector<std::string> Book()
    {
        std::vector<std::string> out = OrderLines();
        BSTR go = nullptr;
        EXPECT_EQ(kavel->GetClientGoSum(Bstr("C1"), &go), S_OK);
        out.push_back("GO " + Take(go));
        return out;
    }

    // A folder of the journal alone, holding the text given with its time,
    // and a marker of the bytes given ("<folder>": a folder).
    void LeaveJournal(const std::string& text, const std::string& marker, time_t when)
    {
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        WriteFile("day/session.xplog", text);
        SetModified(journalPath, when);
        if (marker == "<folder>")
            ASSERT_EQ(mkdir((journalPath + ".replaying").c_str(), 0700), 0);
        else
            WriteFile("day/session.xplog.replaying", marker);
    }

    std::string folder;
    std::string ini;
    std::string orders; // the book's lines
    std::string book;   // its file
    std::string day;    // the journal's text before the book's replay
    std::string whole;  // and after it
    std::vector<std::string> reference;
};

TEST_F(UnrepairableMarkerTest, TheGuidesCommandsThenTheReplaysGiveTheBookBack)
{
    const std::string commands = GuideCommands(kProcedure, folder);
    ASSERT_NE(commands.find("mv session.xplog"), std::string::npos) << "the guide shows no command that sets aside";
    ASSERT_NE(commands.find("\"$replayed\""), std::string::npos) << "the guide shows no command that copies the calls";
    const time_t when = 1790000000;
    const std::string aside = "session.cut-replay." + Stamp(when) + ".xplog";
    const std::string kept = folder + "/session." + Stamp(when) + ".xplog";
    // The end of the book's third line, and half-way through its fourth.
    size_t third = day.size();
    for (int i = 0; i < 3; ++i)
        third = whole.find('\n', third) + 1;
    const size_t torn = third + (whole.find('\n', third) - third) / 2;

    struct Case
    {
        const char* what;
        std::string journal;
        std::string marker;
        std::string bookText; // the replayed file as it is when the commands run
    };
    std::string crlf = orders;
    for (size_t at; (at = crlf.find("\r\r\n")) != std::string::npos;)
        crlf.replace(at, 3, "\r\n");
    const Case cases[] = {
        {"a marker turned into a folder", whole.substr(0, third) + kZeroTail, "<folder>", orders},
        {"a marker of other bytes and a torn last line", whole.substr(0, torn) + kZeroTail, "x\n/r/day.xplog\n",
         orders},
        {"a replayed file with other line ends", whole.substr(0, third) + kZeroTail, "<folder>", crlf},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LeaveJournal(c.journal, c.marker, when);
        WriteFile("day/book.xplog", c.bookText);
        // Init cannot use the marker and moves nothing.
        ASSERT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
        EXPECT_NE(Error().find("Journal failed: the replay marker " + journalPath + ".replaying"), std::string::npos);

        // The guide's commands: the journal set aside, the marker gone, the
        // calls before the replay copied, with the journal's time.
        EXPECT_EQ(ShellOutput("(" + commands + ") 2>&1"), aside + "\n" + kept + "\n") << commands;
        EXPECT_EQ(FileBytes(folder + "/" + aside), c.journal);
        EXPECT_FALSE(std::filesystem::exists(journalPath + ".replaying"));
        EXPECT_EQ(FileBytes(kept), day);
        struct stat st = {};
        EXPECT_EQ(stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, when);

        // Init, the copy replayed, the book replayed again: the book whole.
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        EXPECT_EQ(Book(), reference);
        EXPECT_EQ(JournalText(), whole);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        EXPECT_EQ(FileBytes(journalPath), whole);
    }
}

// A journal whose lines before the replay end as the replayed file begins
// tells no one line where the replayed calls begin: the commands say so
// and copy nothing, rather than guess.
TEST_F(UnrepairableMarkerTest, TheGuidesCommandsCopyNothingWhereTheReplayCannotBeTold)
{
    const std::string commands = GuideCommands(kProcedure, folder);
    ASSERT_NE(commands.find("\"$replayed\""), std::string::npos) << "the guide shows no command that copies the calls";
    const time_t when = 1790000000;
    const std::string aside = "session.cut-replay." + Stamp(when) + ".xplog";
    // The day ends with a Commit; the book is two Commits, one of them
    // replayed.
    LeaveJournal("[BeginTrans]\r\r\n[Commit]\r\r\n[Commit]\r\r\n" + kZeroTail, "<folder>", when);
    WriteFile("day/book.xplog", "[Commit]\r\r\n[Commit]\r\r\n");

    const std::string out = ShellOutput("(" + commands + ") 2>&1");
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), aside + "\n");
    EXPECT_NE(out.find("no one line of " + aside + " begins the calls of " + book + ": 2\n3\n"), std::string::npos)
        << out;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.path().filename().string() != "book.xplog";
    EXPECT_EQ(files, 1u) << "a file besides the journal set aside";
}

} // namespace unrepairable_marker
