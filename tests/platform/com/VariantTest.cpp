/*
 * Checks how the platform's VARIANT routines convert, format, copy and clear values, using gtest.
 * Small builders make numeric and text VARIANTs, and AsText renders any VARIANT as UTF-16 text.
 * Each test builds inputs, converts them with VariantChangeType, and compares the result type,
 * value or HRESULT. Text inputs own a BSTR, so every case clears its input with VariantClear
 * before moving on. The last test checks the same conversions while CommaLocale is active.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/com/Com.h"
#include "tests/support/CommaLocale.h"

namespace
{

// The VARIANT owns a newly allocated BSTR, so the caller must release it with VariantClear.
VARIANT Text(const char16_t* s)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}

VARIANT Real(double d)
{
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

VARIANT Int(LONG n)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

// Returns the sentinel "<failed>" when the conversion is refused. Otherwise it copies exactly
// SysStringLen characters and then frees the converted BSTR.
std::u16string AsText(const VARIANT& v, USHORT flags = 0)
{
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = VariantChangeType(&out, &v, flags, VT_BSTR);
    if (FAILED(hr))
        return u"<failed>";
    std::u16string s(out.bstrVal, SysStringLen(out.bstrVal));
    VariantClear(&out);
    return s;
}

// A counted object that answers its value property, for the object cases.
class CValueObject final : public IDispatch
{
public:
    // Both IUnknown and IDispatch resolve to the same pointer, and each success counts one more
    // reference.
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch)
        {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Release never deletes: the tests keep the object on the stack and read refs to check that
    // copies and clears balance.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // Answers only a property get of the default member, always with VT_I4 17. This is what
        // the object-to-number conversion reads.
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !result)
            return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = 17;
        return S_OK;
    }
    // Starts at 1 for the stack owner, so a balanced sequence of copies and clears returns it to
    // 1.
    ULONG refs = 1;
};

TEST(VariantTest, NumbersBetweenTypes)
{
    struct Case
    {
        VARIANT in;
        VARTYPE vt;
        HRESULT hr;
        LONGLONG expected; // read from the target type
    } cases[] = {
        {Real(2.5), VT_I4, S_OK, 2}, // half to even
        {Real(3.5), VT_I4, S_OK, 4},
        {Real(-2.5), VT_I4, S_OK, -2},
        {Real(2147483647.4), VT_I4, S_OK, 2147483647},
        {Real(2147483647.5), VT_I4, DISP_E_OVERFLOW, 0},
        {Real(NAN), VT_I4, DISP_E_OVERFLOW, 0},
        {Int(255), VT_UI1, S_OK, 255},
        {Int(256), VT_UI1, DISP_E_OVERFLOW, 0},
        {Int(-1), VT_UI1, DISP_E_OVERFLOW, 0},
        {Text(u" 42 "), VT_I4, S_OK, 42},
        {Text(u"-9223372036854775808"), VT_I8, S_OK, INT64_MIN},
        {Text(u"9223372036854775807"), VT_I8, S_OK, INT64_MAX},
        {Text(u"9223372036854775808"), VT_I8, DISP_E_OVERFLOW, 0},
        {Text(u"1.5"), VT_I4, S_OK, 2},
        {Text(u"1e3"), VT_I4, S_OK, 1000},
        {Text(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {Text(u""), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {Text(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, 0},
        {Text(u"\u0424"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {VARIANT{}, VT_I4, S_OK, 0}, // VT_EMPTY
    };
    for (Case& c : cases)
    {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &c.in, 0, c.vt), c.hr) << AsText(c.in).size();
        if (c.hr == S_OK)
        {
            EXPECT_EQ(out.vt, c.vt);
            // Reads the union member that matches the target type, so a VT_UI1 result is taken
            // from bVal rather than lVal.
            const LONGLONG got = c.vt == VT_I4 ? out.lVal : c.vt == VT_UI1 ? out.bVal : out.llVal;
            EXPECT_EQ(got, c.expected);
        }
        else
        {
            // A refused conversion leaves the VT_EMPTY set by VariantInit.
            EXPECT_EQ(out.vt, VT_EMPTY); // untouched
        }
        VariantClear(&c.in);
    }
    VARIANT null;
    null.vt = VT_NULL;
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
    VARIANT array;
    array.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(VariantChangeType(&out, &array, 0, VT_I4), DISP_E_BADVARTYPE);
}

TEST(VariantTest, TextForms)
{
    EXPECT_EQ(AsText(Real(0.1)), u"0.1");
    // A double shows at most 15 significant digits, so one third prints as fifteen 3s.
    EXPECT_EQ(AsText(Real(1.0 / 3.0)), u"0.333333333333333");
    EXPECT_EQ(AsText(Real(1e20)), u"1E+20");
    EXPECT_EQ(AsText(Real(-2.5e-7)), u"-2.5E-07");
    EXPECT_EQ(AsText(Int(-42)), u"-42");
    VARIANT b;
    b.vt = VT_BOOL;
    b.boolVal = VARIANT_TRUE;
    // Without VARIANT_ALPHABOOL, VARIANT_TRUE prints as its numeric value -1.
    EXPECT_EQ(AsText(b), u"-1");
    EXPECT_EQ(AsText(b, VARIANT_ALPHABOOL), u"True");
    VARIANT big;
    big.vt = VT_UI8;
    big.ullVal = UINT64_MAX;
    EXPECT_EQ(AsText(big), u"18446744073709551615");

    // Surrounding spaces are ignored when text is parsed as a boolean.
    VARIANT t = Text(u" false ");
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &t, 0, VT_BOOL), S_OK);
    EXPECT_EQ(out.boolVal, VARIANT_FALSE);
    VariantClear(&t);
    // Any nonzero number text converts to VARIANT_TRUE.
    t = Text(u"2");
    ASSERT_EQ(VariantChangeType(&out, &t, 0, VT_BOOL), S_OK);
    EXPECT_EQ(out.boolVal, VARIANT_TRUE);
    VariantClear(&t);
}

TEST(VariantTest, DatesAsText)
{
    struct Case
    {
        const char16_t* text;
        double date;
    } cases[] = {
        {u"2024-02-29 13:45:30", 45351.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0},
        {u"1899-12-30", 0.0 + 0.0},
        {u"1899-12-29 06:00:00", -1.25},
        {u"12:00:00", 0.5},
        {u"0100-01-01", -657434.0},
        {u"9999-12-31", 2958465.0},
    };
    for (const Case& c : cases)
    {
        VARIANT t = Text(c.text);
        VARIANT d;
        VariantInit(&d);
        ASSERT_EQ(VariantChangeType(&d, &t, 0, VT_DATE), S_OK) << std::string(c.text, c.text + 10);
        EXPECT_NEAR(d.date, c.date, 1e-9);
        VariantClear(&t);
        // The round trip back to text is checked for every case except the zero date.
        if (c.date != 0.0)
        {
            EXPECT_EQ(AsText(d), c.text);
        }
    }
    VARIANT t = Text(u"29.02.2024 13:45");
    VARIANT d;
    VariantInit(&d);
    ASSERT_EQ(VariantChangeType(&d, &t, 0, VT_DATE), S_OK);
    // Day.month.year input is accepted, but formatting always returns the year-first form with
    // seconds.
    EXPECT_EQ(AsText(d), u"2024-02-29 13:45:00");
    VariantClear(&t);
    const char16_t* bad[] = {u"2023-02-29", u"2024-13-01", u"25:00", u"tomorrow"};
    for (const char16_t* text : bad)
    {
        t = Text(text);
        EXPECT_EQ(VariantChangeType(&d, &t, 0, VT_DATE), DISP_E_TYPEMISMATCH);
        VariantClear(&t);
    }
    // One day past 9999-12-31 (2958465), so the value is out of the date range.
    VARIANT r = Real(2958466.0);
    EXPECT_EQ(VariantChangeType(&d, &r, 0, VT_DATE), DISP_E_OVERFLOW);
}

TEST(VariantTest, CopyClearAndReferences)
{
    CValueObject obj;
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = &obj;
    VARIANT copy;
    VariantInit(&copy);
    // Copying an object VARIANT adds a reference, taking refs from 1 to 2.
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    // An object converts through its value property.
    VARIANT n;
    VariantInit(&n);
    ASSERT_EQ(VariantChangeType(&n, &copy, 0, VT_I4), S_OK);
    EXPECT_EQ(n.lVal, 17);
    // VARIANT_NOVALUEPROP stops the lookup of the value property, so the object cannot become a
    // number.
    EXPECT_EQ(VariantChangeType(&n, &copy, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    // Converting to VT_UNKNOWN goes through QueryInterface, adding a third reference that
    // VariantClear on n releases.
    ASSERT_EQ(VariantChangeType(&n, &copy, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(obj.refs, 3u);
    VariantClear(&n);
    VariantClear(&copy);
    EXPECT_EQ(obj.refs, 1u);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    // BYREF: copied as the reference, or as the value it points to.
    BSTR s = SysAllocString(u"abc");
    VARIANT ref;
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &s;
    // VariantCopy keeps the BYREF form and points at the same BSTR. VariantCopyInd, in contrast,
    // allocates a separate copy of the string.
    ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);
    EXPECT_EQ(copy.pbstrVal, &s);
    ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, s);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"abc");
    VariantClear(&copy);
    // A BYREF VARIANT owns nothing it points to, so s survives and is freed by hand later.
    VariantClear(&ref); // owns nothing
    EXPECT_EQ(std::u16string(s), u"abc");

    LONG target = 5;
    VARIANT lref;
    lref.vt = VT_I4 | VT_BYREF;
    lref.plVal = &target;
    EXPECT_EQ(AsText(lref), u"5");
    VARIANT inner = Int(9);
    VARIANT vref;
    vref.vt = VT_VARIANT | VT_BYREF;
    vref.pvarVal = &inner;
    EXPECT_EQ(AsText(vref), u"9");
    SysFreeString(s);

    // Converting in place replaces the source.
    VARIANT self = Text(u"7");
    // The source and destination may be the same VARIANT: the BSTR is replaced by the integer.
    ASSERT_EQ(VariantChangeType(&self, &self, 0, VT_I4), S_OK);
    EXPECT_EQ(self.vt, VT_I4);
    EXPECT_EQ(self.lVal, 7);
}

TEST(VariantTest, CommaLocaleChangesNoByte)
{
    CommaLocale comma;
    // When CommaLocale cannot take effect, the test is skipped with its reason.
    if (!comma.Active())
        GTEST_SKIP() << comma.Why();
    EXPECT_EQ(AsText(Real(1.5)), u"1.5");
    VARIANT t = Text(u"2.25");
    VARIANT d;
    VariantInit(&d);
    ASSERT_EQ(VariantChangeType(&d, &t, 0, VT_R8), S_OK);
    EXPECT_EQ(d.dblVal, 2.25);
    VariantClear(&t);
    t = Text(u"2,25");
    // Conversions keep the point as the decimal separator under the comma locale, so "2,25" is
    // refused.
    EXPECT_EQ(VariantChangeType(&d, &t, 0, VT_R8), DISP_E_TYPEMISMATCH);
    VariantClear(&t);
}

} // namespace
