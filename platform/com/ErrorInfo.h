// Error information: the error object a failing call leaves for its caller,
// one per thread. SetErrorInfo on one thread is never seen by GetErrorInfo
// on another.
#pragma once

#include <string>

#include "platform/com/ComInterfaces.h"

// The 8-bit text in UTF-16 through the thread's ANSI code page; empty for a
// null or empty text, or one the code page cannot convert.
std::u16string Widen(LPCSTR text);

// A new, empty error object (reference count 1); it answers IErrorInfo and
// ICreateErrorInfo. E_INVALIDARG for a null pointer.
HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo);
// Replaces the calling thread's error object (null clears it); the thread
// takes a reference of its own. reserved must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo);
// Hands the calling thread's error object over to the caller and clears it:
// S_OK, or S_FALSE with a null object when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo);

// Reports an error as an automation server does: a new error object whose
// source is the ProgID registered for clsid (none when the class has none),
// whose description is the 8-bit text converted with the thread's ANSI code
// page, with the interface id iid, help context 0 and no help file, becomes
// the thread's error object. Returns result, or DISP_E_EXCEPTION when result
// is 0.
HRESULT AtlReportError(REFCLSID clsid, LPCSTR description, REFIID iid = GUID_NULL, HRESULT result = 0);
