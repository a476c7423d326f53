/*
 * Serves IDispatch::GetIDsOfNames and Invoke from a member table. DispInvoke picks the member with
 * FindMember, checks the DISPPARAMS, and counts the member's in parameters. It then maps each in
 * parameter to an rgvarg index with ArgumentFor and converts it into a CArguments slot with
 * ConvertArgument. Next it clears the thread's error info and calls the member's thunk, and on
 * failure it fills the EXCEPINFO with FillExceptionInfo. DispParamName supplies the parameter
 * names that GetIDsOfNames matches and the type-library tables publish.
 */
#include "com/Dispatch.h"

#include <cstring>
#include <vector>

#include "platform/com/ErrorInfo.h"

namespace
{

// The member of that DISPID whose kind is among flags; null when there is
// none.
const SDispMember* FindMember(const SDispInterface& itf, DISPID dispid, WORD flags)
{
    const WORD putFlags = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    for (size_t i = 0; i < itf.memberCount; ++i)
    {
        const SDispMember& m = itf.members[i];
        if (m.dispid != dispid)
            continue;
        // A put member takes either put flag, while other kinds need their own bit; for example,
        // flags DISPATCH_METHOD | DISPATCH_PROPERTYGET match a get member of that DISPID, and the
        // first match in table order wins.
        const bool match = m.kind == DISPATCH_PROPERTYPUT ? (flags & putFlags) != 0 : (flags & m.kind) != 0;
        if (match)
            return &m;
    }
    return nullptr;
}

bool IsRetval(const SDispParam& p)
{
    return (p.flags & DISP_PARAM_RETVAL) != 0;
}

// The argument for parameter `position` (of inCount [in] parameters): a named
// one, or the positional one; its index in rgvarg goes to *index.
HRESULT ArgumentFor(const SDispMember& m, const DISPPARAMS& dp, unsigned position, unsigned inCount, UINT* index)
{
    for (UINT n = 0; n < dp.cNamedArgs; ++n)
    {
        const DISPID named = dp.rgdispidNamedArgs[n];
        const bool isPutValue = named == DISPID_PROPERTYPUT && m.kind == DISPATCH_PROPERTYPUT;
        // DISPID_PROPERTYPUT stands for the last in parameter of a put; any other non-negative
        // named DISPID is a parameter position as GetIDsOfNames gives it.
        if ((isPutValue && position + 1 == inCount) || (named >= 0 && static_cast<unsigned>(named) == position))
        {
            *index = n;
            return S_OK;
        }
    }
    // Positional arguments follow the named ones, the last argument first.
    const UINT positional = dp.cArgs - dp.cNamedArgs;
    // Example: with cArgs 3 and cNamedArgs 1, the named argument is at index 0 and two positionals
    // remain, so position 0 is index 2 and position 1 is index 1; position 2 is found only if it
    // was named.
    if (position >= positional)
        return DISP_E_PARAMNOTFOUND;
    *index = dp.cArgs - 1 - position;
    return S_OK;
}

// The argument converted to the parameter's type into *out.
HRESULT ConvertArgument(const SDispParam& p, const VARIANT& arg, VARIANT* out)
{
    VARIANT value;
    VariantInit(&value);
    // VariantCopyInd follows VT_BYREF, so the conversion works on the value itself; the copy is
    // cleared at the end, and out keeps its own reference.
    HRESULT hr = VariantCopyInd(&value, &arg);
    if (FAILED(hr))
        return hr;
    if (p.vt == VT_DISPATCH)
    {
        // An object of the parameter's interface, or nothing.
        if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
            hr = DISP_E_TYPEMISMATCH;
        else
        {
            void* object = nullptr;
            // A null object pointer passes as a null VT_UNKNOWN; the QueryInterface reference
            // belongs to out, and the copy's reference goes with VariantClear below.
            if (value.punkVal && FAILED(value.punkVal->QueryInterface(*p.iid, &object)))
                hr = DISP_E_TYPEMISMATCH;
            else
            {
                out->vt = VT_UNKNOWN;
                out->punkVal = static_cast<IUnknown*>(object);
            }
        }
    }
    else
        hr = VariantChangeType(out, &value, 0, p.vt);
    VariantClear(&value);
    return hr;
}

void FillExceptionInfo(EXCEPINFO* info, HRESULT hr)
{
    if (!info)
        return;
    // Zeroed so that fields the error info does not supply stay empty; the strings fetched below
    // belong to the caller.
    std::memset(info, 0, sizeof *info);
    info->scode = hr;
    IErrorInfo* error = nullptr;
    // With no error info set, only scode is filled.
    if (GetErrorInfo(0, &error) == S_OK && error)
    {
        error->GetSource(&info->bstrSource);
        error->GetDescription(&info->bstrDescription);
        error->GetHelpFile(&info->bstrHelpFile);
        error->GetHelpContext(&info->dwHelpContext);
        error->Release();
    }
}

// The converted arguments of one call, released at its end.
class CArguments
{
public:
    // One slot per parameter, so args[i] lines up with parameter i; the retval slot stays
    // VT_EMPTY.
    explicit CArguments(size_t n) : m_args(n)
    {
        for (VARIANT& v : m_args)
            VariantInit(&v);
    }
    // Frees the converted strings and the interface references after the call, or after an early
    // return.
    ~CArguments()
    {
        for (VARIANT& v : m_args)
            VariantClear(&v);
    }
    CArguments(const CArguments&) = delete;
    CArguments& operator=(const CArguments&) = delete;
    VARIANT* Data() { return m_args.data(); }
    VARIANT& operator[](size_t i) { return m_args[i]; }

private:
    std::vector<VARIANT> m_args;
};

} // namespace

const char* DispParamName(const SDispMember& member, unsigned i)
{
    if (i >= member.paramCount)
        return nullptr;
    // An explicit name list wins; otherwise only a retval or a put's value has a name.
    if (member.paramNames)
        return member.paramNames[i];
    if (IsRetval(member.params[i]))
        return "pVal";
    return member.kind == DISPATCH_PROPERTYPUT ? "newVal" : nullptr;
}

HRESULT DispGetIDsOfNames(const SDispInterface& itf, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!IsEqualIID(riid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_INVALIDARG;
    // Every id is preset, so a name that is not found stays DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const SDispMember* member = nullptr;
    for (size_t i = 0; i < itf.memberCount && !member; ++i)
        if (SameAsciiName(names[0], itf.members[i].name))
            member = &itf.members[i];
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->dispid;
    HRESULT hr = S_OK;
    for (UINT n = 1; n < count; ++n)
    {
        // Positions count every parameter, retval included, the same way DispInvoke numbers them.
        for (unsigned p = 0; p < member->paramCount && ids[n] == DISPID_UNKNOWN; ++p)
            if (SameAsciiName(names[n], DispParamName(*member, p)))
                ids[n] = static_cast<DISPID>(p);
        if (ids[n] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispInvoke(const SDispInterface& itf, IDispatch* self, DISPID dispid, REFIID riid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    if (!IsEqualIID(riid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    const SDispMember* m = FindMember(itf, dispid, flags);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const DISPPARAMS& dp = params ? *params : none;
    // More named than total arguments, or a missing array for a nonzero count, is rejected before
    // any argument is read.
    if (dp.cNamedArgs > dp.cArgs || (dp.cArgs && !dp.rgvarg) || (dp.cNamedArgs && !dp.rgdispidNamedArgs))
        return E_INVALIDARG;

    unsigned inCount = 0;
    for (unsigned i = 0; i < m->paramCount; ++i)
        if (!IsRetval(m->params[i]))
            ++inCount;
    // The count must match exactly: there are no optional parameters, and a retval takes no
    // argument.
    if (dp.cArgs != inCount)
        return DISP_E_BADPARAMCOUNT;

    CArguments args(m->paramCount);
    for (unsigned i = 0; i < m->paramCount; ++i)
    {
        if (IsRetval(m->params[i]))
            continue;
        UINT index = 0;
        HRESULT hr = ArgumentFor(*m, dp, i, inCount, &index);
        if (SUCCEEDED(hr))
        {
            hr = ConvertArgument(m->params[i], dp.rgvarg[index], &args[i]);
            // argErr is set only when a conversion fails, not for DISP_E_PARAMNOTFOUND.
            if (FAILED(hr) && argErr)
                *argErr = index;
        }
        if (FAILED(hr))
            return hr;
    }

    const bool isPut = m->kind == DISPATCH_PROPERTYPUT;
    // A put returns nothing, so result is left untouched for it.
    VARIANT* retval = isPut ? nullptr : result;
    if (retval)
        VariantInit(retval);
    // Cleared so that any error info read afterwards is the one the member left.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = m->call(self, args.Data(), retval);
    if (FAILED(hr))
    {
        FillExceptionInfo(excepInfo, hr);
        return DISP_E_EXCEPTION;
    }
    // Any success code of the member, S_FALSE included, is reported as S_OK.
    return S_OK;
}
