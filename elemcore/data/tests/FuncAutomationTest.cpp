// Band functions as automation clients see them: their members after the
// table data's, called by name through IDispatch, with their errors, ids,
// class names and the lifetimes of the objects involved.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoPowerFunc.h"
#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/AutomationCalls.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "elemcore/tree/AutomationArgs.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "elemcore/values/VariantConvert.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/CArray.h"
#include "platform/core/Resources.h"

using namespace testsupport;

namespace {

// Short names for the three call kinds, used in the case tables below.
const Kind get = Kind::get, put = Kind::put, call = Kind::method;

COleVariant I(long n) {
    return COleVariant(n);
}
COleVariant R(double x) {
    return COleVariant(x);
}
COleVariant S(const char* s) {
    return COleVariant(s);
}
// Builds a single-precision variant by setting vt and fltVal directly. SetAllValues must accept it
// as it accepts a double.
COleVariant R4(float x) {
    COleVariant v;
    v.vt = VT_R4;
    v.fltVal = x;
    return v;
}

// Turns a variant into the text the case tables compare. Doubles use %.17g, so 160.0 prints as
// "160" and 0.25 as "0.25" with no digits lost. Empty gives "", and any other type gives its vt
// number so that a mismatch shows.
std::string Describe(const VARIANT& v) {
    char number[64];
    switch (v.vt) {
    case VT_EMPTY:
        return "";
    case VT_I4:
        return std::to_string(v.lVal);
    case VT_R8:
        std::snprintf(number, sizeof number, "%.17g", v.dblVal);
        return number;
    case VT_BSTR:
        return AfxBSTRToString(v.bstrVal).str();
    default:
        return "?type " + std::to_string(v.vt);
    }
}

// The description a client receives for error `code` naming argument
// `position`: the code's resource with the position put in.
std::string Description(WORD code, int position) {
    // Any code other than the bad-index and null-object codes takes the bad-type text.
    const UINT id = code == QO_AUTO_E_BAD_INDEX     ? IDS_AUTO_BAD_INDEX
                    : code == QO_AUTO_E_NULL_OBJECT ? IDS_AUTO_NULL_OBJECT
                                                    : IDS_AUTO_BAD_TYPE;
    CString format;
    EXPECT_TRUE(AfxLoadString(id, format));
    std::string text = format.str();
    // The first "%d" in the resource text is replaced by the argument position.
    const std::size_t at = text.find("%d");
    EXPECT_NE(at, std::string::npos);
    return text.replace(at, 2, std::to_string(position));
}

// One function of each kind, with values that tell their positions apart:
// bands at 100, 125 (and 160) Hz; a value's digits spell its band, row and
// column (or subsystem, or direction).
struct Functions {
    // Member initializers run before this body, so the tables are already filled and the functions
    // built. The body only sets band indices and values.
    Functions() {
        const double bands[] = {100.0, 125.0, 160.0};
        // Each function takes as many of the three bands as its DataCount: the spectrum 3, the
        // others 2.
        for (CQoFuncElement* f : std::initializer_list<CQoFuncElement*>{
                 &spectrum, &vec, &mat, &clf, &dlf, &power, &cavity, &cavity2})
            for (unsigned b = 0; b < f->GetDataCount(); ++b)
                f->DataIndex(b) = bands[b];
        // The spectrum gets 1.5, 2.5 and 3.5.
        for (unsigned b = 0; b < 3; ++b)
            spectrum.DataValue(b) = 1.5 + b;
        for (unsigned b = 0; b < 2; ++b) {
            for (unsigned j = 0; j < 3; ++j)
                vec.DataValue(b, j) = 10.0 * b + j;
            for (unsigned r = 0; r < 2; ++r)
                for (unsigned c = 0; c < 3; ++c)
                    mat.DataValue(b, r, c) = 100.0 * b + 10.0 * r + c;
            for (unsigned k = 0; k < 2; ++k)
                clf.DataValue(b, k) = 0.25 * (4 * b + k + 1);
            dlf.DataValue(b) = 0.125 * (b + 1);
            power.DataValue(b) = 3.0 * (b + 1);
            // Only subsystem 1 of the cavity is set, to 7 and 8; subsystem 0 stays 0.
            cavity.DataValue(b, 1) = 7.0 + b;
        }
    }

    // The vector and matrix below borrow these tables by address.
    CQoSubsystemTable vecNames, rowNames, colNames;
    // filled is declared after the three tables and before the functions. Its initializer
    // therefore fills the tables before the members that take their addresses are built.
    int filled = [this] {
        for (const char* n : {"A", "B", "C"})
            vecNames.Add(n);
        for (const char* n : {"R0", "R1"})
            rowNames.Add(n);
        for (const char* n : {"C0", "C1", "C2"})
            colNames.Add(n);
        return 0;
    }();
    CQoFunc spectrum{"Spectrum", 3, nullptr, 1};
    CQoVecFunc vec{"Energy", &vecNames, 2, nullptr, 2};
    CQoMatFunc mat{"Loss", &colNames, &rowNames, 2, nullptr, 3};
    CQoClfFunc clf{"CLF", "Plate", "Cavity", 2, nullptr, 4};
    CQoDlfFunc dlf{"DLF", "Plate", 2, nullptr, 5};
    CQoPowerFunc power{"Power", "Plate", 2, nullptr, 6};
    CQoCavityFunc cavity{"Cav", "Cabin", NewTable({"A", "B"}), 2, nullptr, 7};
    CQoCavity2Func cavity2{"Cav2", "Cabin", "Trunk", NewTable({"A"}), 2, nullptr, 8};
};

struct Case {
    CCmdTarget* object;
    const char* member;
    Kind kind;
    ArgList args;
    const char* result;
};

void ExpectResults(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // &c - cases.data() is the case's place in the list, so a failure names which entry
        // failed.
        SCOPED_TRACE(std::string(c.member) + " case " + std::to_string(&c - cases.data()));
        CDispatch driver = Driver(*c.object);
        EXPECT_EQ(Describe(Call(driver, c.member, c.kind, c.args)), c.result);
    }
}

struct ErrorCase {
    CCmdTarget* object;
    const char* member;
    Kind kind;
    ArgList args;
    WORD code;
    int position;
};

void ExpectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " case " + std::to_string(&c - cases.data()));
        CDispatch driver = Driver(*c.object);
        // FailureOf runs the call and yields the failure it raised. A call that succeeds gives no
        // value and fails the assertion.
        auto failure = FailureOf([&] { Call(driver, c.member, c.kind, c.args); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, c.code);
        // Compares the description with the resource text, the position filled in as Description
        // does.
        EXPECT_EQ(failure->description, Description(c.code, c.position));
    }
}

} // namespace

TEST(TheBandFunctionsThroughAutomation, AnswerTheirMembersByName) {
    Functions f;
    // FindDataIndex still finds band 1 at 125.0000001 but not at 125.001, so its tolerance lies
    // between those two gaps. Subsystem lookups match case exactly ("c" gives -1), and a column
    // lookup does not search row names. Values follow the digit rule in Functions; for example,
    // matrix band 1, row 0, column 2 reads "102".
    ExpectResults({
        {&f.spectrum, "ClassName", get, {}, "CQoFunc"}, // the element's members stay
        {&f.spectrum, "TableRowCount", get, {}, "4"},   // and so do the table's
        {&f.spectrum, "DataCount", get, {}, "3"},
        {&f.spectrum, "DataIndex", get, {I(2)}, "160"},
        {&f.spectrum, "FindDataIndex", call, {R(125.0)}, "1"},
        {&f.spectrum, "FindDataIndex", call, {R(125.0000001)}, "1"},
        {&f.spectrum, "FindDataIndex", call, {R(125.001)}, "-1"},
        {&f.spectrum, "Value", get, {I(0)}, "1.5"},
        {&f.spectrum, "Value", get, {I(2)}, "3.5"},

        {&f.vec, "SubsystemCount", get, {}, "3"},
        {&f.vec, "Value", get, {I(1), I(2)}, "12"},
        {&f.vec, "Value", get, {I(0), I(1)}, "1"},
        {&f.vec, "Subsystem", get, {I(1)}, "B"},
        {&f.vec, "GetSubsystemIndex", call, {S("C")}, "2"},
        {&f.vec, "GetSubsystemIndex", call, {S("c")}, "-1"},

        {&f.mat, "DataCount", get, {}, "2"},
        {&f.mat, "RowSubsystemCount", get, {}, "2"},
        {&f.mat, "ColSubsystemCount", get, {}, "3"},
        {&f.mat, "Value", get, {I(1), I(0), I(2)}, "102"},
        {&f.mat, "Value", get, {I(0), I(1), I(0)}, "10"},
        {&f.mat, "RowSubsystem", get, {I(1)}, "R1"},
        {&f.mat, "ColSubsystem", get, {I(2)}, "C2"},
        {&f.mat, "GetRowSubsystemIndex", call, {S("R1")}, "1"},
        {&f.mat, "GetColSubsystemIndex", call, {S("R1")}, "-1"},
        {&f.mat, "GetColSubsystemIndex", call, {S("C1")}, "1"},

        {&f.clf, "Subsystem", get, {I(0)}, "Plate"},
        {&f.clf, "Subsystem", get, {I(1)}, "Cavity"},
        {&f.clf, "Value", get, {I(1), I(1)}, "1.5"},
        {&f.clf, "Value", get, {I(0), I(1)}, "0.5"},
        {&f.clf, "GetSubsystemIndex", call, {S("Plate")}, "0"},
        {&f.clf, "GetSubsystemIndex", call, {S("Cavity")}, "1"},
        {&f.clf, "GetSubsystemIndex", call, {S("Trim")}, "-1"},

        {&f.dlf, "Subsystem", get, {}, "Plate"},
        {&f.dlf, "Value", get, {I(1)}, "0.25"},
        {&f.power, "Subsystem", get, {}, "Plate"},
        {&f.power, "Value", get, {I(1)}, "6"},
        {&f.cavity, "Cavity", get, {}, "Cabin"},
        {&f.cavity, "Subsystem", get, {I(1)}, "B"},
        {&f.cavity, "Value", get, {I(1), I(1)}, "8"},
        {&f.cavity2, "Cavity", get, {I(0)}, "Cabin"},
        {&f.cavity2, "Cavity", get, {I(1)}, "Trunk"},
        {&f.cavity2, "SubsystemCount", get, {}, "1"},
    });
}

TEST(TheBandFunctionsThroughAutomation, StoreWhatClientsWrite) {
    Functions f;
    CDispatch spectrum = Driver(f.spectrum);
    // Puts take the index first, then the value: band 1's index becomes 130.
    Call(spectrum, "DataIndex", put, {I(1), R(130.0)});
    Call(spectrum, "Value", put, {I(2), R(9.25)});
    EXPECT_EQ(f.spectrum.DataIndex(1), 130.0);
    EXPECT_EQ(f.spectrum.DataValue(2), 9.25);
    // Band 1's value keeps the 2.5 set by Functions.
    EXPECT_EQ(f.spectrum.DataValue(1), 2.5);

    // SetAllValues takes a double, given or omitted (0); Empty is 0 too.
    Call(spectrum, "SetAllValues", call, {R(2.0)});
    EXPECT_EQ(f.spectrum.DataValue(0), 2.0);
    // A single-precision argument is accepted and stored as 1.5.
    Call(spectrum, "SetAllValues", call, {R4(1.5f)});
    EXPECT_EQ(f.spectrum.DataValue(2), 1.5);
    Call(spectrum, "SetAllValues", call, {});
    EXPECT_EQ(f.spectrum.DataValue(1), 0.0);
    Call(spectrum, "SetAllValues", call, {Missing()});
    // Sets one matrix value so that Empty has something to clear.
    f.mat.DataValue(1, 1, 1) = 4.0;
    CDispatch mat = Driver(f.mat);
    Call(mat, "Empty", call, {});
    EXPECT_EQ(f.mat.DataValue(1, 1, 1), 0.0);

    CDispatch clf = Driver(f.clf);
    Call(clf, "Subsystem", put, {I(1), S("Trim")});
    Call(clf, "Value", put, {I(0), I(1), R(0.5)});
    EXPECT_EQ(f.clf.GetSubsystem(1), "Trim");
    EXPECT_EQ(f.clf.DataValue(0, 1), 0.5);
    // Only band 0, position 1 changed; position 0 keeps its 0.25.
    EXPECT_EQ(f.clf.DataValue(0, 0), 0.25);

    CDispatch dlf = Driver(f.dlf), power = Driver(f.power), cavity = Driver(f.cavity),
              cavity2 = Driver(f.cavity2);
    Call(dlf, "Subsystem", put, {S("Roof")});
    Call(power, "Subsystem", put, {S("Door")});
    Call(cavity, "Cavity", put, {S("Boot")});
    // Cavity takes an index on cavity2, so only the second name changes.
    Call(cavity2, "Cavity", put, {I(1), S("Engine")});
    EXPECT_EQ(f.dlf.GetSubsystem(), "Roof");
    EXPECT_EQ(f.power.GetSubsystem(), "Door");
    EXPECT_EQ(f.cavity.Cavity(), "Boot");
    EXPECT_EQ(f.cavity2.Cavity(0), "Cabin");
    EXPECT_EQ(f.cavity2.Cavity(1), "Engine");
}

TEST(TheBandFunctionsThroughAutomation, IndexVectorAndMatrixValuesBandFirst) {
    Functions f;
    CDispatch vec = Driver(f.vec);
    CDispatch mat = Driver(f.mat);
    for (long b = 0; b < 2; ++b) {
        for (long j = 0; j < 3; ++j) {
            SCOPED_TRACE("vector " + std::to_string(b) + "," + std::to_string(j));
            EXPECT_EQ(Call(vec, "Value", get, {I(b), I(j)}).dblVal, f.vec.DataValue(b, j));
            // Writes -(original) - 1 at the position just read. Every read sees an untouched
            // position, and the final loop shows each write landed where its arguments pointed;
            // for example, put (1, 2) stores -13.
            Call(vec, "Value", put, {I(b), I(j), R(-(b * 10.0 + j) - 1)});
        }
        for (long r = 0; r < 2; ++r) {
            for (long c = 0; c < 3; ++c) {
                SCOPED_TRACE("matrix " + std::to_string(b) + "," + std::to_string(r) + "," +
                             std::to_string(c));
                EXPECT_EQ(Call(mat, "Value", get, {I(b), I(r), I(c)}).dblVal,
                          100.0 * b + 10.0 * r + c);
                // The matrix takes band, row, column, then value, so a put has four arguments.
                Call(mat, "Value", put, {I(b), I(r), I(c), R(-(100.0 * b + 10.0 * r + c) - 1)});
            }
        }
    }
    for (unsigned b = 0; b < 2; ++b) {
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_EQ(f.vec.DataValue(b, j), -(b * 10.0 + j) - 1);
        for (unsigned r = 0; r < 2; ++r)
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_EQ(f.mat.DataValue(b, r, c), -(100.0 * b + 10.0 * r + c) - 1)
                    << b << "," << r << "," << c;
    }
}

TEST(TheBandFunctionsThroughAutomation, NameTheOffendingArgumentOfEachRefusedCall) {
    Functions f;
    // A default CQoFunc has no bands, so even index 0 is refused.
    CQoFunc bandless;
    CMElement element;
    const long bandCount = 2;
    // The position counts arguments from 1: vector Value (0, 3) names argument 2 and matrix Value
    // (0, 0, 3) names argument 3. The vector and matrix Subsystem getters report position 2 for
    // their only argument, while the clf and cavity2 ones report 1.
    ExpectErrors({
        {&f.spectrum, "DataIndex", get, {I(3)}, 3, 1},
        {&f.spectrum, "DataIndex", get, {I(-1)}, 3, 1},
        {&f.spectrum, "DataIndex", put, {I(3), R(1.0)}, 3, 1},
        {&bandless, "DataIndex", get, {I(0)}, 3, 1},
        {&bandless, "Value", get, {I(0)}, 3, 1},
        {&f.spectrum, "Value", get, {I(3)}, 3, 1},
        {&f.spectrum, "Value", put, {I(-1), R(0.0)}, 3, 1},
        // Only a double converts: no integers, no texts.
        {&f.spectrum, "SetAllValues", call, {I(2)}, 5, 1},
        {&f.spectrum, "SetAllValues", call, {S("1.5")}, 5, 1},

        {&f.vec, "Value", get, {I(bandCount), I(0)}, 3, 1},
        {&f.vec, "Value", get, {I(0), I(3)}, 3, 2},
        {&f.vec, "Value", put, {I(0), I(-1), R(1.0)}, 3, 2},
        {&f.vec, "Subsystem", get, {I(3)}, 3, 2},
        {&f.vec, "Subsystem", get, {I(-1)}, 3, 2},
        {&f.vec, "SubsystemTable", put, {testsupport::Object(nullptr)}, 4, 1},
        {&f.vec, "SubsystemTable", put, {testsupport::Object(&element)}, 5, 1},
        {&f.vec, "SubsystemTable", put, {I(1)}, 5, 1},

        {&f.mat, "Value", get, {I(bandCount), I(0), I(0)}, 3, 1},
        {&f.mat, "Value", get, {I(0), I(2), I(0)}, 3, 2},
        {&f.mat, "Value", get, {I(0), I(0), I(3)}, 3, 3},
        {&f.mat, "Value", put, {I(0), I(0), I(-1), R(1.0)}, 3, 3},
        {&f.mat, "RowSubsystem", get, {I(2)}, 3, 2},
        {&f.mat, "ColSubsystem", get, {I(3)}, 3, 2},
        {&f.mat, "RowSubsystemTable", put, {testsupport::Object(&element)}, 5, 1},
        {&f.mat, "ColSubsystemTable", put, {testsupport::Object(nullptr)}, 4, 1},

        {&f.clf, "Value", get, {I(bandCount), I(0)}, 3, 1},
        {&f.clf, "Value", get, {I(0), I(2)}, 3, 2},
        {&f.clf, "Value", put, {I(0), I(-1), R(1.0)}, 3, 2},
        {&f.clf, "Subsystem", get, {I(2)}, 3, 1},
        {&f.clf, "Subsystem", put, {I(-1), S("x")}, 3, 1},
        {&f.cavity2, "Cavity", get, {I(2)}, 3, 1},
        {&f.cavity2, "Cavity", put, {I(-1), S("x")}, 3, 1},
    });
    // Refused writes change nothing.
    EXPECT_EQ(f.spectrum.DataIndex(2), 160.0);
    EXPECT_EQ(f.spectrum.DataValue(0), 1.5);
    // The refused null, element and integer puts left the vector's table as it was.
    EXPECT_EQ(Names(f.vec.GetSubsystemTable()), "A,B,C");
    EXPECT_EQ(f.cavity2.Cavity(0), "Cabin");
}

TEST(TheBandFunctionsThroughAutomation, RefuseToReadWriteOnlyAndToWriteReadOnlyProperties) {
    Functions f;
    struct Access {
        CCmdTarget* object;
        const char* member;
        Kind kind;
        ArgList args;
        long scode;
    };
    // Table properties can only be written, and counts and table-backed names can only be read.
    const Access accesses[] = {
        {&f.vec, "SubsystemTable", get, {}, CTL_E_GETNOTSUPPORTED},
        {&f.mat, "RowSubsystemTable", get, {}, CTL_E_GETNOTSUPPORTED},
        {&f.mat, "ColSubsystemTable", get, {}, CTL_E_GETNOTSUPPORTED},
        {&f.spectrum, "DataCount", put, {I(4)}, CTL_E_SETNOTSUPPORTED},
        {&f.vec, "SubsystemCount", put, {I(4)}, CTL_E_SETNOTSUPPORTED},
        {&f.vec, "Subsystem", put, {I(0), S("Z")}, CTL_E_SETNOTSUPPORTED},
        {&f.mat, "RowSubsystemCount", put, {I(1)}, CTL_E_SETNOTSUPPORTED},
        {&f.mat, "ColSubsystem", put, {I(0), S("Z")}, CTL_E_SETNOTSUPPORTED},
    };
    for (const Access& a : accesses) {
        SCOPED_TRACE(a.member);
        CDispatch driver = Driver(*a.object);
        auto failure = FailureOf([&] { Call(driver, a.member, a.kind, a.args); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->scode, a.scode);
    }
    // The refused put left the band count at 3.
    EXPECT_EQ(f.spectrum.GetDataCount(), 3u);
    EXPECT_EQ(Names(f.vec.GetSubsystemTable()), "A,B,C");
}

TEST(AVectorFunctionThroughAutomation, KeepsItsOwnCopyOfAClientsSubsystemTable) {
    // The vector starts without a table.
    CQoVecFunc vec("Energy", nullptr, 2, nullptr, -1);
    CDispatch driver = Driver(vec);

    IDispatch* client = nullptr;
    ASSERT_EQ(AfxCreateObjectByName("ElemCore.SubsystemTable", &client), S_OK);
    // TRUE makes this wrapper release the client's reference when it is released.
    CDispatch table(client, TRUE);
    for (const char* name : {"A", "B"}) {
        CDispParams add(1);
        add.SetString(0, name);
        table.CallMethod("Add", &add);
    }
    CDispParams value(1);
    value.SetDispatch(0, client);
    driver.PutProperty("SubsystemTable", &value);
    // A reference count of 1 means the function copied the table's names instead of holding the
    // client's object.
    EXPECT_EQ(CCmdTarget::FromIDispatch(client)->GetRefCount(), 1) << "no reference kept";
    table.ReleaseDispatch(); // the client's table is gone now

    EXPECT_EQ(Names(vec.GetSubsystemTable()), "A,B");
    EXPECT_EQ(Describe(Call(driver, "Subsystem", get, {I(1)})), "B");
    Call(driver, "Value", put, {I(1), I(1), R(5.0)});

    // A table of as many names keeps the values; another count clears them.
    CQoSubsystemTable renamed;
    for (const char* name : {"X", "Y"})
        renamed.Add(name);
    // The new table has the same count, 2, so only the names change and the value at (1, 1)
    // survives.
    Call(driver, "SubsystemTable", put, {testsupport::Object(&renamed)});
    EXPECT_NE(vec.GetSubsystemTable(), &renamed);
    EXPECT_EQ(Names(vec.GetSubsystemTable()), "X,Y");
    EXPECT_EQ(vec.DataValue(1, 1), 5.0);
    renamed.Add("Z");
    Call(driver, "SubsystemTable", put, {testsupport::Object(&renamed)});
    // The third name raises the subsystem count to 3, and the values are cleared.
    EXPECT_EQ(Describe(Call(driver, "SubsystemCount", get, {})), "3");
    EXPECT_EQ(vec.DataValue(1, 1), 0.0);
    // The function still holds no reference to the caller's table.
    EXPECT_EQ(renamed.GetRefCount(), 1);

    // Handing the function back to its data set's table lets the copy go.
    CQoSubsystemTable dataTable;
    vec.SetSubsystemTable(&dataTable);
    // The C++ setter keeps the pointer it is given, unlike an automation put, which copies.
    EXPECT_EQ(vec.GetSubsystemTable(), &dataTable);
}

TEST(AnUnfixedFunctionThroughAutomation, OwnsTheCopyOfAClientsTableInPlaceOfItsOwn) {
    // The unfix vector owns the table passed in; the put below replaces it with a copy.
    CQoUnfixVecFunc vec("Energy", NewTable({"A"}), 1, nullptr, -1);
    CQoUnfixMatFunc mat("Loss", nullptr, nullptr, 1, nullptr, -1);
    CQoSubsystemTable* shared = NewTable({"P", "Q"});
    mat.SetRowSubsystemTable(shared);
    mat.SetColSubsystemTable(shared);
    CQoSubsystemTable names;
    names.Add("N0");
    names.Add("N1");

    CDispatch vecDriver = Driver(vec);
    Call(vecDriver, "SubsystemTable", put, {testsupport::Object(&names)});
    EXPECT_EQ(Names(vec.GetSubsystemTable()), "N0,N1");
    EXPECT_NE(vec.GetSubsystemTable(), &names);

    // The shared table goes only when neither side refers to it.
    CDispatch matDriver = Driver(mat);
    Call(matDriver, "RowSubsystemTable", put, {testsupport::Object(&names)});
    // Only the row side changed. The column still refers to the shared table, so it stays alive.
    EXPECT_EQ(mat.GetColSubsystemTable(), shared);
    EXPECT_EQ(Names(mat.GetRowSubsystemTable()), "N0,N1");
    names.Add("N2");
    // Now neither side refers to the shared table. The column gets a copy of the three names, and
    // the row keeps the two names copied earlier.
    Call(matDriver, "ColSubsystemTable", put, {testsupport::Object(&names)});
    EXPECT_EQ(Names(mat.GetColSubsystemTable()), "N0,N1,N2");
    EXPECT_EQ(Describe(Call(matDriver, "ColSubsystemCount", get, {})), "3");
    EXPECT_EQ(Describe(Call(matDriver, "RowSubsystem", get, {I(1)})), "N1");
    // Neither put kept a reference to names.
    EXPECT_EQ(names.GetRefCount(), 1);
}

TEST(AMatrixFunctionThroughAutomation, KeepsItsOwnCopiesOfAClientsTables) {
    CQoSubsystemTable dataTable;
    dataTable.Add("S");
    CQoMatFunc mat("Loss", &dataTable, &dataTable, 1, nullptr, -1);
    CDispatch driver = Driver(mat);

    IDispatch* client = nullptr;
    ASSERT_EQ(AfxCreateObjectByName("ElemCore.SubsystemTable", &client), S_OK);
    // Names are added through the C++ object behind the dispatch pointer rather than by calls.
    static_cast<CQoSubsystemTable*>(CCmdTarget::FromIDispatch(client))->Add("R0");
    static_cast<CQoSubsystemTable*>(CCmdTarget::FromIDispatch(client))->Add("R1");
    CDispParams value(1);
    value.SetDispatch(0, client);
    driver.PutProperty("RowSubsystemTable", &value);
    // Release returns 0: the matrix kept no reference, and the client's table is destroyed here.
    EXPECT_EQ(client->Release(), 0u);

    EXPECT_EQ(Names(mat.GetRowSubsystemTable()), "R0,R1");
    EXPECT_EQ(mat.GetColSubsystemTable(), &dataTable) << "the borrowed table stays borrowed";
    Call(driver, "Value", put, {I(0), I(1), I(0), R(2.5)});
    EXPECT_EQ(mat.DataValue(0, 1, 0), 2.5);
    // The value written went to the matrix; the borrowed data table's names are unchanged.
    EXPECT_EQ(Names(&dataTable), "S");
}

TEST(TheBandFunctions, AreCreatedByTheirAutomationClassNames) {
    struct Case {
        const char* progId;
        CLSID clsid;
        const CRuntimeClass* cls;
        IID iid;
    };
    const Case cases[] = {
        {"ElemCore.Func", GuidLiteral("{07BC2EB5-3D06-4625-8C6E-6EFDB1B9D65C}"),
         RUNTIME_CLASS(CQoFunc), GuidLiteral("{D215982E-0362-4137-807C-0195CB879148}")},
        {"ElemCore.VecFunc", GuidLiteral("{BBF872D4-64B2-4AE5-8D31-4EA9A963CFF5}"),
         RUNTIME_CLASS(CQoVecFunc), GuidLiteral("{E8F8F9AA-315C-4035-A402-76CE92608697}")},
        {"ElemCore.MatFunc", GuidLiteral("{B86659C4-B22E-40FA-8736-45940B102B52}"),
         RUNTIME_CLASS(CQoMatFunc), GuidLiteral("{73917B0F-ACA5-4C65-A15A-EB1ED396ACCC}")},
        {"ElemCore.ClfFunc", GuidLiteral("{D76C13F0-8D9E-4CE5-8BBD-A95CC2DDB8E9}"),
         RUNTIME_CLASS(CQoClfFunc), GuidLiteral("{4A73D52C-9202-4EF0-BD7D-54DC0D131DC8}")},
        {"ElemCore.DlfFunc", GuidLiteral("{4F19F6F2-5CB1-4113-B6F9-000A42D652E3}"),
         RUNTIME_CLASS(CQoDlfFunc), GuidLiteral("{F4802BD6-0FF8-4F83-85B9-CACCE5CDB112}")},
        {"ElemCore.PowerFunc", GuidLiteral("{C5D359F4-0983-47D1-8150-A40190F8D645}"),
         RUNTIME_CLASS(CQoPowerFunc), GuidLiteral("{D410E191-6A45-4C76-BBCE-3DD73E280653}")},
        {"ElemCore.CavityFunc", GuidLiteral("{3920DB1E-1B91-4476-98EC-7A819666804A}"),
         RUNTIME_CLASS(CQoCavityFunc), GuidLiteral("{2B5D3D9A-8238-407B-8FBD-1F75EDD5E003}")},
        {"ElemCore.Cavity2Func", GuidLiteral("{1ADC915D-874C-42F9-8F17-D529C4571817}"),
         RUNTIME_CLASS(CQoCavity2Func), GuidLiteral("{5804328D-1261-4DD3-B83B-5D8F94B3C6D9}")},
    };
    // Every created function must also answer these two shared interfaces, besides its own.
    const IID functionIid = GuidLiteral("{1A702CE7-D057-4EA3-9D8F-A9698CC643CF}");
    const IID tableIid = GuidLiteral("{33517610-560B-472C-8A73-1084990D30D9}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        CLSID clsid{};
        ASSERT_EQ(AfxCLSIDFromProgID(c.progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == c.clsid);

        IDispatch* created = nullptr;
        ASSERT_EQ(AfxCreateObjectByName(c.progId, &created), S_OK);
        CCmdTarget* object = CCmdTarget::FromIDispatch(created);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetRuntimeClass(), c.cls);
        // Creation leaves exactly the one reference handed to the client.
        EXPECT_EQ(object->GetRefCount(), 1);
        for (const IID& iid : {c.iid, functionIid, tableIid})
            ASSERT_NO_FATAL_FAILURE(testsupport::ExpectInterface(*object, iid));
        // FALSE leaves the reference with created, so the explicit Release below is the last one.
        CDispatch driver(created, FALSE);
        EXPECT_EQ(Describe(Call(driver, "DataCount", get, {})), "0");
        // The object is the client's: its last release destroys it (the
        // sanitizer build would report it otherwise).
        EXPECT_EQ(created->Release(), 0u);
    }
    // The unfix kinds have no class factory, so clients cannot create them by name.
    EXPECT_EQ(COleObjectFactory::FromRuntimeClass(RUNTIME_CLASS(CQoUnfixVecFunc)), nullptr);
    EXPECT_EQ(COleObjectFactory::FromRuntimeClass(RUNTIME_CLASS(CQoUnfixMatFunc)), nullptr);
}

TEST(AFunctionMadeForAClient, BelongsToTheTreeItIsGivenTo) {
    auto data = std::make_unique<CMElement>("Data", nullptr, 1);
    IDispatch* created = nullptr;
    ASSERT_EQ(AfxCreateObjectByName("ElemCore.MatFunc", &created), S_OK);
    {
        CDispatch parent = Driver(*data);
        CDispParams child(1);
        child.SetDispatch(0, created);
        // Adding the function to the data element through its Add method gives it a parent in the
        // tree.
        parent.CallMethod("Add", &child);
    }
    // The client's last release returns 0, yet the child below is still reachable through the
    // tree.
    EXPECT_EQ(created->Release(), 0u);
    ASSERT_EQ(data->GetChildCount(), 1);
    auto* mat = dynamic_cast<CQoMatFunc*>(data->GetChild(0));
    ASSERT_NE(mat, nullptr) << "the client's release left it to the tree";
    CDispatch driver = Driver(*mat);
    EXPECT_EQ(Describe(Call(driver, "RowSubsystemCount", get, {})), "0");
}

TEST(TheFunctionInterfaces, FollowTheTableDatasMembersInOrder) {
    const CDispatchMap* maps[] = {
        &CQoFuncElement::GetThisDispatchMap(), &CQoFunc::GetThisDispatchMap(),
        &CQoVecFunc::GetThisDispatchMap(),     &CQoMatFunc::GetThisDispatchMap(),
        &CQoClfFunc::GetThisDispatchMap(),     &CQoDlfFunc::GetThisDispatchMap(),
        &CQoPowerFunc::GetThisDispatchMap(),   &CQoCavityFunc::GetThisDispatchMap(),
        &CQoCavity2Func::GetThisDispatchMap(),
    };
    for (const CDispatchMap* map : maps)
        EXPECT_EQ(map->Verify(), "");

    Functions f;
    CQoUnfixVecFunc unfixVec;
    CQoUnfixMatFunc unfixMat;
    using Names = std::vector<const char*>;
    const Names element = {"DataCount", "FindDataIndex", "SetAllValues", "Empty", "DataIndex"};
    const Names vector = {"SubsystemTable", "SubsystemCount", "Value", "Subsystem",
                          "GetSubsystemIndex"};
    const Names matrix = {"RowSubsystemTable",
                          "ColSubsystemTable",
                          "RowSubsystemCount",
                          "ColSubsystemCount",
                          "Value",
                          "RowSubsystem",
                          "ColSubsystem",
                          "GetRowSubsystemIndex",
                          "GetColSubsystemIndex"};
    struct Layout {
        CCmdTarget* object;
        Names own;
        Names more = {};
    };
    // Checks that the names have consecutive ids starting at first.
    const auto expectIds = [](CDispatch& driver, const Names& names, DISPID first) {
        for (const char* name : names)
            EXPECT_EQ(driver.GetDispID(name), first++) << name;
    };
    // Each kind's own members start at 41. The cavity kinds add Cavity after the 5 vector members,
    // at 46.
    const Layout layouts[] = {
        {&f.spectrum, {"Value"}},
        {&f.dlf, {"Value", "Subsystem"}},
        {&f.power, {"Value", "Subsystem"}},
        {&f.vec, vector},
        {&unfixVec, vector},
        {&f.cavity, vector, {"Cavity"}},
        {&f.cavity2, vector, {"Cavity"}},
        {&f.mat, matrix},
        {&unfixMat, matrix},
        {&f.clf, {"Subsystem", "Value", "GetSubsystemIndex"}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.object->GetRuntimeClass()->m_lpszClassName);
        CDispatch driver = Driver(*l.object);
        // The element's 28 members and the table data's 7 come first.
        expectIds(driver, {"Name"}, 1);
        expectIds(driver, {"TableDataType"}, 29);
        expectIds(driver, element, 36);
        expectIds(driver, l.own, 41);
        expectIds(driver, l.more, 41 + DISPID(l.own.size()));
    }

    // The speed set answers as an element only.
    CQoRpmSelFunc rpm("Speeds");
    CDispatch rpmDriver = Driver(rpm);
    EXPECT_EQ(Describe(Call(rpmDriver, "Name", get, {})), "Speeds");
    EXPECT_EQ(rpmDriver.GetDispID("DataCount"), DISPID_UNKNOWN);
    EXPECT_EQ(rpmDriver.GetDispID("TableDataType"), DISPID_UNKNOWN);
}

TEST(TheBandFunctionsThroughAutomation, GiveAMatrixBandInOneCall) {
    Functions f;
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned r = 0; r < 2; ++r)
            for (unsigned c = 0; c < 3; ++c)
                f.mat.DataValue(b, r, c) = 100.0 * b + 10.0 * r + c + 0.5;
    CDispatch mat = Driver(f.mat);
    for (int b = 0; b < 2; ++b) {
        // GetBandValues returns the whole band as one array, which VariantToXXXArray reads into
        // values.
        COleVariant band = Call(mat, "GetBandValues", call, {I(b)});
        CArray<double, double> values;
        ASSERT_EQ(VariantToXXXArray(&band, &values, 0), S_OK);
        // 2 rows times 3 columns. Index r * 3 + c puts rows first: band 1, row 1, column 2 is
        // index 5, holding 112.5.
        ASSERT_EQ(values.GetSize(), 6);
        // Row by row, each value what "Value" gives.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(Describe(Call(mat, "Value", get, {I(b), I(r), I(c)})),
                          Describe(COleVariant(values[r * 3 + c])));
    }
    // There are only 2 bands, so 2 and -1 are refused at argument 1.
    ExpectErrors({
        {&f.mat, "GetBandValues", call, {I(2)}, 3, 1},
        {&f.mat, "GetBandValues", call, {I(-1)}, 3, 1},
    });
}

namespace {

COleVariant Doubles(const std::vector<double>& values) {
    COleVariant v;
    v.vt = VT_ARRAY | VT_R8;
    // A zero-based vector of doubles, as long as the input.
    v.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(values.size()));
    for (LONG i = 0; i < LONG(values.size()); ++i) {
        double x = values[std::size_t(i)];
        // SafeArrayPutElement takes the index and the value by address.
        SafeArrayPutElement(v.parray, &i, &x);
    }
    return v;
}

std::vector<double> DoublesOf(const COleVariant& v) {
    CArray<double, double> values;
    EXPECT_EQ(VariantToXXXArray(&v, &values, 0), S_OK);
    return {values.GetData(), values.GetData() + values.GetSize()};
}

} // namespace

TEST(TheBandFunctionsThroughAutomation, ReadAndWriteAWholeFunctionInOneCall) {
    Functions f;
    CDispatch spectrum = Driver(f.spectrum);
    EXPECT_EQ(DoublesOf(Call(spectrum, "GetAllValues", call, {})),
              (std::vector<double>{1.5, 2.5, 3.5}));
    CDispatch vec = Driver(f.vec);
    // GetSubsystemValues gives one subsystem's values in band order: j in band 0, 10 + j in band
    // 1.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(DoublesOf(Call(vec, "GetSubsystemValues", call, {I(j)})),
                  (std::vector<double>{double(j), 10.0 + j}))
            << j;
    // Values go in band order: band 0 gets 7.5 and band 1 gets -2.0.
    Call(vec, "SetSubsystemValues", call, {I(1), Doubles({7.5, -2.0})});
    EXPECT_EQ(f.vec.DataValue(0, 1), 7.5);
    EXPECT_EQ(f.vec.DataValue(1, 1), -2.0);
    // Other subsystems keep their values; (0, 0) held 0 from the start.
    EXPECT_EQ(f.vec.DataValue(0, 0), 0.0);
    EXPECT_EQ(f.vec.DataValue(1, 2), 12.0);

    // A wrong length or a single number changes nothing.
    ExpectErrors({
        {&f.vec, "GetSubsystemValues", call, {I(3)}, 3, 1},
        {&f.vec, "SetSubsystemValues", call, {I(-1), Doubles({1, 2})}, 3, 1},
        {&f.vec, "SetSubsystemValues", call, {I(0), Doubles({1, 2, 3})}, 5, 2},
        {&f.vec, "SetSubsystemValues", call, {I(0), R(1.0)}, 5, 2},
    });
    // The refused writes left subsystem 0 at its original 0 and 10.
    EXPECT_EQ(f.vec.DataValue(0, 0), 0.0);
    EXPECT_EQ(f.vec.DataValue(1, 0), 10.0);

    // The kinds with a table of their own keep their members' numbers and
    // answer no whole-function member; those without one answer it.
    CQoUnfixVecFunc unfix;
    EXPECT_NE(Driver(unfix).GetDispID("GetSubsystemValues"), DISPID_UNKNOWN);
    EXPECT_EQ(Driver(f.dlf).GetDispID("GetAllValues"), DISPID_UNKNOWN);
    EXPECT_EQ(Driver(f.cavity).GetDispID("SetSubsystemValues"), DISPID_UNKNOWN);
}
