#include "calcbase/numerics/CGfxCalc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using Complex = std::complex<double>;

CGfxCalc::~CGfxCalc() {}

double CGfxCalc::ArithmeticMean(const double* values, int n) {
    if (n <= 0)
        return kMissing;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    return sum / n;
}

double CGfxCalc::GeometricMean(const double* values, int n) {
    if (n <= 0)
        return kMissing;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        // A negative value has no real logarithm; NaN would travel on
        // unnoticed, so report it as missing. A zero gives log 0 = -inf and
        // with it the correct mean 0.
        if (values[i] < 0.0)
            return kMissing;
        sum += std::log(values[i]);
    }
    return std::exp(sum / n);
}

double CGfxCalc::GetAverage(const double* values, int n, int kind) {
    switch (kind) {
    case 0:
        return ArithmeticMean(values, n);
    case 1:
        return GeometricMean(values, n);
    default:
        return kMissing;
    }
}

double CGfxCalc::CalcStandardDeviation(const double* values, int n, double mean) {
    if (n < 2)
        return kMissing;
    double s1 = 0.0;
    double s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = values[i] - mean;
        s1 += d;
        s2 += d * d;
    }
    // s1 removes the offset of a mean that is not the data's own and the
    // rounding error of one that is.
    const double variance = (s2 - s1 * s1 / n) / (n - 1);
    return std::sqrt(std::max(variance, 0.0));
}

void CGfxCalc::Histgram(const double* data, int n, int* counts, int bins, double& width,
                        double& minimum) {
    for (int i = 0; i < bins; ++i)
        counts[i] = 0;
    if (n < 1 || bins < 1) {
        width = 0.0;
        minimum = kMissing;
        return;
    }
    double lo = data[1];
    double hi = data[1];
    for (int i = 2; i <= n; ++i) {
        lo = std::min(lo, data[i]);
        hi = std::max(hi, data[i]);
    }
    // The range ends a little above the maximum so that the maximum itself
    // falls into the last bin. maximum × 1.01 would do that only for a
    // positive maximum: for a negative one it lies below the maximum (or
    // even below the minimum), for zero on it.
    double upper = hi + 0.01 * std::fabs(hi);
    if (!(upper > hi))
        upper = hi + 0.01 * (hi - lo);
    if (!(upper > hi))
        upper = hi + 0.01;
    width = (upper - lo) / bins;
    minimum = lo;

    std::vector<double> edges(static_cast<std::size_t>(bins) + 1);
    edges[0] = lo;
    for (int i = 1; i <= bins; ++i)
        edges[i] = edges[i - 1] + width;
    for (int i = 1; i <= n; ++i) {
        const double v = data[i];
        const auto it = std::upper_bound(edges.begin(), edges.end(), v);
        // Every value lies at or above the first edge. One at or beyond the
        // last edge can only come from rounding of the summed widths.
        const auto bin = std::min<std::ptrdiff_t>(it - edges.begin() - 1, bins - 1);
        ++counts[bin];
    }
}

void CGfxCalc::LSMFit(const double* x, const double* y, int n, double& a, double& b) {
    a = kMissing;
    b = kMissing;
    if (n < 2)
        return;
    double sx = 0.0;
    double sy = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double xMean = sx / n;
    double stt = 0.0;
    double sty = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = x[i] - xMean;
        stt += t * t;
        sty += t * y[i];
    }
    if (stt == 0.0)
        return;
    b = sty / stt;
    a = (sy - sx * b) / n;
}

double CGfxCalc::GetEnergyDecibel(double x) {
    if (x == 0.0)
        return kMissing;
    return 10.0 * std::log10(std::fabs(x));
}

double CGfxCalc::GetPressureDecibel(double p, double reference) {
    if (p <= 0.0 || reference <= 0.0)
        return kMissing;
    return 20.0 * std::log10(p / reference);
}

void CGfxCalc::Operation(double& value, const char* text) {
    if (text == nullptr || text[0] == '\0')
        return;
    if (text[1] == '=') {
        const double number = std::strtod(text + 2, nullptr);
        switch (text[0]) {
        case '+':
            value = number + value;
            return;
        case '-':
            value = value - number;
            return;
        case '*':
            value = number * value;
            return;
        case '/':
            value = value / number;
            return;
        default:
            break;
        }
    }
    value = std::strtod(text, nullptr);
}

void CGfxCalc::MovingAverage(double* data, int n, int window, int& half, int& start) {
    if (window < 2)
        return;
    half = window / 2;
    start = 0;
    if (n <= 2 * half)
        return;
    const std::vector<double> original(data, data + n);
    const int span = 2 * half + 1;
    for (int i = half; i < n - half; ++i) {
        double sum = 0.0;
        for (int j = i - half; j <= i + half; ++j)
            sum += original[j];
        data[i] = sum / span;
    }
}

Complex CGfxCalc::Csqrt(Complex z) {
    const double x = z.real();
    const double y = z.imag();
    if (x == 0.0 && y == 0.0)
        return Complex(0.0, 0.0);
    const double a = std::fabs(x);
    const double b = std::fabs(y);
    double w;
    if (a >= b) {
        const double r = b / a;
        w = std::sqrt(a) * std::sqrt(0.5 * (1.0 + std::sqrt(1.0 + r * r)));
    } else {
        const double r = a / b;
        w = std::sqrt(b) * std::sqrt(0.5 * (r + std::sqrt(1.0 + r * r)));
    }
    if (x >= 0.0)
        return Complex(w, y / (2.0 * w));
    return Complex(b / (2.0 * w), y >= 0.0 ? w : -w);
}

Complex CGfxCalc::Cexp(Complex z) {
    const double m = std::exp(z.real());
    return Complex(m * std::cos(z.imag()), m * std::sin(z.imag()));
}

Complex CGfxCalc::Conjg(Complex z) {
    return Complex(z.real(), -z.imag());
}

double CGfxCalc::Cabs(Complex z) {
    const double a = std::fabs(z.real());
    const double b = std::fabs(z.imag());
    if (a == 0.0)
        return b;
    if (b == 0.0)
        return a;
    if (a >= b) {
        const double r = b / a;
        return a * std::sqrt(1.0 + r * r);
    }
    const double r = a / b;
    return b * std::sqrt(1.0 + r * r);
}

double CGfxCalc::Simpson(const double* f, double h, int n) {
    // An odd n leaves a lone interval the rule cannot cover; answering 0 is
    // the same "no integral" as for too few points.
    if (n <= 3 || n % 2 != 0)
        return 0.0;
    double odd = 0.0;
    for (int i = 1; i < n; i += 2)
        odd += f[i];
    double even = 0.0;
    for (int i = 2; i < n; i += 2)
        even += f[i];
    return (f[0] + 4.0 * odd + 2.0 * even + f[n]) * h / 3.0;
}

namespace {

// Coefficients of the Hankel asymptotic expansions: for order ν the k-th
// entries are (-1)^k a_2k(ν) (P tables) and (-1)^k a_2k+1(ν) (Q tables) with
// a_m(ν) = (4ν² - 1)(4ν² - 9)…(4ν² - (2m-1)²) / (m! 8^m).
constexpr double kP0[12] = {-0.0703125,          0.112152099609375,   -0.57250142097473145,
                            6.074042001273483,   -110.01714026924674, 3038.0905109223841,
                            -118838.42625678325, 6252951.493434797,   -425939216.50476688,
                            36468400807.065559,  -3833534661393.9443, 485401468685290.06};
constexpr double kQ0[12] = {0.0732421875,        -0.22710800170898438, 1.7277275025844574,
                            -24.380529699556064, 551.33589612202059,   -18257.755474293175,
                            832859.3040162893,   -50069589.531988926,  3836255180.2304335,
                            -364901081884.98334, 42189715702840.969,   -5827244631566907.0};
constexpr double kP1[12] = {0.1171875,           -0.144195556640625,  0.67659258842468262,
                            -6.8839142681099474, 121.59789187653587,  -3302.2722944808525,
                            127641.27264617461,  -6656367.7188176876, 450278600.30503929,
                            -38338575207.427895, 4011838599133.1978,  -506056850331472.62};
constexpr double kQ1[12] = {-0.1025390625,       0.27757644653320312, -1.993531733751297,
                            27.248827311268542,  -603.84407670507017, 19718.375912236628,
                            -890297.87670706783, 53104110.109685227,  -4043620325.1077542,
                            382701134659.8606,   -44064814178522.789, 6065091351222699.0};

constexpr double kPi = 3.141592653589793;
constexpr double kEulerGamma = 0.5772156649015329;
constexpr double kSeriesTolerance = 1.0e-15;
constexpr int kMaxSeriesTerms = 40;

// J0, J1, Y0, Y1 at z1 with Re z1 >= 0 and |z1| <= 12.
void BesselSeries(Complex z1, Complex& j0, Complex& j1, Complex& y0, Complex& y1) {
    const Complex z2 = z1 * z1;

    j0 = 1.0;
    Complex term = 1.0;
    for (int k = 1; k <= kMaxSeriesTerms; ++k) {
        term = -0.25 * term * z2 / double(k * k);
        j0 += term;
        if (std::abs(term) < std::abs(j0) * kSeriesTolerance)
            break;
    }

    j1 = 1.0;
    term = 1.0;
    for (int k = 1; k <= kMaxSeriesTerms; ++k) {
        term = -0.25 * term * z2 / (k * (k + 1.0));
        j1 += term;
        if (std::abs(term) < std::abs(j1) * kSeriesTolerance)
            break;
    }
    j1 *= 0.5 * z1;

    const double rp2 = 2.0 / kPi;
    const Complex logTerm = std::log(z1 / 2.0) + kEulerGamma;

    // Y0: sum of (-z²/4)^k / (k!)² times the harmonic number H_k.
    double harmonic = 0.0;
    term = 1.0;
    Complex sum = 0.0;
    for (int k = 1; k <= kMaxSeriesTerms; ++k) {
        harmonic += 1.0 / k;
        term = -0.25 * term / double(k * k) * z2;
        const Complex part = term * harmonic;
        sum += part;
        if (std::abs(part) < std::abs(sum) * kSeriesTolerance)
            break;
    }
    y0 = rp2 * (logTerm * j0 - sum);

    // Y1: sum of (-z²/4)^k / (k!(k+1)!) times H_k + H_k+1.
    harmonic = 0.0;
    term = 1.0;
    sum = 1.0;
    for (int k = 1; k <= kMaxSeriesTerms; ++k) {
        harmonic += 1.0 / k;
        term = -0.25 * term / (k * (k + 1.0)) * z2;
        const Complex part = term * (2.0 * harmonic + 1.0 / (k + 1.0));
        sum += part;
        if (std::abs(part) < std::abs(sum) * kSeriesTolerance)
            break;
    }
    y1 = rp2 * (logTerm * j1 - 1.0 / z1 - 0.25 * z1 * sum);
}

// J0, J1, Y0, Y1 at z1 with Re z1 >= 0 and |z1| > 12.
void BesselAsymptotic(Complex z1, double modulus, Complex& j0, Complex& j1, Complex& y0,
                      Complex& y1) {
    // The expansions diverge, so terms help only while they still shrink: at
    // |z| just above 12 that holds up to the twelfth; further out fewer terms
    // already reach full precision.
    int terms = 12;
    if (modulus >= 35.0)
        terms = 10;
    if (modulus >= 50.0)
        terms = 8;

    const Complex inv2 = 1.0 / (z1 * z1);
    Complex p0 = 1.0;
    Complex q0 = -0.125 / z1;
    Complex p1 = 1.0;
    Complex q1 = 0.375 / z1;
    Complex powEven = 1.0; // z1^-2k
    for (int k = 0; k < terms; ++k) {
        powEven *= inv2;
        const Complex powOdd = powEven / z1; // z1^-(2k+1)
        p0 += kP0[k] * powEven;
        q0 += kQ0[k] * powOdd;
        p1 += kP1[k] * powEven;
        q1 += kQ1[k] * powOdd;
    }

    const Complex amplitude = std::sqrt(2.0 / kPi / z1);
    const Complex phase0 = z1 - 0.25 * kPi;
    const Complex phase1 = z1 - 0.75 * kPi;
    j0 = amplitude * (p0 * std::cos(phase0) - q0 * std::sin(phase0));
    y0 = amplitude * (p0 * std::sin(phase0) + q0 * std::cos(phase0));
    j1 = amplitude * (p1 * std::cos(phase1) - q1 * std::sin(phase1));
    y1 = amplitude * (p1 * std::sin(phase1) + q1 * std::cos(phase1));
}

} // namespace

void CGfxCalc::CBessel(Complex z, Complex& J0, Complex& J0d, Complex& J1, Complex& J1d, Complex& Y0,
                       Complex& Y0d, Complex& Y1, Complex& Y1d) {
    const double modulus = std::abs(z);
    if (modulus == 0.0) {
        J0 = 1.0;
        J1 = 0.0;
        J0d = 0.0;
        J1d = 0.5;
        Y0 = -1.0e300;
        Y1 = -1.0e300;
        Y0d = 1.0e300;
        Y1d = 1.0e300;
        return;
    }

    const bool leftHalf = z.real() < 0.0;
    const Complex z1 = leftHalf ? -z : z;
    if (modulus <= 12.0)
        BesselSeries(z1, J0, J1, Y0, Y1);
    else
        BesselAsymptotic(z1, modulus, J0, J1, Y0, Y1);

    if (leftHalf) {
        // Reflection into the left half plane: J_n(z) = (-1)^n J_n(z1) and
        // Y_n(z) = (-1)^n (Y_n(z1) ± 2i J_n(z1)) with the sign of Im z. On the
        // cut itself the 2i J term, whose sign would depend on the side, is
        // left out.
        const Complex twoI(0.0, 2.0);
        if (z.imag() < 0.0) {
            Y0 = Y0 - twoI * J0;
            Y1 = -(Y1 - twoI * J1);
        } else if (z.imag() > 0.0) {
            Y0 = Y0 + twoI * J0;
            Y1 = -(Y1 + twoI * J1);
        } else {
            Y1 = -Y1;
        }
        J1 = -J1;
    }

    J0d = -J1;
    J1d = J0 - J1 / z;
    Y0d = -Y1;
    Y1d = Y0 - Y1 / z;
}
