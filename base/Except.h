// The exception family of the system. Every failure of the storage layer,
// the model, the calculation and the dispatcher is one of these, thrown by
// value and caught by reference; the dispatcher keeps the text and code of
// a CQ9Error as its last error.
//
// Codes of the system's own: 0 texts formatted by the system, 1 no memory,
// 2 argument errors, 3 a std::exception turned into CQ9Error (and other
// internal errors), 14 decimal division by zero; any other code is a platform status
// passed through. Printf-style constructors format with Q9Format (Windows
// forms such as %I64d understood) into 1024 bytes: a longer text is cut to
// 1023 characters.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tq4base
{

class CExcept : public std::exception
{
public:
    CExcept() = default;
    explicit CExcept(const std::string& text) : message(text) {}
    explicit CExcept(const char* text) : message(text ? text : "") {}
    CExcept(const CExcept&) = default;
    CExcept& operator=(const CExcept&) = default;
    ~CExcept() override = default;

    const char* what() const noexcept override { return message.c_str(); }
    virtual std::string Message() const { return message; }

    std::string message;
};

class CQ9Error : public CExcept
{
public:
    CQ9Error(const char* text, unsigned code);
    CQ9Error(const std::string& text, unsigned code);
    // The platform's description of the code (empty when it has none).
    explicit CQ9Error(unsigned code);
    // Printf-style text; formatted is set.
    CQ9Error(unsigned code, const char* format, ...);
    // Code 3 with what() of the given exception.
    explicit CQ9Error(const std::exception& e);
    CQ9Error(const CQ9Error&) = default;
    CQ9Error& operator=(const CQ9Error&) = default;
    ~CQ9Error() override = default;

    uint32_t Code() const { return code; }

    uint32_t code = 0;
    bool formatted = false;
};

// Code 2. The message is a text, " - " and the parameter.
class CArgumentException : public CQ9Error
{
public:
    // The description of code 2; no parameter.
    CArgumentException();
    // The description of code 2, " - ", the parameter.
    explicit CArgumentException(const std::string& param);
    // The formatted text followed by " - " (empty parameter); also writes the
    // text at level 2 to the program's own log when the log enables it (asked
    // at every construction).
    explicit CArgumentException(const char* format, ...);
    CArgumentException(const CArgumentException&) = default;
    CArgumentException& operator=(const CArgumentException&) = default;
    ~CArgumentException() override = default;

    std::string parameter;
};

class CArgumentNullException : public CArgumentException
{
public:
    // The message " - " (formatted from the empty format).
    CArgumentNullException();
    explicit CArgumentNullException(const std::string& param) : CArgumentException(param) {}
    ~CArgumentNullException() override = default;
};

// Code 2; the message is the given text.
class CReplyException : public CQ9Error
{
public:
    CReplyException() : CQ9Error(std::string(), 2) {}
    explicit CReplyException(const std::string& text) : CQ9Error(text, 2) {}
    ~CReplyException() override = default;
};

[[noreturn]] void ThrowQ9ErrorFromStd(const std::exception& e);

} // namespace tq4base
