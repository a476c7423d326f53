/*
 * Gives the exception family its out-of-line virtual destructors and message getters. Only the
 * argument exception composes text; the others return the pointers they were built with.
 */
#include "eutil/Exception.h"

#include <string>

namespace eutil
{

CException::~CException() = default;

const char* CException::GetMessage() const
{
    return m_message;
}

CArgumentException::~CArgumentException() = default;

const char* CArgumentException::GetMessage() const
{
    // An empty parameter, which a null one also becomes in the constructor, returns the kept
    // message pointer without touching the shared string. A null-argument exception, built with
    // "", therefore reads as its bare message.
    if (*m_parameter == '\0')
        return m_message;
    static std::string text;
    text = m_message;
    text += " [";
    text += m_parameter;
    text += "]";
    return text.c_str();
}

const char* CArgumentException::GetParameter() const
{
    return m_parameter;
}

// Default message: "NULL value passed as a parameter." in windows-1251.
CArgumentNullException::CArgumentNullException()
    : CArgumentException("\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5 NULL \xEF\xE5\xF0\xE5\xE4\xE0\xED\xEE"
                         " \xE2 \xEA\xE0\xF7\xE5\xF1\xF2\xE2\xE5 \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0.",
                         "")
{
}

CArgumentNullException::~CArgumentNullException() = default;

} // namespace eutil
