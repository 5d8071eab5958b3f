// Table data and data sets as automation clients see them: their members
// after the element's, called by name, with their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoTableData.h"
#include "elemcore/testsupport/AutomationCalls.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/CTime.h"

using namespace testsupport;

namespace {

// A table whose answers tell which position was asked for.
class CCellTable : public CQoTableData {
public:
    // Row count is page·10 + 1 and column count page·10 + 2: page 3 answers 31 and 32, and page 0
    // answers 1 and 2.
    int GetTableRowCount(unsigned page) const override { return static_cast<int>(page) * 10 + 1; }
    int GetTableColCount(unsigned page) const override { return static_cast<int>(page) * 10 + 2; }
    int GetTableFreqCount() const override { return 4; }
    CString GetFreqIndicator(unsigned page) override {
        CString text;
        // Page 3 reads "300 Hz", so the returned text shows which page was asked for.
        text.Format("%u Hz", page * 100);
        return text;
    }
    CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) override {
        CString text;
        // The cell text echoes all four arguments, so a test reads which defaults automation
        // filled in. For example, "1/2/0/0" means page and digits both defaulted to 0.
        text.Format("%u/%u/%u/%u", row, col, page, digits);
        return text;
    }
    unsigned long GetTableCellColor(unsigned row, unsigned col, unsigned page) const override {
        // 0xFF000000 + 100·row + 10·col + page. Row 1, col 2, page 3 gives 0xFF00007B, which as a
        // signed 32-bit value is -16777093.
        return 0xFF000000ul + row * 100ul + col * 10ul + page;
    }
};

// A data set whose connection info says: A to B connected (bit 0) and A to C
// connected the other way (bit 4), in every band.
class CLinkedData : public CQoData {
public:
    using CQoData::CQoData;
    // With fewer than three subsystems it returns 0 and leaves the info untouched. Otherwise
    // ConnectionAt(0, 1) is A to B and ConnectionAt(0, 2) is A to C, set in every band.
    int UpdateConnectionInfo() override {
        if (GetConnectionSize() < 3)
            return 0;
        for (unsigned band = 0; band < GetConnectionBandCount(); ++band) {
            ConnectionAt(0, 1, band) = 0x01;
            ConnectionAt(0, 2, band) = 0x10;
        }
        return 1;
    }
};

// A data set that has lost its subsystem table.
class CTablelessData : public CQoData {
public:
    // Deletes the table the base constructor made and nulls the pointer, so the automation members
    // face a data set with no table.
    CTablelessData() {
        delete m_pSubsystemTable;
        m_pSubsystemTable = nullptr;
    }
};

// Renders a returned VARIANT as comparable text. Shorts and doubles become numbers, using %g so
// that 8000 prints as "8000". A dispatch becomes "object" or "null", a string array becomes
// "[lower:name,…]", and anything else goes to DescribeScalar.
std::string Describe(const VARIANT& v) {
    char number[64];
    switch (v.vt) {
    case VT_I2:
        return std::to_string(v.iVal);
    case VT_R8:
        std::snprintf(number, sizeof number, "%g", v.dblVal);
        return number;
    case VT_DISPATCH:
        return v.pdispVal ? "object" : "null";
    case VT_ARRAY | VT_BSTR: {
        // If the bound calls leave these unchanged, upper stays below lower and the loop adds no
        // names.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(v.parray, 1, &lower);
        SafeArrayGetUBound(v.parray, 1, &upper);
        std::string text = "[" + std::to_string(lower) + ":";
        for (LONG i = lower; i <= upper; ++i) {
            BSTR name = nullptr;
            SafeArrayGetElement(v.parray, &i, &name);
            text += (i > lower ? "," : "") + AfxBSTRToString(name).str();
            // SafeArrayGetElement hands back a copy of the BSTR, which the caller must free.
            SysFreeString(name);
        }
        return text + "]";
    }
    default:
        return DescribeScalar(v);
    }
}

// One-third octaves from 100 Hz to 8 kHz (20 bands), subsystems A, B, C.
template <class Data = CQoData> void Fill(Data& data) {
    data.SetName("Set");
    // Domain type 0 from 100 to 8000 Hz gives the 20 bands the tests expect: Freq 0 is 100 and
    // Freq 19 is 8000.
    data.SetFreqInfo(0, 100.0, 8000.0);
    for (const char* name : {"A", "B", "C"})
        data.GetSubsystemTable()->Add(name);
}

struct Case {
    const char* member;
    Kind kind;
    ArgList args;
    const char* result;
};

// Short aliases, so each case reads as member, kind, arguments, result.
const Kind get = Kind::get, put = Kind::put, call = Kind::method;

struct ErrorCase {
    const char* member;
    Kind kind;
    ArgList args;
    WORD code;
    const char* description;
};

void ExpectErrors(CDispatch& driver, const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        // `&c - cases.data()` is the case's position in the list, shown with any failure.
        SCOPED_TRACE(std::string(c.member) + " case " + std::to_string(&c - cases.data()));
        // FailureOf yields the error raised by the call, or nothing when the call succeeds. A call
        // that succeeds fails the case.
        auto failure = FailureOf([&] { Call(driver, c.member, c.kind, c.args); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, c.code);
        EXPECT_EQ(failure->description, c.description);
    }
}

// Expected error descriptions, one per argument position 1 to 4, compared verbatim.
const char* const kBadIndex1 = "引数 1 のインデックスが範囲外か、その位置に対象がありません。";
const char* const kBadIndex2 = "引数 2 のインデックスが範囲外か、その位置に対象がありません。";
const char* const kBadIndex3 = "引数 3 のインデックスが範囲外か、その位置に対象がありません。";
const char* const kBadIndex4 = "引数 4 のインデックスが範囲外か、その位置に対象がありません。";
const char* const kBadType1 = "引数 1 の型が正しくありません。";
const char* const kBadType3 = "引数 3 の型が正しくありません。";
const char* const kBadType4 = "引数 4 の型が正しくありません。";

} // namespace

TEST(ATableDataThroughAutomation, AnswersWithTheTableOfItsPositions) {
    CCellTable table;
    CDispatch driver = Driver(table);
    const std::vector<Case> cases = {
        {"TableDataType", get, {}, "0"},
        {"TableIndexCount", get, {}, "4"},
        {"TableRowCount", get, {}, "1"}, // page 0 when omitted
        {"TableRowCount", get, {COleVariant(3L)}, "31"},
        {"TableColCount", get, {Missing()}, "2"},
        {"TableColCount", get, {COleVariant(short(2))}, "22"},
        {"TableIndexText", get, {COleVariant(3L)}, "300 Hz"},
        {"TableCellText", get, {COleVariant(1L), COleVariant(2L)}, "1/2/0/0"},
        {"TableCellText", get, {COleVariant(1L), COleVariant(2L), COleVariant(3L)}, "1/2/3/0"},
        {"TableCellText",
         get,
         {COleVariant(1L), COleVariant(2L), Missing(), COleVariant(4L)},
         "1/2/0/4"},
        {"TableCellColor",
         get,
         {COleVariant(1L), COleVariant(2L), COleVariant(3L)},
         "-16777093"}, // 0xFF00007B: the colour's 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " case " + std::to_string(&c - cases.data()));
        EXPECT_EQ(Describe(Call(driver, c.member, c.kind, c.args)), c.result);
    }

    Call(driver, "TableDataType", put, {COleVariant(short(-7))});
    EXPECT_EQ(table.GetTableDataType(), -7);
    // 0x12345 is set directly on the table; the property can hand back only its low 16 bits,
    // 0x2345, as a short.
    table.SetTableDataType(0x12345);
    EXPECT_EQ(Describe(Call(driver, "TableDataType", get, {})), std::to_string(0x2345))
        << "cut to 16 bits";
}

TEST(ATableDataThroughAutomation, NamesTheOffendingArgumentOfEachRefusedCall) {
    CCellTable table;
    CDispatch driver = Driver(table);
    const COleVariant zero(0L);
    // Code 3 goes with index errors and 5 with type errors. In the two-index members the reported
    // positions are swapped: TableCellText with a bad first value reports argument 2, with a bad
    // second value argument 1, and with both bad argument 1, so the second value is checked first.
    // TableCellColor behaves the same way.
    ExpectErrors(driver,
                 {
                     {"TableRowCount", get, {COleVariant(-1L)}, 3, kBadIndex1},
                     {"TableRowCount", get, {COleVariant("1")}, 5, kBadType1},
                     {"TableColCount", get, {COleVariant(1.0)}, 5, kBadType1},
                     {"TableIndexText", get, {COleVariant(-2L)}, 3, kBadIndex1},
                     {"TableCellText", get, {COleVariant(-1L), zero}, 3, kBadIndex2},
                     {"TableCellText", get, {zero, COleVariant(-1L)}, 3, kBadIndex1},
                     {"TableCellText", get, {COleVariant(-1L), COleVariant(-1L)}, 3, kBadIndex1},
                     {"TableCellText", get, {zero, zero, COleVariant(-1L)}, 3, kBadIndex3},
                     {"TableCellText", get, {zero, zero, zero, COleVariant(-1L)}, 3, kBadIndex4},
                     {"TableCellText", get, {zero, zero, COleVariant("3")}, 5, kBadType3},
                     {"TableCellText", get, {zero, zero, zero, COleVariant(true)}, 5, kBadType4},
                     {"TableCellColor", get, {zero, COleVariant(-3L)}, 3, kBadIndex1},
                     {"TableCellColor", get, {COleVariant(-3L), zero}, 3, kBadIndex2},
                     {"TableCellColor", get, {zero, zero, COleVariant(1.5)}, 5, kBadType3},
                 });
}

TEST(ATableDataAndADataSet, RefuseWritesToTheirReadOnlyProperties) {
    CCellTable table;
    CQoData data;
    CDispatch tableDriver = Driver(table);
    CDispatch dataDriver = Driver(data);
    struct Write {
        CDispatch* driver;
        const char* member;
        ArgList args;
    };
    // Each write targets a property that only has a getter, whether or not the arguments would be
    // valid.
    const Write writes[] = {
        {&tableDriver, "TableIndexCount", {COleVariant(1L)}},
        {&tableDriver, "TableRowCount", {COleVariant(0L), COleVariant(1L)}},
        {&tableDriver, "TableCellText", {COleVariant(0L), COleVariant(0L), COleVariant("x")}},
        {&dataDriver, "SerialNumber", {COleVariant(1L)}},
        {&dataDriver, "Freq", {COleVariant(0L), COleVariant(1.0)}},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.member);
        auto failure = FailureOf([&] { Call(*w.driver, w.member, put, w.args); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->scode, CTL_E_SETNOTSUPPORTED);
    }
}

TEST(ADataSetThroughAutomation, AnswersItsMembersByName) {
    // With a creation count of 41, the next data set made gets serial number 42.
    CQoData::SetCreationCount(41);
    CQoData data;
    Fill(data);
    CDispatch driver = Driver(data);
    const std::vector<Case> cases = {
        {"Name", get, {}, "Set"}, // the element's members come first
        {"SerialNumber", get, {}, "42"},
        {"FreqDomainType", get, {}, "0"},
        {"StartFreq", get, {}, "100"},
        {"EndFreq", get, {}, "8000"},
        {"FreqCount", get, {}, "20"},
        {"Freq", get, {COleVariant(0L)}, "100"},
        {"Freq", get, {COleVariant(19L)}, "8000"},
        {"SubsystemCount", get, {}, "3"},
        {"Subsystem", get, {COleVariant(2L)}, "C"},
        {"SubsystemTable", get, {}, "object"},
        {"ConnectionType", call, {COleVariant("A"), COleVariant("B"), COleVariant(0L)}, "0"},
        {"GetConnections2", call, {COleVariant("A"), COleVariant(0L), COleVariant(short(0))}, ""},
        {"UpdateConnectionInfo", call, {}, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " case " + std::to_string(&c - cases.data()));
        EXPECT_EQ(Describe(Call(driver, c.member, c.kind, c.args)), c.result);
    }

    // Domain type 1 from 125 to 4000 Hz gives six bands, the sixth, at index 5, being 4000.
    Call(driver, "SetFreqInfo", call,
         {COleVariant(short(1)), COleVariant(125.0), COleVariant(4000.0)});
    EXPECT_EQ(Describe(Call(driver, "FreqDomainType", get, {})), "1");
    EXPECT_EQ(Describe(Call(driver, "FreqCount", get, {})), "6");
    EXPECT_EQ(Describe(Call(driver, "Freq", get, {COleVariant(5L)})), "4000");
}

TEST(ADataSetThroughAutomation, GivesItsCreationTimeAsALocalAutomationDate) {
    CQoData data;
    data.SetCreationTime(CTime(2024, 5, 6, 7, 8, 9));
    CDispatch driver = Driver(data);
    COleVariant date = Call(driver, "DateCreated", get, {});
    ASSERT_EQ(date.vt, VT_DATE);
    // 45418 days from 1899-12-30 to 2024-05-06, then the time of day.
    EXPECT_NEAR(date.date, 45418.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0, 1e-9);
}

TEST(ADataSetThroughAutomation, SharesItsOwnTableAndCopiesAClientsTable) {
    CQoData data;
    Fill(data);
    CDispatch driver = Driver(data);

    // The set's own table is handed out with one reference added, which is why the count reads 2.
    // Releasing it brings the count back to 1.
    IDispatch* own = driver.GetPropertyDispatch("SubsystemTable");
    EXPECT_EQ(CCmdTarget::FromIDispatch(own), data.GetSubsystemTable());
    EXPECT_EQ(data.GetSubsystemTable()->GetRefCount(), 2) << "handed out with a reference";
    EXPECT_EQ(own->Release(), 1u);

    CQoSubsystemTable names;
    names.Add("X");
    names.Add("Y");
    // Putting a client's table copies its names into the set's table; the set does not adopt the
    // client's object.
    Call(driver, "SubsystemTable", put, {testsupport::Object(&names)});
    EXPECT_EQ(Names(*data.GetSubsystemTable()), "X,Y");
    EXPECT_NE(data.GetSubsystemTable(), &names);
    EXPECT_EQ(Describe(Call(driver, "Subsystem", get, {COleVariant(1L)})), "Y");
}

TEST(ADataSetThroughAutomation, NamesTheOffendingArgumentOfEachRefusedCall) {
    CQoData data;
    Fill(data);
    CMElement element;
    CDispatch driver = Driver(data);
    const char* const noObject1 = "引数 1 にオブジェクトが指定されていません。";
    // `none` is a short 0, the flags argument of GetConnections.
    const COleVariant a("A"), zero(0L), none(short(0));
    ExpectErrors(
        driver,
        {
            {"Freq", get, {COleVariant(20L)}, 3, kBadIndex1},
            {"Freq", get, {COleVariant(-1L)}, 3, kBadIndex1},
            {"Subsystem", get, {COleVariant(3L)}, 3, kBadIndex1},
            {"SubsystemTable", put, {testsupport::Object(nullptr)}, 4, noObject1},
            {"SubsystemTable", put, {testsupport::Object(&element)}, 5, kBadType1},
            {"GetConnections",
             call,
             {a, zero, none, testsupport::Object(nullptr)},
             4,
             "引数 4 にオブジェクトが指定されていません。"},
            {"GetConnections", call, {a, zero, none, testsupport::Object(&element)}, 5, kBadType4},
            {"CreateConnectionInfo", call, {Missing()}, 4, noObject1},
            {"CreateConnectionInfo", call, {COleVariant(3L)}, 5, kBadType1},
        });

    // With no table, the getters answer null and 0, while a put fails with code 10 because there
    // is no table to copy into.
    CTablelessData tableless;
    CDispatch bare = Driver(tableless);
    EXPECT_EQ(Describe(Call(bare, "SubsystemTable", get, {})), "null");
    EXPECT_EQ(Describe(Call(bare, "SubsystemCount", get, {})), "0");
    CQoSubsystemTable names;
    ExpectErrors(bare, {{"SubsystemTable",
                         put,
                         {testsupport::Object(&names)},
                         10,
                         "サブシステムテーブルがないため、引数 1 を設定できません。"}});
}

TEST(ADataSetThroughAutomation, ReportsConnectionsBuiltForAClientsTableAfterTheTableIsGone) {
    CLinkedData data;
    Fill(data);
    CDispatch driver = Driver(data);

    IDispatch* clientTable = nullptr;
    // The client's table is created by automation class name, so its lifetime follows its
    // reference count, and the test holds a reference to it.
    ASSERT_EQ(AfxCreateObjectByName("ElemCore.SubsystemTable", &clientTable), S_OK);
    auto* names = static_cast<CQoSubsystemTable*>(CCmdTarget::FromIDispatch(clientTable));
    for (const char* name : {"A", "B", "C"})
        names->Add(name);
    CDispParams args(1);
    args.SetDispatch(0, clientTable);
    // CLinkedData fills A to B and A to C in every band, so CreateConnectionInfo returns true.
    EXPECT_TRUE(driver.CallMethodBool("CreateConnectionInfo", &args));
    EXPECT_NE(data.GetAllSubsystems(), names) << "the info keeps names of its own";
    EXPECT_EQ(clientTable->Release(), 0u); // the client's table is gone

    struct Query {
        const char* member;
        ArgList args;
        const char* result;
    };
    const auto text = [](const char* s) { return COleVariant(s); };
    const auto band = [](long b) { return COleVariant(b); };
    const auto flags = [](short f) { return COleVariant(f); };
    // Band 19 is the last of 20; bands 20 and -1 fall outside and answer 0 rather than raising an
    // error. Flags 0x01 picks the A to B link and 0x10 the A to C link.
    const Query queries[] = {
        {"ConnectionType", {text("A"), text("B"), band(0)}, "1"},
        {"ConnectionType", {text("B"), text("A"), band(0)}, "0"},
        {"ConnectionType", {text("A"), text("C"), band(19)}, "16"},
        {"ConnectionType", {text("A"), text("B"), band(20)}, "0"},
        {"ConnectionType", {text("A"), text("B"), band(-1)}, "0"},
        {"GetConnections2", {text("B"), band(0), flags(255)}, "[0:A]"}, // either direction
        {"GetConnections2", {text("A"), band(0), flags(255)}, "[0:B,C]"},
        {"GetConnections2", {text("A"), band(0), flags(0x01)}, "[0:B]"},
        {"GetConnections2", {text("A"), band(0), flags(0x10)}, "[0:C]"},
        {"GetConnections2", {text("A"), band(0), flags(0)}, ""},
        {"GetConnections2", {text("B"), band(0), flags(0)}, "[0:A,C]"},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(std::string(q.member) + " case " + std::to_string(&q - queries));
        EXPECT_EQ(Describe(Call(driver, q.member, call, q.args)), q.result);
    }

    // `out` starts with a stale name and afterwards holds only C, so GetConnections replaces the
    // list rather than appending to it.
    CQoSubsystemTable out;
    out.Add("stale");
    Call(driver, "GetConnections", call,
         {text("A"), band(3), flags(0x10), testsupport::Object(&out)});
    EXPECT_EQ(Names(out), "C");

    // The base class fills nothing: the info stays all zero and says so.
    CQoData plain;
    Fill(plain);
    CDispatch plainDriver = Driver(plain);
    CDispParams own(1);
    own.SetDispatch(0, plain.GetSubsystemTable()->GetIDispatch(FALSE));
    // The base UpdateConnectionInfo fills nothing, so CreateConnectionInfo returns false even when
    // it is given the set's own table.
    EXPECT_FALSE(plainDriver.CallMethodBool("CreateConnectionInfo", &own));
    EXPECT_EQ(Describe(Call(plainDriver, "ConnectionType", call, {text("A"), text("B"), band(0)})),
              "0");
}

TEST(TheDataInterfaces, FollowTheElementsMembersInOrder) {
    EXPECT_EQ(CQoTableData::GetThisDispatchMap().Verify(), "");
    EXPECT_EQ(CQoData::GetThisDispatchMap().Verify(), "");

    CCellTable table;
    CDispatch tableDriver = Driver(table);
    // The element's members lead the id order. FindParentClass is expected at 28, and each data
    // interface's own members continue from 29, in the order their dispatch map lists them.
    testsupport::ExpectIdsInOrder(tableDriver, {"Name", "ID"});
    testsupport::ExpectIdsInOrder(tableDriver, {"FindParentClass"}, 28);
    testsupport::ExpectIdsInOrder(tableDriver,
                                  {"TableDataType", "TableIndexCount", "TableRowCount",
                                   "TableColCount", "TableIndexText", "TableCellText",
                                   "TableCellColor"},
                                  29);

    CQoData data;
    CDispatch dataDriver = Driver(data);
    testsupport::ExpectIdsInOrder(dataDriver, {"FindParentClass"}, 28);
    testsupport::ExpectIdsInOrder(
        dataDriver,
        {"SerialNumber", "DateCreated", "FreqDomainType", "StartFreq", "EndFreq", "FreqCount",
         "SubsystemTable", "SubsystemCount", "SetFreqInfo", "ConnectionType", "GetConnections",
         "GetConnections2", "CreateConnectionInfo", "UpdateConnectionInfo", "Freq", "Subsystem"},
        29);

    struct Interface {
        CCmdTarget* object;
        IID iid;
    };
    // The table and the data set each answer their own interface and the one they share. The table
    // must refuse the data set's own interface.
    const Interface interfaces[] = {
        {&table, GuidLiteral("{33517610-560B-472C-8A73-1084990D30D9}")},
        {&table, GuidLiteral("{0F278657-3C53-4576-A314-116E8D92E4C3}")},
        {&data, GuidLiteral("{D0C2067F-EA0F-4259-87C9-7E5451388655}")},
        {&data, GuidLiteral("{0F278657-3C53-4576-A314-116E8D92E4C3}")},
    };
    for (const Interface& i : interfaces)
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectInterface(*i.object, i.iid));
    void* other = nullptr;
    EXPECT_EQ(
        table.ExternalQueryInterface(GuidLiteral("{D0C2067F-EA0F-4259-87C9-7E5451388655}"), &other),
        E_NOINTERFACE);
}
