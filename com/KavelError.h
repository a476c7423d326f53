// Error information of the main object: a failing method leaves an error
// object for its caller, as an automation server does, and returns
// DISP_E_EXCEPTION.
//
// The source of every error object is the main object's versioned ProgID,
// compiled in: callers see the same source whether or not the module is
// registered on this machine.
#pragma once

#include <string>

#include "platform/com/ComTypes.h"

// The main object's ProgID, and the one its version-independent ProgID names.
constexpr const char kMainObjectProgId[] = "tq4ls_dll.COleKavel.3";
constexpr const char kMainObjectVersionIndependentProgId[] = "tq4ls_dll.COleKavel";

// Makes the calling thread's error object: source kMainObjectProgId,
// description the 8-bit text converted with the thread's ANSI code page
// (null: empty), interface id GUID_NULL, help context 0, no help file.
// Returns DISP_E_EXCEPTION.
HRESULT ReportKavelError(const char* text);

// The same error object, for an operation whose failure is E_FAIL: a caller
// that tests for E_FAIL sees it unchanged, and GetErrorInfo (or a late-bound
// caller's EXCEPINFO) carries the reason. Returns E_FAIL.
HRESULT ReportKavelFailure(const char* text);

// The calling thread's error information followed by separator and text
// (its description made anew, with the same source): the text alone when
// the thread has none, and the error information unchanged when its
// description holds the text already or the longer one cannot be made.
void AppendKavelErrorText(const char* separator, const char* text) noexcept;

// The description of the calling thread's error information as 8-bit text
// (through the thread's ANSI code page, up to a zero character), the error
// information left in place unless take is set; empty when there is none or
// the code page cannot carry it.
std::string KavelErrorInfoText(bool take = false);

// An error text with its reason: the text, then ": " (unless the text
// already ends with ": ") and the reason; the text alone when the reason is
// empty. The text stays the start, so a caller that tests for it finds it.
std::string KavelErrorText(const std::string& text, const std::string& reason);

// The exception current in a handler, as a method answers it: hr
// E_OUTOFMEMORY and text "Out of memory" for std::bad_alloc (an allocation
// failed), E_UNEXPECTED and "Unexpected exception" for anything else (no
// failure a method knows of, so none of the HRESULTs its own failures give);
// what is the exception's what(), empty for an object that is no
// std::exception. The texts live as long as the exception does.
struct SKavelException
{
    HRESULT hr;
    const char* text;
    const char* what;
};
SKavelException CurrentKavelException() noexcept;

// The answer of a method whose body threw: the error object of
// ReportKavelError with the text, ": " and what (the text alone when what is
// empty), or no error object when that cannot be made for want of memory.
// Returns thrown.hr.
HRESULT ReportKavelException(const SKavelException& thrown) noexcept;

// Both, in the handler of a method that logs nothing of its own (the value
// objects, the collections, IDispatch of every object).
HRESULT KavelMethodThrew() noexcept;
