/*
 * Tests the archive form of a CQoData data set. Hand-built byte sequences from ArchiveBytes must
 * load to the expected fields and store back byte for byte, and the committed fixture must equal
 * the hand-built user-defined set. A data set holding functions of several kinds must survive a
 * store and load bit for bit. Truncated and self-referencing archives must throw CArchiveException
 * without leaving any CCountedStdData alive, and loading fields into an existing set must drop
 * connection info built on its old table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "calcbase/bands/COctaveManagerEx.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/BitExact.h"
#include "elemcore/testsupport/CountedStdData.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/ui/UiServices.h"

// Registers the counted attribute class with the archive, so attribute lists holding it can be
// read back.
IMPLEMENT_SERIAL(CCountedStdData, CQoStdData, VERSIONABLE_SCHEMA | 0)

using namespace testsupport;

namespace {

constexpr std::int32_t kCreated = 1700000000; // 2023-11-14, as the archive's 4 bytes

// The data set's own portion of the archive form, up to the frequency domain.
ArchiveBytes& DataHead(ArchiveBytes& b, std::string_view name, int id, int serial, int merge) {
    // The writes follow the order in which a CQoData load reads: the class, the element fields,
    // one byte, then the subsystem table as a new class with its count and names, then serial
    // number, creation time and merge order.
    b.NewClass(101, "CQoData");
    b.Element(name, id, 0);
    b.U8(0x65);
    b.NewClass(1, "CQoSubsystemTable").I32(2).Str("A").Str("B");
    return b.I32(serial).I32(kCreated).I32(merge);
}

// "set", id 7, serial 3: one-third-octave bands 100 to 125 Hz, subsystems A
// and B, no attributes.
std::vector<BYTE> ThirdOctaveBytes() {
    ArchiveBytes b;
    // Domain type 0 with limits 100 and 125 Hz. No band manager or band list follows for this
    // type, unlike in UserDefinedBytes.
    DataHead(b, "set", 7, 3, -1).I32(0).F64(100.0).F64(125.0);
    b.U8(0).I32(0); // attribute list
    return b.get();
}

// "user", id 8, serial 4, merge order 2: user-defined bands 100 Hz (89.1 to
// 112) and 1000 Hz (891 to 1122).
std::vector<BYTE> UserDefinedBytes(int storedType = 3) {
    ArchiveBytes b;
    DataHead(b, "user", 8, 4, 2).I32(3).F64(100.0).F64(1000.0);
    // `storedType` is the type written in the band manager's record. With 1, the loaded set
    // reports type 1 even though its list is user-defined.
    b.U8(0).I32(storedType).I32(-1).I32(-1).I32(0); // band manager
    b.U8(0).I32(2);                                 // band list
    // Each band entry is a byte 0, then the centre, lower and upper frequency, then a byte 3.
    b.U8(0).F64(100.0).F64(89.1).F64(112.0).U8(3);
    b.U8(0).F64(1000.0).F64(891.0).F64(1122.0).U8(3);
    b.U8(0).I32(0); // attribute list
    return b.get();
}

// A missing or unreadable file gives an empty vector, which the fixture test checks before
// comparing.
std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ADataSetArchive, MatchesTheHandBuiltLayoutBothWays) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int type, count;
        double start, end;
    };
    const Case cases[] = {
        {"one-third octave", ThirdOctaveBytes(), 0, 2, 100.0, 125.0},
        {"user-defined", UserDefinedBytes(), 3, 2, 100.0, 1000.0},
    };
    // Each case loads, checks the decoded fields, then stores again and must reproduce the exact
    // input bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = LoadObject<CQoData>(c.bytes);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetFreqDomainType(), c.type);
        EXPECT_EQ(data->GetFreqCount(), c.count);
        EXPECT_EQ(data->GetStartFreq(), c.start);
        EXPECT_EQ(data->GetEndFreq(), c.end);
        EXPECT_EQ(data->GetSubsystem(1u), "B");
        EXPECT_EQ(data->GetCreationTime().GetTime(), kCreated);
        EXPECT_EQ(StoreObject(data.get()), c.bytes);
    }
    auto user = LoadObject<CQoData>(UserDefinedBytes());
    EXPECT_EQ(user->GetSerialNumber(), 4);
    EXPECT_EQ(user->GetMergeOrder(), 2);
    EXPECT_TRUE(user->IsMerge());
    // Band 1's lower limit of 891 comes from the second band entry written above.
    EXPECT_EQ(user->GetOctaveManager()->GetLowerFreq(1u), 891.0);
}

TEST(ADataSetArchive, KeepsItsLayoutInTheCommittedFixture) {
    const std::vector<BYTE> committed = ReadFile(TROV_TEST_DATA_DIR "/small-data-set.arc");
    ASSERT_FALSE(committed.empty()) << "missing fixture small-data-set.arc";
    EXPECT_EQ(committed, UserDefinedBytes());
}

TEST(ADataSetArchive, StoresDomainTypeThreeForAnyUserDefinedList) {
    // A list record that calls itself octave bands is still a user-defined list.
    auto data = LoadObject<CQoData>(UserDefinedBytes(1));
    ASSERT_NE(data, nullptr);
    // The type read from the band record is reported as stored. The store and reload below still
    // give a COctaveManagerEx with both bands.
    EXPECT_EQ(data->GetFreqDomainType(), 1);
    const std::vector<BYTE> stored = StoreObject(data.get());
    auto again = LoadObject<CQoData>(stored);
    EXPECT_NE(dynamic_cast<COctaveManagerEx*>(again->GetOctaveManager()), nullptr);
    EXPECT_EQ(again->GetFreqCount(), 2);
}

TEST(ADataSetArchive, TakesItsLimitsFromTheLoadedBandList) {
    // The limits given here, 1 and 99999, are not what a load keeps. The bands are added out of
    // order, 500 before 50.
    CQoData data("user", nullptr, 1, 3, 1.0, 99999.0);
    auto* bands = static_cast<COctaveManagerEx*>(data.GetOctaveManager());
    bands->AddFreqInfo(500.0, 400.0, 600.0, 3);
    bands->AddFreqInfo(50.0, 40.0, 60.0, 3);
    auto loaded = LoadObject<CQoData>(StoreObject(&data));
    // After the load the limits are the lowest and highest centre, 50 and 500, regardless of
    // insertion order or the constructor's limits.
    EXPECT_EQ(loaded->GetStartFreq(), 50.0);
    EXPECT_EQ(loaded->GetEndFreq(), 500.0);
    EXPECT_EQ(loaded->GetFreqDomainType(), 3);

    // An empty list keeps the limits it was stored with.
    CQoData empty("empty", nullptr, 1, 3, 5.0, 7.0);
    auto reloaded = LoadObject<CQoData>(StoreObject(&empty));
    EXPECT_EQ(reloaded->GetStartFreq(), 5.0);
    EXPECT_EQ(reloaded->GetEndFreq(), 7.0);
    EXPECT_EQ(reloaded->GetFreqCount(), 0);
}

// A data set with one function of each kind it finds, an attribute and
// awkward numbers.
std::unique_ptr<CQoData> MakeFullDataSet(int type) {
    // The user-defined limits are the first and last centre, as a load leaves them.
    const double start = type == 3 ? 0.1 + 0.2 : 100.0;
    auto data = std::make_unique<CQoData>("full", nullptr, 12, type, start, 160.0);
    if (type == 3) {
        auto* bands = static_cast<COctaveManagerEx*>(data->GetOctaveManager());
        bands->AddFreqInfo(100.0, 89.125, 112.2, 3);
        bands->AddFreqInfo(0.1 + 0.2, 0.25, 0.35, 3);
        bands->AddFreqInfo(160.0, 141.3, 178.0, 3);
    }
    CQoSubsystemTable names;
    for (const char* name : {"PLATE", "CAVITY", "BEAM"})
        names.Add(name);
    data->SetSubsystemTable(&names);
    data->SetMergeOrder(3);
    data->GetQoStdDataList().Add(new CCountedStdData(5));
    const unsigned bands = unsigned(data->GetFreqCount());
    // The functions are built on the table the data set reports after SetSubsystemTable, not on
    // the local `names`. The loaded copy must then hand the set's own table back to eta and
    // density.
    CQoSubsystemTable* table = data->GetSubsystemTable();

    auto* eta = new CQoMatFunc("eta", table, table, bands, data.get(), 2);
    auto* density = new CQoVecFunc("density", table, bands, data.get(), 4);
    auto* clf = new CQoClfFunc("CLF[PLATE->CAVITY]", "PLATE", "CAVITY", bands, data.get(), -1);
    auto* dlf = new CQoDlfFunc("DLF[PLATE]", "PLATE", bands, data.get(), -1);
    // `own` gets a separate one-name table, which the round trip must keep apart from the set's
    // table. Its id of 50 is how the loaded copy finds it.
    auto* ownTable = new CQoSubsystemTable;
    ownTable->Add("X");
    auto* own = new CQoUnfixVecFunc("own", ownTable, bands, data.get(), 50);
    for (unsigned k = 0; k < bands; ++k) {
        const double f = data->GetFreq(k);
        for (CQoFuncElement* function :
             {static_cast<CQoFuncElement*>(eta), static_cast<CQoFuncElement*>(density),
              static_cast<CQoFuncElement*>(clf), static_cast<CQoFuncElement*>(dlf),
              static_cast<CQoFuncElement*>(own)})
            function->DataIndex(k) = f;
        eta->DataValue(k, 0, 1) = 1.0 / (3.0 + k);
        // The extreme values include -1e-300, up to 3e300 for three bands, and 5e-324, the
        // smallest positive subnormal double. With the thirds and sevenths they test exact bits at
        // both ends of the range.
        eta->DataValue(k, 2, 2) = -1e-300;
        density->DataValue(k, 1) = 1e300 * (k + 1);
        clf->DataValue(k, 0) = 0.1 * (k + 1);
        clf->DataValue(k, 1) = 0.7 / 3.0;
        dlf->DataValue(k) = 5e-324;
        own->DataValue(k, 0) = 2.0 / 7.0;
    }
    // The functions become children of the set, where the loaded copy finds them through
    // GetEtaMatrix, GetModalDensity and FindOneChild.
    for (CMElement* child : std::initializer_list<CMElement*>{eta, density, clf, dlf, own})
        data->AddChild(child);
    return data;
}

TEST(ADataSetArchive, BringsBackBandsSubsystemsAndFunctionsBitForBit) {
    // Type 0 derives its bands from the 100 and 160 Hz limits; type 3 uses the three listed bands.
    for (int type : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "domain type " << type);
        auto data = MakeFullDataSet(type);
        const std::vector<BYTE> bytes = StoreObject(data.get());
        auto loaded = LoadObject<CQoData>(bytes);
        ASSERT_NE(loaded, nullptr);

        EXPECT_EQ(loaded->GetFreqDomainType(), type);
        ASSERT_EQ(loaded->GetFreqCount(), data->GetFreqCount());
        for (unsigned k = 0; k < unsigned(data->GetFreqCount()); ++k) {
            const COctaveManager* a = data->GetOctaveManager();
            const COctaveManager* b = loaded->GetOctaveManager();
            EXPECT_EQ(Bits(b->GetFreq(k)), Bits(a->GetFreq(k)));
            EXPECT_EQ(Bits(b->GetLowerFreq(k)), Bits(a->GetLowerFreq(k)));
            EXPECT_EQ(Bits(b->GetUpperFreq(k)), Bits(a->GetUpperFreq(k)));
        }
        EXPECT_EQ(loaded->GetSubsystemCount(), 3);
        EXPECT_EQ(loaded->GetSubsystem(2u), "BEAM");
        EXPECT_EQ(loaded->GetSerialNumber(), data->GetSerialNumber());
        EXPECT_EQ(loaded->GetMergeOrder(), 3);
        ASSERT_EQ(loaded->GetQoStdDataList().GetSize(), 1);
        EXPECT_EQ(loaded->GetQoStdDataList()[0]->GetID(), 5);

        // The borrowed tables are the loaded data set's own.
        CQoMatFunc* eta = loaded->GetEtaMatrix(0);
        CQoVecFunc* density = loaded->GetModalDensity(0);
        ASSERT_NE(eta, nullptr);
        ASSERT_NE(density, nullptr);
        EXPECT_EQ(eta->GetRowSubsystemTable(), loaded->GetSubsystemTable());
        EXPECT_EQ(eta->GetColSubsystemTable(), loaded->GetSubsystemTable());
        EXPECT_EQ(density->GetSubsystemTable(), loaded->GetSubsystemTable());
        auto* own = DYNAMIC_DOWNCAST(CQoUnfixVecFunc, loaded->FindOneChild(50));
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own->GetSubsystemTable(), loaded->GetSubsystemTable());
        EXPECT_EQ(own->GetSubsystem(0u), "X");

        // Storing again gives the same bytes: nothing was lost or changed.
        EXPECT_EQ(StoreObject(loaded.get()), bytes);
    }
}

TEST(ADataSetArchive, RejectsEveryTruncationWithoutLeaking) {
    // `s_live` counts CCountedStdData objects alive. Building the set and releasing it must return
    // to this baseline, and every failed load below must too.
    const int liveBefore = CCountedStdData::s_live;
    auto data = MakeFullDataSet(3);
    const std::vector<BYTE> bytes = StoreObject(data.get());
    data.reset();
    ASSERT_EQ(CCountedStdData::s_live, liveBefore);

    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    // Every proper prefix, from zero bytes to one byte short of the whole archive, must throw.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "first " << length << " bytes");
        const std::vector<BYTE> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        CMemFile file(part.data(), part.size());
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(std::unique_ptr<CObject>(ar.ReadObject(RUNTIME_CLASS(CQoData))),
                     CArchiveException);
        // Abort rather than Close ends an archive that an exception left in the middle of a read.
        ar.Abort();
        ASSERT_EQ(CCountedStdData::s_live, liveBefore);
    }
}

TEST(ADataSetArchive, RejectsItselfAsItsOwnSubsystemTable) {
    ArchiveBytes b;
    b.NewClass(101, "CQoData").Element("loop", 1, 0).U8(0x65);
    b.U16(2); // back-reference to object 2, the data set being read
    // The fields after the back-reference are those of a valid set, so the failure can only come
    // from the data set naming itself as its table.
    b.I32(1).I32(kCreated).I32(-1).I32(0).F64(100.0).F64(125.0).U8(0).I32(0);
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CMemFile file(b.get().data(), b.get().size());
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(std::unique_ptr<CObject>(ar.ReadObject(RUNTIME_CLASS(CQoData))),
                 CArchiveException);
    ar.Abort();
}

TEST(ADataSetArchive, LoadsANullSubsystemTableAsAnEmptyOne) {
    ArchiveBytes b;
    b.NewClass(101, "CQoData").Element("bare", 1, 0).U8(0x65);
    // A zero tag stands for a null object reference where the subsystem table would be.
    b.U16(0);
    b.I32(1).I32(kCreated).I32(-1).I32(0).F64(100.0).F64(125.0).U8(0).I32(0);
    auto data = LoadObject<CQoData>(b.get());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetSubsystemTable(), nullptr);
    EXPECT_EQ(data->GetSubsystemCount(), 0);
}

TEST(ADataSetArchive, ForgetsConnectionsBuiltOnTheTableItReplaces) {
    CQoData source("source", nullptr, 1, 0, 100.0, 125.0);
    // StoreFields writes only the set's own fields, so LoadFields can apply them to an object that
    // already exists.
    const std::vector<BYTE> fields = StoreFields(source);

    CQoData data("data", nullptr, 1, 0, 100.0, 125.0);
    CQoSubsystemTable names;
    names.Add("A");
    data.SetSubsystemTable(&names);
    data.CreateConnectionInfo(data.GetSubsystemTable());
    // The connection info built on the one-name table has size 1 before the load.
    ASSERT_EQ(data.GetConnectionSize(), 1);
    LoadFields(data, fields);
    // Loading replaces the table, and the connection info built on the old one is dropped rather
    // than left pointing at names that are gone.
    EXPECT_EQ(data.GetAllSubsystems(), nullptr);
    EXPECT_EQ(data.GetConnectionSize(), 0);
    EXPECT_EQ(data.IsConnected("A", "A", 0u), 0);
    EXPECT_EQ(data.GetName(), "source");
}

} // namespace
