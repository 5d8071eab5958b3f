#include "elemcore/data/QoRobustFit.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace elemcore_detail {
namespace {

// Residuals closer to the line than this (relative to the value) count as on it.
constexpr double kOnLine = 1e-7;
// Growth of the bracketing steps, in slope units.
constexpr double kFirstStep = 3.0;
constexpr double kExpansion = 1.6;
// The bisection stops when the bracket is this fraction of the slope's spread.
constexpr double kBracketFraction = 0.01;
// Expansion steps before the bracket search gives up; the slope would have
// overflowed long before.
constexpr int kMaxExpansions = 2000;

class LadLine {
public:
    LadLine(const std::vector<double>& x, const std::vector<double>& v,
            std::vector<double>& scratch)
        : m_x(x), m_v(v), m_scratch(scratch) {}

    /// The sign function of the absolute-deviation slope equation at `slope`;
    /// the intercept that goes with it (the median of v - slope·x) is kept in
    /// `intercept`.
    double Evaluate(double slope) {
        const std::size_t n = m_x.size();
        for (std::size_t i = 0; i < n; ++i)
            m_scratch[i] = m_v[i] - slope * m_x[i];
        intercept = Median();
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            double d = m_v[i] - (slope * m_x[i] + intercept);
            if (m_v[i] != 0.0)
                d /= std::fabs(m_v[i]);
            if (d > kOnLine)
                sum += m_x[i];
            else if (d < -kOnLine)
                sum -= m_x[i];
        }
        return sum;
    }

    double intercept = 0.0;

private:
    double Median() {
        const std::size_t n = m_scratch.size();
        const std::size_t half = n / 2;
        std::nth_element(m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(half),
                         m_scratch.end());
        const double upper = m_scratch[half];
        if (n % 2)
            return upper;
        const double lower =
            *std::max_element(m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(half));
        return 0.5 * (lower + upper);
    }

    const std::vector<double>& m_x;
    const std::vector<double>& m_v;
    std::vector<double>& m_scratch;
};

bool IsPositive(double value) {
    return std::isfinite(value) && value > 0.0;
}

} // namespace

bool RobustPowerLawFit(const double* frequencies, const double* values, unsigned n,
                       std::vector<double>& fitted) noexcept {
    if (!frequencies || !values || n < 2)
        return false;
    if (!std::all_of(frequencies, frequencies + n, IsPositive) ||
        !std::all_of(values, values + n, IsPositive))
        return false;
    if (std::all_of(frequencies, frequencies + n, [&](double f) { return f == frequencies[0]; }))
        return false;

    try {
        std::vector<double> x(n), v(n), scratch(n), result(n);
        for (unsigned i = 0; i < n; ++i) {
            x[i] = std::log(frequencies[i]);
            v[i] = std::log(values[i]);
        }

        // The least-squares line starts the search and gives its scale.
        double sx = 0.0, sv = 0.0, sxv = 0.0, sxx = 0.0;
        for (unsigned i = 0; i < n; ++i) {
            sx += x[i];
            sv += v[i];
            sxv += x[i] * v[i];
            sxx += x[i] * x[i];
        }
        const double count = n;
        const double delta = count * sxx - sx * sx;
        double a = (sxx * sv - sx * sxv) / delta;
        double b = (count * sxv - sx * sv) / delta;
        double chi2 = 0.0;
        for (unsigned i = 0; i < n; ++i) {
            const double r = v[i] - (a + b * x[i]);
            chi2 += r * r;
        }
        const double sigmaB = std::sqrt(chi2 / delta);

        LadLine line(x, v, scratch);
        double b1 = b;
        double f1 = line.Evaluate(b1);
        double b2 = b1 + (f1 >= 0.0 ? kFirstStep * sigmaB : -kFirstStep * sigmaB);
        double f2 = line.Evaluate(b2);
        if (b2 != b1) {
            // Widen until the bracket holds a sign change...
            for (int step = 0; f1 * f2 > 0.0 && step < kMaxExpansions; ++step) {
                b = b2 + kExpansion * (b2 - b1);
                b1 = b2;
                f1 = f2;
                b2 = b;
                f2 = line.Evaluate(b2);
            }
            // ...then halve it down to a fraction of the slope's spread.
            const double bracket = kBracketFraction * sigmaB;
            while (std::fabs(b2 - b1) > bracket) {
                b = b1 + 0.5 * (b2 - b1);
                if (b == b1 || b == b2)
                    break;
                const double f = line.Evaluate(b);
                if (f * f1 >= 0.0) {
                    f1 = f;
                    b1 = b;
                } else {
                    b2 = b;
                }
            }
        }
        a = line.intercept;

        if (!std::isfinite(a) || !std::isfinite(b))
            return false;
        for (unsigned i = 0; i < n; ++i) {
            result[i] = std::exp(a + b * x[i]);
            if (!std::isfinite(result[i]))
                return false;
        }
        fitted.swap(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace elemcore_detail
