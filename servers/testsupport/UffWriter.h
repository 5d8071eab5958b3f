#pragma once
// Writing universal files (dataset 58 in ASCII, 58b, and the units of 164)
// for tests and benchmarks, from the published layout of the records. What
// a file holds after writing is what `Written` gives, so that a test can
// compute its expectation from the very numbers in the file.
#include <bit>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct UffFunction {
    int functionType = 4;
    int loadCase = 0;
    int referenceNode = 1, referenceDirection = 3;
    int responseNode = 1, responseDirection = 3;
    int numeratorType = 11; ///< 8 displacement, 11 velocity, 12 acceleration, 15 pressure
    int numeratorLength = 1, numeratorForce = 0;
    int denominatorType = 13; ///< 13 force; 1 with length exponent 3: volume velocity
    int denominatorLength = 0, denominatorForce = 1;
    bool complex = true;
    bool doublePrecision = true;
    bool even = true;
    double start = 0.0, step = 1.0; ///< even spacing
    std::vector<double> x;          ///< uneven spacing: one per value
    std::vector<std::complex<double>> y;
};

/// A value as the file holds it: rounded to 6 significant digits (ASCII
/// single, E13.5), 13 (ASCII double, E20.12), to float (binary single), or
/// as it is (binary double).
inline double Written(double v, bool doublePrecision, bool binary) {
    if (binary)
        return doublePrecision ? v : double(float(v));
    char text[40];
    std::snprintf(text, sizeof text, doublePrecision ? "%.12E" : "%.5E", v);
    return std::strtod(text, nullptr);
}
/// The abscissa of an uneven ASCII record is written E13.5 in both
/// precisions; a binary one as wide as the ordinates.
inline double WrittenAbscissa(double v, bool doublePrecision, bool binary) {
    return Written(v, binary && doublePrecision, binary);
}

inline std::string UffUnits(int code, double length, double force, double temperature) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "    -1\n   164\n%10d%-20s%10d\n%25.17E%25.17E%25.17E\n%25.17E\n    -1\n", code,
                  "TEST UNITS", 2, length, force, temperature, 273.15);
    std::string s = text;
    // Fortran writes double precision with a D exponent.
    for (std::size_t i = s.find("E+"); i != std::string::npos; i = s.find("E+", i))
        s[i] = 'D';
    for (std::size_t i = s.find("E-"); i != std::string::npos; i = s.find("E-", i))
        s[i] = 'D';
    return s;
}

inline std::string UffHeader(const UffFunction& f) {
    char text[2048];
    const int type = f.complex ? (f.doublePrecision ? 6 : 5) : (f.doublePrecision ? 4 : 2);
    const std::size_t count = f.y.size();
    std::snprintf(text, sizeof text,
                  "%-80s\n%-80s\n%-80s\n%-80s\n%-80s\n"
                  "%5d%10d%5d%10d %-10s%10d%4d %-10s%10d%4d\n"
                  "%10d%10zu%10d%13.5E%13.5E%13.5E\n"
                  "%10d%5d%5d%5d %-20s %-20s\n%10d%5d%5d%5d %-20s %-20s\n"
                  "%10d%5d%5d%5d %-20s %-20s\n%10d%5d%5d%5d %-20s %-20s\n",
                  "test function", "NONE", "01-JAN-26 00:00:00", "NONE", "NONE", f.functionType, 1,
                  1, f.loadCase, "NONE", f.responseNode, f.responseDirection, "NONE",
                  f.referenceNode, f.referenceDirection, type, count, f.even ? 1 : 0,
                  f.even ? f.start : 0.0, f.even ? f.step : 0.0, 0.0, 18, 0, 0, 0, "Frequency",
                  "Hz", f.numeratorType, f.numeratorLength, f.numeratorForce, 0, "Response", "NONE",
                  f.denominatorType, f.denominatorLength, f.denominatorForce, 0, "Reference",
                  "NONE", 0, 0, 0, 0, "NONE", "NONE");
    return text;
}

inline std::string UffAscii(const UffFunction& f) {
    std::string s = "    -1\n    58\n" + UffHeader(f);
    const char* fmt = f.doublePrecision ? "%20.12E" : "%13.5E";
    const int perLine = f.doublePrecision ? 4 : 6;
    int onLine = 0;
    char text[64];
    auto put = [&](double v, const char* format) {
        std::snprintf(text, sizeof text, format, v);
        s += text;
        if (++onLine == perLine) {
            s += '\n';
            onLine = 0;
        }
    };
    for (std::size_t i = 0; i < f.y.size(); ++i) {
        if (!f.even)
            put(f.x[i], "%13.5E");
        put(f.y[i].real(), fmt);
        if (f.complex)
            put(f.y[i].imag(), fmt);
    }
    if (onLine)
        s += '\n';
    return s + "    -1\n";
}

inline std::string UffBinary(const UffFunction& f, bool bigEndian = false) {
    std::string data;
    auto put = [&](double v) {
        unsigned char b[8];
        std::size_t n = 8;
        if (f.doublePrecision) {
            std::memcpy(b, &v, 8);
        } else {
            const float s = float(v);
            std::memcpy(b, &s, 4);
            n = 4;
        }
        const bool swap = bigEndian == (std::endian::native == std::endian::little);
        for (std::size_t i = 0; i < n; ++i)
            data += char(b[swap ? n - 1 - i : i]);
    };
    for (std::size_t i = 0; i < f.y.size(); ++i) {
        if (!f.even)
            put(f.x[i]);
        put(f.y[i].real());
        if (f.complex)
            put(f.y[i].imag());
    }
    char head[128];
    std::snprintf(head, sizeof head, "%6d%1s%6d%6d%12d%12zu%6d%6d%12d%12d\n", 58, "b",
                  bigEndian ? 2 : 1, 2, 11, data.size(), 0, 0, 0, 0);
    return "    -1\n" + std::string(head) + UffHeader(f) + data + "\n    -1\n";
}

} // namespace testsupport
