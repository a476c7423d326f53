// The script language of kavelctl: one statement per line, parsed whole
// before anything runs, so a script with a syntax error calls nothing.
//
//   # a comment (a '#' outside quotes starts one anywhere on a line)
//   [NAME =] [OBJ.]MEMBER [ARG ...] [| COLUMN ...]
//                              call a method or read a property, late bound
//                              (GetIDsOfNames, then Invoke); without OBJ the
//                              main object; NAME keeps the result; after '|'
//                              the properties printed for each item of a
//                              collection result (or of an object result)
//   OBJ.MEMBER = ARG           write a property
//   NAME = ARG                 set a variable to a value
//   new NAME = PROGID          create an object by its ProgID
//   expect RESULT ["TEXT"]     what the statement before (a call, a property
//                              write or a new) must give; without an expect
//                              line any success will do
//   pump MS                    run the message loop for MS milliseconds
//   echo ARG ...               print the values
//   print $NAME [| COLUMN ...] print a variable as a call result is printed
//   release NAME               drop a variable (and the object it holds)
//
// Arguments:
//   "text"          a string (UTF-8 in the script, UTF-16 in the call); the
//                   escapes \" \\ \n \t; $NAME and ${NAME} inside are replaced
//                   by the value of a variable, a definition (-D) or an
//                   environment variable, in that order of lookup; $$ is '$'
//   $NAME           the value itself: a variable of any type (objects too),
//                   else a definition or an environment variable as text
//   $PASSWORD       the session password: taken from the environment
//                   variable KAVEL_PASSWORD or a file, never from the
//                   script or the command line, and never printed
//   42, -7          a 32-bit integer (64-bit when it does not fit)
//   1.5, -2e3       a double
//   true, false     a boolean
//   nothing         a null object; empty and null the empty and null values
//   TYPE:VALUE      the value converted to TYPE: i1 ui1 i2 ui2 i4 ui4 i8 ui8
//                   r4 r8 bool date str (for example ui1:2, i8:$id,
//                   date:"2025-06-19 10:00:00")
//
// RESULT of expect: a name (S_OK, E_FAIL, DISP_E_EXCEPTION, ...), a hexadecimal
// HRESULT (0x80004005), success, failure or any. With "TEXT", the printed
// result (the value on success, the error description on failure) must also
// contain TEXT.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/ComTypes.h"

namespace kavelctl
{

struct Arg
{
    enum Kind
    {
        Text,     // a quoted string, escapes resolved, $ references kept
        Variable, // $NAME
        Integer,
        Real,
        Bool,
        Nothing, // a null object
        Empty,
        Null
    };
    Kind kind = Empty;
    std::string text; // Text: the string; Variable: the name
    int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    VARTYPE convertTo = 0; // TYPE:VALUE; 0 for none
};

struct Expectation
{
    enum Kind
    {
        Success, // any success (the default)
        Failure, // any failure
        Any,
        Exactly
    };
    Kind kind = Success;
    HRESULT result = 0;
    bool hasText = false;
    std::string text;   // $ references kept, resolved when checked
    std::string source; // as written, for messages
};

struct Statement
{
    enum Kind
    {
        Call,        // [target =] [object.]member args [| columns]
        PropertyPut, // object.member = args[0]
        Assign,      // target = args[0]
        New,         // new target = progId
        Pump,        // pump milliseconds
        Echo,        // echo args
        Print,       // print $target [| columns]
        Release      // release target
    };
    Kind kind = Call;
    int line = 0;
    std::string source; // the line as written, without its comment
    std::string target;
    std::string object; // empty: the main object
    std::string member;
    std::string progId;
    std::vector<Arg> args;
    std::vector<std::string> columns;
    uint32_t milliseconds = 0;
    Expectation expect;
    bool usesPassword = false; // a $PASSWORD anywhere in the statement
};

struct ScriptError
{
    int line = 0;
    std::string message;
};

// The name of the password placeholder.
extern const char kPasswordName[];

// Parses a whole script. Statements that need an expectation get the default
// (any success) unless an expect line follows them. False when any line is
// wrong; every wrong line is reported.
bool ParseScript(const std::string& text, std::vector<Statement>* statements, std::vector<ScriptError>* errors);

// The HRESULT of an expect name ("S_OK", "0x80004005", ...); false for an
// unknown name.
bool HResultFromName(const std::string& name, HRESULT* result);
// "S_OK", "E_FAIL", ... for a known HRESULT, else empty.
std::string HResultName(HRESULT result);

// Replaces the references of a text ("$NAME", "${NAME}", "$$"), asking lookup
// for the value of each name; false, with the name (or the malformed
// reference) in *failed, when lookup knows none.
bool ExpandText(const std::string& text, const std::function<bool(const std::string&, std::string*)>& lookup,
                std::string* out, std::string* failed);
// Whether the text holds a reference to name.
bool ReferencesName(const std::string& text, const std::string& name);

bool IsIdentifier(const std::string& text);

} // namespace kavelctl
