// The data set proxy's operations that do more than one call or convert
// the host's answer: creation time, band info and connection lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>

#include "FakeHost.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CStringList.h"

namespace {

class ADataProxy : public ::testing::Test {
protected:
    // Binds the proxy to the fake data host before each test.
    void SetUp() override { Bind(data, hosts.data); }
    // The proxy is unbound first, so its reference is already gone when only the test's own
    // references are expected.
    void TearDown() override {
        data.SetDriver(CDispatch());
        hosts.ExpectOnlyTheTestsReferences();
    }

    HostFixture hosts;
    CQoCOM_Data data;
};

/// Central European time, with its daylight saving rule, for the test's
/// duration (a POSIX rule, so no zone database is needed).
class InCentralEurope {
public:
    // The old TZ is kept for the destructor. In the POSIX rule CET is UTC+1 (the sign is
    // inverted), CEST one hour more, from the last Sunday of March to the last Sunday of October,
    // ending at 03:00.
    InCentralEurope() {
        if (const char* tz = std::getenv("TZ"))
            m_saved = tz;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // tzset makes the C library's local-time conversions pick up the new TZ; the destructor
        // calls it again after restoring.
        tzset();
    }
    ~InCentralEurope() {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // nullopt means TZ was not set, so the destructor unsets it rather than setting it.
    std::optional<std::string> m_saved;
};

// A VT_DATE counts days from the OLE epoch of 30 December 1899, the fraction giving the time of
// day; 25569.0 is 1 January 1970.
COleVariant Date(double days) {
    COleVariant v;
    v.vt = VT_DATE;
    v.date = days;
    return v;
}

std::vector<std::string> Items(const CStringList& list) {
    std::vector<std::string> items;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        items.push_back(list.GetNext(pos).str());
    return items;
}

/// A one-dimensional array of `vt` elements from index `lower`.
COleVariant Array(VARTYPE vt, LONG lower, std::initializer_list<COleVariant> elements) {
    COleVariant v;
    v.vt = VT_ARRAY | vt;
    // The lower bound is a parameter so that the tests can give arrays that do not start at 0.
    v.parray = SafeArrayCreateVector(vt, lower, static_cast<ULONG>(elements.size()));
    LONG i = lower;
    for (const COleVariant& e : elements) {
        COleVariant element(e);
        // SafeArrayPutElement takes a BSTR itself for string arrays, a VARIANT's address for
        // variant arrays and the value's address otherwise; this helper is only used for VT_I4 in
        // the last case.
        void* value = vt == VT_VARIANT ? static_cast<void*>(&element)
                      : vt == VT_BSTR  ? static_cast<void*>(element.bstrVal)
                                       : static_cast<void*>(&element.lVal);
        EXPECT_EQ(SafeArrayPutElement(v.parray, &i, value), S_OK);
        ++i;
    }
    return v;
}

} // namespace

TEST_F(ADataProxy, ReadsTheCreationDateAsLocalTimeWithDaylightSaving) {
    InCentralEurope zone;
    struct Case {
        const char* what;
        double date;
        long seconds;
    };
    // Expected values worked out by hand from the zone's UTC offsets.
    const Case cases[] = {
        {"summer noon (UTC+2)", 44378.5, 1625133600},
        {"winter noon (UTC+1)", 44211.5, 1610708400},
        {"an hour before the clocks go forward", 44283.0 + 1.5 / 24, 1616891400},
        {"an hour after they went forward", 44283.0 + 3.5 / 24, 1616895000},
        {"local midnight starting 1970", 25569.0, -3600},
        {"last second of a leap day", 36585.0 + 86399.0 / 86400, 951865199},
        {"a hair before midnight rounds to the next day", 36585.0 + 86399.6 / 86400, 951865200},
        {"a hair before noon rounds to noon", 44378.5 - 1e-9, 1625133600},
        {"negative dates keep the time of day positive", -1.25, -2209230000},
        {"the first day of the year 100", -657434.0, -59011459200 - 3600},
        {"a host without the date", 0.0, 0},
    };
    // E.g. 25569.0 is local midnight starting 1970, at UTC+1, so 1970-01-01 00:00 local is 23:00
    // UTC the day before, -3600 seconds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hosts.data->SetAnswer("DateCreated", Date(c.date));
        // The log is cleared for each case so that only the one read of GetTimeCreated is checked.
        hosts.data->calls.clear();
        EXPECT_EQ(data.GetTimeCreated(), c.seconds);
        // A single property read without arguments per conversion.
        ASSERT_EQ(hosts.data->calls.size(), 1u);
        EXPECT_EQ(hosts.data->calls[0].member, "DateCreated");
        EXPECT_EQ(hosts.data->calls[0].flags, DISPATCH_PROPERTYGET);
        EXPECT_TRUE(hosts.data->calls[0].types.empty());
    }
    // A date the proxy cannot turn into seconds raises COleException instead of answering a
    // number.
    for (double notADate : {std::numeric_limits<double>::quiet_NaN(), 2958466.0}) {
        hosts.data->SetAnswer("DateCreated", Date(notADate));
        EXPECT_THROW(data.GetTimeCreated(), COleException) << notADate;
    }
}

TEST_F(ADataProxy, ReadsTheBandInfoInThreeCalls) {
    // The type comes as VT_I2, so -3 shows whether the proxy sign-extends it.
    hosts.data->SetAnswer("FreqDomainType", COleVariant(short(-3)));
    hosts.data->SetAnswer("StartFreq", COleVariant(20.0));
    hosts.data->SetAnswer("EndFreq", COleVariant(8000.0));
    int type = 99;
    double start = -1.0, end = -1.0;

    data.GetFreqInfo(type, start, end);

    EXPECT_EQ(type, -3) << "the 16-bit type is sign-extended";
    EXPECT_EQ(start, 20.0);
    EXPECT_EQ(end, 8000.0);
    // Three property reads, in the order type, start, end, none with arguments.
    ASSERT_EQ(hosts.data->calls.size(), 3u);
    const char* members[] = {"FreqDomainType", "StartFreq", "EndFreq"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hosts.data->calls[i].member, members[i]);
        EXPECT_EQ(hosts.data->calls[i].flags, DISPATCH_PROPERTYGET);
        EXPECT_TRUE(hosts.data->calls[i].types.empty());
    }
}

TEST_F(ADataProxy, AppendsTheConnectedSubsystemsInTheHostsOrder) {
    // The array starts at index 1 and holds a non-ASCII name; the proxy must follow the array's
    // own bounds and pass the text through.
    hosts.data->SetAnswer("GetConnections2",
                          Array(VT_BSTR, 1, {COleVariant("Roof"), "Floor", "ドア"}));
    CStringList list;
    // Both lists start with an entry, showing that the names are appended rather than replacing
    // the contents.
    list.AddTail("kept");
    CQoSubsystemTable table;
    table.Add("kept");

    data.GetConnections("Cabin", 4, 200, list);
    data.GetConnections("Cabin", 4, 200, table);

    EXPECT_EQ(Items(list), (std::vector<std::string>{"kept", "Roof", "Floor", "ドア"}));
    ASSERT_EQ(table.GetCount(), 4);
    EXPECT_EQ(table[0], "kept");
    EXPECT_EQ(table[1], "Roof");
    EXPECT_EQ(table[3], "ドア");
    ASSERT_EQ(hosts.data->calls.size(), 2u);
    for (const HostCall& call : hosts.data->calls) {
        EXPECT_EQ(call.member, "GetConnections2");
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        // The three arguments go as a string, a 32-bit integer and a 16-bit integer, in that
        // order, for both overloads.
        EXPECT_EQ(call.types, (std::vector<VARTYPE>{VT_BSTR, VT_I4, VT_I2}));
        EXPECT_EQ(call.values, (std::vector<std::string>{"Cabin", "4", "200"}))
            << "the kind is the byte's value, not a negative number";
    }
}

TEST_F(ADataProxy, TakesConnectionsOnlyFromAOneDimensionalArrayOfStrings) {
    // Two dimensions of one element each, lower bound 0, so the only reason to refuse it is the
    // dimension count.
    SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
    COleVariant twoDimensions;
    twoDimensions.vt = VT_ARRAY | VT_BSTR;
    twoDimensions.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    struct Case {
        const char* what;
        COleVariant answer;
        std::vector<std::string> added;
    };
    const Case cases[] = {
        {"variants holding strings", Array(VT_VARIANT, 0, {COleVariant("A"), "B"}), {"A", "B"}},
        {"variants, one not a string", Array(VT_VARIANT, 0, {COleVariant("A"), 5L}), {}},
        {"numbers", Array(VT_I4, 0, {COleVariant(1L), 2L}), {}},
        {"no strings at all", Array(VT_BSTR, 0, {}), {}},
        {"two dimensions", twoDimensions, {}},
        {"a single string", COleVariant("A"), {}},
        {"nothing", COleVariant(), {}},
    };
    // A fresh list per case; a variant array with one non-string adds nothing at all rather than
    // the strings before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hosts.data->SetAnswer("GetConnections2", c.answer);
        CStringList list;
        data.GetConnections("Cabin", 0, 1, list);
        EXPECT_EQ(Items(list), c.added);
    }
}

TEST_F(ADataProxy, RaisesNullDispatchForEveryOperationWhenUnbound) {
    CQoCOM_Data unbound;
    CStringList list;
    CQoSubsystemTable table;
    int type = 0;
    double start = 0, end = 0;
    // Every operation of the data proxy, both connection overloads included.
    const std::function<void()> calls[] = {
        [&] { unbound.GetTimeCreated(); },
        [&] { unbound.GetFreqInfo(type, start, end); },
        [&] { unbound.GetConnections("A", 0, 1, list); },
        [&] { unbound.GetConnections("A", 0, 1, table); },
    };
    for (const auto& call : calls)
        ExpectNullDispatch(call);
    // The unbound proxy raised its error without reaching any fake host.
    EXPECT_EQ(hosts.CallCount(), 0u);
}
