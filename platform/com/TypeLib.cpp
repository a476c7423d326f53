/*
 * Serves a fixed, in-memory Q9TypeLibrary description through the COM ITypeLib and ITypeInfo
 * interfaces. Q9CreateTypeLib wraps the description in a CTypeLib, which numbers its interfaces
 * first and its coclasses after them, and builds every CTypeInfo through Make. Each CTypeInfo
 * holds a reference on its library and presents one interface in dispatch or vtable form, or one
 * coclass; the vtable form is reached only through an HREFTYPE carrying kVtableView, which a dual
 * interface's dispatch view hands out. Attribute and function descriptions are heap allocations
 * that the matching Release methods delete. Only the description's pointer is kept, so the
 * description must outlive every object made from it.
 */
#include <atomic>
#include <cstddef>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SingleInterface.h"
#include "platform/com/TypeInfo.h"
#include "platform/win32/CodePage.h"

// Passed to CSingleInterface as the interface ids of CTypeInfo and CTypeLib below.
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace
{

// The vtable view of interface k is referred to as k | kVtableView; the
// dispatch views and the coclasses by their index in the library.
constexpr HREFTYPE kVtableView = 0x10000;
// Slots of IUnknown and IDispatch before an interface's own members.
constexpr UINT kDispatchSlots = 7;

// Converts an ANSI code page string to a new BSTR; a null text gives null, and a failed length
// query gives an empty BSTR. The first call counts characters including the terminator, so "Add"
// gives n = 4 and a BSTR of length 3, whose extra terminator slot receives the fourth character
// written by the second call.
BSTR Text(const char* text)
{
    if (!text)
        return nullptr;
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return SysAllocString(u"");
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
    if (b)
        MultiByteToWideChar(CP_ACP, 0, text, -1, b, n);
    return b;
}

// Sets *out (when out is not null) to a copy of text.
HRESULT GiveText(const char* text, BSTR* out)
{
    if (!out)
        return S_OK;
    *out = Text(text);
    // A null text counts as success with *out left null; a non-null text whose copy came back null
    // means the allocation failed.
    return !text || *out ? S_OK : E_OUTOFMEMORY;
}

bool IsRetval(const Q9TypeParam& p)
{
    return (p.flags & PARAMFLAG_FRETVAL) != 0;
}

class CTypeLib;

// Which form a CTypeInfo presents; Dispatch and Vtable index the interface table, Coclass indexes
// the coclass table.
enum class EView
{
    Dispatch, // TKIND_DISPATCH, dispatch form
    Vtable,   // TKIND_INTERFACE, vtable form
    Coclass,
};

// A FUNCDESC with the storage its pointers reach; ReleaseFuncDesc deletes
// the whole block through its first member.
struct SFuncDescBlock
{
    FUNCDESC desc{};
    // lprgelemdescParam points into this vector's buffer, so nothing may be appended after
    // GetFuncDesc takes that pointer.
    std::vector<ELEMDESC> params;
    std::deque<TYPEDESC> pointed; // targets of VT_PTR, stable addresses
};
static_assert(offsetof(SFuncDescBlock, desc) == 0, "the block is found from its FUNCDESC");

// The library object, starting with one reference for its creator. Type info indices run over
// interfaces (dispatch form) and then coclasses.
class CTypeLib final : public CSingleInterface<ITypeLib, IID_ITypeLib, std::atomic<ULONG>>
{
public:
    // The server lock is taken here and released in the destructor, so each live library counts
    // once with lockServer when the description provides one.
    explicit CTypeLib(const Q9TypeLibrary* data) : CSingleInterface(1), m_data(data)
    {
        if (m_data->lockServer)
            m_data->lockServer(TRUE);
    }

    const Q9TypeLibrary& Data() const { return *m_data; }

    // The interface index of an IID, or -1.
    int InterfaceIndex(REFIID iid) const
    {
        // Linear search; entries with a null iid never match, and with duplicate IIDs the first
        // entry wins.
        for (UINT i = 0; i < m_data->interfaceCount; ++i)
            if (m_data->interfaces[i].iid && IsEqualGUID(*m_data->interfaces[i].iid, iid))
                return static_cast<int>(i);
        return -1;
    }

    // With 3 interfaces and 2 coclasses this is 5, and coclass 0 sits at index 3.
    UINT Count() const { return m_data->interfaceCount + m_data->coclassCount; }

    // A new type info for a reference (an index of the library, or the
    // vtable view of an interface).
    HRESULT Make(HREFTYPE ref, ITypeInfo** typeInfo);

    // ITypeLib
    STDMETHOD_(UINT, GetTypeInfoCount)() override { return Count(); }
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** typeInfo) override
    {
        if (!typeInfo)
            return E_INVALIDARG;
        *typeInfo = nullptr;
        if (index >= Count())
            return TYPE_E_ELEMENTNOTFOUND;
        return Make(index, typeInfo);
    }
    STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* kind) override
    {
        if (!kind)
            return E_INVALIDARG;
        if (index >= Count())
            return TYPE_E_ELEMENTNOTFOUND;
        *kind = index < m_data->interfaceCount ? TKIND_DISPATCH : TKIND_COCLASS;
        return S_OK;
    }
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** typeInfo) override
    {
        if (!typeInfo)
            return E_INVALIDARG;
        *typeInfo = nullptr;
        // Interfaces are searched before coclasses, so a GUID used by both resolves to the
        // interface's dispatch view.
        const int itf = InterfaceIndex(guid);
        if (itf >= 0)
            return Make(static_cast<HREFTYPE>(itf), typeInfo);
        for (UINT i = 0; i < m_data->coclassCount; ++i)
            if (m_data->coclasses[i].clsid && IsEqualGUID(*m_data->coclasses[i].clsid, guid))
                return Make(m_data->interfaceCount + i, typeInfo);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetLibAttr)(TLIBATTR** attr) override
    {
        if (!attr)
            return E_INVALIDARG;
        *attr = new (std::nothrow) TLIBATTR{};
        if (!*attr)
            return E_OUTOFMEMORY;
        (*attr)->guid = m_data->libid ? *m_data->libid : GUID_NULL;
        (*attr)->lcid = m_data->lcid;
        (*attr)->syskind = SYS_WIN64;
        (*attr)->wMajorVerNum = m_data->majorVersion;
        (*attr)->wMinorVerNum = m_data->minorVersion;
        (*attr)->wLibFlags = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeComp)(ITypeComp** comp) override
    {
        if (comp)
            *comp = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetDocumentation)(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override;
    STDMETHOD(IsName)(LPOLESTR name, ULONG, BOOL* found) override;
    STDMETHOD(FindName)(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT* found) override
    {
        if (found)
            *found = 0;
        return E_NOTIMPL;
    }
    // Pairs with the allocation in GetLibAttr.
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* attr) override { delete attr; }

private:
    // Private, so callers cannot delete the library directly.
    ~CTypeLib()
    {
        if (m_data->lockServer)
            m_data->lockServer(FALSE);
    }

    const Q9TypeLibrary* m_data;
};

// One view of one library entry, chosen by the pair (m_view, m_index). The reference taken on
// m_lib keeps the library and its lock alive while this object exists.
class CTypeInfo final : public CSingleInterface<ITypeInfo, IID_ITypeInfo, std::atomic<ULONG>>
{
public:
    // Takes a reference on lib. For an interface view, index is the
    // interface's; for a coclass, the coclass's.
    CTypeInfo(CTypeLib* lib, EView view, UINT index) : CSingleInterface(1), m_lib(lib), m_view(view), m_index(index)
    {
        m_lib->AddRef();
    }

    // ITypeInfo
    STDMETHOD(GetTypeAttr)(TYPEATTR** attr) override;
    STDMETHOD(GetTypeComp)(ITypeComp** comp) override
    {
        if (comp)
            *comp = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** desc) override;
    STDMETHOD(GetVarDesc)(UINT, VARDESC** desc) override
    {
        if (desc)
            *desc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override;
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* ref) override;
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* flags) override
    {
        if (!flags)
            return E_INVALIDARG;
        // A coclass has exactly one implemented type, its default interface, at index 0.
        if (m_view != EView::Coclass || index != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        *flags = IMPLTYPEFLAG_FDEFAULT;
        return S_OK;
    }
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* memids) override;
    STDMETHOD(Invoke)
    (PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
     UINT* argErr) override
    {
        // Calls go to the object's own IDispatch::Invoke with the library's lcid; a coclass has
        // nothing to invoke.
        if (m_view == EView::Coclass)
            return TYPE_E_BADMODULEKIND;
        if (!instance)
            return E_INVALIDARG;
        // A dual interface pointer is its IDispatch.
        return static_cast<IDispatch*>(instance)->Invoke(memid, IID_NULL, m_lib->Data().lcid, flags, params, result,
                                                         excepInfo, argErr);
    }
    STDMETHOD(GetDocumentation)
    (MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override;
    STDMETHOD(GetDllEntry)(MEMBERID, INVOKEKIND, BSTR* dllName, BSTR* name, WORD* ordinal) override
    {
        if (dllName)
            *dllName = nullptr;
        if (name)
            *name = nullptr;
        if (ordinal)
            *ordinal = 0;
        return TYPE_E_BADMODULEKIND;
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE ref, ITypeInfo** typeInfo) override
    {
        if (!typeInfo)
            return E_INVALIDARG;
        *typeInfo = nullptr;
        // Resolves the same references Make accepts, including kVtableView ones from
        // GetRefTypeOfImplType.
        return m_lib->Make(ref, typeInfo);
    }
    STDMETHOD(AddressOfMember)(MEMBERID, INVOKEKIND, PVOID* address) override
    {
        if (address)
            *address = nullptr;
        return TYPE_E_BADMODULEKIND;
    }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, PVOID* object) override
    {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (m_view != EView::Coclass)
            return TYPE_E_BADMODULEKIND;
        return CoCreateInstance(*Coclass().clsid, outer, CLSCTX_INPROC_SERVER, riid, object);
    }
    // No marshalling opcode string is provided; a null string with S_OK reports that.
    STDMETHOD(GetMops)(MEMBERID, BSTR* mops) override
    {
        if (!mops)
            return E_INVALIDARG;
        *mops = nullptr;
        return S_OK;
    }
    STDMETHOD(GetContainingTypeLib)(ITypeLib** lib, UINT* index) override
    {
        if (!lib)
            return E_INVALIDARG;
        // The caller receives its own reference and must release it.
        m_lib->AddRef();
        *lib = m_lib;
        if (index)
            *index = m_view == EView::Coclass ? m_lib->Data().interfaceCount + m_index : m_index;
        return S_OK;
    }
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attr) override { delete attr; }
    // The FUNCDESC is the first member of its SFuncDescBlock, so this pointer must come from
    // GetFuncDesc and deleting it frees the parameter vector and pointed deque as well.
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* desc) override { delete reinterpret_cast<SFuncDescBlock*>(desc); }
    // GetVarDesc never hands out a VARDESC, so there is nothing to free.
    STDMETHOD_(void, ReleaseVarDesc)(VARDESC*) override {}

private:
    ~CTypeInfo() { m_lib->Release(); }

    const Q9TypeInterface& Interface() const { return m_lib->Data().interfaces[m_index]; }
    const Q9TypeCoclass& Coclass() const { return m_lib->Data().coclasses[m_index]; }
    // Coclasses have no functions, so every function loop below does nothing for them.
    UINT FuncCount() const { return m_view == EView::Coclass ? 0 : Interface().funcCount; }

    // Whether parameter p shows in this view's FUNCDESC: the dispatch form
    // leaves the result out of the parameters.
    bool Shows(const Q9TypeParam& p) const { return m_view == EView::Vtable || !IsRetval(p); }

    // The first function of that member id, or null.
    const Q9TypeFunc* FuncOf(MEMBERID memid) const
    {
        // A property get and put that share a memid resolve to whichever comes first in funcs.
        for (UINT i = 0; i < FuncCount(); ++i)
            if (Interface().funcs[i].memid == memid)
                return &Interface().funcs[i];
        return nullptr;
    }

    // The type of a parameter's value (without the pointer of an out
    // parameter) into desc; VT_PTR targets go to block.
    void ValueType(const Q9TypeParam& p, TYPEDESC* desc, SFuncDescBlock* block) const
    {
        // Only a VT_DISPATCH parameter whose iid names an interface of this library becomes VT_PTR
        // to VT_USERDEFINED; for interface 2 the target's hreftype is 2, the dispatch view. Every
        // other parameter keeps its vt.
        const int itf = p.vt == VT_DISPATCH && p.iid ? m_lib->InterfaceIndex(*p.iid) : -1;
        if (itf < 0)
        {
            desc->vt = p.vt;
            return;
        }
        // Appending to a deque leaves earlier elements in place, so lptdesc pointers taken earlier
        // stay valid.
        block->pointed.push_back(TYPEDESC{});
        TYPEDESC& target = block->pointed.back();
        target.vt = VT_USERDEFINED;
        target.hreftype = static_cast<HREFTYPE>(itf);
        desc->vt = VT_PTR;
        desc->lptdesc = &target;
    }

    CTypeLib* m_lib;
    EView m_view;
    UINT m_index;
};

// Decodes a reference: with 3 interfaces and 2 coclasses, ref 1 is interface 1's dispatch view,
// ref 4 is coclass 1, ref 0x10002 is interface 2's vtable view (only if it is dual), and ref 5 is
// not found. The new type info starts with one reference for the caller.
HRESULT CTypeLib::Make(HREFTYPE ref, ITypeInfo** typeInfo)
{
    EView view;
    UINT index;
    if (ref & kVtableView)
    {
        // Only the flag bit is cleared, so a reference with other high bits set leaves an index
        // past the table and fails the check below.
        index = ref & ~kVtableView;
        if (index >= m_data->interfaceCount || !(m_data->interfaces[index].typeFlags & TYPEFLAG_FDUAL))
            return TYPE_E_ELEMENTNOTFOUND;
        view = EView::Vtable;
    }
    else if (ref < m_data->interfaceCount)
    {
        index = ref;
        view = EView::Dispatch;
    }
    else if (ref < Count())
    {
        index = ref - m_data->interfaceCount;
        view = EView::Coclass;
    }
    else
        return TYPE_E_ELEMENTNOTFOUND;
    *typeInfo = new (std::nothrow) CTypeInfo(this, view, index);
    return *typeInfo ? S_OK : E_OUTOFMEMORY;
}

// Index -1 describes the library itself. The help context and help file are always reported empty.
// The name is copied before the doc string, so if the name's copy fails docString is not written.
HRESULT CTypeLib::GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile)
{
    const char* n = nullptr;
    const char* doc = nullptr;
    if (index == -1)
    {
        n = m_data->name;
        doc = m_data->helpString;
    }
    else if (index >= 0 && static_cast<UINT>(index) < m_data->interfaceCount)
    {
        n = m_data->interfaces[index].name;
        doc = m_data->interfaces[index].helpString;
    }
    else if (index >= 0 && static_cast<UINT>(index) < Count())
    {
        n = m_data->coclasses[index - m_data->interfaceCount].name;
        doc = m_data->coclasses[index - m_data->interfaceCount].helpString;
    }
    else
        return TYPE_E_ELEMENTNOTFOUND;
    if (helpContext)
        *helpContext = 0;
    if (helpFile)
        *helpFile = nullptr;
    HRESULT hr = GiveText(n, name);
    if (SUCCEEDED(hr))
        hr = GiveText(doc, docString);
    return hr;
}

// Searches interface names, their function and parameter names, then coclass names; only the first
// candidate that SameAsciiName accepts is kept. On a match the caller's string is overwritten
// character by character with the library's spelling.
HRESULT CTypeLib::IsName(LPOLESTR name, ULONG, BOOL* found)
{
    if (!name || !found)
        return E_INVALIDARG;
    *found = FALSE;
    const char* match = nullptr;
    auto check = [&](const char* candidate) {
        if (!match && SameAsciiName(name, candidate))
            match = candidate;
    };
    for (UINT i = 0; i < m_data->interfaceCount; ++i)
    {
        const Q9TypeInterface& itf = m_data->interfaces[i];
        check(itf.name);
        for (UINT f = 0; f < itf.funcCount; ++f)
        {
            check(itf.funcs[f].name);
            for (UINT p = 0; p < itf.funcs[f].paramCount; ++p)
                check(itf.funcs[f].params[p].name);
        }
    }
    for (UINT i = 0; i < m_data->coclassCount; ++i)
        check(m_data->coclasses[i].name);
    if (!match)
        return S_OK;
    // The caller's buffer gets the name as the library spells it.
    for (size_t k = 0; match[k]; ++k)
        name[k] = static_cast<OLECHAR>(static_cast<unsigned char>(match[k]));
    *found = TRUE;
    return S_OK;
}

// The instance size is one interface pointer. A coclass reports one implemented type and no
// functions; an interface reports every one of its functions in both views.
HRESULT CTypeInfo::GetTypeAttr(TYPEATTR** attr)
{
    if (!attr)
        return E_INVALIDARG;
    *attr = new (std::nothrow) TYPEATTR{};
    if (!*attr)
        return E_OUTOFMEMORY;
    TYPEATTR& a = **attr;
    a.lcid = m_lib->Data().lcid;
    a.memidConstructor = MEMBERID_NIL;
    a.memidDestructor = MEMBERID_NIL;
    a.cbSizeInstance = sizeof(void*);
    a.cbAlignment = alignof(void*);
    a.tdescAlias.vt = VT_EMPTY;
    if (m_view == EView::Coclass)
    {
        a.guid = *Coclass().clsid;
        a.typekind = TKIND_COCLASS;
        a.cImplTypes = 1;
        a.wTypeFlags = Coclass().typeFlags;
        return S_OK;
    }
    const Q9TypeInterface& itf = Interface();
    a.guid = *itf.iid;
    a.wTypeFlags = itf.typeFlags;
    a.cFuncs = static_cast<WORD>(itf.funcCount);
    if (m_view == EView::Dispatch)
    {
        // The dispatch view's own table is that of IDispatch.
        a.typekind = TKIND_DISPATCH;
        // With 8-byte pointers this is 7 * 8 = 56 bytes, whereas the vtable view of a 4-function
        // interface reports (7 + 4) * 8 = 88.
        a.cbSizeVft = static_cast<WORD>(kDispatchSlots * sizeof(void*));
    }
    else
    {
        a.typekind = TKIND_INTERFACE;
        a.cbSizeVft = static_cast<WORD>((kDispatchSlots + itf.funcCount) * sizeof(void*));
    }
    return S_OK;
}

// Builds a FUNCDESC in a fresh SFuncDescBlock. The dispatch form starts with a VT_VOID result and
// replaces it with the retval parameter's type; the vtable form returns HRESULT and keeps the
// retval as an out parameter. oVft skips the seven IUnknown and IDispatch slots, so function 2
// with 8-byte pointers sits at (7 + 2) * 8 = 72.
HRESULT CTypeInfo::GetFuncDesc(UINT index, FUNCDESC** desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = nullptr;
    if (index >= FuncCount())
        return TYPE_E_ELEMENTNOTFOUND;
    const Q9TypeFunc& f = Interface().funcs[index];
    SFuncDescBlock* block = new (std::nothrow) SFuncDescBlock;
    if (!block)
        return E_OUTOFMEMORY;
    FUNCDESC& d = block->desc;
    d.memid = f.memid;
    d.funckind = m_view == EView::Dispatch ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    d.invkind = f.invkind;
    d.callconv = CC_STDCALL;
    d.oVft = static_cast<SHORT>((kDispatchSlots + index) * sizeof(void*));
    d.elemdescFunc.tdesc.vt = static_cast<VARTYPE>(m_view == EView::Dispatch ? VT_VOID : VT_HRESULT);
    for (UINT i = 0; i < f.paramCount; ++i)
    {
        const Q9TypeParam& p = f.params[i];
        if (!Shows(p))
        {
            // The dispatch form returns the result.
            ValueType(p, &d.elemdescFunc.tdesc, block);
            continue;
        }
        ELEMDESC e{};
        e.paramdesc.wParamFlags = p.flags;
        // An out parameter is described as VT_PTR to its value type; for an interface-typed out
        // parameter that makes two levels, VT_PTR to VT_PTR to VT_USERDEFINED.
        if (p.flags & PARAMFLAG_FOUT)
        {
            // A pointer to the value; a deque keeps its elements in place
            // while ValueType adds to it.
            block->pointed.push_back(TYPEDESC{});
            TYPEDESC* value = &block->pointed.back();
            ValueType(p, value, block);
            e.tdesc.vt = VT_PTR;
            e.tdesc.lptdesc = value;
        }
        else
            ValueType(p, &e.tdesc, block);
        block->params.push_back(e);
    }
    // Counts only the parameters this view shows.
    d.cParams = static_cast<SHORT>(block->params.size());
    d.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
    *desc = &block->desc;
    return S_OK;
}

// Fills names with the function's name followed by its shown parameter names, stopping at
// maxNames; a function with three shown parameters and maxNames 2 gives its name and first
// parameter, with *count 2. The BSTRs belong to the caller.
HRESULT CTypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count)
{
    if (!names || !count)
        return E_INVALIDARG;
    *count = 0;
    const Q9TypeFunc* f = FuncOf(memid);
    if (!f)
        return TYPE_E_ELEMENTNOTFOUND;
    std::vector<const char*> all{f->name};
    for (UINT i = 0; i < f->paramCount; ++i)
        if (Shows(f->params[i]))
            all.push_back(f->params[i].name);
    for (const char* n : all)
    {
        if (*count >= maxNames)
            break;
        names[*count] = Text(n);
        ++*count;
    }
    return S_OK;
}

// The coclass's default interface resolves to that interface's dispatch-view index; a dual
// interface's dispatch view answers index -1 with its vtable view, so interface 2 gives 0x10002.
HRESULT CTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* ref)
{
    if (!ref)
        return E_INVALIDARG;
    if (m_view == EView::Coclass && index == 0)
    {
        const int itf = Coclass().defaultInterface ? m_lib->InterfaceIndex(*Coclass().defaultInterface) : -1;
        if (itf < 0)
            return TYPE_E_ELEMENTNOTFOUND;
        *ref = static_cast<HREFTYPE>(itf);
        return S_OK;
    }
    // A dual interface's dispatch view leads to its vtable view.
    if (m_view == EView::Dispatch && index == static_cast<UINT>(-1) && (Interface().typeFlags & TYPEFLAG_FDUAL))
    {
        *ref = m_index | kVtableView;
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

// names[0] selects the function; later names are matched to parameters, whose ids are their
// positions among the shown parameters. For (a, b, [retval] r) and names {F, b}, memids become
// {F's memid, 1}. An unknown parameter name leaves MEMBERID_NIL and makes the result
// DISP_E_UNKNOWNNAME while the other ids are still filled.
HRESULT CTypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* memids)
{
    if (count == 0)
        return S_OK;
    if (!names || !memids)
        return E_INVALIDARG;
    // Every id starts as MEMBERID_NIL, so unmatched names read as MEMBERID_NIL on return.
    for (UINT i = 0; i < count; ++i)
        memids[i] = MEMBERID_NIL;
    const Q9TypeFunc* f = nullptr;
    for (UINT i = 0; i < FuncCount() && !f; ++i)
        if (SameAsciiName(names[0], Interface().funcs[i].name))
            f = &Interface().funcs[i];
    if (!f)
        return DISP_E_UNKNOWNNAME;
    memids[0] = f->memid;
    HRESULT hr = S_OK;
    for (UINT n = 1; n < count; ++n)
    {
        MEMBERID position = 0;
        // The search stops at the first parameter that matches.
        for (UINT p = 0; p < f->paramCount && memids[n] == MEMBERID_NIL; ++p)
        {
            if (!Shows(f->params[p]))
                continue;
            if (SameAsciiName(names[n], f->params[p].name))
                memids[n] = position;
            ++position;
        }
        if (memids[n] == MEMBERID_NIL)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CTypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile)
{
    const char* n;
    const char* doc;
    // MEMBERID_NIL describes the type itself rather than one of its functions.
    if (memid == MEMBERID_NIL)
    {
        n = m_view == EView::Coclass ? Coclass().name : Interface().name;
        doc = m_view == EView::Coclass ? Coclass().helpString : Interface().helpString;
    }
    else
    {
        const Q9TypeFunc* f = FuncOf(memid);
        if (!f)
            return TYPE_E_ELEMENTNOTFOUND;
        n = f->name;
        doc = f->helpString;
    }
    if (helpContext)
        *helpContext = 0;
    if (helpFile)
        *helpFile = nullptr;
    HRESULT hr = GiveText(n, name);
    if (SUCCEEDED(hr))
        hr = GiveText(doc, docString);
    return hr;
}

} // namespace

// *lib is cleared before the description is checked, so a failure always leaves it null. The
// description is referenced, not copied.
HRESULT Q9CreateTypeLib(const Q9TypeLibrary* library, ITypeLib** lib)
{
    if (!lib)
        return E_INVALIDARG;
    *lib = nullptr;
    if (!library)
        return E_INVALIDARG;
    *lib = new (std::nothrow) CTypeLib(library);
    return *lib ? S_OK : E_OUTOFMEMORY;
}
