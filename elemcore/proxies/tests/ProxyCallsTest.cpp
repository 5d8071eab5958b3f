// What each proxy operation sends to the host object (member name, kind of
// call, argument types and values in order) and what it makes of the
// answer; and that every operation refuses to run unbound.
#include <gtest/gtest.h>

#include <cstdio>
#include <variant>

#include "FakeHost.h"

namespace {

// Selects which fake the row's operation must reach. Every band-function kind shares the single
// func fake.
enum class Host { element, list, table, data, func };
// Which fake an object answer hands back.
enum class Obj { child, list, table };

/// The host's canned answer: nothing, an I2, I4, R8, BOOL, BSTR or an object.
using Answer = std::variant<std::monostate, short, long, double, bool, const char*, Obj>;

// Picks the extra suites a row joins. bindsOut rows also run in AnOperationWithAnOutProxy,
// takesProxy rows in AnOperationTakingAProxy. Every row runs in AProxyOperation.
enum Shape {
    plain,
    bindsOut,   ///< hands an object back through an out proxy
    takesProxy, ///< passes another proxy's object
};

// One operation: how to run it, the single host call it must produce, the host's canned answer and
// the expected result text.
struct CallRow {
    const char* name;
    Host host;
    // Runs the operation on the shared Proxies and returns its result as text. Operations
    // returning nothing yield `none`.
    std::string (*call)(Proxies&);
    const char* member;
    WORD flags;
    std::vector<VARTYPE> types;
    std::vector<std::string> values;
    Answer answer;
    std::string result; ///< what the operation returns, as text
    Shape shape = plain;
};

// gtest uses this to print a failing parameter by its row name instead of raw bytes.
void PrintTo(const CallRow& row, std::ostream* os) {
    *os << row.name;
}

// The Text overloads render each return type of the proxies so that results compare as strings.
std::string Text(int v) {
    return std::to_string(v);
}
// The unsigned overloads print unsigned results as unsigned. The serial-number row expects a host
// -2 to come back as 4294967294.
std::string Text(unsigned int v) {
    return std::to_string(v);
}
std::string Text(unsigned long v) {
    return std::to_string(v);
}
// Widened so the value prints as a number, not as a character.
std::string Text(unsigned char v) {
    return std::to_string(unsigned(v));
}
// %.17g keeps enough digits to round-trip a double. For example 200.0 prints as "200", while 2e-4
// prints as "0.00020000000000000001".
std::string Text(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}
std::string Text(const CString& v) {
    return v.str();
}
/// The result of an operation with an out proxy, and where that proxy points.
std::string Text(int v, const CQoCOMObject& out) {
    // For example a successful lookup into outElement that lands on child reads "1 @child"; a
    // failed one that leaves it on old reads "0 @old".
    return Text(v) + " " + Label(out);
}

// The call kinds, compared against the flags the fake recorded in OnInvoke.
constexpr WORD GET = DISPATCH_PROPERTYGET;
constexpr WORD PUT = DISPATCH_PROPERTYPUT;
constexpr WORD CALL = DISPATCH_METHOD;

using V = std::vector<VARTYPE>;
using S = std::vector<std::string>;
using P = Proxies&;
// The result text of operations that return nothing.
const std::string none;

// clang-format off
const CallRow kRows[] = {
    // Elements.
    {"GetName", Host::element, [](P p) { return Text(p.element.GetName()); },
     "Name", GET, {}, {}, "部材", "部材"},
    {"SetName", Host::element, [](P p) { p.element.SetName("新しい名前"); return none; },
     "Name", PUT, V{VT_BSTR}, S{"新しい名前"}, {}, ""},
    {"GetID", Host::element, [](P p) { return Text(p.element.GetID()); },
     "ID", GET, {}, {}, 42L, "42"},
    {"SetID", Host::element, [](P p) { p.element.SetID(-7); return none; },
     "ID", PUT, V{VT_I4}, S{"-7"}, {}, ""},
    {"GetParent", Host::element, [](P p) { return Text(p.element.GetParent(&p.outElement), p.outElement); },
     "Parent", GET, {}, {}, Obj::child, "1 @child", bindsOut},
    {"GetChildCount", Host::element, [](P p) { return Text(p.element.GetChildCount()); },
     "ChildCount", GET, {}, {}, 3L, "3"},
    {"GetChild", Host::element, [](P p) { return Text(p.element.GetChild(1, &p.outElement), p.outElement); },
     "Child", GET, V{VT_I4}, S{"1"}, Obj::child, "1 @child", bindsOut},
    {"GetClassNameA", Host::element, [](P p) { return Text(p.element.GetClassNameA()); },
     "ClassName", GET, {}, {}, "CQoData", "CQoData"},
    {"FindOneName", Host::element, [](P p) { return Text(p.element.FindOneName("P1", &p.outElement, 2, TRUE), p.outElement); },
     "FindOneName", CALL, V{VT_BSTR, VT_INT, VT_BOOL}, S{"P1", "2", "-1"}, Obj::child, "1 @child", bindsOut},
    {"FindOneNameInexact", Host::element, [](P p) { return Text(p.element.FindOneName("P", &p.outElement, -1, FALSE), p.outElement); },
     "FindOneName", CALL, V{VT_BSTR, VT_INT, VT_BOOL}, S{"P", "-1", "0"}, Obj::child, "1 @child", bindsOut},
    {"FindOneID", Host::element, [](P p) { return Text(p.element.FindOneID(5, &p.outElement, 1), p.outElement); },
     "FindOneID", CALL, V{VT_I4, VT_INT}, S{"5", "1"}, Obj::child, "1 @child", bindsOut},
    {"FindName", Host::element, [](P p) { return Text(p.element.FindName("P", &p.outList, 3, FALSE), p.outList); },
     "FindName2", CALL, V{VT_BSTR, VT_INT, VT_BOOL}, S{"P", "3", "0"}, Obj::list, "4 @list", bindsOut},
    {"FindID", Host::element, [](P p) { return Text(p.element.FindID(8, &p.outList, -1), p.outList); },
     "FindID2", CALL, V{VT_I4, VT_INT}, S{"8", "-1"}, Obj::list, "4 @list", bindsOut},
    {"RemoveAtIndex", Host::element, [](P p) { return Text(p.element.Remove(2, TRUE)); },
     "Remove", CALL, V{VT_INT, VT_BOOL}, S{"2", "-1"}, true, "1"},
    {"RemoveChild", Host::element, [](P p) { return Text(p.element.Remove(&p.childArg, FALSE)); },
     "Remove", CALL, V{VT_DISPATCH, VT_BOOL}, S{"@child", "0"}, false, "0", takesProxy},
    {"RemoveAll", Host::element, [](P p) { p.element.RemoveAll(FALSE); return none; },
     "RemoveAll", CALL, V{VT_BOOL}, S{"0"}, {}, ""},
    {"SortByID", Host::element, [](P p) { p.element.SortByID(); return none; },
     "SortByID", CALL, {}, {}, {}, ""},
    {"SortByName", Host::element, [](P p) { p.element.SortByName(); return none; },
     "SortByName", CALL, {}, {}, {}, ""},
    {"Add", Host::element, [](P p) { p.element.Add(&p.childArg); return none; },
     "Add", CALL, V{VT_DISPATCH}, S{"@child"}, {}, "", takesProxy},
    {"DuplicateUnderParent", Host::element, [](P p) { return Text(p.element.Duplicate(&p.outElement, &p.childArg), p.outElement); },
     "Duplicate", CALL, V{VT_DISPATCH}, S{"@child"}, Obj::child, "1 @child", takesProxy},
    {"DuplicateWithoutParent", Host::element, [](P p) { return Text(p.element.Duplicate(&p.outElement, nullptr), p.outElement); },
     "Duplicate", CALL, {}, {}, Obj::child, "1 @child", bindsOut},
    {"MoveChild", Host::element, [](P p) { return Text(p.element.MoveChild(&p.childArg)); },
     "MoveChild", CALL, V{VT_DISPATCH}, S{"@child"}, true, "1", takesProxy},

    // Element lists.
    {"ListGetSize", Host::list, [](P p) { return Text(p.list.GetSize()); },
     "Size", GET, {}, {}, 6L, "6"},
    {"ListGetItem", Host::list, [](P p) { return Text(p.list.GetItem(2, &p.outElement), p.outElement); },
     "Item", GET, V{VT_I4}, S{"2"}, Obj::child, "1 @child", bindsOut},
    {"ListGetItemID", Host::list, [](P p) { return Text(p.list.GetItemID(1)); },
     "ItemID", GET, V{VT_I4}, S{"1"}, 9L, "9"},
    {"ListGetItemName", Host::list, [](P p) { return Text(p.list.GetItemName(0)); },
     "ItemName", GET, V{VT_I4}, S{"0"}, "ルーフ", "ルーフ"},
    {"ListGetItemParent", Host::list, [](P p) { return Text(p.list.GetItemParent(4, &p.outElement), p.outElement); },
     "ItemParent", GET, V{VT_I4}, S{"4"}, Obj::child, "1 @child", bindsOut},

    // Subsystem tables.
    {"TableGetCount", Host::table, [](P p) { return Text(p.table.GetCount()); },
     "Count", GET, {}, {}, 12L, "12"},
    {"TableGetItem", Host::table, [](P p) { return Text(p.table.GetItem(1)); },
     "Item", GET, V{VT_I4}, S{"1"}, "Floor", "Floor"},
    {"TableSetItem", Host::table, [](P p) { p.table.SetItem(1, "Dash"); return none; },
     "Item", PUT, V{VT_I4, VT_BSTR}, S{"1", "Dash"}, {}, ""},
    {"TableAdd", Host::table, [](P p) { p.table.Add("Roof"); return none; },
     "Add", CALL, V{VT_BSTR}, S{"Roof"}, {}, ""},
    {"TableDeleteByName", Host::table, [](P p) { p.table.Delete("Roof"); return none; },
     "Delete", CALL, V{VT_BSTR}, S{"Roof"}, {}, ""},
    {"TableDeleteAtIndex", Host::table, [](P p) { p.table.Delete(2); return none; },
     "DeleteAt", CALL, V{VT_I4}, S{"2"}, {}, ""},
    {"TableDeleteAll", Host::table, [](P p) { p.table.DeleteAll(); return none; },
     "DeleteAll", CALL, {}, {}, {}, ""},
    {"TableGetIndex", Host::table, [](P p) { return Text(p.table.GetIndex("Floor")); },
     "Index", CALL, V{VT_BSTR}, S{"Floor"}, -1L, "-1"},
    {"TableSwap", Host::table, [](P p) { p.table.Swap(0, 3); return none; },
     "Swap", CALL, V{VT_I4, VT_I4}, S{"0", "3"}, {}, ""},
    {"TableSort", Host::table, [](P p) { p.table.Sort(); return none; },
     "Sort", CALL, {}, {}, {}, ""},

    // Data sets.
    {"DataGetName", Host::data, [](P p) { return Text(p.data.GetName()); },
     "Name", GET, {}, {}, "SEA", "SEA"},
    {"GetSerialNumber", Host::data, [](P p) { return Text(p.data.GetSerialNumber()); },
     "SerialNumber", GET, {}, {}, -2L, "4294967294"},
    {"GetFreqCount", Host::data, [](P p) { return Text(p.data.GetFreqCount()); },
     "FreqCount", GET, {}, {}, 21L, "21"},
    {"GetFreq", Host::data, [](P p) { return Text(p.data.GetFreq(3)); },
     "Freq", GET, V{VT_I4}, S{"3"}, 200.0, "200"},
    {"SetFreqInfo", Host::data, [](P p) { p.data.SetFreqInfo(1, 20.0, 8000.0); return none; },
     "SetFreqInfo", CALL, V{VT_I2, VT_R8, VT_R8}, S{"1", "20", "8000"}, {}, ""},
    {"DataGetSubsystemCount", Host::data, [](P p) { return Text(p.data.GetSubsystemCount()); },
     "SubsystemCount", GET, {}, {}, 4L, "4"},
    {"DataGetSubsystem", Host::data, [](P p) { return Text(p.data.GetSubsystem(2)); },
     "Subsystem", GET, V{VT_I4}, S{"2"}, "Cabin", "Cabin"},
    {"GetSubsystemTable", Host::data, [](P p) { return Text(p.data.GetSubsystemTable(&p.outTable), p.outTable); },
     "SubsystemTable", GET, {}, {}, Obj::table, "1 @table", bindsOut},
    {"SetSubsystemTable", Host::data, [](P p) { p.data.SetSubsystemTable(&p.tableArg); return none; },
     "SubsystemTable", PUT, V{VT_DISPATCH}, S{"@table"}, {}, "", takesProxy},
    {"GetConnectionType", Host::data, [](P p) { return Text(p.data.GetConnectionType("A", "B", 4)); },
     "ConnectionType", CALL, V{VT_BSTR, VT_BSTR, VT_I4}, S{"A", "B", "4"}, short(0x0102), "2"},
    {"CreateConnectionInfo", Host::data, [](P p) { return Text(p.data.CreateConnectionInfo(&p.tableArg)); },
     "CreateConnectionInfo", CALL, V{VT_DISPATCH}, S{"@table"}, true, "1", takesProxy},
    {"UpdateConnectionInfo", Host::data, [](P p) { return Text(p.data.UpdateConnectionInfo()); },
     "UpdateConnectionInfo", CALL, {}, {}, false, "0"},

    // Table data.
    {"GetTableDataType", Host::func, [](P p) { return Text(p.tableData.GetTableDataType()); },
     "TableDataType", GET, {}, {}, short(-2), "-2"},
    {"SetTableDataType", Host::func, [](P p) { p.tableData.SetTableDataType(3); return none; },
     "TableDataType", PUT, V{VT_I2}, S{"3"}, {}, ""},
    {"GetTableIndexCount", Host::func, [](P p) { return Text(p.tableData.GetTableIndexCount()); },
     "TableIndexCount", GET, {}, {}, 2L, "2"},
    {"GetTableIndexText", Host::func, [](P p) { return Text(p.tableData.GetTableIndexText(1)); },
     "TableIndexText", GET, V{VT_I4}, S{"1"}, "page 1", "page 1"},
    {"GetTableRowCount", Host::func, [](P p) { return Text(p.tableData.GetTableRowCount(1)); },
     "TableRowCount", GET, V{VT_I4}, S{"1"}, 22L, "22"},
    {"GetTableColCount", Host::func, [](P p) { return Text(p.tableData.GetTableColCount(2)); },
     "TableColCount", GET, V{VT_I4}, S{"2"}, 5L, "5"},
    {"GetTableCellText", Host::func, [](P p) { return Text(p.tableData.GetTableCellText(3, 4, 1, 6)); },
     "TableCellText", GET, V{VT_I4, VT_I4, VT_INT, VT_INT}, S{"3", "4", "1", "6"}, "1.5e-3", "1.5e-3"},
    {"GetTableCellColor", Host::func, [](P p) { return Text(p.tableData.GetTableCellColor(3, 4, 1)); },
     "TableCellColor", GET, V{VT_I4, VT_I4, VT_INT}, S{"3", "4", "1"}, long(0xFF0000FFu - 0x100000000), "4278190335"},

    // Function elements.
    {"GetDataCount", Host::func, [](P p) { return Text(p.funcElement.GetDataCount()); },
     "DataCount", GET, {}, {}, 21L, "21"},
    {"GetDataIndex", Host::func, [](P p) { return Text(p.funcElement.GetDataIndex(2)); },
     "DataIndex", GET, V{VT_I4}, S{"2"}, 125.0, "125"},
    {"SetDataIndex", Host::func, [](P p) { p.funcElement.SetDataIndex(2, 125.5); return none; },
     "DataIndex", PUT, V{VT_I4, VT_R8}, S{"2", "125.5"}, {}, ""},
    {"FindDataIndex", Host::func, [](P p) { return Text(p.funcElement.FindDataIndex(160.0)); },
     "FindDataIndex", CALL, V{VT_R8}, S{"160"}, 3L, "3"},
    {"SetAllValues", Host::func, [](P p) { p.funcElement.SetAllValues(0.25); return none; },
     "SetAllValues", CALL, V{VT_R8}, S{"0.25"}, {}, ""},
    {"Empty", Host::func, [](P p) { p.funcElement.Empty(); return none; },
     "Empty", CALL, {}, {}, {}, ""},

    // Band functions: "Value" is indexed band first.
    {"FuncGetValue", Host::func, [](P p) { return Text(p.func.GetValue(2)); },
     "Value", GET, V{VT_I4}, S{"2"}, 0.125, "0.125"},
    {"FuncSetValue", Host::func, [](P p) { p.func.SetValue(2, -1.5); return none; },
     "Value", PUT, V{VT_I4, VT_R8}, S{"2", "-1.5"}, {}, ""},
    {"VecGetSubsystemCount", Host::func, [](P p) { return Text(p.vec.GetSubsystemCount()); },
     "SubsystemCount", GET, {}, {}, 7L, "7"},
    {"VecGetSubsystem", Host::func, [](P p) { return Text(p.vec.GetSubsystem(1)); },
     "Subsystem", GET, V{VT_I4}, S{"1"}, "Door", "Door"},
    {"VecGetSubsystemIndex", Host::func, [](P p) { return Text(p.vec.GetSubsystemIndex("Door")); },
     "GetSubsystemIndex", CALL, V{VT_BSTR}, S{"Door"}, 1L, "1"},
    {"VecGetValue", Host::func, [](P p) { return Text(p.vec.GetValue(2, 1)); },
     "Value", GET, V{VT_I4, VT_I4}, S{"2", "1"}, 0.5, "0.5"},
    {"VecSetValue", Host::func, [](P p) { p.vec.SetValue(2, 1, 4.0); return none; },
     "Value", PUT, V{VT_I4, VT_I4, VT_R8}, S{"2", "1", "4"}, {}, ""},
    {"MatGetRowSubsystemCount", Host::func, [](P p) { return Text(p.mat.GetRowSubsystemCount()); },
     "RowSubsystemCount", GET, {}, {}, 3L, "3"},
    {"MatGetColSubsystemCount", Host::func, [](P p) { return Text(p.mat.GetColSubsystemCount()); },
     "ColSubsystemCount", GET, {}, {}, 5L, "5"},
    {"MatGetRowSubsystem", Host::func, [](P p) { return Text(p.mat.GetRowSubsystem(1)); },
     "RowSubsystem", GET, V{VT_I4}, S{"1"}, "Roof", "Roof"},
    {"MatGetColSubsystem", Host::func, [](P p) { return Text(p.mat.GetColSubsystem(2)); },
     "ColSubsystem", GET, V{VT_I4}, S{"2"}, "Cabin", "Cabin"},
    {"MatGetRowSubsystemIndex", Host::func, [](P p) { return Text(p.mat.GetRowSubsystemIndex("Roof")); },
     "GetRowSubsystemIndex", CALL, V{VT_BSTR}, S{"Roof"}, 1L, "1"},
    {"MatGetColSubsystemIndex", Host::func, [](P p) { return Text(p.mat.GetColSubsystemIndex("Cabin")); },
     "GetColSubsystemIndex", CALL, V{VT_BSTR}, S{"Cabin"}, 2L, "2"},
    {"MatGetValue", Host::func, [](P p) { return Text(p.mat.GetValue(2, 0, 1)); },
     "Value", GET, V{VT_I4, VT_I4, VT_I4}, S{"2", "0", "1"}, 0.0625, "0.0625"},
    {"MatSetValue", Host::func, [](P p) { p.mat.SetValue(2, 0, 1, 1e-3); return none; },
     "Value", PUT, V{VT_I4, VT_I4, VT_I4, VT_R8}, S{"2", "0", "1", "0.001"}, {}, ""},
    {"DlfGetSubsystem", Host::func, [](P p) { return Text(p.dlf.GetSubsystem()); },
     "Subsystem", GET, {}, {}, "Floor", "Floor"},
    {"DlfSetSubsystem", Host::func, [](P p) { p.dlf.SetSubsystem("Floor"); return none; },
     "Subsystem", PUT, V{VT_BSTR}, S{"Floor"}, {}, ""},
    {"PowerGetSubsystem", Host::func, [](P p) { return Text(p.power.GetSubsystem()); },
     "Subsystem", GET, {}, {}, "Engine", "Engine"},
    {"PowerSetSubsystem", Host::func, [](P p) { p.power.SetSubsystem("Engine"); return none; },
     "Subsystem", PUT, V{VT_BSTR}, S{"Engine"}, {}, ""},
    {"ClfGetSubsystem", Host::func, [](P p) { return Text(p.clf.GetSubsystem(1)); },
     "Subsystem", GET, V{VT_I4}, S{"1"}, "Roof", "Roof"},
    {"ClfSetSubsystem", Host::func, [](P p) { p.clf.SetSubsystem(0, "Floor"); return none; },
     "Subsystem", PUT, V{VT_I4, VT_BSTR}, S{"0", "Floor"}, {}, ""},
    {"ClfGetSubsystemIndex", Host::func, [](P p) { return Text(p.clf.GetSubsystemIndex("Roof")); },
     "GetSubsystemIndex", CALL, V{VT_BSTR}, S{"Roof"}, 1L, "1"},
    {"ClfGetValue", Host::func, [](P p) { return Text(p.clf.GetValue(3, 1)); },
     "Value", GET, V{VT_I4, VT_I4}, S{"3", "1"}, 2e-4, "0.00020000000000000001"},
    {"ClfSetValue", Host::func, [](P p) { p.clf.SetValue(3, 1, 0.75); return none; },
     "Value", PUT, V{VT_I4, VT_I4, VT_R8}, S{"3", "1", "0.75"}, {}, ""},
    {"CavityGetCavity", Host::func, [](P p) { return Text(p.cavity.GetCavity()); },
     "Cavity", GET, {}, {}, "Cabin", "Cabin"},
    {"CavitySetCavity", Host::func, [](P p) { p.cavity.SetCavity("Trunk"); return none; },
     "Cavity", PUT, V{VT_BSTR}, S{"Trunk"}, {}, ""},
    {"Cavity2GetCavity", Host::func, [](P p) { return Text(p.cavity2.GetCavity(1)); },
     "Cavity", GET, V{VT_I4}, S{"1"}, "Trunk", "Trunk"},
    {"Cavity2SetCavity", Host::func, [](P p) { p.cavity2.SetCavity(1, "Trunk"); return none; },
     "Cavity", PUT, V{VT_I4, VT_BSTR}, S{"1", "Trunk"}, {}, ""},
};
// clang-format on

std::vector<CallRow> RowsShaped(Shape shape) {
    // Copies the rows of one shape, in table order, for the shape-specific suites.
    std::vector<CallRow> rows;
    for (const CallRow& row : kRows)
        if (row.shape == shape)
            rows.push_back(row);
    return rows;
}

// Row names become test names, so each must be unique and usable as a gtest parameter name.
std::string RowName(const ::testing::TestParamInfo<CallRow>& info) {
    return info.param.name;
}

// Each row runs against fresh fakes and one heap-held set of proxies.
class AProxyOperation : public ::testing::TestWithParam<CallRow> {
protected:
    // Targets are bound to their host kind. childArg goes to child, tableArg to table, and all
    // three out proxies to old, so an untouched out proxy reads "@old".
    void SetUp() override {
        hosts.BindTargets(*proxies);
        hosts.BindArguments(*proxies);
    }
    // The proxies must be destroyed before counting references. The member would otherwise outlive
    // TearDown, and every bound fake would show extra references.
    void TearDown() override {
        proxies.reset();
        hosts.ExpectOnlyTheTestsReferences();
    }

    // Every kind not named explicitly maps to func, the fake that carries every band-function
    // member.
    CFakeHost* HostOf(Host host) const {
        switch (host) {
        case Host::element:
            return hosts.element;
        case Host::list:
            return hosts.list;
        case Host::table:
            return hosts.table;
        case Host::data:
            return hosts.data;
        default:
            return hosts.func;
        }
    }

    // Turns a row's answer into the variant the fake will return. An Obj answer takes a new
    // reference to its fake, which ClearAnswers releases in tear-down.
    COleVariant Make(const Answer& answer) const {
        struct Visitor {
            const HostFixture& hosts;
            COleVariant operator()(std::monostate) const { return {}; }
            COleVariant operator()(short v) const { return COleVariant(v); }
            COleVariant operator()(long v) const { return COleVariant(v); }
            COleVariant operator()(double v) const { return COleVariant(v); }
            COleVariant operator()(bool v) const { return COleVariant(v); }
            COleVariant operator()(const char* v) const { return COleVariant(v); }
            COleVariant operator()(Obj o) const {
                return ObjectAnswer(o == Obj::child  ? hosts.child
                                    : o == Obj::list ? hosts.list
                                                     : hosts.table);
            }
        };
        return std::visit(Visitor{hosts}, answer);
    }

    // Checks that exactly one call reached the row's host. The member must be spelled as the proxy
    // asked for it, with the expected kind, argument types and argument values in order.
    void ExpectOneCall(const CallRow& row) {
        const CFakeHost* host = HostOf(row.host);
        // ASSERT rather than EXPECT, so calls[0] is never read from an empty record.
        ASSERT_EQ(host->calls.size(), 1u);
        const HostCall& call = host->calls[0];
        EXPECT_EQ(call.member, row.member);
        EXPECT_EQ(call.flags, row.flags);
        EXPECT_EQ(call.types, row.types);
        EXPECT_EQ(call.values, row.values);
    }

    HostFixture hosts;
    std::unique_ptr<Proxies> proxies = std::make_unique<Proxies>();
};

} // namespace

TEST_P(AProxyOperation, SendsOneCallOfTheMemberWithItsArgumentsInOrderAndConvertsTheAnswer) {
    const CallRow& row = GetParam();
    // Lookups that hand back a list report its Size. With 4 here, FindName and FindID read "4
    // @list".
    hosts.list->SetAnswer("Size", COleVariant(4L));
    // Only the row's member answers. Any other member the operation touched would return an empty
    // variant and would also show up in the call count.
    HostOf(row.host)->SetAnswer(row.member, Make(row.answer));

    EXPECT_EQ(row.call(*proxies), row.result);

    ExpectOneCall(row);
    // A new list the host hands back is asked for its size, and nothing else is called.
    const bool newList = row.answer == Answer{Obj::list};
    if (newList) {
        ASSERT_EQ(hosts.list->calls.size(), 1u);
        EXPECT_EQ(hosts.list->calls[0].member, "Size");
        EXPECT_EQ(hosts.list->calls[0].flags, GET);
    }
    // Any call beyond these on any fake fails the row.
    EXPECT_EQ(hosts.CallCount(), newList ? 2u : 1u);
}

// The argument proxies stay bound, so only the unbound target can cause the error.
TEST_P(AProxyOperation, RaisesNullDispatchOnAnUnboundProxyWithoutCallingTheHost) {
    Proxies unbound;
    hosts.BindArguments(unbound);
    ExpectNullDispatch([&] { GetParam().call(unbound); });
    // The check must happen in the proxy, before anything is dispatched.
    EXPECT_EQ(hosts.CallCount(), 0u);
}

// Runs both tests above for every row in kRows.
INSTANTIATE_TEST_SUITE_P(Every, AProxyOperation, ::testing::ValuesIn(kRows), RowName);

// Reuses the AProxyOperation fixture for the bindsOut rows only.
class AnOperationWithAnOutProxy : public AProxyOperation {};

// No answer is set, so the fake returns an empty variant, meaning no object. The operation must
// report 0 and leave outElement, outList or outTable on old.
TEST_P(AnOperationWithAnOutProxy, LeavesTheOutProxyAsItWasWhenTheHostAnswersNoObject) {
    const CallRow& row = GetParam();
    std::string result = row.call(*proxies);
    EXPECT_EQ(result, "0 @old");
    ExpectOneCall(row);
    EXPECT_EQ(hosts.CallCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Every, AnOperationWithAnOutProxy,
                         ::testing::ValuesIn(RowsShaped(bindsOut)), RowName);

class AnOperationTakingAProxy : public AProxyOperation {};

TEST_P(AnOperationTakingAProxy, RaisesNullDispatchForAnUnboundArgumentWithoutCallingTheHost) {
    // Assigning default proxies unbinds the arguments and releases their references to child and
    // table, while the target stays bound.
    proxies->childArg = CQoCOM_MElement();
    proxies->tableArg = CQoCOM_SubsystemTable();
    // The unbound argument alone must raise the null-dispatch error, before the host is called.
    ExpectNullDispatch([&] { GetParam().call(*proxies); });
    EXPECT_EQ(hosts.CallCount(), 0u);
}

// Runs the unbound-argument test for each takesProxy row.
INSTANTIATE_TEST_SUITE_P(Every, AnOperationTakingAProxy,
                         ::testing::ValuesIn(RowsShaped(takesProxy)), RowName);
