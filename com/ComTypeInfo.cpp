/*
 * Builds the module's type-library tables once and serves type information from them. Tables()
 * walks every class of ComTypeLibrary() and turns each member table into parameter, function,
 * interface and coclass records. ComTypeLibraryTables exposes the finished library record, and
 * ComModuleGetTypeLib wraps it in a new library object through Q9CreateTypeLib. ComTypeInfoCount
 * and ComGetTypeInfo answer IDispatch for one interface IID from the same tables. LockModule is
 * handed to the library record so library objects can lock and unlock the module count.
 */
#include "com/ComTypeInfo.h"

#include <deque>
#include <string>
#include <vector>

#include "com/ComModule.h"
#include "com/ComObject.h"

namespace
{

// Only the two property flags map to their own kinds; DISPATCH_METHOD and every other value give
// INVOKE_FUNC.
INVOKEKIND InvokeKindOf(WORD kind)
{
    switch (kind)
    {
    case DISPATCH_PROPERTYGET:
        return INVOKE_PROPERTYGET;
    case DISPATCH_PROPERTYPUT:
        return INVOKE_PROPERTYPUT;
    default:
        return INVOKE_FUNC;
    }
}

// The tables and the texts they point to.
struct STables
{
    // Deques, because push_back on a deque keeps earlier elements in place, so the text pointers
    // and inner vector data pointers taken while building stay valid.
    std::deque<std::string> texts;
    std::deque<std::vector<Q9TypeParam>> params;
    std::deque<std::vector<Q9TypeFunc>> funcs;
    // Plain vectors are safe here because their data() is taken only after the last push_back.
    std::vector<Q9TypeInterface> interfaces;
    std::vector<Q9TypeCoclass> coclasses;
    Q9TypeLibrary library{};

    // The returned pointer lives as long as the tables, since the stored string is never moved or
    // changed.
    const char* Keep(std::string text)
    {
        texts.push_back(std::move(text));
        return texts.back().c_str();
    }
};

// The library's lock callback: a nonzero argument locks the module count, zero unlocks it.
void LockModule(BOOL lock)
{
    if (lock)
        ComModuleLockCount().Lock();
    else
        ComModuleLockCount().Unlock();
}

const STables& Tables()
{
    // Built on the first call under the static's one-time initialization and never deleted, so
    // every pointer in it stays valid until the process ends.
    static const STables* tables = [] {
        STables* t = new STables;
        const SComTypeLibrary& lib = ComTypeLibrary();
        for (const SComClassInfo& info : lib.classes)
        {
            const SDispInterface& itf = info.dispInterface();
            std::vector<Q9TypeFunc> funcs;
            for (size_t i = 0; i < itf.memberCount; ++i)
            {
                const SDispMember& m = itf.members[i];
                std::vector<Q9TypeParam> params;
                for (unsigned p = 0; p < m.paramCount; ++p)
                {
                    // A retval parameter is described as out and retval; every other one as in.
                    const bool retval = (m.params[p].flags & DISP_PARAM_RETVAL) != 0;
                    params.push_back(
                        Q9TypeParam{DispParamName(m, p), m.params[p].vt, m.params[p].iid,
                                    static_cast<USHORT>(retval ? PARAMFLAG_FOUT | PARAMFLAG_FRETVAL : PARAMFLAG_FIN)});
                }
                t->params.push_back(std::move(params));
                // For example, a property get or put named Code gets "property Code", and a method
                // named Close gets "method Close".
                const char* help = t->Keep((m.kind == DISPATCH_METHOD ? "method " : "property ") + std::string(m.name));
                // Points at the vector just pushed into the params deque, whose storage is not
                // touched again.
                funcs.push_back(Q9TypeFunc{m.name, m.dispid, InvokeKindOf(m.kind), t->params.back().data(),
                                           static_cast<UINT>(t->params.back().size()), help});
            }
            t->funcs.push_back(std::move(funcs));
            const WORD flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE |
                               (itf.nonExtensible ? TYPEFLAG_FNONEXTENSIBLE : 0);
            // The help text is the interface name with " Interface" appended.
            t->interfaces.push_back(Q9TypeInterface{itf.name, itf.iid, t->Keep(std::string(itf.name) + " Interface"),
                                                    flags, t->funcs.back().data(),
                                                    static_cast<UINT>(t->funcs.back().size())});
            t->coclasses.push_back(
                Q9TypeCoclass{info.name, info.clsid, t->Keep(ComClassDescription(info)), TYPEFLAG_FCANCREATE, itf.iid});
        }
        t->library = Q9TypeLibrary{lib.name,
                                   lib.helpString,
                                   lib.libid,
                                   lib.majorVersion,
                                   lib.minorVersion,
                                   0,
                                   t->interfaces.data(),
                                   static_cast<UINT>(t->interfaces.size()),
                                   t->coclasses.data(),
                                   static_cast<UINT>(t->coclasses.size()),
                                   &LockModule};
        return t;
    }();
    return *tables;
}

} // namespace

const Q9TypeLibrary& ComTypeLibraryTables()
{
    return Tables().library;
}

HRESULT ComModuleGetTypeLib(ITypeLib** lib)
{
    if (!lib)
        return E_POINTER;
    return Q9CreateTypeLib(&ComTypeLibraryTables(), lib);
}

// Scans all interfaces; the count is 1 when any IID matches and stays 0 otherwise, both with S_OK.
HRESULT ComTypeInfoCount(REFIID iid, UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    const Q9TypeLibrary& lib = ComTypeLibraryTables();
    for (UINT i = 0; i < lib.interfaceCount; ++i)
        if (IsEqualIID(*lib.interfaces[i].iid, iid))
            *count = 1;
    return S_OK;
}

HRESULT ComGetTypeInfo(REFIID iid, UINT index, ITypeInfo** typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = nullptr;
    // With a non-null count this call cannot fail, so its result is not checked; only index 0 of a
    // described interface passes, and index 1 or an unknown IID gives DISP_E_BADINDEX.
    UINT count = 0;
    ComTypeInfoCount(iid, &count);
    if (index >= count)
        return DISP_E_BADINDEX;
    ITypeLib* lib = nullptr;
    // Each call makes a library object and releases it once the type info is fetched; the caller
    // keeps only the type info.
    HRESULT hr = ComModuleGetTypeLib(&lib);
    if (FAILED(hr))
        return hr;
    hr = lib->GetTypeInfoOfGuid(iid, typeInfo);
    lib->Release();
    return hr;
}
