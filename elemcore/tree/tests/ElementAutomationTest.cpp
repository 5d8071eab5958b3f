// Elements and element lists as automation clients see them: called by name
// through IDispatch, with the errors, ids and lifetimes clients rely on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elemcore/testsupport/AutomationCalls.h"
#include "elemcore/testsupport/FailingAllocation.h"
#include "elemcore/tree/CMElement.h"
#include "platform/automation/AutomationServer.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/RemoteDispatch.h"

using testsupport::ArgList;
using testsupport::Call;
using testsupport::Driver;
using testsupport::FailureOf;
using testsupport::Kind;

// Elements that count their destruction; panels are a class of their own
// for the class searches.
class CCounted : public CMElement {
    DECLARE_SERIAL(CCounted)
public:
    // Every argument has a default, so the serial and creation macros can make the class without
    // arguments.
    explicit CCounted(CString name = CString(), CMElement* parent = nullptr, int id = -1)
        : CMElement(std::move(name), parent, id) {}
    // The counter is shared by CCounted and CTestPanel. Each test resets it before counting.
    ~CCounted() override { ++s_destroyed; }
    static inline int s_destroyed = 0;
};
// The OLE registration makes "Test.CountedElement" creatable by name for the client-lifetime test.
IMPLEMENT_SERIAL(CCounted, CMElement, VERSIONABLE_SCHEMA | 101)
IMPLEMENT_ELEMENT_OLECREATE(CCounted, "Test.CountedElement",
                            "{5E0C2B7A-3D41-4F86-9A1E-7C2D8B4F6A10}")

class CTestPanel : public CCounted {
    // Plate and Floor plate are panels, so a search for "CTestPanel" finds two elements and one
    // for "CMElement" finds all five.
    DECLARE_SERIAL(CTestPanel)
public:
    explicit CTestPanel(CString name = CString(), CMElement* parent = nullptr, int id = -1)
        : CCounted(std::move(name), parent, id) {}
};
IMPLEMENT_SERIAL(CTestPanel, CCounted, VERSIONABLE_SCHEMA | 101)

namespace {

// The parent links and owns the child. Unlike the archive test's helper, the id must be given.
template <class T> T* Child(CMElement* parent, const char* name, int id) {
    auto* child = new T(name, parent, id);
    parent->AddChild(child);
    return child;
}

// Joins with commas and no trailing separator. {"a","b"} gives "a,b", and an empty vector gives
// "".
std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ",") + n;
    return text;
}

std::string ChildNames(const CMElement& e) {
    std::vector<std::string> names;
    for (const CMElement* child : e.GetChildren())
        names.push_back(child->GetName().str());
    return Join(names);
}

std::string ItemNames(const CMElementList& list) {
    std::vector<std::string> names;
    // Null slots appear as "<null>". They come from growing a list's Size or from deleting an
    // element another slot named.
    for (const CMElement* e : list)
        names.push_back(e ? e->GetName().str() : "<null>");
    return Join(names);
}

// A result as text: an element by its name, a list by its elements' names.
std::string Describe(const VARIANT& v) {
    // Non-object results go to DescribeScalar. The table expects "10" for an id, "true" for a flag
    // and "" for a call with no result.
    if (v.vt != VT_DISPATCH)
        return testsupport::DescribeScalar(v);
    if (!v.pdispVal)
        return "null";
    // The C++ object behind the interface decides how the result is shown.
    CCmdTarget* target = CCmdTarget::FromIDispatch(v.pdispVal);
    if (auto* e = dynamic_cast<CMElement*>(target))
        return e->GetName().str();
    if (auto* list = dynamic_cast<CMElementList*>(target))
        return "[" + ItemNames(*list) + "]";
    return "?object";
}

// Model(1)
//   Plate(10)        a panel
//     Plate bolt(11)
//   Cavity(20)
//   Floor plate(10)  a panel
// and a list holding Plate and Cavity.
struct Tree {
    // Members are built in declaration order, so model exists before the children that use it. The
    // list is filled only after all of them.
    Tree() {
        list.Add(plate);
        list.Add(cavity);
    }
    // Finds the first pre-order match by exact name at any depth. Exact matching accepts any
    // letter case, as the "plate" row shows.
    CMElement* Named(const char* name) { return model->FindOne(CString(name), -1, TRUE); }

    // Destroying model destroys the whole tree, which is five counted elements. Plate and Floor
    // plate share id 10, so searches by id find two.
    std::unique_ptr<CCounted> model = std::make_unique<CCounted>("Model", nullptr, 1);
    CMElement* plate = Child<CTestPanel>(model.get(), "Plate", 10);
    CMElement* bolt = Child<CCounted>(plate, "Plate bolt", 11);
    CMElement* cavity = Child<CCounted>(model.get(), "Cavity", 20);
    CMElement* floor = Child<CTestPanel>(model.get(), "Floor plate", 10);
    // The list only points at elements. It holds no references, and its destruction leaves them
    // alone.
    CMElementList list;
};

// One argument of a table row, made into a variant against a fresh tree.
struct A {
    enum K { text, integer, real, flag, element, none, missing, list, newList };
    K kind;
    std::string s = {};
    long n = 0;
    double r = 0;

    // A fresh variant is made for each call, against the tree of that case.
    COleVariant Make(Tree& t) const {
        switch (kind) {
        case text:
            return COleVariant(s.c_str());
        case integer:
            return COleVariant(n);
        case real:
            return COleVariant(r);
        case flag:
            return COleVariant(n != 0);
        case element: {
            // Borrowed, as from a client that holds no reference: a member
            // may delete the element, and a client's reference would not
            // keep it.
            CMElement* e = t.Named(s.c_str());
            // GetIDispatch(FALSE) adds no reference, which is why CallOn detaches these variants
            // afterwards.
            return COleVariant::TakeDispatch(e ? e->GetIDispatch(FALSE) : nullptr);
        }
        case none:
            // An object argument that is null. It differs from kMissing, which marks an omitted
            // argument.
            return testsupport::Object(nullptr);
        case missing:
            return testsupport::Missing();
        case list:
            // Object adds a reference, which the variant gives back when it is destroyed.
            return testsupport::Object(&t.list);
        case newList:
            // The client's own list: its one reference is the variant's.
            return COleVariant::TakeDispatch((new CMElementList)->GetIDispatch(FALSE));
        }
        return COleVariant();
    }
};
A T(const char* s) {
    return {A::text, s};
}
A I(long n) {
    return {A::integer, {}, n};
}
A R(double r) {
    return {A::real, {}, 0, r};
}
A B(bool b) {
    return {A::flag, {}, b ? 1 : 0};
}
A E(const char* name) {
    return {A::element, name};
}
const A kNull{A::none};
const A kMissing{A::missing};
const A kList{A::list};
const A kNewList{A::newList};

// A call on an element named `target`, or on the tree's list ("list").
struct Target {
    // "list" selects the tree's list, and any other text an element found by exact name. The
    // driver holds a reference of its own.
    explicit Target(Tree& t, const char* target)
        : object(std::string(target) == "list" ? static_cast<CCmdTarget*>(&t.list)
                                               : t.Named(target)),
          driver(Driver(*object)) {}
    // Contents is compared before and after a call to see what the call changed.
    std::string Contents() const {
        if (auto* e = dynamic_cast<CMElement*>(object))
            return ChildNames(*e);
        return ItemNames(*static_cast<CMElementList*>(object));
    }
    CCmdTarget* object;
    CDispatch driver;
};

// Every argument is built before the call so that the ArgList keeps the objects alive for the
// call's duration.
COleVariant CallOn(Tree& t, Target& target, const char* member, Kind kind,
                   const std::vector<A>& args) {
    ArgList values;
    for (const A& a : args)
        values.push_back(a.Make(t));
    // Borrowed elements are given back without a release.
    struct GiveBack {
        // Detaching in a destructor also runs when the call raises an error. Without it, releasing
        // a borrowed element's variant would drop a reference the tree owns.
        ~GiveBack() {
            for (std::size_t i = 0; i < args.size(); ++i)
                if (args[i].kind == A::element)
                    values[i].Detach();
        }
        const std::vector<A>& args;
        ArgList& values;
    } giveBack{args, values};
    return Call(target.driver, member, kind, values);
}

} // namespace

// Each row gets a fresh tree, so removals, moves and renames cannot leak into later rows. A null
// contentsAfter means the target must be unchanged.
TEST(AnElementAndAList, AnswerTheirMembersByName) {
    struct Case {
        const char* target;
        const char* member;
        Kind kind;
        std::vector<A> args;
        const char* result;
        const char* contentsAfter; // the target's children or items; null: unchanged
    };
    const Kind get = Kind::get, put = Kind::put, call = Kind::method;
    // Worked rows: FindID 10 into the list returns "4" because it appends Plate and Floor plate to
    // the two items already there. FindOneName "plate bolt" at depth 1 finds nothing because the
    // bolt sits two levels down. Remove with index 3 equals ChildCount and fails. SortByID puts
    // Floor plate ahead of Plate although both have id 10.
    const Case cases[] = {
        {"Model", "Name", get, {}, "Model", nullptr},
        {"Plate", "ID", get, {}, "10", nullptr},
        {"Plate bolt", "Parent", get, {}, "Plate", nullptr},
        {"Model", "Parent", get, {}, "null", nullptr},
        {"Model", "ChildCount", get, {}, "3", nullptr},
        {"Floor plate", "ClassName", get, {}, "CTestPanel", nullptr},
        {"Plate", "CanEditName", get, {}, "false", nullptr},
        // Searches: depth -1 and exact TRUE when omitted, matches in pre-order.
        {"Model", "FindOneName", call, {T("plate")}, "Plate", nullptr},
        {"Model", "FindOneName", call, {T("plate bolt"), I(1)}, "null", nullptr},
        {"Model", "FindOneName", call, {T("late"), kMissing, B(false)}, "Plate", nullptr},
        {"Model", "FindOneName", call, {T("LATE"), I(-1), I(0)}, "null", nullptr},
        {"Model", "FindOneID", call, {I(11)}, "Plate bolt", nullptr},
        {"Model", "FindOneID", call, {I(11), I(1)}, "null", nullptr},
        {"Model", "FindName", call, {T("late"), kNewList, I(-1), B(false)}, "3", nullptr},
        {"Model", "FindID", call, {I(10), kList}, "4", nullptr},
        {"Model",
         "FindName2",
         call,
         {T("late"), I(-1), B(false)},
         "[Plate,Plate bolt,Floor plate]",
         nullptr},
        {"Model", "FindID2", call, {I(10)}, "[Plate,Floor plate]", nullptr},
        {"Model", "FindOneClass", call, {T("CTestPanel")}, "Plate", nullptr},
        {"Model", "FindClass", call, {T("CTestPanel"), kNewList}, "2", nullptr},
        {"Model", "FindClass2", call, {T("CTestPanel"), I(0)}, "[]", nullptr},
        {"Model",
         "FindClass2",
         call,
         {T("CMElement")},
         "[Model,Plate,Plate bolt,Cavity,Floor plate]",
         nullptr},
        {"Plate bolt", "GetRoot", call, {}, "Model", nullptr},
        {"Plate bolt", "FindParentName", call, {T("MODEL")}, "Model", nullptr},
        {"Plate bolt", "FindParentName", call, {T("Plate bolt")}, "null", nullptr},
        {"Plate bolt", "FindParentID", call, {I(10)}, "Plate", nullptr},
        {"Plate bolt", "FindParentClass", call, {T("CTestPanel")}, "Plate", nullptr},
        // Children.
        {"Model", "Child", call, {I(2)}, "Floor plate", nullptr},
        {"Model", "Child", call, {I(3)}, "null", nullptr}, // index == ChildCount
        {"Model", "Child", call, {I(-1)}, "null", nullptr},
        {"Model", "Remove", call, {I(1)}, "true", "Plate,Floor plate"},
        {"Model", "Remove", call, {E("Floor plate")}, "true", "Plate,Cavity"},
        {"Model", "Remove", call, {E("Plate bolt"), B(false)}, "false", nullptr},
        {"Model", "Remove", call, {I(3)}, "false", nullptr},
        {"Model", "SortByName", call, {}, "", "Cavity,Floor plate,Plate"},
        {"Model", "SortByID", call, {}, "", "Floor plate,Plate,Cavity"},
        {"Plate", "RemoveAll", call, {}, "", ""},
        {"Cavity", "MoveChild", call, {E("Plate bolt")}, "true", "Plate bolt"},
        {"Model", "MoveChild", call, {E("Plate")}, "false", nullptr},
        {"Plate", "Duplicate", call, {}, "Plate", nullptr},
        // The list of Plate and Cavity.
        {"list", "Size", get, {}, "2", nullptr},
        {"list", "Size", put, {I(3)}, "", "Plate,Cavity,<null>"},
        {"list", "Add", call, {E("Model")}, "", "Plate,Cavity,Model"},
        {"list", "Insert", call, {I(2), E("Model")}, "", "Plate,Cavity,Model"},
        {"list", "Insert", call, {I(0), E("Model")}, "", "Model,Plate,Cavity"},
        {"list", "Append", call, {kList}, "", "Plate,Cavity,Plate,Cavity"},
        {"list", "Remove", call, {I(0)}, "", "Cavity"},
        {"list", "RemoveAll", call, {}, "", ""},
        {"list", "Swap", call, {I(0), I(1)}, "", "Cavity,Plate"},
        {"list", "Item", get, {I(1)}, "Cavity", nullptr},
        {"list", "Item", put, {I(0), E("Model")}, "", "Model,Cavity"},
        {"list", "ItemID", get, {I(1)}, "20", nullptr},
        {"list", "ItemName", get, {I(0)}, "Plate", nullptr},
        {"list", "ItemName", put, {I(0), T("Deck")}, "", "Deck,Cavity"},
        {"list", "ItemParent", get, {I(0)}, "Model", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + "." + c.member + " case " +
                     std::to_string(&c - cases));
        // The tree and target are rebuilt per case, as in the first table.
        Tree t;
        Target target(t, c.target);
        const std::string before = target.Contents();
        EXPECT_EQ(Describe(CallOn(t, target, c.member, c.kind, c.args)), c.result);
        EXPECT_EQ(target.Contents(), c.contentsAfter ? c.contentsAfter : before);
    }
}

// Each property is written and read back on Plate. "CanRemove" accepts the integer 1 as true.
TEST(AnElementThroughAutomation, WritesItsPropertiesAndReadsThemBack) {
    struct Case {
        const char* member;
        A value;
        const char* readBack;
    };
    const Case cases[] = {
        {"Name", T("Deck"), "Deck"},
        {"ID", I(42), "42"},
        {"CanEditName", B(true), "true"},
        {"CanRemove", I(1), "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        Tree t;
        Target target(t, "Plate");
        CallOn(t, target, c.member, Kind::put, {c.value});
        EXPECT_EQ(Describe(CallOn(t, target, c.member, Kind::get, {})), c.readBack);
    }
    Tree t;
    Target target(t, "Plate");
    // On the C++ side, "CanRemove" maps to CanDelete, the non-ASCII name is kept, and CanEditName
    // stays false.
    CallOn(t, target, "CanRemove", Kind::put, {B(true)});
    CallOn(t, target, "Name", Kind::put, {T("甲板")});
    EXPECT_TRUE(t.plate->CanDelete());
    EXPECT_FALSE(t.plate->CanEditName());
    EXPECT_EQ(t.plate->GetName(), "甲板");
}

// Codes by kind of error: 4 for an object that is missing or null, 5 for a wrong type, 2 for a bad
// value, 3 for a bad index. Each description carries the argument's position.
TEST(AnElementAndAList, RaiseTheirErrorsWithTheArgumentsPosition) {
    struct Case {
        const char* target;
        const char* member;
        Kind kind;
        std::vector<A> args;
        WORD code;
        const char* description;
    };
    const Kind get = Kind::get, put = Kind::put, call = Kind::method;
    // The expected descriptions, one for each kind and argument position. Rows that differ only in
    // position need different texts.
    const char* const noObject1 = "引数 1 にオブジェクトが指定されていません。";
    const char* const noObject2 = "引数 2 にオブジェクトが指定されていません。";
    const char* const badValue1 = "引数 1 の値が正しくありません。";
    const char* const badValue2 = "引数 2 の値が正しくありません。";
    const char* const badIndex1 = "引数 1 のインデックスが範囲外か、その位置に対象がありません。";
    const char* const badIndex2 = "引数 2 のインデックスが範囲外か、その位置に対象がありません。";
    const char* const badType1 = "引数 1 の型が正しくありません。";
    const char* const badType2 = "引数 2 の型が正しくありません。";
    const char* const badType3 = "引数 3 の型が正しくありません。";
    const char* const badType4 = "引数 4 の型が正しくありません。";
    // Notable rows: class names are case-sensitive, so "cmelement" is a bad value. Adding an
    // element to itself or under its own descendant is a type error. A list where an element is
    // expected is a bad value.
    const Case cases[] = {
        {"Model", "FindName", call, {T("x"), kNull}, 4, noObject2},
        {"Model", "FindClass", call, {T("CMElement"), kMissing}, 4, noObject2},
        {"Model", "FindID", call, {I(1), E("Cavity")}, 5, badType2},
        {"Model", "FindClass", call, {T("CTestPanel"), kList, T("deep")}, 5, badType3},
        {"Model", "FindName", call, {T("x"), kList, I(1), R(1.0)}, 5, badType4},
        {"Model", "FindOneName", call, {T("x"), R(2.0)}, 5, badType2},
        {"Model", "FindID2", call, {I(1), T("1")}, 5, badType2},
        {"Model", "FindOneClass", call, {T("NoSuchClass")}, 2, badValue1},
        {"Model", "FindClass2", call, {T("cmelement")}, 2, badValue1},
        {"Plate bolt", "FindParentClass", call, {T("")}, 2, badValue1},
        {"Model", "Remove", call, {T("Plate")}, 5, badType1},
        {"Model", "Remove", call, {I(0), T("yes")}, 5, badType2},
        {"Model", "Add", call, {I(3)}, 5, badType1},
        {"Model", "Add", call, {kList}, 5, badType1},
        {"Plate", "Add", call, {E("Model")}, 5, badType1}, // its own ancestor
        {"Plate", "Add", call, {E("Plate")}, 5, badType1}, // itself
        {"Model", "Duplicate", call, {kList}, 5, badType1},
        {"Model", "MoveChild", call, {kNull}, 5, badType1},
        {"Model", "RemoveAll", call, {R(1.0)}, 5, badType1},
        {"list", "Size", put, {I(-1)}, 2, badValue1},
        {"list", "Add", call, {kNull}, 4, noObject1},
        {"list", "Add", call, {T("Plate")}, 2, badValue1},
        {"list", "Insert", call, {I(3), E("Model")}, 3, badIndex1},
        {"list", "Insert", call, {I(-1), E("Model")}, 3, badIndex1},
        {"list", "Insert", call, {I(0), kNull}, 4, noObject2},
        {"list", "Insert", call, {I(0), kNewList}, 2, badValue2},
        {"list", "Append", call, {E("Model")}, 2, badValue1},
        {"list", "Append", call, {kNull}, 4, noObject1},
        {"list", "Remove", call, {I(2)}, 3, badIndex1},
        {"list", "Remove", call, {I(0), R(0.0)}, 5, badType2},
        {"list", "RemoveAll", call, {T("x")}, 5, badType1},
        {"list", "Swap", call, {I(0), I(2)}, 3, badIndex2},
        {"list", "Swap", call, {I(-1), I(0)}, 3, badIndex1},
        {"list", "Item", get, {I(2)}, 3, badIndex1},
        {"list", "Item", put, {I(0), I(7)}, 2, badValue2},
        {"list", "Item", put, {I(0), kNull}, 4, noObject2},
        {"list", "ItemID", get, {I(-1)}, 3, badIndex1},
        {"list", "ItemName", put, {I(2), T("x")}, 3, badIndex1},
        {"list", "ItemParent", get, {I(5)}, 3, badIndex1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + "." + c.member + " case " +
                     std::to_string(&c - cases));
        Tree t;
        Target target(t, c.target);
        const std::string before = target.Contents();
        // FailureOf catches the dispatch exception, and CallOn's detaching still runs as the
        // exception leaves.
        auto failure = FailureOf([&] { CallOn(t, target, c.member, c.kind, c.args); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, c.code);
        EXPECT_EQ(failure->description, c.description);
        EXPECT_EQ(target.Contents(), before) << "a refused call changes nothing";
    }
}

TEST(AnElement, RaisesCode1WhenItsResultListCannotBeMade) {
    Tree t;
    CDispatch model = Driver(*t.model);
    for (const char* member : {"FindName2", "FindID2", "FindClass2"}) {
        SCOPED_TRACE(member);
        // FindID2 takes an id; the other two members take the class name, or for FindName2 the
        // name text, "CTestPanel".
        ArgList args{std::string(member) == "FindID2" ? COleVariant(10L)
                                                      : COleVariant("CTestPanel")};
        std::optional<testsupport::Failure> failure;
        {
            // The result list cannot be made; the error raised for it can.
            testsupport::NextNothrowAllocationFails resultList;
            failure = FailureOf([&] { Call(model, member, Kind::method, args); });
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, 1);
        EXPECT_EQ(failure->description, "結果を入れるリストを作成できませんでした。");
    }
}

TEST(AnElementHandedToAClient, CarriesOneAddedReferenceAndOutlivesTheClientsRelease) {
    CCounted::s_destroyed = 0;
    {
        Tree t;
        CDispatch model = Driver(*t.model);
        CDispParams index(1);
        index.SetI4(0, 0);
        // "Child" returns Plate with one added reference. The count is 2: the tree's reference
        // plus the client's.
        IDispatch* plate = model.CallMethodDispatch("Child", &index);
        ASSERT_EQ(CCmdTarget::FromIDispatch(plate), t.plate);
        EXPECT_EQ(t.plate->GetRefCount(), 2);
        EXPECT_EQ(plate->Release(), 1u);
        // Even a client that releases once too often leaves the tree alone.
        EXPECT_EQ(plate->Release(), 0u);
        EXPECT_EQ(CCounted::s_destroyed, 0);
        EXPECT_EQ(ChildNames(*t.model), "Plate,Cavity,Floor plate");
        EXPECT_EQ(ChildNames(*t.plate), "Plate bolt");
    }
    // Leaving the block destroys model, which destroys each of the five elements exactly once.
    EXPECT_EQ(CCounted::s_destroyed, 5) << "the tree destroys every element once";
}

TEST(AListMadeForTheCaller, GoesWithTheCallersReleaseAndLeavesItsElements) {
    CCounted::s_destroyed = 0;
    Tree t;
    CDispatch model = Driver(*t.model);
    CDispParams args(3);
    args.SetString(0, "late");
    args.SetInt(1, -1);
    args.SetBool(2, FALSE);
    // FindName2 with name "late", depth -1 and an inexact match. Plate, Plate bolt and Floor plate
    // contain "late" in that case.
    IDispatch* found = model.CallMethodDispatch("FindName2", &args);
    auto* list = dynamic_cast<CMElementList*>(CCmdTarget::FromIDispatch(found));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRefCount(), 1) << "handed over without an added reference";
    EXPECT_EQ(ItemNames(*list), "Plate,Plate bolt,Floor plate");
    EXPECT_EQ(t.plate->GetRefCount(), 1) << "a list does not hold its elements";
    // Releasing the list deletes only the list. The counter stays at 0 and the tree is unchanged.
    EXPECT_EQ(found->Release(), 0u); // the list is gone (the sanitizer sees a leak otherwise)
    EXPECT_EQ(CCounted::s_destroyed, 0);
    EXPECT_EQ(ChildNames(*t.model), "Plate,Cavity,Floor plate");
}

TEST(AnElementMadeForAClient, GoesWithItsLastReleaseUnlessATreeTookIt) {
    CCounted::s_destroyed = 0;
    Tree t;
    CDispatch model = Driver(*t.model);

    IDispatch* loose = nullptr;
    // The created element belongs only to the client until a tree takes it.
    ASSERT_EQ(AfxCreateObjectByName("Test.CountedElement", &loose), S_OK);
    EXPECT_EQ(loose->Release(), 0u);
    EXPECT_EQ(CCounted::s_destroyed, 1) << "never given to a tree: the client's";

    IDispatch* adopted = nullptr;
    ASSERT_EQ(AfxCreateObjectByName("Test.CountedElement", &adopted), S_OK);
    CDispParams add(1);
    add.SetDispatch(0, adopted);
    // After Add, the model owns the element. The client's last release leaves it as the fourth
    // child.
    model.CallMethod("Add", &add);
    EXPECT_EQ(adopted->Release(), 0u);
    EXPECT_EQ(CCounted::s_destroyed, 1) << "the tree keeps what it was given";
    EXPECT_EQ(t.model->GetChildCount(), 4);

    // A copy is the client's until a tree takes it.
    CDispatch plate = Driver(*t.plate);
    IDispatch* dropped = plate.CallMethodDispatch("Duplicate");
    EXPECT_EQ(dropped->Release(), 0u);
    // The dropped copy had copied Plate's bolt, so its release destroys two elements and the total
    // goes from 1 to 3.
    EXPECT_EQ(CCounted::s_destroyed, 3) << "the copy of Plate and of its bolt";
    IDispatch* kept = plate.CallMethodDispatch("Duplicate");
    CDispParams give(1);
    give.SetDispatch(0, kept);
    // The kept copy goes to Cavity and survives its client's release.
    Driver(*t.cavity).CallMethod("Add", &give);
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(CCounted::s_destroyed, 3);
    EXPECT_EQ(ChildNames(*t.cavity), "Plate");
}

TEST(AListDeletingItsElements, TakesThemOutOfTheTreeAndDeletesEachOnce) {
    CCounted::s_destroyed = 0;
    {
        // Plate with its own bolt, Floor plate twice, and a child of Plate
        // that was added without its parent pointer (as "Add" does).
        Tree t;
        auto* loose = new CCounted("Loose", nullptr, 12);
        t.plate->AddChild(loose);
        CMElementList list;
        list.Add(t.plate);
        list.Add(t.floor);
        // A list holding Plate, Floor plate, Plate bolt, Floor plate again and Loose. The repeat
        // must not cause a second deletion.
        list.Add(t.bolt);
        list.Add(t.floor);
        list.Add(loose);
        CDispatch driver = Driver(list);
        CDispParams del(1);
        del.SetBool(0, TRUE);
        driver.CallMethod("RemoveAll", &del);
        EXPECT_EQ(list.GetSize(), 0);
        // Four destroyed: Plate, whose destruction takes Plate bolt and Loose, and Floor plate
        // once. Only Cavity stays under Model.
        EXPECT_EQ(CCounted::s_destroyed, 4);
        EXPECT_EQ(ChildNames(*t.model), "Cavity");
    }
    // Leaving the block adds Model and Cavity, for 6.
    EXPECT_EQ(CCounted::s_destroyed, 6);

    CCounted::s_destroyed = 0;
    {
        Tree t;
        CMElementList list;
        list.Add(t.bolt);
        list.Add(t.plate);
        list.Add(t.cavity);
        CDispatch driver = Driver(list);
        CDispParams remove(2);
        remove.SetI4(0, 1);
        remove.SetBool(1, TRUE);
        // Removes the item at index 1, which is Plate, with deletion. That also destroys Plate's
        // bolt, the item at index 0.
        driver.CallMethod("Remove", &remove);
        EXPECT_EQ(CCounted::s_destroyed, 2);
        // Slot 0 named the bolt that went with Plate, so it is nulled as well.
        EXPECT_EQ(ItemNames(list), "<null>,Cavity") << "no slot names a deleted element";
        EXPECT_EQ(ChildNames(*t.model), "Cavity,Floor plate");
    }
    // 2 from the removal, then Model, Cavity and Floor plate when the tree goes, for 5.
    EXPECT_EQ(CCounted::s_destroyed, 5);
}

TEST(TheElementClasses, AreCreatedByTheirAutomationClassNames) {
    struct Case {
        const char* progId;
        CLSID clsid;
        const char* className;
    };
    const Case cases[] = {
        {"ElemCore.Element", GuidLiteral("{75706A41-45B9-4517-9F4E-05F8722787E4}"), "CMElement"},
        {"ElemCore.ElementList", GuidLiteral("{3FE37033-5795-418D-8C72-7710B36EBC45}"),
         "CMElementList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        CLSID clsid{};
        // The automation class name must resolve to the fixed CLSID that clients use.
        ASSERT_EQ(AfxCLSIDFromProgID(c.progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == c.clsid);

        IDispatch* byName = nullptr;
        ASSERT_EQ(AfxCreateObjectByName(c.progId, &byName), S_OK);
        CCmdTarget* object = CCmdTarget::FromIDispatch(byName);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, c.className);
        // An object created by name starts with the one reference the client holds. The release
        // destroys it.
        EXPECT_EQ(object->GetRefCount(), 1);
        EXPECT_EQ(byName->Release(), 0u);

        // Creation by CLSID in process must give the same class.
        ASSERT_NO_FATAL_FAILURE(
            testsupport::ExpectCreatedById(c.clsid, CLSCTX_INPROC_SERVER, c.className));
    }
}

TEST(TheElementInterfaces, GiveTheirMembersTheirIdsInOrder) {
    // Verify reports problems as text, so an empty string means the map passed.
    EXPECT_EQ(CMElement::GetThisDispatchMap().Verify(), "");
    EXPECT_EQ(CMElementList::GetThisDispatchMap().Verify(), "");

    Tree t;
    CDispatch element = Driver(*t.model);
    // Clients may bind by id, so these members must keep ids 1, 2, 3 and so on in this order.
    // Inserting a member in the middle shifts every later id.
    testsupport::ExpectIdsInOrder(
        element, {"Name",           "ID",           "Parent",         "ChildCount", "ClassName",
                  "FindOneName",    "FindOneID",    "FindName",       "FindID",     "FindName2",
                  "FindID2",        "Remove",       "SortByID",       "SortByName", "Add",
                  "RemoveAll",      "Child",        "Duplicate",      "MoveChild",  "CanEditName",
                  "CanRemove",      "FindOneClass", "FindClass",      "FindClass2", "GetRoot",
                  "FindParentName", "FindParentID", "FindParentClass"});
    CDispatch list = Driver(t.list);
    testsupport::ExpectIdsInOrder(list, {"Size", "Add", "Insert", "Append", "Remove", "RemoveAll",
                                         "Swap", "Item", "ItemID", "ItemName", "ItemParent"});

    // Derived elements answer to the element's interface id as well.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectInterface(
        *t.plate, GuidLiteral("{0F278657-3C53-4576-A314-116E8D92E4C3}")));
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectInterface(
        t.list, GuidLiteral("{CA215F39-269A-4317-9A7E-2A911172C7AE}")));
}

// Through a server's export table (in this process): every way the tree can
// delete an element a client holds makes the next call on it fail with a
// clear error, and the server goes on serving.
TEST(AnExportedElement, ThatItsTreeDeletedAnswersThatItNoLongerExists) {
    struct Way {
        const char* name;
        // releasesParent marks the one way that destroys the root itself. After it, no parent
        // remains to ask or to drop.
        bool releasesParent;
        // Deletes the child of `parent` through the client.
        std::function<void(CDispatch& parent, IDispatch* child)> destroy;
    };
    const COleVariant yes(true);
    // TakeDispatch adopts one reference. The extra AddRef lets the caller keep its own child
    // pointer for the checks after destroy.
    auto proxyArg = [](IDispatch* object) {
        object->AddRef();
        return COleVariant::TakeDispatch(object);
    };
    const Way ways[] = {
        {"parent's Remove by index", false,
         [](CDispatch& parent, IDispatch*) {
             // The child is the parent's only child, so index 0 names it.
             Call(parent, "Remove", Kind::method, {COleVariant(0L)});
         }},
        {"parent's Remove of the element passed", false,
         [&](CDispatch& parent, IDispatch* child) {
             Call(parent, "Remove", Kind::method, {proxyArg(child)});
         }},
        {"parent's RemoveAll", false,
         [](CDispatch& parent, IDispatch*) { Call(parent, "RemoveAll", Kind::method, {}); }},
        {"a list's Remove with deletion", false,
         [&](CDispatch& parent, IDispatch*) {
             COleVariant found = Call(parent, "FindName2", Kind::method, {COleVariant("Child")});
             // Detach hands the result's reference to the CDispatch, which gives it back when the
             // lambda ends.
             CDispatch list(found.Detach().pdispVal, TRUE);
             Call(list, "Remove", Kind::method, {COleVariant(0L), yes});
         }},
        {"a list's RemoveAll with deletion", false,
         [&](CDispatch& parent, IDispatch*) {
             COleVariant found = Call(parent, "FindName2", Kind::method, {COleVariant("Child")});
             CDispatch list(found.Detach().pdispVal, TRUE);
             Call(list, "RemoveAll", Kind::method, {yes});
         }},
        {"the client's release of the root", true,
         [](CDispatch& parent, IDispatch*) { parent = CDispatch(); }},
    };
    CAutomationServer server;
    // A loopback channel to a server in the same process makes the session's objects behave as
    // exported proxies.
    auto session = CRemoteSession::Create(std::make_unique<CLoopbackChannel>(server), "test");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        IDispatch* parentProxy = nullptr;
        IDispatch* child = nullptr;
        ASSERT_EQ(session->CreateObject("ElemCore.Element", &parentProxy), S_OK);
        ASSERT_EQ(session->CreateObject("ElemCore.Element", &child), S_OK);
        CDispatch parent(parentProxy, TRUE);
        {
            // FALSE: this CDispatch does not release child, which is released after the checks.
            CDispatch named(child, FALSE);
            Call(named, "Name", Kind::put, {COleVariant("Child")});
        }
        // After Add, the tree owns the child, so each way of deleting it below really destroys it.
        Call(parent, "Add", Kind::method, {proxyArg(child)});

        way.destroy(parent, child);

        {
            CDispatch held(child, FALSE);
            auto failure = FailureOf([&] { Call(held, "Name", Kind::get, {}); });
            ASSERT_TRUE(failure);
            // The call on the destroyed element must fail as disconnected and say that the object
            // no longer exists.
            EXPECT_EQ(failure->scode, RPC_E_DISCONNECTED);
            EXPECT_NE(failure->description.find("no longer exists"), std::string::npos)
                << failure->description;
        }
        child->Release();
        if (!way.releasesParent) {
            // The parent survives and is empty before it is dropped.
            EXPECT_EQ(Describe(Call(parent, "ChildCount", Kind::get, {})), "0");
            parent = CDispatch();
        }
        // Every object id the server exported must have been returned by now.
        EXPECT_EQ(server.GetExportedCount(), 0u) << "every id given back";
    }
}

TEST(AnElementOfATree, IsNotGivenASecondParentByAdd) {
    Tree t;
    CDispatch cavity = Driver(*t.cavity);
    // The bolt already has Plate as its parent, so Cavity's Add fails with code 5 and changes
    // nothing.
    auto failure =
        FailureOf([&] { Call(cavity, "Add", Kind::method, {testsupport::Object(t.bolt)}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 5);
    EXPECT_NE(failure->description.find("already belongs to a tree"), std::string::npos)
        << failure->description;
    EXPECT_EQ(ChildNames(*t.cavity), "");
    EXPECT_EQ(ChildNames(*t.plate), "Plate bolt");

    CDispatch plate = Driver(*t.plate);
    // Adding the bolt to its own parent again is accepted and does nothing.
    Call(plate, "Add", Kind::method, {testsupport::Object(t.bolt)});
    EXPECT_EQ(ChildNames(*t.plate), "Plate bolt") << "a child added again changes nothing";
    // MoveChild takes the bolt from Plate and gives it to Cavity.
    EXPECT_EQ(Describe(Call(cavity, "MoveChild", Kind::method, {testsupport::Object(t.bolt)})),
              "true")
        << "moving is how an element changes parents";
    EXPECT_EQ(ChildNames(*t.cavity), "Plate bolt");
}

// A chain of elements far deeper than any stack could recurse through:
// searches, counts, copies, clearing and the client's final release all
// complete (copying is refused with a clear error past the archive's depth).
TEST(AVeryDeepTree, IsSearchedCopiedAndDestroyedWithoutExhaustingTheStack) {
    constexpr int kDepth = 200'000;
    CCounted::s_destroyed = 0;
    // The root is made for a client. The last release of that creation reference, done at the end,
    // is what destroys the chain.
    CCmdTarget* made = CMElement::CreateForClient<CCounted>();
    auto* root = static_cast<CMElement*>(made);
    CMElement* last = root;
    // Ids 1 to kDepth run down the chain. Only the last element is named "deepest"; the others are
    // named "link".
    for (int i = 1; i <= kDepth; ++i)
        last = Child<CCounted>(last, i == kDepth ? "deepest" : "link", i);

    CDispatch driver = Driver(*root);
    EXPECT_EQ(Describe(Call(driver, "FindOneName", Kind::method, {COleVariant("deepest")})),
              "deepest");
    COleVariant found = Call(driver, "FindName2", Kind::method, {COleVariant("link")});
    // Every element below the root except the last is named "link", which gives kDepth - 1
    // matches.
    EXPECT_EQ(static_cast<CMElementList*>(CCmdTarget::FromIDispatch(found.pdispVal))->GetSize(),
              kDepth - 1);
    // Clearing releases the result list so that it goes before the tree is dismantled.
    found.Clear();
    int count = 0;
    root->GetAllChildCount(count);
    EXPECT_EQ(count, kDepth);
    EXPECT_TRUE(root->DoesChildExist(last));

    // Duplicate of a chain this deep must fail with an error rather than succeed or exhaust the
    // stack.
    auto copy = FailureOf([&] { Call(driver, "Duplicate", Kind::method, {}); });
    ASSERT_TRUE(copy) << "deeper than an archive can be read back";
    EXPECT_NE(copy->description.find("nested too deeply"), std::string::npos) << copy->description;

    // middle is the element with id 2. Its RemoveAll destroys ids 3 to kDepth, which is kDepth - 2
    // elements.
    CDispatch middle = Driver(*root->GetChild(0)->GetChild(0));
    Call(middle, "RemoveAll", Kind::method, {});
    EXPECT_EQ(CCounted::s_destroyed, kDepth - 2);
    middle = CDispatch();

    // The driver's own reference is dropped first. The following Release of the creation reference
    // reaches 0.
    driver = CDispatch();
    EXPECT_EQ(made->GetIDispatch(FALSE)->Release(), 0u);
    // That last release destroys the root and the links with ids 1 and 2. Adding these 3 to kDepth
    // - 2 gives kDepth + 1.
    EXPECT_EQ(CCounted::s_destroyed, kDepth + 1) << "the client's last release destroys it all";
}
