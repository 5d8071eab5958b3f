// The client side of automation against an in-process server object: what
// a proxy sends, what it gets back, and how failures reach it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elemcore/values/QfxDispatch.h"
#include "elemcore/values/VariantConvert.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/Resources.h"

namespace {

// The id has its text registered in the table below, so QfxThrowOleDispatchException can take the
// id in place of a format string and fill the %d from its trailing argument, as Check and the
// error-formatting test do.
constexpr UINT kArgumentError = 990001;
const StringResource kStrings[] = {{kArgumentError, "argument %d cannot be converted"}};
const CStringTableRegistration kTable("DispatchTest", kStrings, 1);

} // namespace

// A server object recording what it receives.
class CRecorder : public CCmdTarget {
    // Dynamic creation lets the factory declared by IMPLEMENT_OLECREATE build a CRecorder when the
    // fixture asks for "Test.Recorder" by name.
    DECLARE_DYNCREATE(CRecorder)
    DECLARE_DISPATCH_MAP()
public:
    long GetCount() { return m_count; }
    void SetCount(long n) { m_count = n; }
    short GetSmall() { return -3; }
    CString GetTwelve() { return "12"; }
    CString GetWord() { return "abc"; }
    // The three index arguments arrive as variants of whatever type the client sent. Record keeps
    // their types and text so tests can check order and type. Every read answers 0.5.
    double GetValue(const VARIANT& band, const VARIANT& row, const VARIANT& col) {
        Record({&band, &row, &col});
        return 0.5;
    }
    void SetValue(const VARIANT& band, const VARIANT& row, const VARIANT& col,
                  const VARIANT& value) {
        Record({&band, &row, &col, &value});
    }
    // Index 0 hands out the object's own dispatch interface with a reference added for the caller,
    // which the reference test sees as a count rise of one; any other index gives null.
    IDispatch* Child(long index) {
        if (index != 0)
            return nullptr;
        return GetIDispatch(TRUE);
    }
    void Find(const VARIANT& name, const VARIANT& depth, const VARIANT& exact) {
        Record({&name, &depth, &exact});
    }
    // Builds a zero-based BSTR vector of two elements. SafeArrayPutElement stores copies of the
    // strings, so the temporaries a and b free their own.
    COleVariant Names() {
        COleVariant v;
        v.vt = VT_ARRAY | VT_BSTR;
        v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
        LONG i = 0;
        COleVariant a("A"), b("B");
        SafeArrayPutElement(v.parray, &i, a.bstrVal);
        ++i;
        SafeArrayPutElement(v.parray, &i, b.bstrVal);
        return v;
    }
    // An omitted argument passes. Anything else must be an integer type, since VariantToXXX parses
    // no strings, so a BSTR such as "deep" raises code 5 with the resource text formatted for
    // argument 1.
    void Check(const VARIANT& depth) {
        int n = 0;
        if (!AfxIsMissingArgument(depth) && VariantToXXX(&depth, &n, 1) != S_OK)
            QfxThrowOleDispatchException(5, kArgumentError, 0, 1);
    }
    // The third argument is the help context (42); 7 and "range" fill the format, giving "index 7
    // out of range".
    void Refuse() { QfxThrowOleDispatchException(3, "index %d out of %s", 42, 7, "range"); }

    // Starts at 5, which the property test reads back before writing 9 through the map's setter.
    long m_count = 5;
    std::vector<VARTYPE> m_types;
    std::vector<std::string> m_values;

private:
    // Each call replaces the previous record. The text is what VariantChangeType makes of the
    // value, so VT_BOOL true shows as "-1", and a value it cannot turn into a string shows as "?".
    void Record(std::initializer_list<const VARIANT*> args) {
        m_types.clear();
        m_values.clear();
        for (const VARIANT* v : args) {
            m_types.push_back(v->vt);
            COleVariant text;
            m_values.push_back(SUCCEEDED(VariantChangeType(&text, v, 0, VT_BSTR))
                                   ? AfxBSTRToString(text.bstrVal).str()
                                   : "?");
        }
    }
};

// The prog id registered here is the name the fixture's AfxCreateObjectByName resolves.
IMPLEMENT_DYNCREATE(CRecorder, CCmdTarget)
IMPLEMENT_OLECREATE(CRecorder, "Test.Recorder", "{3C2B1A09-8F7E-4D6C-9B5A-4E3D2C1B0A99}")

IMPLEMENT_DISPATCH_MAP(CRecorder, CCmdTarget) {
    // Members are found by these names without regard to case, as PutProperty("count") reaches
    // Count. The method Find is exposed as "FindOneName".
    return {
        DispProperty<&CRecorder::GetCount, &CRecorder::SetCount>("Count"),
        DispProperty<&CRecorder::GetSmall>("Small"),
        DispProperty<&CRecorder::GetTwelve>("Twelve"),
        DispProperty<&CRecorder::GetWord>("Word"),
        DispIndexedProperty<&CRecorder::GetValue, &CRecorder::SetValue>("Value"),
        DispMethod<&CRecorder::Child>("Child"),
        DispMethod<&CRecorder::Find>("FindOneName"),
        DispMethod<&CRecorder::Names>("Names"),
        DispMethod<&CRecorder::Check>("Check"),
        DispMethod<&CRecorder::Refuse>("Refuse"),
    };
}

namespace {

// Each test gets a fresh server object through the factory. The driver owns the reference that
// creation returned, and the raw server pointer lets tests inspect what arrived and the reference
// count.
class ADispatchDriver : public ::testing::Test {
protected:
    void SetUp() override {
        IDispatch* object = nullptr;
        ASSERT_EQ(AfxCreateObjectByName("Test.Recorder", &object), S_OK);
        server = static_cast<CRecorder*>(CCmdTarget::FromIDispatch(object));
        driver.AttachDispatch(object, TRUE);
        server->ExternalAddRef(); // the test's own, so that it can look after the driver goes
    }
    // TearDown runs before the fixture's members are destroyed, so this drops the test's extra
    // reference while the driver still holds its own.
    void TearDown() override { server->ExternalRelease(); }

    CRecorder* server = nullptr;
    CDispatch driver;
};

} // namespace

// Automation keeps arguments in reverse order in rgvarg, so with three arguments position 0 lands
// in slot 2 and position 2 in slot 0. SetBool turns any non-zero value, here 7, into VARIANT_TRUE.
TEST(AnArgumentList, KeepsPositionIInTheSlotCountedFromTheEnd) {
    CDispParams args(3);
    EXPECT_EQ(args.cArgs, 3u);
    for (UINT i = 0; i < 3; ++i)
        EXPECT_EQ(args.rgvarg[i].vt, VT_EMPTY);
    args.SetI4(0, 10);
    args.SetBool(1, 7);
    args.SetString(2, "名前");
    EXPECT_EQ(args.rgvarg[2].vt, VT_I4);
    EXPECT_EQ(args.rgvarg[2].lVal, 10);
    EXPECT_EQ(args.rgvarg[1].vt, VT_BOOL);
    EXPECT_EQ(args.rgvarg[1].boolVal, VARIANT_TRUE);
    EXPECT_EQ(args.rgvarg[0].vt, VT_BSTR);
    EXPECT_EQ(AfxBSTRToString(args.rgvarg[0].bstrVal), "名前");
    args.SetString(2, nullptr); // frees the previous string
    EXPECT_EQ(args.rgvarg[0].bstrVal, nullptr);
    // Positions 3 and -1 lie outside a three-argument list, so both calls change nothing and
    // GetArg answers null.
    args.SetI4(3, 1);
    args.SetI4(-1, 1); // outside the list: ignored
    EXPECT_EQ(args.GetArg(3), nullptr);
}

// The slot holds zeros beyond the copied width, so reading all eight bytes of llVal shows only the
// width the type names. On this pattern VT_UI1 keeps 0x88, VT_I2 keeps 0x7788, VT_R4 keeps four
// bytes 0x55667788 and VT_CY keeps all eight.
TEST(AnArgumentList, CopiesExactlyTheWidthTheTypeImplies) {
    CDispParams args(4);
    const long long pattern = 0x1122334455667788ll;
    args.SetArg(0, VT_UI1, &pattern);
    args.SetArg(1, VT_I2, &pattern);
    args.SetArg(2, VT_R4, &pattern);
    args.SetArg(3, VT_CY, &pattern);
    EXPECT_EQ(args.GetArg(0)->llVal, 0x88);
    EXPECT_EQ(args.GetArg(1)->llVal, 0x7788);
    EXPECT_EQ(args.GetArg(2)->llVal, 0x55667788);
    EXPECT_EQ(args.GetArg(3)->llVal, pattern);

    COleVariant text("taken over");
    VARIANT given = text.Detach();
    // VT_VARIANT copies the detached variant's contents, string pointer included, into the slot.
    // The by-reference and dispatch types store the pointer value given.
    args.SetArg(0, VT_VARIANT, &given);
    EXPECT_EQ(args.GetArg(0)->vt, VT_BSTR) << "the list now owns and frees the string";
    std::int32_t target = 0;
    std::int32_t* ref = &target;
    args.SetArg(1, VT_BYREF | VT_I4, &ref);
    EXPECT_EQ(args.GetArg(1)->plVal, &target);
    IDispatch* none = nullptr;
    args.SetArg(2, VT_DISPATCH, &none);
    EXPECT_EQ(args.GetArg(2)->pdispVal, nullptr);
    args.SetMissing(3);
    EXPECT_TRUE(AfxIsMissingArgument(*args.GetArg(3)));
    // Setting the count to zero frees the slots and leaves rgvarg null.
    args.SetArgCount(0);
    EXPECT_EQ(args.cArgs, 0u);
    EXPECT_EQ(args.rgvarg, nullptr);
}

// A put sends the value as a named argument DISPID_PROPERTYPUT, which the driver adds to the
// caller's own list. Gets convert the result to the requested type, so the I2 -3 reads as I4, the
// text "12" reads as 12, and Count 9 reads as "9", 9.0 and TRUE.
TEST_F(ADispatchDriver, ReadsAndWritesPropertiesByName) {
    EXPECT_EQ(driver.GetPropertyI4("Count"), 5);
    CDispParams value(1);
    value.SetI4(0, 9);
    driver.PutProperty("count", &value);
    EXPECT_EQ(server->m_count, 9);
    EXPECT_EQ(value.cNamedArgs, 1u);
    EXPECT_EQ(value.rgdispidNamedArgs[0], DISPID_PROPERTYPUT);

    EXPECT_EQ(driver.GetPropertyI4("Small"), -3) << "an I2 result asked for as I4";
    EXPECT_EQ(driver.GetPropertyI4("Twelve"), 12) << "a text result coerced";
    EXPECT_EQ(driver.GetPropertyString("Count"), "9");
    EXPECT_EQ(driver.GetPropertyR8("Count"), 9.0);
    EXPECT_EQ(driver.GetPropertyBool("Count"), TRUE);
    short small = 0;
    driver.GetPropertyI2(driver.GetDispID("Small"), &small);
    EXPECT_EQ(small, -3);
}

// Arguments are sent in position order and keep their set types, so the server sees positions 0, 1
// and 2 as band, row and col. A get adds no named argument.
TEST_F(ADispatchDriver, SendsTheArgumentsInTheirOrderAndTypes) {
    CDispParams get(3);
    get.SetI4(0, 2);
    get.SetI4(1, 0);
    get.SetI4(2, 1);
    EXPECT_EQ(driver.GetPropertyR8("Value", &get), 0.5);
    EXPECT_EQ(server->m_types, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_I4}));
    EXPECT_EQ(server->m_values, (std::vector<std::string>{"2", "0", "1"}));
    EXPECT_EQ(get.cNamedArgs, 0u);

    CDispParams put(4);
    put.SetI4(0, 2);
    put.SetI4(1, 0);
    put.SetI4(2, 1);
    put.SetR8(3, 1.25);
    driver.PutProperty("Value", &put);
    EXPECT_EQ(server->m_values, (std::vector<std::string>{"2", "0", "1", "1.25"}));

    CDispParams find(3);
    find.SetString(0, "Panel");
    find.SetInt(1, -1);
    find.SetBool(2, TRUE);
    driver.CallMethod("FindOneName", &find);
    EXPECT_EQ(server->m_types, (std::vector<VARTYPE>{VT_BSTR, VT_INT, VT_BOOL}));
    EXPECT_EQ(server->m_values, (std::vector<std::string>{"Panel", "-1", "-1"}));
}

// An unknown name resolves to DISPID -1. A call on -1, or on a driver with no object, does
// nothing: the output argument keeps its value, the returning forms give 0, "" or null, and
// nothing is thrown.
TEST_F(ADispatchDriver, KeepsTheCallersValueWhenThereIsNothingToCall) {
    long n = 77;
    driver.GetPropertyI4("NoSuchMember", &n);
    EXPECT_EQ(n, 77);
    EXPECT_EQ(driver.GetPropertyI4("NoSuchMember"), 0);
    EXPECT_EQ(driver.GetPropertyString("NoSuchMember"), "");
    EXPECT_EQ(driver.GetDispID("NoSuchMember"), -1);
    driver.InvokeDisp(-1, DISPATCH_PROPERTYGET, nullptr, VT_I4, &n);
    EXPECT_EQ(n, 77);

    CDispatch empty;
    EXPECT_EQ(empty.GetDispID("Count"), -1);
    EXPECT_EQ(empty.GetPropertyI4("Count"), 0);
    EXPECT_EQ(empty.CallMethodDispatch("Child"), nullptr);
    empty.CallMethod("Refuse"); // nothing to call, nothing thrown
}

// The driver passes on the reference that Child added rather than adding another, so wrapping the
// result in an auto-releasing holder brings the count back to where it was.
TEST_F(ADispatchDriver, HandsOverTheReferenceOfAnObjectResult) {
    CDispParams first(1);
    first.SetI4(0, 0);
    long before = server->GetRefCount();
    IDispatch* child = driver.GetPropertyDispatch("Child", &first);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(server->GetRefCount(), before + 1);
    { CDispatch holder(child, TRUE); }
    EXPECT_EQ(server->GetRefCount(), before);

    CDispParams other(1);
    other.SetI4(0, 3);
    EXPECT_EQ(driver.CallMethodDispatch("Child", &other), nullptr) << "no object came back";

    // The safe-array result is read back with the strict array conversion, which appends the two
    // strings in bound order.
    COleVariant names = driver.CallMethodVariant("Names");
    EXPECT_EQ(names.vt, VT_ARRAY | VT_BSTR);
    CArray<CString, CString> list;
    EXPECT_EQ(VariantToXXXArray(&names, &list, 1), S_OK);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[1], "B");
}

// A member's raised error reaches the client as COleDispatchException, carrying its code, its
// formatted text, its help context and the server's prog id as source.
TEST_F(ADispatchDriver, ThrowsTheMembersErrorWithItsDetails) {
    try {
        driver.CallMethod("Refuse");
        FAIL() << "no exception";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 3);
        EXPECT_EQ(e.m_strDescription, "index 7 out of range");
        EXPECT_EQ(e.m_strSource, "Test.Recorder");
        EXPECT_EQ(e.m_dwHelpContext, 42u);
    }
    CDispParams wrong(1);
    wrong.SetString(0, "deep");
    try {
        driver.CallMethod("Check", &wrong);
        FAIL() << "no exception";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 5);
        EXPECT_EQ(e.m_strDescription, "argument 1 cannot be converted");
    }
    CDispParams omitted(1);
    omitted.SetMissing(0);
    EXPECT_NO_THROW(driver.CallMethod("Check", &omitted));
}

// A failed call, or a result the driver cannot coerce (such as "abc" to I4), surfaces as
// COleException carrying the HRESULT. The output argument keeps its value.
TEST_F(ADispatchDriver, ThrowsOleExceptionsForFailedCallsAndResultsThatDoNotConvert) {
    try {
        driver.GetPropertyI4("Word");
        FAIL() << "no exception";
    } catch (const COleException& e) {
        EXPECT_EQ(e.m_sc, DISP_E_TYPEMISMATCH);
    }
    CDispParams tooMany(2);
    tooMany.SetI4(0, 1);
    tooMany.SetI4(1, 1);
    try {
        driver.CallMethod("Refuse", &tooMany);
        FAIL() << "no exception";
    } catch (const COleException& e) {
        EXPECT_EQ(e.m_sc, DISP_E_BADPARAMCOUNT);
    }
    long kept = 4;
    EXPECT_THROW(driver.GetPropertyI4("Word", &kept), COleException);
    EXPECT_EQ(kept, 4);
}

namespace {

// An object whose every call fails the way `failure` says.
struct FailingObject : IDispatch {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Reference counts are constant because the object lives on the stack and the driver is told
    // not to release it. Every name resolves to DISPID 1, so each call reaches Invoke.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        ids[0] = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* info,
                   UINT*) override {
        if (result)
            *result = COleVariant("left behind").Detach(); // must be freed by the caller
        if (failure == DISP_E_EXCEPTION) {
            // The exception details exist only through this deferred callback, so the fields the
            // test expects show that the driver calls pfnDeferredFillIn before building its
            // exception.
            info->pfnDeferredFillIn = [](EXCEPINFO* e) -> HRESULT {
                e->wCode = 9;
                e->bstrDescription = AfxAllocBSTR("filled in later");
                e->bstrSource = AfxAllocBSTR("Remote.Host");
                e->bstrHelpFile = AfxAllocBSTR("host.hlp");
                e->dwHelpContext = 17;
                return S_OK;
            };
        }
        return failure;
    }
    HRESULT failure = S_OK;
};

} // namespace

TEST(ADispatchDriverOfAFailingObject, ThrowsWhatTheObjectReported) {
    FailingObject object;
    // FALSE keeps the driver from releasing the stack object when the driver goes.
    CDispatch driver(&object, FALSE);
    object.failure = DISP_E_EXCEPTION;
    try {
        driver.GetPropertyI4("Anything");
        FAIL() << "no exception";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 9);
        EXPECT_EQ(e.m_strDescription, "filled in later");
        EXPECT_EQ(e.m_strSource, "Remote.Host");
        EXPECT_EQ(e.m_strHelpFile, "host.hlp");
        EXPECT_EQ(e.m_dwHelpContext, 17u);
    }
    // Any failure other than DISP_E_EXCEPTION becomes a COleException with that HRESULT; the first
    // call already throws.
    object.failure = RPC_E_DISCONNECTED;
    try {
        driver.CallMethod("Anything");
        driver.CallMethodString("Anything");
        FAIL() << "no exception";
    } catch (const COleException& e) {
        EXPECT_EQ(e.m_sc, RPC_E_DISCONNECTED);
    }
}

// Copy construction and assignment each add a reference, and self-assignment changes nothing.
// Assigning from a borrowing driver gives the target its own auto-released reference in place of
// the one it held.
TEST_F(ADispatchDriver, SharesItsObjectWithCopiesEachHoldingAReference) {
    long base = server->GetRefCount();
    {
        CDispatch copy(driver);
        EXPECT_EQ(server->GetRefCount(), base + 1);
        CDispatch assigned;
        assigned = copy;
        EXPECT_EQ(server->GetRefCount(), base + 2);
        assigned = assigned;
        EXPECT_EQ(server->GetRefCount(), base + 2);
        CDispatch borrowed(driver.m_lpDispatch, FALSE);
        assigned = borrowed;
        EXPECT_EQ(server->GetRefCount(), base + 2) << "the new reference replaces the old one";
        EXPECT_TRUE(assigned.m_bAutoRelease);
    }
    EXPECT_EQ(server->GetRefCount(), base);
}

// The second argument is either literal text or a resource id whose format takes the trailing
// arguments. An id with no registered text leaves the description empty.
TEST(AnAutomationError, IsFormattedFromTextOrResource) {
    try {
        QfxThrowOleDispatchException(2, "QO_COM:Null Dispatch", 0);
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 2);
        EXPECT_EQ(e.m_strDescription, "QO_COM:Null Dispatch");
        EXPECT_EQ(e.m_dwHelpContext, 0u);
    }
    try {
        QfxThrowOleDispatchException(3, kArgumentError, 11902, 2);
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_strDescription, "argument 2 cannot be converted");
        EXPECT_EQ(e.m_dwHelpContext, 11902u);
    }
    try {
        QfxThrowOleDispatchException(4, 990999u, 0, 1);
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 4);
        EXPECT_EQ(e.m_strDescription, "") << "a missing resource gives no text";
    }
}

// Null pointers give 0xFFFFFFFF. A new command target starts with one reference, and the interface
// and the target share one count, so adding through either and releasing through the other moves
// the same number, down to 0.
TEST(ReferenceHelpers, CountThroughTheInterfaceOrTheCommandTargetAndIgnoreNull) {
    EXPECT_EQ(SafeAddRef(static_cast<IUnknown*>(nullptr)), 0xFFFFFFFFul);
    EXPECT_EQ(SafeRelease(static_cast<IUnknown*>(nullptr)), 0xFFFFFFFFul);
    EXPECT_EQ(SafeRelease(static_cast<CCmdTarget*>(nullptr)), 0xFFFFFFFFul);
    auto* target = new CRecorder;
    EXPECT_EQ(SafeAddRef(target), 2ul);
    EXPECT_EQ(SafeAddRef(target->GetIDispatch(FALSE)), 3ul);
    EXPECT_EQ(SafeRelease(target->GetIDispatch(FALSE)), 2ul);
    EXPECT_EQ(SafeRelease(target), 1ul);
    EXPECT_EQ(SafeRelease(target), 0ul);
}

// Lock and unlock move the application lock count by one each. After QfxOleInitLockedList, the
// dump truncates the file and writes both list headers with no entries. A path that cannot be
// opened is skipped without error.
TEST(TheLockedObjectDump, WritesBothRegisters) {
    long before = AfxOleGetLockCount();
    QfxOleLockApp(nullptr);
    EXPECT_EQ(AfxOleGetLockCount(), before + 1);
    QfxOleUnlockApp(nullptr);
    EXPECT_EQ(AfxOleGetLockCount(), before);

    QfxOleInitLockedList();
    std::string path = ::testing::TempDir() + "locked-objects.txt";
    {
        std::ofstream stale(path);
        stale << "old content that must go\n";
    }
    QfxOleDumpLockedObject(path.c_str());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[g_saLockedObjects]\n[INDEX]\t[CLASS NAME]\n"
                          "\n[g_oaLockedObjects]\n[INDEX]\t[CLASS NAME]\n");
    std::remove(path.c_str());
    QfxOleDumpLockedObject("/nonexistent-folder/locked.txt"); // silently nothing
}
