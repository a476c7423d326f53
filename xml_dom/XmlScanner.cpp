#include "xml_dom/XmlScanner.h"

#include "xml_dom/DOMException.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace xml_dom
{

namespace
{

// Character classes.
enum : unsigned
{
    C_END = 0,
    C_BLANK = 1,
    C_LETTER = 2,
    C_DIGIT = 3,
    C_EXCL = 4,
    C_QUEST = 5,
    C_DQUOTE = 6,
    C_SQUOTE = 7,
    C_AMP = 8,
    C_LPAREN = 9,
    C_RPAREN = 10,
    C_STAR = 11,
    C_PLUS = 12,
    C_COMMA = 13,
    C_MINUS = 14,
    C_DOT = 15,
    C_SLASH = 16,
    C_COLON = 17,
    C_SEMI = 18,
    C_LT = 19,
    C_EQ = 20,
    C_GT = 21,
    C_AT = 22,
    C_LBRACKET = 23,
    C_RBRACKET = 24,
    C_LBRACE = 25,
    C_RBRACE = 26,
    C_BAR = 27,
    C_TILDE = 28,
    C_UNDERSCORE = 29,
    C_HASH = 30,
    C_OTHER = 31
};

constexpr std::array<unsigned char, 256> MakeClassTable()
{
    std::array<unsigned char, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = C_OTHER;
    t[0] = C_END;
    for (unsigned char c : {0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
        t[c] = C_BLANK;
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        t[c] = C_LETTER;
    for (unsigned c = 'a'; c <= 'z'; ++c)
        t[c] = C_LETTER;
    t[0x7F] = C_LETTER;
    t[0xA8] = C_LETTER; // Cyrillic capital IO
    t[0xB8] = C_LETTER; // Cyrillic small io
    for (unsigned c = 0xC0; c <= 0xFF; ++c)
        t[c] = C_LETTER;
    for (unsigned c = '0'; c <= '9'; ++c)
        t[c] = C_DIGIT;
    const char punct[] = "!?\"'&()*+,-./:;<=>@[]{}|~_#";
    for (unsigned i = 0; punct[i] != '\0'; ++i)
        t[static_cast<unsigned char>(punct[i])] = static_cast<unsigned char>(C_EXCL + i);
    return t;
}

constexpr std::array<unsigned char, 256> kClass = MakeClassTable();

static_assert(kClass['#'] == C_HASH && kClass['_'] == C_UNDERSCORE && kClass['<'] == C_LT);

inline bool IsHexDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

inline bool IsNameChar(unsigned cls)
{
    return cls == C_LETTER || cls == C_DIGIT || cls == C_DOT || cls == C_COLON || cls == C_UNDERSCORE;
}

// True when the start tag whose name ends at p closes itself with "/>".
// Quoted attribute values are passed over. A tag cut short counts as closed:
// by the end of the text (the search that asks then runs into the end
// anyway), or by a '<', which no well-formed tag holds (a value writes it
// "&lt;"). Stopping at the next '<' keeps the walks of the nested tags of one
// search apart, so that together they read each byte once.
bool StartTagIsEmpty(const char* p)
{
    char quote = 0;
    for (; *p != '\0' && *p != '<'; ++p)
    {
        if (quote != 0)
        {
            if (*p == quote)
                quote = 0;
        }
        else if (*p == '"' || *p == '\'')
        {
            quote = *p;
        }
        else if (*p == '>')
        {
            return p[-1] == '/';
        }
    }
    return true;
}

// True when the n bytes at p are the name's; compares up to the first
// difference, and so never past the end of the text.
bool NameAt(const char* p, const char* name, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (p[i] != name[i])
            return false;
    }
    return true;
}

} // namespace

unsigned XmlScanner::CharClass(unsigned char c)
{
    return kClass[c];
}

XmlScanner::XmlScanner()
    : m_text(""), m_rawEnd(nullptr), m_position(m_text), m_mark(nullptr), m_line(1), m_column(1),
      m_state(kStateContent), m_current(&m_token), m_pushedBack(nullptr), m_token{XTK_NONE, nullptr, 0}
{
}

XmlScanner::~XmlScanner() = default;

void XmlScanner::Reset(const char* text)
{
    m_text = text ? text : "";
    m_position = m_text;
    m_line = 1;
    m_column = 1;
    m_state = kStateContent;
    m_rawEnd = nullptr;
    m_mark = nullptr;
    m_pushedBack = nullptr;
    m_current = &m_token;
}

void XmlScanner::BadToken()
{
    ThrowDOMException(601, m_line, m_column);
}

void XmlScanner::UnexpectedEnd()
{
    ThrowDOMException(602);
}

// Consumes the byte at the position; in the content and tag states a newline
// starts a new line, so that the first byte of a line has column 1.
inline void XmlScanner::Consume()
{
    if (*m_position == '\n')
    {
        switch (m_state)
        {
        case kStateContent:
        case kStateContentBlanks:
        case kStateCharData:
        case kStateTag:
        case kStateTagBlanks:
            ++m_line;
            m_column = 0;
            break;
        default:
            break;
        }
    }
    ++m_position;
    ++m_column;
}

XmlToken* XmlScanner::NextToken()
{
    if (m_pushedBack != nullptr)
    {
        m_current = m_pushedBack;
        m_pushedBack = nullptr;
        return m_current;
    }
    m_current = &m_token;
    XmlToken& t = m_token;
    t.start = m_position;
    if (m_state < kStateContent || m_state > kStateQuoteClose)
        BadToken();

    // Ends the call with a token of `kind`; the scan goes on in `next`.
    auto emit = [&](unsigned kind, unsigned next) -> XmlToken* {
        t.kind = kind;
        t.length = static_cast<size_t>(m_position - t.start);
        m_state = next;
        return &t;
    };
    auto go = [&](unsigned next) {
        Consume();
        m_state = next;
    };

    for (;;)
    {
        const unsigned char c = static_cast<unsigned char>(*m_position);
        const unsigned cls = kClass[c];
        switch (m_state)
        {
        case kStateContent: // between markup
            if (cls == C_END)
                return emit(XTK_END, kStateContent);
            if (cls == C_BLANK)
                go(kStateContentBlanks);
            else if (cls == C_AMP)
                go(kStateContentAmp);
            else if (cls == C_LT)
                go(kStateLt);
            else
                go(kStateCharData);
            break;
        case kStateContentBlanks: // blank run in content
            if (cls == C_END)
                return emit(XTK_BLANKS, kStateContent);
            if (cls == C_BLANK)
                go(kStateContentBlanks);
            else if (cls == C_AMP)
            {
                emit(XTK_CHAR_DATA, kStateContentAmp);
                Consume();
                return &t;
            }
            else if (cls == C_LT)
                return emit(XTK_BLANKS, kStateContent);
            else
                go(kStateCharData);
            break;
        case kStateLt: // after '<'
            if (cls == C_EXCL)
                go(kStateLtExcl);
            else if (cls == C_QUEST)
                go(kStateLtQuest);
            else if (cls == C_SLASH)
            {
                Consume();
                return emit(XTK_END_TAG_OPEN, kStateTag);
            }
            else
                return emit(XTK_TAG_OPEN, kStateTag);
            break;
        case kStateLtQuest: // after "<?"
            if (c == 'x' || c == 'X')
                go(kStateLtQuestX);
            else
                return emit(XTK_PI_OPEN, kStatePiTargetStart);
            break;
        case kStateLtQuestX: // after "<?x"
            if (c == 'm' || c == 'M')
                go(kStateLtQuestXm);
            else
            {
                --m_position;
                --m_column;
                return emit(XTK_PI_OPEN, kStatePiTargetStart);
            }
            break;
        case kStateLtQuestXm: // after "<?xm"
            if (c == 'l' || c == 'L')
            {
                Consume();
                return emit(XTK_XML_DECL, kStateTag);
            }
            m_position -= 2;
            m_column -= 2;
            return emit(XTK_PI_OPEN, kStatePiTargetStart);
        case kStateCharData: // character data
            if (cls == C_END)
                return emit(XTK_CHAR_DATA, kStateContent);
            if (cls == C_AMP)
            {
                emit(XTK_CHAR_DATA, kStateContentAmp);
                Consume();
                return &t;
            }
            if (cls == C_LT)
                return emit(XTK_CHAR_DATA, kStateContent);
            go(kStateCharData);
            break;
        case kStateContentAmp: // after '&' in content
            if (cls == C_LETTER)
            {
                t.kind = XTK_ENTITY_REF;
                t.start = m_position;
                go(kStateContentRef);
            }
            else if (cls == C_HASH)
            {
                t.kind = XTK_CHAR_REF;
                go(kStateContentHash);
                t.start = m_position;
            }
            else
                BadToken();
            break;
        case kStateContentHash: // after "&#" in content
            if (IsHexDigit(c))
                go(kStateContentRef);
            else
                BadToken();
            break;
        case kStateContentRef: // reference name in content
            if (cls == C_LETTER || cls == C_DIGIT)
                go(kStateContentRef);
            else if (cls == C_SEMI)
            {
                emit(t.kind, kStateContent);
                Consume();
                m_state = kClass[static_cast<unsigned char>(*m_position)] == C_BLANK ? kStateCharData : kStateContent;
                return &t;
            }
            else
                BadToken();
            break;
        case kStateLtExcl: // after "<!"
            if (cls == C_MINUS)
                go(kStateLtExclMinus);
            else if (cls == C_LBRACKET)
                go(kStateLtExclBracket);
            else
                BadToken();
            break;
        case kStateLtExclMinus: // after "<!-"
            if (cls == C_MINUS)
            {
                go(kStateComment);
                t.start = m_position;
            }
            else
                BadToken();
            break;
        case kStateComment: // comment
            if (cls == C_END)
                UnexpectedEnd();
            go(cls == C_MINUS ? kStateCommentMinus : kStateComment);
            break;
        case kStateCommentMinus: // comment after '-'
            if (cls == C_END)
                UnexpectedEnd();
            go(cls == C_MINUS ? kStateCommentMinusMinus : kStateComment);
            break;
        case kStateCommentMinusMinus: // comment after "--"
            if (cls == C_END)
                UnexpectedEnd();
            if (cls == C_GT)
            {
                Consume();
                emit(XTK_COMMENT, kStateContent);
                t.length -= 3;
                return &t;
            }
            go(kStateComment);
            break;
        case kStateLtExclBracket: { // after "<![": "CDATA[" must follow (compared up to the NUL)
            static const char kCData[] = "CDATA[";
            for (unsigned i = 0; i < 6; ++i)
                if (m_position[i] != kCData[i])
                    BadToken();
            m_position += 5;
            m_column += 5;
            go(kStateCData);
            t.start = m_position;
            break;
        }
        case kStateCData: // CDATA content
            if (cls == C_END)
                UnexpectedEnd();
            go(cls == C_RBRACKET ? kStateCDataBracket : kStateCData);
            break;
        case kStateCDataBracket: // CDATA after ']'
            if (cls == C_END)
                UnexpectedEnd();
            go(cls == C_RBRACKET ? kStateCDataBrackets : kStateCData);
            break;
        case kStateCDataBrackets: // CDATA after "]]"
            if (cls == C_END)
                UnexpectedEnd();
            if (cls == C_GT)
            {
                Consume();
                emit(XTK_CDATA, kStateContent);
                t.length -= 3;
                return &t;
            }
            // "]]]>" ends the section too: a further ']' keeps the state.
            go(cls == C_RBRACKET ? kStateCDataBrackets : kStateCData);
            break;
        case kStateTag: // inside a tag
            switch (cls)
            {
            case C_END:
                return emit(XTK_END, kStateTag);
            case C_BLANK:
                go(kStateTagBlanks);
                break;
            case C_LETTER:
            case C_COLON:
            case C_UNDERSCORE:
                go(kStateTagName);
                break;
            case C_QUEST:
                go(kStateTagQuest);
                break;
            case C_DQUOTE:
                Consume();
                return emit(XTK_QUOTE_OPEN, kStateDqValue);
            case C_SQUOTE:
                Consume();
                return emit(XTK_QUOTE_OPEN, kStateSqValue);
            case C_SLASH:
                go(kStateTagSlash);
                break;
            case C_EQ:
                Consume();
                return emit(XTK_EQUALS, kStateTag);
            case C_GT:
                Consume();
                return emit(XTK_TAG_CLOSE, kStateContent);
            default:
                BadToken();
            }
            break;
        case kStateTagBlanks: // blank run in a tag
            if (cls == C_BLANK)
                go(kStateTagBlanks);
            else
                return emit(XTK_BLANKS, kStateTag);
            break;
        case kStateTagSlash: // after '/' in a tag
            if (cls == C_GT)
            {
                Consume();
                return emit(XTK_EMPTY_CLOSE, kStateContent);
            }
            BadToken();
        case kStateTagQuest: // after '?' in a tag
            if (cls == C_GT)
            {
                Consume();
                return emit(XTK_PI_CLOSE, kStateContent);
            }
            BadToken();
        case kStateSqValue:   // value in single quotes
        case kStateDqValue: { // value in double quotes
            const bool single = m_state == kStateSqValue;
            if (cls == C_END)
                UnexpectedEnd();
            if (cls == (single ? C_SQUOTE : C_DQUOTE))
            {
                if (m_position != t.start)
                    return emit(XTK_VALUE_TEXT, kStateQuoteClose);
                Consume();
                return emit(XTK_QUOTE_CLOSE, kStateTag);
            }
            if (cls == C_AMP)
            {
                if (m_position != t.start)
                {
                    emit(XTK_VALUE_TEXT, single ? kStateSqAmp : kStateDqAmp);
                    Consume();
                    return &t;
                }
                go(single ? kStateSqAmp : kStateDqAmp);
            }
            else
                go(m_state);
            break;
        }
        case kStateSqAmp: // after '&' in single quotes
        case kStateDqAmp: // after '&' in double quotes
            if (cls == C_LETTER)
            {
                t.kind = XTK_ENTITY_REF;
                t.start = m_position;
                go(m_state == kStateSqAmp ? kStateSqRef : kStateDqRef);
            }
            else if (cls == C_HASH)
            {
                t.kind = XTK_CHAR_REF;
                go(m_state == kStateSqAmp ? kStateSqHash : kStateDqHash);
                t.start = m_position;
            }
            else
                BadToken();
            break;
        case kStateSqHash: // after "&#" in single quotes
        case kStateDqHash: // after "&#" in double quotes
            if (IsHexDigit(c))
                go(m_state == kStateSqHash ? kStateSqRef : kStateDqRef);
            else
                BadToken();
            break;
        case kStateSqRef: // reference in single quotes
        case kStateDqRef: // reference in double quotes
            if (cls == C_LETTER || cls == C_DIGIT)
                go(m_state);
            else if (cls == C_SEMI)
            {
                emit(t.kind, m_state == kStateSqRef ? kStateSqValue : kStateDqValue);
                Consume();
                return &t;
            }
            else
                BadToken();
            break;
        case kStateTagName: // name inside a tag
            if (IsNameChar(cls))
                go(kStateTagName);
            else
                return emit(XTK_NAME, kStateTag);
            break;
        case kStatePiTargetStart: // processing-instruction target start
            if (cls == C_LETTER || cls == C_COLON || cls == C_UNDERSCORE)
                go(kStatePiTarget);
            else if (cls == C_QUEST)
                go(kStatePiQuest);
            else
                BadToken();
            break;
        case kStatePiTarget: // processing-instruction target
            if (IsNameChar(cls))
                go(kStatePiTarget);
            else if (cls == C_BLANK)
            {
                m_mark = m_position;
                while (kClass[static_cast<unsigned char>(*m_position)] == C_BLANK)
                {
                    ++m_position;
                    ++m_column;
                }
                t.kind = XTK_PI_TARGET;
                t.length = static_cast<size_t>(m_mark - t.start);
                m_state = kStatePiData;
                return &t;
            }
            else
                return emit(XTK_PI_TARGET, kStatePiData);
            break;
        case kStatePiData: // processing-instruction data
            if (cls == C_QUEST && m_position[1] == '>')
                return emit(XTK_PI_DATA, kStatePiTargetStart);
            if (cls == C_END)
                UnexpectedEnd();
            go(kStatePiData);
            break;
        case kStatePiQuest: // '?' closing a processing instruction
            if (cls == C_GT)
            {
                Consume();
                return emit(XTK_PI_CLOSE, kStateContent);
            }
            BadToken();
        case kStateQuoteClose: // closing quote after value text
            Consume();
            return emit(XTK_QUOTE_CLOSE, kStateTag);
        default:
            BadToken();
        }
    }
}

void XmlScanner::PushBack()
{
    if (m_pushedBack != nullptr)
        ThrowDOMException(701, m_line, m_column);
    m_pushedBack = m_current;
}

// Finds the "</name>" that closes the current element, counting nested start
// tags of the same name. Only a name right after '<' or "</" can be one of
// these tags, so the search goes from '<' to '<' and compares the name there
// alone, up to its first different byte: each byte of the content is read a
// bounded number of times, however long the name and whatever the content.
// The search never reads past the NUL.
const char* XmlScanner::FindRawEnd(const char* name)
{
    const size_t n = std::strlen(name);
    if (n == 0)
        ThrowDOMException(701);
    // A name at the position itself may have its "</" just before it.
    const char* q = m_position - std::min<ptrdiff_t>(m_position - m_text, 2);
    uint64_t depth = 0;
    for (; *q != '\0'; ++q)
    {
        if (*q != '<')
            continue;
        const char* p = q + 1;
        if (p >= m_position && NameAt(p, name, n))
        {
            // A nested start tag of the same name, unless it closes itself.
            const char after = p[n];
            if (after == '>' || (kClass[static_cast<unsigned char>(after)] == C_BLANK && !StartTagIsEmpty(p + n)))
                ++depth;
        }
        if (q[1] == '/' && NameAt(p + 1, name, n) && p[1 + n] == '>')
        {
            if (depth == 0)
                return q;
            --depth;
        }
    }
    UnexpectedEnd();
}

size_t XmlScanner::ReadRaw(const char* name, char* buffer, int offset, size_t count)
{
    if (m_rawEnd == m_position)
        return 0;
    if (m_state == kStateContent)
    {
        m_rawEnd = FindRawEnd(name);
        m_state = kStateRaw;
    }
    if (m_state != kStateRaw)
        return 0;
    const size_t remaining = static_cast<size_t>(m_rawEnd - m_position);
    const size_t n = remaining < count ? remaining : count;
    if (n != 0)
        std::memcpy(buffer + offset, m_position, n);
    m_position += n;
    if (remaining <= count)
        m_state = kStateContent;
    return n;
}

void XmlScanner::SkipRaw(const char* name)
{
    if (m_rawEnd == m_position)
        return;
    if (m_state != kStateContent)
        ThrowDOMException(701);
    m_rawEnd = FindRawEnd(name);
    m_position = m_rawEnd;
}

unsigned XmlScanner::CountStartTags(const char* text, const char* name)
{
    if (text == nullptr || name == nullptr || *name == '\0')
        return 0;
    const size_t n = std::strlen(name);
    const size_t m = n + 1; // "<" + name
    uint64_t target = '<';
    for (size_t i = 0; i < n; ++i)
        target += static_cast<unsigned char>(name[i]);
    uint64_t window = 0;
    for (size_t i = 0; i < m; ++i)
    {
        if (text[i] == '\0')
            return 0;
        window += static_cast<unsigned char>(text[i]);
    }
    unsigned count = 0;
    for (const char* p = text;; ++p)
    {
        if (window == target && p[0] == '<' && std::memcmp(p + 1, name, n) == 0)
        {
            const unsigned cls = kClass[static_cast<unsigned char>(p[m])];
            if (cls == C_GT || cls == C_SLASH || cls == C_BLANK)
                ++count;
        }
        if (p[m] == '\0')
            break;
        window += static_cast<unsigned char>(p[m]);
        window -= static_cast<unsigned char>(p[0]);
    }
    return count;
}

} // namespace xml_dom
