// Every kind of value, reference, error and object crossing the seam: once
// through a loopback channel (marshalling alone, in this process) and once
// through the socket to a server process (the D-Bus encoding as well).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/automation/AutomationServer.h"
#include "platform/automation/LocalServer.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/automation/tests/transport/TransportTestClass.h"
#include "platform/automation/tests/transport/TransportTestSupport.h"

using namespace transport_test;

namespace {

// The two ways a test reaches the calculator: in this process through a loopback channel, or in a
// server process of its own.
enum class Route { loopback, process };

// Each test in the suite runs once per Route. SetUp leaves calc holding the test's one reference
// to the calculator; TearDown releases it and checks that nothing was left behind on that route.
class ACalculator : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        if (GetParam() == Route::loopback) {
            // The channel is built on *m_server, so the server must outlive both the session and
            // calc.
            m_server = std::make_unique<CAutomationServer>("TransportTest.Calculator");
            auto session = CRemoteSession::Create(std::make_unique<CLoopbackChannel>(*m_server),
                                                  "TransportTest.Calculator");
            ASSERT_EQ(session->CreateObject("TransportTest.Calculator", &calc), S_OK);
        } else {
            // Process route: the private registry names the server program, and a watch on its pid
            // lets TearDown wait for it to end.
            PrivateRegistry();
            ASSERT_EQ(AfxCreateLocalServerObject("TransportTest.Calculator", &calc), S_OK)
                << AfxGetLocalServerError();
            m_watch = std::make_unique<ProcessWatch>(AfxGetServerProcessId(calc));
        }
    }
    void TearDown() override {
        // calc is released first, since that release is what lets the server process end or the
        // exported count fall to 0.
        if (calc)
            calc->Release();
        if (m_watch) {
            EXPECT_TRUE(m_watch->WaitForEnd()) << "the server did not end after its client left";
        }
        if (m_server) {
            // Every object the in-process server handed out must be given back once calc is gone.
            EXPECT_EQ(m_server->GetExportedCount(), 0u);
        }
        // The server is destroyed only after the check, and only after calc is gone.
        m_server.reset();
    }
    // The number of server objects alive, read from the calculator; tests use it to see when
    // releases reach the server.
    long LiveCount() { return Get(calc, "LiveCount").value.lVal; }

    IDispatch* calc = nullptr;

private:
    std::unique_ptr<CAutomationServer> m_server;
    std::unique_ptr<ProcessWatch> m_watch;
};

// The route name is appended to each test name as Loopback or Process.
INSTANTIATE_TEST_SUITE_P(Routes, ACalculator, ::testing::Values(Route::loopback, Route::process),
                         [](const auto& info) {
                             return info.param == Route::loopback ? "Loopback" : "Process";
                         });

// Copies 64 raw bits into the variant, for types whose value plays no part, such as VT_NULL.
COleVariant Scalar(VARTYPE vt, std::uint64_t bits) {
    COleVariant v;
    v.vt = vt;
    std::memcpy(&v.llVal, &bits, sizeof bits);
    return v;
}

// Copies the bytes of value to the start of the union, so the member that vt selects reads value
// back; for example -0.1f under VT_R4.
template <class T> COleVariant Number(VARTYPE vt, T value) {
    COleVariant v;
    v.vt = vt;
    std::memcpy(&v.llVal, &value, sizeof value);
    return v;
}

// With null set, the BSTR is a null pointer rather than an empty string. SysAllocStringLen takes
// an explicit length, so embedded zero units and a lone surrogate are kept.
COleVariant Text(const std::u16string& text, bool null = false) {
    COleVariant v;
    v.vt = VT_BSTR;
    v.bstrVal = null ? nullptr : SysAllocStringLen(text.data(), UINT(text.size()));
    return v;
}

// An array of `vt` with the given bounds; `fill(data)` writes the elements.
COleVariant Array(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds,
                  const std::function<void(SAFEARRAY*)>& fill) {
    // bounds are SAFEARRAYBOUND pairs of element count and lower bound, so {{3, 1}} is three
    // elements indexed 1 to 3.
    COleVariant v;
    v.vt = VT_ARRAY | vt;
    v.parray = SafeArrayCreate(vt, UINT(bounds.size()), bounds.data());
    fill(v.parray);
    return v;
}

// Writes one element of a one-dimensional array; the value is passed by address, as
// SafeArrayPutElement takes it.
template <class T> void Put(SAFEARRAY* a, LONG index, T value) {
    SafeArrayPutElement(a, &index, &value);
}

// One value to send; make receives the calculator so that object rows can send it back to its own
// server.
struct ValueCase {
    const char* name;
    std::function<COleVariant(IDispatch* self)> make;
};

// Covers each scalar type at an edge of its range, special floating values, BSTR edge cases,
// objects as DISPATCH and UNKNOWN, and arrays with unusual bounds, nesting, objects, two
// dimensions, no elements, DECIMAL elements and no array at all.
const ValueCase kValues[] = {
    {"EMPTY", [](IDispatch*) { return COleVariant(); }},
    {"NULL", [](IDispatch*) { return Scalar(VT_NULL, 0); }},
    {"I1", [](IDispatch*) { return Number<signed char>(VT_I1, -5); }},
    {"UI1", [](IDispatch*) { return Number<unsigned char>(VT_UI1, 250); }},
    {"I2", [](IDispatch*) { return Number<short>(VT_I2, -30000); }},
    {"UI2", [](IDispatch*) { return Number<unsigned short>(VT_UI2, 65000); }},
    {"I4", [](IDispatch*) { return Number<std::int32_t>(VT_I4, -2000000000); }},
    {"UI4", [](IDispatch*) { return Number<std::uint32_t>(VT_UI4, 4000000000u); }},
    {"I8", [](IDispatch*) { return Number<long long>(VT_I8, -9000000000000000000ll); }},
    {"UI8", [](IDispatch*) { return Number<unsigned long long>(VT_UI8, 18000000000000000000ull); }},
    {"INT", [](IDispatch*) { return Number<int>(VT_INT, -7); }},
    {"UINT", [](IDispatch*) { return Number<unsigned>(VT_UINT, 7); }},
    {"R4", [](IDispatch*) { return Number<float>(VT_R4, -0.1f); }},
    {"R4 infinity", [](IDispatch*) { return Number<float>(VT_R4, -1.0f / 0.0f); }},
    {"R8", [](IDispatch*) { return Number<double>(VT_R8, 3.141592653589793); }},
    {"R8 negative zero", [](IDispatch*) { return Number<double>(VT_R8, -0.0); }},
    {"CY", [](IDispatch*) { return Number<long long>(VT_CY, 123456789012345ll); }},
    {"DATE", [](IDispatch*) { return Number<double>(VT_DATE, 45000.25); }},
    {"BOOL true", [](IDispatch*) { return Number<short>(VT_BOOL, VARIANT_TRUE); }},
    {"BOOL false", [](IDispatch*) { return Number<short>(VT_BOOL, VARIANT_FALSE); }},
    {"ERROR missing", [](IDispatch*) { return COleVariant(AfxMissingArgument()); }},
    {"ERROR other", [](IDispatch*) { return Number<std::int32_t>(VT_ERROR, E_FAIL); }},
    {"BSTR null", [](IDispatch*) { return Text(u"", true); }},
    {"BSTR ASCII", [](IDispatch*) { return Text(u"Vibrix.Application"); }},
    {"BSTR Japanese", [](IDispatch*) { return Text(u"構造入力妥当性チェッカー ｶﾅ"); }},
    {"BSTR with 0 unit and lone surrogate",
     [](IDispatch*) { return Text(std::u16string(u"a\0b", 3) + char16_t(0xD800)); }},
    {"DISPATCH itself",
     [](IDispatch* self) {
         // The returned variant owns a reference, so one is added first; the object sent is calc
         // itself.
         self->AddRef();
         return COleVariant::TakeDispatch(self);
     }},
    {"DISPATCH null", [](IDispatch*) { return COleVariant::TakeDispatch(nullptr); }},
    {"UNKNOWN itself",
     [](IDispatch* self) {
         // The same object as VT_UNKNOWN, stored straight into punkVal after an AddRef for the
         // variant to own.
         self->AddRef();
         COleVariant v;
         v.vt = VT_UNKNOWN;
         v.punkVal = self;
         return v;
     }},
    {"array of I4 from 1",
     [](IDispatch*) {
         // Three elements indexed from 1 hold -10, -20 and -30, so a lost lower bound would shift
         // every value.
         return Array(VT_I4, {{3, 1}}, [](SAFEARRAY* a) {
             for (LONG i = 1; i <= 3; ++i)
                 Put<std::int32_t>(a, i, std::int32_t(i * -10));
         });
     }},
    {"array of R8",
     [](IDispatch*) {
         // Each element is 0.1·i − 1e300. At that magnitude, adding up to 0.3 leaves -1e300
         // unchanged, so all four elements are -1e300.
         return Array(VT_R8, {{4, 0}}, [](SAFEARRAY* a) {
             for (LONG i = 0; i < 4; ++i)
                 Put<double>(a, i, 0.1 * i - 1e300);
         });
     }},
    {"array of R4",
     [](IDispatch*) {
         return Array(VT_R4, {{2, 0}}, [](SAFEARRAY* a) {
             Put<float>(a, 0, 1.5f);
             Put<float>(a, 1, -0.1f);
         });
     }},
    {"array of BOOL",
     [](IDispatch*) {
         return Array(VT_BOOL, {{2, 0}}, [](SAFEARRAY* a) {
             Put<VARIANT_BOOL>(a, 0, VARIANT_TRUE);
             Put<VARIANT_BOOL>(a, 1, VARIANT_FALSE);
         });
     }},
    {"array of BSTR",
     [](IDispatch*) {
         return Array(VT_BSTR, {{3, 0}}, [](SAFEARRAY* a) {
             // The empty string in the middle checks that an empty element crosses as well.
             const char16_t* texts[] = {u"前", u"", u"Rear"};
             for (LONG i = 0; i < 3; ++i) {
                 BSTR s = SysAllocString(texts[i]);
                 SafeArrayPutElement(a, &i, s);
                 SysFreeString(s);
             }
         });
     }},
    {"array of VARIANT, nested",
     [](IDispatch* self) {
         // The items are an integer, a text, a double and an I2 array indexed from 7, so both
         // nesting and inner bounds must survive.
         return Array(VT_VARIANT, {{4, 0}}, [self](SAFEARRAY* a) {
             COleVariant items[] = {COleVariant(42), COleVariant("中央"), COleVariant(2.5),
                                    Array(VT_I2, {{2, 7}}, [](SAFEARRAY* inner) {
                                        // Elements 7 and 8 of the inner array hold 1 and -1.
                                        Put<short>(inner, 7, 1);
                                        Put<short>(inner, 8, -1);
                                    })};
             for (LONG i = 0; i < 4; ++i)
                 SafeArrayPutElement(a, &i, &items[i]);
             (void)self;
         });
     }},
    {"array of VARIANT holding an object",
     [](IDispatch* self) {
         // The AddRef is held by item, which gives it back when it goes out of scope at the end of
         // the lambda.
         return Array(VT_VARIANT, {{1, 0}}, [self](SAFEARRAY* a) {
             self->AddRef();
             COleVariant item = COleVariant::TakeDispatch(self);
             LONG i = 0;
             SafeArrayPutElement(a, &i, &item);
         });
     }},
    {"array of DISPATCH",
     [](IDispatch* self) {
         // Two dispatch slots, of which only the first is set.
         return Array(VT_DISPATCH, {{2, 0}}, [self](SAFEARRAY* a) {
             LONG i = 0;
             SafeArrayPutElement(a, &i, self); // element 1 stays null
         });
     }},
    {"array of I4, two dimensions",
     [](IDispatch*) {
         // Two elements from 0 by three from 1. The data is written as six consecutive I4 values,
         // 0, 1, 4, 9, 16 and 25, between access and unaccess.
         return Array(VT_I4, {{2, 0}, {3, 1}}, [](SAFEARRAY* a) {
             void* data = nullptr;
             SafeArrayAccessData(a, &data);
             for (int i = 0; i < 6; ++i)
                 static_cast<std::int32_t*>(data)[i] = i * i;
             SafeArrayUnaccessData(a);
         });
     }},
    {"array of UI1, empty",
     [](IDispatch*) {
         // Zero elements, so the fill step writes nothing.
         return Array(VT_UI1, {{0, 0}}, [](SAFEARRAY*) {});
     }},
    {"array of DECIMAL",
     [](IDispatch*) {
         return Array(VT_DECIMAL, {{1, 0}}, [](SAFEARRAY* a) {
             // The fields are reserved, scale 4, sign 0x80 for negative, Hi32 1 and Lo64
             // 123456789, so the sign, the scale and the high word must all cross.
             DECIMAL d{0, 4, 0x80, 1, 123456789};
             LONG i = 0;
             SafeArrayPutElement(a, &i, &d);
         });
     }},
    {"array, null",
     [](IDispatch*) {
         // VT_ARRAY with no array pointer set.
         COleVariant v;
         v.vt = VT_ARRAY | VT_R8;
         return v;
     }},
};

} // namespace

TEST_P(ACalculator, ReceivesEveryValueTypeUnchangedAndSendsItBack) {
    for (const ValueCase& row : kValues) {
        SCOPED_TRACE(row.name);
        // make gets calc so that object rows send the calculator to itself.
        COleVariant sent = row.make(calc);
        Outcome type = Method(calc, "TypeOf", {sent});
        ASSERT_EQ(type.hr, S_OK) << type.Description();
        // The lVal of the answer is compared with the vt that was sent, VT_ARRAY and element type
        // included.
        EXPECT_EQ(type.value.lVal, sent.vt) << "the type the server saw";
        Outcome echo = Method(calc, "Echo", {sent});
        ASSERT_EQ(echo.hr, S_OK) << echo.Description();
        std::string why;
        // Same puts an explanation into why when the echoed value differs, and the failure message
        // prints it.
        EXPECT_TRUE(Same(sent, echo.value, why)) << why;
    }
}

TEST_P(ACalculator, AnswersAnIndexedPropertyGetWithThreeIndices) {
    // Indices 2, 0, 1 give 20000 + 0 + 1 + 0.5 = 20001.5.
    Outcome r = Get(calc, "Value", {I4(2), I4(0), I4(1)});
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.value.vt, VT_R8);
    EXPECT_EQ(r.value.dblVal, 20001.5);
}

TEST_P(ACalculator, TellsAnOmittedArgumentFromAGivenOne) {
    // No argument at all and AfxMissingArgument both count as missing; an explicit 0 does not.
    EXPECT_EQ(Method(calc, "IsMissing").value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Method(calc, "IsMissing", {AfxMissingArgument()}).value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Method(calc, "IsMissing", {I4(0)}).value.boolVal, VARIANT_FALSE);
}

TEST_P(ACalculator, WritesStringsBackThroughByReferenceArguments) {
    // Successive calls write three texts into the reference and answer TRUE. A fourth call answers
    // FALSE and leaves the text as it was.
    BSTR text = AfxAllocBSTR("old");
    const char* expected[] = {"あか", "みどり (green)", "青"};
    for (const char* e : expected) {
        Outcome r = Method(calc, "GetString", {Ref(VT_BSTR, &text)});
        ASSERT_EQ(r.hr, S_OK) << r.Description();
        EXPECT_EQ(r.value.boolVal, VARIANT_TRUE);
        EXPECT_EQ(AfxBSTRToString(text), e);
    }
    Outcome end = Method(calc, "GetString", {Ref(VT_BSTR, &text)});
    EXPECT_EQ(end.value.boolVal, VARIANT_FALSE);
    EXPECT_EQ(AfxBSTRToString(text), "青");
    SysFreeString(text);

    // The same member through a reference to a variant.
    COleVariant any(7);
    Outcome r = Method(calc, "GetString", {Ref(VT_VARIANT, &any)});
    EXPECT_EQ(r.value.boolVal, VARIANT_FALSE); // the list is at its end
}

TEST_P(ACalculator, StoresTheCalleesValueThroughEveryKindOfReference) {
    std::int32_t number = 21;
    double real = 1.25;
    BSTR text = AfxAllocBSTR("ab");
    // DECIMAL 0.07, written as scale 2 and Lo64 7; doubled it must be 0.14, Lo64 14 with the scale
    // unchanged.
    DECIMAL decimal{0, 2, 0, 0, 7};
    // Three I4 elements with lower bound 5 hold 5, 6 and 7. Doubled, they must be 10, 12 and 14,
    // and the bound must still be 5.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 5, 3);
    for (LONG i = 5; i < 8; ++i)
        Put<std::int32_t>(array, i, std::int32_t(i));
    // A VT_R8 2.5 behind a reference to a variant. Doubling turns it into the text "2.52.5", so
    // the callee may change the variant's type.
    COleVariant anything(2.5);
    std::int32_t behindVariant = 4;
    // A variant that itself holds a reference to behindVariant; a reference to it is passed below.
    VARIANT typedInVariant = Ref(VT_I4, &behindVariant);

    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_I4, &number)}).hr, S_OK);
    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_R8, &real)}).hr, S_OK);
    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_BSTR, &text)}).hr, S_OK);
    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_DECIMAL, &decimal)}).hr, S_OK);
    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_ARRAY | VT_I4, &array)}).hr, S_OK);
    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_VARIANT, &anything)}).hr, S_OK);
    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_VARIANT, &typedInVariant)}).hr, S_OK);

    EXPECT_EQ(number, 42);
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(AfxBSTRToString(text), "abab");
    EXPECT_EQ(decimal.Lo64, 14u);
    EXPECT_EQ(decimal.scale, 2);
    LONG lower = 0;
    SafeArrayGetLBound(array, 1, &lower);
    EXPECT_EQ(lower, 5);
    for (LONG i = 5; i < 8; ++i) {
        std::int32_t v = 0;
        SafeArrayGetElement(array, &i, &v);
        EXPECT_EQ(v, 2 * i);
    }
    ASSERT_EQ(anything.vt, VT_BSTR) << "a reference to a variant may change its type";
    EXPECT_EQ(AfxBSTRToString(anything.bstrVal), "2.52.5");
    // The outer variant keeps its by-reference type; only the integer it points at changes, from 4
    // to 8.
    EXPECT_EQ(typedInVariant.vt, VT_BYREF | VT_I4);
    EXPECT_EQ(behindVariant, 8)
        << "a reference reached through a variant is written where it points";
    SysFreeString(text);
    SafeArrayDestroy(array);
}

TEST_P(ACalculator, ReplacesAnObjectHeldByReferenceAndReleasesTheOldOne) {
    const long before = LiveCount();
    // Detach keeps the child's reference after the outcome is destroyed.
    IDispatch* child = Method(calc, "NewChild").value.Detach().pdispVal;
    const long oldSerial = Get(child, "Serial").value.lVal;
    ASSERT_EQ(LiveCount(), before + 1);

    // Twice on an object reference puts a new object into child, and the reference child held
    // before goes back to the server.
    ASSERT_EQ(Method(calc, "Twice", {Ref(VT_DISPATCH, &child)}).hr, S_OK);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(Get(child, "Serial").value.lVal, oldSerial);
    EXPECT_EQ(LiveCount(), before + 1) << "the replaced object is gone";
    child->Release();
    // Releasing the new object brings the count back to where it started.
    EXPECT_EQ(LiveCount(), before);
}

TEST_P(ACalculator, ReportsAMembersExceptionWithCodeDescriptionSourceAndHelp) {
    COleVariant description("値が範囲外です (argument 2)");
    Outcome r = Method(calc, "Fail", {I4(7), description});
    ASSERT_EQ(r.hr, DISP_E_EXCEPTION);
    // wCode and the description pass through unchanged, non-ASCII text included, along with
    // source, help file and help context.
    EXPECT_EQ(r.info.wCode, 7);
    EXPECT_EQ(r.Description(), "値が範囲外です (argument 2)");
    EXPECT_EQ(r.Source(), "TransportTest");
    EXPECT_EQ(AfxBSTRToString(r.info.bstrHelpFile), "transport.hlp");
    EXPECT_EQ(r.info.dwHelpContext, 4711u);

    // Deny reports through scode with wCode 0, the other way an EXCEPINFO carries a failure code.
    Outcome denied = Method(calc, "Deny");
    ASSERT_EQ(denied.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(denied.info.wCode, 0);
    EXPECT_EQ(denied.info.scode, E_ACCESSDENIED);
}

TEST_P(ACalculator, ReturnsTheFailuresOfInvokeAsTheyAre) {
    // DISPPARAMS stores arguments last first, so of three arguments the second sits at index 3 − 1
    // − 1 = 1.
    Outcome mismatch = Get(calc, "Value", {I4(1), COleVariant("not a number"), I4(3)});
    EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(mismatch.argErr, 1u) << "rgvarg index of the second argument";
    // Only one index, where Value takes three.
    EXPECT_EQ(Get(calc, "Value", {I4(1)}).hr, DISP_E_BADPARAMCOUNT);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(calc->Invoke(9999, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // Asked twice, so a repeated lookup of an unknown name must fail the same way and must reset
    // id to DISPID_UNKNOWN each time.
    for (int twice = 0; twice < 2; ++twice) {
        BSTR name = AfxAllocBSTR("NoSuchMember");
        DISPID id = 0;
        EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
        SysFreeString(name);
    }
}

TEST_P(ACalculator, ReadsAndWritesAProperty) {
    // Written as Name and read as NAME: member names match regardless of case.
    EXPECT_EQ(Call(calc, "Name", DISPATCH_PROPERTYPUT, {COleVariant("Front 前")}).hr, S_OK);
    Outcome r = Get(calc, "NAME");
    ASSERT_EQ(r.value.vt, VT_BSTR);
    EXPECT_EQ(AfxBSTRToString(r.value.bstrVal), "Front 前");
}

TEST_P(ACalculator, HandsOutEachServerObjectAsOneProxyAndGetsTheOriginalBack) {
    // Self must return the very proxy that calc points at.
    IDispatch* self = Method(calc, "Self").value.Detach().pdispVal;
    EXPECT_EQ(self, calc) << "the same server object is the same proxy";
    self->Release();

    // Two children are distinct objects, so they must be distinct proxies.
    IDispatch* child = Method(calc, "NewChild").value.Detach().pdispVal;
    IDispatch* other = Method(calc, "NewChild").value.Detach().pdispVal;
    EXPECT_NE(child, other);
    const long serial = Get(child, "Serial").value.lVal;
    // passed adopts the reference child already holds, and the AddRef gives child its own back;
    // Clear and Release then drop one each.
    COleVariant passed = COleVariant::TakeDispatch(child);
    child->AddRef();
    EXPECT_EQ(Method(calc, "SerialOf", {passed}).value.lVal, serial)
        << "an object passed back arrives as the original object";
    passed.Clear();
    child->Release();
    other->Release();
}

TEST_P(ACalculator, DestroysServerObjectsWhenTheirLastProxyIsReleased) {
    const long before = LiveCount();
    IDispatch* child = Method(calc, "NewChild").value.Detach().pdispVal;
    IDispatch* again = Method(child, "Self").value.Detach().pdispVal;
    ASSERT_EQ(again, child);
    EXPECT_EQ(LiveCount(), before + 1);
    again->Release();
    EXPECT_EQ(LiveCount(), before + 1) << "one proxy reference is still held";
    child->Release();
    EXPECT_EQ(LiveCount(), before);
}

TEST_P(ACalculator, RefusesAnObjectOfTheCallingProcessWithAClearError) {
    // An object made in this process; its dispatch pointer is what gets sent to the server.
    auto* local = new CTransportTestObject;
    COleVariant passed = COleVariant::TakeDispatch(local->GetIDispatch(FALSE));
    Outcome r = Method(calc, "SerialOf", {passed});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.info.scode, DISP_E_TYPEMISMATCH);
    // argErr 0 points at the only argument.
    EXPECT_EQ(r.argErr, 0u);
    EXPECT_NE(r.Description().Find("Argument 1"), -1) << r.Description();
    EXPECT_NE(r.Description().Find("calling process cannot be passed"), -1) << r.Description();
    EXPECT_EQ(Get(calc, "Serial").hr, S_OK) << "the connection is unharmed";
}

// Every way the server's own logic can destroy an object a client holds:
// the next call on it is refused with a clear error, nothing freed is
// touched, and the connection goes on.
TEST_P(ACalculator, RefusesCallsOnAnObjectItsServerDestroyedWhileTheClientHeldIt) {
    // A server-side action that destroys part while the client still holds its proxy; each way
    // receives both owner and part.
    struct Way {
        const char* name;
        std::function<void(IDispatch* owner, IDispatch* part)> destroy;
    };
    const Way ways[] = {
        {"deleted by another member of its owner",
         [](IDispatch* owner, IDispatch*) { EXPECT_EQ(Method(owner, "DropParts").hr, S_OK); }},
        {"deleted while passed by value to the member that deletes it",
         [](IDispatch* owner, IDispatch* part) {
             // The AddRef belongs to arg, which adopts part and gives the reference back when it
             // is destroyed.
             part->AddRef();
             COleVariant arg = COleVariant::TakeDispatch(part);
             EXPECT_EQ(Method(owner, "DropPart", {arg}).hr, S_OK);
         }},
        {"deleted while passed in an array of objects",
         [](IDispatch* owner, IDispatch* part) {
             // A one-element array of objects that holds part.
             SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
             LONG i = 0;
             SafeArrayPutElement(array, &i, part);
             COleVariant arg;
             arg.vt = VT_ARRAY | VT_DISPATCH;
             arg.parray = array;
             EXPECT_EQ(Method(owner, "DropPart", {arg}).hr, S_OK);
         }},
        {"deleted while passed by reference",
         [](IDispatch* owner, IDispatch* part) {
             part->AddRef(); // the reference gives its own back when it comes back
             IDispatch* held = part;
             EXPECT_EQ(Method(owner, "DropPartByRef", {Ref(VT_DISPATCH, &held)}).hr, S_OK);
             EXPECT_EQ(held, nullptr) << "the destroyed object comes back as null";
         }},
        {"deleted with its owner", [](IDispatch* owner, IDispatch*) { owner->Release(); }},
    };
    // Each way starts from a new owner and its part, whose Number is 7 while it exists.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        IDispatch* owner = Method(calc, "NewChild").value.Detach().pdispVal;
        ASSERT_NE(owner, nullptr);
        IDispatch* part = Method(owner, "NewPart").value.Detach().pdispVal;
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(Get(part, "Number").value.lVal, 7);

        way.destroy(owner, part);

        // The proxy remains, but calls on it must fail with RPC_E_DISCONNECTED.
        Outcome r = Get(part, "Number");
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(r.info.scode, RPC_E_DISCONNECTED);
        EXPECT_NE(r.Description().Find("no longer exists"), -1) << r.Description();
        // Passing the destroyed object back to the server must fail as well; the same
        // adopt-then-AddRef pairing keeps the reference counts even.
        COleVariant passed = COleVariant::TakeDispatch(part);
        part->AddRef();
        Outcome back = Method(calc, "SerialOf", {passed});
        EXPECT_EQ(back.hr, DISP_E_EXCEPTION) << "a destroyed object cannot be passed either";
        EXPECT_NE(back.Description().Find("no longer exists"), -1) << back.Description();
        passed.Clear();
        part->Release();
        // In the last way, destroy already released the owner, so it is neither asked nor released
        // again.
        if (std::string(way.name) != "deleted with its owner") {
            EXPECT_EQ(Get(owner, "PartCount").value.lVal, 0);
            owner->Release();
        }
        EXPECT_EQ(Get(calc, "Serial").hr, S_OK) << "the connection is unharmed";
    }
}
