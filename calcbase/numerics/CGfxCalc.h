#pragma once
#include <complex>

#include "calcbase/Export.h"

/// Statistics, decibel conversions, complex helpers, Simpson integration and
/// the complex Bessel functions of order 0 and 1. No state.
///
/// Arrays are a pointer and a count; functions that cannot produce a result
/// return `kMissing`.
class CALCBASE_API CGfxCalc {
public:
    /// The missing-value sentinel: minus the largest single-precision value,
    /// held as a double (the data core uses the same value).
    static constexpr double kMissing = -3.4028234663852886e+38;

    CGfxCalc() {}
    CGfxCalc(const CGfxCalc&) {}
    CGfxCalc& operator=(const CGfxCalc&) { return *this; }
    virtual ~CGfxCalc();

    /// `kind` 0 arithmetic mean, 1 geometric mean of values[0..n-1]; the
    /// sentinel for any other kind, for n <= 0, and for a geometric mean of
    /// data with a negative value.
    static double GetAverage(const double* values, int n, int kind);
    /// Sample standard deviation of values[0..n-1] about `mean` (which need not
    /// be their mean: the two-pass correction accounts for the offset). The
    /// sentinel for n < 2.
    static double CalcStandardDeviation(const double* values, int n, double mean);
    /// Counts data[1..n] (index 0 is not read) into `bins` bins of equal
    /// width starting at the minimum: counts[i] holds the values with
    /// minimum + i·width <= value < minimum + (i+1)·width. The range reaches
    /// 1% of |maximum| beyond the maximum so that every value is counted.
    /// For n < 1 or bins < 1 the counts are zeroed, the width is 0 and the
    /// minimum is the sentinel.
    static void Histgram(const double* data, int n, int* counts, int bins, double& width,
                         double& minimum);
    /// Least-squares line y = a + b·x through (x[i], y[i]), i < n. Both are the
    /// sentinel when the line is not determined (n < 2 or all x equal).
    static void LSMFit(const double* x, const double* y, int n, double& a, double& b);

    /// 10·log10(|x|); the sentinel for 0.
    static double GetEnergyDecibel(double x);
    /// 20·log10(p / reference); the sentinel when p or the reference is not positive.
    static double GetPressureDecibel(double p, double reference);

    /// Applies a typed operation: "+=n", "-=n", "*=n" or "/=n" with the number
    /// read as strtod reads it (0 when none); any other text sets the value to
    /// the text read as a number. Null or "" leaves the value unchanged.
    static void Operation(double& value, const char* text);

    /// Smooths data[0..n-1] in place with a centred mean over 2·half + 1
    /// values, half = window / 2 (an even window takes window + 1 values). The
    /// first and last `half` values stay as they are. For window < 2 nothing
    /// happens and `half` and `start` are not written; otherwise start is 0.
    static void MovingAverage(double* data, int n, int window, int& half, int& start);

    /// Principal square root (branch cut on the negative real axis, which maps
    /// to the positive imaginary axis).
    static std::complex<double> Csqrt(std::complex<double> z);
    static std::complex<double> Cexp(std::complex<double> z);
    static std::complex<double> Conjg(std::complex<double> z);
    /// Modulus computed without overflow of the squares.
    static double Cabs(std::complex<double> z);

    /// Simpson's rule over f[0..n] with step h; n must be even. 0 for n <= 3
    /// and for odd n.
    static double Simpson(const double* f, double h, int n);

    /// J0, J1, Y0, Y1 and their derivatives at z, by power series for |z| <= 12
    /// and asymptotic expansions beyond (relative accuracy about 1e-11).
    ///
    /// Y is the principal branch off the negative real axis. On the negative
    /// real axis Y0 and Y1 are the real parts of the principal values
    /// (Y0(x) and -Y1(x) at -x), the mean of the limits from above and below.
    /// At z = 0: J0 = 1, J1 = 0, J0' = 0, J1' = 0.5, Y0 = Y1 = -1e300,
    /// Y0' = Y1' = 1e300.
    static void CBessel(std::complex<double> z, std::complex<double>& J0, std::complex<double>& J0d,
                        std::complex<double>& J1, std::complex<double>& J1d,
                        std::complex<double>& Y0, std::complex<double>& Y0d,
                        std::complex<double>& Y1, std::complex<double>& Y1d);

protected:
    /// Mean of values[0..n-1]; the sentinel for n <= 0.
    static double ArithmeticMean(const double* values, int n);
    /// exp(mean of ln values[0..n-1]); 0 when a value is 0, the sentinel for
    /// n <= 0 or a negative value.
    static double GeometricMean(const double* values, int n);
};
