// The UFF reader on its own: the same function read alike from ASCII and
// 58b in both byte orders, and broken files refused with the file, the
// dataset and the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "elemcore/testsupport/ProgramRun.h"
#include "servers/host/uff/Uff58.h"
#include "servers/testsupport/UffWriter.h"

using testing::HasSubstr;
using testsupport::UffFunction;

namespace {

// Exercises the UFF reader against files written into a scratch folder. Write replaces one file,
// f.uff, on each call, so every case builds its Reader right after writing its own text. Sample
// gives one uneven, complex function whose values are all multiples of a quarter, exact in binary,
// so exact equality can survive the ASCII form. The first test wraps Sample in three encodings,
// each after the same dataset 15. It expects identical header fields and data from all three. The
// second test damages the text and expects a UffError whose message contains a given fragment.
class TheUffReader : public testsupport::InScratchFolder {
protected:
    // The file name matters, since the expected messages begin with "f.uff:"; trunc lets a shorter
    // text fully replace a longer earlier one.
    std::string Write(const std::string& text) {
        const auto p = m_dir / "f.uff";
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
        return p.string();
    }
    // Nine pairs: x runs 100, 112.5, ... up to 200 (i = 8), y from (0, 0) to (4, -2).
    static UffFunction Sample() {
        UffFunction f;
        f.referenceNode = 7;
        f.responseNode = 9;
        f.responseDirection = -2;
        f.loadCase = 4;
        f.even = false;
        for (int i = 0; i < 9; ++i) {
            f.x.push_back(100.0 + 12.5 * i);
            f.y.emplace_back(0.5 * i, -0.25 * i);
        }
        return f;
    }
};

} // namespace

TEST_F(TheUffReader, ReadsOneFunctionAlikeFromAsciiAndBinaryInBothByteOrders) {
    const UffFunction f = Sample();
    // A dataset of another kind before it is passed over.
    const std::string other =
        "    -1\n    15\n         1         0         0         0  0.0  0.0  0.0\n    -1\n";
    for (const std::string& text :
         {other + testsupport::UffAscii(f), other + testsupport::UffBinary(f, false),
          other + testsupport::UffBinary(f, true)}) {
        vibrix::uff::Reader reader(Write(text));
        vibrix::uff::Function g;
        ASSERT_TRUE(reader.Next(g));
        // The dataset 15 counts as dataset 1, so the function is the second.
        EXPECT_EQ(g.dataset, 2);
        EXPECT_EQ(g.line, 6);
        EXPECT_EQ(g.functionType, 4);
        EXPECT_EQ(g.loadCase, 4);
        EXPECT_EQ(g.referenceNode, 7);
        EXPECT_EQ(g.responseNode, 9);
        EXPECT_EQ(g.responseDirection, -2);
        EXPECT_EQ(g.ordinateType, 6);
        EXPECT_FALSE(g.even);
        // 11 is kVelocity among the data types of records 8 to 11.
        EXPECT_EQ(g.numerator.type, 11);
        EXPECT_EQ(g.denominator.forceExponent, 1);
        std::vector<double> x;
        std::vector<std::complex<double>> y;
        // Values may give the data once, for the function Next returned last.
        reader.Values(x, y);
        EXPECT_EQ(x, f.x);
        EXPECT_EQ(y, f.y);
        // Only one dataset 58 or 58b is in each text, so a second Next reaches the end.
        EXPECT_FALSE(reader.Next(g));
    }
}

TEST_F(TheUffReader, RefusesABrokenFileNamingTheDatasetAndLine) {
    const UffFunction f = Sample();
    const std::string ascii = testsupport::UffAscii(f);
    const std::string binary = testsupport::UffBinary(f);
    // cut drops the last n characters; swap replaces the first occurrence of `from` only.
    auto cut = [](const std::string& s, std::size_t n) { return s.substr(0, s.size() - n); };
    auto swap = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    struct Bad {
        const char* what;
        std::string text;
        const char* message;
    };
    const Bad bad[] = {
        {"not a universal file", "hello\n", "f.uff: line 1: expected \"-1\" opening a dataset"},
        {"a value missing", cut(ascii, 28) + "\n    -1\n",
         "f.uff: dataset 1 (line 2): 26 numbers, record 7 announces 27"},
        {"a word among the numbers", swap(ascii, "-1.250000000000E+00", "one"),
         "f.uff: dataset 1 (line 2): line 18: \"one\" is not a number"},
        {"an ordinate type unknown", swap(ascii, "         6         9", "         3         9"),
         "record 7: ordinate data type 3 (2, 4, 5 or 6 expected)"},
        {"binary data cut short", cut(binary, 20),
         "f.uff: dataset 1 (line 2): the file ends inside the binary data"},
        {"another floating-point format", swap(binary, "58b     1     2", "58b     1     3"),
         "floating-point format 3 (only 2, IEEE 754, is read)"},
        {"a byte count that does not fit",
         swap(binary, "          11         216", "          11         215"),
         "the binary block of 215 bytes does not hold the values of record 7"},
        {"no closing -1", cut(ascii, 7), "the file ends before the closing \"-1\""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // The Reader is built inside the try, so a refusal is caught whether the constructor, Next
        // or Values raises it.
        try {
            vibrix::uff::Reader reader(Write(b.text));
            vibrix::uff::Function g;
            std::vector<double> x;
            std::vector<std::complex<double>> y;
            // Values is called for each function, because Next alone would pass over the data, and
            // faults there only show when it is read.
            while (reader.Next(g))
                reader.Values(x, y);
            // Reached only when every function was read without an error.
            ADD_FAILURE() << "read";
        } catch (const vibrix::uff::UffError& e) {
            EXPECT_THAT(e.what(), HasSubstr(b.message));
        }
    }
}
