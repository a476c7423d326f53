// The typed header for hosts, tq4ls/Kavel.h, against the module's own
// interfaces: each member stands in the same vtable slot with the same
// parameters, its ids are the module's, and calls through it on real objects
// give what late binding gives.
//
// The header comes first: it must compile on its own.
#include "tq4ls/Kavel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ComTestSupport.h"
#include "com/ComModule.h"
#include "com/OleKavel.h"

using comtest::Take;

namespace
{

// The vtable slot of a virtual member function (the pointer to member of the
// x86-64 C++ ABI holds 1 + the slot's offset).
template <class F>
size_t SlotOf(F member)
{
    // Mirrors the two words of a pointer to member function in the x86-64 C++ ABI: for a virtual
    // member, ptr holds 1 plus the slot's byte offset in the vtable, and adj holds the adjustment
    // applied to this.
    struct
    {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    // A member pointer of any other size would make the copy below read the wrong bytes, so such a
    // layout fails to compile instead.
    static_assert(sizeof raw == sizeof member);
    std::memcpy(&raw, &member, sizeof raw);
    // A non-virtual member's ptr is a function address with the low bit clear, which would give a
    // meaningless slot. EXPECT rather than ASSERT is used because the function must still return a
    // value.
    EXPECT_EQ(raw.ptr & 1, 1u) << "a virtual member";
    // Slot 3 on a 64-bit build has byte offset 24, so ptr is 25 and (25 - 1) / 8 gives 3.
    return (raw.ptr - 1) / sizeof(void*);
}

// The module's member and the header's stand in one slot and take the same
// parameters (types, directions, interfaces).
template <auto Module, auto Typed>
void ExpectSameMember(const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(SlotOf(Module), SlotOf(Typed));
    // Both descriptions are built by the same template with the same name, id 0 and kind. Any
    // difference between them therefore comes only from the two signatures.
    const SDispMember module = DispMember<Module>(name, 0, DISPATCH_METHOD);
    const SDispMember typed = DispMember<Typed>(name, 0, DISPATCH_METHOD);
    // ASSERT rather than EXPECT because the loop indexes both parameter arrays by the module's
    // count. With unequal counts it would read past the end of the shorter array.
    ASSERT_EQ(module.paramCount, typed.paramCount);
    for (unsigned i = 0; i < module.paramCount; ++i)
    {
        EXPECT_EQ(module.params[i].vt, typed.params[i].vt);
        EXPECT_EQ(module.params[i].flags, typed.params[i].flags);
        // Compares whether each side has an interface id before dereferencing. ASSERT stops here,
        // so the dereference below runs only when both ids are present.
        ASSERT_EQ(module.params[i].iid == nullptr, typed.params[i].iid == nullptr);
        if (module.params[i].iid)
        {
            // Compares the GUID values, not the pointers, because the header and the module may
            // each hold their own copy of the id.
            EXPECT_TRUE(IsEqualIID(*module.params[i].iid, *typed.params[i].iid));
        }
    }
}

// Callback for the read-write entries of an interface's member list. It checks both accessors and
// ignores the dispid, the type and the get/put markers. Module and Typed come from the aliases of
// the block that expands the list.
#define TQ4_SAME_P(name, dispid, type, get, put)                                                                       \
    ExpectSameMember<&Module::get_##name, &Typed::get_##name>("get_" #name);                                           \
    ExpectSameMember<&Module::put_##name, &Typed::put_##name>("put_" #name);
// Callback for read-only entries: there is only a getter to check.
#define TQ4_SAME_G(name, dispid, type, get) ExpectSameMember<&Module::get_##name, &Typed::get_##name>("get_" #name);
// Callback for method entries. The parameter description that follows the id is not needed,
// because the signature itself is compared.
#define TQ4_SAME_METHOD(name, dispid, params, ...) ExpectSameMember<&Module::name, &Typed::name>(#name);

// Opens a block that binds Module to the module's interface and Typed to the header's interface of
// the same name. It then expands the interface's member list with the property callbacks, so every
// listed property is checked.
#define TQ4_SAME_VALUE_INTERFACE(Name, LIST)                                                                           \
    {                                                                                                                  \
        using Module = ::Name;                                                                                         \
        using Typed = tq4ls::Name;                                                                                     \
        LIST(TQ4_SAME_P, TQ4_SAME_G)                                                                                   \
    }
// A collection is checked through its two members, get_Item and get_Count.
#define TQ4_SAME_COLLECTION(Name)                                                                                      \
    {                                                                                                                  \
        using Module = ::Name;                                                                                         \
        using Typed = tq4ls::Name;                                                                                     \
        ExpectSameMember<&Module::get_Item, &Typed::get_Item>(#Name ".get_Item");                                      \
        ExpectSameMember<&Module::get_Count, &Typed::get_Count>(#Name ".get_Count");                                   \
    }

// Each interface is checked in its own block, so the Module and Typed aliases of one block do not
// clash with the next.
TEST(TypedHeader, EveryMemberStandsInTheModulesSlotWithItsParameters){{using Module = ::IOleKavel;
using Typed = tq4ls::IOleKavel;
// The main interface's list holds methods only, so it takes just the method callback.
TQ4_OLE_KAVEL_METHODS(TQ4_SAME_METHOD)
} // namespace
TQ4_SAME_VALUE_INTERFACE(IOleBaseContract, TQ4_OLE_BASE_CONTRACT)
TQ4_SAME_VALUE_INTERFACE(IOleFutures, TQ4_OLE_FUTURES)
TQ4_SAME_VALUE_INTERFACE(IOleVirtFutures, TQ4_OLE_VIRT_FUTURES)
TQ4_SAME_VALUE_INTERFACE(IOleOption, TQ4_OLE_OPTION)
TQ4_SAME_VALUE_INTERFACE(IOlePart, TQ4_OLE_PART)
TQ4_SAME_VALUE_INTERFACE(IOleOrder, TQ4_OLE_ORDER)
TQ4_SAME_VALUE_INTERFACE(IOlePosition, TQ4_OLE_POSITION)
TQ4_SAME_VALUE_INTERFACE(IOleClientGO, TQ4_OLE_CLIENT_GO)
TQ4_SAME_VALUE_INTERFACE(IOleGroupGO, TQ4_OLE_GROUP_GO)
TQ4_SAME_VALUE_INTERFACE(IOlePoint, TQ4_OLE_POINT)
TQ4_SAME_VALUE_INTERFACE(IOleRisk, TQ4_OLE_RISK)
TQ4_SAME_VALUE_INTERFACE(IOleExtraRisk, TQ4_OLE_EXTRA_RISK)
TQ4_SAME_VALUE_INTERFACE(IOleEdgeGO, TQ4_OLE_EDGE_GO)
TQ4_SAME_COLLECTION(IOleDateCol)
TQ4_SAME_COLLECTION(IOleBaseContractCol)
TQ4_SAME_COLLECTION(IOleClientGOCol)
TQ4_SAME_COLLECTION(IOleEdgeGOCol)
TQ4_SAME_COLLECTION(IOleExtraRiskCol)
TQ4_SAME_COLLECTION(IOleOrderCol)
TQ4_SAME_COLLECTION(IOlePartCol)
TQ4_SAME_COLLECTION(IOlePointCol)
TQ4_SAME_COLLECTION(IOlePositionCol)
TQ4_SAME_COLLECTION(IOleFuturesCol)
TQ4_SAME_COLLECTION(IOleVirtFuturesCol)
TQ4_SAME_COLLECTION(IOleOptionCol)
TQ4_SAME_COLLECTION(IOleGroupGOCol)
TQ4_SAME_COLLECTION(IOleRiskCol)
}

TEST(TypedHeader, IdsAndProgIdsAreTheModules)
{
    // One row per coclass, holding references to the header's constants so that the values the
    // header defines are the ones compared.
    struct Ids
    {
        const char* name;
        const CLSID& clsid;
        const IID& iid;
        const OLECHAR* progId;
        const OLECHAR* versionIndependentProgId;
    };
// Builds a row from a coclass C and its interface I. The CLSID and both ProgIDs are named after C,
// and the IID after I.
#define TQ4_IDS(C, I)                                                                                                  \
    {                                                                                                                  \
#C, tq4ls::CLSID_##C, tq4ls::IID_##I, tq4ls::ProgID_##C, tq4ls::VersionIndependentProgID_##C                   \
    }
    // The rows must be in the library's class order, because the loop below compares them by
    // index.
    const Ids typed[] = {
        TQ4_IDS(COleDateCol, IOleDateCol),
        TQ4_IDS(COleBaseContract, IOleBaseContract),
        TQ4_IDS(COleBaseContractCol, IOleBaseContractCol),
        TQ4_IDS(COleClientGO, IOleClientGO),
        TQ4_IDS(COleClientGOCol, IOleClientGOCol),
        TQ4_IDS(COleEdgeGO, IOleEdgeGO),
        TQ4_IDS(COleEdgeGOCol, IOleEdgeGOCol),
        TQ4_IDS(COleExtraRisk, IOleExtraRisk),
        TQ4_IDS(COleExtraRiskCol, IOleExtraRiskCol),
        TQ4_IDS(COleOrder, IOleOrder),
        TQ4_IDS(COleOrderCol, IOleOrderCol),
        TQ4_IDS(COlePart, IOlePart),
        TQ4_IDS(COlePartCol, IOlePartCol),
        TQ4_IDS(COlePoint, IOlePoint),
        TQ4_IDS(COlePointCol, IOlePointCol),
        TQ4_IDS(COlePosition, IOlePosition),
        TQ4_IDS(COlePositionCol, IOlePositionCol),
        TQ4_IDS(COleFutures, IOleFutures),
        TQ4_IDS(COleFuturesCol, IOleFuturesCol),
        TQ4_IDS(COleVirtFutures, IOleVirtFutures),
        TQ4_IDS(COleVirtFuturesCol, IOleVirtFuturesCol),
        TQ4_IDS(COleOption, IOleOption),
        TQ4_IDS(COleOptionCol, IOleOptionCol),
        TQ4_IDS(COleGroupGO, IOleGroupGO),
        TQ4_IDS(COleGroupGOCol, IOleGroupGOCol),
        TQ4_IDS(COleRisk, IOleRisk),
        TQ4_IDS(COleRiskCol, IOleRiskCol),
        TQ4_IDS(COleKavel, IOleKavel),
    };
#undef TQ4_IDS
    const SComTypeLibrary& library = ComTypeLibrary();
    // Equal sizes guard the indexing below. They also catch a class that one side has and the
    // other lacks.
    ASSERT_EQ(library.classes.size(), std::size(typed));
    for (size_t i = 0; i < std::size(typed); ++i)
    {
        const SComClassInfo& c = library.classes[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(typed[i].name, c.name);
        EXPECT_TRUE(IsEqualGUID(typed[i].clsid, *c.clsid));
        EXPECT_TRUE(IsEqualGUID(typed[i].iid, *c.dispInterface().iid));
        // The header's OLECHAR text is compared as a UTF-16 string against the module's ProgID,
        // after the test helper widens it.
        EXPECT_EQ(std::u16string(typed[i].progId), comtest::Bstr::Widen(c.progId));
        EXPECT_EQ(std::u16string(typed[i].versionIndependentProgId), comtest::Bstr::Widen(c.versionIndependentProgId));
    }
    // The library id and both version numbers must match too, or a host could load a type library
    // the header does not describe.
    EXPECT_TRUE(IsEqualGUID(tq4ls::LIBID_tq4ls_dll, *library.libid));
    EXPECT_EQ(tq4ls::kTypeLibMajorVersion, library.majorVersion);
    EXPECT_EQ(tq4ls::kTypeLibMinorVersion, library.minorVersion);
    // The header's kIid must point at the same IID value the module uses for the main interface.
    EXPECT_TRUE(IsEqualGUID(*tq4ls::IOleKavel::kIid, IID_IOleKavel));
}

// ---- Early-bound calls against late binding --------------------------------------------

// What a value travels as, and one value to put.
VARIANT AsVariant(LONGLONG v)
{
    // VariantInit leaves the variant as VT_EMPTY. The tag and value are then set, and the variant
    // is returned by value for the caller to clear.
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I8;
    r.llVal = v;
    return r;
}
VARIANT AsVariant(LONG v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
VARIANT AsVariant(BYTE v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_UI1;
    r.bVal = v;
    return r;
}
VARIANT AsVariant(DATE v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_DATE;
    r.date = v;
    return r;
}
// SysAllocStringLen with SysStringLen copies the whole BSTR, including any embedded nulls. The
// variant therefore owns its own text, and clearing it leaves the caller's string alone. A null
// BSTR stays null.
VARIANT AsVariant(BSTR v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = v ? SysAllocStringLen(v, SysStringLen(v)) : nullptr;
    return r;
}

// The primary template has no definition, so a put of a type with no specialisation below fails to
// link. BSTR puts take their own branch in ComparePut.
template <class T>
T Sample();
template <>
LONGLONG Sample<LONGLONG>()
{
    // This value is larger than 2^31, so a path that cut it to 32 bits would read differently.
    return 1234567890123LL;
}
template <>
LONG Sample<LONG>()
{
    return 123456;
}
template <>
BYTE Sample<BYTE>()
{
    return 7;
}
template <>
DATE Sample<DATE>()
{
    // The value has a whole day part and a quarter-day time part, so both parts of the DATE
    // travel.
    return 45000.25;
}

// A value as text, to compare the two paths.
std::string Text(const VARIANT& v)
{
    VARIANT text;
    VariantInit(&text);
    // Checked before conversion so that an unset result reads differently from an empty text.
    if (v.vt == VT_EMPTY)
        return "<empty>";
    // A value with no text form gives a marker instead of failing the comparison outright.
    if (VariantChangeType(&text, &v, 0, VT_BSTR) != S_OK)
        return "<no text>";
    return Take(text.bstrVal);
}

// A late-bound call; a failure gives the member's own HRESULT (the scode of
// the exception info), as the early-bound call returns it.
HRESULT Late(IDispatch* object, DISPID dispid, WORD flags, VARIANT* arg, VARIANT* result)
{
    // Automation requires a property put's single argument to carry the named id
    // DISPID_PROPERTYPUT. Gets and methods pass no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    // There is one positional argument when arg is given, and one named argument only for a put.
    DISPPARAMS params{arg, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, arg ? 1u : 0u,
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    // Zeroed so that strings Invoke does not fill stay null. Freeing them below is then a no-op.
    EXCEPINFO info{};
    const HRESULT hr = object->Invoke(dispid, IID_NULL, 0, flags, &params, result, &info, nullptr);
    // The strings are freed whatever the outcome, so a failing call leaks nothing.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    // Clears the thread's error object so that a later TakeErrorDescription sees only the error of
    // the call it follows.
    SetErrorInfo(0, nullptr);
    // For example, if Invoke returns DISP_E_EXCEPTION with scode E_FAIL, Late gives E_FAIL, the
    // same as the early-bound call returns directly.
    return hr == DISP_E_EXCEPTION ? info.scode : hr;
}

// Every property of a fresh object read both ways, as text.
std::vector<std::string> ReadAll(IDispatch* object, const SDispInterface& table)
{
    std::vector<std::string> values;
    for (size_t i = 0; i < table.memberCount; ++i)
    {
        // Only getters are read. Puts would change the object and methods may need arguments.
        if (table.members[i].kind != DISPATCH_PROPERTYGET)
            continue;
        VARIANT v;
        VariantInit(&v);
        const HRESULT hr = Late(object, table.members[i].dispid, DISPATCH_PROPERTYGET, nullptr, &v);
        // Each entry has the form name=hr:text. A getter that fails must therefore fail the same
        // way on both objects. The entries follow the table's order, so the vectors compare member
        // by member.
        values.push_back(std::string(table.members[i].name) + "=" + std::to_string(hr) + ":" + Text(v));
        VariantClear(&v);
    }
    return values;
}

// Get: the early-bound value and result equal the late-bound ones.
template <class Typed, class T>
void CompareGet(Typed* typed, IDispatch* late, HRESULT (Typed::*get)(T*), DISPID dispid, const char* name)
{
    SCOPED_TRACE(std::string("get_") + name);
    // Value-initialised to zero or a null BSTR, so a getter that writes nothing leaves a known
    // value.
    T early{};
    const HRESULT earlyHr = (typed->*get)(&early);
    VARIANT lateValue;
    VariantInit(&lateValue);
    const HRESULT lateHr = Late(late, dispid, DISPATCH_PROPERTYGET, nullptr, &lateValue);
    EXPECT_EQ(earlyHr, lateHr);
    // Values are compared only on success, since a failing getter need not write its out value.
    // The early value goes through AsVariant so that both sides reach text by the same
    // VariantChangeType conversion.
    if (SUCCEEDED(earlyHr))
    {
        VARIANT e = AsVariant(early);
        EXPECT_EQ(Text(e), Text(lateValue));
        VariantClear(&e);
    }
    // if constexpr, because SysFreeString would not compile for numeric T.
    if constexpr (std::is_same_v<T, BSTR>)
        SysFreeString(early);
    VariantClear(&lateValue);
}

// Put: one value put early-bound on one new object and late-bound on
// another leaves the two objects alike, with the same result.
template <class Module, class Typed, class T>
void ComparePut(HRESULT (Typed::*put)(T), DISPID dispid, const char* name)
{
    SCOPED_TRACE(std::string("put_") + name);
    // Two fresh objects: a is written early-bound and b late-bound, then the two are compared.
    Module* a = Module::New();
    Module* b = Module::New();
    ASSERT_TRUE(a && b);
    Typed* typed = nullptr;
    // The QueryInterface adds a reference, which is released before a and b are released.
    ASSERT_EQ(a->QueryInterface(*Typed::kIid, reinterpret_cast<void**>(&typed)), S_OK);
    HRESULT earlyHr;
    VARIANT arg;
    // BSTR has no Sample, so the text "7" is used. It is also a valid number for numeric text
    // properties.
    if constexpr (std::is_same_v<T, BSTR>)
    {
        comtest::Bstr value("7");
        earlyHr = (typed->*put)(value);
        // AsVariant copies the text, so the argument stays valid after the Bstr is destroyed.
        arg = AsVariant(static_cast<BSTR>(value));
    }
    else
    {
        earlyHr = (typed->*put)(Sample<T>());
        arg = AsVariant(Sample<T>());
    }
    // b is passed straight as the IDispatch, so the module class must derive from IDispatch.
    const HRESULT lateHr = Late(b, dispid, DISPATCH_PROPERTYPUT, &arg, nullptr);
    VariantClear(&arg);
    EXPECT_EQ(earlyHr, lateHr);
    const SDispInterface& table = Module::GetDispInterface();
    // Comparing every property, not just the one put, also catches a put that writes a wrong
    // field.
    EXPECT_EQ(ReadAll(a, table), ReadAll(b, table));
    typed->Release();
    a->Release();
    b->Release();
}

// Property callback for the early-bound test. The getter is compared on the filled object, and the
// put on fresh objects. The names typed, object, Module and Typed come from the enclosing macro
// block.
#define TQ4_EARLY_P(name, dispid, type, get, put)                                                                      \
    CompareGet(typed, object, &Typed::get_##name, dispid, #name);                                                      \
    ComparePut<Module>(&Typed::put_##name, dispid, #name);
// A read-only property has only the get comparison.
#define TQ4_EARLY_G(name, dispid, type, get) CompareGet(typed, object, &Typed::get_##name, dispid, #name);

// A value object with a record of distinct bytes, so that every field reads
// as something of its own.
#define TQ4_EARLY_VALUE_OBJECT(Class, Name, LIST)                                                                      \
    {                                                                                                                  \
        SCOPED_TRACE(#Class);                                                                                          \
        using Module = Class;                                                                                          \
        using Typed = tq4ls::Name;                                                                                     \
        Module* object = Module::New();                                                                                \
        ASSERT_NE(object, nullptr);                                                                                    \
        FillDistinct(object->GetRecord());                                                                             \
        Typed* typed = nullptr;                                                                                        \
        ASSERT_EQ(object->QueryInterface(tq4ls::IID_##Name, reinterpret_cast<void**>(&typed)), S_OK);                  \
        LIST(TQ4_EARLY_P, TQ4_EARLY_G)                                                                                 \
        typed->Release();                                                                                              \
        object->Release();                                                                                             \
    }

// Small distinct numbers in the record's bytes; text fields read as short
// digit texts, doubles and decimals as whatever those bytes make.
template <class R>
void FillDistinct(R& record)
{
    // Byte i gets '1' + i % 9. For example, byte 0 is '1', byte 8 is '9' and byte 9 is '1' again,
    // so no byte is zero.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        bytes[i] = static_cast<unsigned char>('1' + i % 9);
}
// The non-template overload is chosen for objects without a record, and leaves them untouched.
void FillDistinct(SNoRecord&) {}

// ASSERT inside any block returns from the whole test, so a failure on one coclass skips those
// after it.
TEST(TypedHeader, ValueObjectsAnswerEarlyBoundAsTheyAnswerLateBound){
    TQ4_EARLY_VALUE_OBJECT(COleBaseContract, IOleBaseContract, TQ4_OLE_BASE_CONTRACT)
        TQ4_EARLY_VALUE_OBJECT(COleFutures, IOleFutures, TQ4_OLE_FUTURES)
            TQ4_EARLY_VALUE_OBJECT(COleVirtFutures, IOleVirtFutures, TQ4_OLE_VIRT_FUTURES)
                TQ4_EARLY_VALUE_OBJECT(COleOption, IOleOption, TQ4_OLE_OPTION)
                    TQ4_EARLY_VALUE_OBJECT(COlePart, IOlePart, TQ4_OLE_PART)
                        TQ4_EARLY_VALUE_OBJECT(COleOrder, IOleOrder, TQ4_OLE_ORDER)
                            TQ4_EARLY_VALUE_OBJECT(COlePosition, IOlePosition, TQ4_OLE_POSITION)
                                TQ4_EARLY_VALUE_OBJECT(COleClientGO, IOleClientGO, TQ4_OLE_CLIENT_GO)
                                    TQ4_EARLY_VALUE_OBJECT(COleGroupGO, IOleGroupGO, TQ4_OLE_GROUP_GO)
                                        TQ4_EARLY_VALUE_OBJECT(COlePoint, IOlePoint, TQ4_OLE_POINT)
                                            TQ4_EARLY_VALUE_OBJECT(COleRisk, IOleRisk, TQ4_OLE_RISK)
                                                TQ4_EARLY_VALUE_OBJECT(COleExtraRisk, IOleExtraRisk, TQ4_OLE_EXTRA_RISK)
                                                    TQ4_EARLY_VALUE_OBJECT(COleEdgeGO, IOleEdgeGO, TQ4_OLE_EDGE_GO)}

TEST(TypedHeader, ACollectionAndTheMainObjectAnswerEarlyBoundAsLateBound)
{
    COleDateCol* dates = COleDateCol::New();
    ASSERT_NE(dates, nullptr);
    // Three dates with different time parts, so each read of Item shows which element it returned.
    dates->SetDates(std::make_unique<std::vector<DATE>>(std::vector<DATE>{45000.0, 45001.5, 45002.25}));
    tq4ls::IOleDateCol* typedDates = nullptr;
    ASSERT_EQ(dates->QueryInterface(tq4ls::IID_IOleDateCol, reinterpret_cast<void**>(&typedDates)), S_OK);
    // Count's dispid is given as 2 here and Item's as 1 below, because the late-bound calls need
    // ids.
    CompareGet(typedDates, dates, &tq4ls::IOleDateCol::get_Count, 2, "Count");
    LONG count = 0;
    ASSERT_EQ(typedDates->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    // The range -1 through count reaches past the three dates on at least one side, whatever the
    // first index is. Early and late calls must agree there as on valid indices.
    for (LONG i = -1; i <= count; ++i)
    {
        SCOPED_TRACE(i);
        // A sentinel. Its value is compared only when the call succeeded.
        DATE early = -1;
        const HRESULT earlyHr = typedDates->get_Item(i, &early);
        VARIANT index = AsVariant(i);
        VARIANT late;
        VariantInit(&late);
        EXPECT_EQ(Late(dates, 1, DISPATCH_PROPERTYGET, &index, &late), earlyHr);
        if (SUCCEEDED(earlyHr))
        {
            // The date is compared exactly, since both paths should hand back the same stored
            // double.
            ASSERT_EQ(late.vt, VT_DATE);
            EXPECT_EQ(late.date, early);
        }
    }
    typedDates->Release();
    dates->Release();

    // The main object before Init: the connection check fails both ways
    // with the same HRESULT; the status and the edge GOs answer.
    COleKavel* main = COleKavel::New();
    ASSERT_NE(main, nullptr);
    tq4ls::IOleKavel* kavel = nullptr;
    ASSERT_EQ(main->QueryInterface(tq4ls::IID_IOleKavel, reinterpret_cast<void**>(&kavel)), S_OK);
    // A sentinel that GetConnectionStatus must overwrite with 0.
    LONG connected = 5;
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    BSTR go = nullptr;
    EXPECT_EQ(kavel->GetFirmGO(&go), DISP_E_EXCEPTION);
    EXPECT_EQ(comtest::TakeErrorDescription(), "Connection status is invalid now");
    VARIANT late;
    VariantInit(&late);
    // The same call through Invoke. Late unwraps the exception info, and the result must still be
    // DISP_E_EXCEPTION.
    EXPECT_EQ(Late(main, 0xb, DISPATCH_METHOD, nullptr, &late), DISP_E_EXCEPTION);
    tq4ls::IOleEdgeGOCol* edges = nullptr;
    // The collection is returned through the header's typed pointer, not a raw IDispatch.
    ASSERT_EQ(kavel->GetEdgeGOs(&edges), S_OK);
    ASSERT_NE(edges, nullptr);
    // The collection answers through the header's interface too.
    count = 9;
    // 9 is a sentinel: the check below expects it to survive.
    EXPECT_EQ(edges->get_Count(&count), S_OK);
    EXPECT_EQ(count, 9) << "the edge GOs write nothing";
    edges->Release();
    EXPECT_EQ(kavel->InsertPoint(nullptr), E_NOTIMPL);
    VARIANT noPoint;
    VariantInit(&noPoint);
    // A null dispatch argument needs no VariantClear. The late put must answer E_NOTIMPL like the
    // early one.
    noPoint.vt = VT_DISPATCH;
    noPoint.pdispVal = nullptr;
    EXPECT_EQ(Late(main, 0x3a, DISPATCH_METHOD, &noPoint, nullptr), E_NOTIMPL);
    kavel->Release();
    main->Release();
}

} // namespace
