// Late binding served from a member table.
//
// Every dual interface of the module describes its members once, in a plain
// table (SDispInterface): name, DISPID, kind (method, property get or put),
// the parameters with their automation types, and a call thunk that invokes
// the member's own vtable method. GetIDsOfNames and Invoke work from that
// table alone (DispGetIDsOfNames, DispInvoke), and the same table is the
// dispatch metadata of the module: the members stand in vtable order, so
// member i of an interface is its slot 7 + i, after the seven slots of
// IUnknown and IDispatch.
//
// A table entry is made from the member function itself:
//   DispMember<&IOleFutures::get_Code>("Code", 7, DISPATCH_PROPERTYGET)
// and its parameter list follows from the function's type:
//   LONGLONG VT_I8, LONG VT_I4, BYTE VT_UI1, BSTR VT_BSTR, DATE VT_DATE,
//   an interface pointer I* VT_DISPATCH with I's IID (in),
//   T* of one of those, or I**, the [out, retval] parameter, which must be
//   the last one.
// An interface I names itself with two static members: kIid (a pointer to its
// IID) and kName (its type-library name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/Bstr.h"
#include "platform/com/ComInterfaces.h"
#include "platform/com/Variant.h"

// How a parameter travels.
enum : uint8_t
{
    DISP_PARAM_IN = 1,
    DISP_PARAM_OUT = 2,
    DISP_PARAM_RETVAL = 4,
};

struct SDispParam
{
    VARTYPE vt;     // VT_I8, VT_I4, VT_UI1, VT_BSTR, VT_DATE or VT_DISPATCH
    uint8_t flags;  // DISP_PARAM_IN, or DISP_PARAM_OUT | DISP_PARAM_RETVAL
    const IID* iid; // the interface of a VT_DISPATCH parameter, else null
};

// The call thunk: calls the member on self with the [in] arguments args
// (args[i] is parameter i, already of its VARTYPE; an interface parameter is
// a VT_UNKNOWN holding a pointer to that interface) and stores the
// [out, retval] value into *retval (freed instead when retval is null).
typedef HRESULT (*DispCallFn)(IDispatch* self, VARIANT* args, VARIANT* retval);

struct SDispMember
{
    const char* name;
    DISPID dispid;
    WORD kind; // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    const SDispParam* params;
    uint8_t paramCount;
    // paramCount names, or null: a property get's retval is then "pVal" and
    // a property put's value "newVal".
    const char* const* paramNames;
    DispCallFn call;
};

struct SDispInterface
{
    const char* name; // "IOleFutures"
    const IID* iid;
    const SDispMember* members; // in vtable order
    size_t memberCount;
    bool nonExtensible; // the type library marks the interface non-extensible
};

// The name of parameter i of a member (null when it has none).
const char* DispParamName(const SDispMember& member, unsigned i);

// IDispatch::GetIDsOfNames over a table: names[0] is a member name, the
// others the names of its parameters, all compared without regard to the
// letter case. An unknown name gets DISPID_UNKNOWN and the result
// DISP_E_UNKNOWNNAME; a parameter's id is its position.
HRESULT DispGetIDsOfNames(const SDispInterface& itf, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);

// IDispatch::Invoke over a table, as the automation runtime does it:
//   - the member of that DISPID whose kind is among flags (a put takes
//     DISPATCH_PROPERTYPUT or DISPATCH_PROPERTYPUTREF); DISP_E_MEMBERNOTFOUND
//     when there is none;
//   - the arguments come last first; named arguments (DISPID_PROPERTYPUT for
//     the value of a put, or a parameter's position) come first;
//     DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTFOUND, and DISP_E_TYPEMISMATCH or
//     DISP_E_OVERFLOW with *argErr set to the argument's index for an
//     argument that does not convert to its parameter's type;
//   - the calling thread's error info is cleared before the call; a member
//     that fails gives DISP_E_EXCEPTION, with its HRESULT in scode and the
//     error info it left (source, description) in *excepInfo;
//   - the retval goes to *result (which the caller passed empty).
// The converted arguments take memory: std::bad_alloc leaves DispInvoke,
// and the objects' Invoke answers it (com/ComObject.h).
HRESULT DispInvoke(const SDispInterface& itf, IDispatch* self, DISPID dispid, REFIID riid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

// The IID of an interface type: its kIid member; IUnknown and IDispatch have
// theirs here.
template <class I>
constexpr const IID* ComIidOf()
{
    if constexpr (std::is_same_v<I, IUnknown>)
        return &IID_IUnknown;
    else if constexpr (std::is_same_v<I, IDispatch>)
        return &IID_IDispatch;
    else
        return I::kIid;
}

namespace disp_detail
{

template <class T>
inline constexpr bool kIsInterface = std::is_class_v<T>&& std::is_base_of_v<IUnknown, T>;

// One argument of a call: what its parameter is, how the thunk gets its
// value from the converted argument and hands it to the member, and how an
// out value reaches the retval.
template <class T>
struct TArg;

template <class T, VARTYPE Vt>
struct TValueArg
{
    static constexpr SDispParam kParam{Vt, DISP_PARAM_IN, nullptr};
    static constexpr bool kOut = false;
    T value;
    explicit TValueArg(const VARIANT& v) : value(Read(v)) {}
    T Get() const { return value; }
    void Finish(HRESULT, VARIANT*) {}
    static T Read(const VARIANT& v)
    {
        if constexpr (Vt == VT_I8)
            return v.llVal;
        else if constexpr (Vt == VT_I4)
            return v.lVal;
        else if constexpr (Vt == VT_UI1)
            return v.bVal;
        else if constexpr (Vt == VT_BSTR)
            return v.bstrVal;
        else
            return v.date;
    }
};

template <class T, VARTYPE Vt>
struct TOutArg
{
    static constexpr SDispParam kParam{Vt, DISP_PARAM_OUT | DISP_PARAM_RETVAL, nullptr};
    static constexpr bool kOut = true;
    T value{};
    explicit TOutArg(const VARIANT&) {}
    T* Get() { return &value; }
    void Finish(HRESULT hr, VARIANT* retval)
    {
        if constexpr (Vt == VT_BSTR)
        {
            if (retval && SUCCEEDED(hr))
            {
                retval->vt = VT_BSTR;
                retval->bstrVal = value;
            }
            else
                SysFreeString(value);
        }
        else if (retval && SUCCEEDED(hr))
        {
            retval->vt = Vt;
            if constexpr (Vt == VT_I8)
                retval->llVal = value;
            else if constexpr (Vt == VT_I4)
                retval->lVal = value;
            else if constexpr (Vt == VT_UI1)
                retval->bVal = value;
            else
                retval->date = value;
        }
    }
};

template <>
struct TArg<LONGLONG> : TValueArg<LONGLONG, VT_I8>
{
    using TValueArg::TValueArg;
};
template <>
struct TArg<LONG> : TValueArg<LONG, VT_I4>
{
    using TValueArg::TValueArg;
};
template <>
struct TArg<BYTE> : TValueArg<BYTE, VT_UI1>
{
    using TValueArg::TValueArg;
};
template <>
struct TArg<BSTR> : TValueArg<BSTR, VT_BSTR>
{
    using TValueArg::TValueArg;
};
template <>
struct TArg<DATE> : TValueArg<DATE, VT_DATE>
{
    using TValueArg::TValueArg;
};
template <>
struct TArg<LONGLONG*> : TOutArg<LONGLONG, VT_I8>
{
    using TOutArg::TOutArg;
};
template <>
struct TArg<LONG*> : TOutArg<LONG, VT_I4>
{
    using TOutArg::TOutArg;
};
template <>
struct TArg<BYTE*> : TOutArg<BYTE, VT_UI1>
{
    using TOutArg::TOutArg;
};
template <>
struct TArg<BSTR*> : TOutArg<BSTR, VT_BSTR>
{
    using TOutArg::TOutArg;
};
template <>
struct TArg<DATE*> : TOutArg<DATE, VT_DATE>
{
    using TOutArg::TOutArg;
};

// An interface pointer in: the converted argument holds a reference to that
// interface (or null), which DispInvoke releases after the call.
template <class I>
requires kIsInterface<I>
struct TArg<I*>
{
    static constexpr SDispParam kParam{VT_DISPATCH, DISP_PARAM_IN, ComIidOf<I>()};
    static constexpr bool kOut = false;
    I* value;
    explicit TArg(const VARIANT& v) : value(static_cast<I*>(v.punkVal)) {}
    I* Get() const { return value; }
    void Finish(HRESULT, VARIANT*) {}
};

// An interface pointer out: the member hands over one reference.
template <class I>
requires kIsInterface<I>
struct TArg<I**>
{
    static constexpr SDispParam kParam{VT_DISPATCH, DISP_PARAM_OUT | DISP_PARAM_RETVAL, ComIidOf<I>()};
    static constexpr bool kOut = true;
    I* value = nullptr;
    explicit TArg(const VARIANT&) {}
    I** Get() { return &value; }
    void Finish(HRESULT hr, VARIANT* retval)
    {
        if (retval && SUCCEEDED(hr))
        {
            if constexpr (std::is_base_of_v<IDispatch, I>)
            {
                retval->vt = VT_DISPATCH;
                retval->pdispVal = value;
            }
            else
            {
                retval->vt = VT_UNKNOWN;
                retval->punkVal = value;
            }
        }
        else if (value)
            value->Release();
    }
};

template <class F, F Method>
struct TThunk;

template <class I, class... A, HRESULT (I::*Method)(A...)>
struct TThunk<HRESULT (I::*)(A...), Method>
{
    static constexpr size_t kCount = sizeof...(A);
    static constexpr SDispParam kParams[kCount + 1] = {TArg<A>::kParam..., SDispParam{VT_EMPTY, 0, nullptr}};

    // Only the last parameter may be an out parameter.
    static constexpr bool OutLastOnly()
    {
        constexpr bool out[kCount + 1] = {TArg<A>::kOut..., false};
        for (size_t i = 0; i + 1 < kCount; ++i)
            if (out[i])
                return false;
        return true;
    }
    static_assert(OutLastOnly(), "the [out, retval] parameter must be the last one");

    template <size_t... K>
    static HRESULT CallWith(I* self, [[maybe_unused]] VARIANT* args, [[maybe_unused]] VARIANT* retval,
                            std::index_sequence<K...>)
    {
        // Out parameters take nothing from the arguments.
        [[maybe_unused]] static VARIANT empty{};
        std::tuple<TArg<A>...> slots{TArg<A>(TArg<A>::kOut ? empty : args[K])...};
        const HRESULT hr = (self->*Method)(std::get<K>(slots).Get()...);
        (std::get<K>(slots).Finish(hr, retval), ...);
        return hr;
    }

    static HRESULT Call(IDispatch* self, VARIANT* args, VARIANT* retval)
    {
        return CallWith(static_cast<I*>(self), args, retval, std::index_sequence_for<A...>{});
    }
};

} // namespace disp_detail

// The table entry of a member function of a dual interface.
template <auto Method>
constexpr SDispMember DispMember(const char* name, DISPID dispid, WORD kind, const char* const* paramNames = nullptr)
{
    using Thunk = disp_detail::TThunk<decltype(Method), Method>;
    return SDispMember{name,       dispid,      kind, Thunk::kParams, static_cast<uint8_t>(Thunk::kCount),
                       paramNames, &Thunk::Call};
}
