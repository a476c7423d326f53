#pragma once

#include "eutil/Exception.h"

namespace xml_dom
{

// The one exception of the XML library: a code, an optional position in the
// parsed text and a windows-1251 message chosen by the code. Codes 1 to 10
// are the DOM exception codes; 501 memory, 601 bad token, 602 unexpected end
// of text, 701 syntax error, 1001 writer buffer full, 1002 writer call in a
// wrong state. Neither a std::exception nor a tq4base::CExcept.
class DOMException : public eutil::CException
{
public:
    // A message text kept as given (no copy); code, line and column 0.
    explicit DOMException(const char* text);
    explicit DOMException(unsigned short code);
    DOMException(unsigned short code, unsigned int line, unsigned int column);
    DOMException(const DOMException& other);
    DOMException& operator=(const DOMException& other);
    ~DOMException() override;

    unsigned short GetCode() const { return code; }
    unsigned int GetLine() const { return line; }
    unsigned int GetColumn() const { return column; }

    unsigned short code;
    unsigned int line;
    unsigned int column;

private:
    void GetCodeMessage();
    void CopyFrom(const DOMException& other);

    char m_text[120];
};

// Value meaning "no position" for ThrowDOMException.
constexpr unsigned int kNoPosition = 0xFFFFFFFFu;

// Throws DOMException(code, line, column), or DOMException(code) when either
// coordinate is kNoPosition.
[[noreturn]] void ThrowDOMException(unsigned short code, unsigned int line = kNoPosition,
                                    unsigned int column = kNoPosition);

} // namespace xml_dom
