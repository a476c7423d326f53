// The stand-in server's answers, end to end through the router: packed and
// plain instrument replies, spoilt packings, instrument changes, trade
// information, unanswered and mistyped pings, routing, and the log.
#include <lzo/lzo1x.h>

#include <fstream>
#include <sstream>

#include "MQFixture.h"
#include "platform/q9mq/router/Q9MQStubServer.h"

namespace
{

// Returns an empty string if the file cannot be read, which SetUp turns into a failure.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Test data is looked up under $Q9_TEST_DATA/data, or under ./data when the variable is unset.
std::string DataFile(const char* name)
{
    const char* dir = std::getenv("Q9_TEST_DATA");
    return std::string(dir != nullptr ? dir : ".") + "/data/" + name;
}

// Unpacks a packed reply as the server link does; the result code of
// lzo1x_decompress_safe in *result.
std::string Unpack(Q9MsgImpl* reply, int* result)
{
    const void* body = nullptr;
    uint64_t bodySize = 0;
    EXPECT_EQ(Q9MsgGetBody(reply, &body, &bodySize), 0u);
    // U32 reports a missing field as a value above 32 bits, so a missing size also fails the 1 <<
    // 30 check below.
    const uint64_t decompressed = U32(reply, "lzo_decompressedSize");
    const uint64_t compressed = U32(reply, "lzo_compressedSize");
    EXPECT_EQ(compressed, bodySize);
    // A stated size of 1 << 30 bytes or more records a failure before the buffer is allocated.
    EXPECT_LT(decompressed, 1u << 30);
    std::string out(decompressed, '\0');
    // outLen goes in as the buffer's capacity and comes back as the number of bytes written, which
    // trims out on an overrun or a short output.
    lzo_uint outLen = out.size();
    *result = lzo1x_decompress_safe(static_cast<const unsigned char*>(body), compressed,
                                    reinterpret_cast<unsigned char*>(out.data()), &outLen, nullptr);
    out.resize(outLen);
    return out;
}

class StubServerTest : public MQTest
{
protected:
    // The raw file is kept to compare replies against while the router serves the same file, and
    // LogIn runs before each test.
    void SetUp() override
    {
        MQTest::SetUp();
        instruments = ReadFile(DataFile("instruments.xml"));
        ASSERT_FALSE(instruments.empty());
        ASSERT_EQ(router.LoadInstrumentsFile(DataFile("instruments.xml")), "");
        LogIn();
    }

    // Sends one request of the given type, adding lzo_support=1 only when lzo is set; a body goes
    // out with its NUL, so its size is body.size() + 1.
    Msg Ask(uint32_t type, bool lzo, const std::string& body = "")
    {
        Msg m = Request(type);
        if (lzo)
        {
            EXPECT_EQ(Q9MsgSetFieldUINT32(m.get(), "lzo_support", 1), 0u);
        }
        if (!body.empty())
        {
            EXPECT_EQ(Q9MsgSetBody(m.get(), body.c_str(), body.size() + 1), 0u);
        }
        return Send(m.get());
    }

    std::string instruments;
};

} // namespace

TEST_F(StubServerTest, PackedInstrumentReplyUnpacksByteForByte)
{
    // Request 109 is answered with 110, the packed reply echoes lzo_support, and the stated
    // unpacked size is the file plus its NUL.
    Msg reply = Ask(109, true, "<root><RequestInstruments msg_type=\"103\"/></root>");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 110u);
    EXPECT_EQ(U32(reply.get(), "lzo_support"), 1u);
    EXPECT_EQ(U32(reply.get(), "lzo_decompressedSize"), instruments.size() + 1);
    int result = -1;
    const std::string text = Unpack(reply.get(), &result);
    EXPECT_EQ(result, LZO_E_OK);
    EXPECT_EQ(text, instruments + std::string(1, '\0'));
}

TEST_F(StubServerTest, PlainInstrumentReplyWithoutLzoSupport)
{
    Msg reply = Ask(109, false);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 110u);
    // Without the request flag the reply has no lzo_support field; U32 reports the missing field
    // as 1 << 32 plus the status code.
    EXPECT_EQ(U32(reply.get(), "lzo_support"), (uint64_t{1} << 32) + Q9MQ_E_NO_FIELD);
    EXPECT_EQ(Body(reply.get()), instruments + std::string(1, '\0'));
}

TEST_F(StubServerTest, SpoiltPackedBodies)
{
    {
        // Each block starts from default RouterOptions, so only one spoiling is active at a time.
        q9mq::RouterOptions o;
        o.packedBody = q9mq::PackedBody::Corrupt;
        router.SetOptions(o);
        Msg reply = Ask(109, true);
        ASSERT_NE(reply, nullptr);
        int result = LZO_E_OK;
        Unpack(reply.get(), &result);
        // With Corrupt the reply still arrives, but the unpack itself fails.
        EXPECT_NE(result, LZO_E_OK);
    }
    {
        q9mq::RouterOptions o;
        o.packedBody = q9mq::PackedBody::Understated;
        router.SetOptions(o);
        Msg reply = Ask(109, true);
        ASSERT_NE(reply, nullptr);
        // Understated gives the file size without its NUL, one byte short, so unpacking into a
        // buffer of that size overruns.
        EXPECT_EQ(U32(reply.get(), "lzo_decompressedSize"), instruments.size());
        int result = LZO_E_OK;
        Unpack(reply.get(), &result);
        EXPECT_EQ(result, LZO_E_OUTPUT_OVERRUN);
    }
    {
        q9mq::RouterOptions o;
        o.packedBody = q9mq::PackedBody::Huge;
        router.SetOptions(o);
        // Huge is checked on a 113 reply, and only the stated size is compared; the body is not
        // unpacked.
        Msg reply = Ask(113, true);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(U32(reply.get(), "lzo_decompressedSize"), 0xFFFFFFFFu);
    }
    {
        q9mq::RouterOptions o;
        o.packedBody = q9mq::PackedBody::MissingSizes;
        router.SetOptions(o);
        Msg reply = Ask(109, true);
        ASSERT_NE(reply, nullptr);
        // MissingSizes still marks the reply as packed but drops both size fields.
        EXPECT_EQ(U32(reply.get(), "lzo_support"), 1u);
        EXPECT_EQ(U32(reply.get(), "lzo_decompressedSize"), (uint64_t{1} << 32) + Q9MQ_E_NO_FIELD);
        EXPECT_EQ(U32(reply.get(), "lzo_compressedSize"), (uint64_t{1} << 32) + Q9MQ_E_NO_FIELD);
    }
}

TEST_F(StubServerTest, InstrumentChangesBetweenTheDatesAsked)
{
    // The dates are given out of order, and the reply lists them sorted.
    router.SetChangeDates({"2024/03/01/00/00/00/000", "2024/01/10/09/30/00/000", "2024/02/01/12/00/00/500"});
    // The first range, 2024/01/15 to 2024/03/01, leaves out 01/10 but keeps 02/01 and the 03/01
    // end itself, so the end bound is inclusive; a 2025 range matches nothing and gives an empty
    // root.
    const struct
    {
        std::string body;
        std::string expect;
    } cases[] = {
        {"<root><RequestInstrumentChanges msg_type=\"113\" from=\"2024/01/15/00/00/00/000\" "
         "to=\"2024/03/01/00/00/00/000\"/></root>",
         "<root><ChangeTimes date=\"2024/02/01/12/00/00/500\"/><ChangeTimes date=\"2024/03/01/00/00/00/000\"/></root>"},
        {"<root><RequestInstrumentChanges msg_type=\"113\" from=\"2025/01/01/00/00/00/000\" "
         "to=\"2025/12/31/00/00/00/000\"/></root>",
         "<root/>"},
        // No bounds (or bounds that are no dates): every date.
        {"<root><RequestInstrumentChanges msg_type=\"113\" from=\"yesterday\"/></root>",
         "<root><ChangeTimes date=\"2024/01/10/09/30/00/000\"/><ChangeTimes date=\"2024/02/01/12/00/00/500\"/>"
         "<ChangeTimes date=\"2024/03/01/00/00/00/000\"/></root>"},
    };
    // Each case is asked both plain and packed, and both must yield the same text.
    for (bool lzo : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.body);
            Msg reply = Ask(113, lzo, c.body);
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(U32(reply.get(), "Q9_Type"), 114u);
            std::string text;
            if (lzo)
            {
                int result = -1;
                text = Unpack(reply.get(), &result);
                EXPECT_EQ(result, LZO_E_OK);
            }
            else
            {
                text = Body(reply.get());
            }
            ASSERT_FALSE(text.empty());
            // Replies end in one NUL, which is removed before comparing with the declaration
            // followed by the expected XML.
            EXPECT_EQ(text.back(), '\0');
            text.pop_back();
            const std::string decl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
            EXPECT_EQ(text, decl + c.expect);
        }
    }
}

TEST_F(StubServerTest, TradeInformationIsNeverPacked)
{
    router.SetTradeInfo("<root><TradeInfo session=\"7\"/></root>");
    for (bool lzo : {false, true})
    {
        // Even with lzo_support set, the body is compared as plain text without unpacking.
        Msg reply = Ask(107, lzo, "<root><RequestTradeInfo msg_type=\"107\"/></root>");
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(U32(reply.get(), "Q9_Type"), 108u);
        EXPECT_EQ(Body(reply.get()), std::string("<root><TradeInfo session=\"7\"/></root>") + '\0');
    }
}

TEST_F(StubServerTest, PingsStopBeingAnsweredAfterN)
{
    q9mq::RouterOptions o;
    // Only the first 2 pings get a reply; later pings go unanswered while other types are still
    // answered.
    o.pingsAnswered = 2;
    router.SetOptions(o);
    Msg ping = Request(105);
    EXPECT_NE(Send(ping.get()), nullptr);
    EXPECT_NE(Send(ping.get()), nullptr);
    EXPECT_EQ(Send(ping.get(), 200), nullptr);
    EXPECT_EQ(Send(ping.get(), 200), nullptr);
    // Other requests are still answered.
    EXPECT_NE(Ask(107, false), nullptr);
}

TEST_F(StubServerTest, WrongReplyTypesForTheNextN)
{
    q9mq::RouterOptions o;
    // The next 4 replies carry the request's own type instead of the reply type, and the fifth is
    // back to 106.
    o.wrongReplyTypes = 4;
    router.SetOptions(o);
    Msg ping = Request(105);
    for (int i = 0; i < 4; ++i)
    {
        Msg reply = Send(ping.get());
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(U32(reply.get(), "Q9_Type"), 105u);
    }
    Msg reply = Send(ping.get());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 106u);

    // With -1 the instrument request gets back type 109 instead of 110.
    o.wrongReplyTypes = -1;
    router.SetOptions(o);
    Msg inst = Ask(109, true);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(U32(inst.get(), "Q9_Type"), 109u);
}

TEST_F(StubServerTest, UnknownDestinationsAndTypesGetNoReply)
{
    Msg elsewhere = Request(105, "ROOT.nobody");
    // An unknown destination, an unknown type and a message without Q9_Type each get no reply;
    // only the first is looked for in the log.
    EXPECT_EQ(Send(elsewhere.get(), 200), nullptr);
    Msg unknown = Request(999);
    EXPECT_EQ(Send(unknown.get(), 200), nullptr);
    Msg untyped = NewMsg();
    ASSERT_EQ(Q9MsgSetFieldStr(untyped.get(), "Q9_To", "ROOT.tq4go_srv"), 0u);
    EXPECT_EQ(Send(untyped.get(), 200), nullptr);
    bool routeLogged = false;
    for (const std::string& line : Log())
        routeLogged = routeLogged || line.find("no route to 'ROOT.nobody'") != std::string::npos;
    EXPECT_TRUE(routeLogged);
    // The router stamps the sender; a sender set by the client is replaced.
    Msg ping = Request(105);
    ASSERT_EQ(Q9MsgSetFieldStr(ping.get(), "Q9_Sender", "ROOT.someone.else"), 0u);
    Msg reply = Send(ping.get());
    ASSERT_NE(reply, nullptr);
    // rfind(..., 0) == 0 is a prefix test: the reply goes to the router-stamped sender starting
    // with ROOT.tq4go., not to ROOT.someone.else.
    EXPECT_EQ(Text(reply.get(), "Q9_To").rfind("ROOT.tq4go.", 0), 0u);
}

TEST_F(StubServerTest, NoPasswordOrLoginTextInTheLog)
{
    // A second connection tries a wrong password, a login text with an extra key, and the right
    // text, so the log holds both refused and accepted logins.
    Q9MQConnImpl* second = nullptr;
    ASSERT_EQ(Q9MQCreateConnection(&second), 0u);
    ASSERT_EQ(Q9MQConnect(second, "tq4go", router.Port(), 2000, 0, 0, 0), 0u);
    uint32_t id = 0;
    EXPECT_EQ(Q9MQLogin(second, "USERNAME=trader;PASSWORD=not-the-s3cret-pw", &id), Q9MQ_E_LOGIN_REFUSED);
    EXPECT_EQ(Q9MQLogin(second, "USERNAME=trader;PASSWORD=s3cret-pw;EXTRA=s3cret-pw", &id), Q9MQ_E_BAD_LOGIN_TEXT);
    EXPECT_EQ(Q9MQLogin(second, kLoginText, &id), 0u);
    Q9MQFreeConnection(second);
    // The router is stopped before the log is read.
    router.Stop();
    const std::vector<std::string> lines = Log();
    bool sawUser = false;
    for (const std::string& line : lines)
    {
        // "s3cret" also occurs inside the wrong password, so this check covers both passwords,
        // while the user name must still appear in quotes.
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("PASSWORD="), std::string::npos) << line;
        sawUser = sawUser || line.find("'trader'") != std::string::npos;
    }
    EXPECT_TRUE(sawUser);
}

TEST(StubServerChangeDates, FileLinesAreTakenAsTheUsersFileTakesThem)
{
    // Comments, blank lines and CR line ends are passed over; the dates come
    // sorted.
    std::vector<std::string> dates{"stale"};
    // The vector starts with a stale entry to show that the parse replaces it; the text holds a #
    // comment with CRLF, a date with CRLF, an empty line, a date with LF, a commented-out date and
    // a last date with no line end.
    ASSERT_EQ(q9mq::ParseChangeDates("# changes\r\n"
                                     "2026/03/02/10/00/00/000\r\n"
                                     "\n"
                                     "2026/01/05/09/30/00/500\n"
                                     "#2026/02/01/00/00/00/000\n"
                                     "2026/02/01/00/00/00/000",
                                     dates),
              "");
    EXPECT_EQ(dates, (std::vector<std::string>{"2026/01/05/09/30/00/500", "2026/02/01/00/00/00/000",
                                               "2026/03/02/10/00/00/000"}));

    // A wrong line is named by its number, the skipped lines counted, and
    // leaves no dates.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"2026/01/05", "line 1: not a date of the form YYYY/MM/DD/hh/mm/ss/mmm"},
        {"# x\r\n\r\n2026/01/05/09/30/00/500\n 2026/01/05/09/30/00/500",
         "line 4: not a date of the form YYYY/MM/DD/hh/mm/ss/mmm"},
        {"2026/01/05/09/30/00/500\r\r\n", "line 1: not a date of the form YYYY/MM/DD/hh/mm/ss/mmm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<std::string> left{"stale"};
        EXPECT_EQ(q9mq::ParseChangeDates(c.text, left), c.error);
        // On every error the vector is left empty, and the stale entry is gone too.
        EXPECT_TRUE(left.empty());
    }
}
