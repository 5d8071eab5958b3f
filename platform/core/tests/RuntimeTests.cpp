/*
 * Exercises the runtime-class layer. DECLARE/IMPLEMENT_DYNAMIC gives a class a CRuntimeClass
 * record linked to its base, and the DYNCREATE pair adds a factory so CRuntimeClass::FromName can
 * find the class and build it. Lookups go through a registry that CRuntimeClassRegistration
 * objects add to and remove from during their lifetime. A record marked as the program's wins;
 * otherwise the first one registered wins, and the registry is also hit from several threads at
 * once. The remaining tests pin CArray's growth policy and editing, CStringList's position-based
 * walking, CTime's local-field construction and formatting, and the exception types with their
 * throw helpers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/CArray.h"
#include "platform/core/CObject.h"
#include "platform/core/CStringList.h"
#include "platform/core/CTime.h"
#include "platform/core/Exceptions.h"

// Declared only as dynamic, so it knows its base but has no factory, and FromName is expected not
// to return it.
class RtBase : public CObject {
    DECLARE_DYNAMIC(RtBase)
};
IMPLEMENT_DYNAMIC(RtBase, CObject)

class RtMade : public RtBase {
    // The DYNCREATE pair gives RtMade a factory and makes it findable by name.
    DECLARE_DYNCREATE(RtMade)
};
IMPLEMENT_DYNCREATE(RtMade, RtBase)

// ------------------------------------------------------------ runtime classes

TEST(ARuntimeClass, KnowsItsBasesAndCreatesByName) {
    RtMade made;
    EXPECT_TRUE(made.IsKindOf(RUNTIME_CLASS(RtBase)));
    EXPECT_TRUE(made.IsKindOf(RUNTIME_CLASS(CObject)));
    // Derivation is one-way: a base is not derived from its own subclass.
    EXPECT_FALSE(RUNTIME_CLASS(RtBase)->IsDerivedFrom(RUNTIME_CLASS(RtMade)));
    // When the object's runtime class derives from the target class, DYNAMIC_DOWNCAST yields the
    // same address.
    EXPECT_EQ(DYNAMIC_DOWNCAST(RtBase, static_cast<CObject*>(&made)), &made);
    EXPECT_EQ(made.GetRuntimeClass()->GetBaseClass(), RUNTIME_CLASS(RtBase));

    const CRuntimeClass* cls = CRuntimeClass::FromName("RtMade");
    ASSERT_EQ(cls, RUNTIME_CLASS(RtMade));
    // CreateObject returns a new heap object, and unique_ptr deletes it at the end of the test.
    std::unique_ptr<CObject> obj(cls->CreateObject());
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(RtMade)));

    EXPECT_EQ(CRuntimeClass::FromName("rtmade"), nullptr); // exact case
    EXPECT_EQ(CRuntimeClass::FromName("RtBase"), nullptr); // not creatable
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(RtBase)->CreateObject(), nullptr);
}

namespace {
CObject* MakeNothing() {
    return nullptr;
}
// The three records share one name and differ only in their third field, so the registry's
// ordering alone decides which one FromName returns.
const CRuntimeClass libraryA = {"RtShared", 8, 1, MakeNothing, nullptr};
const CRuntimeClass libraryB = {"RtShared", 8, 2, MakeNothing, nullptr};
const CRuntimeClass program = {"RtShared", 8, 3, MakeNothing, nullptr};
} // namespace

TEST(ARuntimeClass, PrefersTheProgramThenTheFirstLoadedLibrary) {
    {
        // Each registration lasts as long as its object. Because a is registered before b, a wins
        // as the first loaded.
        CRuntimeClassRegistration a(&libraryA);
        CRuntimeClassRegistration b(&libraryB);
        EXPECT_EQ(CRuntimeClass::FromName("RtShared"), &libraryA);
        {
            // The second argument marks this record as the program's, so it outranks both library
            // records while p lives.
            CRuntimeClassRegistration p(&program, true);
            EXPECT_EQ(CRuntimeClass::FromName("RtShared"), &program);
        }
        EXPECT_EQ(CRuntimeClass::FromName("RtShared"), &libraryA);
    }
    // Once both registrations are destroyed, no record with this name remains.
    EXPECT_EQ(CRuntimeClass::FromName("RtShared"), nullptr); // gone with its library
}

TEST(ARuntimeClass, RegistryStandsConcurrentLookupsAndRegistrations) {
    std::vector<std::thread> threads;
    threads.reserve(4);
    // Thread 0 repeatedly registers and unregisters libraryB while threads 1 to 3 look up RtMade,
    // which must stay found throughout.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                if (t == 0) {
                    CRuntimeClassRegistration r(&libraryB);
                } else {
                    EXPECT_EQ(CRuntimeClass::FromName("RtMade"), RUNTIME_CLASS(RtMade));
                }
            }
        });
    for (auto& th : threads)
        th.join();
}

// ------------------------------------------------------------ CArray

TEST(AnArray, GrowsByAnEighthOfItsSizeClampedToFourAndTenTwentyFour) {
    // Once a size passes the capacity, the steps expect growth to max(request, size +
    // clamp(size/8, 4, 1024)). For example, at size 40 a request for 41 gives 40 + 5 = 45.
    CArray<int, int> a;
    struct Step {
        int newSize;
        int capacity;
    } steps[] = {
        {1, 4},                         // 0 + max(0/8, 4)
        {4, 4},                         // fits
        {5, 8},                         // 4 + 4
        {9, 12},                        // size 8: 8/8 = 1, clamped to 4
        {40, 40},                       // the request is larger
        {41, 45},                       // 40/8 = 5
        {10000, 10000}, {10001, 11024}, // 10000/8 = 1250, clamped to 1024
        {3, 11024},                     // shrinking keeps the capacity
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.newSize);
        a.SetSize(s.newSize);
        EXPECT_EQ(a.GetSize(), s.newSize);
        EXPECT_EQ(a.GetCapacity(), s.capacity);
    }
    // FreeExtra trims the capacity down to the current size, 3.
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 3);
    // With an explicit grow-by of 100, adding a fourth element past capacity 3 gives 3 + 100 = 103
    // instead of the eighth rule.
    a.SetSize(3, 100); // an explicit step replaces the policy
    a.Add(1);
    EXPECT_EQ(a.GetCapacity(), 103);
    a.FreeExtra(); // keeps the step
    // FreeExtra trims the capacity to size 4 but keeps the grow-by, so the next Add reaches 4 +
    // 100 = 104.
    EXPECT_EQ(a.GetCapacity(), 4);
    a.Add(2);
    EXPECT_EQ(a.GetCapacity(), 104);
}

TEST(AnArray, InsertsRemovesAndValueInitialises) {
    CArray<CString> a;
    a.Add("a");
    a.Add("c");
    a.InsertAt(1, "b");
    a.InsertAt(5, "f"); // past the end: the gap is filled with empty strings
    ASSERT_EQ(a.GetSize(), 6);
    EXPECT_STREQ(a[1], "b");
    EXPECT_TRUE(a[3].IsEmpty());
    EXPECT_STREQ(a[5], "f");
    // The array is a, b, c, "", "", f, so removing two elements at index 1 leaves a, "", "", f.
    a.RemoveAt(1, 2);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_STREQ(a[0], "a");
    EXPECT_TRUE(a[1].IsEmpty());
    a.SetAtGrow(10, a[0]); // the value lives in the array that grows
    EXPECT_STREQ(a[10], "a");
    // Add receives a reference into the array itself. The expected result requires the value to
    // survive any reallocation that growth causes.
    a.Add(a[10]);
    EXPECT_STREQ(a[11], "a");
    CArray<CString> b(a);
    EXPECT_EQ(b.GetSize(), 12);
    // Appending an array to itself doubles it, from 12 to 24.
    b.Append(b);
    EXPECT_EQ(b.GetSize(), 24);

    CTypedPtrArray<int> p;
    int x = 0;
    // New slots are value-initialised, so the pointers start as nullptr.
    p.SetSize(3);
    EXPECT_EQ(p[2], nullptr);
    p.SetAt(1, &x);
    // Find returns the index of the matching pointer.
    EXPECT_EQ(p.Find(&x), 1);
}

// ------------------------------------------------------------ CStringList

TEST(AStringList, WalksAndEditsByPosition) {
    // Builds a, b, c, d, e from every insert form. AddHead and AddTail return the new node's
    // POSITION, which is kept for later edits.
    CStringList list;
    list.AddTail("b");
    POSITION a = list.AddHead("a");
    POSITION d = list.AddTail("d");
    list.InsertBefore(d, "c");
    list.InsertAfter(d, "e");
    std::string walked;
    // GetNext returns the element at pos and advances pos, which becomes null after the tail.
    // GetPrev walks the same way backwards.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        walked += list.GetNext(pos).str();
    EXPECT_EQ(walked, "abcde");
    walked.clear();
    for (POSITION pos = list.GetTailPosition(); pos;)
        walked += list.GetPrev(pos).str();
    EXPECT_EQ(walked, "edcba");

    EXPECT_EQ(list.Find("c"), list.FindIndex(2));
    // The search starts after the given position, so starting from a, the head, finds nothing.
    EXPECT_EQ(list.Find("a", a), nullptr);
    EXPECT_EQ(list.Find("zz"), nullptr);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    // Removing d leaves a, b, c, e.
    list.RemoveAt(d);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_STREQ(list.GetAt(a), "a"); // other positions stay valid
    list.SetAt(a, "A");
    EXPECT_STREQ(list.RemoveHead(), "A");
    EXPECT_STREQ(list.RemoveTail(), "e");
    // Removing head and tail leaves b and c, and appending the list to itself copies those two
    // once, giving four.
    list.AddTail(list);
    EXPECT_EQ(list.GetCount(), 4);
}

// ------------------------------------------------------------ CTime

TEST(ATime, BuildsFromLocalFieldsAndFormats) {
    // The fields are read as local time, and each getter must return them unchanged.
    CTime t(2024, 2, 29, 13, 5, 9);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 5);
    EXPECT_EQ(t.GetSecond(), 9);
    EXPECT_STREQ(t.Format("%Y/%m/%d %H:%M:%S"), "2024/02/29 13:05:09");
    // A fixed past moment must compare below the current time.
    EXPECT_LT(t, CTime::GetCurrentTime());
}

// ------------------------------------------------------------ exceptions

TEST(AnException, CarriesItsDetails) {
    try {
        // The dispatch exception keeps its code, description and help context, and what() returns
        // the description.
        AfxThrowOleDispatchException(7, "bad argument", 42);
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 7);
        EXPECT_STREQ(e.m_strDescription, "bad argument");
        EXPECT_EQ(e.m_dwHelpContext, 42u);
        EXPECT_STREQ(e.what(), "bad argument");
    }
    try {
        // For this exception, what() gives a fixed prefix followed by the code in hexadecimal.
        AfxThrowOleException(0x80004005L);
    } catch (const COleException& e) {
        EXPECT_EQ(e.m_sc, 0x80004005L);
        EXPECT_STREQ(e.what(), "automation error 0x80004005");
    }
    EXPECT_THROW(AfxThrowUserException(), CUserException);
    CString m;
    // A user exception carries no message, so GetErrorMessage returns false.
    EXPECT_FALSE(CUserException().GetErrorMessage(m));
    // OsErrorToCause maps errno values onto CFileException causes; here ENOENT becomes
    // fileNotFound.
    EXPECT_EQ(CFileException::OsErrorToCause(ENOENT), CFileException::fileNotFound);
}
