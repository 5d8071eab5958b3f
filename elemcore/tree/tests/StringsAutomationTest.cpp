// The subsystem table and the string list as automation clients see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elemcore/testsupport/AutomationCalls.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "elemcore/tree/CQoStringList.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/automation/OleObjectFactory.h"

using testsupport::ArgList;
using testsupport::Call;
using testsupport::DescribeScalar;
using testsupport::Driver;
using testsupport::FailureOf;
using testsupport::Kind;
using testsupport::Names;

namespace {

// One automation call and its outcome: result is the return value as DescribeScalar renders it,
// empty when the member returns nothing, and contentsAfter is the comma-joined names expected
// afterwards.
struct Case {
    const char* member;
    Kind kind;
    ArgList args;
    const char* result;
    const char* contentsAfter; // null: unchanged
};

// Short aliases keep each case table entry on one line.
const Kind get = Kind::get, put = Kind::put, call = Kind::method;

// The two messages differ only in the argument number they name, which lets a test tell which
// argument was refused.
const char* const kBadIndex1 = "引数 1 のインデックスが範囲外か、その位置に対象がありません。";
const char* const kBadIndex2 = "引数 2 のインデックスが範囲外か、その位置に対象がありません。";

} // namespace

TEST(ASubsystemTable, AnswersItsMembersByName) {
    // Every case starts from C,B,A with zero-based positions: Item 1 is B, putting at 2 replaces
    // A, and Index of A is 2. An empty string is added as a real entry, giving a trailing empty
    // name. Delete matches case-sensitively, so "b" changes nothing. Swapping 0 and 2 and sorting
    // both yield A,B,C.
    const Case cases[] = {
        {"Count", get, {}, "3", nullptr},
        {"Item", get, {COleVariant(1L)}, "B", nullptr},
        {"Item", put, {COleVariant(2L), COleVariant("板")}, "", "C,B,板"},
        {"Add", call, {COleVariant("D")}, "", "C,B,A,D"},
        {"Add", call, {COleVariant("")}, "", "C,B,A,"},
        {"Delete", call, {COleVariant("B")}, "", "C,A"},
        {"Delete", call, {COleVariant("b")}, "", nullptr},
        {"DeleteAt", call, {COleVariant(0L)}, "", "B,A"},
        {"DeleteAll", call, {}, "", ""},
        {"Index", call, {COleVariant("A")}, "2", nullptr},
        {"Index", call, {COleVariant("a")}, "-1", nullptr},
        {"Swap", call, {COleVariant(0L), COleVariant(2L)}, "", "A,B,C"},
        {"Sort", call, {}, "", "A,B,C"},
    };
    for (const Case& c : cases) {
        // The case number is the element's offset in the array, so a failure names the exact row.
        SCOPED_TRACE(std::string(c.member) + " case " + std::to_string(&c - cases));
        CQoSubsystemTable table;
        for (const char* name : {"C", "B", "A"})
            table.Add(name);
        // A fresh table per case keeps every row independent of the ones before it.
        CDispatch driver = Driver(table);
        // The snapshot is the expected contents when a row gives no contentsAfter.
        const std::string before = Names(table);
        EXPECT_EQ(DescribeScalar(Call(driver, c.member, c.kind, c.args)), c.result);
        EXPECT_EQ(Names(table), c.contentsAfter ? c.contentsAfter : before);
    }
}

TEST(AStringList, AnswersItsMembersByName) {
    struct ListCase {
        Case call;
        unsigned posBefore;
        unsigned posAfter;
    };
    // Every row starts from red,green,blue with the cursor at posBefore. Pos may be set to the
    // count, 3, and DeleteAt at the count deletes nothing. SeekTo from 0 finds "ee" in green and
    // leaves the cursor on it; from 2 it fails and leaves the cursor at the count. Editing members
    // never move the cursor.
    const ListCase cases[] = {
        {{"Pos", get, {}, "1", nullptr}, 1, 1},
        {{"Pos", put, {COleVariant(3L)}, "", nullptr}, 0, 3}, // the count is a valid cursor
        {{"Count", get, {}, "3", nullptr}, 0, 0},
        {{"Add", call, {COleVariant("white")}, "", "red,green,blue,white"}, 0, 0},
        {{"Delete", call, {COleVariant("green")}, "", "red,blue"}, 0, 0},
        {{"DeleteAt", call, {COleVariant(0L)}, "", "green,blue"}, 0, 0},
        {{"DeleteAt", call, {COleVariant(3L)}, "", nullptr}, 0, 0}, // the count deletes nothing
        {{"DeleteAll", call, {}, "", ""}, 0, 0},
        {{"SeekToBegin", call, {}, "", nullptr}, 2, 0},
        {{"SeekTo", call, {COleVariant("ee")}, "true", nullptr}, 0, 1},
        {{"SeekTo", call, {COleVariant("ee")}, "false", nullptr}, 2, 3},
        {{"At", get, {COleVariant(2L)}, "blue", nullptr}, 0, 0},
        {{"At", put, {COleVariant(0L), COleVariant("赤")}, "", "赤,green,blue"}, 0, 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.call.member) + " case " + std::to_string(&c - cases));
        CQoStringList list;
        for (const char* s : {"red", "green", "blue"})
            list.Add(s);
        // The cursor is set through the C++ API before the driver exists, so the row tests only
        // the call's own effect.
        list.Seek(c.posBefore);
        CDispatch driver = Driver(list);
        const std::string before = Names(list);
        EXPECT_EQ(DescribeScalar(Call(driver, c.call.member, c.call.kind, c.call.args)),
                  c.call.result);
        EXPECT_EQ(Names(list), c.call.contentsAfter ? c.call.contentsAfter : before);
        // The cursor is checked after every row, so members that do not navigate must leave it
        // where it was.
        EXPECT_EQ(list.GetCurPos(), c.posAfter);
    }
}

TEST(AStringList, HandsTheNextStringBackThroughAReference) {
    CQoStringList list;
    list.Add("red");
    list.Add("緑");
    list.Seek(1);
    CDispatch driver = Driver(list);

    // A referenced string, and a reference to a variant holding a number.
    BSTR text = AfxAllocBSTR("old");
    // A VT_BYREF | VT_BSTR argument points at the caller's BSTR, and the call puts the next string
    // there.
    VARIANT byString{};
    byString.vt = VT_BYREF | VT_BSTR;
    byString.pbstrVal = &text;
    CDispParams args(1);
    args.SetArg(0, VT_VARIANT, &byString);
    EXPECT_TRUE(driver.CallMethodBool("GetString", &args));
    EXPECT_EQ(AfxBSTRToString(text), "緑");
    EXPECT_EQ(list.GetCurPos(), 2u);

    // A by-reference VARIANT holding a number shows that a failed read leaves the held value and
    // its type as they were, and a successful one replaces it with a string.
    COleVariant held(5L);
    VARIANT byVariant{};
    byVariant.vt = VT_BYREF | VT_VARIANT;
    byVariant.pvarVal = &held;
    args.SetArg(0, VT_VARIANT, &byVariant);
    EXPECT_FALSE(driver.CallMethodBool("GetString", &args)) << "past the end";
    EXPECT_EQ(held.vt, VT_I4) << "left alone on FALSE";
    list.SeekToBegin();
    EXPECT_TRUE(driver.CallMethodBool("GetString", &args));
    EXPECT_EQ(DescribeScalar(held), "red");
    // text now holds the string GetString put there, so this frees that one.
    SysFreeString(text);

    // A string passed by value cannot receive anything: refused, cursor kept.
    args.SetString(0, "by value");
    // Error code 5 with the type message comes back, and the cursor stays at 1, where the earlier
    // successful read left it.
    auto failure = FailureOf([&] { driver.CallMethodBool("GetString", &args); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, 5);
    EXPECT_EQ(failure->description, "引数 1 の型が正しくありません。");
    EXPECT_EQ(list.GetCurPos(), 1u);
}

TEST(TheStringClasses, RefuseIndicesOutOfRangeWithTheArgumentsPosition) {
    struct ErrorCase {
        bool table; // else the string list
        const char* member;
        Kind kind;
        ArgList args;
        const char* description;
    };
    // Index errors carry code 3 and name the offending argument. The table rejects 3 as an index
    // outright, while the list accepts 3 as a cursor and as a no-op DeleteAt but rejects 4. Swap
    // reports whichever argument is out of range: (0, 3) names argument 2 and (-1, 0) names
    // argument 1.
    const ErrorCase cases[] = {
        {true, "Item", get, {COleVariant(3L)}, kBadIndex1},
        {true, "Item", put, {COleVariant(-1L), COleVariant("X")}, kBadIndex1},
        {true, "DeleteAt", call, {COleVariant(3L)}, kBadIndex1},
        {true, "Swap", call, {COleVariant(0L), COleVariant(3L)}, kBadIndex2},
        {true, "Swap", call, {COleVariant(-1L), COleVariant(0L)}, kBadIndex1},
        {false, "Pos", put, {COleVariant(4L)}, kBadIndex1},
        {false, "Pos", put, {COleVariant(-1L)}, kBadIndex1},
        {false, "DeleteAt", call, {COleVariant(4L)}, kBadIndex1},
        {false, "At", get, {COleVariant(3L)}, kBadIndex1},
        {false, "At", put, {COleVariant(-1L), COleVariant("X")}, kBadIndex1},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " case " + std::to_string(&c - cases));
        CQoSubsystemTable table;
        CQoStringList list;
        for (const char* s : {"A", "B", "C"}) {
            table.Add(s);
            list.Add(s);
        }
        CDispatch driver = c.table ? Driver(table) : Driver(list);
        auto failure = FailureOf([&] { Call(driver, c.member, c.kind, c.args); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, 3);
        EXPECT_EQ(failure->description, c.description);
        // A refused call must leave both objects' contents and the list's cursor unchanged.
        EXPECT_EQ(Names(table), "A,B,C");
        EXPECT_EQ(Names(list), "A,B,C");
        EXPECT_EQ(list.GetCurPos(), 0u);
    }
}

TEST(TheStringClasses, AreCreatedByTheirAutomationClassNamesAndGoWithTheirRelease) {
    struct Case {
        const char* progId;
        CLSID clsid;
        const char* className;
    };
    const Case cases[] = {
        {"ElemCore.SubsystemTable", GuidLiteral("{8F43A840-C9E3-4227-B23E-87806DA36B59}"),
         "CQoSubsystemTable"},
        {"ElemCore.StringList", GuidLiteral("{BEDEE646-E432-4536-AA43-8C0D3B6A7481}"),
         "CQoStringList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        IDispatch* byName = nullptr;
        ASSERT_EQ(AfxCreateObjectByName(c.progId, &byName), S_OK);
        CCmdTarget* object = CCmdTarget::FromIDispatch(byName);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, c.className);
        {
            CDispatch driver(byName, FALSE);
            CDispParams name(1);
            name.SetString(0, "Panel");
            driver.CallMethod("Add", &name);
            EXPECT_EQ(driver.GetPropertyI4("Count"), 1);
        }
        // Release must return zero here: the reference handed out at creation was the object's
        // last.
        EXPECT_EQ(byName->Release(), 0u); // gone with its strings (the sanitizer sees leaks)

        // Creation by class id must yield the same runtime class as creation by name.
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectCreatedById(c.clsid, CLSCTX_ALL, c.className));
    }
}

TEST(TheStringInterfaces, GiveTheirMembersTheirIdsInOrder) {
    // Verify returns an empty string when the dispatch map is consistent, and otherwise a
    // description of the problem.
    EXPECT_EQ(CQoSubsystemTable::GetThisDispatchMap().Verify(), "");
    EXPECT_EQ(CQoStringList::GetThisDispatchMap().Verify(), "");
    CQoSubsystemTable table;
    CDispatch tableDriver = Driver(table);
    // The expected order pins the dispatch ids, so reordering the map's entries fails here.
    testsupport::ExpectIdsInOrder(tableDriver, {"Count", "Item", "Add", "Delete", "DeleteAt",
                                                "DeleteAll", "Index", "Swap", "Sort"});
    CQoStringList list;
    CDispatch listDriver = Driver(list);
    testsupport::ExpectIdsInOrder(listDriver,
                                  {"Pos", "Count", "Add", "Delete", "DeleteAt", "DeleteAll",
                                   "SeekToBegin", "SeekTo", "GetString", "At"});
    // Each class must answer a query for its own interface id.
    ASSERT_NO_FATAL_FAILURE(
        testsupport::ExpectInterface(table, GuidLiteral("{AA26FF3D-55E2-4BD4-B227-CADFA7FF5D31}")));
    ASSERT_NO_FATAL_FAILURE(
        testsupport::ExpectInterface(list, GuidLiteral("{DC4F8652-230C-4492-B180-BD154A15C448}")));
}
