// Type information served from a server's tables: the library, the dispatch
// and vtable views of a dual interface, a coclass, names, documentation, the
// Release functions and the server lock; registered libraries found by
// version and locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempRegistry.h"
#include "platform/com/Com.h"
#include "platform/win32/Registry.h"

namespace
{

// {6A3C1B20-0D55-4E7B-9C11-2B7E5A0C9F01} and neighbours.
const GUID kLibId = {0x6A3C1B20, 0x0D55, 0x4E7B, {0x9C, 0x11, 0x2B, 0x7E, 0x5A, 0x0C, 0x9F, 0x01}};
const IID kIidCalc = {0x6A3C1B20, 0x0D55, 0x4E7B, {0x9C, 0x11, 0x2B, 0x7E, 0x5A, 0x0C, 0x9F, 0x02}};
const IID kIidNote = {0x6A3C1B20, 0x0D55, 0x4E7B, {0x9C, 0x11, 0x2B, 0x7E, 0x5A, 0x0C, 0x9F, 0x03}};
const CLSID kClsidCalc = {0x6A3C1B20, 0x0D55, 0x4E7B, {0x9C, 0x11, 0x2B, 0x7E, 0x5A, 0x0C, 0x9F, 0x04}};

// Add takes two inputs and hands back the third as its retval. The dispatch view hides that
// parameter and reports its type as the result, while the vtable view keeps it as a pointer
// parameter.
const Q9TypeParam kAddParams[] = {
    {"a", VT_I4, nullptr, PARAMFLAG_FIN},
    {"b", VT_I4, nullptr, PARAMFLAG_FIN},
    {"sum", VT_I4, nullptr, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL},
};
// The Name property is a get/put pair sharing dispatch id 2.
const Q9TypeParam kNameGet[] = {{"pVal", VT_BSTR, nullptr, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
const Q9TypeParam kNamePut[] = {{"newVal", VT_BSTR, nullptr, PARAMFLAG_FIN}};
// One parameter is typed by this library's own INote and the other by plain IDispatch, and the
// func descs describe the two differently.
const Q9TypeParam kAttachParams[] = {
    {"note", VT_DISPATCH, &kIidNote, PARAMFLAG_FIN},
    {"other", VT_DISPATCH, &IID_IDispatch, PARAMFLAG_FIN},
};
const Q9TypeParam kLastNoteParams[] = {{"pNote", VT_DISPATCH, &kIidNote, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};

// Each row gives a name, dispatch id, invoke kind, parameters, parameter count and doc string.
// GetFuncDesc indexes follow row order, and so do the slot offsets.
const Q9TypeFunc kCalcFuncs[] = {
    {"Add", 1, INVOKE_FUNC, kAddParams, 3, "method Add"},
    {"Name", 2, INVOKE_PROPERTYGET, kNameGet, 1, "property Name"},
    {"Name", 2, INVOKE_PROPERTYPUT, kNamePut, 1, "property Name"},
    {"Attach", 3, INVOKE_FUNC, kAttachParams, 2, "method Attach"},
    {"LastNote", 4, INVOKE_FUNC, kLastNoteParams, 1, "method LastNote"},
    {"Reset", 5, INVOKE_FUNC, nullptr, 0, "method Reset"},
};

// ICalc is dual and gets both a dispatch and a vtable view. INote is dispatch-only and has no
// members.
const Q9TypeInterface kInterfaces[] = {
    {"ICalc", &kIidCalc, "ICalc Interface", TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
     kCalcFuncs, 6},
    {"INote", &kIidNote, "INote Interface", TYPEFLAG_FDISPATCHABLE, nullptr, 0},
};
// The coclass names ICalc as its single, default interface.
const Q9TypeCoclass kCoclasses[] = {{"CCalc", &kClsidCalc, "Calc Class", TYPEFLAG_FCANCREATE, &kIidCalc}};

// g_locks is the net server lock count. Creating the library leaves it at 1, and it returns to 0
// once the library and every type info are released.
int g_locks = 0;
int g_lockCalls = 0;
void Lock(BOOL lock)
{
    g_locks += lock ? 1 : -1;
    ++g_lockCalls;
}

// Version 1.2, which GetLibAttr reports back. Lock is the callback the library uses to hold and
// release the server.
const Q9TypeLibrary kLibrary = {"calc", "calc 1.2 Type Library", &kLibId, 1, 2, 0, kInterfaces, 2, kCoclasses, 1,
                                &Lock};

// Converts a BSTR to narrow text by truncating each UTF-16 unit, which is enough for the ASCII
// names here, then frees it. A null BSTR gives an empty string.
std::string Take(BSTR b)
{
    std::string s;
    for (UINT i = 0; b && i < SysStringLen(b); ++i)
        s += static_cast<char>(b[i]);
    SysFreeString(b);
    return s;
}

class TypeLibTest : public ::testing::Test
{
protected:
    // Resets the lock count before each test, then builds a fresh library from kLibrary.
    void SetUp() override
    {
        g_locks = 0;
        ASSERT_EQ(Q9CreateTypeLib(&kLibrary, &m_lib), S_OK);
    }
    void TearDown() override
    {
        // A test may release m_lib itself and null it, so only a library still held is released
        // here.
        if (m_lib)
            m_lib->Release();
        EXPECT_EQ(g_locks, 0) << "the server is held by nothing once all is released";
    }

    // Looks up a type by GUID, and the caller owns the returned reference.
    ITypeInfo* Info(REFGUID guid)
    {
        ITypeInfo* info = nullptr;
        EXPECT_EQ(m_lib->GetTypeInfoOfGuid(guid, &info), S_OK);
        return info;
    }

    ITypeLib* m_lib = nullptr;
};

TEST_F(TypeLibTest, TheLibraryTellsItsAttributesDocumentationAndTypes)
{
    EXPECT_EQ(g_locks, 1);
    // Three type infos: the two interfaces, then the coclass, indexed in table order.
    EXPECT_EQ(m_lib->GetTypeInfoCount(), 3u);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(m_lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kLibId));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 2);
    EXPECT_EQ(attr->syskind, SYS_WIN64);
    m_lib->ReleaseTLibAttr(attr);

    BSTR name = nullptr;
    BSTR doc = nullptr;
    DWORD context = 7;
    BSTR file = reinterpret_cast<BSTR>(1);
    // Index -1 asks for the library's own documentation. The help context and file are seeded with
    // other values to show that they are cleared.
    ASSERT_EQ(m_lib->GetDocumentation(-1, &name, &doc, &context, &file), S_OK);
    EXPECT_EQ(Take(name), "calc");
    EXPECT_EQ(Take(doc), "calc 1.2 Type Library");
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(file, nullptr);
    // Index 2 is the coclass, after the two interfaces.
    ASSERT_EQ(m_lib->GetDocumentation(2, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(name), "CCalc");
    EXPECT_EQ(Take(doc), "Calc Class");
    EXPECT_EQ(m_lib->GetDocumentation(3, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    // Both interfaces describe themselves as dispatch types, ICalc included even though it is
    // dual.
    const TYPEKIND expected[] = {TKIND_DISPATCH, TKIND_DISPATCH, TKIND_COCLASS};
    for (UINT i = 0; i < 3; ++i)
    {
        TYPEKIND kind = TKIND_MAX;
        EXPECT_EQ(m_lib->GetTypeInfoType(i, &kind), S_OK);
        EXPECT_EQ(kind, expected[i]);
        ITypeInfo* info = nullptr;
        ASSERT_EQ(m_lib->GetTypeInfo(i, &info), S_OK);
        ITypeLib* containing = nullptr;
        UINT index = 99;
        // Each type info points back to this same library at its own index.
        ASSERT_EQ(info->GetContainingTypeLib(&containing, &index), S_OK);
        EXPECT_EQ(containing, m_lib);
        EXPECT_EQ(index, i);
        containing->Release();
        info->Release();
    }
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(m_lib->GetTypeInfo(3, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none, nullptr);
    // The library's own GUID names no type inside it.
    EXPECT_EQ(m_lib->GetTypeInfoOfGuid(kLibId, &none), TYPE_E_ELEMENTNOTFOUND);

    // IsName finds type, member and parameter names in any case and gives
    // the library's spelling back.
    std::u16string probe = u"lastnote";
    BOOL found = FALSE;
    // IsName writes the library's spelling back into the caller's buffer, so probe must be
    // writable and is compared afterwards.
    EXPECT_EQ(m_lib->IsName(probe.data(), 0, &found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(probe, u"LastNote");
    probe = u"NEWVAL";
    // Parameter names count too: newVal is the parameter of the Name put.
    EXPECT_EQ(m_lib->IsName(probe.data(), 0, &found), S_OK);
    EXPECT_TRUE(found);
    probe = u"Subtract";
    EXPECT_EQ(m_lib->IsName(probe.data(), 0, &found), S_OK);
    EXPECT_FALSE(found);
}

TEST_F(TypeLibTest, TheDispatchViewGivesEachMemberInDispatchForm)
{
    ITypeInfo* info = Info(kIidCalc);
    ASSERT_NE(info, nullptr);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kIidCalc));
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->cFuncs, 6);
    EXPECT_EQ(attr->cVars, 0);
    // Seven slots, the three of IUnknown and the four of IDispatch. The dispatch view's own
    // members add nothing to the table size.
    EXPECT_EQ(attr->cbSizeVft, 7 * sizeof(void*));
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION);
    info->ReleaseTypeAttr(attr);

    struct Expected
    {
        MEMBERID memid;
        INVOKEKIND invkind;
        SHORT cParams;
        VARTYPE result;
    };
    // Dispatch form drops the retval parameter and turns its type into the result. Add shows 2
    // parameters returning VT_I4, the Name get shows none returning VT_BSTR, LastNote returns
    // VT_PTR, and members without a retval return VT_VOID.
    const Expected expected[] = {
        {1, INVOKE_FUNC, 2, VT_I4},   {2, INVOKE_PROPERTYGET, 0, VT_BSTR}, {2, INVOKE_PROPERTYPUT, 1, VT_VOID},
        {3, INVOKE_FUNC, 2, VT_VOID}, {4, INVOKE_FUNC, 0, VT_PTR},         {5, INVOKE_FUNC, 0, VT_VOID},
    };
    for (UINT i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        EXPECT_EQ(f->memid, expected[i].memid);
        EXPECT_EQ(f->invkind, expected[i].invkind);
        EXPECT_EQ(f->cParams, expected[i].cParams);
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, expected[i].result);
        EXPECT_EQ(f->funckind, FUNC_DISPATCH);
        // Slot offsets continue past the seven IDispatch slots: member i sits at (7 + i) pointers.
        // With 8-byte pointers, Add is at 56 and Reset at 96.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
        for (SHORT p = 0; p < f->cParams; ++p)
            EXPECT_EQ(f->lprgelemdescParam[p].paramdesc.wParamFlags, PARAMFLAG_FIN);
        info->ReleaseFuncDesc(f);
    }
    FUNCDESC* f = nullptr;
    EXPECT_EQ(info->GetFuncDesc(6, &f), TYPE_E_ELEMENTNOTFOUND);

    // An interface of the library travels as a pointer to its type; another
    // one as VT_DISPATCH.
    ASSERT_EQ(info->GetFuncDesc(3, &f), S_OK);
    const TYPEDESC& note = f->lprgelemdescParam[0].tdesc;
    ASSERT_EQ(note.vt, VT_PTR);
    ASSERT_EQ(note.lptdesc->vt, VT_USERDEFINED);
    EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_DISPATCH);
    ITypeInfo* noteInfo = nullptr;
    // The hreftype inside the user-defined description resolves through GetRefTypeInfo to INote's
    // own type info.
    ASSERT_EQ(info->GetRefTypeInfo(note.lptdesc->hreftype, &noteInfo), S_OK);
    ASSERT_EQ(noteInfo->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kIidNote));
    noteInfo->ReleaseTypeAttr(attr);
    // INote is not dual: it has no vtable view.
    HREFTYPE ref = 0;
    EXPECT_EQ(noteInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), TYPE_E_ELEMENTNOTFOUND);
    noteInfo->Release();
    info->ReleaseFuncDesc(f);

    // Names: the member and its parameters as the form shows them.
    BSTR names[5] = {};
    UINT count = 0;
    // GetNames gives the member name, then its parameter names without the retval, so Add yields 3
    // names. With room for only 1, just the member name is returned.
    ASSERT_EQ(info->GetNames(1, names, 5, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(Take(names[0]), "Add");
    EXPECT_EQ(Take(names[1]), "a");
    EXPECT_EQ(Take(names[2]), "b");
    ASSERT_EQ(info->GetNames(1, names, 1, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Take(names[0]), "Add");
    EXPECT_EQ(info->GetNames(42, names, 5, &count), TYPE_E_ELEMENTNOTFOUND);

    std::u16string add = u"ADD", b = u"B", c = u"c";
    LPOLESTR wanted[] = {add.data(), b.data(), c.data()};
    MEMBERID ids[3] = {};
    // Names match without regard to case. The first is looked up as a member and the rest as its
    // parameters: "B" gets 1, its zero-based position. "c" is no parameter, so its slot gets
    // MEMBERID_NIL and the call fails while still filling the ids it found.
    EXPECT_EQ(info->GetIDsOfNames(wanted, 3, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], MEMBERID_NIL);
    EXPECT_EQ(info->GetIDsOfNames(wanted, 2, ids), S_OK);

    BSTR name = nullptr;
    BSTR doc = nullptr;
    ASSERT_EQ(info->GetDocumentation(2, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(name), "Name");
    EXPECT_EQ(Take(doc), "property Name");
    // MEMBERID_NIL documents the type itself.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(name), "ICalc");
    EXPECT_EQ(Take(doc), "ICalc Interface");
    info->Release();
}

TEST_F(TypeLibTest, TheVtableViewOfADualInterfaceReturnsHresultsAndNamesTheResult)
{
    ITypeInfo* dispatch = Info(kIidCalc);
    ASSERT_NE(dispatch, nullptr);
    HREFTYPE ref = 0;
    // An index of (UINT)-1 on a dual dispatch type gives the hreftype of its vtable view.
    ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    ITypeInfo* vtable = nullptr;
    ASSERT_EQ(dispatch->GetRefTypeInfo(ref, &vtable), S_OK);
    dispatch->Release();

    TYPEATTR* attr = nullptr;
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    // The vtable view counts the seven inherited slots plus one per member: (7 + 6) pointers.
    EXPECT_EQ(attr->cbSizeVft, (7 + 6) * sizeof(void*));
    EXPECT_TRUE(IsEqualGUID(attr->guid, kIidCalc));
    vtable->ReleaseTypeAttr(attr);

    FUNCDESC* f = nullptr;
    ASSERT_EQ(vtable->GetFuncDesc(0, &f), S_OK);
    EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
    // Vtable members are pure virtual and return HRESULT. The retval stays as the third parameter,
    // a pointer to the value's type.
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
    ASSERT_EQ(f->cParams, 3);
    EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_I4);
    const ELEMDESC& sum = f->lprgelemdescParam[2];
    EXPECT_EQ(sum.paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    ASSERT_EQ(sum.tdesc.vt, VT_PTR);
    EXPECT_EQ(sum.tdesc.lptdesc->vt, VT_I4);
    vtable->ReleaseFuncDesc(f);

    // An interface result: a pointer to a pointer to the interface's type.
    ASSERT_EQ(vtable->GetFuncDesc(4, &f), S_OK);
    ASSERT_EQ(f->cParams, 1);
    const TYPEDESC& out = f->lprgelemdescParam[0].tdesc;
    ASSERT_EQ(out.vt, VT_PTR);
    ASSERT_EQ(out.lptdesc->vt, VT_PTR);
    EXPECT_EQ(out.lptdesc->lptdesc->vt, VT_USERDEFINED);
    vtable->ReleaseFuncDesc(f);

    BSTR names[4] = {};
    UINT count = 0;
    ASSERT_EQ(vtable->GetNames(1, names, 4, &count), S_OK);
    // The vtable view keeps the retval, so Add yields four names: Add, a, b and sum.
    ASSERT_EQ(count, 4u);
    for (UINT i = 0; i < count; ++i)
        SysFreeString(names[i]);
    vtable->Release();
}

TEST_F(TypeLibTest, TheCoclassNamesItsDefaultInterface)
{
    ITypeInfo* coclass = Info(kClsidCalc);
    ASSERT_NE(coclass, nullptr);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // One implemented interface, flagged as the default.
    EXPECT_EQ(attr->cImplTypes, 1);
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);
    coclass->ReleaseTypeAttr(attr);
    INT flags = 0;
    EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    ITypeInfo* itf = nullptr;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, &itf), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(itf->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(name), "ICalc");
    itf->Release();
    // An hreftype that the coclass never handed out is refused.
    EXPECT_EQ(coclass->GetRefTypeInfo(0x12345, &itf), TYPE_E_ELEMENTNOTFOUND);

    // A class that is not registered cannot be made.
    TempRegistry registry;
    void* object = reinterpret_cast<void*>(1);
    // Creation needs the coclass's CLSID to be registered, and nothing has registered it. The
    // sentinel out pointer comes back null.
    EXPECT_EQ(coclass->CreateInstance(nullptr, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    coclass->Release();
}

TEST_F(TypeLibTest, TypeInfosHoldTheLibraryAndItsServer)
{
    ITypeInfo* info = Info(kIidCalc);
    ASSERT_NE(info, nullptr);
    // Released early and nulled so TearDown skips it. The type info's own reference on the library
    // keeps the lock held.
    m_lib->Release();
    m_lib = nullptr;
    EXPECT_EQ(g_locks, 1) << "the type info keeps its library";
    info->Release();
    EXPECT_EQ(g_locks, 0);
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
    // A null table is refused, and the out pointer is cleared.
    EXPECT_EQ(Q9CreateTypeLib(nullptr, &lib), E_INVALIDARG);
    EXPECT_EQ(lib, nullptr);
}

// ---- Registered libraries ---------------------------------------------------------------

void SetDefault(const std::string& key, const std::string& value)
{
    // Writes the default value under HKEY_LOCAL_MACHINE\Software\Classes, where the
    // registered-library lookups below find it.
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\" + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

TEST(RegisteredTypeLib, IsFoundByMajorVersionHighestMinorAndLocale)
{
    TempRegistry registry;
    char text[39];
    Q9GuidToText(kLibId, text);
    const std::string key = std::string("TypeLib\\") + text;
    // Three registrations of major 1, plus one of major 2 with only a bare version key and no
    // locale or platform subkey.
    SetDefault(key + "\\1.0\\0\\win64", "/lib/one-zero.so");
    // Version folders are read as hex, so 1.a is minor 10: above both 1.0 and the requested 1.5,
    // below 11.
    SetDefault(key + "\\1.a\\0\\win64", "/lib/one-ten.so");
    SetDefault(key + "\\1.a\\419\\win64", "/lib/one-ten-ru.so");
    SetDefault(key + "\\2.0", "no file");

    struct Case
    {
        USHORT major;
        USHORT minor;
        LCID lcid;
        HRESULT hr;
        const char* path;
    };
    // A request resolves to the highest registered minor of the asked major, provided it is at
    // least the asked minor. That is why 1.0 and 1.5 both reach 1.a. An exact locale key wins, and
    // an unlisted locale falls back to 0. No minor of 1 reaches 11, 2.0 has no platform path, and
    // major 3 is absent.
    const Case cases[] = {
        {1, 0, 0, S_OK, "/lib/one-ten.so"},        {1, 5, 0, S_OK, "/lib/one-ten.so"},
        {1, 0, 0x419, S_OK, "/lib/one-ten-ru.so"}, {1, 0, 0x409, S_OK, "/lib/one-ten.so"},
        {1, 11, 0, TYPE_E_LIBNOTREGISTERED, ""},   {2, 0, 0, TYPE_E_LIBNOTREGISTERED, ""},
        {3, 0, 0, TYPE_E_LIBNOTREGISTERED, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " lcid " + std::to_string(c.lcid));
        // Seeded non-null so the failing cases show the path is cleared. Take turns that null into
        // the empty string they expect.
        BSTR path = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, c.major, c.minor, c.lcid, &path), c.hr);
        EXPECT_EQ(Take(path), c.path);
    }

    // Found, but the file is not there.
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
    // Version 1.0 resolves to a path whose file is absent, so loading reports CO_E_DLLNOTFOUND.
    EXPECT_EQ(LoadRegTypeLib(kLibId, 1, 0, 0, &lib), CO_E_DLLNOTFOUND);
    EXPECT_EQ(lib, nullptr);
    // An interface id is not a library id, so nothing is found.
    EXPECT_EQ(LoadRegTypeLib(kIidCalc, 1, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
}

TEST(RegisteredTypeLib, AServerWithoutTheLibraryCannotLoadIt)
{
    TempRegistry registry;
    char text[39];
    Q9GuidToText(kLibId, text);
    // The test module exists and loads but serves no type library, so loading fails with
    // TYPE_E_CANTLOADLIBRARY.
    SetDefault(std::string("TypeLib\\") + text + "\\1.2\\0\\win64", Q9_TEST_MODULE);
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
    EXPECT_EQ(LoadRegTypeLib(kLibId, 1, 2, 0, &lib), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib, nullptr);
}

} // namespace
