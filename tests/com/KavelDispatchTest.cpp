// Late binding of the main interface: its member table (names, DISPIDs,
// parameters in slot order) and calls through GetIDsOfNames and Invoke, as a
// script host makes them.
#include <set>

#include "KavelFixture.h"

namespace
{

using namespace kavel_test;
using comtest::IdOf;

// What one late-bound call gave.
struct SLateCall
{
    // The HRESULT that Invoke itself returned; it starts as E_UNEXPECTED but every call of the
    // Invoke helper below overwrites it.
    HRESULT hr = E_UNEXPECTED;
    // The EXCEPINFO code, which stays S_OK when the callee does not fill the record because the
    // record is zero-initialised; a failed call can therefore report DISP_E_EXCEPTION here while
    // hr carries something else.
    HRESULT scode = S_OK;
    std::string source;
    std::string description;
};

// Invokes the member of that DISPID as a method (or property get) with the
// arguments as given (last argument first), named ones first when names is
// not empty.
SLateCall Invoke(IDispatch* object, DISPID id, std::vector<VARIANT> args, VARIANT* result = nullptr,
                 std::vector<DISPID> names = {})
{
    SLateCall call;
    // The DISPPARAMS fields are the arguments, then the named DISPIDs, then the two counts. An
    // empty vector passes null rather than a pointer into no storage. args is a by-value copy
    // whose VARIANTs share their BSTRs with the caller's vector, so the caller frees them
    // afterwards.
    DISPPARAMS params{args.empty() ? nullptr : args.data(), names.empty() ? nullptr : names.data(),
                      static_cast<UINT>(args.size()), static_cast<UINT>(names.size())};
    EXCEPINFO info{};
    UINT argErr = 0;
    // The call asks for method or property get together, as a script host does when it cannot tell
    // which the name is.
    call.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result,
                             &info, &argErr);
    call.scode = info.scode;
    call.source = info.bstrSource ? Take(info.bstrSource) : "";
    call.description = info.bstrDescription ? Take(info.bstrDescription) : "";
    // The help file is not kept. SysFreeString ignores a null BSTR, so an unfilled record is
    // harmless here.
    SysFreeString(info.bstrHelpFile);
    return call;
}

// Returns a VT_BSTR VARIANT that owns a newly allocated BSTR. The caller frees it with
// VariantClear, through Clear.
VARIANT Text(const char* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(Bstr::Widen(text).c_str());
    return v;
}

class KavelDispatchTest : public KavelTest
{
protected:
    // Called after Invoke returns, since the copy inside Invoke shares these BSTRs. Clearing them
    // earlier would hand the callee freed strings.
    static void Clear(std::vector<VARIANT>& args)
    {
        for (VARIANT& v : args)
            VariantClear(&v);
    }
};

TEST_F(KavelDispatchTest, MemberTableFollowsTheSlots)
{
    const SDispInterface& itf = COleKavel::GetDispInterface();
    EXPECT_STREQ(itf.name, "IOleKavel");
    EXPECT_TRUE(IsEqualIID(*itf.iid, IID_IOleKavel));
    // The table starts at vtable slot 7, after the three IUnknown and four IDispatch methods. A
    // slot's entry is therefore members[slot - 7]; for example, InsertOrder at slot 44 is
    // members[37].
    ASSERT_EQ(itf.memberCount, 99u);

    // Slots 7, 22, 44, 95 and 105, with their DISPIDs and parameters.
    struct Slot
    {
        unsigned slot;
        const char* name;
        DISPID dispid;
        std::vector<std::string> params;
    } slots[] = {
        {7, "Init", 0x1, {"IniFile", "UserName", "Password"}},
        {13, "CalcGO", 0x8, {"Code", "Instr"}},
        {22, "GetConnectionStatus", 0x14, {"IsConnected"}},
        {44, "InsertOrder", 0x2a, {"pOrder", "pVal"}},
        {47, "GetOrders", 0x2d, {"Instr", "Firm", "Client", "Dir", "pOrders"}},
        {51, "DeletePosition", 0x33, {"pPosition"}},
        {73, "InsertExtraRisk", 0x55, {"pExtraRisk"}},
        {84, "ClearPoints", 0x74, {"Instr"}},
        {95, "Serialize", 0x7f, {"sFile"}},
        {105, "GetInstrumentChanges", 0x89, {"From", "To", "pChangeDates"}},
    };
    for (const Slot& s : slots)
    {
        const SDispMember& m = itf.members[s.slot - 7];
        EXPECT_STREQ(m.name, s.name);
        EXPECT_EQ(m.dispid, s.dispid) << s.name;
        EXPECT_EQ(m.kind, DISPATCH_METHOD) << s.name;
        ASSERT_EQ(m.paramCount, s.params.size()) << s.name;
        // Parameters are listed in declaration order, not in the reversed order that DISPPARAMS
        // uses.
        for (unsigned i = 0; i < m.paramCount; ++i)
            EXPECT_EQ(DispParamName(m, i), s.params[i]) << s.name;
    }
    // Parameter types come from the signatures: the out value is the last.
    const SDispMember& insertOrder = itf.members[44 - 7];
    EXPECT_EQ(insertOrder.params[0].vt, VT_DISPATCH);
    EXPECT_TRUE(IsEqualIID(*insertOrder.params[0].iid, IID_IOleOrder));
    EXPECT_EQ(insertOrder.params[1].vt, VT_I8);
    // Out and retval together mean that a late-bound caller receives the order number as the
    // call's result, not as an argument.
    EXPECT_EQ(insertOrder.params[1].flags, DISP_PARAM_OUT | DISP_PARAM_RETVAL);
    const SDispMember& getOrders = itf.members[47 - 7];
    // Dir is a single byte, so a script passes it as VT_UI1.
    EXPECT_EQ(getOrders.params[3].vt, VT_UI1);
    EXPECT_TRUE(IsEqualIID(*getOrders.params[4].iid, IID_IOleOrderCol));

    // Every member has a DISPID of its own.
    std::set<DISPID> ids;
    for (size_t i = 0; i < itf.memberCount; ++i)
        ids.insert(itf.members[i].dispid);
    // The set drops duplicates, so its size equals the member count only when no two members share
    // a DISPID.
    EXPECT_EQ(ids.size(), 99u);

    // GetIDsOfNames answers from the table, letter case aside.
    EXPECT_EQ(IdOf(kavel, "calcgo"), 0x8);
    EXPECT_EQ(IdOf(kavel, "InsertOrder_AsString"), 0x7e);
    EXPECT_EQ(IdOf(kavel, "GetEdgeGOs"), 0x39);
    // A name that is not in the table maps to DISPID_UNKNOWN instead of failing the lookup here.
    EXPECT_EQ(IdOf(kavel, "NoSuchMethod"), DISPID_UNKNOWN);
}

TEST_F(KavelDispatchTest, LateBoundCallsReachTheMethods)
{
    // The arguments are reversed for Init(IniFile, UserName, Password), so rgvarg[0] is the
    // password and rgvarg[2] is the ini path.
    std::vector<VARIANT> args = {Text(kPassword), Text(kUser), Text(kavelIni.c_str())};
    SLateCall call = Invoke(kavel, IdOf(kavel, "Init"), args);
    Clear(args);
    ASSERT_EQ(call.hr, S_OK) << call.description;
    ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << Error();

    // Value objects travel as VT_DISPATCH.
    for (auto record : {dispatcher_test::FirmRecord("FIRM"), dispatcher_test::ClientRecord("CL1", "FIRM")})
    {
        COlePart* part = COlePart::NewWith(record);
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_DISPATCH;
        // No AddRef is done for the VARIANT and arg is never cleared. The single Release below is
        // the test's only reference.
        arg.pdispVal = static_cast<IOlePart*>(part);
        call = Invoke(kavel, IdOf(kavel, "InsertPart"), {arg});
        part->Release();
        ASSERT_EQ(call.hr, S_OK) << call.description;
    }

    // CalcGO(Code, Instr): the arguments come last first.
    args = {Text("F1"), Text("CL1")};
    // rgvarg[0] = "F1" is the last parameter, Instr, and rgvarg[1] = "CL1" is Code. That order
    // gives the journal line code:CL1;instr:F1.
    call = Invoke(kavel, IdOf(kavel, "CalcGO"), args);
    Clear(args);
    ASSERT_EQ(call.hr, S_OK) << kavel->m_holder.m_lastError;
    EXPECT_EQ(JournalLines().back(), "[CalcGO]=code:CL1;instr:F1;");
    // By name, in any order.
    args = {Text("CL1"), Text("F1")};
    // Named ids {0, 1} bind rgvarg[0] = "CL1" to parameter 0 (Code) and rgvarg[1] = "F1" to
    // parameter 1 (Instr). The reversed vector therefore yields the same journal line.
    call = Invoke(kavel, IdOf(kavel, "CalcGO"), args, nullptr, {0, 1});
    Clear(args);
    ASSERT_EQ(call.hr, S_OK);
    EXPECT_EQ(JournalLines().back(), "[CalcGO]=code:CL1;instr:F1;");

    // Out values come back as the call's result.
    VARIANT result;
    VariantInit(&result);
    // GetClientGO's only parameter is its out value, so no arguments are passed and the text
    // arrives in result.
    call = Invoke(kavel, IdOf(kavel, "GetClientGO"), {}, &result);
    ASSERT_EQ(call.hr, S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Take(result.bstrVal), "0.00");

    VariantInit(&result);
    call = Invoke(kavel, IdOf(kavel, "GetPartsAll"), {}, &result);
    ASSERT_EQ(call.hr, S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    VARIANT count;
    VariantInit(&count);
    EXPECT_EQ(Invoke(result.pdispVal, IdOf(result.pdispVal, "Count"), {}, &count).hr, S_OK);
    EXPECT_EQ(count.vt, VT_I4);
    // There are two parts, the firm and the client inserted above through InsertPart.
    EXPECT_EQ(count.lVal, 2);
    // This releases the collection's dispatch pointer that came back in result.
    VariantClear(&result);

    args = {Text("CL1")};
    VariantInit(&result);
    call = Invoke(kavel, IdOf(kavel, "GetClientId"), args, &result);
    Clear(args);
    ASSERT_EQ(call.hr, S_OK);
    EXPECT_EQ(result.vt, VT_I8);
    EXPECT_GT(result.llVal, 0);
}

TEST_F(KavelDispatchTest, FailuresArriveInExcepInfo)
{
    // Before Init: the connection error.
    SLateCall call = Invoke(kavel, IdOf(kavel, "Commit"), {});
    // Before Init, both the returned HRESULT and the EXCEPINFO code are DISP_E_EXCEPTION.
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.scode, DISP_E_EXCEPTION);
    EXPECT_EQ(call.source, "tq4ls_dll.COleKavel.3");
    EXPECT_EQ(call.description, "Connection status is invalid now");

    // An input error.
    std::vector<VARIANT> args = {Text("F1"), Text(std::string(254, 'C').c_str())};
    // Code is the second vector element and holds 254 characters, one more than the 253 the
    // message allows.
    call = Invoke(kavel, IdOf(kavel, "CalcGO"), args);
    Clear(args);
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.description, "Wrong input parameters: Code is longer than 253 characters");

    // A failed holder operation carries E_FAIL and the holder's reason.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << Error();
    args = {Text("NOBC")};
    // The market defines only BC1 and BC2, so the holder finds no base contract NOBC. Its E_FAIL
    // goes into scode while hr stays DISP_E_EXCEPTION.
    call = Invoke(kavel, IdOf(kavel, "PreCalcBC"), args);
    Clear(args);
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.scode, E_FAIL);
    EXPECT_EQ(call.source, "tq4ls_dll.COleKavel.3");
    EXPECT_EQ(call.description, "Base contract [NOBC] is absent.");
    EXPECT_EQ(call.description, kavel->m_holder.m_lastError);

    // UpdateOrder of an order that is not stored.
    SOrderStruct missing = dispatcher_test::OrderRecord("CL1", "F1", 1, 3, 99);
    // The order number 999 is given to an order that was never inserted, so UpdateOrder has
    // nothing stored to match.
    missing.OrdNum = 999;
    COleOrder* order = COleOrder::NewWith(missing);
    VARIANT orderArg;
    VariantInit(&orderArg);
    orderArg.vt = VT_DISPATCH;
    orderArg.pdispVal = static_cast<IOleOrder*>(order);
    call = Invoke(kavel, IdOf(kavel, "UpdateOrder"), {orderArg});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.scode, E_FAIL);
    EXPECT_EQ(call.source, "tq4ls_dll.COleKavel.3");
    EXPECT_NE(call.description, "");
    EXPECT_EQ(call.description, kavel->m_holder.m_lastError);

    // An operation on a holder without a dispatcher.
    kavel->m_holder.ReleaseDispatcher();
    call = Invoke(kavel, IdOf(kavel, "UpdateOrder"), {orderArg});
    // This releases the order, which is the only reference the test held across both UpdateOrder
    // calls.
    order->Release();
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.scode, E_FAIL);
    EXPECT_EQ(call.source, "tq4ls_dll.COleKavel.3");
    EXPECT_EQ(call.description, "Dispatcher is not initialized");

    VARIANT none;
    VariantInit(&none);
    none.vt = VT_DISPATCH;
    none.pdispVal = nullptr;
    // A null VT_DISPATCH argument is passed to InsertPoint, which reports E_NOTIMPL as scode under
    // DISP_E_EXCEPTION.
    call = Invoke(kavel, IdOf(kavel, "InsertPoint"), {none});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.scode, E_NOTIMPL);
}

} // namespace
