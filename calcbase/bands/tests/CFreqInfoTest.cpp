/*
 * Tests the band value CFreqInfo and the list CFreqInfoList, which holds bands by position. For a
 * single band they cover the default state, containment of the half-open range [lower, upper), an
 * integer bandwidth that truncates and saturates, equality over all four fields, and copying. For
 * the list they cover lookup by containment and by exact centre or edge, and the default band
 * returned for out-of-range positions. They also cover ascending and descending sorts checked
 * against a reference exchange sort, comparison, and copying, including copying onto itself.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "calcbase/bands/CFreqInfo.h"
#include "calcbase/bands/CFreqInfoList.h"

namespace {

// NaN compares false with everything, so it takes the paths where range checks and sort
// comparisons see neither less nor greater.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Collects the centre frequencies in list order, so that a whole order can be compared in one
// assertion.
std::vector<double> Centers(const CFreqInfoList& list) {
    std::vector<double> centers;
    centers.reserve(std::size_t(list.GetSize()));
    for (int i = 0; i < list.GetSize(); ++i)
        centers.push_back(list.GetCenterFreq(i));
    return centers;
}

// The 1000 Hz and 1250 Hz one-third-octave bands, which share the 1122 Hz edge.
CFreqInfoList TwoAdjacentBands() {
    CFreqInfoList list;
    list.Add(CFreqInfo(1000.0, 891.0, 1122.0, 0));
    list.Add(CFreqInfo(1250.0, 1122.0, 1413.0, 0));
    return list;
}

TEST(ABand, StartsUnsetWhenDefaultConstructed) {
    const CFreqInfo band;
    EXPECT_EQ(band.GetCenterFreq(), 0.0);
    EXPECT_EQ(band.GetLowerFreq(), 0.0);
    EXPECT_EQ(band.GetUpperFreq(), 0.0);
    // 255 is the domain type of an unset band, the same value the list reports for positions it
    // does not hold.
    EXPECT_EQ(band.GetDomainType(), 255);
}

TEST(ABand, ContainsItsLowerEdgeButNotItsUpperEdge) {
    const CFreqInfo band(1000.0, 891.0, 1122.0, 0);
    // The largest double below 1122 is still inside while 1122 itself is not, so the upper edge is
    // excluded exactly; NaN fails both edge comparisons and lies outside.
    const struct {
        double freq;
        BOOL contained;
    } cases[] = {
        {891.0, TRUE},   {1000.0, TRUE}, {std::nextafter(1122.0, 0.0), TRUE},
        {1122.0, FALSE}, {890.9, FALSE}, {kNaN, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freq);
        EXPECT_EQ(band.IsContains(c.freq), c.contained);
    }
}

TEST(ABand, TruncatesItsBandwidthTowardZeroAndSaturates) {
    // Width is upper minus lower truncated toward zero: 112.0 − 89.1 = 22.9 gives 22, and the
    // reversed band gives −22 rather than −23. Widths beyond the int range clamp to INT_MAX or
    // INT_MIN, and a NaN width gives 0.
    const struct {
        double lower;
        double upper;
        int width;
    } cases[] = {
        {89.1, 112.0, 22},     {891.0, 1122.0, 231},  {112.0, 89.1, -22}, {5.0, 5.0, 0},
        {0.0, 1e300, INT_MAX}, {1e300, 0.0, INT_MIN}, {0.0, kNaN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << " to " << c.upper);
        EXPECT_EQ(CFreqInfo(100.0, c.lower, c.upper, 3).GetBandWidth(), c.width);
    }
}

TEST(ABand, IsEqualOnlyWhenAllFourFieldsMatch) {
    const CFreqInfo band(1000.0, 891.0, 1122.0, 0);
    // Each case differs from band in exactly one field, so every field is shown to take part in
    // ==, != and IsEqual alike.
    const struct {
        const char* label;
        CFreqInfo other;
        bool equal;
    } cases[] = {
        {"same", CFreqInfo(1000.0, 891.0, 1122.0, 0), true},
        {"centre", CFreqInfo(1000.5, 891.0, 1122.0, 0), false},
        {"lower", CFreqInfo(1000.0, 890.0, 1122.0, 0), false},
        {"upper", CFreqInfo(1000.0, 891.0, 1123.0, 0), false},
        {"domain type", CFreqInfo(1000.0, 891.0, 1122.0, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(band == c.other, c.equal);
        EXPECT_EQ(band != c.other, !c.equal);
        EXPECT_EQ(band.IsEqual(&c.other), c.equal ? TRUE : FALSE);
    }
    EXPECT_EQ(band.IsEqual(nullptr), FALSE);
}

TEST(ABand, CopiesAllFourFields) {
    const CFreqInfo source(1000.0, 891.0, 1122.0, 1);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is under test
    const CFreqInfo constructed(source);
    EXPECT_EQ(constructed, source);

    // Assigning onto a default band must overwrite each field; checking them one by one makes a
    // failure name the field.
    CFreqInfo assigned;
    assigned = source;
    EXPECT_EQ(assigned.GetCenterFreq(), 1000.0);
    EXPECT_EQ(assigned.GetLowerFreq(), 891.0);
    EXPECT_EQ(assigned.GetUpperFreq(), 1122.0);
    EXPECT_EQ(assigned.GetDomainType(), 1);
}

TEST(ABandList, FindsTheBandAboveASharedEdge) {
    const CFreqInfoList list = TwoAdjacentBands();
    // At the shared 1122 Hz edge the lower band excludes it and the upper band includes it, so the
    // lookup gives 1. 1413 lies at the last upper edge and 890 below the first lower edge, and
    // both give -1.
    const struct {
        double freq;
        int index;
    } cases[] = {{891.0, 0}, {1000.0, 0}, {1122.0, 1}, {1412.9, 1}, {1413.0, -1}, {890.0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freq);
        EXPECT_EQ(list.GetIndexOfContains(c.freq), c.index);
    }
}

TEST(ABandList, FindsBandsByExactCentreLowerAndUpperFrequency) {
    const CFreqInfoList list = TwoAdjacentBands();
    EXPECT_EQ(list.GetIndexOfCenterFreq(1250.0), 1);
    // 1122 is an edge of both bands but the centre of neither, so an exact-centre lookup finds
    // nothing.
    EXPECT_EQ(list.GetIndexOfCenterFreq(1122.0), -1);
    EXPECT_EQ(list.GetIndexOfLowerFreq(1122.0), 1);
    EXPECT_EQ(list.GetIndexOfUpperFreq(1122.0), 0);
    EXPECT_EQ(list.GetIndexOfUpperFreq(1000.0), -1);
    EXPECT_EQ(CFreqInfoList().GetIndexOfCenterFreq(0.0), -1);
}

TEST(ABandList, ReadsADefaultBandOutsideItsPositions) {
    const CFreqInfoList list = TwoAdjacentBands();
    // The band at position 1 runs from 1122 to 1413 Hz: 1413 − 1122 = 291.
    EXPECT_EQ(list.GetLowerFreq(1), 1122.0);
    EXPECT_EQ(list.GetBandWidth(1), 291);
    // Below, past and far past the end, the list reports the same values a default-constructed
    // band does.
    for (int i : {-1, 2, INT_MAX}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.GetCenterFreq(i), 0.0);
        EXPECT_EQ(list.GetUpperFreq(i), 0.0);
        EXPECT_EQ(list.GetDomainType(i), 255);
        EXPECT_EQ(list.GetBandWidth(i), 0);
    }
}

TEST(ABandList, SortsByCentreCarryingWholeBands) {
    CFreqInfoList list;
    // The edges are 0.9 and 1.1 times each centre, so an edge still matching its centre after
    // sorting proves that whole bands moved, not centres alone.
    for (double center : {500.0, 125.0, 1000.0, 250.0})
        list.Add(CFreqInfo(center, center * 0.9, center * 1.1, 3));

    list.SortAsc();
    EXPECT_EQ(Centers(list), (std::vector<double>{125.0, 250.0, 500.0, 1000.0}));
    for (int i = 0; i < list.GetSize(); ++i)
        EXPECT_EQ(list.GetLowerFreq(i), list.GetCenterFreq(i) * 0.9);

    list.SortDesc();
    EXPECT_EQ(Centers(list), (std::vector<double>{1000.0, 500.0, 250.0, 125.0}));
    for (int i = 0; i < list.GetSize(); ++i)
        EXPECT_EQ(list.GetUpperFreq(i), list.GetCenterFreq(i) * 1.1);
}

TEST(ABandList, KeepsBandsWithEqualCentresWhenSorting) {
    CFreqInfoList list;
    list.Add(CFreqInfo(250.0, 1.0, 2.0, 3));
    list.Add(CFreqInfo(250.0, 3.0, 4.0, 3));
    list.Add(CFreqInfo(100.0, 5.0, 6.0, 3));
    list.SortAsc();
    ASSERT_EQ(Centers(list), (std::vector<double>{100.0, 250.0, 250.0}));
    // Both 250 Hz bands survive, whatever their order.
    EXPECT_EQ(list.GetLowerFreq(1) + list.GetLowerFreq(2), 4.0);
}

// The exchange sort over every pair, as the list always sorted: the
// reference its shortcuts must match band for band.
std::vector<std::pair<double, double>> ExchangeSorted(std::vector<std::pair<double, double>> v,
                                                      bool ascending) {
    // The comparison is strict, so ties never swap, and a NaN centre compares false both ways and
    // never leaves its position; the tie order that results is what the list must match.
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        for (std::size_t k = i + 1; k < v.size(); ++k)
            if (ascending ? v[k].first < v[i].first : v[k].first > v[i].first)
                std::swap(v[i], v[k]);
    return v;
}

TEST(ABandList, SortsInTheOrderOfTheFullExchangeSortWhateverShortcutItTakes) {
    // A fixed seed makes the 400 rounds the same on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> centre(1, 6); // few values: many ties
    for (int round = 0; round < 400; ++round) {
        // Sizes cycle from 1 to 12, and the direction alternates between ascending and descending
        // from round to round.
        const int count = 1 + round % 12;
        std::vector<std::pair<double, double>> bands;
        bands.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            bands.emplace_back(centre(random), i);
        const bool ascending = round % 2 == 0;
        switch (round % 5) {
        case 0: // in order
            bands = ExchangeSorted(bands, ascending);
            break;
        case 1: // in order but for a band just added
        case 2:
            bands = ExchangeSorted(bands, ascending);
            // One band with a random centre after a sorted run, giving count + 1 bands.
            bands.emplace_back(centre(random), count);
            break;
        case 3: // a NaN somewhere
            bands[std::size_t(round) % bands.size()].first = kNaN;
            break;
        default: // any order
            break;
        }
        CFreqInfoList list;
        // Each band's lower edge holds its original position, a tag that identifies the band after
        // sorting even among equal centres.
        for (const auto& [c, lower] : bands)
            list.Add(CFreqInfo(c, lower, lower + 1, 3));
        ascending ? list.SortAsc() : list.SortDesc();
        const auto expected = ExchangeSorted(bands, ascending);
        ASSERT_EQ(list.GetSize(), int(expected.size()));
        for (int i = 0; i < list.GetSize(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", band " << i);
            EXPECT_EQ(list.GetLowerFreq(i), expected[std::size_t(i)].second);
        }
    }
}

TEST(ABandList, ComparesCountAndBandsInOrder) {
    const CFreqInfoList list = TwoAdjacentBands();
    // reversed holds the same bands in another order and shorter holds fewer, so equality needs
    // both the same count and the same order.
    CFreqInfoList reversed = TwoAdjacentBands();
    reversed.SortDesc();
    CFreqInfoList shorter = TwoAdjacentBands();
    shorter.RemoveAt(1);

    EXPECT_TRUE(list == TwoAdjacentBands());
    EXPECT_TRUE(list != reversed);
    EXPECT_TRUE(list != shorter);
    EXPECT_TRUE(CFreqInfoList() == CFreqInfoList());
    EXPECT_EQ(list.IsEqual(nullptr), FALSE);
}

TEST(ABandList, CopyReplacesItsContents) {
    CFreqInfoList target;
    for (double center : {1.0, 2.0, 3.0})
        target.Add(CFreqInfo(center, 0.0, 0.0, 3));
    const CFreqInfoList source = TwoAdjacentBands();

    // Assignment must drop the target's three bands, not merge them with the source's two.
    target = source;
    EXPECT_EQ(target, source);

    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is under test
    const CFreqInfoList constructed(source);
    EXPECT_EQ(constructed, source);
}

TEST(ABandList, KeepsItsBandsWhenCopiedOntoItself) {
    CFreqInfoList list = TwoAdjacentBands();
    // Copying from itself and from null must both leave the two bands as they were.
    list.Copy(&list);
    EXPECT_EQ(list, TwoAdjacentBands());
    list.Copy(nullptr);
    EXPECT_EQ(list, TwoAdjacentBands());
}

} // namespace
