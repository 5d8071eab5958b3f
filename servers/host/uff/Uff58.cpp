/*
 * Reads universal files one dataset at a time. Next looks for each "-1" opener, returns the header
 * of a dataset 58 or 58b as a Function, stores a dataset 164 as the unit system copied into later
 * functions, and passes over any other dataset up to its closing "-1". The data of the function
 * just returned stays unread, marked by m_pending, until Values reads it or the next call to Next
 * skips it. The binary layout comes from m_byteOrder and m_binaryBytes, which Next saves. Errors
 * from InputFile are rethrown as UffError, and Fail puts the path, dataset number and line of
 * m_current in front.
 */
#include "servers/host/uff/Uff58.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "servers/host/uff/InputFile.h"

namespace vibrix::uff {

namespace {

// Every line is bounded by kLineLimit. kMaxValues, 2^24 = 16777216, caps the values of one
// function, and 24 times that caps a binary block, enough for an 8-byte abscissa and two 8-byte
// parts per point.
constexpr std::size_t kLineLimit = 4096;
constexpr std::int64_t kMaxValues = std::int64_t(1) << 24;

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Splits on runs of spaces and tabs, dropping empty pieces.
std::vector<std::string> Tokens(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > b)
            out.push_back(s.substr(b, i - b));
    }
    return out;
}

// The leading "+" is removed because from_chars refuses it, and the whole trimmed text must parse:
// " +12 " gives 12, "12a" fails.
bool ToInt(const std::string& text, long long& out) {
    std::string t = Trim(text);
    if (t.empty()) { // a blank Fortran integer field reads as 0
        out = 0;
        return true;
    }
    if (t[0] == '+')
        t.erase(0, 1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Fortran reals: E or D exponents, a leading "+".
bool ToDouble(std::string_view text, double& out) {
    // The text is copied into a local buffer so that D exponents can become E; 64 characters or
    // more are refused. "1.5D+03" becomes "1.5E+03", which is 1500.
    char buf[64];
    if (text.empty() || text.size() >= sizeof buf)
        return false;
    std::size_t n = 0;
    for (char c : text)
        buf[n++] = (c == 'D' || c == 'd') ? 'E' : c;
    const char* b = buf;
    if (*b == '+')
        ++b;
    const auto r = std::from_chars(b, buf + n, out);
    return r.ec == std::errc() && r.ptr == buf + n;
}

int ByteOrderOfThisMachine() {
    return std::endian::native == std::endian::little ? 1 : 2;
}

// Reverses the bytes of a float or double through memcpy, without reinterpreting pointers.
template <class T> T Swapped(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::reverse(b, b + sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return v;
}

} // namespace

Reader::Reader(const std::string& path) {
    try {
        // Open failures reach the caller as UffError, like every other error of the reader.
        m_file = std::make_unique<InputFile>(path);
    } catch (const InputError& e) {
        throw UffError(e.what());
    }
}

Reader::~Reader() = default;

const std::string& Reader::Path() const {
    return m_file->Path();
}

std::uint64_t Reader::Size() const {
    return m_file->Size();
}

std::string Reader::Where(const Function& f) const {
    return Path() + ": dataset " + std::to_string(f.dataset) + " (line " + std::to_string(f.line) +
           ")";
}

void Reader::Fail(const std::string& what) const {
    throw UffError(Where(m_current) + ": " + what);
}

bool Reader::Line(std::string& line) {
    try {
        return m_file->ReadLine(line, kLineLimit);
    } catch (const InputError& e) {
        throw UffError(e.what());
    }
}

bool Reader::Next(Function& function) {
    // The previous function's data must be passed before the next dataset can be found.
    if (m_pending)
        SkipData();
    std::string line;
    for (;;) {
        // Between datasets only blank lines; a dataset opens with "-1".
        if (!Line(line))
            return false;
        const std::string t = Trim(line);
        if (t.empty())
            continue;
        // Between datasets, anything but blank lines or "-1" means the file is not read as a
        // universal file.
        if (t != "-1")
            throw UffError(Path() + ": line " + std::to_string(m_file->LineNumber()) +
                           ": expected \"-1\" opening a dataset (is this a universal file?)");
        if (!Line(line))
            throw UffError(Path() + ": line " + std::to_string(m_file->LineNumber()) +
                           ": the file ends after \"-1\"");
        ++m_dataset;
        const long at = m_file->LineNumber();
        const std::vector<std::string> head = Tokens(line);
        const std::string id = head.empty() ? std::string() : head[0];
        // m_current is reset before the header is parsed, so Fail names this dataset and its line.
        m_current = Function();
        m_current.dataset = m_dataset;
        m_current.line = at;
        if (id == "58" || id == "58b" || id == "58B") {
            // "58" is ASCII; "58b" and "58B" are binary.
            m_current.binary = id != "58";
            if (m_current.binary) {
                // I6,1A1,I6,I6,I12,I12,I6,I6,I12,I12: byte order, floating-point
                // format, ASCII lines that follow, bytes of binary data.
                long long order = 0, format = 0, lines = 0, bytes = 0;
                if (head.size() < 5 || !ToInt(head[1], order) || !ToInt(head[2], format) ||
                    !ToInt(head[3], lines) || !ToInt(head[4], bytes))
                    Fail("a 58b line without byte order, format, line and byte counts");
                if (order != 1 && order != 2)
                    Fail("byte order " + std::to_string(order) + " (1 or 2 expected)");
                if (format != 2)
                    Fail("floating-point format " + std::to_string(format) +
                         " (only 2, IEEE 754, is read)");
                if (lines != 11)
                    Fail(std::to_string(lines) + " header lines (11 expected)");
                // The block size is bounded both by kMaxValues * 24 and by the file size, which
                // limits the buffer ReadBinaryData allocates.
                if (bytes < 0 || bytes > kMaxValues * 24)
                    Fail("a binary block of " + std::to_string(bytes) + " bytes");
                if (std::uint64_t(bytes) > m_file->Size())
                    Fail("a binary block of " + std::to_string(bytes) +
                         " bytes, more than the file holds");
                // Saved only for binary functions; an ASCII function leaves the previous values,
                // and its data never reads them.
                m_byteOrder = int(order);
                m_binaryBytes = std::uint64_t(bytes);
            }
            ReadHeader(m_current);
            // Units come from the latest dataset 164 before this function, or a default UnitSystem
            // when there was none.
            m_current.units = m_units;
            m_pending = true;
            function = m_current;
            return true;
        }
        if (id == "164") {
            ReadUnits(at);
            continue;
        }
        // Any other dataset: up to its closing "-1".
        for (;;) {
            if (!Line(line))
                throw UffError(Path() + ": dataset " + std::to_string(m_dataset) + " (line " +
                               std::to_string(at) + "): the file ends before its closing \"-1\"");
            if (Trim(line) == "-1")
                break;
        }
    }
}

void Reader::ReadUnits(long at) {
    m_current = Function();
    m_current.dataset = m_dataset;
    m_current.line = at;
    std::string r1, r2, r3, end;
    if (!Line(r1) || !Line(r2))
        Fail("units: the file ends inside the dataset");
    UnitSystem u;
    long long code = 0;
    // I10,20A1,I10: the description may follow the code without a blank.
    const auto t1 = Tokens(r1);
    // The code is tried first in columns 1 to 10, then as the first token: "         1SI" reads 1
    // from the columns, and "1 SI" reads it from the token.
    if (!ToInt(r1.substr(0, 10), code) && (t1.empty() || !ToInt(t1[0], code)))
        Fail("units: record 1 has no units code");
    const auto t2 = Tokens(r2);
    double f[3];
    if (t2.size() < 3)
        Fail("units: record 2 needs three factors (length, force, temperature)");
    // !(f[i] > 0) also rejects NaN, since comparisons with NaN are false.
    for (int i = 0; i < 3; ++i)
        if (!ToDouble(t2[std::size_t(i)], f[i]) || !std::isfinite(f[i]) || !(f[i] > 0))
            Fail("units: factor " + std::to_string(i + 1) + " is not a number above 0");
    u.code = int(code);
    u.length = f[0];
    u.force = f[1];
    u.temperature = f[2];
    u.given = true;
    // Record 3 (temperature offset) and the closing "-1".
    for (;;) {
        if (!Line(end))
            Fail("units: the file ends before the closing \"-1\"");
        if (Trim(end) == "-1")
            break;
    }
    // m_units changes only once the whole dataset has been read.
    m_units = u;
}

void Reader::ReadHeader(Function& f) {
    std::string line;
    auto next = [&](const char* record) -> const std::string& {
        if (!Line(line))
            Fail(std::string("the file ends before ") + record);
        // A "-1" inside the header means the dataset is shorter than eleven records.
        if (Trim(line) == "-1")
            Fail(std::string("the dataset ends before ") + record);
        return line;
    };
    for (auto& id : f.idLines)
        id = Trim(next("records 1 to 5"));

    // Record 6: 2(I5,I10),2(1X,10A1,I10,I4). Entity names are usually one word
    // ("NONE"); blank or spaced names are read by their columns.
    {
        const std::string& r = next("record 6");
        std::vector<std::string> t = Tokens(r);
        // Without exactly ten tokens, the line is padded to 80 columns and cut at the format's
        // fixed columns, skipping the 1X blanks at columns 31 and 56.
        if (t.size() != 10) {
            std::string p = r;
            p.resize(std::max<std::size_t>(p.size(), 80), ' ');
            t = {p.substr(0, 5),   p.substr(5, 10),  p.substr(15, 5), p.substr(20, 10),
                 p.substr(31, 10), p.substr(41, 10), p.substr(51, 4), p.substr(56, 10),
                 p.substr(66, 10), p.substr(76, 4)};
        }
        long long v[8];
        // Fields 5 and 8 are the entity names, so they are left out of the integer parse.
        const int numeric[8] = {0, 1, 2, 3, 5, 6, 8, 9};
        // The bounds keep each value within int before the casts below.
        for (int i = 0; i < 8; ++i)
            if (!ToInt(t[std::size_t(numeric[i])], v[i]) || v[i] < -2147483647LL ||
                v[i] > 2147483647LL)
                Fail("record 6: field " + std::to_string(numeric[i] + 1) +
                     " is not a whole number");
        f.functionType = int(v[0]);
        f.functionId = int(v[1]);
        f.version = int(v[2]);
        f.loadCase = int(v[3]);
        f.responseEntity = Trim(t[4]);
        f.responseNode = int(v[4]);
        f.responseDirection = int(v[5]);
        f.referenceEntity = Trim(t[7]);
        f.referenceNode = int(v[6]);
        f.referenceDirection = int(v[7]);
    }
    // Record 7: 3I10,3E13.5.
    {
        const std::vector<std::string> t = Tokens(next("record 7"));
        long long type = 0, count = 0, spacing = 0;
        if (t.size() < 5 || !ToInt(t[0], type) || !ToInt(t[1], count) || !ToInt(t[2], spacing))
            Fail("record 7: expected data type, count, spacing, start and step");
        if (type != 2 && type != 4 && type != 5 && type != 6)
            Fail("record 7: ordinate data type " + std::to_string(type) +
                 " (2, 4, 5 or 6 expected)");
        // Bounding the count keeps later products such as count * perPoint and byte counts well
        // inside 64 bits.
        if (count < 1 || count > kMaxValues)
            Fail("record 7: " + std::to_string(count) + " values (1 to " +
                 std::to_string(kMaxValues) + " are read)");
        if (spacing != 0 && spacing != 1)
            Fail("record 7: abscissa spacing " + std::to_string(spacing) + " (0 or 1 expected)");
        f.ordinateType = int(type);
        f.count = count;
        f.even = spacing == 1;
        if (!ToDouble(t[3], f.abscissaStart) || !ToDouble(t[4], f.abscissaStep) ||
            !std::isfinite(f.abscissaStart) || !std::isfinite(f.abscissaStep))
            Fail("record 7: abscissa start and step must be numbers");
        if (t.size() > 5 && !ToDouble(t[5], f.zAxis))
            Fail("record 7: the z-axis value must be a number");
        if (f.even && !(f.abscissaStep > 0))
            Fail("record 7: an even abscissa needs a step above 0");
    }
    // Records 8 to 11: I10,3I5,2(1X,20A1).
    Axis* axes[4] = {&f.abscissa, &f.numerator, &f.denominator, &f.zAxisCharacteristics};
    for (int k = 0; k < 4; ++k) {
        const std::string& r = next("records 8 to 11");
        const std::vector<std::string> t = Tokens(r);
        long long v[4];
        if (t.size() < 4)
            Fail("record " + std::to_string(8 + k) + ": expected a data type and three exponents");
        for (int i = 0; i < 4; ++i)
            if (!ToInt(t[std::size_t(i)], v[i]) || v[i] < -1000 || v[i] > 1000)
                Fail("record " + std::to_string(8 + k) + ": field " + std::to_string(i + 1) +
                     " is not a whole number");
        axes[k]->type = int(v[0]);
        axes[k]->lengthExponent = int(v[1]);
        axes[k]->forceExponent = int(v[2]);
        axes[k]->temperatureExponent = int(v[3]);
        // Label and units sit after I10,3I5 and one blank: columns 27 to 46 and 48 to 67.
        if (r.size() > 26)
            axes[k]->label = Trim(r.substr(26, 20));
        if (r.size() > 47)
            axes[k]->units = Trim(r.substr(47, 20));
    }
}

// Binary data is skipped by its byte count, followed by blank lines up to "-1". ASCII data goes
// through ReadAsciiData with null vectors, which counts tokens without parsing them.
void Reader::SkipData() {
    m_pending = false;
    if (m_current.binary) {
        try {
            m_file->SkipBytes(m_binaryBytes);
        } catch (const InputError&) {
            Fail("the file ends inside the binary data");
        }
        std::string line;
        for (;;) {
            if (!Line(line))
                Fail("the file ends before the closing \"-1\"");
            const std::string t = Trim(line);
            if (t == "-1")
                return;
            if (!t.empty())
                Fail("expected the closing \"-1\" after the binary data");
        }
    }
    ReadAsciiData(nullptr, nullptr);
}

void Reader::Values(std::vector<double>& x, std::vector<std::complex<double>>& y) {
    // Values may be called only once for each function returned by Next.
    if (!m_pending)
        throw UffError(Path() + ": the data of a function is read once, after Next");
    m_pending = false;
    x.clear();
    y.clear();
    if (m_current.binary)
        ReadBinaryData(&x, &y);
    else
        ReadAsciiData(&x, &y);
}

void Reader::ReadAsciiData(std::vector<double>* x, std::vector<std::complex<double>>* y) {
    const Function& f = m_current;
    // Ordinate parts plus the abscissa when spacing is uneven: a complex, uneven function with
    // count 20 expects 3 * 20 = 60 numbers.
    const int perPoint = (f.IsComplex() ? 2 : 1) + (f.even ? 0 : 1);
    const std::int64_t expected = f.count * perPoint;
    std::int64_t seen = 0;
    // No reserve from record 7: the count is only believed as far as the
    // numbers are there.
    double point[3] = {0, 0, 0};
    int inPoint = 0;
    std::string line;
    for (;;) {
        if (!Line(line))
            Fail("the file ends before the closing \"-1\"");
        const std::vector<std::string> t = Tokens(line);
        if (t.size() == 1 && t[0] == "-1")
            break;
        for (const std::string& token : t) {
            // Counting comes before the null check, so skipping also rejects a dataset with too
            // many numbers.
            if (++seen > expected)
                Fail("line " + std::to_string(m_file->LineNumber()) + ": more than the " +
                     std::to_string(expected) + " numbers of record 7");
            if (!x)
                continue;
            if (!ToDouble(token, point[inPoint]))
                Fail("line " + std::to_string(m_file->LineNumber()) + ": \"" + token.substr(0, 40) +
                     "\" is not a number");
            // A point may span lines; inPoint carries over until perPoint numbers are gathered.
            if (++inPoint < perPoint)
                continue;
            inPoint = 0;
            const std::size_t n = x->size();
            const int o = f.even ? 0 : 1;
            // An even abscissa is derived from the index, so the file holds only ordinates.
            x->push_back(f.even ? f.abscissaStart + double(n) * f.abscissaStep : point[0]);
            y->emplace_back(point[o], f.IsComplex() ? point[o + 1] : 0.0);
        }
    }
    // Fewer numbers than announced is also an error, so a partial function is never returned.
    if (seen < expected)
        Fail(std::to_string(seen) + " numbers, record 7 announces " + std::to_string(expected));
}

void Reader::ReadBinaryData(std::vector<double>* x, std::vector<std::complex<double>>* y) {
    const Function& f = m_current;
    const std::uint64_t n = std::uint64_t(f.count);
    const int parts = f.IsComplex() ? 2 : 1;
    const std::uint64_t width = f.IsDouble() ? 8 : 4;
    // The abscissa of uneven data is as wide as the ordinates or single: the
    // byte count tells which.
    std::uint64_t xWidth = 0;
    if (!f.even) {
        // Two layouts are accepted. With n 20, complex double data and uneven spacing, 480 bytes
        // means a double abscissa and 400 bytes means a single one.
        if (m_binaryBytes == n * (width + parts * width))
            xWidth = width;
        else if (m_binaryBytes == n * (4 + parts * width))
            xWidth = 4;
        else
            Fail("the binary block of " + std::to_string(m_binaryBytes) +
                 " bytes does not hold the values of record 7");
    } else if (m_binaryBytes != n * parts * width) {
        Fail("the binary block of " + std::to_string(m_binaryBytes) +
             " bytes does not hold the values of record 7");
    }
    // Bytes are reversed only when the file's order differs from this machine's.
    const bool swap = m_byteOrder != ByteOrderOfThisMachine();
    // The size was already bounded in Next, by kMaxValues * 24 and by the file size.
    std::vector<unsigned char> raw(static_cast<std::size_t>(m_binaryBytes));
    try {
        m_file->ReadBytes(raw.data(), raw.size());
    } catch (const InputError&) {
        Fail("the file ends inside the binary data");
    }
    // Each call reads one value of width 8 or 4 and moves p past it.
    auto read = [&](const unsigned char*& p, std::uint64_t w) {
        if (w == 8) {
            double d;
            std::memcpy(&d, p, 8);
            p += 8;
            return swap ? Swapped(d) : d;
        }
        float s;
        std::memcpy(&s, p, 4);
        p += 4;
        return double(swap ? Swapped(s) : s);
    };
    x->reserve(std::size_t(n));
    y->reserve(std::size_t(n));
    const unsigned char* p = raw.data();
    for (std::uint64_t i = 0; i < n; ++i) {
        const double xi = f.even ? f.abscissaStart + double(i) * f.abscissaStep : read(p, xWidth);
        const double re = read(p, width);
        const double im = parts == 2 ? read(p, width) : 0.0;
        x->push_back(xi);
        y->emplace_back(re, im);
    }
    std::string line;
    // Only blank lines may stand between the binary block and the closing "-1".
    for (;;) {
        if (!Line(line))
            Fail("the file ends before the closing \"-1\"");
        const std::string t = Trim(line);
        if (t == "-1")
            return;
        if (!t.empty())
            Fail("expected the closing \"-1\" after the binary data");
    }
}

} // namespace vibrix::uff
