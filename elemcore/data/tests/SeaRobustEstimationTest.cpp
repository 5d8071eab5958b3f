/*
 * Checks DoRobustEstimation on CQoDlfFunc and CQoClfFunc. Each function is built from a power law
 * a·f^b over twenty third-octave frequencies, with outliers or noise added, and must come back on
 * the law, with every replaced value recorded for undo. Data it cannot fit, or a run out of
 * memory, must leave both the values and the undo buffer untouched. MakeDlf fills a function from
 * Law, and ValuesOf snapshots its values so that before and after can be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/testsupport/FailingAllocation.h"

// Allocation can be made to fail on demand, so that the estimation's answer
// to a shortage of memory can be seen.
using testsupport::AllAllocationsFail;

namespace {

// Twenty bands from 100 Hz to 8 kHz; the tests index this vector in step with the function's data
// points, so its order is the band order.
const std::vector<double> kThirdOctaves = {100,  125,  160,  200,  250,  315,  400,
                                           500,  630,  800,  1000, 1250, 1600, 2000,
                                           2500, 3150, 4000, 5000, 6300, 8000};

// Its logarithm is a straight line in log f, e.g. Law(0.01, -0.5, 100) = 0.01 / 10 = 0.001.
double Law(double a, double b, double f) {
    return a * std::pow(f, b);
}

// One data point per frequency, each value exactly on Law(0.01, -0.5, f); the caller owns the
// result.
std::unique_ptr<CQoDlfFunc> MakeDlf(const std::vector<double>& freqs) {
    auto dlf = std::make_unique<CQoDlfFunc>("DLF", "Plate", unsigned(freqs.size()), nullptr, 1);
    for (unsigned i = 0; i < freqs.size(); ++i) {
        dlf->DataIndex(i) = freqs[i];
        dlf->DataValue(i) = Law(0.01, -0.5, freqs[i]);
    }
    return dlf;
}

std::vector<double> ValuesOf(const CQoDlfFunc& dlf) {
    return {dlf.GetDataPointer(), dlf.GetDataPointer() + dlf.GetDataCount()};
}

} // namespace

TEST(RobustEstimation, LeavesAnExactPowerLawAsItIs) {
    auto owned = MakeDlf(kThirdOctaves);
    CQoDlfFunc& dlf = *owned;
    const std::vector<double> before = ValuesOf(dlf);
    ASSERT_TRUE(dlf.DoRobustEstimation());
    for (unsigned i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(kThirdOctaves[i]);
        // A ratio rather than a difference, because the values span a factor of about nine (0.001
        // at 100 Hz to about 1.1e-4 at 8 kHz); 1e-12 allows only rounding.
        EXPECT_NEAR(dlf.DataValue(i) / before[i], 1.0, 1e-12);
    }
}

// One band ten times too high moves a least-squares line by more than ten
// per cent; the absolute-deviation fit keeps to the other nineteen bands.
TEST(RobustEstimation, IgnoresASingleOutlierThatLeastSquaresFollows) {
    auto owned = MakeDlf(kThirdOctaves);
    CQoDlfFunc& dlf = *owned;
    // Band 7 is 500 Hz.
    const unsigned outlier = 7;
    dlf.DataValue(outlier) *= 10.0;

    // The fixture is one that least squares gets wrong.
    double sx = 0, sv = 0, sxv = 0, sxx = 0;
    const double n = double(kThirdOctaves.size());
    for (unsigned i = 0; i < kThirdOctaves.size(); ++i) {
        // Regresses log value on log frequency, the straight-line form the law takes, so the
        // fitted line compares directly with Law.
        const double x = std::log(kThirdOctaves[i]), v = std::log(dlf.DataValue(i));
        sx += x, sv += v, sxv += x * v, sxx += x * x;
    }
    const double lsIntercept = (sxx * sv - sx * sxv) / (n * sxx - sx * sx);
    const double lsSlope = (n * sxv - sx * sv) / (n * sxx - sx * sx);
    // The least-squares value at 1000 Hz must overshoot the true law by more than ten per cent,
    // which shows the single outlier would drag an ordinary fit.
    EXPECT_GT(std::exp(lsIntercept + lsSlope * std::log(1000.0)) / Law(0.01, -0.5, 1000.0), 1.1);

    ASSERT_TRUE(dlf.DoRobustEstimation());
    for (unsigned i = 0; i < kThirdOctaves.size(); ++i) {
        SCOPED_TRACE(kThirdOctaves[i]);
        // The one per cent tolerance holds at band 7 too, so the outlier itself is pulled back
        // onto the law.
        EXPECT_NEAR(dlf.DataValue(i) / Law(0.01, -0.5, kThirdOctaves[i]), 1.0, 0.01);
    }
}

TEST(RobustEstimation, CanBeUndoneValueByValue) {
    auto owned = MakeDlf(kThirdOctaves);
    CQoDlfFunc& dlf = *owned;
    for (unsigned i = 0; i < kThirdOctaves.size(); ++i)
        dlf.DataValue(i) *= 1.0 + 0.05 * std::sin(3.0 * i);
    const std::vector<double> before = ValuesOf(dlf);
    ASSERT_TRUE(dlf.DoRobustEstimation());
    const std::vector<double> fitted = ValuesOf(dlf);

    int changed = 0;
    for (unsigned i = 0; i < before.size(); ++i)
        changed += fitted[i] != before[i];
    ASSERT_GT(changed, 0);
    ASSERT_EQ(dlf.GetUndoBufferSize(), changed);

    // Newest first: each undo gives back exactly one band's measured value.
    std::vector<double> expected = fitted;
    while (dlf.GetUndoBufferSize() > 0) {
        // The last index holds the newest record; its row names the band to restore.
        const tagQOUNDODATA* last = dlf.GetUndoData(dlf.GetUndoBufferSize() - 1);
        ASSERT_NE(last, nullptr);
        const unsigned band = last->row;
        expected[band] = before[band];
        dlf.UndoData();
        EXPECT_EQ(ValuesOf(dlf), expected) << "after undoing band " << band;
    }
    // With every record undone, the data must equal the measured values exactly, not just
    // approximately.
    EXPECT_EQ(ValuesOf(dlf), before);
}

TEST(RobustEstimation, FitsBothDirectionsOfACouplingLossFactorInTurn) {
    const unsigned n = unsigned(kThirdOctaves.size());
    // Two value columns per frequency, one per direction: column 0 falls as 1/f and column 1 rises
    // as f^0.3.
    CQoClfFunc clf("CLF", "A", "B", n, nullptr, 1);
    for (unsigned i = 0; i < n; ++i) {
        clf.DataIndex(i) = kThirdOctaves[i];
        clf.DataValue(i, 0) = Law(1e-3, -1.0, kThirdOctaves[i]);
        clf.DataValue(i, 1) = Law(2e-3, 0.3, kThirdOctaves[i]);
    }
    // One outlier per direction: 20 times too high at 200 Hz in column 0, and 20 times too low at
    // 3150 Hz in column 1.
    clf.DataValue(3, 0) *= 20.0;
    clf.DataValue(15, 1) /= 20.0;

    ASSERT_TRUE(clf.DoRobustEstimation());
    for (unsigned i = 0; i < n; ++i) {
        SCOPED_TRACE(kThirdOctaves[i]);
        EXPECT_NEAR(clf.DataValue(i, 0) / Law(1e-3, -1.0, kThirdOctaves[i]), 1.0, 0.01);
        EXPECT_NEAR(clf.DataValue(i, 1) / Law(2e-3, 0.3, kThirdOctaves[i]), 1.0, 0.01);
    }
    // Direction 0 was replaced first.
    const int records = clf.GetUndoBufferSize();
    ASSERT_GT(records, 1);
    // Records run oldest first, so column 0 first and column 1 last shows the columns were fitted
    // one after the other.
    EXPECT_EQ(clf.GetUndoData(0)->col, 0u);
    EXPECT_EQ(clf.GetUndoData(records - 1)->col, 1u);
    while (clf.GetUndoBufferSize() > 0)
        clf.UndoData();
    // Exact equality: undo must restore the stored double, not a recomputed one.
    EXPECT_EQ(clf.DataValue(3, 0), 20.0 * Law(1e-3, -1.0, kThirdOctaves[3]));
    EXPECT_EQ(clf.DataValue(15, 1), Law(2e-3, 0.3, kThirdOctaves[15]) / 20.0);
}

TEST(RobustEstimation, RefusesDataWithoutAPowerLawAndChangesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<double> freqs;
        std::vector<double> values;
    } cases[] = {
        {"a zero value", {100, 200, 400}, {1e-2, 0.0, 3e-3}},
        {"a negative value", {100, 200, 400}, {1e-2, -2e-3, 3e-3}},
        {"a value that is not a number", {100, 200, 400}, {1e-2, nan, 3e-3}},
        {"a zero frequency", {0, 200, 400}, {1e-2, 2e-3, 3e-3}},
        {"one band", {100}, {1e-2}},
        {"no band", {}, {}},
        {"one frequency only", {500, 500, 500}, {1e-2, 2e-3, 3e-3}},
    };
    // No case has a usable log-log line: zero, negative or NaN values and a zero frequency have no
    // finite logarithm, and fewer than two distinct frequencies cannot fix a slope.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQoDlfFunc dlf("DLF", "P", unsigned(c.freqs.size()), nullptr, 1);
        for (unsigned i = 0; i < c.freqs.size(); ++i) {
            dlf.DataIndex(i) = c.freqs[i];
            dlf.DataValue(i) = c.values[i];
        }
        EXPECT_FALSE(dlf.DoRobustEstimation());
        EXPECT_EQ(dlf.GetUndoBufferSize(), 0);
        for (unsigned i = 0; i < c.freqs.size(); ++i) {
            const double v = dlf.DataValue(i);
            // NaN never equals itself, so a NaN input is matched by checking that both sides are
            // NaN.
            EXPECT_TRUE(v == c.values[i] || (std::isnan(v) && std::isnan(c.values[i])));
        }
    }
}

TEST(RobustEstimation, LeavesBothDirectionsWhenOneCannotBeFitted) {
    CQoClfFunc clf("CLF", "A", "B", 3, nullptr, 1);
    for (unsigned i = 0; i < 3; ++i) {
        clf.DataIndex(i) = 100.0 * (i + 1);
        // Column 0 becomes 1e-3, 4e-3, 3e-3, which lies off any law, so a fit would change it;
        // column 1 is zero at 300 Hz, so the whole call must fail before column 0 is touched.
        clf.DataValue(i, 0) = 1e-3 * (i + 1) * (i % 2 ? 2.0 : 1.0);
        clf.DataValue(i, 1) = i == 2 ? 0.0 : 1e-3;
    }
    EXPECT_FALSE(clf.DoRobustEstimation());
    EXPECT_EQ(clf.GetUndoBufferSize(), 0);
    EXPECT_EQ(clf.DataValue(1, 0), 4e-3);
}

TEST(RobustEstimation, ReportsAShortageOfMemoryAndLeavesTheValues) {
    auto owned = MakeDlf(kThirdOctaves);
    CQoDlfFunc& dlf = *owned;
    dlf.DataValue(4) *= 3.0;
    const std::vector<double> before = ValuesOf(dlf);
    BOOL result = TRUE;
    {
        // Allocations fail only while this guard lives; the closing brace restores them before the
        // results are checked.
        AllAllocationsFail failure;
        result = dlf.DoRobustEstimation();
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(ValuesOf(dlf), before);
    EXPECT_EQ(dlf.GetUndoBufferSize(), 0);

    // The same shortage on a two-direction function must also leave the values and the undo buffer
    // as they were.
    CQoClfFunc clf("CLF", "A", "B", 2, nullptr, 1);
    clf.DataIndex(0) = 100.0;
    clf.DataIndex(1) = 200.0;
    clf.SetAllValues(1e-3);
    clf.DataValue(1, 1) = 5e-3;
    {
        AllAllocationsFail failure;
        result = clf.DoRobustEstimation();
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(clf.DataValue(1, 1), 5e-3);
    EXPECT_EQ(clf.GetUndoBufferSize(), 0);

    // Memory back, the same call succeeds.
    EXPECT_TRUE(dlf.DoRobustEstimation());
}
