/*
 * Tests the table-based COctaveManager, which reads bands from a nominal table per domain type
 * through a window given by a first and last nominal centre. Types 0 and 1 have tables
 * (third-octave and octave); types 2 and 3 do not. Positions count from the window's first table
 * index, so reads may go past the window to the end of the table and give zeros beyond it.
 * GetIndex and GetFreqAsString work on the whole table, whatever the window.
 */
#include <gtest/gtest.h>

#include "calcbase/bands/COctaveManager.h"

namespace {

// One window, the band count it reports, and the centre and edges expected at one position.
struct WindowCase {
    const char* label;
    int type;
    double start;
    double end;
    int count;
    unsigned int position;
    double center;
    double lower;
    double upper;
};

// The expected values are the nominal band table values, typed in from the
// standard series rather than taken from the implementation.
const WindowCase kWindowCases[] = {
    {"first band of a third-octave window", 0, 100.0, 8000.0, 20, 0, 100.0, 89.1, 112.0},
    {"last band of a third-octave window", 0, 100.0, 8000.0, 20, 19, 8000.0, 7079.0, 8913.0},
    {"past the window, inside the table", 0, 100.0, 8000.0, 20, 20, 10000.0, 8913.0, 11220.0},
    {"last band of the table", 0, 100.0, 8000.0, 20, 23, 20000.0, 17780.0, 22390.0},
    {"past the table", 0, 100.0, 8000.0, 20, 24, 0.0, 0.0, 0.0},
    {"whole third-octave table", 0, 1.25, 20000.0, 43, 0, 1.25, 1.12, 1.4},
    {"one-band third-octave window", 0, 1000.0, 1000.0, 1, 0, 1000.0, 891.0, 1122.0},
    {"first band of an octave window", 1, 31.5, 16000.0, 10, 0, 31.5, 22.0, 44.0},
    {"last band of an octave window", 1, 31.5, 16000.0, 10, 9, 16000.0, 11360.0, 22720.0},
    {"one-band octave window", 1, 1000.0, 1000.0, 1, 0, 1000.0, 710.0, 1420.0},
    {"whole octave table", 1, 2.0, 16000.0, 14, 0, 2.0, 1.0, 3.0},
    {"type without a table", 2, 100.0, 8000.0, 1, 0, 0.0, 0.0, 0.0},
    {"user type has no table", 3, 100.0, 100.0, 1, 0, 0.0, 0.0, 0.0},
    // A start that is not a nominal centre leaves the first index at -1:
    // band 0 then lies before the table.
    {"start not a nominal centre", 0, 99.9, 8000.0, 40, 0, 0.0, 0.0, 0.0},
    {"end not a nominal centre", 0, 100.0, 123.0, -19, 0, 100.0, 89.1, 112.0},
};

TEST(ATableBandManager, ReadsItsWindowFromTheNominalTable) {
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.label);
        const COctaveManager manager(c.type, c.start, c.end);
        EXPECT_EQ(manager.GetDomainType(), c.type);
        // The count is last index − first index + 1. With 100 Hz at index 19, an end of 123 Hz has
        // index −1, giving −1 − 19 + 1 = −19. A start of 99.9 Hz has index −1, and 8000 Hz is
        // index 38, giving 38 + 1 + 1 = 40. Without a table both are −1, giving 1.
        EXPECT_EQ(manager.GetFreqCount(), c.count);
        EXPECT_EQ(manager.GetFreq(c.position), c.center);
        EXPECT_EQ(manager.GetLowerFreq(c.position), c.lower);
        EXPECT_EQ(manager.GetUpperFreq(c.position), c.upper);
    }
}

TEST(ATableBandManager, GivesTheExactBandwidth) {
    const COctaveManager third(0, 100.0, 8000.0);
    // The exact difference of the table edges: 112 − 89.1 is 22.9 only up to rounding, hence
    // EXPECT_NEAR.
    EXPECT_NEAR(third.GetBandWidth(0), 22.9, 1e-12);
    EXPECT_NEAR(third.GetBandWidth(10), 231.0, 1e-12); // 1000 Hz: 891 to 1122
    // Position 24 lies past the end of the table and gives 0.
    EXPECT_EQ(third.GetBandWidth(24), 0.0);

    const COctaveManager octave(1, 31.5, 16000.0);
    EXPECT_EQ(octave.GetBandWidth(5), 710.0); // 1000 Hz: 710 to 1420
}

TEST(ATableBandManager, FindsNominalCentresByExactValueInTheWholeTable) {
    const struct {
        int type;
        double freq;
        int index;
    } cases[] = {
        {0, 1.25, 0},     {0, 100.0, 19}, {0, 99.9, -1},  {0, 20000.0, 42},
        {0, 0.0, -1},     {1, 2.0, 0},    {1, 31.5, 4},   {1, 16000.0, 13},
        {1, 20000.0, -1}, {2, 100.0, -1}, {3, 100.0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.freq << " Hz");
        // The window must not matter: the index is into the whole table.
        const COctaveManager manager(c.type, 100.0, 100.0);
        EXPECT_EQ(manager.GetIndex(c.freq), c.index);
    }
}

TEST(ATableBandManager, LabelsBandsInsideTheTableOnly) {
    const COctaveManager whole(0, 1.25, 20000.0);
    EXPECT_EQ(whole.GetFreqAsString(0), CString("1.25"));
    EXPECT_EQ(whole.GetFreqAsString(14), CString("31.5"));
    EXPECT_EQ(whole.GetFreqAsString(29), CString("1000"));
    EXPECT_EQ(whole.GetFreqAsString(42), CString("20000"));
    // 43 is one past the last entry of the 43-entry table.
    EXPECT_TRUE(whole.GetFreqAsString(43).IsEmpty());

    const COctaveManager window(0, 100.0, 8000.0);
    EXPECT_EQ(window.GetFreqAsString(20), CString("10000"));
    EXPECT_TRUE(window.GetFreqAsString(24).IsEmpty());

    // A type without a table has no label for any position.
    EXPECT_TRUE(COctaveManager(2, 100.0, 100.0).GetFreqAsString(0).IsEmpty());
}

} // namespace
