// The module's type information: every object's IDispatch gives its
// interface's type info, which lists the members of the dispatch tables
// (names, DISPIDs, kinds, parameter names, types and counts, vtable offsets)
// with the type library's help strings; the library names itself; a host
// calls members by name through it. The tables stand in vtable order, so
// the type information and the typed header made from them describe the
// objects' real vtables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ComTestSupport.h"
#include "com/ClassIds.h"
#include "com/Collections.h"
#include "com/ComModule.h"
#include "com/ComTypeInfo.h"
#include "com/OleKavel.h"

using comtest::Take;

namespace
{

// Creates an instance of one listed class with no outer object, asking for IDispatch; a failing
// createInstance is recorded, and callers assert that the pointer is non-null before using it.
IDispatch* Create(const SComClassInfo& info)
{
    IDispatch* object = nullptr;
    EXPECT_EQ(info.createInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
    return object;
}

// The object must report exactly one type info, which is then fetched at index 0; the caller owns
// the returned reference and must release it.
ITypeInfo* TypeInfoOf(IDispatch* object)
{
    UINT count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    return info;
}

// Maps a dispatch-table kind to the type info's invoke kind; any kind that is neither
// DISPATCH_METHOD nor DISPATCH_PROPERTYGET is treated as a property put.
INVOKEKIND InvokeKindOf(WORD kind)
{
    return kind == DISPATCH_METHOD        ? INVOKE_FUNC
           : kind == DISPATCH_PROPERTYGET ? INVOKE_PROPERTYGET
                                          : INVOKE_PROPERTYPUT;
}

// The IID of the interface a VT_USERDEFINED type refers to.
GUID Referred(ITypeInfo* info, const TYPEDESC& type)
{
    // GUID_NULL stays the answer when the referred type info cannot be fetched, so callers
    // comparing with IsEqualGUID see a mismatch rather than a crash.
    GUID guid = GUID_NULL;
    ITypeInfo* referred = nullptr;
    EXPECT_EQ(type.vt, VT_USERDEFINED);
    if (info->GetRefTypeInfo(type.hreftype, &referred) != S_OK)
        return guid;
    TYPEATTR* attr = nullptr;
    if (referred->GetTypeAttr(&attr) == S_OK)
    {
        guid = attr->guid;
        // The type attribute is released before the referred type info that owns it.
        referred->ReleaseTypeAttr(attr);
    }
    referred->Release();
    return guid;
}

// A parameter's description in the vtable view agrees with the dispatch
// table's parameter.
void ExpectSameParam(ITypeInfo* info, const ELEMDESC& e, const SDispParam& p)
{
    // A retval parameter must be flagged out plus retval in the vtable view; every other parameter
    // is flagged in only.
    const bool retval = (p.flags & DISP_PARAM_RETVAL) != 0;
    EXPECT_EQ(e.paramdesc.wParamFlags, retval ? PARAMFLAG_FOUT | PARAMFLAG_FRETVAL : PARAMFLAG_FIN);
    const TYPEDESC* type = &e.tdesc;
    if (retval)
    {
        // A retval is passed by pointer, so one VT_PTR level is stripped first; a LONG result, for
        // instance, reads VT_PTR to VT_I4.
        ASSERT_EQ(type->vt, VT_PTR);
        type = type->lptdesc;
    }
    // A dispatch-typed parameter appears as a pointer to a user-defined interface, whose IID must
    // match the table's; as a retval it is VT_PTR to VT_PTR to VT_USERDEFINED.
    if (p.vt == VT_DISPATCH)
    {
        ASSERT_EQ(type->vt, VT_PTR);
        EXPECT_TRUE(IsEqualGUID(Referred(info, *type->lptdesc), *p.iid));
    }
    else
        EXPECT_EQ(type->vt, p.vt);
}

// The vtable slot of a virtual member function (the pointer to member of the
// x86-64 C++ ABI holds 1 + the slot's offset).
size_t SlotOfVirtual(uintptr_t ptr)
{
    // The low bit marks a virtual member, and the rest is the byte offset into the vtable; with
    // 8-byte pointers, slot 7 is stored as 57, giving (57 - 1) / 8 = 7.
    EXPECT_EQ(ptr & 1, 1u) << "a virtual member";
    return (ptr - 1) / sizeof(void*);
}

template <class F>
size_t SlotOf(F member)
{
    // Mirrors the two-word member-function pointer of the x86-64 C++ ABI (pointer or offset, then
    // this-adjustment); the static_assert guarantees that the memcpy copies exactly the member
    // pointer.
    struct
    {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    static_assert(sizeof raw == sizeof member);
    std::memcpy(&raw, &member, sizeof raw);
    return SlotOfVirtual(raw.ptr);
}

// The member of that name and kind stands in the table at its slot - 7, and
// the table's entry takes the member's own parameters (its own count of
// them, as a dispatch entry made from the member lists them).
void ExpectInTableAt(const SDispInterface& table, const char* name, WORD kind, size_t slot, const SDispParam* ownParams,
                     size_t ownCount)
{
    // The loop does not break, so the last entry with that name and kind wins; index stays
    // memberCount when none matches, and the ASSERT below stops there.
    SCOPED_TRACE(name);
    size_t index = table.memberCount;
    for (size_t i = 0; i < table.memberCount; ++i)
        if (table.members[i].kind == kind && std::strcmp(table.members[i].name, name) == 0)
            index = i;
    ASSERT_LT(index, table.memberCount);
    // The vtable begins with the three IUnknown and four IDispatch slots, so a table's first entry
    // must sit at slot 7.
    EXPECT_EQ(slot, 7 + index);
    const SDispMember& entry = table.members[index];
    // The counts must agree before the element-wise loop, or it could read past the entry's
    // parameter array.
    ASSERT_EQ(entry.paramCount, ownCount);
    for (unsigned p = 0; p < ownCount; ++p)
    {
        EXPECT_EQ(entry.params[p].vt, ownParams[p].vt);
        EXPECT_EQ(entry.params[p].flags, ownParams[p].flags);
        EXPECT_EQ(entry.params[p].iid, ownParams[p].iid);
    }
}

// The same for a member function: its slot, and the parameters a dispatch
// entry takes from its type. Only the parameter list is made here (not the
// entry's call), so that each of the hundreds of members costs the test
// little to compile.
template <auto Member>
void ExpectInTableAtItsSlot(const SDispInterface& table, const char* name, WORD kind)
{
    using Own = disp_detail::TThunk<decltype(Member), Member>;
    // The thunk type supplies the parameter list a dispatch entry made from this member would
    // carry, which is compared with the table's entry.
    ExpectInTableAt(table, name, kind, SlotOf(Member), Own::kParams, Own::kCount);
}

// A read-write property expands to two checks under one name, its getter and its setter; a
// get-only property (next macro) expands to its getter alone.
#define TQ4_SLOT_P(name, dispid, type, get, put)                                                                       \
    ExpectInTableAtItsSlot<&I::get_##name>(table, #name, DISPATCH_PROPERTYGET);                                        \
    ExpectInTableAtItsSlot<&I::put_##name>(table, #name, DISPATCH_PROPERTYPUT);
#define TQ4_SLOT_G(name, dispid, type, get) ExpectInTableAtItsSlot<&I::get_##name>(table, #name, DISPATCH_PROPERTYGET);
#define TQ4_SLOT_METHOD(name, dispid, params, ...) ExpectInTableAtItsSlot<&I::name>(table, #name, DISPATCH_METHOD);

// A value object's table holds two entries per property minus one for each get-only property; for
// example, 10 properties with 3 of them get-only give 20 - 3 = 17 members.
#define TQ4_SLOTS_OF_VALUE_OBJECT(Class, LIST)                                                                         \
    {                                                                                                                  \
        using I = Class::Interface;                                                                                    \
        const SDispInterface& table = Class::GetDispInterface();                                                       \
        EXPECT_EQ(table.memberCount,                                                                                   \
                  static_cast<size_t>(2 * Class::kPropertyCount) - GetOnlyCount(Class::kProperties));                  \
        LIST(TQ4_SLOT_P, TQ4_SLOT_G)                                                                                   \
    }
// A collection's table holds exactly Item and Count, both getters.
#define TQ4_SLOTS_OF_COLLECTION(Class)                                                                                 \
    {                                                                                                                  \
        using I = Class::Interface;                                                                                    \
        const SDispInterface& table = Class::GetDispInterface();                                                       \
        EXPECT_EQ(table.memberCount, 2u);                                                                              \
        ExpectInTableAtItsSlot<&I::get_Item>(table, "Item", DISPATCH_PROPERTYGET);                                     \
        ExpectInTableAtItsSlot<&I::get_Count>(table, "Count", DISPATCH_PROPERTYGET);                                   \
    }

// Counts the property rows without a setter, each of which contributes one table entry instead of
// two.
template <size_t N>
size_t GetOnlyCount(const SPropertyRow (&rows)[N])
{
    size_t n = 0;
    for (const SPropertyRow& r : rows)
        n += r.hasPut ? 0 : 1;
    return n;
}

class TypeInfoTest : public ::testing::Test
{
protected:
    // The module's lock count must be back to zero after each test, so any reference a test forgot
    // to release shows up here.
    void TearDown() override { EXPECT_EQ(ComModuleLockCount().GetLockCount(), 0) << "everything was released"; }
};

TEST_F(TypeInfoTest, EveryInterfaceListsTheMembersOfItsDispatchTable)
{
    const SComTypeLibrary& library = ComTypeLibrary();
    // The module lists 28 creatable classes, each with its own dispatch table.
    ASSERT_EQ(library.classes.size(), 28u);
    size_t mainMethods = 0;
    for (const SComClassInfo& c : library.classes)
    {
        const SDispInterface& table = c.dispInterface();
        SCOPED_TRACE(table.name);
        IDispatch* object = Create(c);
        ASSERT_NE(object, nullptr);
        ITypeInfo* info = TypeInfoOf(object);
        ASSERT_NE(info, nullptr);

        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_TRUE(IsEqualGUID(attr->guid, *table.iid));
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        // The dispatch view lists one function per table entry and no variables.
        EXPECT_EQ(attr->cFuncs, table.memberCount);
        EXPECT_EQ(attr->cVars, 0);
        EXPECT_EQ((attr->wTypeFlags & TYPEFLAG_FNONEXTENSIBLE) != 0, table.nonExtensible);
        // All three flags must be set: a dual, automation-compatible dispatch interface.
        EXPECT_EQ(attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE),
                  TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
        info->ReleaseTypeAttr(attr);

        BSTR name = nullptr;
        BSTR doc = nullptr;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(Take(name), table.name);
        EXPECT_EQ(Take(doc), std::string(table.name) + " Interface");

        HREFTYPE ref = 0;
        // Asking a dual dispinterface for implemented type -1 yields its vtable view, whose
        // function descriptions carry vtable offsets and the full parameter lists.
        ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
        ITypeInfo* vtable = nullptr;
        ASSERT_EQ(info->GetRefTypeInfo(ref, &vtable), S_OK);

        for (size_t i = 0; i < table.memberCount; ++i)
        {
            const SDispMember& m = table.members[i];
            SCOPED_TRACE(m.name);
            FUNCDESC* f = nullptr;
            ASSERT_EQ(info->GetFuncDesc(static_cast<UINT>(i), &f), S_OK);
            EXPECT_EQ(f->memid, m.dispid);
            EXPECT_EQ(f->invkind, InvokeKindOf(m.kind));
            // The dispatch view counts only the parameters a caller passes: a property getter
            // whose one parameter is a retval has 0 here but 1 in the vtable view.
            unsigned inCount = 0;
            for (unsigned p = 0; p < m.paramCount; ++p)
                inCount += (m.params[p].flags & DISP_PARAM_RETVAL) ? 0 : 1;
            EXPECT_EQ(f->cParams, static_cast<SHORT>(inCount));
            info->ReleaseFuncDesc(f);

            ASSERT_EQ(vtable->GetFuncDesc(static_cast<UINT>(i), &f), S_OK);
            EXPECT_EQ(f->memid, m.dispid);
            // oVft is a byte offset: entry i sits at slot 7 + i, so the first entry is at 56 with
            // 8-byte pointers.
            EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
            // Every vtable function answers an HRESULT, with its result passed out through the
            // retval parameter.
            EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
            ASSERT_EQ(f->cParams, static_cast<SHORT>(m.paramCount));
            for (unsigned p = 0; p < m.paramCount; ++p)
                ExpectSameParam(vtable, f->lprgelemdescParam[p], m.params[p]);
            vtable->ReleaseFuncDesc(f);

            // The vtable view names every parameter, the result included.
            BSTR names[8] = {};
            UINT count = 0;
            // Room for eight names, the member name plus its parameters; at least the member name
            // must come back.
            ASSERT_EQ(vtable->GetNames(m.dispid, names, 8, &count), S_OK);
            ASSERT_GE(count, 1u);
            EXPECT_EQ(Take(names[0]), m.name);
            // A getter and a setter can share one DISPID; GetNames describes the first table entry
            // with that DISPID, so the expected count and names come from that entry, not
            // necessarily from m.
            const SDispMember& first = *[&] {
                // GetNames describes the first member of that DISPID.
                for (size_t k = 0; k < table.memberCount; ++k)
                    if (table.members[k].dispid == m.dispid)
                        return &table.members[k];
                return &m;
            }();
            EXPECT_EQ(count, 1u + first.paramCount);
            for (UINT n = 1; n < count; ++n)
                EXPECT_EQ(Take(names[n]), DispParamName(first, n - 1));

            ASSERT_EQ(info->GetDocumentation(m.dispid, &name, &doc, nullptr, nullptr), S_OK);
            EXPECT_EQ(Take(name), m.name);
            // Help strings read "method X" or "property X", after the member's kind.
            EXPECT_EQ(Take(doc), (m.kind == DISPATCH_METHOD ? "method " : "property ") + std::string(m.name));

            // The name finds the DISPID, as IDispatch finds it.
            comtest::Bstr wide(m.name);
            LPOLESTR names1[] = {wide};
            MEMBERID id = 0;
            // Name lookup through the type info must give the same DISPID as the table.
            EXPECT_EQ(info->GetIDsOfNames(names1, 1, &id), S_OK);
            EXPECT_EQ(id, m.dispid);
        }
        // The main interface's member count is recorded here and checked against 99 after the
        // loop.
        if (std::string(table.name) == "IOleKavel")
            mainMethods = table.memberCount;
        vtable->Release();
        info->Release();
        object->Release();
    }
    EXPECT_EQ(mainMethods, 99u);
}

// Expands the member lists of the main interface, of every value object and of every collection,
// checking each member's table index against its real vtable slot and its parameters.
TEST_F(TypeInfoTest, EveryMemberStandsInItsTableAtItsVtableSlot){{using I = IOleKavel;
const SDispInterface& table = COleKavel::GetDispInterface();
TQ4_OLE_KAVEL_METHODS(TQ4_SLOT_METHOD)
} // namespace
TQ4_SLOTS_OF_VALUE_OBJECT(COleBaseContract, TQ4_OLE_BASE_CONTRACT)
TQ4_SLOTS_OF_VALUE_OBJECT(COleFutures, TQ4_OLE_FUTURES)
TQ4_SLOTS_OF_VALUE_OBJECT(COleVirtFutures, TQ4_OLE_VIRT_FUTURES)
TQ4_SLOTS_OF_VALUE_OBJECT(COleOption, TQ4_OLE_OPTION)
TQ4_SLOTS_OF_VALUE_OBJECT(COlePart, TQ4_OLE_PART)
TQ4_SLOTS_OF_VALUE_OBJECT(COleOrder, TQ4_OLE_ORDER)
TQ4_SLOTS_OF_VALUE_OBJECT(COlePosition, TQ4_OLE_POSITION)
TQ4_SLOTS_OF_VALUE_OBJECT(COleClientGO, TQ4_OLE_CLIENT_GO)
TQ4_SLOTS_OF_VALUE_OBJECT(COleGroupGO, TQ4_OLE_GROUP_GO)
TQ4_SLOTS_OF_VALUE_OBJECT(COlePoint, TQ4_OLE_POINT)
TQ4_SLOTS_OF_VALUE_OBJECT(COleRisk, TQ4_OLE_RISK)
TQ4_SLOTS_OF_VALUE_OBJECT(COleExtraRisk, TQ4_OLE_EXTRA_RISK)
TQ4_SLOTS_OF_VALUE_OBJECT(COleEdgeGO, TQ4_OLE_EDGE_GO)
TQ4_SLOTS_OF_COLLECTION(COleDateCol)
TQ4_SLOTS_OF_COLLECTION(COleBaseContractCol)
TQ4_SLOTS_OF_COLLECTION(COleClientGOCol)
TQ4_SLOTS_OF_COLLECTION(COleEdgeGOCol)
TQ4_SLOTS_OF_COLLECTION(COleExtraRiskCol)
TQ4_SLOTS_OF_COLLECTION(COleOrderCol)
TQ4_SLOTS_OF_COLLECTION(COlePartCol)
TQ4_SLOTS_OF_COLLECTION(COlePointCol)
TQ4_SLOTS_OF_COLLECTION(COlePositionCol)
TQ4_SLOTS_OF_COLLECTION(COleFuturesCol)
TQ4_SLOTS_OF_COLLECTION(COleVirtFuturesCol)
TQ4_SLOTS_OF_COLLECTION(COleOptionCol)
TQ4_SLOTS_OF_COLLECTION(COleGroupGOCol)
TQ4_SLOTS_OF_COLLECTION(COleRiskCol)
}

TEST_F(TypeInfoTest, TheMainInterfaceListsItsNinetyNineMethodsWithTheirParameters)
{
    IDispatch* main = nullptr;
    ASSERT_EQ(COleKavel::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&main)), S_OK);
    ITypeInfo* info = TypeInfoOf(main);
    ASSERT_NE(info, nullptr);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The main interface has exactly 99 functions, all methods, at indexes 0 to 98.
    ASSERT_EQ(attr->cFuncs, 99);
    info->ReleaseTypeAttr(attr);

    // Every method is a method; the first is Init(IniFile, UserName,
    // Password) and the last GetInstrumentChanges(From, To), a collection.
    for (UINT i = 0; i < 99; ++i)
    {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        EXPECT_EQ(f->invkind, INVOKE_FUNC);
        info->ReleaseFuncDesc(f);
    }
    BSTR names[4] = {};
    UINT count = 0;
    // DISPID 1 names Init, followed by its three parameter names.
    ASSERT_EQ(info->GetNames(1, names, 4, &count), S_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(Take(names[0]), "Init");
    EXPECT_EQ(Take(names[1]), "IniFile");
    EXPECT_EQ(Take(names[2]), "UserName");
    EXPECT_EQ(Take(names[3]), "Password");

    FUNCDESC* last = nullptr;
    // Index 98 is the last method; its return type is a pointer to the date collection interface,
    // since the dispatch view shows the retval as the result.
    ASSERT_EQ(info->GetFuncDesc(98, &last), S_OK);
    EXPECT_EQ(last->memid, 0x89);
    ASSERT_EQ(last->cParams, 2);
    EXPECT_EQ(last->lprgelemdescParam[0].tdesc.vt, VT_DATE);
    ASSERT_EQ(last->elemdescFunc.tdesc.vt, VT_PTR);
    EXPECT_TRUE(IsEqualGUID(Referred(info, *last->elemdescFunc.tdesc.lptdesc), IID_IOleDateCol));
    info->ReleaseFuncDesc(last);

    // The method frame is not the type info's: a call by name through it
    // reaches the object and answers as late binding does.
    comtest::Bstr member("GetConnectionStatus");
    LPOLESTR wanted[] = {member};
    MEMBERID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(wanted, 1, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    // Invoking through the type info reaches the object itself with no arguments; the status read
    // back is a VT_I4 of 0.
    ASSERT_EQ(info->Invoke(main, id, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 0);
    info->Release();
    main->Release();
}

TEST_F(TypeInfoTest, AHostSetsAndReadsAPropertyByNameThroughTheTypeInfo)
{
    IDispatch* order = nullptr;
    ASSERT_EQ(COleOrder::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&order)), S_OK);
    ITypeInfo* info = TypeInfoOf(order);
    ASSERT_NE(info, nullptr);
    // The name is looked up regardless of case: "quantity" resolves to the Quantity property's
    // DISPID.
    comtest::Bstr member("quantity");
    LPOLESTR wanted[] = {member};
    MEMBERID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(wanted, 1, &id), S_OK);
    EXPECT_EQ(id, 0x1b);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 250;
    // A property put takes its value as one named argument under DISPID_PROPERTYPUT, with one
    // argument and one named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    ASSERT_EQ(info->Invoke(order, id, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    LONG quantity = 0;
    IOleOrder* typed = nullptr;
    ASSERT_EQ(order->QueryInterface(IID_IOleOrder, reinterpret_cast<void**>(&typed)), S_OK);
    EXPECT_EQ(typed->get_Quantity(&quantity), S_OK);
    EXPECT_EQ(quantity, 250);
    typed->Release();
    // Invoke on a null instance is refused with E_INVALIDARG rather than dereferenced.
    EXPECT_EQ(info->Invoke(nullptr, id, DISPATCH_PROPERTYGET, &put, nullptr, nullptr, nullptr), E_INVALIDARG);
    info->Release();
    order->Release();
}

TEST_F(TypeInfoTest, TheLibraryNamesItselfItsClassesAndHoldsTheModule)
{
    ITypeLib* lib = nullptr;
    void* object = nullptr;
    // Asked as the module's class object of the library id.
    ASSERT_EQ(ComModuleGetClassObject(LIBID_tq4ls_dll, IID_ITypeLib, &object), S_OK);
    lib = static_cast<ITypeLib*>(object);
    EXPECT_EQ(ComModuleLockCount().GetLockCount(), 1);
    EXPECT_EQ(ComModuleGetClassObject(LIBID_tq4ls_dll, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);

    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_tq4ls_dll));
    EXPECT_EQ(attr->wMajorVerNum, 3);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    lib->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    BSTR doc = nullptr;
    // Index -1 describes the library itself rather than one of its types.
    ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(name), "tq4ls_dll");
    EXPECT_EQ(Take(doc), "tq4ls_dll 3.0 Type Library");

    // 28 interfaces, then the 28 classes, creatable, each with its interface.
    ASSERT_EQ(lib->GetTypeInfoCount(), 56u);
    const SComTypeLibrary& library = ComTypeLibrary();
    for (UINT i = 0; i < 28; ++i)
    {
        const SComClassInfo& c = library.classes[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(28 + i), &name, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(Take(name), c.name);
        // The class's help string is its name minus the first character, followed by " Class".
        EXPECT_EQ(Take(doc), std::string(c.name + 1) + " Class");
        ITypeInfo* coclass = nullptr;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(*c.clsid, &coclass), S_OK);
        TYPEATTR* typeAttr = nullptr;
        ASSERT_EQ(coclass->GetTypeAttr(&typeAttr), S_OK);
        EXPECT_EQ(typeAttr->typekind, TKIND_COCLASS);
        // A coclass carries only the creatable flag.
        EXPECT_EQ(typeAttr->wTypeFlags, TYPEFLAG_FCANCREATE);
        coclass->ReleaseTypeAttr(typeAttr);
        HREFTYPE ref = 0;
        // Implemented type 0 of each coclass is its dispatch interface, whose IID must be the
        // table's.
        ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
        ITypeInfo* itf = nullptr;
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, &itf), S_OK);
        ASSERT_EQ(itf->GetTypeAttr(&typeAttr), S_OK);
        EXPECT_TRUE(IsEqualGUID(typeAttr->guid, *c.dispInterface().iid));
        itf->ReleaseTypeAttr(typeAttr);
        itf->Release();
        coclass->Release();
    }
    lib->Release();
}

} // namespace
