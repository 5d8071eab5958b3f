/*
 * Tests the element tree and the element list through their public calls. The Child helper builds
 * each tree by passing the parent to the constructor and then calling AddChild. SearchTree is a
 * fixed tree that several search tests share. CTestPanel adds a second runtime class for the class
 * searches and counts its own destructions in a static counter, which every test that checks it
 * resets first because the counter lives across tests. The list tests cover padding, null slots,
 * self-append and when removal deletes elements.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elemcore/tree/CMElement.h"

namespace {

// An element kind of its own, to see class searches and destruction.
class CTestPanel : public CMElement {
    // Gives CTestPanel its own runtime class, so RUNTIME_CLASS(CTestPanel) can be passed to the
    // class searches.
    DECLARE_DYNCREATE(CTestPanel)
public:
    explicit CTestPanel(CString name = CString(), CMElement* parent = nullptr, int id = -1)
        : CMElement(std::move(name), parent, id) {}
    // Counts every destruction, including those done by a parent's or a list's delete, so the
    // tests can tell whether an element was freed.
    ~CTestPanel() override { ++s_destroyed; }
    // An inline static needs no definition outside the class; its count carries across tests until
    // a test resets it.
    static inline int s_destroyed = 0;
};
IMPLEMENT_DYNCREATE(CTestPanel, CMElement)

// Adds a new child the way callers build trees: parent pointer and list.
template <class T = CMElement> T* Child(CMElement* parent, const char* name, int id = -1) {
    // The parent pointer is set here and the list entry by AddChild, so both links exist before
    // any test runs. The destruction test shows the parent then destroys the child.
    auto* child = new T(name, parent, id);
    parent->AddChild(child);
    return child;
}

std::vector<std::string> ChildNames(const CMElement& e) {
    std::vector<std::string> names;
    // GetChildCount returns an int, so it is cast before reserving.
    names.reserve(std::size_t(e.GetChildCount()));
    for (int i = 0; i < e.GetChildCount(); ++i)
        names.push_back(e.GetChild(i)->GetName().str());
    return names;
}

std::vector<std::string> Names(const CMElementList& list) {
    std::vector<std::string> names;
    for (const CMElement* e : list)
        names.push_back(e ? e->GetName().str() : "<null>");
    return names;
}

// Model(0)
//   Plate(1)
//     Rib(2)
//       Stiffener(7)
//   Beam(7)
//   Ärmel(3)
struct SearchTree {
    // Only the root is a member; its subtree is on the heap and goes when the root is destroyed.
    // Stiffener and Beam share id 7 so that search order can be seen.
    CMElement model{"Model", nullptr, 0};
    CMElement* plate = Child(&model, "Plate", 1);
    CMElement* rib = Child(plate, "Rib", 2);
    CMElement* stiffener = Child(rib, "Stiffener", 7);
    CMElement* beam = Child(&model, "Beam", 7);
    // A non-ASCII first letter shows which characters case folding affects.
    CMElement* sleeve = Child(&model, "Ärmel", 3);
};

} // namespace

TEST(AnElement, FindOneByNameFollowsTheDepthAndCaseRules) {
    SearchTree t;
    struct Case {
        CMElement* start;
        const char* text;
        int depth;
        int exact;
        CMElement* expected;
    };
    // Depth 0 examines only the start element, 1 adds its children, 2 adds grandchildren and -1
    // has no limit. Exact TRUE compares whole names with ASCII case folded; FALSE looks for a
    // case-sensitive substring.
    const Case cases[] = {
        {t.plate, "plate", 0, TRUE, t.plate}, // the element itself, folded case
        {&t.model, "rib", 0, TRUE, nullptr},  // depth 0: children never examined
        {&t.model, "rib", 1, TRUE, nullptr},  // depth 1: children only
        {&t.model, "rib", 2, TRUE, t.rib},    // depth 2: grandchildren
        {&t.model, "STIFFENER", -1, TRUE, t.stiffener},
        {&t.model, "Plat", -1, TRUE, nullptr},  // exact wants the whole name
        {&t.model, "late", 1, FALSE, t.plate},  // substring, case as written
        {&t.model, "LATE", -1, FALSE, nullptr}, // substring is case-sensitive
        {&t.model, "ÄRMEL", 1, TRUE, t.sleeve}, // ASCII letters fold ...
        {&t.model, "ärmel", 1, TRUE, nullptr},  // ... other characters do not
        {&t.model, "rm", -1, FALSE, t.sleeve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " depth " + std::to_string(c.depth) + " exact " +
                     std::to_string(c.exact));
        // The first case shows that the start element itself is a candidate in FindOne.
        EXPECT_EQ(c.start->FindOne(CString(c.text), c.depth, c.exact), c.expected);
    }
}

TEST(AnElement, SearchesVisitTheTreeInPreOrder) {
    SearchTree t;
    // Pre-order goes down through Plate and Rib before reaching Beam, so Stiffener wins at
    // unlimited depth. Depth 1 stops at the children and finds Beam.
    EXPECT_EQ(t.model.FindOne(7, -1), t.stiffener);
    EXPECT_EQ(t.model.FindOne(7, 1), t.beam);
    EXPECT_EQ(t.model.FindOne(99, -1), nullptr);

    CMElementList out;
    // The null already in the list stays first, which shows that Find appends rather than clears.
    out.Add(nullptr); // Find appends; what was there stays
    // "e" occurs in Model, Plate, Stiffener, Beam and Ärmel but not in Rib, and the matches come
    // out in pre-order.
    t.model.Find(CString("e"), out, -1, FALSE);
    EXPECT_EQ(Names(out),
              (std::vector<std::string>{"<null>", "Model", "Plate", "Stiffener", "Beam", "Ärmel"}));

    CMElementList byId;
    t.model.Find(7, byId, -1);
    EXPECT_EQ(Names(byId), (std::vector<std::string>{"Stiffener", "Beam"}));
    CMElementList shallow;
    t.model.Find(7, shallow, 1);
    EXPECT_EQ(Names(shallow), (std::vector<std::string>{"Beam"}));
}

TEST(AnElement, ClassSearchesUseDerivation) {
    CMElement model("Model", nullptr, 0);
    CMElement* group = Child(&model, "Group");
    CTestPanel* panel = Child<CTestPanel>(group, "Panel");
    CMElement* leaf = Child(panel, "Leaf");

    // At depth 0 only the model is examined, and it is a CMElement.
    EXPECT_EQ(model.FindOne(RUNTIME_CLASS(CMElement), 0), &model);
    // The panel is a grandchild, one level past depth 1.
    EXPECT_EQ(model.FindOne(RUNTIME_CLASS(CTestPanel), 1), nullptr);
    EXPECT_EQ(model.FindOne(RUNTIME_CLASS(CTestPanel), -1), panel);
    // FindOneChild examines direct children only, and the panel sits under Group.
    EXPECT_EQ(model.FindOneChild(RUNTIME_CLASS(CTestPanel)), nullptr);
    // A CTestPanel matches a search for CMElement because the search follows derivation.
    EXPECT_EQ(group->FindOneChild(RUNTIME_CLASS(CMElement)), panel);
    EXPECT_EQ(leaf->FindParent(RUNTIME_CLASS(CTestPanel)), panel);
    // FindParent starts at the parent, so the panel's own class does not match it.
    EXPECT_EQ(panel->FindParent(RUNTIME_CLASS(CTestPanel)), nullptr); // never itself

    CMElementList all;
    model.Find(RUNTIME_CLASS(CMElement), all, -1);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Model", "Group", "Panel", "Leaf"}));
}

TEST(AnElement, ChildAndParentSearchesNeverExamineTheElementItself) {
    SearchTree t;
    EXPECT_EQ(t.model.FindOneChild("model", TRUE), nullptr);
    EXPECT_EQ(t.model.FindOneChild("beam", TRUE), t.beam);
    EXPECT_EQ(t.model.FindOneChild("Rib", TRUE), nullptr); // a grandchild
    EXPECT_EQ(t.model.FindOneChild(7), t.beam);
    EXPECT_EQ(t.model.FindOneChild("eam", FALSE), t.beam);

    EXPECT_EQ(t.stiffener->FindParent("stiffener", TRUE), nullptr);
    EXPECT_EQ(t.stiffener->FindParent("plate", TRUE), t.plate);
    // "od" is a case-sensitive substring of "Model".
    EXPECT_EQ(t.stiffener->FindParent("od", FALSE), &t.model);
    EXPECT_EQ(t.stiffener->FindParent(0), &t.model);
    // Only the stiffener itself has id 7; its ancestors have 2, 1 and 0.
    EXPECT_EQ(t.stiffener->FindParent(7), nullptr);
    EXPECT_EQ(t.stiffener->GetRoot(), &t.model);
}

TEST(AnElement, InquireNameSkipsNamesOfItselfAndItsChildren) {
    struct Case {
        const char* parent;
        std::vector<const char*> children;
        const char* grandchild; // under the first child, or null
        const char* wanted;
        const char* expected;
    };
    // A clash with the parent's own name or any child's name adds "~n", starting at 1. For
    // example, with Plate and Plate~1 both taken, "Plate" becomes "Plate~2". A name that does not
    // clash is returned unchanged.
    const Case cases[] = {
        {"Model", {"Plate", "Plate~1"}, nullptr, "Plate", "Plate~2"},
        {"Plate", {}, nullptr, "Plate", "Plate~1"},
        {"Model", {"plate"}, nullptr, "PLATE", "PLATE~1"}, // whole names fold case
        {"Model", {"Plate~1"}, nullptr, "Plate", "Plate"}, // a gap is not filled
        {"Model", {"Group"}, "Plate", "Plate", "Plate"},   // grandchildren do not count
        {"Model", {"板", "板~1"}, nullptr, "板", "板~2"},
        {"Model", {""}, nullptr, "", "~1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parent) + " / " + c.wanted);
        CMElement parent(c.parent);
        for (const char* name : c.children)
            Child(&parent, name);
        if (c.grandchild)
            Child(parent.GetChild(0), c.grandchild);
        CString name = c.wanted;
        parent.InquireName(name);
        EXPECT_EQ(name.str(), c.expected);
        CString unique = c.wanted;
        // GetUniqueName is expected to give the same result as InquireName.
        parent.GetUniqueName(unique);
        EXPECT_EQ(unique.str(), c.expected);
    }
}

TEST(AnElement, SortByIDOrdersTiesByName) {
    CMElement parent("Parent");
    Child(&parent, "b", 3);
    Child(&parent, "x", 1);
    Child(&parent, "a", 3);
    // Ascending by ID: x(1) comes first, then the two 3s ordered by name, a before b.
    parent.SortByID();
    ASSERT_EQ(ChildNames(parent), (std::vector<std::string>{"x", "a", "b"}));
    EXPECT_EQ(parent.GetChild(0)->GetID(), 1);
    EXPECT_EQ(parent.GetChild(1)->GetID(), 3);
}

TEST(AnElement, SortByNameComparesBytesCaseSensitively) {
    CMElement parent("Parent");
    for (const char* name : {"b", "板", "a", "B", "Ab", "A"})
        Child(&parent, name);
    parent.SortByName();
    // Byte order puts ASCII capitals before lower-case letters, and the UTF-8 bytes of 板 are above
    // 0x7F, so it sorts last. "A" comes before "Ab" because it is a prefix.
    EXPECT_EQ(ChildNames(parent), (std::vector<std::string>{"A", "Ab", "B", "a", "b", "板"}));
}

TEST(AnElement, AddChildIgnoresAnElementAlreadyThere) {
    CMElement parent("Parent");
    CMElement* child = Child(&parent, "Child");
    // The second AddChild leaves the count at 1, and out-of-range positions return null.
    parent.AddChild(child);
    EXPECT_EQ(parent.GetChildCount(), 1);
    EXPECT_EQ(parent.GetChild(1), nullptr);
    EXPECT_EQ(parent.GetChild(-1), nullptr);
}

TEST(AnElement, DeleteChildRefusesPositionsAndElementsItDoesNotHave) {
    CTestPanel::s_destroyed = 0;
    CMElement parent("Parent");
    CTestPanel* a = Child<CTestPanel>(&parent, "A");
    Child<CTestPanel>(&parent, "B");
    CMElement stranger("Stranger");

    // Valid positions are 0 to count minus 1, so 2 is refused with two children.
    EXPECT_FALSE(parent.DeleteChild(2, TRUE)); // index equal to the count
    EXPECT_FALSE(parent.DeleteChild(-1, TRUE));
    EXPECT_FALSE(parent.DeleteChild(&stranger, TRUE));
    EXPECT_EQ(parent.GetChildCount(), 2);
    EXPECT_EQ(CTestPanel::s_destroyed, 0);

    // Removed without deleting: alive, parent pointer untouched, caller owns it.
    EXPECT_TRUE(parent.DeleteChild(a, FALSE));
    // After a detach without deletion the test owns A, so unique_ptr frees it at the end.
    std::unique_ptr<CTestPanel> keep(a);
    // The detached child still points at its old parent.
    EXPECT_EQ(a->GetParent(), &parent);
    EXPECT_EQ(ChildNames(parent), (std::vector<std::string>{"B"}));

    // With TRUE the element is deleted, which raises the counter to 1.
    EXPECT_TRUE(parent.DeleteChild(0, TRUE));
    EXPECT_EQ(CTestPanel::s_destroyed, 1);
    EXPECT_EQ(parent.GetChildCount(), 0);
}

TEST(AnElement, DestroyingAnElementDestroysItsSubtree) {
    CTestPanel::s_destroyed = 0;
    {
        CMElement root("Root");
        CTestPanel* a = Child<CTestPanel>(&root, "A");
        Child<CTestPanel>(a, "A1");
        Child<CTestPanel>(&root, "B");
        int n = 10;
        // The three descendants A, A1 and B are added to n, so 10 becomes 13. The root itself is
        // not counted.
        root.GetAllChildCount(n);
        EXPECT_EQ(n, 13); // adds to what the caller had
        // DoesChildExist is true for the element itself and for any descendant, and false for an
        // ancestor.
        EXPECT_TRUE(root.DoesChildExist(&root));
        EXPECT_TRUE(root.DoesChildExist(a->GetChild(0)));
        EXPECT_FALSE(a->DoesChildExist(&root));
    }
    // All three panels, grandchild A1 included, were destroyed when root left scope.
    EXPECT_EQ(CTestPanel::s_destroyed, 3);
}

TEST(AnElement, MoveChildReparentsOnlyWhereTheTreeStaysATree) {
    CMElement root("Root");
    CMElement* a = Child(&root, "A");
    CMElement* b = Child(&root, "B");
    CMElement* a1 = Child(a, "A1");
    CMElement* a11 = Child(a1, "A11");

    EXPECT_FALSE(a->MoveChild(&root)); // a root has no parent
    // Every refused move leaves both the parent pointer and the child lists as they were.
    EXPECT_FALSE(root.MoveChild(a));   // already its parent
    EXPECT_FALSE(a11->MoveChild(a));   // would put A below its own descendant
    EXPECT_FALSE(a->MoveChild(a));
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"A", "B"}));

    // The caller becomes the new parent. A1 moves with its subtree, so A11 still reaches the same
    // root.
    EXPECT_TRUE(b->MoveChild(a1));
    EXPECT_EQ(a1->GetParent(), b);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(ChildNames(*b), (std::vector<std::string>{"A1"}));
    EXPECT_EQ(a11->GetRoot(), &root);
}

TEST(AnElement, ReplaceNameReplacesNonOverlappingOccurrences) {
    struct Case {
        const char* name;
        const char* oldText;
        const char* newText;
        int replaced;
        const char* result;
    };
    const Case cases[] = {
        {"Plate-Plate", "Plate", "P", TRUE, "P-P"}, {"aaa", "aa", "b", TRUE, "ba"},
        {"板厚", "板", "Plate", TRUE, "Plate厚"},   {"Plate", "plate", "x", FALSE, "Plate"},
        {"Plate", "", "x", FALSE, "Plate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMElement e(c.name);
        EXPECT_EQ(e.ReplaceName(c.oldText, c.newText), c.replaced);
        EXPECT_EQ(e.GetName().str(), c.result);
    }
}

TEST(AnElement, IsCreatedByNameWithTheDefaults) {
    const CRuntimeClass* cls = CRuntimeClass::FromName("CMElement");
    ASSERT_EQ(cls, RUNTIME_CLASS(CMElement));
    // The schema word has the versionable flag set.
    EXPECT_EQ(cls->m_wSchema, VERSIONABLE_SCHEMA | 101);
    std::unique_ptr<CObject> object(cls->CreateObject());
    auto* e = DYNAMIC_DOWNCAST(CMElement, object.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetName().str(), "");
    EXPECT_EQ(e->GetID(), -1);
    EXPECT_EQ(e->GetParent(), nullptr);
    // An element built with the defaults refuses name edits and deletion.
    EXPECT_FALSE(e->CanEditName());
    EXPECT_FALSE(e->CanDelete());

    const CRuntimeClass* listClass = CRuntimeClass::FromName("CMElementList");
    ASSERT_EQ(listClass, RUNTIME_CLASS(CMElementList));
    // The list class can be created by name but is not serializable.
    EXPECT_FALSE(listClass->IsSerializable());
    std::unique_ptr<CObject> list(listClass->CreateObject());
    EXPECT_NE(DYNAMIC_DOWNCAST(CMElementList, list.get()), nullptr);
}

TEST(AnElementList, InsertBeyondTheEndPadsWithNullSlots) {
    CMElement a("A"), b("B"), c("C");
    // The size argument creates that many null slots.
    CMElementList list(2);
    EXPECT_EQ(list.GetSize(), 2);
    // Inserting at 4 in a list of size 2 pads positions 2 and 3 with nulls, giving size 5.
    list.Insert(4, &a);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"<null>", "<null>", "<null>", "<null>", "A"}));
    list.Insert(0, &b);
    list.Insert(-1, &c); // refused
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"B", "<null>", "<null>", "<null>", "<null>", "A"}));
    // Index and operator[] with a pointer both return its position, or -1 when it is absent.
    EXPECT_EQ(list.Index(&a), 5);
    EXPECT_EQ(list[&c], -1);
    list.SetSize(1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B"}));
}

TEST(AnElementList, AppendReturnsTheOldSizeAndCanAppendItself) {
    CMElement a("A"), b("B");
    CMElementList list;
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    // Append returns the old size, 2, and appending the list to itself copies only the two
    // original entries.
    EXPECT_EQ(list.Append(list), 2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "A", "B"}));
    // Swapping 0 and 3 gives B,B,A,A. Position 4 equals the size, so the second swap does nothing.
    list.Swap(0, 3);
    list.Swap(0, 4); // out of range: nothing
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "B", "A", "A"}));
    // At returns a reference, so a slot can be assigned through it.
    list.At(1) = nullptr;
    EXPECT_EQ(list[1], nullptr);
}

TEST(AnElementList, DeletesOnlyWhenAskedAndEachElementOnce) {
    CTestPanel::s_destroyed = 0;
    auto* a = new CTestPanel("A");
    auto* b = new CTestPanel("B");
    {
        CMElementList list;
        list.Add(a);
        list.Add(b);
        list.Add(a); // held twice
        list.Add(nullptr);
        list.Remove(9, TRUE); // out of range: nothing
        // Removing position 1 drops B without deleting it, leaving A, A and null.
        list.Remove(1, FALSE);
        EXPECT_EQ(CTestPanel::s_destroyed, 0);
        EXPECT_EQ(list.GetSize(), 3);
        // A is held twice but destroyed once, and the null slot is skipped, so the count becomes
        // 1.
        list.Clear(TRUE);
        EXPECT_EQ(list.GetSize(), 0);
        EXPECT_EQ(CTestPanel::s_destroyed, 1);
        // B is still alive here, and the list's destructor leaves it so.
        list.Add(b);
    } // the destructor never deletes
    EXPECT_EQ(CTestPanel::s_destroyed, 1);
    CMElementList owner;
    owner.Add(b);
    // Remove with TRUE deletes B, the second destruction.
    owner.Remove(0, TRUE);
    EXPECT_EQ(CTestPanel::s_destroyed, 2);
}
