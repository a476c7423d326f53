// Text fields of table records, and the code accessors that several records
// share.
//
// A text field of width N (scheme type cN) is N + 1 bytes: at most N
// characters of 8-bit text and a terminating zero. It is read up to that
// zero and written as "%.*s" with precision N would write it: the value up
// to its own first zero byte, cut to N characters, zero-terminated; the bytes
// after the text are zeroed, so a record built here compares equal on its
// key columns whatever it held before.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "storage/Records.h"

template <size_t M>
inline std::string GetTextField(const char (&field)[M])
{
    return std::string(field, ::strnlen(field, M));
}

template <size_t M>
inline void SetTextField(char (&field)[M], const std::string& value)
{
    static_assert(M >= 1, "a text field holds at least its terminating zero");
    const size_t n = ::strnlen(value.c_str(), M - 1);
    std::memset(field, 0, M);
    std::memcpy(field, value.data(), n);
}

// The high bound of a text column in a key range: N bytes 0xFF, above every
// stored text of the column.
template <size_t M>
inline void SetTextFieldMax(char (&field)[M])
{
    std::memset(field, 0xFF, M - 1);
    field[M - 1] = 0;
}

// Bounds of text key columns in key ranges: the empty text (low bound of any
// text column) and runs of 0xFF filling a 25- and a 7-character column.
extern const std::string MinKeyString;
extern const std::string MaxKeyString25;
extern const std::string MaxKeyString7;

// The code that follows replAct in a record: Code of the instrument records,
// of OptionRisk and of Position; Firm of a participant; Client of a money
// calc-order.
inline std::string GetCodeString(const SBaseContractStruct& r)
{
    return GetTextField(r.Code);
}
inline std::string GetCodeString(const SFuturesStruct& r)
{
    return GetTextField(r.Code);
}
inline std::string GetCodeString(const SVirtFuturesStruct& r)
{
    return GetTextField(r.Code);
}
inline std::string GetCodeString(const SOptionStruct& r)
{
    return GetTextField(r.Code);
}
inline std::string GetCodeString(const SOptionRiskStruct& r)
{
    return GetTextField(r.Code);
}
inline std::string GetCodeString(const SPositionStruct& r)
{
    return GetTextField(r.Code);
}
inline std::string GetCodeString(const SPartStruct& r)
{
    return GetTextField(r.Firm);
}
inline std::string GetCodeString(const SMoneyCalcOrderStruct& r)
{
    return GetTextField(r.Client);
}

// The second code: CodeMCS of a base contract, CodeRF of a virtual futures.
inline std::string GetCodeMCSOrCodeRF(const SBaseContractStruct& r)
{
    return GetTextField(r.CodeMCS);
}
inline std::string GetCodeMCSOrCodeRF(const SVirtFuturesStruct& r)
{
    return GetTextField(r.CodeRF);
}

// The second code: CodeBC of a futures, CodeVF of an option.
inline std::string GetCodeBCOrCodeVF(const SFuturesStruct& r)
{
    return GetTextField(r.CodeBC);
}
inline std::string GetCodeBCOrCodeVF(const SOptionStruct& r)
{
    return GetTextField(r.CodeVF);
}
