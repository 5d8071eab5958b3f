/*
 * Pins down the byte layout in which a band, a band list and a list-based band manager are saved
 * to and loaded from an archive. Each test compares stored bytes with a hand-written sequence and
 * loads that sequence back. Join, Store and Load build the sequences and run a Serialize callback
 * against an in-memory file. Expected records nest: a manager record embeds a list record, which
 * embeds band records. Later tests cover copies, an empty manager, damaged input that must raise
 * CArchiveException, and a loaded record that must not steer the table-based view past its table.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "calcbase/bands/CFreqInfo.h"
#include "calcbase/bands/CFreqInfoList.h"
#include "calcbase/bands/COctaveManagerEx.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"

namespace {

using Bytes = std::vector<BYTE>;

// Concatenates the parts in the order given; an empty list of parts gives an empty sequence.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The archive is closed before the bytes are taken, so anything it still holds reaches the memory
// file first.
template <class Write> Bytes Store(Write&& write) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
    return file.GetBytes();
}

// Any exception the reader throws leaves this function unchanged, which is what the EXPECT_THROW
// cases below rely on.
template <class Read> void Load(const Bytes& bytes, Read&& read) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    read(ar);
}

// Little-endian IEEE 754 doubles and ints, written out by hand.
const Bytes k891Hz = {0x00, 0x00, 0x00, 0x00, 0x00, 0xD8, 0x8B, 0x40};
const Bytes k1000Hz = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40};
const Bytes k1122Hz = {0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x91, 0x40};
const Bytes k1250Hz = {0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x93, 0x40};
const Bytes k1413Hz = {0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x96, 0x40};
// Every record here starts with this one-byte version. A band ends with a one-byte domain type,
// while counts, types and indices in list and manager records take four bytes each.
const Bytes kVersion = {0x00};
const Bytes kThirdOctaveType = {0x00};

// version, centre, lower, upper, domain type
const Bytes kBand1000 = Join({kVersion, k1000Hz, k891Hz, k1122Hz, kThirdOctaveType});
const Bytes kBand1250 = Join({kVersion, k1250Hz, k1122Hz, k1413Hz, kThirdOctaveType});
// version, count 2, the bands
const Bytes kTwoBandList = Join({kVersion, {0x02, 0x00, 0x00, 0x00}, kBand1000, kBand1250});
// version, domain type 0, first index 29, last index 30, table length 43, the list
const Bytes kThirdOctaveManager = Join({kVersion,
                                        {0x00, 0x00, 0x00, 0x00},
                                        {0x1D, 0x00, 0x00, 0x00},
                                        {0x1E, 0x00, 0x00, 0x00},
                                        {0x2B, 0x00, 0x00, 0x00},
                                        kTwoBandList});

CFreqInfoList TwoBands() {
    CFreqInfoList list;
    list.Add(CFreqInfo(1000.0, 891.0, 1122.0, 0));
    list.Add(CFreqInfo(1250.0, 1122.0, 1413.0, 0));
    return list;
}

TEST(ABandRecord, IsWrittenAndReadInItsFixedLayout) {
    CFreqInfo band(1000.0, 891.0, 1122.0, 0);
    // One version byte, three eight-byte doubles and one domain-type byte: 1 + 24 + 1 = 26.
    ASSERT_EQ(kBand1000.size(), 26u);
    EXPECT_EQ(Store([&](CArchive& ar) { band.Serialize(ar); }), kBand1000);

    // Loading into a default band must overwrite all four fields for the comparison with band to
    // hold.
    CFreqInfo loaded;
    Load(kBand1000, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded, band);
}

TEST(ABandRecord, TravelsAsAnObjectOfClassCFreqInfoWithSchemaZero) {
    const CFreqInfo band(1000.0, 891.0, 1122.0, 0);
    // new-class tag, schema 0, name length 9, "CFreqInfo", then the record
    const Bytes expected = Join({{0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00},
                                 {'C', 'F', 'r', 'e', 'q', 'I', 'n', 'f', 'o'},
                                 kBand1000});
    // Storing through a pointer puts the class tag and name ahead of the same bytes Serialize
    // writes.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << &band; }), expected);

    CFreqInfo* raw = nullptr;
    Load(expected, [&](CArchive& ar) { ar >> raw; });
    // Loading through a pointer creates a new band that the caller owns; the unique_ptr frees it
    // even when an assertion below stops the test.
    std::unique_ptr<CFreqInfo> loaded(raw);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(*loaded, band);
}

TEST(ABandListRecord, IsWrittenAndReadInItsFixedLayout) {
    CFreqInfoList list = TwoBands();
    EXPECT_EQ(Store([&](CArchive& ar) { list.Serialize(ar); }), kTwoBandList);

    // Loading replaces what the list held, longer or shorter.
    CFreqInfoList loaded;
    // Three bands of another domain type, one more than the record holds, so a load that appended
    // to or kept old bands would fail the comparison.
    for (double center : {1.0, 2.0, 3.0})
        loaded.Add(CFreqInfo(center, 0.0, 0.0, 3));
    Load(kTwoBandList, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded, list);
}

TEST(ABandManagerRecord, IsWrittenAndReadInItsFixedLayout) {
    // The third-octave window from 1000 to 1250 Hz; its two bands, window indices and table length
    // are what kThirdOctaveManager encodes.
    COctaveManagerEx manager(0, 1000.0, 1250.0);
    EXPECT_EQ(Store([&](CArchive& ar) { manager.Serialize(ar); }), kThirdOctaveManager);

    COctaveManagerEx loaded;
    // A stray band that the load must discard.
    loaded.AddFreqInfo(7.0, 6.0, 8.0, 3);
    Load(kThirdOctaveManager, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded, manager);
    EXPECT_EQ(loaded.GetFreqAsString(1u), CString("1250"));
    // The index and table fields come back too, so a second save is identical.
    EXPECT_EQ(Store([&](CArchive& ar) { loaded.Serialize(ar); }), kThirdOctaveManager);
}

TEST(ABandManagerRecord, OfAnEmptyManagerTakesTwentyTwoBytes) {
    COctaveManagerEx empty;
    // version, type 3, indices -1, table length 0, empty list
    const Bytes expected = Join({kVersion,
                                 {0x03, 0x00, 0x00, 0x00},
                                 {0xFF, 0xFF, 0xFF, 0xFF},
                                 {0xFF, 0xFF, 0xFF, 0xFF},
                                 {0x00, 0x00, 0x00, 0x00},
                                 kVersion,
                                 {0x00, 0x00, 0x00, 0x00}});
    // Header 1 + 4 + 4 + 4 + 4 bytes plus a five-byte empty list (version and zero count) gives
    // the 22 bytes.
    EXPECT_EQ(Store([&](CArchive& ar) { empty.Serialize(ar); }), expected);
}

TEST(ABandManagerRecord, KeepsTheFieldsOfACopy) {
    COctaveManagerEx source(0, 1000.0, 1250.0);
    // The copy must carry the index and table fields as well as the bands, or its saved bytes
    // would differ.
    COctaveManagerEx copy(source);
    EXPECT_EQ(Store([&](CArchive& ar) { copy.Serialize(ar); }), kThirdOctaveManager);
}

// Record of an empty user-type manager whose list declares the given count but carries only the
// given band bytes, used to build damaged inputs.
Bytes ManagerWithCount(const Bytes& count, const Bytes& bands) {
    return Join({kVersion,
                 {0x03, 0, 0, 0},
                 {0xFF, 0xFF, 0xFF, 0xFF},
                 {0xFF, 0xFF, 0xFF, 0xFF},
                 {0, 0, 0, 0},
                 kVersion,
                 count,
                 bands});
}

TEST(ABandManagerRecord, RejectsDamagedBandListsOnLoad) {
    const struct {
        const char* label;
        Bytes bytes;
    } cases[] = {
        {"count far beyond the data", ManagerWithCount({0xFF, 0xFF, 0xFF, 0x7F}, kBand1000)},
        {"count one beyond the data", ManagerWithCount({0x02, 0, 0, 0}, kBand1000)},
        {"negative count", ManagerWithCount({0xFF, 0xFF, 0xFF, 0xFF}, kBand1000)},
        {"cut inside a band",
         ManagerWithCount({0x01, 0, 0, 0}, Bytes(kBand1000.begin(), kBand1000.begin() + 20))},
        {"cut inside the header",
         Bytes(kThirdOctaveManager.begin(), kThirdOctaveManager.begin() + 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh manager for each case, so a half-finished load in one case cannot affect the
        // next.
        COctaveManagerEx manager;
        EXPECT_THROW(Load(c.bytes, [&](CArchive& ar) { manager.Serialize(ar); }),
                     CArchiveException);
    }
}

TEST(ABandManagerRecord, CannotMakeItsBaseReadOutsideTheTable) {
    // A third-octave manager (with the table behind it) loads a damaged
    // record claiming a 1000-entry table from index 40 on.
    COctaveManagerEx manager(0, 100.0, 8000.0);
    const Bytes damaged = Join({kVersion,
                                {0x00, 0, 0, 0},
                                {0x28, 0, 0, 0},
                                {0xE8, 0x03, 0, 0},
                                {0xE8, 0x03, 0, 0},
                                kVersion,
                                {0, 0, 0, 0}});
    Load(damaged, [&](CArchive& ar) { manager.Serialize(ar); });

    const COctaveManager sliced = manager; // the table-based view of the fields
    // Positions count from the loaded first index 40. Position 2 is table entry 42, the last of
    // 43, and position 3 would be entry 43, so it reads 0 despite the claimed length of 1000.
    EXPECT_EQ(sliced.GetFreq(2), 20000.0);
    EXPECT_EQ(sliced.GetUpperFreq(2), 22390.0);
    EXPECT_EQ(sliced.GetFreq(3), 0.0);
    EXPECT_EQ(sliced.GetLowerFreq(500), 0.0);
    // GetIndex searches the whole table and ignores the loaded window.
    EXPECT_EQ(sliced.GetIndex(20000.0), 42);
}

} // namespace
