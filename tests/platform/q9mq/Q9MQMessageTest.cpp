// Messages (fields, body, their reads) and the wire's frames: what the
// library accepts and what it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "MQFixture.h"
#include "platform/q9mq/Q9MQWire.h"

TEST(Q9MQMessage, FieldsKeepTheirOrderAndAreReplacedInPlace)
{
    Msg m = NewMsg();
    ASSERT_EQ(Q9MsgSetFieldStr(m.get(), "Q9_To", "ROOT.tq4go_srv"), 0u);
    ASSERT_EQ(Q9MsgSetFieldUINT32(m.get(), "Q9_Type", 105), 0u);
    ASSERT_EQ(Q9MsgSetFieldStr(m.get(), "Q9_Category", "tq4go"), 0u);
    ASSERT_EQ(Q9MsgSetFieldUINT32(m.get(), "Q9_To", 7), 0u); // replaced, also in type
    // The u32 write to Q9_To overwrote the text field at index 0 rather than adding a new one, so
    // three fields remain in the order they were first set.
    ASSERT_EQ(m->fields.size(), 3u);
    EXPECT_EQ(m->fields[0].name, "Q9_To");
    EXPECT_EQ(m->fields[1].name, "Q9_Type");
    EXPECT_EQ(U32(m.get(), "Q9_To"), 7u);

    // A text field reads with its NUL; the 10-byte compare of the server link
    // never reads past a shorter value.
    const void* p = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(Q9MsgGetBinaryField(m.get(), "Q9_Category", &p, &size), 0u);
    // The size counts the terminating NUL: "tq4go" is 5 characters plus 1, giving 6.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::memcmp(p, "tq4go\0\0\0\0\0", 10), 0);
    // The same 10-byte compare tells the category apart from "Q9_System", whose 9 characters plus
    // NUL fill exactly 10 bytes.
    EXPECT_NE(std::memcmp(p, "Q9_System", 10), 0);
}

TEST(Q9MQMessage, ReadsOfMissingOrMistypedFields)
{
    Msg m = NewMsg();
    ASSERT_EQ(Q9MsgSetFieldStr(m.get(), "text", "abc"), 0u);
    ASSERT_EQ(Q9MsgSetFieldUINT32(m.get(), "num", 0x40000), 0u);
    const void* p = nullptr;
    // The size argument goes both ways: a nonzero value is the size the caller expects, zero
    // accepts any size, and the field's real size is written back.
    uint64_t size = 4;
    uint32_t v = 0;
    // A missing name gives NO_FIELD from both readers.
    EXPECT_EQ(Q9MsgGetBinaryField(m.get(), "none", &p, &size), Q9MQ_E_NO_FIELD);
    EXPECT_EQ(Q9MsgCopyFieldUINT32(m.get(), "none", &v), Q9MQ_E_NO_FIELD);
    // The u32 copy refuses a text field by its type, even though "abc" with its NUL is also 4
    // bytes long.
    EXPECT_EQ(Q9MsgCopyFieldUINT32(m.get(), "text", &v), Q9MQ_E_FIELD_TYPE);
    size = 4; // "abc" has 4 bytes with its NUL: the size matches
    EXPECT_EQ(Q9MsgGetBinaryField(m.get(), "text", &p, &size), 0u);
    size = 8;
    // Asking for 8 bytes of the 4-byte u32 fails with FIELD_SIZE and still writes the true size,
    // 4, back into size.
    EXPECT_EQ(Q9MsgGetBinaryField(m.get(), "num", &p, &size), Q9MQ_E_FIELD_SIZE);
    EXPECT_EQ(size, 4u);
    size = 4;
    ASSERT_EQ(Q9MsgGetBinaryField(m.get(), "num", &p, &size), 0u);
    // The stored bytes of a u32 field read back directly as a native uint32_t.
    EXPECT_EQ(*static_cast<const uint32_t*>(p), 0x40000u);
    // A null size pointer is accepted by the reader.
    EXPECT_EQ(Q9MsgGetBinaryField(m.get(), "num", &p, nullptr), 0u);
    EXPECT_EQ(Q9MsgCopyFieldUINT32(m.get(), "num", &v), 0u);
    EXPECT_EQ(v, 0x40000u);
}

TEST(Q9MQMessage, BodyIsCopiedAndAlwaysEndsInZeros)
{
    Msg m = NewMsg();
    const void* p = nullptr;
    // The 99 shows that an empty body still overwrites size with 0.
    uint64_t size = 99;
    ASSERT_EQ(Q9MsgGetBody(m.get(), &p, &size), 0u);
    EXPECT_EQ(size, 0u);
    // Even with no body the pointer is not null but points at a NUL, since EXPECT_STREQ fails on a
    // null pointer.
    EXPECT_STREQ(static_cast<const char*>(p), "");
    char data[3] = {'x', 'y', 'z'}; // no NUL of its own
    ASSERT_EQ(Q9MsgSetBody(m.get(), data, sizeof data), 0u);
    // Changing the caller's buffer after SetBody must not change the stored body, so the body is
    // copied.
    data[0] = 'q';
    ASSERT_EQ(Q9MsgGetBody(m.get(), &p, &size), 0u);
    EXPECT_EQ(size, 3u);
    // STREQ works on the 3 unterminated bytes only because the stored body ends in a zero beyond
    // its reported size.
    EXPECT_STREQ(static_cast<const char*>(p), "xyz");
    // A null pointer is allowed when the size is 0, unlike the null pointer with size 5 below.
    EXPECT_EQ(Q9MsgSetBody(m.get(), nullptr, 0), 0u);
}

TEST(Q9MQMessage, BadArgumentsAndLimits)
{
    Msg m = NewMsg();
    const void* p = nullptr;
    uint32_t v = 0;
    // 2 is the status each of these calls is expected to return for a null pointer, an empty name
    // or an overlong name; freeing null returns 0.
    EXPECT_EQ(Q9MsgCreateMessage(nullptr), 2u);
    EXPECT_EQ(Q9MsgFreeMessage(nullptr), 0u);
    EXPECT_EQ(Q9MsgSetFieldStr(m.get(), "", "x"), 2u);
    // Names are limited to 255 bytes: 256 is refused, while 255 is accepted and stored as a field.
    EXPECT_EQ(Q9MsgSetFieldStr(m.get(), std::string(256, 'n').c_str(), "x"), 2u);
    EXPECT_EQ(Q9MsgSetFieldStr(m.get(), std::string(255, 'n').c_str(), "x"), 0u);
    EXPECT_EQ(Q9MsgSetFieldStr(m.get(), "a", nullptr), 2u);
    EXPECT_EQ(Q9MsgSetFieldStr(nullptr, "a", "x"), 2u);
    EXPECT_EQ(Q9MsgSetFieldUINT32(m.get(), nullptr, 1), 2u);
    EXPECT_EQ(Q9MsgSetBody(m.get(), nullptr, 5), 2u);
    // 64u << 20 is 67108864 bytes; a body one byte over that gives TOO_LARGE rather than 2.
    EXPECT_EQ(Q9MsgSetBody(m.get(), "x", (64u << 20) + 1), Q9MQ_E_TOO_LARGE);
    EXPECT_EQ(Q9MsgGetBody(m.get(), nullptr, nullptr), 2u);
    EXPECT_EQ(Q9MsgGetBinaryField(m.get(), "a", nullptr, nullptr), 2u);
    EXPECT_EQ(Q9MsgGetBinaryField(m.get(), nullptr, &p, nullptr), 2u);
    EXPECT_EQ(Q9MsgCopyFieldUINT32(m.get(), "a", nullptr), 2u);
    // With the 255-byte name from above already stored, f1 to f1023 bring the count to 1024
    // fields, so the next new name is refused.
    for (int i = 1; i < 1024; ++i)
        ASSERT_EQ(Q9MsgSetFieldUINT32(m.get(), ("f" + std::to_string(i)).c_str(), i), 0u);
    EXPECT_EQ(Q9MsgSetFieldUINT32(m.get(), "one-too-many", 1), Q9MQ_E_TOO_LARGE);
    // The field cap applies only to new names; an existing name can still be overwritten at the
    // cap.
    EXPECT_EQ(Q9MsgSetFieldUINT32(m.get(), "f5", 50), 0u); // replacing still works
    EXPECT_EQ(Q9MsgCopyFieldUINT32(m.get(), "f5", &v), 0u);
    EXPECT_EQ(v, 50u);
}

TEST(Q9MQWire, MessageRoundTripThroughAFrameFedByteByByte)
{
    Q9MsgImpl m;
    m.SetText("Q9_To", "ROOT.tq4go_srv");
    m.SetUInt32("Q9_Type", 110);
    const uint8_t bin[] = {0, 1, 0, 2};
    // The binary field holds raw bytes including zeros, and it comes back as exactly these 4
    // bytes.
    m.Set("raw", q9mq::FieldType::Binary, bin, sizeof bin);
    // The body is 12 bytes with a zero in the middle, so it is carried by its length and not as a
    // C string.
    m.body.Assign("packed\0bytes", 12);
    std::vector<uint8_t> bytes;
    // Each encoder appends one length-prefixed frame to bytes, so the vector ends up holding three
    // frames back to back.
    ASSERT_TRUE(q9mq::EncodeMessage(bytes, m));
    // The arguments are seq, result, login id, state and an optional text, as the decode checks
    // below show for each field.
    ASSERT_TRUE(q9mq::EncodeLoginAnswer(bytes, 9, 0, 1001, 0x20000));
    ASSERT_TRUE(q9mq::EncodeLoginAnswer(bytes, 10, 24585, 0, 0x10000, "invalid user name or password"));

    q9mq::FrameReader reader;
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t b : bytes)
    {
        // Feeding one byte at a time checks that frames are rebuilt when split at any point,
        // including inside the 4-byte length.
        reader.Feed(&b, 1);
        const uint8_t* payload = nullptr;
        uint32_t size = 0;
        // Next is drained after every byte and returns Frame only once a whole frame is buffered;
        // each payload is copied out at once.
        while (reader.Next(payload, size) == q9mq::FrameReader::Result::Frame)
            frames.emplace_back(payload, payload + size);
    }
    ASSERT_EQ(frames.size(), 3u);
    Q9MsgImpl back;
    ASSERT_TRUE(q9mq::DecodeMessage(frames[0].data(), frames[0].size(), back));
    ASSERT_EQ(back.fields.size(), 3u);
    std::string to;
    uint32_t type = 0;
    EXPECT_TRUE(back.GetText("Q9_To", to));
    EXPECT_EQ(to, "ROOT.tq4go_srv");
    EXPECT_TRUE(back.GetUInt32("Q9_Type", type));
    EXPECT_EQ(type, 110u);
    EXPECT_EQ(back.Find("raw")->value.View(), std::string_view(reinterpret_cast<const char*>(bin), 4));
    EXPECT_EQ(back.body.View(), std::string_view("packed\0bytes", 12));
    q9mq::ControlFrame answer;
    ASSERT_TRUE(q9mq::DecodeControl(frames[1].data(), frames[1].size(), answer));
    EXPECT_EQ(answer.kind, q9mq::FrameKind::LoginAnswer);
    EXPECT_EQ(answer.seq, 9u);
    EXPECT_EQ(answer.loginId, 1001u);
    EXPECT_EQ(answer.state, 0x20000u);
    // An answer encoded without text decodes to an empty string.
    EXPECT_EQ(answer.text, "");
    q9mq::ControlFrame refusal;
    ASSERT_TRUE(q9mq::DecodeControl(frames[2].data(), frames[2].size(), refusal));
    EXPECT_EQ(refusal.seq, 10u);
    EXPECT_EQ(refusal.result, 24585u);
    EXPECT_EQ(refusal.text, "invalid user name or password");
}

TEST(Q9MQWire, LoginAnswerTextIsBoundedAndRequired)
{
    std::vector<uint8_t> bytes;
    // kMaxControlText is the longest text allowed; one more character makes the encoder fail and
    // leaves bytes untouched.
    EXPECT_FALSE(q9mq::EncodeLoginAnswer(bytes, 1, 24585, 0, 0x10000, std::string(q9mq::kMaxControlText + 1, 'r')));
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(q9mq::EncodeLoginAnswer(bytes, 1, 24585, 0, 0x10000, std::string(q9mq::kMaxControlText, 'r')));
    q9mq::ControlFrame f;
    // The +4 and -4 skip the little-endian length prefix, so DecodeControl sees only the payload.
    EXPECT_TRUE(q9mq::DecodeControl(bytes.data() + 4, bytes.size() - 4, f));
    // Without its text (length and bytes) the answer is malformed.
    bytes.clear();
    ASSERT_TRUE(q9mq::EncodeLoginAnswer(bytes, 1, 0, 7, 0x20000));
    // With an empty text the frame ends in its 4-byte text length; size - 8 drops both the prefix
    // and that length.
    EXPECT_FALSE(q9mq::DecodeControl(bytes.data() + 4, bytes.size() - 8, f));
}

TEST(Q9MQWire, FrameLengthsAreCheckedBeforeAnythingIsRead)
{
    // A length of 0, or anything above 64u << 20 (67108864), is refused as soon as the prefix is
    // complete; the limit itself waits for the payload.
    const struct
    {
        uint32_t length;
        q9mq::FrameReader::Result result;
    } cases[] = {
        {0, q9mq::FrameReader::Result::Malformed},
        {64u << 20, q9mq::FrameReader::Result::NeedMore}, // the limit itself is allowed
        {(64u << 20) + 1, q9mq::FrameReader::Result::Malformed},
        {0xFFFFFFFFu, q9mq::FrameReader::Result::Malformed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        q9mq::FrameReader reader;
        const uint8_t head[4] = {static_cast<uint8_t>(c.length), static_cast<uint8_t>(c.length >> 8),
                                 static_cast<uint8_t>(c.length >> 16), static_cast<uint8_t>(c.length >> 24)};
        // Three bytes are not a full prefix, so every case first gives NeedMore.
        reader.Feed(head, 3);
        const uint8_t* payload = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(reader.Next(payload, size), q9mq::FrameReader::Result::NeedMore);
        reader.Feed(head + 3, 1);
        EXPECT_EQ(reader.Next(payload, size), c.result);
        // Malformed stays malformed.
        reader.Feed(head, 4);
        EXPECT_EQ(reader.Next(payload, size), c.result);
    }
}

TEST(Q9MQWire, MalformedMessagesAreRefused)
{
    Q9MsgImpl good;
    good.SetText("A", "x");
    good.SetUInt32("B", 1);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(q9mq::EncodeMessage(frame, good));
    // This drops the 4-byte frame prefix; the case offsets below index this payload.
    const std::vector<uint8_t> payload(frame.begin() + 4, frame.end());
    // Layout: kind, count(4), [type, nameLen, 'A', len(4), 'x', 0], [type, nameLen, 'B', len(4), v(4)], bodyLen(4)
    Q9MsgImpl out;
    ASSERT_TRUE(q9mq::DecodeMessage(payload.data(), payload.size(), out));
    struct Case
    {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offsets follow the layout: 0 kind, 1-4 count, 5 type of A, 6 its name length, 7 'A', 8-11
    // length, 12 'x', 13 NUL, 14 type of B, 15 name length, 16 'B', 17-20 length, 21-24 value,
    // 25-28 body length, for 29 bytes in all.
    const Case cases[] = {
        {"unknown field type", 5, 9},   {"empty name", 6, 0},
        {"duplicate name", 16, 'A'},    {"text without NUL", 13, 'y'},
        {"text with two NULs", 12, 0},  {"u32 of 5 bytes", 17, 5},
        {"field count too high", 1, 3}, {"body longer than the frame", 25, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = payload;
        ASSERT_LT(c.at, bad.size());
        // Each case changes a single byte; for example, count byte 1 set to 3 makes the decoder
        // take the body length as a third field, and byte 25 set to 1 claims a body byte the frame
        // lacks.
        bad[c.at] = c.value;
        EXPECT_FALSE(q9mq::DecodeMessage(bad.data(), bad.size(), out));
    }
    std::vector<uint8_t> longer = payload;
    // One byte past the encoded body is refused, so the payload must end exactly at the body.
    longer.push_back(0);
    EXPECT_FALSE(q9mq::DecodeMessage(longer.data(), longer.size(), out));
    // Every shorter prefix, from 1 to 28 bytes, is refused too.
    for (size_t cut = 1; cut < payload.size(); ++cut)
        EXPECT_FALSE(q9mq::DecodeMessage(payload.data(), cut, out)) << cut;
    // The count bytes 0x01 0x04 read little-endian as 0x401, which is 1025, one past the
    // 1024-field cap, and no field data follows them.
    const uint8_t tooMany[] = {7, 0x01, 0x04, 0, 0}; // 1025 fields
    EXPECT_FALSE(q9mq::DecodeMessage(tooMany, sizeof tooMany, out));
}
