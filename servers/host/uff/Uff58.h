#pragma once
// A reader of Universal File Format functions at nodal degrees of freedom:
// dataset 58 (ASCII) and its binary form 58b, with the unit system of
// dataset 164. Other datasets are skipped. Records 1 to 11 are read as the
// published description of dataset 58 lays them out; the data (record 12)
// is read on request only, so that a caller can pass over what it does not
// need without holding it.
//
// Limits: header lines of at most 4096 bytes, at most 16,777,216 values or
// pairs in one function.
#include <complex>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vibrix {
class InputFile;
}

namespace vibrix::uff {

/// A file that is no UFF or a dataset that breaks the format. The text
/// names the file and the line, and the dataset's number in the file when
/// the fault lies in one ("a.uff: dataset 3 (line 40): ...").
class UffError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Specific data types of records 8 to 11 that this system tells apart.
enum DataType : int {
    kUnknown = 0,
    kGeneral = 1,
    kDisplacement = 8,
    kReactionForce = 9,
    kVelocity = 11,
    kAcceleration = 12,
    kExcitationForce = 13,
    kPressure = 15,
    kTime = 17,
    kFrequency = 18,
};

/// The characteristics of one axis (records 8 to 11).
struct Axis {
    int type = kUnknown;
    int lengthExponent = 0;
    int forceExponent = 0;
    int temperatureExponent = 0;
    std::string label;
    std::string units;
};

/// The unit system of dataset 164: a value in the file's units divided by
/// factor^exponent (length, force, temperature) is the value in SI.
struct UnitSystem {
    int code = 1; ///< 1 SI
    double length = 1.0;
    double force = 1.0;
    double temperature = 1.0;
    bool given = false; ///< a dataset 164 came before
};

/// Records 1 to 11 of one dataset 58 or 58b.
struct Function {
    int dataset = 0; ///< position of the dataset in the file, from 1 (every dataset counts)
    long line = 0;   ///< line of the dataset's number ("58" or "58b")
    bool binary = false;
    std::string idLines[5];
    int functionType = 0; ///< 4: frequency response function
    int functionId = 0;
    int version = 0;
    int loadCase = 0;
    std::string responseEntity;
    int responseNode = 0;
    int responseDirection = 0; ///< 0 scalar, ±1..±3 translation, ±4..±6 rotation
    std::string referenceEntity;
    int referenceNode = 0;
    int referenceDirection = 0;
    int ordinateType = 0;   ///< 2 real single, 4 real double, 5 complex single, 6 complex double
    std::int64_t count = 0; ///< values (even spacing) or pairs (uneven)
    bool even = true;
    double abscissaStart = 0.0;
    double abscissaStep = 0.0;
    double zAxis = 0.0;
    Axis abscissa, numerator, denominator, zAxisCharacteristics;
    UnitSystem units; ///< of the last dataset 164 before this one in the file

    bool IsComplex() const { return ordinateType == 5 || ordinateType == 6; }
    bool IsDouble() const { return ordinateType == 4 || ordinateType == 6; }
};

class Reader {
public:
    /// Opens `path`; only a regular file is read. Throws UffError.
    explicit Reader(const std::string& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    /// Moves to the next dataset 58 or 58b and reads its records 1 to 11;
    /// false at the end of the file. The data of the previous function is
    /// passed over unless Values read it. Throws UffError.
    bool Next(Function& function);
    /// The data of the function Next gave last, once: abscissa values (Hz as
    /// written, evenly spaced ones computed) and ordinates as written (the
    /// imaginary part 0 for real data). Throws UffError.
    void Values(std::vector<double>& x, std::vector<std::complex<double>>& y);

    const std::string& Path() const;
    /// Bytes of the file.
    std::uint64_t Size() const;
    /// "PATH: dataset N (line L)" for messages about `function`.
    std::string Where(const Function& function) const;

private:
    void SkipData();
    void ReadAsciiData(std::vector<double>* x, std::vector<std::complex<double>>* y);
    void ReadBinaryData(std::vector<double>* x, std::vector<std::complex<double>>* y);
    void ReadUnits(long line);
    void ReadHeader(Function& f);
    bool Line(std::string& line);
    [[noreturn]] void Fail(const std::string& what) const;

    std::unique_ptr<InputFile> m_file;
    Function m_current;
    bool m_pending = false; ///< the current function's data has not been read
    int m_dataset = 0;
    UnitSystem m_units;
    // 58b
    int m_byteOrder = 1; ///< 1 little endian, 2 big endian
    std::uint64_t m_binaryBytes = 0;
};

} // namespace vibrix::uff
