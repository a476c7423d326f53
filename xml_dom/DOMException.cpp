/*
 * Turns an exception code into its message. Each code constructor stores the code and position,
 * then GetCodeMessage either points the message at a fixed text for the code or, for 601 and 701,
 * formats line and column into the exception's own buffer. Because that buffer moves with the
 * object, copying and assignment copy it whole and repoint the message at the copy.
 * ThrowDOMException chooses between the positioned and unpositioned constructors.
 */
#include "xml_dom/DOMException.h"

#include <cstdio>
#include <cstring>

namespace xml_dom
{

namespace
{

// Message texts by code, windows-1251.
const char* const kMsgIndex = "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xE8\xED\xE4\xE5\xEA\xF1";
const char* const kMsgStringSize = "\xCD\xE5\xE2\xE5\xF0\xED\xE0\xFF \xE4\xEB\xE8\xED\xE0 \xF1\xF2\xF0\xEE\xEA\xE8";
const char* const kMsgHierarchy = "\xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE2\xF1\xF2\xE0\xE2\xE8\xF2\xFC \xF3\xE7\xE5\xEB \xE2 "
                                  "\xED\xE5\xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xEE\xE5 \xEC\xE5\xF1\xF2\xEE";
const char* const kMsgWrongDocument =
    "\xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE2\xF1\xF2\xE0\xE2\xE8\xF2\xFC \xF3\xE7\xE5\xEB "
    "\xEF\xF0\xE8\xED\xE0\xE4\xEB\xE5\xE6\xE0\xF9\xE8\xE9 \xE4\xF0\xF3\xE3\xEE\xEC\xF3 "
    "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xF3";
const char* const kMsgInvalidCharacter = "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xF1\xE8\xEC\xE2\xEE\xEB";
const char* const kMsgNoData =
    "\xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE2\xF1\xF2\xE0\xE2\xE8\xF2\xFC CDATA \xE2 \xF3\xE7\xE5\xEB, "
    "\xEA\xEE\xF2\xEE\xF0\xFB\xE9 \xED\xE5 \xE4\xEE\xEF\xF3\xF1\xEA\xE0\xE5\xF2 \xFD\xF2\xEE\xE3\xEE";
const char* const kMsgNoModification =
    "\xCC\xEE\xE4\xE8\xF4\xE8\xEA\xE0\xF6\xE8\xFF \xED\xE5 \xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xE0";
const char* const kMsgNotFound = "\xD3\xE7\xE5\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// The text carries its historical misprint; callers and logs compare it as is.
const char* const kMsgNotSupported =
    "\xCD\xE5 \xEF\xEE\xE4\xE4\xE5\xF0\xE6\xE8\xE2\xE0\xE5\xEC\xFB\xE9 \xEE\xE1\xFA\xE5\xEA\xF2 "
    "\xE8\xEB\xE8 \xEE\xEF\xE5\xF0\xE0\xE9\xE8\xFF";
const char* const kMsgInUse =
    "\xC0\xF2\xF0\xE8\xE1\xF3\xF2 \xF3\xE6\xE5 \xE8\xF1\xEF\xEE\xEB\xFC\xE7\xF3\xE5\xF2\xF1\xFF";
const char* const kMsgNoMemory = "\xCD\xE5\xE4\xEE\xF1\xF2\xE0\xF2\xEE\xF7\xED\xEE \xEF\xE0\xEC\xFF\xF2\xE8";
const char* const kFmtBadToken = "\xC2 XML \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE5 \xEE\xE1\xED\xE0\xF0\xF3\xE6\xE5\xED "
                                 "\xED\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xF2\xEE\xEA\xE5\xED (\xF1\xF2\xF0\xEE\xEA\xE0:%d, "
                                 "\xEF\xEE\xE7\xE8\xF6\xE8\xFF:%d)";
const char* const kMsgUnexpectedEnd = "\xCD\xE5\xEE\xE6\xE8\xE4\xE0\xED\xED\xFB\xE9 \xEA\xEE\xED\xE5\xF6 XML "
                                      "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
const char* const kFmtSyntax =
    "\xD1\xE8\xED\xF2\xE0\xEA\xF1\xE8\xF7\xE5\xF1\xEA\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0 \xE2 XML "
    "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE5 (\xF1\xF2\xF0\xEE\xEA\xE0:%d, \xEF\xEE\xE7\xE8\xF6\xE8\xFF:%d)";

} // namespace

// Keeps the caller's text as the message, with code, line and column 0; m_text starts empty, so
// CopyFrom always copies a defined first byte.
DOMException::DOMException(const char* text) : eutil::CException(text), code(0), line(0), column(0)
{
    m_text[0] = '\0';
}

DOMException::DOMException(unsigned short c) : code(c), line(0), column(0)
{
    m_text[0] = '\0';
    GetCodeMessage();
}

// With a position, codes 601 and 701 get a message that shows it; every other code ignores line
// and column in its message.
DOMException::DOMException(unsigned short c, unsigned int l, unsigned int col) : code(c), line(l), column(col)
{
    m_text[0] = '\0';
    GetCodeMessage();
}

DOMException::DOMException(const DOMException& other) : eutil::CException(other)
{
    CopyFrom(other);
}

// Self-assignment is skipped. Otherwise the base part is assigned first, and CopyFrom then
// repoints the message if the source's message was its own buffer.
DOMException& DOMException::operator=(const DOMException& other)
{
    if (this != &other)
    {
        eutil::CException::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void DOMException::CopyFrom(const DOMException& other)
{
    code = other.code;
    line = other.line;
    column = other.column;
    // All 120 bytes are copied, not just up to the NUL, so the copy's buffer holds the same
    // formatted text whatever its length.
    std::memcpy(m_text, other.m_text, sizeof(m_text));
    // A formatted message lives in the exception itself: point at our copy.
    if (other.m_message == other.m_text)
        m_message = m_text;
}

DOMException::~DOMException() = default;

void DOMException::GetCodeMessage()
{
    if (code != 501)
        m_text[0] = '\0';
    // Codes with no case here get an empty message; these include 0 and the writer codes 1001 and
    // 1002.
    switch (code)
    {
    case 1:
        m_message = kMsgIndex;
        break;
    case 2:
        m_message = kMsgStringSize;
        break;
    case 3:
        m_message = kMsgHierarchy;
        break;
    case 4:
        m_message = kMsgWrongDocument;
        break;
    case 5:
        m_message = kMsgInvalidCharacter;
        break;
    case 6:
        m_message = kMsgNoData;
        break;
    case 7:
        m_message = kMsgNoModification;
        break;
    case 8:
        m_message = kMsgNotFound;
        break;
    case 9:
        m_message = kMsgNotSupported;
        break;
    case 10:
        m_message = kMsgInUse;
        break;
    case 501:
        m_message = kMsgNoMemory;
        break;
    case 601:
    case 701:
        std::snprintf(m_text, sizeof(m_text), code == 601 ? kFmtBadToken : kFmtSyntax, static_cast<int>(line),
                      static_cast<int>(column));
        m_message = m_text;
        break;
    case 602:
        m_message = kMsgUnexpectedEnd;
        break;
    default:
        m_message = "";
        break;
    }
}

void ThrowDOMException(unsigned short code, unsigned int line, unsigned int column)
{
    if (line != kNoPosition && column != kNoPosition)
        throw DOMException(code, line, column);
    throw DOMException(code);
}

} // namespace xml_dom
