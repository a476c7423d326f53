// Late binding over a member table: a test interface with methods, a
// property and interface arguments, served by TComObject and DispInvoke as
// the module's own interfaces are.
#include <gtest/gtest.h>

#include <string>

#include "ComTestSupport.h"
#include "com/ClassIds.h"
#include "com/ComObject.h"
#include "com/Dispatch.h"
#include "com/ValueObjects.h"

using namespace comtest;

namespace
{

// {5E2C7D2A-4B0F-4C55-9A43-1D2B7F0E6C11}
const IID IID_ITestCalc = {0x5E2C7D2A, 0x4B0F, 0x4C55, {0x9A, 0x43, 0x1D, 0x2B, 0x7F, 0x0E, 0x6C, 0x11}};

// Interface whose kIid, kName and kNonExtensible statics are read by CTestCalc::GetDispInterface
// to build the dispatch table. The protected destructor stops deletion through an ITestCalc
// pointer, so lifetime goes through Release.
struct ITestCalc : public IDispatch
{
    static constexpr const IID* kIid = &IID_ITestCalc;
    static constexpr const char* kName = "ITestCalc";
    static constexpr bool kNonExtensible = false;
    STDMETHOD(Concat)(BSTR text, LONG times, BSTR* result) = 0;
    STDMETHOD(Add)(LONGLONG a, BYTE b, LONGLONG* sum) = 0;
    STDMETHOD(Fail)() = 0;
    STDMETHOD(FailSilently)() = 0;
    STDMETHOD(get_Value)(LONG* pVal) = 0;
    STDMETHOD(put_Value)(LONG newVal) = 0;
    STDMETHOD(CodeOf)(IOleFutures* futures, BSTR* code) = 0;
    STDMETHOD(MakeFutures)(BSTR code, IOleFutures** futures) = 0;
    STDMETHOD(NextDay)(DATE day, DATE* next) = 0;

protected:
    ~ITestCalc() = default;
};

// Implements each ITestCalc method directly. Late-bound calls reach these methods through the
// member table that GetDispInterface returns. m_value is the only state, and it backs the Value
// property.
class CTestCalc final : public TComObject<CTestCalc, ITestCalc>
{
public:
    STDMETHOD(Concat)(BSTR text, LONG times, BSTR* result) override
    {
        // Builds `times` copies of text: "ab" with 3 gives "ababab". A zero or negative count
        // leaves s empty. A null text counts as the empty string because SysStringLen of null is
        // 0.
        std::u16string s;
        for (LONG i = 0; i < times; ++i)
            s += std::u16string(text ? text : u"", SysStringLen(text));
        *result = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return S_OK;
    }
    // The test passes b as an I4 of 200, so Invoke must narrow it to BYTE. It passes a as a VT_I8
    // by reference, so Invoke must read through the pointer.
    STDMETHOD(Add)(LONGLONG a, BYTE b, LONGLONG* sum) override
    {
        *sum = a + b;
        return S_OK;
    }
    // Sets error info and returns E_INVALIDARG. The test expects Invoke to turn this into
    // DISP_E_EXCEPTION, with the scode and this text in EXCEPINFO.
    STDMETHOD(Fail)() override { return AtlReportError(GUID_NULL, "the calculator refused", GUID_NULL, E_INVALIDARG); }
    // Returns a failure with no error info of its own. The test expects no description, even after
    // an earlier AtlReportError left some behind.
    STDMETHOD(FailSilently)() override { return E_FAIL; }
    STDMETHOD(get_Value)(LONG* pVal) override
    {
        *pVal = m_value;
        return S_OK;
    }
    STDMETHOD(put_Value)(LONG newVal) override
    {
        m_value = newVal;
        return S_OK;
    }
    STDMETHOD(CodeOf)(IOleFutures* futures, BSTR* code) override
    {
        // A null interface argument gives E_POINTER, which the test then sees as DISP_E_EXCEPTION
        // with scode E_POINTER.
        return futures ? futures->get_Code(code) : E_POINTER;
    }
    STDMETHOD(MakeFutures)(BSTR code, IOleFutures** futures) override
    {
        COleFutures* f = COleFutures::New();
        // The code goes through a zero-filled 26-byte buffer, so the record's Code field gets at
        // most 25 characters and then zeros.
        char text[26];
        BSTRToCharHelper(code, text);
        std::memcpy(f->GetRecord().Code, text, sizeof text);
        *futures = f;
        return S_OK;
    }
    STDMETHOD(NextDay)(DATE day, DATE* next) override
    {
        *next = day + 1.0;
        return S_OK;
    }

    // Each member has a DISPID and an invoke kind. Value appears twice under DISPID 5, once for
    // get and once for put, so a lookup must match both the DISPID and the flags. A member's name
    // array gives each parameter's DISPID as its index: Text 0, Times 1. Members without such an
    // array resolve no parameter names.
    static const SDispInterface& GetDispInterface()
    {
        static constexpr const char* kConcatNames[] = {"Text", "Times", "Result"};
        static constexpr const char* kAddNames[] = {"A", "B", "Sum"};
        static constexpr SDispMember kMembers[] = {
            DispMember<&ITestCalc::Concat>("Concat", 1, DISPATCH_METHOD, kConcatNames),
            DispMember<&ITestCalc::Add>("Add", 2, DISPATCH_METHOD, kAddNames),
            DispMember<&ITestCalc::Fail>("Fail", 3, DISPATCH_METHOD),
            DispMember<&ITestCalc::FailSilently>("FailSilently", 4, DISPATCH_METHOD),
            DispMember<&ITestCalc::get_Value>("Value", 5, DISPATCH_PROPERTYGET),
            DispMember<&ITestCalc::put_Value>("Value", 5, DISPATCH_PROPERTYPUT),
            DispMember<&ITestCalc::CodeOf>("CodeOf", 6, DISPATCH_METHOD),
            DispMember<&ITestCalc::MakeFutures>("MakeFutures", 7, DISPATCH_METHOD),
            DispMember<&ITestCalc::NextDay>("NextDay", 8, DISPATCH_METHOD),
        };
        // Ties the interface name and IID to the members and their count. It is static, so every
        // call returns the same object.
        static constexpr SDispInterface kInterface{ITestCalc::kName, ITestCalc::kIid, kMembers, std::size(kMembers),
                                                   ITestCalc::kNonExtensible};
        return kInterface;
    }

private:
    // Keeps the low byte of each UTF-16 unit and stops after 25 units. Example: "Si-3.25" becomes
    // seven chars followed by nineteen zero bytes.
    static void BSTRToCharHelper(BSTR code, char (&text)[26])
    {
        std::memset(text, 0, sizeof text);
        for (UINT i = 0; i < SysStringLen(code) && i < 25; ++i)
            text[i] = static_cast<char>(code[i]);
    }

    LONG m_value = 0;
};

// Each test gets a fresh CTestCalc. TearDown then checks the module lock count against the count
// taken before creation, so any object a test leaves unreleased fails that test.
class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_locks = ComModuleLockCount().GetLockCount();
        m_calc = CTestCalc::New();
        ASSERT_NE(m_calc, nullptr);
    }
    void TearDown() override
    {
        m_calc->Release();
        EXPECT_EQ(ComModuleLockCount().GetLockCount(), m_locks) << "an object was not released";
    }

    // The args go into rgvarg in the order given, which IDispatch treats as last argument first.
    // The call is always a DISPATCH_METHOD with no named arguments. argErr falls back to a local
    // so Invoke always has somewhere to write.
    HRESULT Call(const char* name, std::vector<VARIANT> args, VARIANT* result, UINT* argErr = nullptr,
                 EXCEPINFO* info = nullptr)
    {
        // An empty argument list is passed as a null rgvarg with cArgs 0.
        DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        UINT err = 0;
        return m_calc->Invoke(IdOf(m_calc, name), IID_NULL, 0, DISPATCH_METHOD, &params, result, info,
                              argErr ? argErr : &err);
    }

    LONG m_locks = 0;
    CTestCalc* m_calc = nullptr;
};

// GetIDsOfNames resolves the first name as the member and the rest as its parameters, ignoring
// case. An unknown parameter gets DISPID_UNKNOWN and makes the call fail, yet the known names are
// still filled in.
TEST_F(DispatchTest, NamesResolveWithoutRegardToCaseWithTheirParameters)
{
    EXPECT_EQ(IdOf(m_calc, "concat"), 1);
    EXPECT_EQ(IdOf(m_calc, "VALUE"), 5);
    EXPECT_EQ(IdOf(m_calc, "Concatenate"), DISPID_UNKNOWN);

    std::u16string method = u"CONCAT", times = u"times", text = u"Text", bad = u"Count";
    LPOLESTR names[] = {method.data(), times.data(), text.data(), bad.data()};
    DISPID ids[4] = {};
    EXPECT_EQ(m_calc->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1); // Times is parameter 1
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);

    // Only IID_NULL is accepted as riid.
    EXPECT_EQ(m_calc->GetIDsOfNames(IID_IDispatch, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
    UINT count = 7;
    EXPECT_EQ(m_calc->GetTypeInfoCount(&count), S_OK);
    // No type information is offered, so the count is overwritten from 7 to 0.
    EXPECT_EQ(count, 0u);
}

TEST_F(DispatchTest, ArgumentsComeLastFirstAndConvertToTheirTypes)
{
    // Concat("ab", 3): the last argument first, the count given as text.
    Var times("3");
    Var text("ab");
    VARIANT result;
    VariantInit(&result);
    // rgvarg is {Times, Text}, the reverse of the declared order; the string "3" must convert to
    // LONG.
    ASSERT_EQ(Call("Concat", {times.v, text.v}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Take(result.bstrVal), "ababab");

    // Add(2^40, 200) with the byte as an I4 and the int64 by reference.
    LONGLONG big = 1LL << 40;
    VARIANT a;
    // Passed by reference: Invoke reads the value through pllVal, and the pointed-to value is a
    // local.
    a.vt = VT_I8 | VT_BYREF;
    a.pllVal = &big;
    Var b(200);
    ASSERT_EQ(Call("Add", {b.v, a}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_I8);
    EXPECT_EQ(result.llVal, (1LL << 40) + 200);

    // A date comes back as a date.
    VARIANT day;
    VariantInit(&day);
    day.vt = VT_DATE;
    day.date = 45000.25;
    ASSERT_EQ(Call("NextDay", {day}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DATE);
    // 45000.25 + 1.0 is exactly 45001.25 in double, so comparing with EXPECT_EQ is exact.
    EXPECT_EQ(result.date, 45001.25);
}

TEST_F(DispatchTest, NamedArgumentsAndPropertyPut)
{
    // Concat(Times:=2, Text:="x") with the named ones in any order.
    Var times(2);
    Var text("x");
    VARIANT args[] = {times.v, text.v};
    // Named DISPIDs pair with rgvarg by position: args[0] is Times (1) and args[1] is Text (0).
    // With cNamedArgs equal to cArgs, every argument is named.
    DISPID named[] = {1, 0};
    DISPPARAMS params{args, named, 2, 2};
    VARIANT result;
    VariantInit(&result);
    UINT err = 0;
    ASSERT_EQ(m_calc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &err), S_OK);
    EXPECT_EQ(Take(result.bstrVal), "xx");

    Var seven(7);
    // The put and get go through the shared DISPID 5 and are told apart by their flags. The get
    // returns the stored 7 as an I4.
    EXPECT_EQ(PutByName(m_calc, "Value", seven.v).hr, S_OK);
    Var got;
    EXPECT_EQ(GetByName(m_calc, "Value", &got.v).hr, S_OK);
    EXPECT_EQ(got.v.vt, VT_I4);
    EXPECT_EQ(got.v.lVal, 7);
}

TEST_F(DispatchTest, CallsThatDoNotFitAreRefused)
{
    VARIANT result;
    VariantInit(&result);
    // Starts at 99 so the test can show that Invoke writes puArgErr.
    UINT argErr = 99;
    Var notANumber("many");
    Var text("ab");
    // "many" cannot convert to LONG. argErr indexes rgvarg, so 0 means the Times argument.
    EXPECT_EQ(Call("Concat", {notANumber.v, text.v}, &result, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u); // rgvarg[0], the Times argument
    // One argument for two parameters.
    EXPECT_EQ(Call("Concat", {text.v}, &result), DISP_E_BADPARAMCOUNT);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // DISPID 42 is in no member's entry.
    EXPECT_EQ(m_calc->Invoke(42, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // A method is no property, a property get no put.
    EXPECT_EQ(m_calc->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(m_calc->Invoke(1, IID_IDispatch, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // An object of another interface is no futures.
    COlePart* part = COlePart::New();
    VARIANT object;
    object.vt = VT_DISPATCH;
    object.pdispVal = part;
    // A dispatch object that is not an IOleFutures fails conversion as a type mismatch. Afterwards
    // result must still be VT_EMPTY.
    EXPECT_EQ(Call("CodeOf", {object}, &result, &argErr), DISP_E_TYPEMISMATCH);
    part->Release();
    EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST_F(DispatchTest, AFailingMemberReportsItsErrorInExcepInfo)
{
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    EXPECT_EQ(Call("Fail", {}, &result, nullptr, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, E_INVALIDARG);
    EXPECT_EQ(Take(info.bstrDescription), "the calculator refused");
    // Take frees the description; the other two strings in EXCEPINFO are freed here.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);

    // A later failure without error info of its own does not report the old one.
    AtlReportError(GUID_NULL, "stale", GUID_NULL, E_FAIL);
    EXCEPINFO silent{};
    EXPECT_EQ(Call("FailSilently", {}, &result, nullptr, &silent), DISP_E_EXCEPTION);
    EXPECT_EQ(silent.scode, E_FAIL);
    // A null description shows the stale info set just before was not picked up.
    EXPECT_EQ(silent.bstrDescription, nullptr);
}

TEST_F(DispatchTest, InterfaceArgumentsAndResults)
{
    VARIANT result;
    VariantInit(&result);
    Var code("Si-3.25");
    ASSERT_EQ(Call("MakeFutures", {code.v}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);

    // The object made goes back in as an argument.
    VARIANT made = result;
    VARIANT text;
    VariantInit(&text);
    // The object returned by MakeFutures is converted back to IOleFutures and its code read.
    ASSERT_EQ(Call("CodeOf", {made}, &text), S_OK);
    EXPECT_EQ(Take(text.bstrVal), "Si-3.25");
    // Releases the reference that the result VARIANT held.
    VariantClear(&made);

    // Without a place for the result, the object made is released at once.
    ASSERT_EQ(Call("MakeFutures", {code.v}, nullptr), S_OK);

    // Nothing passed for an interface argument reaches the method as null.
    VARIANT nothing;
    nothing.vt = VT_DISPATCH;
    nothing.pdispVal = nullptr;
    EXCEPINFO info{};
    // A null VT_DISPATCH reaches CodeOf as a null pointer, so CodeOf's E_POINTER comes back inside
    // EXCEPINFO.
    EXPECT_EQ(Call("CodeOf", {nothing}, &text, nullptr, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, E_POINTER);
}

TEST_F(DispatchTest, ObjectsCanBeAggregated)
{
    // An outer object gets the inner IUnknown; the inner object's
    // interfaces hand their IUnknown calls to the outer one.
    struct COuter : IUnknown
    {
        // Starts at 1 for the stack object itself. Release never frees it, since it lives on the
        // stack.
        ULONG refs = 1;
        IUnknown* inner = nullptr;
        STDMETHOD(QueryInterface)(REFIID riid, void** object) override
        {
            if (IsEqualIID(riid, IID_IUnknown))
            {
                *object = this;
                AddRef();
                return S_OK;
            }
            // Every interface other than IUnknown is delegated to the inner object.
            return inner->QueryInterface(riid, object);
        }
        STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
        STDMETHOD_(ULONG, Release)() override { return --refs; }
    } outer;

    void* p = nullptr;
    // An aggregated object may only be asked for IID_IUnknown. Any other IID is refused, and p
    // stays null.
    EXPECT_EQ(CTestCalc::CreateInstance(&outer, IID_ITestCalc, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(CTestCalc::CreateInstance(&outer, IID_IUnknown, &p), S_OK);
    outer.inner = static_cast<IUnknown*>(p);

    ITestCalc* calc = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITestCalc, reinterpret_cast<void**>(&calc)), S_OK);
    // The inner object's ITestCalc hands its AddRef to the outer object, which raises refs from 1
    // to 2.
    EXPECT_EQ(outer.refs, 2u); // the interface's reference is the outer object's
    IUnknown* identity = nullptr;
    ASSERT_EQ(calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // Identity queries through the inner interface yield the outer object.
    EXPECT_EQ(identity, &outer);
    identity->Release();
    calc->Release();
    EXPECT_EQ(outer.refs, 1u);
    // This drops the inner object's only reference, which the fixture's lock count check in
    // TearDown then verifies.
    outer.inner->Release(); // the outer object drops the inner one
}

} // namespace
