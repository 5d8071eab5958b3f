// A command target with a dispatch map, called through its IDispatch the way
// a client (or the transport on behalf of another process) calls it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/CallObserver.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/Exceptions.h"

namespace {
// Counts CAutoShape destructions; SetUp resets it after making the fixture's shape.
int g_destroyed = 0;
}

class CAutoShape : public CCmdTarget {
    DECLARE_DYNCREATE(CAutoShape)
    DECLARE_DISPATCH_MAP()
public:
    ~CAutoShape() override { ++g_destroyed; }

    CString GetName() { return m_name; }
    void SetName(const char* name) { m_name = name; }
    long GetCount() const { return static_cast<long>(m_values.size()); }
    void SetSecret(long value) { m_secret = value; }
    double GetItem(long index) { return m_values.at(CheckIndex(index)); }
    void SetItem(long index, double value) { m_values.at(CheckIndex(index)) = value; }
    // An omitted copies argument arrives empty and adds the value once; the missing-argument
    // marker counts as omitted.
    int Add(double value, std::optional<int> copies) {
        for (int i = 0; i < copies.value_or(1); ++i)
            m_values.push_back(value);
        return static_cast<int>(m_values.size());
    }
    // Omitted VARIANT parameters arrive holding the missing-argument marker, which
    // AfxIsMissingArgument detects.
    CString Describe(const char* name, const VARIANT& depth, const VARIANT& exact) {
        CString s;
        s.Format("%s depth:%s exact:%s", name, AfxIsMissingArgument(depth) ? "default" : "given",
                 AfxIsMissingArgument(exact) ? "default" : "given");
        return s;
    }
    int Remove(long index) {
        if (index < 0 || index >= GetCount())
            return 0;
        m_values.erase(m_values.begin() + index);
        return 1;
    }
    // GetIDispatch(TRUE) adds a reference for the caller, whereas NewShape hands over the new
    // object's first reference, so the caller's release destroys it.
    IDispatch* Self() { return GetIDispatch(TRUE); }
    IDispatch* NewShape() { return (new CAutoShape)->GetIDispatch(FALSE); }
    long CountOf(IDispatch* other) {
        // A null interface or an object of another class yields null, which is reported as a
        // dispatch exception with code 4.
        auto* shape = DYNAMIC_DOWNCAST(CAutoShape, CCmdTarget::FromIDispatch(other));
        if (!shape)
            AfxThrowOleDispatchException(4, "argument 1 is not a shape", 0);
        return shape->GetCount();
    }
    // Only a VT_BYREF|VT_I4 argument is doubled, written through the caller's pointer.
    void Double(VARIANT* target) {
        if (target->vt == (VT_BYREF | VT_I4))
            *target->plVal *= 2;
    }
    long GetRows(const VARIANT& page) {
        return AfxIsMissingArgument(page) ? -1 : static_cast<long>(m_values.size());
    }
    void Deny() { AfxThrowOleException(E_ACCESSDENIED); }
    void Explode() { throw std::runtime_error("exploded"); }

    long m_secret = 0;

private:
    std::size_t CheckIndex(long index) {
        if (index < 0 || index >= GetCount()) {
            // Description, help context 11902 and code 3, plus the help file, are expected to
            // reach the client's EXCEPINFO.
            COleDispatchException e("index out of range", 11902, 3);
            e.m_strHelpFile = "shapes.hlp";
            throw e;
        }
        return std::size_t(index);
    }
    CString m_name = "shape";
    std::vector<double> m_values;
};

IMPLEMENT_DYNCREATE(CAutoShape, CCmdTarget)
IMPLEMENT_OLECREATE(CAutoShape, "Test.Shape", "{0D0C7A1E-5B2F-4C3D-8E9A-1B2C3D4E5F60}")

IMPLEMENT_DISPATCH_MAP(CAutoShape, CCmdTarget, "{9A1B2C3D-4E5F-4061-8273-9485A6B7C8D9}") {
    // Ids follow list position from 1: Name 1, Count 2 and so on to Explode 13 and Rows 14. Secret
    // has no getter, and Returning makes Remove's int result reach the client as VT_BOOL.
    return {
        DispProperty<&CAutoShape::GetName, &CAutoShape::SetName>("Name"),
        DispProperty<&CAutoShape::GetCount>("Count"),
        DispProperty<nullptr, &CAutoShape::SetSecret>("Secret"),
        DispIndexedProperty<&CAutoShape::GetItem, &CAutoShape::SetItem>("Item"),
        DispMethod<&CAutoShape::Add>("Add"),
        DispMethod<&CAutoShape::Describe>("Describe"),
        DispMethod<&CAutoShape::Remove>("Remove").Returning(VT_BOOL),
        DispMethod<&CAutoShape::Self>("Self"),
        DispMethod<&CAutoShape::NewShape>("NewShape"),
        DispMethod<&CAutoShape::CountOf>("CountOf"),
        DispMethod<&CAutoShape::Double>("Double"),
        DispMethod<&CAutoShape::Deny>("Deny"),
        DispMethod<&CAutoShape::Explode>("Explode"),
        DispProperty<&CAutoShape::GetRows>("Rows"),
    };
}

class CAutoCircle : public CAutoShape {
    DECLARE_DYNCREATE(CAutoCircle)
    DECLARE_DISPATCH_MAP()
public:
    double GetRadius() const { return m_radius; }
    void SetRadius(double r) { m_radius = r; }
    CString GetCircleName() { return "circle"; }
    void Run(const VARIANT&) {}
    double m_radius = 1;
};

IMPLEMENT_DYNCREATE(CAutoCircle, CAutoShape)

IMPLEMENT_DISPATCH_MAP(CAutoCircle, CAutoShape) {
    // NAME matches the base's Name without regard to case, so it replaces that entry and keeps id
    // 1; Radius takes the next position, 15, and Run takes the id given by WithId, leaving 16
    // entries.
    return {
        DispProperty<&CAutoCircle::GetRadius, &CAutoCircle::SetRadius>("Radius"),
        DispProperty<&CAutoCircle::GetCircleName>("NAME"),
        DispMethod<&CAutoCircle::Run>("Run").WithId(0x103),
    };
}

namespace {

// The same interface id as CAutoShape's dispatch map, so QueryInterface answers it.
constexpr IID kShapeIid = GuidLiteral("{9A1B2C3D-4E5F-4061-8273-9485A6B7C8D9}");

// Calls members the way a client does: arguments in natural order, laid
// out last-first in DISPPARAMS.
struct Client {
    IDispatch* object;
    EXCEPINFO info{};
    // Starts at a value no call produces, so a test can tell whether Invoke wrote it.
    UINT argErr = 12345;

    // Frees the strings the callee left in info.
    ~Client() { AfxClearExcepInfo(&info); }

    DISPID Id(const char16_t* name) {
        DISPID id = 0;
        auto* text = const_cast<LPOLESTR>(name);
        // The return code is ignored; an unknown name yields DISPID_UNKNOWN through id.
        object->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }
    HRESULT Call(DISPID id, WORD flags, std::vector<COleVariant> args, VARIANT* result,
                 bool namedPut = true) {
        // DISPPARAMS holds the last argument first: Add(7.0, 2) becomes rgvarg[0] = 2, rgvarg[1] =
        // 7.0. The slots borrow from args, which outlives the Invoke call.
        std::vector<VARIANT> slots(args.rbegin(), args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        // For a put the last argument is named DISPID_PROPERTYPUT unless namedPut is false, which
        // tests the unnamed form.
        bool isPut = flags & DISPATCH_PROPERTYPUT;
        DISPPARAMS params{slots.data(), isPut && namedPut ? &put : nullptr,
                          static_cast<UINT>(slots.size()), isPut && namedPut ? 1u : 0u};
        // Cleared before each call so a test sees only this call's exception.
        AfxClearExcepInfo(&info);
        if (result)
            VariantClear(result); // the callee treats it as uninitialised
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info,
                              &argErr);
    }
    HRESULT Call(const char16_t* name, WORD flags, std::vector<COleVariant> args,
                 VARIANT* result = nullptr) {
        return Call(Id(name), flags, std::move(args), result);
    }
};

class ADispatchMap : public ::testing::Test {
protected:
    // The shape starts with one reference, which client.object borrows and TearDown drops.
    void SetUp() override {
        shape = new CAutoShape;
        client.object = shape->GetIDispatch(FALSE);
        g_destroyed = 0;
    }
    void TearDown() override {
        // A test that has already released the shape sets it to null.
        if (shape)
            shape->ExternalRelease();
    }
    CAutoShape* shape = nullptr;
    Client client{};
};

} // namespace

TEST_F(ADispatchMap, NumbersMembersByPositionAfterTheBaseClassMembers) {
    EXPECT_EQ(client.Id(u"Name"), 1);
    EXPECT_EQ(client.Id(u"count"), 2) << "names compare without case";
    EXPECT_EQ(client.Id(u"Explode"), 13);
    EXPECT_EQ(client.Id(u"Radius"), DISPID_UNKNOWN);
    LPOLESTR names[2] = {const_cast<LPOLESTR>(u"Nope"), const_cast<LPOLESTR>(u"Name")};
    DISPID ids[2] = {0, 0};
    // One unknown name fails the whole lookup and marks that slot DISPID_UNKNOWN.
    EXPECT_EQ(client.object->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);

    CAutoCircle* circle = new CAutoCircle;
    Client derived{circle->GetIDispatch(FALSE)};
    EXPECT_EQ(derived.Id(u"Explode"), 13);
    EXPECT_EQ(derived.Id(u"Radius"), 15);
    EXPECT_EQ(derived.Id(u"Name"), 1) << "a member redeclared keeps its base's id";
    EXPECT_EQ(derived.Id(u"Run"), 0x103);
    COleVariant name;
    EXPECT_EQ(derived.Call(u"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(AfxBSTRToString(name.bstrVal), "circle");
    // The circle's NAME entry has only a getter, so a put fails.
    EXPECT_EQ(derived.Call(u"Name", DISPATCH_PROPERTYPUT, {COleVariant("x")}), DISP_E_EXCEPTION)
        << "the redeclared member has no setter";
    EXPECT_EQ(CAutoCircle::GetThisDispatchMap().Verify(), "");
    EXPECT_EQ(CAutoCircle::GetThisDispatchMap().GetCount(), 16);
    circle->ExternalRelease();
}

TEST_F(ADispatchMap, ReadsAndWritesPropertiesAndCallsMethods) {
    COleVariant r;
    EXPECT_EQ(client.Call(u"Name", DISPATCH_PROPERTYPUT, {COleVariant("構造")}), S_OK);
    EXPECT_EQ(shape->GetName(), "構造");
    EXPECT_EQ(client.Call(u"Name", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(AfxBSTRToString(r.bstrVal), "構造");

    // The text "2.5" is converted to the double parameter, and the int result comes back as VT_I4.
    EXPECT_EQ(client.Call(u"Add", DISPATCH_METHOD, {COleVariant("2.5")}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 1);
    // With both METHOD and PROPERTYGET set, Add runs as a method: 7.0 twice brings the count to 3.
    EXPECT_EQ(client.Call(u"Add", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                          {COleVariant(7.0), COleVariant(short(2))}, &r),
              S_OK);
    EXPECT_EQ(r.lVal, 3);
    EXPECT_EQ(client.Call(u"Count", DISPATCH_METHOD, {}, &r), S_OK)
        << "a property reads also when called as a method";
    EXPECT_EQ(r.lVal, 3);

    // The index comes first and the value last; the index "2" as text converts as well.
    EXPECT_EQ(client.Call(u"Item", DISPATCH_PROPERTYPUT, {COleVariant(2), COleVariant(9.5)}), S_OK);
    EXPECT_EQ(client.Call(u"Item", DISPATCH_PROPERTYGET, {COleVariant("2")}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    EXPECT_EQ(r.dblVal, 9.5);
    EXPECT_EQ(client.Call(u"Item", DISPATCH_PROPERTYGET, {COleVariant(0)}, &r), S_OK);
    EXPECT_EQ(r.dblVal, 2.5);

    std::vector<COleVariant> unnamed{COleVariant(42)};
    EXPECT_EQ(client.Call(client.Id(u"Secret"), DISPATCH_PROPERTYPUT, unnamed, nullptr, false),
              S_OK)
        << "a put whose value is not named takes the last argument";
    EXPECT_EQ(shape->m_secret, 42);

    // Remove's 1 and 0 arrive as VARIANT_TRUE and VARIANT_FALSE.
    EXPECT_EQ(client.Call(u"Remove", DISPATCH_METHOD, {COleVariant(0)}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    EXPECT_EQ(client.Call(u"Remove", DISPATCH_METHOD, {COleVariant(9)}, &r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
}

TEST_F(ADispatchMap, FillsOmittedOptionalArgumentsAndCountsTheRequiredOnes) {
    COleVariant r;
    EXPECT_EQ(client.Call(u"Describe", DISPATCH_METHOD, {COleVariant("a")}, &r), S_OK);
    EXPECT_EQ(AfxBSTRToString(r.bstrVal), "a depth:default exact:default");
    EXPECT_EQ(client.Call(u"Describe", DISPATCH_METHOD,
                          {COleVariant("a"), COleVariant(AfxMissingArgument()), COleVariant(1)},
                          &r),
              S_OK);
    EXPECT_EQ(AfxBSTRToString(r.bstrVal), "a depth:default exact:given");

    // Describe needs one argument and takes at most three, so none and four both fail, and the
    // result stays empty.
    EXPECT_EQ(client.Call(u"Describe", DISPATCH_METHOD, {}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(client.Call(u"Describe", DISPATCH_METHOD,
                          {COleVariant("a"), COleVariant(1), COleVariant(1), COleVariant(1)}, &r),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(r.vt, VT_EMPTY);
    // The marker in a required position is refused, and argErr names that argument, rgvarg[0].
    EXPECT_EQ(client.Call(u"Describe", DISPATCH_METHOD, {COleVariant(AfxMissingArgument())}, &r),
              DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(client.argErr, 0u);
    EXPECT_EQ(client.Call(u"Add", DISPATCH_METHOD,
                          {COleVariant(1.0), COleVariant(AfxMissingArgument())}, &r),
              S_OK)
        << "an optional number sent as the marker is omitted";
    EXPECT_EQ(r.lVal, 1);
    // Rows' page parameter is optional; omitted, GetRows returns -1.
    EXPECT_EQ(client.Call(u"Rows", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.lVal, -1) << "a property whose page is omitted";
    EXPECT_EQ(client.Call(u"Rows", DISPATCH_PROPERTYGET, {COleVariant(0)}, &r), S_OK);
    EXPECT_EQ(r.lVal, 1);
}

TEST_F(ADispatchMap, RefusesArgumentsThatDoNotConvertAndNamesTheirIndex) {
    COleVariant r;
    EXPECT_EQ(client.Call(u"Add", DISPATCH_METHOD, {COleVariant("abc"), COleVariant(1)}, &r),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(client.argErr, 1u) << "the first of two arguments is rgvarg[1]";
    // 1e12 exceeds the 32-bit int range of copies, so the conversion overflows before Add runs.
    EXPECT_EQ(client.Call(u"Add", DISPATCH_METHOD, {COleVariant(1.0), COleVariant(1e12)}, &r),
              DISP_E_OVERFLOW);
    EXPECT_EQ(client.argErr, 0u);
    EXPECT_EQ(shape->GetCount(), 0) << "the member is not called";
    EXPECT_EQ(client.Call(u"Item", DISPATCH_PROPERTYPUT, {COleVariant(0), COleVariant("x")}),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(client.argErr, 0u) << "the value of a put is rgvarg[0]";
}

TEST_F(ADispatchMap, RaisesTheStandardErrorsOfPropertiesWithoutSetterOrGetter) {
    // A property without a setter reports CTL_E_SETNOTSUPPORTED in scode, with the ProgID from
    // IMPLEMENT_OLECREATE as source.
    EXPECT_EQ(client.Call(u"Count", DISPATCH_PROPERTYPUT, {COleVariant(1)}), DISP_E_EXCEPTION);
    EXPECT_EQ(client.info.scode, CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(client.info.wCode, 0);
    EXPECT_EQ(AfxBSTRToString(client.info.bstrSource), "Test.Shape");
    COleVariant r;
    EXPECT_EQ(client.Call(u"Secret", DISPATCH_PROPERTYGET, {}, &r), DISP_E_EXCEPTION);
    EXPECT_EQ(client.info.scode, CTL_E_GETNOTSUPPORTED);
    // A put on a method and an unknown id both give DISP_E_MEMBERNOTFOUND without exception
    // information.
    EXPECT_EQ(client.Call(u"Add", DISPATCH_PROPERTYPUT, {COleVariant(1)}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(client.Call(999, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ADispatchMap, TurnsWhatMembersThrowIntoExceptionInformation) {
    COleVariant r;
    // The shape has no values yet, so index 5 makes CheckIndex throw.
    EXPECT_EQ(client.Call(u"Item", DISPATCH_PROPERTYGET, {COleVariant(5)}, &r), DISP_E_EXCEPTION);
    EXPECT_EQ(r.vt, VT_EMPTY);
    EXPECT_EQ(client.info.wCode, 3);
    EXPECT_EQ(client.info.scode, 0);
    EXPECT_EQ(AfxBSTRToString(client.info.bstrDescription), "index out of range");
    EXPECT_EQ(AfxBSTRToString(client.info.bstrSource), "Test.Shape");
    EXPECT_EQ(AfxBSTRToString(client.info.bstrHelpFile), "shapes.hlp");
    EXPECT_EQ(client.info.dwHelpContext, 11902u);

    // AfxThrowOleException puts its HRESULT in scode with wCode 0, and a std::exception becomes
    // E_FAIL with what() as description.
    EXPECT_EQ(client.Call(u"Deny", DISPATCH_METHOD, {}), DISP_E_EXCEPTION);
    EXPECT_EQ(client.info.wCode, 0);
    EXPECT_EQ(client.info.scode, E_ACCESSDENIED);

    EXPECT_EQ(client.Call(u"Explode", DISPATCH_METHOD, {}), DISP_E_EXCEPTION);
    EXPECT_EQ(client.info.scode, E_FAIL);
    EXPECT_EQ(AfxBSTRToString(client.info.bstrDescription), "exploded");

    // An empty argument reaches CountOf as a null IDispatch*, so FromIDispatch gives null and code
    // 4 is raised.
    EXPECT_EQ(client.Call(u"CountOf", DISPATCH_METHOD, {COleVariant()}, &r), DISP_E_EXCEPTION)
        << "an empty argument is a null object";
    EXPECT_EQ(client.info.wCode, 4);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A thrown member still yields DISP_E_EXCEPTION when the result, exception record and argErr
    // pointers are all null.
    EXPECT_EQ(client.object->Invoke(client.Id(u"Deny"), IID_NULL, 0, DISPATCH_METHOD, &none,
                                    nullptr, nullptr, nullptr),
              DISP_E_EXCEPTION)
        << "callers may pass no exception record";
}

TEST_F(ADispatchMap, HandsOutObjectsWithTheReferenceTheCallerOwns) {
    COleVariant r;
    EXPECT_EQ(client.Call(u"Self", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(CCmdTarget::FromIDispatch(r.pdispVal), shape);
    // The result holds the extra reference from Self, and clearing it returns the count to 1.
    EXPECT_EQ(shape->GetRefCount(), 2);
    r.Clear();
    EXPECT_EQ(shape->GetRefCount(), 1);

    EXPECT_EQ(client.Call(u"NewShape", DISPATCH_METHOD, {}, &r), S_OK);
    auto* made = DYNAMIC_DOWNCAST(CAutoShape, CCmdTarget::FromIDispatch(r.pdispVal));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRefCount(), 1);
    made->Add(1, 2);
    COleVariant count;
    EXPECT_EQ(client.Call(u"CountOf", DISPATCH_METHOD, {r}, &count), S_OK);
    EXPECT_EQ(count.lVal, 2);
    r.Clear();
    // The copy of r in Call's argument list is gone by now, so clearing r drops the last
    // reference.
    EXPECT_EQ(g_destroyed, 1) << "the caller's release ends the new object";

    // With no result variant, the reference Self returns is released by the dispatcher.
    EXPECT_EQ(client.Call(u"Self", DISPATCH_METHOD, {}, nullptr), S_OK);
    EXPECT_EQ(shape->GetRefCount(), 1) << "a result nobody asked for is released";
}

TEST_F(ADispatchMap, WritesThroughArgumentsPassedByReference) {
    std::int32_t n = 21;
    COleVariant ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &n;
    // The by-reference argument reaches the member unchanged, so its write lands in n.
    EXPECT_EQ(client.Call(u"Double", DISPATCH_METHOD, {ref}), S_OK);
    EXPECT_EQ(n, 42);
}

TEST_F(ADispatchMap, AnswersItsOwnInterfacesAndLivesByItsReferences) {
    void* p = nullptr;
    EXPECT_EQ(client.object->QueryInterface(kShapeIid, &p), S_OK);
    EXPECT_EQ(p, client.object);
    EXPECT_EQ(shape->GetRefCount(), 2);
    static_cast<IDispatch*>(p)->Release();
    EXPECT_EQ(
        client.object->QueryInterface(GuidLiteral("{00000000-0000-0000-0000-000000000001}"), &p),
        E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CCmdTarget::FromIDispatch(nullptr), nullptr);

    // After the extra reference is dropped, releasing the client's reference reaches 0 and
    // destroys the shape; shape is nulled so TearDown does not release it again.
    IDispatch* extra = shape->GetIDispatch(TRUE);
    EXPECT_EQ(extra->Release(), 1u);
    EXPECT_EQ(client.object->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
    shape = nullptr;
}

TEST(ACmdTargetCopy, IsANewAutomationObject) {
    CAutoShape original;
    original.ExternalAddRef();
    // The copy starts with its own count of 1 and its own IDispatch, whatever the original's
    // count.
    CAutoShape copy(original);
    EXPECT_EQ(copy.GetRefCount(), 1);
    EXPECT_EQ(CCmdTarget::FromIDispatch(copy.GetIDispatch(FALSE)), &copy);
    original.ExternalRelease();
}

namespace {
/// Writes down every call it hears of, as "member kind".
class CRecordingObserver : public ICallObserver {
public:
    void OnMemberCall(CCmdTarget& target, const char* member, Kind kind) override {
        // Every reported call must name the fixture's shape.
        EXPECT_EQ(&target, expected);
        calls.push_back(std::string(member) + (kind == Kind::get   ? " get"
                                               : kind == Kind::put ? " put"
                                                                   : " method"));
    }
    const CCmdTarget* expected = nullptr;
    std::vector<std::string> calls;
};
} // namespace

// Calls are reported by what runs: Count called as a method is reported as get, Item put is
// reported though the setter then throws, and Add with METHOD|PROPERTYGET is reported as method.
// Once the previous observer is restored, the last put is not recorded.
TEST_F(ADispatchMap, TellsTheCallObserverOfEachCallBeforeItRuns) {
    CRecordingObserver observer;
    observer.expected = shape;
    ICallObserver* before = AfxSetCallObserver(&observer);
    COleVariant r;
    EXPECT_EQ(client.Call(u"Name", DISPATCH_PROPERTYPUT, {COleVariant("x")}), S_OK);
    EXPECT_EQ(client.Call(u"Name", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(client.Call(u"Count", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(client.Call(u"Item", DISPATCH_PROPERTYPUT, {COleVariant(0), COleVariant(1.0)}),
              DISP_E_EXCEPTION);
    EXPECT_EQ(client.Call(u"Add", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {COleVariant(2.0)}, &r),
              S_OK);
    // Calls that never reach a member are not told.
    EXPECT_EQ(client.Call(u"Count", DISPATCH_PROPERTYPUT, {COleVariant(1)}), DISP_E_EXCEPTION);
    EXPECT_EQ(client.Call(DISPID(999), DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(AfxSetCallObserver(before), &observer);
    EXPECT_EQ(client.Call(u"Name", DISPATCH_PROPERTYPUT, {COleVariant("y")}), S_OK);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Name put", "Name get", "Count get",
                                                        "Item put", "Add method"}));
}
