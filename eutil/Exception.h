#pragma once

// Small exception family of the XML library. None of these derives from
// std::exception: callers catch them by these types and read the message
// themselves. Messages are 8-bit windows-1251 texts that the exception does
// not own (literals, or a buffer inside a derived exception).

namespace eutil
{

class CException
{
public:
    CException() : m_message("") {}
    // Keeps the pointer as given (no copy); a null text reads as "".
    explicit CException(const char* message) : m_message(message ? message : "") {}
    CException(const CException& other) = default;
    CException& operator=(const CException& other) = default;
    virtual ~CException();

    virtual const char* GetMessage() const;

protected:
    const char* m_message;
};

// An invalid argument: the message and the name of the offending parameter.
class CArgumentException : public CException
{
public:
    CArgumentException(const char* message, const char* parameter)
        : CException(message), m_parameter(parameter ? parameter : "")
    {
    }
    CArgumentException(const CArgumentException& other) = default;
    CArgumentException& operator=(const CArgumentException& other) = default;
    ~CArgumentException() override;

    // With a parameter the text is "<message> [<parameter>]", built in one
    // string shared by all instances: it stays valid until the next such call
    // on any instance, and two threads must not call it at once.
    const char* GetMessage() const override;
    virtual const char* GetParameter() const;

protected:
    const char* m_parameter;
};

// A null value where an object was required.
class CArgumentNullException : public CArgumentException
{
public:
    CArgumentNullException();
    CArgumentNullException(const CArgumentNullException& other) = default;
    CArgumentNullException& operator=(const CArgumentNullException& other) = default;
    ~CArgumentNullException() override;
};

} // namespace eutil
