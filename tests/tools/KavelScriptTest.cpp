// The kavelctl script language: what each line form becomes, and the lines
// that are refused with the reason and the line number.
#include <gtest/gtest.h>

#include "platform/com/Variant.h"
#include "tools/kavelctl/KavelScript.h"

namespace
{

using kavelctl::Arg;
using kavelctl::Expectation;
using kavelctl::ParseScript;
using kavelctl::ScriptError;
using kavelctl::Statement;

// Parses a one-line script and expects it to succeed with exactly one statement; the first error's
// message is added to the failure report, and an empty Statement is returned when nothing was
// parsed, so the caller's checks fail instead of indexing an empty vector.
Statement ParseOne(const std::string& line)
{
    std::vector<Statement> statements;
    std::vector<ScriptError> errors;
    EXPECT_TRUE(ParseScript(line, &statements, &errors)) << line << ": " << (errors.empty() ? "" : errors[0].message);
    EXPECT_EQ(statements.size(), 1u) << line;
    return statements.empty() ? Statement{} : statements[0];
}

// Each case gives the kind and the target, object and member fields expected, with the number of
// values and columns; an empty string means the field stays empty. A property read such as "x =
// o.Code" parses as a Call with target x, object o and member Code, while "o.Code = ..." is a
// PropertyPut whose value is its one argument.
TEST(KavelScriptTest, LineForms)
{
    const struct
    {
        // The last two cases show that '#' starts a comment only outside quotes, and that leading
        // blanks are skipped.
        const char* line;
        Statement::Kind kind;
        const char* target;
        const char* object;
        const char* member;
        // A typed value such as ui1:2 counts as one argument, so the GetOrders case has 4.
        size_t args;
        // Names after '|': 3 for "GetClientGOsAll | ClientID Instr GO". A print keeps its variable
        // in target and takes columns the same way.
        size_t columns;
    } cases[] = {
        {"CalcGO \"C1\" \"F1\"", Statement::Call, "", "", "CalcGO", 2, 0},
        {"DeInit", Statement::Call, "", "", "DeInit", 0, 0},
        {"go = GetClientGO", Statement::Call, "go", "", "GetClientGO", 0, 0},
        {"x = o.Code", Statement::Call, "x", "o", "Code", 0, 0},
        {"o.Code = \"F1\"", Statement::PropertyPut, "", "o", "Code", 1, 0},
        {"o.Quantity = 5", Statement::PropertyPut, "", "o", "Quantity", 1, 0},
        {"n = 5", Statement::Assign, "n", "", "", 1, 0},
        {"s = \"text\"", Statement::Assign, "s", "", "", 1, 0},
        {"copy = $other", Statement::Assign, "copy", "", "", 1, 0},
        {"flag = true", Statement::Assign, "flag", "", "", 1, 0},
        {"new o = tq4ls_dll.COleOrder.3", Statement::New, "o", "", "", 0, 0},
        {"GetClientGOsAll | ClientID Instr GO", Statement::Call, "", "", "GetClientGOsAll", 0, 3},
        {"gos = GetClientGOs \"F\" \"C\" | GO", Statement::Call, "gos", "", "GetClientGOs", 2, 1},
        {"pump 250", Statement::Pump, "", "", "", 0, 0},
        {"echo \"a\" 1 $x", Statement::Echo, "", "", "", 3, 0},
        {"print $gos | GO Instr", Statement::Print, "gos", "", "", 0, 2},
        {"print $gos", Statement::Print, "gos", "", "", 0, 0},
        {"release o", Statement::Release, "o", "", "", 0, 0},
        {"  InsertOrder $o   # a comment after it", Statement::Call, "", "", "InsertOrder", 1, 0},
        {"GetOrders \"I\" \"F\" \"C\" ui1:2", Statement::Call, "", "", "GetOrders", 4, 0},
        {"Clear \"a#b\" # the first # is inside the quotes", Statement::Call, "", "", "Clear", 1, 0},
    };
    for (const auto& c : cases)
    {
        const Statement s = ParseOne(c.line);
        EXPECT_EQ(s.kind, c.kind) << c.line;
        EXPECT_EQ(s.target, c.target) << c.line;
        EXPECT_EQ(s.object, c.object) << c.line;
        EXPECT_EQ(s.member, c.member) << c.line;
        EXPECT_EQ(s.args.size(), c.args) << c.line;
        EXPECT_EQ(s.columns.size(), c.columns) << c.line;
        EXPECT_EQ(s.line, 1) << c.line;
    }
    // The ProgID after '=' is kept whole, dots and trailing number included.
    EXPECT_EQ(ParseOne("new o = tq4ls_dll.COleOrder.3").progId, "tq4ls_dll.COleOrder.3");
    EXPECT_EQ(ParseOne("pump 250").milliseconds, 250u);
    // source is the statement as written, without the leading blanks, the trailing blanks or the
    // comment. The runner echoes this text before each result.
    EXPECT_EQ(ParseOne("  InsertOrder $o   # a comment after it").source, "InsertOrder $o");
}

TEST(KavelScriptTest, ArgumentKinds)
{
    const Statement s = ParseOne("M \"a \\\"q\\\" \\\\ \\n\" $v ${w} -42 9000000000 1.5 -2e3 true false nothing empty "
                                 "null i8:7 ui1:$v date:\"2025-06-19\"");
    ASSERT_EQ(s.args.size(), 15u);
    EXPECT_EQ(s.args[0].kind, Arg::Text);
    EXPECT_EQ(s.args[0].text, "a \"q\" \\ \n");
    EXPECT_EQ(s.args[1].kind, Arg::Variable);
    EXPECT_EQ(s.args[1].text, "v");
    EXPECT_EQ(s.args[2].text, "w");
    EXPECT_EQ(s.args[3].kind, Arg::Integer);
    EXPECT_EQ(s.args[3].integer, -42);
    EXPECT_EQ(s.args[4].integer, 9000000000LL);
    EXPECT_EQ(s.args[5].kind, Arg::Real);
    EXPECT_EQ(s.args[5].real, 1.5);
    EXPECT_EQ(s.args[6].real, -2000.0);
    EXPECT_EQ(s.args[7].kind, Arg::Bool);
    EXPECT_TRUE(s.args[7].boolean);
    EXPECT_FALSE(s.args[8].boolean);
    EXPECT_EQ(s.args[9].kind, Arg::Nothing);
    EXPECT_EQ(s.args[10].kind, Arg::Empty);
    EXPECT_EQ(s.args[11].kind, Arg::Null);
    // A type prefix sets convertTo and leaves kind to the value after the colon: i8:7 stays
    // Integer, ui1:$v stays Variable, and the dated text stays Text.
    EXPECT_EQ(s.args[12].kind, Arg::Integer);
    EXPECT_EQ(s.args[12].convertTo, VT_I8);
    EXPECT_EQ(s.args[13].kind, Arg::Variable);
    EXPECT_EQ(s.args[13].convertTo, VT_UI1);
    EXPECT_EQ(s.args[14].kind, Arg::Text);
    EXPECT_EQ(s.args[14].convertTo, VT_DATE);
}

TEST(KavelScriptTest, ExpectAttachesToTheStatementBefore)
{
    std::vector<Statement> st;
    std::vector<ScriptError> errors;
    ASSERT_TRUE(ParseScript("A\nexpect E_FAIL \"why\"\n\n# comment\nB\nC\nexpect 0x80020009\nnew o = P.1\nexpect any\n"
                            "o.X = 1\nexpect failure\n",
                            &st, &errors));
    ASSERT_EQ(st.size(), 5u);
    EXPECT_EQ(st[0].expect.kind, Expectation::Exactly);
    EXPECT_EQ(st[0].expect.result, E_FAIL);
    // The quoted text after the result sets hasText as well as text.
    EXPECT_TRUE(st[0].expect.hasText);
    EXPECT_EQ(st[0].expect.text, "why");
    EXPECT_EQ(st[1].line, 5);
    // A statement with no expect after it requires success.
    EXPECT_EQ(st[1].expect.kind, Expectation::Success) << "the default";
    // The hexadecimal form gives the same HRESULT as its name.
    EXPECT_EQ(st[2].expect.result, DISP_E_EXCEPTION);
    EXPECT_EQ(st[3].expect.kind, Expectation::Any);
    EXPECT_EQ(st[4].expect.kind, Expectation::Failure);
}

// usesPassword is set both for a $PASSWORD argument and for a reference inside a quoted text. "$$"
// is an escaped dollar sign, so "$$PASSWORD" is literal text. A name runs on through letters and
// underscores, so $PASSWORD_FILE is a different variable.
TEST(KavelScriptTest, PasswordUseIsMarked)
{
    EXPECT_TRUE(ParseOne("Init \"i\" \"u\" $PASSWORD").usesPassword);
    EXPECT_TRUE(ParseOne("Init \"i\" \"u\" \"pw=${PASSWORD}\"").usesPassword);
    EXPECT_FALSE(ParseOne("Init \"i\" \"u\" \"$$PASSWORD\"").usesPassword) << "$$ is a plain dollar";
    EXPECT_FALSE(ParseOne("Init \"i\" \"u\" $PASSWORD_FILE").usesPassword);
}

// Each script must be refused. Its first error must carry the script line it came from and a
// message that contains the fragment given. An expect after echo counts as following no call, and
// "A | " has a bar with no names after it.
TEST(KavelScriptTest, RefusedLines)
{
    const struct
    {
        const char* script;
        int line;
        const char* message;
    } cases[] = {
        {"Clear \"open", 1, "without its closing quote"},
        {"Clear \"bad \\q\"", 1, "unknown escape"},
        {"Clear \"a\"b", 1, "right after a closing quote"},
        {"Clear x\"a\"", 1, "a quote right after"},
        {"Clear word", 1, "is no value (a text needs double quotes)"},
        {"Clear $1x", 1, "is no variable name"},
        {"Clear zz:\"a\"", 1, "unknown type 'zz'"},
        {"Clear i8:", 1, "no value after 'i8:'"},
        {"\"text\"", 1, "starts with a statement or a member name"},
        {"a.b.c", 1, "is no method or property name"},
        {"expect S_OK", 1, "follows no call"},
        {"A\nexpect S_OK\nexpect S_OK", 3, "a second expect"},
        {"A\necho 1\nexpect S_OK", 3, "follows no call"},
        {"A\nexpect S_MAYBE", 2, "unknown result 'S_MAYBE'"},
        {"A\nexpect", 2, "expect RESULT"},
        {"A\nexpect S_OK text", 2, "expect RESULT"},
        {"new o", 1, "new NAME = PROGID"},
        {"new 1o = P.1", 1, "is no variable name"},
        {"pump", 1, "pump MS"},
        {"pump -1", 1, "pump MS"},
        {"pump soon", 1, "pump MS"},
        {"print x", 1, "print $NAME"},
        {"print $x y", 1, "print $NAME"},
        {"print $PASSWORD", 1, "never printed"},
        {"release", 1, "release NAME"},
        {"PASSWORD = \"x\"", 1, "cannot be set"},
        {"PASSWORD = GetIt", 1, "cannot be set"},
        {"x =", 1, "nothing after '='"},
        {"o.P = 1 2", 1, "one value"},
        {"x = 1 2", 1, "one value"},
        {"A | ", 1, "no column names"},
        {"A | \"col\"", 1, "no property name for a column"},
        {"echo 1 | A", 1, "only follows a call or print"},
        {"A\n\xff\xfe", 2, "not UTF-8"},
    };
    for (const auto& c : cases)
    {
        std::vector<Statement> st;
        std::vector<ScriptError> errors;
        // ParseScript returns false whenever it reports any error.
        EXPECT_FALSE(ParseScript(c.script, &st, &errors)) << c.script;
        ASSERT_FALSE(errors.empty()) << c.script;
        EXPECT_EQ(errors[0].line, c.line) << c.script;
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << c.script << ": " << errors[0].message;
    }
}

TEST(KavelScriptTest, EveryWrongLineIsReported)
{
    std::vector<Statement> st;
    std::vector<ScriptError> errors;
    EXPECT_FALSE(ParseScript("A\nB \"x\nC\nD word\n", &st, &errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].line, 4);
}

// ExpandText replaces each $NAME or ${NAME} through lookup. On success out holds the result; on
// failure it returns false and failed holds what could not be expanded, as the cases list.
// "$A-$B_2" shows that '-' ends a name while digits and '_' continue one, and "$$" yields a single
// '$'.
TEST(KavelScriptTest, TextReferencesExpand)
{
    // Knows only A and B_2; any other name returns false, which makes ExpandText fail.
    const auto lookup = [](const std::string& name, std::string* value) {
        if (name == "A")
            *value = "alpha";
        else if (name == "B_2")
            *value = "beta";
        else
            return false;
        return true;
    };
    const struct
    {
        const char* text;
        bool ok;
        const char* out;
    } cases[] = {
        {"plain", true, "plain"},  {"$A", true, "alpha"},
        {"${A}x", true, "alphax"}, {"$A-$B_2", true, "alpha-beta"},
        {"$$A", true, "$A"},       {"cost $$5", true, "cost $5"},
        {"$C", false, "C"},        {"${A", false, "${A"},
        {"$ A", false, "$"},       {"${1}", false, "$1"},
    };
    for (const auto& c : cases)
    {
        std::string out, failed;
        EXPECT_EQ(kavelctl::ExpandText(c.text, lookup, &out, &failed), c.ok) << c.text;
        // Compares out on expected success and failed on expected failure.
        EXPECT_EQ(c.ok ? out : failed, c.out) << c.text;
    }
}

TEST(KavelScriptTest, ResultNames)
{
    // Each name must read to a value that HResultName turns back into the same name.
    for (const char* name : {"S_OK", "S_FALSE", "E_FAIL", "E_NOTIMPL", "E_POINTER", "E_INVALIDARG", "E_OUTOFMEMORY",
                             "DISP_E_EXCEPTION", "DISP_E_UNKNOWNNAME", "CO_E_CLASSSTRING"})
    {
        // Starts at a value different from every listed result, so the round trip checks what
        // HResultFromName wrote.
        HRESULT hr = 0x12345;
        ASSERT_TRUE(kavelctl::HResultFromName(name, &hr)) << name;
        EXPECT_EQ(kavelctl::HResultName(hr), name);
    }
    HRESULT hr = 0;
    // The hexadecimal form needs exactly eight digits after 0x: seven are refused, as are non-hex
    // digits. Names are case-sensitive, so "s_ok" is refused.
    EXPECT_TRUE(kavelctl::HResultFromName("0x8000FFFF", &hr));
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_FALSE(kavelctl::HResultFromName("0x8000FFF", &hr));
    EXPECT_FALSE(kavelctl::HResultFromName("0xZZZZZZZZ", &hr));
    EXPECT_FALSE(kavelctl::HResultFromName("s_ok", &hr));
}

} // namespace
