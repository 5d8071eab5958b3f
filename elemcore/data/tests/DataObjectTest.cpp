/*
 * Unit tests for CQoData, the data set object. They cover its defaults when made through its
 * runtime class, the band manager it builds from a frequency domain type and limits, and its
 * serial numbering. They also cover copying subsystem tables in and out with resizing of child
 * functions, the connection table a derived class fills, and lookup of child functions by id or
 * name. Small helpers read a subsystem table into a vector, refill one from literals, and attach a
 * child to a data set. Each test builds its own data sets, but the creation counter they draw
 * serial numbers from is class-wide and shared by all of them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "calcbase/bands/COctaveManagerEx.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/ui/UiServices.h"

namespace {

// Copies the table's names in index order into a vector, so a whole table can be compared with one
// EXPECT_EQ; an empty table gives an empty vector.
std::vector<CString> Names(const CQoSubsystemTable& table) {
    std::vector<CString> names;
    names.reserve(std::size_t(table.GetCount()));
    for (int i = 0; i < table.GetCount(); ++i)
        names.push_back(table[i]);
    return names;
}

// Clears the table first, so it ends up holding exactly the given names in order whatever it held
// before; tests use this to plant a "stale" entry in output tables and show that it is replaced.
void Fill(CQoSubsystemTable& table, std::initializer_list<const char*> names) {
    table.Clear();
    for (const char* name : names)
        table.Add(name);
}

// Adds `child` to `data` as the data set's own code does.
template <class T> T* Adopt(CQoData& data, T* child) {
    // The back-pointer is set before the child is registered in the data set's list; returning the
    // typed pointer lets a test keep working with the concrete function type.
    child->SetParent(&data);
    data.AddChild(child);
    return child;
}

// A data set made by its runtime class has id, domain type and merge order of -1, zero limits and
// no bands. It already owns an empty subsystem table, while the all-subsystems table used for
// connections stays null until CreateConnectionInfo is given one.
TEST(ADataSet, MadeByTheCreationFunctionHasNoBandsAndNoName) {
    // The object is owned by the unique_ptr; the downcast checks that the runtime class really
    // produces a CQoData before any getter is called.
    std::unique_ptr<CObject> object(RUNTIME_CLASS(CQoData)->CreateObject());
    auto* data = DYNAMIC_DOWNCAST(CQoData, object.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetName(), "");
    EXPECT_EQ(data->GetParent(), nullptr);
    EXPECT_EQ(data->GetID(), -1);
    EXPECT_EQ(data->GetFreqDomainType(), -1);
    EXPECT_EQ(data->GetStartFreq(), 0.0);
    EXPECT_EQ(data->GetEndFreq(), 0.0);
    EXPECT_EQ(data->GetMergeOrder(), -1);
    EXPECT_FALSE(data->IsMerge());
    ASSERT_NE(data->GetSubsystemTable(), nullptr);
    EXPECT_EQ(data->GetSubsystemCount(), 0);
    EXPECT_EQ(data->GetAllSubsystems(), nullptr);
}

// Each case gives a domain type and limits, and the band count and first and last centres the
// resulting manager must have. Type 0 from 100 to 8000 Hz gives 20 bands, and type 1 from 31.5 to
// 16000 Hz gives 10. Equal limits of 1000 Hz give exactly one band.
TEST(ADataSet, BuildsTheBandManagerOfItsDomain) {
    struct Case {
        int type;
        double start, end;
        int count;
        double first, last;
        bool userDefined;
    };
    const Case cases[] = {
        {0, 100.0, 8000.0, 20, 100.0, 8000.0, false},
        {1, 31.5, 16000.0, 10, 31.5, 16000.0, false},
        {0, 1000.0, 1000.0, 1, 1000.0, 1000.0, false},
        // A user-defined list starts empty; the limits are only recorded.
        {3, 50.0, 5000.0, 0, 0.0, 0.0, true},
        // A descending window counts no bands rather than a negative number.
        {0, 8000.0, 100.0, 0, 0.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.start << ".." << c.end);
        // Arguments are name, null parent, 1, then the domain type and limits that the getters
        // must echo back unchanged.
        CQoData data("set", nullptr, 1, c.type, c.start, c.end);
        EXPECT_EQ(data.GetFreqDomainType(), c.type);
        EXPECT_EQ(data.GetStartFreq(), c.start);
        EXPECT_EQ(data.GetEndFreq(), c.end);
        EXPECT_EQ(data.GetFreqCount(), c.count);
        // Only type 3 builds the extended manager, the one that accepts bands added one at a time;
        // for every other type the cast yields null.
        EXPECT_EQ(dynamic_cast<COctaveManagerEx*>(data.GetOctaveManager()) != nullptr,
                  c.userDefined);
        // Centres are read only when bands exist, since index 0 of an empty manager is out of
        // range.
        if (c.count > 0) {
            EXPECT_EQ(data.GetFreq(0u), c.first);
            EXPECT_EQ(data.GetFreq(unsigned(c.count - 1)), c.last);
        }
    }
}

// SetFreqInfo drops the current manager, bands added by hand included, and builds a fresh one for
// the new type. Type 1 from 125 to 1000 Hz has 4 bands (125, 250, 500, 1000). Going back to type 3
// starts an empty list again, while the new start frequency is still recorded.
TEST(ADataSet, ReplacesItsBandManagerOnSetFreqInfo) {
    CQoData data("set", nullptr, 1, 3, 0.0, 0.0);
    // A single band centred on 100 Hz between 90 and 110 Hz, so the count before SetFreqInfo is 1.
    static_cast<COctaveManagerEx*>(data.GetOctaveManager())->AddFreqInfo(100.0, 90.0, 110.0, 3);
    ASSERT_EQ(data.GetFreqCount(), 1);
    data.SetFreqInfo(1, 125.0, 1000.0);
    EXPECT_EQ(dynamic_cast<COctaveManagerEx*>(data.GetOctaveManager()), nullptr);
    EXPECT_EQ(data.GetFreqCount(), 4);
    data.SetFreqInfo(3, 1.0, 2.0);
    EXPECT_EQ(data.GetFreqCount(), 0);
    EXPECT_EQ(data.GetStartFreq(), 1.0);
}

// Each constructor takes the next value of a class-wide creation counter, so two data sets made in
// a row differ by one, and the counter equals the newest serial number.
TEST(ADataSet, TakesTheNextSerialNumber) {
    CQoData first;
    CQoData second;
    EXPECT_EQ(second.GetSerialNumber(), first.GetSerialNumber() + 1);
    EXPECT_EQ(CQoData::GetCreationCount(), unsigned(second.GetSerialNumber()));

    // Setting the counter to 0 makes the next data set number 1; any data set made afterwards in
    // the same process continues from there.
    CQoData::SetCreationCount(0);
    CQoData restarted;
    EXPECT_EQ(restarted.GetSerialNumber(), 1);
}

// SetSubsystemTable copies the names into the data set's own table rather than keeping the
// caller's pointer. The output overload copies them out again, replacing what the target held. An
// index past the end (2 of 2 names) gives an empty name.
TEST(ADataSet, CopiesSubsystemTablesInAndOut) {
    CQoData data("set", nullptr, 1, 0, 100.0, 125.0);
    CQoSubsystemTable names;
    Fill(names, {"A", "B"});
    data.SetSubsystemTable(&names);
    EXPECT_NE(data.GetSubsystemTable(), &names);
    EXPECT_EQ(Names(*data.GetSubsystemTable()), Names(names));
    EXPECT_EQ(data.GetSubsystem(1u), "B");
    EXPECT_EQ(data.GetSubsystem(2u), "");

    // Handing the data set its own table changes nothing.
    data.SetSubsystemTable(data.GetSubsystemTable());
    EXPECT_EQ(data.GetSubsystemCount(), 2);

    CQoSubsystemTable out;
    Fill(out, {"old"});
    data.GetSubsystemTable(&out);
    EXPECT_EQ(Names(out), Names(names));
    // A null target or source is accepted without a crash and leaves the two names in place.
    data.GetSubsystemTable(nullptr);
    data.SetSubsystemTable(nullptr);
    EXPECT_EQ(data.GetSubsystemCount(), 2);
}

// Functions built on the data set's own table follow it when the names change, while a function
// built on a table of its own keeps its size.
TEST(ADataSet, ResizesItsFunctionsWhenItsSubsystemsChange) {
    CQoData data("set", nullptr, 1, 0, 100.0, 125.0);
    CQoSubsystemTable names;
    Fill(names, {"A", "B"});
    data.SetSubsystemTable(&names);
    // The vector function shares the data set's table and carries id 4; the test keeps only raw
    // pointers and never deletes the children.
    auto* density = Adopt(data, new CQoVecFunc("density", data.GetSubsystemTable(), 2, &data, 4));
    // Built on a separate, empty table, this function has no tie to the data set's names.
    auto* own = Adopt(data, new CQoUnfixVecFunc("own", new CQoSubsystemTable, 2, &data, 9));
    // The value stored through DataValue must survive an update that keeps two names.
    density->DataValue(1, 1) = 5.0;

    // The same number of names keeps the values.
    Fill(names, {"C", "D"});
    data.SetSubsystemTable(&names);
    EXPECT_EQ(density->DataValue(1, 1), 5.0);

    // A different number sizes the function for it, so that no position of
    // the table lies beyond the function's storage.
    Fill(names, {"C", "D", "E"});
    data.SetSubsystemTable(&names);
    // After the update to three names, both the count and the table pointer match the data set's.
    EXPECT_EQ(density->GetSubsystemCount(), 3u);
    EXPECT_EQ(density->GetSubsystemTable(), data.GetSubsystemTable());
    EXPECT_EQ(own->GetSubsystemCount(), 0u) << "a function with its own table is left alone";
}

// A data set whose connections are given by the test: a byte for each
// (from, to) pair, the same in every band.
class CConnectedData : public CQoData {
public:
    using CQoData::CQoData;
    // Writes each configured byte into every connection band for its (from, to) pair, looking both
    // names up in the table CreateConnectionInfo stored. Returning 1 is what makes
    // CreateConnectionInfo report success in the tests below.
    int UpdateConnectionInfo() override {
        const CQoSubsystemTable* table = GetAllSubsystems();
        for (const auto& [pair, value] : m_bytes) {
            const int i = table->GetIndex(std::get<0>(pair));
            const int j = table->GetIndex(std::get<1>(pair));
            for (unsigned band = 0; band < GetConnectionBandCount(); ++band)
                ConnectionAt(i, j, band) = value;
        }
        return 1;
    }
    // Keyed by (from, to) names. Each pair writes only its own cells, so the map's iteration order
    // does not affect the result.
    std::map<std::tuple<CString, CString>, unsigned char> m_bytes;
};

// The base class only sizes the connection table, 3 subsystems by the 20 bands of this domain, and
// leaves every byte 0; both CreateConnectionInfo and UpdateAllData return 0. A null table resets
// the size to 0.
TEST(ADataSet, HasNoConnectionsUntilADerivedClassFillsThem) {
    CQoData data("set", nullptr, 1, 0, 100.0, 8000.0);
    CQoSubsystemTable table;
    Fill(table, {"A", "B", "C"});
    EXPECT_EQ(data.CreateConnectionInfo(&table), 0);
    EXPECT_EQ(data.GetAllSubsystems(), &table);
    EXPECT_EQ(data.GetConnectionSize(), 3);
    EXPECT_EQ(data.GetConnectionBandCount(), 20u);
    for (const char* a : {"A", "B", "C"})
        for (const char* b : {"A", "B", "C"})
            for (unsigned band = 0; band < 20; ++band)
                EXPECT_EQ(data.IsConnected(a, b, band), 0);
    EXPECT_EQ(data.UpdateAllData(nullptr, 0, nullptr), 0);

    EXPECT_EQ(data.CreateConnectionInfo(nullptr), 0);
    EXPECT_EQ(data.GetConnectionSize(), 0);
    CQoSubsystemTable empty;
    EXPECT_EQ(data.CreateConnectionInfo(&empty), 0);
}

// The octave domain from 125 to 1000 Hz has 4 bands, indices 0 to 3. The bytes set three directed
// pairs, each in every band.
TEST(ADataSet, AnswersConnectionQueriesFromTheConnectionBytes) {
    CConnectedData data("set", nullptr, 1, 1, 125.0, 1000.0);
    CQoSubsystemTable table;
    Fill(table, {"A", "B", "C", "D"});
    data.m_bytes = {{{"A", "B"}, 0x01}, {{"B", "C"}, 0x10}, {{"C", "A"}, 0x11}};
    ASSERT_EQ(data.CreateConnectionInfo(&table), 1);

    // The byte 0x01 stored for A to B comes back, here for band 2.
    EXPECT_EQ(data.IsConnected("A-F", "B-S", 2u), 1) << "wave signs are removed";
    EXPECT_EQ(data.IsConnected("B", "A", 2u), 0);
    // IsConnected returns the stored byte itself rather than a boolean, so C to A gives 0x11.
    EXPECT_EQ(data.IsConnected("C", "A", 0u), 0x11);
    // A name missing from the table gives 0.
    EXPECT_EQ(data.IsConnected("A", "X", 0u), 0);
    EXPECT_EQ(data.IsConnected("A", "B", 4u), 0) << "band beyond the bands";

    // With flags other than 255, a subsystem is listed when the byte from the name to it, masked
    // to bits 0 and 4, equals the flags. C to A holds 0x11, so flags 0x11 lists A and 0x01 lists
    // nothing. Flags 0 from A lists C and D, whose bytes are 0, but never A itself; results follow
    // table order.
    struct Case {
        const char* name;
        unsigned char flags;
        std::vector<CString> expected;
    };
    const Case cases[] = {
        // Either direction counts with 255.
        {"B", 255, {"A", "C"}},
        {"D", 255, {}},
        // Otherwise only the byte from the name, bits 0 and 4.
        {"A", 0x01, {"B"}},
        {"A", 0x00, {"C", "D"}},
        {"B", 0x10, {"C"}},
        {"C-E", 0x11, {"A"}},
        {"C", 0x01, {}},
        {"X", 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " flags " << int(c.flags));
        CQoSubsystemTable out;
        Fill(out, {"stale"});
        // Band 3 is the last valid band.
        data.GetConnections(c.name, &out, 3u, c.flags);
        EXPECT_EQ(Names(out), c.expected);
    }

    CQoSubsystemTable untouched;
    Fill(untouched, {"stale"});
    // Band 4 is out of range, so the output table is left as it was rather than cleared.
    data.GetConnections("A", &untouched, 4u, 255);
    EXPECT_EQ(Names(untouched), std::vector<CString>{"stale"});
    // A null output table is accepted without a crash.
    data.GetConnections("A", nullptr, 0u, 255);
}

// CreateConnectionInfo sized the table for two subsystems and 4 bands, and kept a pointer to the
// caller's table. Adding C to that table afterwards must not make lookups index past the stored
// size, so C shows as unconnected either way.
TEST(ADataSet, NeverReadsBeyondItsConnectionInfoWhenTableOrBandsChangeLater) {
    CConnectedData data("set", nullptr, 1, 1, 125.0, 1000.0);
    CQoSubsystemTable table;
    Fill(table, {"A", "B"});
    data.m_bytes = {{{"A", "B"}, 0x01}};
    ASSERT_EQ(data.CreateConnectionInfo(&table), 1);

    table.Add("C");
    EXPECT_EQ(data.IsConnected("C", "A", 0u), 0);
    EXPECT_EQ(data.IsConnected("A", "C", 0u), 0);
    CQoSubsystemTable out;
    // With flags 0, A's only other entry B holds 0x01 and C lies beyond the stored size, so
    // nothing is listed.
    data.GetConnections("A", &out, 0u, 0);
    EXPECT_TRUE(Names(out).empty());
    data.GetConnections("C", &out, 0u, 255);
    EXPECT_TRUE(Names(out).empty());

    // The widened domain has more bands, but queries still use the 4 bands stored: band 3 keeps
    // the A to B byte and band 4 reads 0.
    data.SetFreqInfo(0, 20.0, 20000.0);
    EXPECT_EQ(data.IsConnected("A", "B", 3u), 1);
    EXPECT_EQ(data.IsConnected("A", "B", 4u), 0);
}

// Each getter must find a child only when both its id and its shape match: eta matrix 2, modal
// density vector 4, wave number vector 35, CLF/DLF matrix 31. A wrong shape, or an id the getter
// does not look for, gives null. Asked with 0 the getter says nothing; asked with 1 it shows
// exactly one OK message naming the data set.
TEST(ADataSet, FindsItsNumericChildrenById) {
    enum Getter { eta, density, wave, clfDlf };
    struct Case {
        int id;
        bool matrix;
        Getter getter;
        const char* warning; ///< shown by the getter asked to warn; null when found
    };
    const Case cases[] = {
        {2, true, eta, nullptr},
        {4, false, density, nullptr},
        {35, false, wave, nullptr},
        {31, true, clfDlf, nullptr},
        {2, false, eta, "データ「set」に損失係数行列がありません。"},
        {4, true, density, "データ「set」にモード密度がありません。"},
        {31, false, clfDlf, "データ「set」に結合・内部損失係数行列がありません。"},
        {4, false, wave, "データ「set」に波数がありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "child id " << c.id << (c.matrix ? " matrix" : " vector"));
        CQoData data("set", nullptr, 1, 0, 100.0, 125.0);
        // This spectrum is added first with a different id, so a getter that returned the first
        // child regardless of id or type would be caught.
        Adopt(data, new CQoFunc("spectrum", 2, &data, c.id + 100));
        // The cast gives both arms of the conditional the common type CMElement*.
        CMElement* child =
            c.matrix ? static_cast<CMElement*>(new CQoMatFunc(
                           "f", data.GetSubsystemTable(), data.GetSubsystemTable(), 2, &data, c.id))
                     : new CQoVecFunc("f", data.GetSubsystemTable(), 2, &data, c.id);
        Adopt(data, child);
        // Maps the case's getter to its call, passing the warn flag through.
        auto get = [&](int warn) -> CMElement* {
            switch (c.getter) {
            case eta:
                return data.GetEtaMatrix(warn);
            case density:
                return data.GetModalDensity(warn);
            case wave:
                return data.GetWaveNumber(warn);
            case clfDlf:
                return data.GetClfDlfMatrix(warn);
            }
            // Reached only for a value outside the enum; it also gives the lambda a return after
            // the switch.
            return nullptr;
        };
        // The scope installs the recording interface so messages are captured for counting instead
        // of shown; it is in place before either getter call.
        CRecordingUserInterface ui;
        CUserInterfaceScope scope(ui);
        EXPECT_EQ(get(0), c.warning ? nullptr : child);
        EXPECT_TRUE(ui.m_messages.empty());
        EXPECT_EQ(get(1), c.warning ? nullptr : child);
        if (c.warning) {
            ASSERT_EQ(ui.m_messages.size(), 1u);
            EXPECT_EQ(ui.m_messages[0].text, c.warning);
            EXPECT_EQ(ui.m_messages[0].type, MB_OK);
        } else {
            EXPECT_TRUE(ui.m_messages.empty());
        }
    }
}

// GetClf matches the from and to names of CQoClfFunc children. The two CQoDlfFunc children for A
// are told apart by GetIntrinsicDlf and GetTotalDlf only through their names DLF[A] and TLF[A].
TEST(ADataSet, FindsLossFactorsByName) {
    CQoData data("set", nullptr, 1, 0, 100.0, 125.0);
    auto* clf = Adopt(data, new CQoClfFunc("CLF[B->A]", "B", "A", 2, &data, -1));
    auto* intrinsic = Adopt(data, new CQoDlfFunc("DLF[A]", "A", 2, &data, -1));
    auto* total = Adopt(data, new CQoDlfFunc("TLF[A]", "A", 2, &data, -1));
    // A plain CQoFunc named like a damping loss factor is not found by either DLF getter.
    Adopt(data, new CQoFunc("DLF[B]", 2, &data, -1));

    CString from = "B", to = "A";
    EXPECT_EQ(data.GetClf(from, to, 0), clf);
    EXPECT_EQ(from, "B");
    EXPECT_EQ(to, "A");

    // Only the opposite direction exists: it is returned and the caller's
    // strings name its direction.
    from = "A";
    to = "B";
    EXPECT_EQ(data.GetClf(from, to, 0), clf);
    EXPECT_EQ(from, "B");
    EXPECT_EQ(to, "A");

    from = "A";
    to = "B";
    // A last argument of 1 turns off the reverse lookup, so A to B fails and from stays A.
    EXPECT_EQ(data.GetClf(from, to, 1), nullptr);
    EXPECT_EQ(from, "A");
    from = "A";
    to = "C";
    EXPECT_EQ(data.GetClf(from, to, 0), nullptr);
    EXPECT_EQ(from, "A");
    EXPECT_EQ(to, "C");

    EXPECT_EQ(data.GetIntrinsicDlf("A"), intrinsic);
    EXPECT_EQ(data.GetTotalDlf("A"), total);
    EXPECT_EQ(data.GetIntrinsicDlf("B"), nullptr)
        << "a spectrum of that name is no damping loss factor";
    EXPECT_EQ(data.GetTotalDlf("B"), nullptr);
}

// The base data set holds no loss factors to extract. Pointer overloads return null, and array
// overloads return 0 and leave the array's 7.0 values untouched. The single-band overloads return
// a missing value.
TEST(ADataSet, ExtractsNothingItself) {
    CQoData data("set", nullptr, 1, 0, 100.0, 125.0);
    double values[2] = {7.0, 7.0};
    EXPECT_EQ(data.ExtractClf("A", "B"), nullptr);
    EXPECT_EQ(data.ExtractClf("A", "B", values), 0);
    EXPECT_EQ(data.ExtractClf("A", "B", 0u), -3.4028234663852886e38);
    EXPECT_EQ(data.ExtractIntrinsicDlf("A"), nullptr);
    EXPECT_EQ(data.ExtractIntrinsicDlf("A", values), 0);
    EXPECT_EQ(data.ExtractIntrinsicDlf("A", 1u), CQoData::kMissingValue);
    EXPECT_EQ(data.ExtractTotalDlf("A"), nullptr);
    EXPECT_EQ(data.ExtractTotalDlf("A", values), 0);
    EXPECT_EQ(data.ExtractTotalDlf("A", 1u), CQoData::kMissingValue);
    EXPECT_EQ(data.ExtractModalDensity("A", values), 0);
    EXPECT_EQ(data.ExtractModalDensity("A", 1u), CQoData::kMissingValue);
    EXPECT_EQ(data.ExtractWaveNumber("A", values), 0);
    EXPECT_EQ(data.ExtractWaveNumber("A", 1u), CQoData::kMissingValue);
    EXPECT_EQ(values[0], 7.0);
    EXPECT_EQ(values[1], 7.0);
}

} // namespace
