#pragma once

#include <cstddef>

namespace xml_dom
{

// Token kinds of the scanner.
enum XmlTokenKind : unsigned
{
    XTK_END = 0,           // end of text
    XTK_BLANKS = 1,        // blank run
    XTK_NAME = 2,          // name inside a tag
    XTK_VALUE_TEXT = 3,    // attribute value text up to '&' or the closing quote
    XTK_CHAR_DATA = 4,     // character data
    XTK_CDATA = 5,         // content of a CDATA section
    XTK_COMMENT = 6,       // content of a comment
    XTK_PI_TARGET = 7,     // processing-instruction target
    XTK_PI_DATA = 8,       // processing-instruction data
    XTK_CHAR_REF = 9,      // character reference (text after "&#", no ';')
    XTK_ENTITY_REF = 10,   // entity reference (name after '&', no ';')
    XTK_XML_DECL = 11,     // "<?xml" in any case
    XTK_PI_OPEN = 12,      // "<?"
    XTK_PI_CLOSE = 13,     // "?>"
    XTK_TAG_OPEN = 14,     // "<"
    XTK_TAG_CLOSE = 15,    // ">"
    XTK_END_TAG_OPEN = 16, // "</"
    XTK_EMPTY_CLOSE = 17,  // "/>"
    XTK_EQUALS = 18,       // "="
    XTK_QUOTE_OPEN = 19,   // opening quote
    XTK_QUOTE_CLOSE = 20,  // closing quote
    XTK_NONE = 0xFFFF      // no token scanned yet
};

struct XmlToken
{
    unsigned kind;
    const char* start;
    size_t length;
};

// Cuts a NUL-terminated 8-bit text into tokens in place (nothing is copied:
// a token points into the text). A deterministic automaton of 37 states over
// 32 character classes; it keeps the line and column of its position for
// error messages. The text is not owned and must outlive the scanner.
//
// Failures: 601 (byte the state does not accept) with line and column, 602
// (end of text inside a comment, CDATA, quoted value, PI data or during a raw
// search) without position, 701 for a second push-back (with position) or a
// raw skip during a raw read (without).
class XmlScanner
{
public:
    XmlScanner();
    virtual ~XmlScanner();
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    void Reset(const char* text);

    // The next token; stays valid until the next call.
    XmlToken* NextToken();
    // The current token is returned again by the next NextToken.
    void PushBack();

    // Copies the raw content of the current element `name` (the scanner stands
    // after its start tag) in pieces of at most `count` bytes into
    // buffer + offset. Returns the bytes copied, 0 when nothing is left.
    size_t ReadRaw(const char* name, char* buffer, int offset, size_t count);
    // Moves to the end tag that closes the current element `name`.
    void SkipRaw(const char* name);

    // Number of places in the whole text where "<" + name is followed by
    // '>', '/' or a blank.
    static unsigned CountStartTags(const char* text, const char* name);

    unsigned GetLine() const { return m_line; }
    unsigned GetColumn() const { return m_column; }
    // The states of the scan, as GetState reports them.
    enum EState : unsigned
    {
        kStateContent = 1,            // between markup
        kStateContentBlanks = 2,      // blank run in content
        kStateLt = 3,                 // after '<'
        kStateLtQuest = 4,            // after "<?"
        kStateLtQuestX = 5,           // after "<?x"
        kStateLtQuestXm = 6,          // after "<?xm"
        kStateCharData = 7,           // character data
        kStateContentAmp = 8,         // after '&' in content
        kStateContentHash = 9,        // after "&#" in content
        kStateContentRef = 10,        // reference name in content
        kStateLtExcl = 11,            // after "<!"
        kStateLtExclMinus = 12,       // after "<!-"
        kStateComment = 13,           // comment
        kStateCommentMinus = 14,      // comment after '-'
        kStateCommentMinusMinus = 15, // comment after "--"
        kStateLtExclBracket = 16,     // after "<![": "CDATA[" must follow
        kStateCData = 17,             // CDATA content
        kStateCDataBracket = 18,      // CDATA after ']'
        kStateCDataBrackets = 19,     // CDATA after "]]"
        kStateTag = 20,               // inside a tag
        kStateTagBlanks = 21,         // blank run in a tag
        kStateTagSlash = 22,          // after '/' in a tag
        kStateTagQuest = 23,          // after '?' in a tag
        kStateSqValue = 24,           // value in single quotes
        kStateSqAmp = 25,             // after '&' in single quotes
        kStateSqHash = 26,            // after "&#" in single quotes
        kStateSqRef = 27,             // reference in single quotes
        kStateDqValue = 28,           // value in double quotes
        kStateDqAmp = 29,             // after '&' in double quotes
        kStateDqHash = 30,            // after "&#" in double quotes
        kStateDqRef = 31,             // reference in double quotes
        kStateTagName = 32,           // name inside a tag
        kStatePiTargetStart = 33,     // processing-instruction target start
        kStatePiTarget = 34,          // processing-instruction target
        kStatePiData = 35,            // processing-instruction data
        kStatePiQuest = 36,           // '?' closing a processing instruction
        kStateQuoteClose = 37,        // closing quote after value text
    };

    unsigned GetState() const { return m_state; }
    const char* GetPosition() const { return m_position; }

    static unsigned CharClass(unsigned char c);

private:
    enum
    {
        kStateRaw = 64
    };

    const char* FindRawEnd(const char* name);
    void Consume();
    [[noreturn]] void BadToken();
    [[noreturn]] void UnexpectedEnd();

    const char* m_text;
    const char* m_rawEnd;
    const char* m_position;
    const char* m_mark;
    unsigned m_line;
    unsigned m_column;
    unsigned m_state;
    XmlToken* m_current;
    XmlToken* m_pushedBack;
    XmlToken m_token;
};

} // namespace xml_dom
