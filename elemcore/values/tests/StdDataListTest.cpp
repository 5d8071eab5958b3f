/*
 * Tests the attribute list CQoStdDataList: searching by id from a start index, collecting matches
 * into another list, deleting ranges together with their elements, and its archive form and
 * loading. CCountedStdData's live count shows whether elements were freed. ArchiveBytes spells out
 * the exact bytes expected or fed in. Lists that own their elements are OwnedList, which deletes
 * them at scope end; a plain CQoStdDataList is used where a list only borrows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/CountedStdData.h"
#include "elemcore/values/CQoStdDataList.h"

// The counted attribute's class needs its serial implementation in one file of the test program;
// schema 0 is marked versionable.
IMPLEMENT_SERIAL(CCountedStdData, CQoStdData, VERSIONABLE_SCHEMA | 0)

using testsupport::ArchiveBytes;
using testsupport::LoadFields;
using testsupport::StoreFields;

namespace {

// A list that frees its elements when the test ends, as holders do.
class OwnedList : public CQoStdDataList {
public:
    ~OwnedList() override { DeleteAll(); }
};

// Null slots show as -999 so that a test can tell them from a real id.
std::vector<int> Ids(const CQoStdDataList& list) {
    std::vector<int> ids;
    for (const CQoStdData* data : list)
        ids.push_back(data ? data->GetID() : -999);
    return ids;
}

// Each element is an int attribute whose value is ten times its id.
void FillWithIds(CQoStdDataList& list, std::initializer_list<int> ids) {
    for (int id : ids)
        list.Add(new CQoStdIntData(id, id * 10));
}

// A start past the end gives -1, and a negative start searches from 0, so Find(5, -4) gives 1.
// GetData returns the element at the index Find gives, or null.
TEST(AStdDataList, FindsTheFirstMatchAtOrAfterTheStart) {
    OwnedList list;
    FillWithIds(list, {3, 5, 5});
    const struct {
        int id, start, expected;
    } cases[] = {
        {5, 0, 1}, {5, 2, 2}, {5, 3, -1}, {5, 100, -1}, {5, -4, 1}, {3, 0, 0}, {4, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Find(" << c.id << ", " << c.start << ")");
        EXPECT_EQ(list.Find(c.id, c.start), c.expected);
        EXPECT_EQ(list.GetData(c.id, c.start), c.expected < 0 ? nullptr : list[c.expected]);
    }
}

// SetSize leaves two null slots before the appended element, and the search skips them; a null
// slot never matches id 0.
TEST(AStdDataList, SkipsNullSlotsWhenSearching) {
    OwnedList list;
    list.SetSize(2);
    FillWithIds(list, {5});
    EXPECT_EQ(list.Find(5, 0), 2);
    EXPECT_EQ(list.Find(0, 0), -1);
}

// Matches are appended after what `out` already holds, and the result is its new size, 1 + 3 = 4.
// A null target, or the list itself, gives -1 and changes nothing.
TEST(AStdDataList, CollectsEveryMatchIntoABorrowingList) {
    OwnedList list;
    FillWithIds(list, {5, 3, 5, 5});
    CQoStdDataList out;
    out.Add(list[1]);
    EXPECT_EQ(list.GetDataList(5, &out), 4);
    EXPECT_EQ(Ids(out), (std::vector<int>{3, 5, 5, 5}));
    EXPECT_EQ(out[1], list[0]);
    EXPECT_EQ(out[3], list[3]);
    EXPECT_EQ(list.GetDataList(5, nullptr), -1);
    EXPECT_EQ(list.GetDataList(5, &list), -1);
    EXPECT_EQ(list.GetSize(), 4);
}

// The range is clipped to the end, and a start outside the list or a zero count deletes nothing.
// After each call the live count must equal the number of ids left.
TEST(AStdDataList, DeletesARangeAndClosesTheGap) {
    const struct {
        const char* name;
        int start, count;
        std::vector<int> left;
    } cases[] = {
        {"middle", 1, 2, {0, 3, 4}},
        {"clipped at the end", 3, 10, {0, 1, 2}},
        {"start past the end", 5, 1, {0, 1, 2, 3, 4}},
        {"negative start", -1, 2, {0, 1, 2, 3, 4}},
        {"no count", 0, 0, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCountedStdData::s_live = 0;
        {
            OwnedList list;
            for (int id = 0; id < 5; ++id)
                list.Add(new CCountedStdData(id));
            list.DeleteAt(c.start, c.count);
            EXPECT_EQ(Ids(list), c.left);
            EXPECT_EQ(CCountedStdData::s_live, int(c.left.size())) << "deleted, not dropped";
        }
        EXPECT_EQ(CCountedStdData::s_live, 0);
    }
}

// Null slots are passed over, and the list is left empty.
TEST(AStdDataList, DeleteAllFreesEveryElementAndSkipsNulls) {
    CCountedStdData::s_live = 0;
    CQoStdDataList list;
    list.Add(new CCountedStdData(1));
    list.Add(nullptr);
    list.Add(new CCountedStdData(2));
    list.DeleteAll();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(CCountedStdData::s_live, 0);
}

// The bytes are a reserved 0, the count 3, then one object reference per element. The first int
// attribute brings a new-class tag followed by its id and value. The second refers back to class 1
// by 0x8001. The pointer attribute writes its tag and no fields.
TEST(AStdDataList, IsWrittenAsAReservedByteACountAndOneReferencePerElement) {
    OwnedList list;
    list.Add(new CQoStdIntData(3, 30));
    list.Add(new CQoStdIntData(5, 50));
    list.Add(new CQoStdIntPtrData(4, nullptr));
    const std::vector<BYTE> expected = ArchiveBytes()
                                           .U8(0)
                                           .I32(3)
                                           .NewClass(0, "CQoStdIntData")
                                           .I32(3)
                                           .I32(30)
                                           .U16(0x8001) // class 1 again
                                           .I32(5)
                                           .I32(50)
                                           .NewClass(0, "CQoStdIntPtrData")
                                           .get();
    EXPECT_EQ(StoreFields(list), expected);
}

// A pointer member is not stored, so its element comes back with id 0 and a null pointer. The
// other elements keep their id, value and class.
TEST(AStdDataList, RoundTripsEveryElementAndLoadsPointerMembersEmpty) {
    int target = 1;
    OwnedList list;
    list.Add(new CQoStdDoubleData(7, 2.5));
    list.Add(new CQoStdIntPtrData(4, &target));
    list.Add(new CQoStdStringData(7, "x"));
    list.Add(new CQoStdDoubleData(8, -1.0));

    OwnedList back;
    LoadFields(back, StoreFields(list));
    ASSERT_EQ(back.GetSize(), 4);
    EXPECT_EQ(Ids(back), (std::vector<int>{7, 0, 7, 8}));
    ASSERT_TRUE(back[1]->IsKindOf(RUNTIME_CLASS(CQoStdIntPtrData)));
    int* pointer = &target;
    back[1]->GetValue(pointer);
    EXPECT_EQ(pointer, nullptr);
    double value = 0;
    back[3]->GetValue(value);
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(back[3]->GetRuntimeClass(), RUNTIME_CLASS(CQoStdDoubleData));
}

// Loaded elements go before those already held, giving {1, 2, 8, 9}, and the held ones stay alive.
TEST(AStdDataList, LoadsInFrontOfTheElementsItHeld) {
    OwnedList stored;
    FillWithIds(stored, {1, 2});
    CCountedStdData::s_live = 0;
    {
        OwnedList list;
        list.Add(new CCountedStdData(8));
        list.Add(new CCountedStdData(9));
        LoadFields(list, StoreFields(stored));
        EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 8, 9}));
        EXPECT_EQ(CCountedStdData::s_live, 2);
    }
    EXPECT_EQ(CCountedStdData::s_live, 0);
}

// The archive maps each stored object to one loaded object, so a pointer to another element
// resolves to that loaded element.
TEST(AStdDataList, KeepsAnObjectReferenceToAnotherElementShared) {
    OwnedList list;
    auto* target = new CQoStdIntData(1, 10);
    list.Add(target);
    list.Add(new CQoStdObjectPtrData(2, target));

    OwnedList back;
    LoadFields(back, StoreFields(list));
    ASSERT_EQ(back.GetSize(), 2);
    CObject* object = nullptr;
    back[1]->GetValue(object);
    EXPECT_EQ(object, back[0]) << "the reference points at the loaded element, not a copy";
}

// `counted` holds two counted attributes, ids 1 and 2, the second using the class back-reference.
// Each case must fail with its cause while the list still holds only `held`. The live count of 1
// shows that the elements read before the failure were deleted.
TEST(AStdDataList, RejectsMalformedDataAndKeepsWhatItHeld) {
    const std::vector<BYTE> counted =
        ArchiveBytes().NewClass(0, "CCountedStdData").I32(1).U16(0x8001).I32(2).get();
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        CArchiveException::Cause cause;
    } cases[] = {
        {"count beyond the data", ArchiveBytes().U8(0).I32(1000000).get(),
         CArchiveException::endOfFile},
        {"negative count", ArchiveBytes().U8(0).I32(-1).get(), CArchiveException::genericException},
        {"elements cut short", ArchiveBytes().U8(0).I32(3).Append(counted).U16(0x8001).U8(7).get(),
         CArchiveException::endOfFile},
        {"one element twice",
         ArchiveBytes().U8(0).I32(3).Append(counted).U16(2).get(), // object 2 again
         CArchiveException::badIndex},
        {"an element that is not an attribute",
         ArchiveBytes()
             .U8(0)
             .I32(3)
             .Append(counted)
             .NewClass(101, "CMElement")
             .Element("e", 0, 0)
             .get(),
         CArchiveException::badClass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCountedStdData::s_live = 0;
        OwnedList list;
        auto* held = new CCountedStdData(42);
        list.Add(held);
        try {
            LoadFields(list, c.bytes);
            ADD_FAILURE() << "loading succeeded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
        EXPECT_EQ(list.GetSize(), 1);
        EXPECT_EQ(list[0], held);
        EXPECT_EQ(CCountedStdData::s_live, 1) << "what was read is freed";
    }
}

} // namespace
