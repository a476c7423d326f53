// Users file and login texts of the router: strict parsing, errors that never
// quote a value.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/q9mq/router/Q9MQUsers.h"

TEST(Q9MQUsers, GoodFile)
{
    std::map<std::string, std::string> users;
    const char text[] = "# desk users\r\n"
                        "USERNAME=trader;PASSWORD=s3cret\r\n"
                        "\n"
                        "PASSWORD=a=b=c;USERNAME=\xD4\xE8\xF0\xEC\xE0\n"
                        "USERNAME=last;PASSWORD=x";
    // Keys may come in either order, a password keeps everything after the first '=' (a=b=c), the
    // name is stored as its raw bytes, and the last line needs no line end; comment and blank
    // lines are passed over.
    ASSERT_EQ(q9mq::ParseUsers(text, users), "");
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users["trader"], "s3cret");
    EXPECT_EQ(users["\xD4\xE8\xF0\xEC\xE0"], "a=b=c");
    EXPECT_EQ(users["last"], "x");
}

TEST(Q9MQUsers, BadLinesAreRefusedWithTheirNumber)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"USERNAME=a;PASSWORD=p1;PASSWORD=p2", "line 1: duplicate key PASSWORD"},
        {"USERNAME=a;USERNAME=b;PASSWORD=p1", "line 1: duplicate key USERNAME"},
        {"#\nUSERNAME=a;PASSWORD=p1;ROLE=admin", "line 2: unknown key"},
        {"USERNAME=a;password=p1", "line 1: unknown key"},
        {"USERNAME=a", "line 1: missing PASSWORD"},
        {"PASSWORD=p1", "line 1: missing USERNAME"},
        {"USERNAME=a;PASSWORD=", "line 1: empty PASSWORD"},
        {"USERNAME=;PASSWORD=p1", "line 1: empty USERNAME"},
        {"USERNAME=a;PASSWORD=p1;", "line 1: an empty part"},
        {" USERNAME=a;PASSWORD=p1", "line 1: unknown key"},
        {"USERNAME=a;p1", "line 1: a part without '='"},
        {"USERNAME=a;PASSWORD=p1\nUSERNAME=a;PASSWORD=p2", "line 2: user named twice"},
    };
    // Keys are case-sensitive and untrimmed, so "password" and a leading space give unknown key; a
    // trailing ';' makes an empty part, and the same user on two lines is refused on the second
    // line.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Every error empties the map, including the stale entry, and no error text contains the
        // password p1.
        std::map<std::string, std::string> users{{"stale", "x"}};
        const std::string error = q9mq::ParseUsers(c.text, users);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(users.empty());
        EXPECT_EQ(error.find("p1"), std::string::npos);
    }
}

TEST(Q9MQUsers, FileErrorsNameTheFile)
{
    std::map<std::string, std::string> users;
    // A file that cannot be opened is reported with its path.
    EXPECT_NE(q9mq::LoadUsersFile("/nonexistent/users.txt", users).find("cannot open /nonexistent/users.txt"),
              std::string::npos);
    const std::string path = ::testing::TempDir() + "q9mq_users_test.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("USERNAME=u;PASSWORD=topsecret;PASSWORD=topsecret\n", f);
    std::fclose(f);
    const std::string error = q9mq::LoadUsersFile(path, users);
    // Parse errors from a file are prefixed with the file path and ": ".
    EXPECT_EQ(error, path + ": line 1: duplicate key PASSWORD");
    std::remove(path.c_str());
}

TEST(Q9MQUsers, SecretsCompareWhole)
{
    // Secrets are equal only when the whole text matches: a longer or shorter secret, or one
    // differing in its last byte, compares false.
    EXPECT_TRUE(q9mq::SecretEquals("abc", "abc"));
    EXPECT_FALSE(q9mq::SecretEquals("abc", "abd"));
    EXPECT_FALSE(q9mq::SecretEquals("abc", "abcd"));
    EXPECT_FALSE(q9mq::SecretEquals("", "a"));
}
