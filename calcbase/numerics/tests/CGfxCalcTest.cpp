/*
 * Checks the static numeric helpers of CGfxCalc: means, sample deviation, histogram binning,
 * straight-line least squares, decibels, typed text operations, moving averages, complex helpers,
 * Simpson integration, and the order-0 and order-1 complex Bessel functions with their
 * derivatives. Many failure cases are expected to give CGfxCalc::kMissing, so that sentinel is
 * pinned first and then compared with == throughout. For the Bessel functions the file builds its
 * own reference values from integral representations, evaluated with a 32-point Gauss–Legendre
 * rule on composite panels. Where that reference cannot reach, the Wronskian identity and central
 * differences are checked instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

#include "calcbase/numerics/CGfxCalc.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Exposes the protected means for direct checks.
struct Calc : CGfxCalc {
    using CGfxCalc::ArithmeticMean;
    using CGfxCalc::GeometricMean;
};

// Results are compared with the sentinel by ==, so its exact value matters: the negated float
// maximum widened to double, which is also exactly representable as a float.
TEST(TheMissingValue, IsMinusTheLargestFloat) {
    EXPECT_EQ(CGfxCalc::kMissing, -static_cast<double>(FLT_MAX));
    EXPECT_EQ(CGfxCalc::kMissing, -3.4028234663852886e+38);
}

// Kind 0 is arithmetic: (1+2+4+8)/4 = 3.75. Kind 1 is geometric: the product 64 has fourth root
// √8. Over the first three values the means are 7/3 and the cube root of 8, which is 2.
TEST(GetAverage, GivesArithmeticAndGeometricMeansByKind) {
    const double v[] = {1.0, 2.0, 4.0, 8.0};
    EXPECT_DOUBLE_EQ(CGfxCalc::GetAverage(v, 4, 0), 3.75);
    EXPECT_DOUBLE_EQ(CGfxCalc::GetAverage(v, 4, 1), std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(Calc::ArithmeticMean(v, 3), 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(Calc::GeometricMean(v, 3), 2.0);
}

// A count of zero gives the sentinel for either kind, and a kind other than 0 or 1 gives it even
// when there is data.
TEST(GetAverage, ReturnsTheSentinelWhenThereIsNoMean) {
    const double v[] = {1.0, 2.0};
    EXPECT_EQ(CGfxCalc::GetAverage(v, 0, 0), CGfxCalc::kMissing);
    EXPECT_EQ(CGfxCalc::GetAverage(v, 0, 1), CGfxCalc::kMissing);
    EXPECT_EQ(CGfxCalc::GetAverage(v, 2, 2), CGfxCalc::kMissing);
    EXPECT_EQ(CGfxCalc::GetAverage(v, 2, -1), CGfxCalc::kMissing);
}

// A zero makes the product zero, so the geometric mean is exactly 0 and not the sentinel. A
// negative value has no real root, so it gives the sentinel.
TEST(GetAverage, GeometricMeanIsZeroWithAZeroAndMissingWithANegativeValue) {
    const double withZero[] = {4.0, 0.0, 9.0};
    const double withNegative[] = {4.0, -1.0, 9.0};
    EXPECT_EQ(CGfxCalc::GetAverage(withZero, 3, 1), 0.0);
    EXPECT_EQ(CGfxCalc::GetAverage(withNegative, 3, 1), CGfxCalc::kMissing);
}

TEST(CalcStandardDeviation, IsTheSampleDeviationAboutTheGivenMean) {
    const double v[] = {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0};
    // Sum of squared deviations from 5 is 32; 32 / 7.
    EXPECT_DOUBLE_EQ(CGfxCalc::CalcStandardDeviation(v, 8, 5.0), std::sqrt(32.0 / 7.0));
    // Large offset: the naive one-pass formula loses every digit here.
    const double shifted[] = {1e9 + 1.0, 1e9 + 2.0, 1e9 + 3.0};
    // Deviations from 1e9+2 are −1, 0 and 1. Their squares sum to 2, and dividing by n−1 = 2 gives
    // 1, so a tight tolerance applies even at this offset.
    EXPECT_NEAR(CGfxCalc::CalcStandardDeviation(shifted, 3, 1e9 + 2.0), 1.0, 1e-12);
    // A mean that is not the data's own is corrected for by the two-pass term.
    EXPECT_NEAR(CGfxCalc::CalcStandardDeviation(shifted, 3, 1e9), 1.0, 1e-6);
}

// With one value or none there is no n−1 divisor, so both give the sentinel.
TEST(CalcStandardDeviation, IsMissingForFewerThanTwoValues) {
    const double v[] = {3.0};
    EXPECT_EQ(CGfxCalc::CalcStandardDeviation(v, 1, 3.0), CGfxCalc::kMissing);
    EXPECT_EQ(CGfxCalc::CalcStandardDeviation(v, 0, 3.0), CGfxCalc::kMissing);
}

TEST(Histgram, CountsDataFromIndexOneIntoEqualBinsFromTheMinimum) {
    // Index 0 is not data; the large value there must not be seen.
    const double data[] = {1000.0, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0};
    // The bins are preset to −1 so that any bin the function fails to reset would show.
    int counts[5] = {-1, -1, -1, -1, -1};
    double width = 0.0;
    double minimum = 0.0;
    // The data is 1-based: the 11 values sit at indices 1 to 11. The upper edge lies just past the
    // maximum (10.1 here), so 10 falls in the last bin and does not overflow it.
    CGfxCalc::Histgram(data, 11, counts, 5, width, minimum);
    EXPECT_DOUBLE_EQ(minimum, 0.0);
    EXPECT_DOUBLE_EQ(width, 10.1 / 5);
    // Bins [0,2.02) [2.02,4.04) [4.04,6.06) [6.06,8.08) [8.08,10.1).
    const int expected[5] = {3, 2, 2, 2, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(counts[i], expected[i]) << "bin " << i;
}

TEST(Histgram, CountsEveryValueWhenTheMaximumIsNotPositive) {
    struct Case {
        const char* name;
        std::vector<double> data; // data[0] unused
    };
    const Case cases[] = {
        {"negative maximum", {0.0, -10.0, -8.0, -5.0, -3.0, -1.0}},
        {"narrow negative range", {0.0, -10.0, -9.99, -9.98}},
        {"zero maximum", {0.0, -4.0, -2.0, 0.0}},
        {"all zero", {0.0, 0.0, 0.0, 0.0}},
        {"all equal negative", {0.0, -2.0, -2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // data[0] is not a value, so the count is one less than the vector size.
        const int n = static_cast<int>(c.data.size()) - 1;
        int counts[4] = {};
        double width = 0.0;
        double minimum = 0.0;
        CGfxCalc::Histgram(c.data.data(), n, counts, 4, width, minimum);
        // Even all-equal or all-zero data must give a positive width and put every value in some
        // bin, so the counts sum to n.
        EXPECT_GT(width, 0.0);
        EXPECT_EQ(minimum, *std::min_element(c.data.begin() + 1, c.data.end()));
        EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], n);
    }
    // Bins of width (−1 + 0.01 + 10) / 4 from −10: the maximum −1 is in the last.
    const double data[] = {0.0, -10.0, -8.0, -5.0, -3.0, -1.0};
    int counts[4] = {};
    double width = 0.0;
    double minimum = 0.0;
    CGfxCalc::Histgram(data, 5, counts, 4, width, minimum);
    // The width is 2.2525, so the edges are −10, −7.7475, −5.495, −3.2425 and −0.99. −10 and −8 go
    // to bin 0, −5 to bin 2, and −3 and −1 to bin 3.
    EXPECT_DOUBLE_EQ(width, 9.01 / 4);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(counts[3], 2);
}

TEST(Histgram, ReportsNoRangeForNoData) {
    const double data[] = {0.0};
    int counts[2] = {7, 7};
    double width = 1.0;
    double minimum = 1.0;
    // The outputs are preset to nonzero values to show that no data still clears the counts,
    // zeroes the width and reports the sentinel minimum.
    CGfxCalc::Histgram(data, 0, counts, 2, width, minimum);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(minimum, CGfxCalc::kMissing);
}

TEST(LSMFit, RecoversAnExactLine) {
    const double x[] = {-2.0, 0.5, 1.0, 3.0, 10.0};
    double y[5];
    for (int i = 0; i < 5; ++i)
        y[i] = 1.5 - 0.25 * x[i];
    double a = 0.0;
    double b = 0.0;
    // a receives the intercept and b the slope of y = a + b·x. Exact input must come back to
    // rounding level.
    CGfxCalc::LSMFit(x, y, 5, a, b);
    EXPECT_NEAR(a, 1.5, 1e-14);
    EXPECT_NEAR(b, -0.25, 1e-14);
}

TEST(LSMFit, MinimisesTheSquaredResiduals) {
    // Residuals of the fit are orthogonal to 1 and x (the normal equations).
    const double x[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    const double y[] = {1.1, 2.9, 5.2, 6.8, 9.3, 10.7};
    double a = 0.0;
    double b = 0.0;
    CGfxCalc::LSMFit(x, y, 6, a, b);
    // These are the residual sums against 1 and against x. For the least-squares line both must
    // vanish.
    double sumR = 0.0;
    double sumRx = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double r = y[i] - (a + b * x[i]);
        sumR += r;
        sumRx += r * x[i];
    }
    EXPECT_NEAR(sumR, 0.0, 1e-12);
    EXPECT_NEAR(sumRx, 0.0, 1e-12);
}

TEST(LSMFit, GivesTheSentinelWhenTheLineIsNotDetermined) {
    const double x[] = {2.0, 2.0, 2.0};
    const double y[] = {1.0, 2.0, 3.0};
    double a = 0.0;
    double b = 0.0;
    // Every x is equal, so the x values have no spread and the slope is undetermined; both outputs
    // get the sentinel.
    CGfxCalc::LSMFit(x, y, 3, a, b);
    EXPECT_EQ(a, CGfxCalc::kMissing);
    EXPECT_EQ(b, CGfxCalc::kMissing);
    // The outputs are reset so that the one-point call must write the sentinel itself.
    a = b = 0.0;
    CGfxCalc::LSMFit(x, y, 1, a, b);
    EXPECT_EQ(a, CGfxCalc::kMissing);
    EXPECT_EQ(b, CGfxCalc::kMissing);
}

TEST(Decibels, ConvertEnergyAndPressureWithTheSentinelForNoLevel) {
    // Energy uses 10·log10 of the magnitude: 1000 gives 30 and −100 gives 20. Zero has no level.
    EXPECT_DOUBLE_EQ(CGfxCalc::GetEnergyDecibel(1000.0), 30.0);
    EXPECT_DOUBLE_EQ(CGfxCalc::GetEnergyDecibel(-100.0), 20.0);
    EXPECT_EQ(CGfxCalc::GetEnergyDecibel(0.0), CGfxCalc::kMissing);
    // Pressure uses 20·log10 of the ratio: 2/2e-5 = 1e5 gives 100. Unlike energy, a negative
    // pressure gives the sentinel, as do zero and a zero reference.
    EXPECT_DOUBLE_EQ(CGfxCalc::GetPressureDecibel(2.0, 2e-5), 100.0);
    EXPECT_EQ(CGfxCalc::GetPressureDecibel(0.0, 2e-5), CGfxCalc::kMissing);
    EXPECT_EQ(CGfxCalc::GetPressureDecibel(-1.0, 2e-5), CGfxCalc::kMissing);
    EXPECT_EQ(CGfxCalc::GetPressureDecibel(1.0, 0.0), CGfxCalc::kMissing);
}

TEST(Operation, AppliesTheTypedOperation) {
    struct Case {
        const char* text;
        double before;
        double after;
    };
    // Operator prefixes apply to the current value, and a bare number, including "-3", replaces
    // it. Empty text keeps the value, and trailing junk after a number ("2.5e1x") is ignored. Text
    // that does not parse as a number or operand ("x=2", "*=abc", "*") leaves 0. A space after the
    // operator is accepted.
    const Case cases[] = {
        {"*=2", 3.5, 7.0},   {"+=1.5", 2.0, 3.5}, {"-=0.5", 2.0, 1.5}, {"/=4", 10.0, 2.5},
        {"5", 9.0, 5.0},     {"", 9.0, 9.0},      {"-3", 9.0, -3.0},   {"2.5e1x", 0.0, 25.0},
        {"*=abc", 4.0, 0.0}, {"x=2", 4.0, 0.0},   {"+= 7", 1.0, 8.0},  {"*", 4.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = c.before;
        CGfxCalc::Operation(value, c.text);
        EXPECT_DOUBLE_EQ(value, c.after);
    }
    // A null text must leave the value untouched and must not crash.
    double value = 9.0;
    CGfxCalc::Operation(value, nullptr);
    EXPECT_EQ(value, 9.0);
}

TEST(MovingAverage, LeavesLinearDataUnchanged) {
    double data[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    int half = -1;
    int start = -1;
    // A window of 3 gives a half width of 1. On linear data each neighbourhood mean equals the
    // centre value, and the ends are kept, so nothing changes.
    CGfxCalc::MovingAverage(data, 5, 3, half, start);
    EXPECT_EQ(half, 1);
    EXPECT_EQ(start, 0);
    const double expected[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(data[i], expected[i]);
}

TEST(MovingAverage, AveragesUnsmoothedNeighboursAndKeepsTheEnds) {
    // An even window of 4 averages 5 values; every mean uses the original data.
    double data[] = {0.0, 10.0, 0.0, 10.0, 0.0, 10.0, 0.0};
    int half = -1;
    int start = -1;
    // Index 2 is (0+10+0+10+0)/5 = 4 and index 3 is (10+0+10+0+10)/5 = 6. Had the already smoothed
    // 4 been used, index 3 would be 6.8. The two values nearest each end lie within the half width
    // and are kept as they were.
    CGfxCalc::MovingAverage(data, 7, 4, half, start);
    EXPECT_EQ(half, 2);
    const double expected[] = {0.0, 10.0, 4.0, 6.0, 4.0, 10.0, 0.0};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(data[i], expected[i]) << "index " << i;
}

TEST(MovingAverage, DoesNothingForAWindowBelowTwo) {
    double data[] = {1.0, 5.0, 2.0};
    int half = -7;
    int start = -7;
    // A window below 2 returns early, so the preset −7 outputs and the data stay as they were.
    CGfxCalc::MovingAverage(data, 3, 1, half, start);
    EXPECT_EQ(half, -7);
    EXPECT_EQ(start, -7);
    EXPECT_EQ(data[1], 5.0);
}

TEST(ComplexHelpers, AgreeWithTheStandardLibrary) {
    // The points include both signs on the real and imaginary axes, so the branch cut of the
    // square root is covered. 1e300 checks that Cabs avoids overflow where squaring would not.
    const Complex points[] = {{4.0, 0.0},     {-4.0, 0.0},  {0.0, 2.0},   {0.0, -2.0},
                              {3.0, 4.0},     {-3.0, 4.0},  {-3.0, -4.0}, {1e-3, -7.0},
                              {1e300, 1e300}, {-2.5, 1e-9}, {0.0, 0.0}};
    for (const Complex z : points) {
        SCOPED_TRACE(testing::Message() << z);
        const Complex r = CGfxCalc::Csqrt(z);
        const Complex expected = std::sqrt(z);
        // The tolerance is relative to the result's size, and 1e-300 keeps it nonzero for the
        // origin.
        EXPECT_NEAR(r.real(), expected.real(), 1e-15 * std::abs(expected) + 1e-300);
        EXPECT_NEAR(r.imag(), expected.imag(), 1e-15 * std::abs(expected) + 1e-300);
        EXPECT_NEAR(CGfxCalc::Cabs(z), std::hypot(z.real(), z.imag()),
                    1e-15 * std::abs(z) + 1e-300);
        EXPECT_EQ(CGfxCalc::Conjg(z), std::conj(z));
    }
    // e^(1+iπ/2) = e·i, so the real part vanishes and the imaginary part is e.
    const Complex e = CGfxCalc::Cexp({1.0, kPi / 2});
    EXPECT_NEAR(e.real(), 0.0, 1e-15);
    EXPECT_NEAR(e.imag(), std::exp(1.0), 1e-15);
}

TEST(Simpson, IntegratesCubicsExactly) {
    // f(x) = x sampled at 0 to 4 with h = 1: (1/3)(0 + 4·1 + 2·2 + 4·3 + 4) = 8, the exact ∫₀⁴ x
    // dx.
    EXPECT_DOUBLE_EQ(CGfxCalc::Simpson(std::vector<double>{0, 1, 2, 3, 4}.data(), 1.0, 4), 8.0);
    // x³ on [0, 2] with 6 intervals: Simpson is exact for cubics; ∫ = 4.
    std::vector<double> f;
    const double h = 2.0 / 6;
    for (int i = 0; i <= 6; ++i)
        f.push_back(std::pow(i * h, 3));
    EXPECT_NEAR(CGfxCalc::Simpson(f.data(), h, 6), 4.0, 1e-14);
}

TEST(Simpson, ReturnsZeroForTooFewOrAnOddNumberOfIntervals) {
    const double f[] = {1, 1, 1, 1, 1, 1};
    // Even though the samples are a constant 1, two intervals, and the odd counts 3 and 5, all
    // give 0.
    EXPECT_EQ(CGfxCalc::Simpson(f, 1.0, 2), 0.0);
    EXPECT_EQ(CGfxCalc::Simpson(f, 1.0, 3), 0.0);
    EXPECT_EQ(CGfxCalc::Simpson(f, 1.0, 5), 0.0);
}

// ---------------------------------------------------------------------------
// Bessel functions against an independent evaluation: the integral
// representations, computed by composite Gauss–Legendre quadrature.

struct GaussLegendre {
    std::vector<double> x;
    std::vector<double> w;
    // Each root of the Legendre polynomial P_n starts from a cosine estimate near the i-th root
    // and is refined by Newton steps until the step falls below 1e-16.
    explicit GaussLegendre(int n) {
        for (int i = 1; i <= n; ++i) {
            double t = std::cos(kPi * (i - 0.25) / (n + 0.5));
            double dp = 0.0;
            for (int iter = 0; iter < 100; ++iter) {
                double p0 = 1.0;
                double p1 = t;
                // The three-term recurrence k·P_k = (2k−1)·t·P_{k−1} − (k−1)·P_{k−2} leaves P_n in
                // p1 and P_{n−1} in p0.
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                // P_n' = n·(t·P_n − P_{n−1})/(t² − 1) gives the Newton step. The last dp is also
                // used for the weight.
                dp = n * (t * p1 - p0) / (t * t - 1.0);
                const double dt = p1 / dp;
                t -= dt;
                if (std::fabs(dt) < 1e-16)
                    break;
            }
            x.push_back(t);
            // The standard weight 2/((1−t²)·P_n'(t)²) uses the derivative at the converged root.
            w.push_back(2.0 / ((1.0 - t * t) * dp * dp));
        }
    }

    // [a,b] is split into equal panels. The nodes on [−1,1] are mapped to each panel as mid +
    // (step/2)·x, and the sum is scaled by step/2, the Jacobian of that map.
    Complex Integrate(const std::function<Complex(double)>& f, double a, double b,
                      int panels) const {
        Complex sum = 0.0;
        const double step = (b - a) / panels;
        for (int p = 0; p < panels; ++p) {
            const double mid = a + (p + 0.5) * step;
            for (std::size_t i = 0; i < x.size(); ++i)
                sum += w[i] * f(mid + 0.5 * step * x[i]);
        }
        return sum * (0.5 * step);
    }
};

const GaussLegendre& Rule() {
    // A function-local static is built once on first use and shared by every oracle call.
    static const GaussLegendre rule(32);
    return rule;
}

// J_n(z) = (1/π) ∫_0^π cos(nτ − z sin τ) dτ, for every z.
Complex OracleJ(int n, Complex z) {
    // 16 panels of 32 points over [0, π], divided by π.
    const auto f = [&](double t) { return std::cos(double(n) * t - z * std::sin(t)); };
    return Rule().Integrate(f, 0.0, kPi, 16) / kPi;
}

// Y_n(z) = (1/π) ∫_0^π sin(z sin τ − nτ) dτ
//        − (1/π) ∫_0^∞ (e^{nt} + (−1)^n e^{−nt}) e^{−z sinh t} dt,   Re z > 0.
// With u = sinh t the second integral is ∫_0^∞ g(u) e^{−zu} du, g = 2/√(1+u²)
// for n = 0 and 2u/√(1+u²) for n = 1; turning the path onto the ray
// arg u = −arg z makes it decay without oscillating (g's branch points ±i
// stay outside the swept sector while |arg z| < π/2).
Complex OracleYRightHalf(int n, Complex z) {
    const auto f1 = [&](double t) { return std::sin(z * std::sin(t) - double(n) * t); };
    const Complex first = Rule().Integrate(f1, 0.0, kPi, 16) / kPi;

    // With dir = e^(−i·arg z) and u = s·dir, z·u = |z|·s is real and positive, so the exponential
    // is exp(−r·s).
    const double r = std::abs(z);
    const Complex dir = std::polar(1.0, -std::arg(z));
    const auto f2 = [&](double s) {
        const Complex u = s * dir;
        const Complex g = (n == 0 ? Complex(2.0) : 2.0 * u) / std::sqrt(1.0 + u * u);
        return g * std::exp(-r * s);
    };
    // Panels doubling in width from 0: fine where the branch points come
    // close to the path, wide where the integrand only decays.
    const double end = 45.0 / r;
    Complex integral = 0.0;
    // The panels are [0,0.25], [0.25,0.5], [0.5,1], … up to end, each integrated with two Gauss
    // panels.
    for (double a = 0.0, b = std::min(end, 0.25); a < end; a = b, b = std::min(end, 2.0 * b))
        integral += Rule().Integrate(f2, a, b, 2);
    // du = dir·ds along the ray, so the sum over s is multiplied by dir.
    const Complex second = dir * integral / kPi;
    return first - second;
}

// Principal branch in the left half plane through Y_n(z e^{±iπ}) =
// (−1)^n (Y_n(z) ± 2i J_n(z)).
Complex OracleY(int n, Complex z) {
    if (z.real() > 0.0)
        return OracleYRightHalf(n, z);
    // z1 = −z lies in the right half plane. The sign of Im z chooses which rotation by ±π returns
    // to z on the principal branch.
    const Complex z1 = -z;
    const double m = z.imag() > 0.0 ? 1.0 : -1.0;
    // This is the factor (−1)^n.
    const double sign = n % 2 == 0 ? 1.0 : -1.0;
    return sign * (OracleYRightHalf(n, z1) + Complex(0.0, 2.0 * m) * OracleJ(n, z1));
}

// The field order follows CBessel's output arguments, so Evaluate can pass them straight through.
struct BesselValues {
    Complex j0, j0d, j1, j1d, y0, y0d, y1, y1d;
};

BesselValues Evaluate(Complex z) {
    BesselValues v;
    CGfxCalc::CBessel(z, v.j0, v.j0d, v.j1, v.j1d, v.y0, v.y0d, v.y1, v.y1d);
    return v;
}

// Points on both sides of |z| = 12 (where the method changes), of 35 and 50
// (where the number of asymptotic terms changes), small ones, and all four
// quadrants, kept away from the imaginary axis where the Y oracle's ray
// would pass the branch points.
std::vector<Complex> OraclePoints() {
    std::vector<Complex> points;
    // These radii straddle 12, 35 and 50 by ±0.1, and those from 0.3 to 7.5 cover small and
    // moderate arguments.
    const double radii[] = {0.3, 2.0, 7.5, 11.9, 12.0, 12.1, 20.0, 34.9, 35.1, 49.9, 50.1, 70.0};
    const double angles[] = {0.0, 0.2, -0.6, 1.0, kPi - 0.3, -(kPi - 0.9), kPi - 1.1};
    for (const double r : radii)
        for (const double a : angles) {
            // Keep |Im z| within what double exponentials hold comfortably.
            if (r * std::fabs(std::sin(a)) > 60.0)
                continue;
            points.push_back(std::polar(r, a));
        }
    return points;
}

TEST(Cbessel, AgreesWithTheIntegralRepresentationsOffTheCut) {
    // Each point is compared for all four functions at 1e-10 relative accuracy.
    for (const Complex z : OraclePoints()) {
        SCOPED_TRACE(testing::Message() << "z = " << z);
        const BesselValues v = Evaluate(z);
        const Complex j0 = OracleJ(0, z);
        const Complex j1 = OracleJ(1, z);
        const Complex y0 = OracleY(0, z);
        const Complex y1 = OracleY(1, z);
        // Relative to the size of the order's pair, so that a zero of one of
        // them on the real axis does not demand impossible digits.
        const double scale0 = std::max(std::abs(j0), std::abs(y0));
        const double scale1 = std::max(std::abs(j1), std::abs(y1));
        EXPECT_LT(std::abs(v.j0 - j0), 1e-10 * scale0) << v.j0 << " vs " << j0;
        EXPECT_LT(std::abs(v.y0 - y0), 1e-10 * scale0) << v.y0 << " vs " << y0;
        EXPECT_LT(std::abs(v.j1 - j1), 1e-10 * scale1) << v.j1 << " vs " << j1;
        EXPECT_LT(std::abs(v.y1 - y1), 1e-10 * scale1) << v.y1 << " vs " << y1;
    }
}

TEST(Cbessel, OnTheNegativeRealAxisGivesTheRealPartOfThePrincipalValue) {
    for (const double x : {0.7, 5.0, 11.5, 12.5, 40.0}) {
        SCOPED_TRACE(testing::Message() << "x = " << x);
        // J0 is even and J1 is odd, so J0(−x) = J0(x) and J1(−x) = −J1(x). The principal Y values
        // at −x have real parts Y0(x) and −Y1(x), and only those real parts are expected.
        const BesselValues v = Evaluate(-x);
        const Complex y0 = OracleYRightHalf(0, x);
        const Complex y1 = OracleYRightHalf(1, x);
        const Complex j0 = OracleJ(0, x);
        const Complex j1 = OracleJ(1, x);
        const double scale0 = std::max(std::abs(j0), std::abs(y0));
        const double scale1 = std::max(std::abs(j1), std::abs(y1));
        EXPECT_LT(std::abs(v.j0 - j0), 1e-10 * scale0);
        EXPECT_LT(std::abs(v.j1 + j1), 1e-10 * scale1);
        EXPECT_LT(std::abs(v.y0 - y0), 1e-10 * scale0);
        EXPECT_LT(std::abs(v.y1 + y1), 1e-10 * scale1);
    }
}

TEST(Cbessel, SatisfiesTheWronskianEverywhere) {
    // J1·Y0 − J0·Y1 = 2/(πz), including the imaginary axis that the
    // quadrature oracle leaves out.
    for (const double r : {0.05, 1.0, 6.0, 11.99, 12.01, 25.0, 45.0, 65.0}) {
        for (int k = 0; k < 16; ++k) {
            // The angles are odd multiples of π/16, so no point lies on the real axis.
            const Complex z = std::polar(r, -kPi + (k + 0.5) * kPi / 8);
            // Points with a large imaginary part are skipped so that the exponentials stay in
            // double range.
            if (std::fabs(z.imag()) > 60.0)
                continue;
            SCOPED_TRACE(testing::Message() << "z = " << z);
            const BesselValues v = Evaluate(z);
            const Complex w = v.j1 * v.y0 - v.j0 * v.y1;
            // The tolerance is relative to the larger product, because the difference cancels when
            // both are large.
            const double scale = std::max(std::abs(v.j1 * v.y0), std::abs(v.j0 * v.y1));
            EXPECT_LT(std::abs(w - 2.0 / (kPi * z)), 1e-10 * scale);
        }
    }
}

TEST(Cbessel, DerivativesMatchCentralDifferences) {
    const Complex points[] = {{0.8, 0.3},  {5.0, -2.0},  {-7.0, 1.5},  {-3.0, -0.4},
                              {11.5, 2.0}, {13.0, -1.0}, {-30.0, 4.0}, {0.0, 9.0}};
    for (const Complex z : points) {
        SCOPED_TRACE(testing::Message() << "z = " << z);
        // The step grows with |z|, so the central difference keeps its O(h²) error small relative
        // to the function's scale.
        const double h = 1e-5 * std::max(1.0, std::abs(z));
        const BesselValues v = Evaluate(z);
        const BesselValues up = Evaluate(z + h);
        const BesselValues down = Evaluate(z - h);
        const auto check = [&](Complex derivative, Complex fUp, Complex fDown, Complex f) {
            const Complex difference = (fUp - fDown) / (2.0 * h);
            // The bound is relative to the larger of the derivative and the value, so a derivative
            // near zero does not demand more digits than the value has.
            EXPECT_LT(std::abs(derivative - difference),
                      1e-7 * std::max(std::abs(derivative), std::abs(f)))
                << derivative << " vs " << difference;
        };
        check(v.j0d, up.j0, down.j0, v.j0);
        check(v.j1d, up.j1, down.j1, v.j1);
        check(v.y0d, up.y0, down.y0, v.y0);
        check(v.y1d, up.y1, down.y1, v.y1);
    }
}

TEST(Cbessel, AtZeroGivesTheLimitsAndTheInfiniteYs) {
    // At z = 0 the Js take their limits, 1 and 0, and their derivatives 0 and 1/2. The Ys and
    // their derivatives come back as ∓1e300 exactly.
    const BesselValues v = Evaluate(0.0);
    EXPECT_EQ(v.j0, Complex(1.0));
    EXPECT_EQ(v.j1, Complex(0.0));
    EXPECT_EQ(v.j0d, Complex(0.0));
    EXPECT_EQ(v.j1d, Complex(0.5));
    EXPECT_EQ(v.y0, Complex(-1e300));
    EXPECT_EQ(v.y1, Complex(-1e300));
    EXPECT_EQ(v.y0d, Complex(1e300));
    EXPECT_EQ(v.y1d, Complex(1e300));
}

} // namespace
