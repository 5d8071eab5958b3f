/*
 * Covers the text export and import of vector, matrix and plain functions: the exact lines an
 * export writes, a bit-exact round trip of sampled doubles through export and import, and how
 * import treats incomplete or malformed text. Each test runs with a recording user interface
 * installed by the fixture, so the messages import shows the user can be counted and read instead
 * of appearing on screen.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/BitExact.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "elemcore/testsupport/TextFiles.h"
#include "platform/ui/UiServices.h"

using namespace testsupport;

namespace {

// The scope member is declared after the recorder it refers to, so it is built after the recorder
// and torn down before it; messages shown during a test land in m_ui.m_messages.
class FuncText : public ::testing::Test {
protected:
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope{m_ui};
};

TEST_F(FuncText, ExportsTheElementLineAndOneLinePerNonZeroSubsystemOrPair) {
    std::unique_ptr<CQoSubsystemTable> names(NewTable({"A", "B", "C"}));
    CQoVecFunc vec("v", names.get(), 2, nullptr, 2);
    vec.DataValue(0, 0) = 1;
    vec.DataValue(1, 0) = 0.1;
    vec.DataValue(1, 2) = -0.25;
    int result = 0;
    EXPECT_EQ(ExportText(vec, &result), "[v]\t2\nA\t1\t0.10000000000000001\nC\t0\t-0.25\n\n");
    EXPECT_EQ(result, 1);

    std::unique_ptr<CQoSubsystemTable> rows(NewTable({"R0", "R1"}));
    std::unique_ptr<CQoSubsystemTable> cols(NewTable({"C0", "C1"}));
    CQoMatFunc mat("m", cols.get(), rows.get(), 1, nullptr, 3);
    mat.DataValue(0, 1, 0) = 6;
    mat.DataValue(0, 0, 1) = 7;
    EXPECT_EQ(ExportText(mat, &result), "[m]\t3\nC0\tR1\t6\nC1\tR0\t7\n\n");

    CQoFunc func("f", 1, nullptr, -1);
    func.DataValue(0) = 9;
    EXPECT_EQ(ExportText(func, &result), "[f]\t-1\n");
}

// Finite doubles of every kind, from random bit patterns plus the edges.
double Sample(std::mt19937_64& random, unsigned k) {
    // Calls with k from 0 to 9 return these fixed edge values in order; any later k draws a random
    // 64-bit pattern instead.
    static const double edges[] = {-0.0,        4.9406564584124654e-324,
                                   -DBL_MIN,    DBL_MAX,
                                   -DBL_MAX,    0.1,
                                   1.0 / 3.0,   -3.4028234663852886e38,
                                   DBL_EPSILON, std::numeric_limits<double>::infinity()};
    if (k < std::size(edges))
        return edges[k];
    // The random pattern is reinterpreted as a double and redrawn until it is finite, so the drawn
    // values are never NaN or infinite.
    for (;;) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            return value;
    }
}

TEST_F(FuncText, ImportReproducesExportedFunctionsBitForBit) {
    std::mt19937_64 random(20240611);
    std::unique_ptr<CQoSubsystemTable> names(
        NewTable({"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"}));
    CQoVecFunc vec("vector", names.get(), 31, nullptr, 12);
    CQoMatFunc mat("matrix", names.get(), names.get(), 5, nullptr, 13);
    // k runs across both fills, so the ten edge values are used first and land in the vector; its
    // first value, -0.0, goes to band 0 of subsystem 0, so the bit comparison also checks that the
    // sign of zero survives.
    unsigned k = 0;
    for (unsigned b = 0; b < 31; ++b) {
        for (unsigned s = 0; s < 8; ++s) {
            if (s != 3) // subsystem 3 stays 0 and is not exported
                vec.DataValue(b, s) = Sample(random, k++);
        }
    }
    for (unsigned b = 0; b < 5; ++b)
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned c = 0; c < 8; ++c)
                mat.DataValue(b, r, c) = (r + c) % 3 ? Sample(random, k++) : 0.0;

    int result = 0;
    const std::string vecText = ExportText(vec, &result);
    const std::string matText = ExportText(mat, &result);

    // The copies start with an empty name and id -1, so the checks below show that both come from
    // the imported element line.
    CQoVecFunc vecCopy("", names.get(), 31, nullptr, -1);
    CQoMatFunc matCopy("", names.get(), names.get(), 5, nullptr, -1);
    EXPECT_EQ(ImportText(vecCopy, vecText), 1);
    EXPECT_EQ(ImportText(matCopy, matText), 1);
    EXPECT_EQ(vecCopy.GetName(), "vector");
    EXPECT_EQ(vecCopy.GetID(), 12);
    EXPECT_EQ(matCopy.GetID(), 13);
    for (unsigned b = 0; b < 31; ++b)
        for (unsigned s = 0; s < 8; ++s)
            ASSERT_EQ(Bits(vecCopy.DataValue(b, s)), Bits(vec.DataValue(b, s)))
                << "band " << b << ", subsystem " << s;
    for (unsigned b = 0; b < 5; ++b)
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned c = 0; c < 8; ++c)
                ASSERT_EQ(Bits(matCopy.DataValue(b, r, c)), Bits(mat.DataValue(b, r, c)))
                    << "band " << b << ", row " << r << ", column " << c;
    EXPECT_TRUE(m_ui.m_messages.empty());
}

TEST_F(FuncText, ImportAcceptsWhatItCanAndRejectsMalformedLinesWithAMessage) {
    struct Case {
        const char* what;
        std::string text;
        int result;
        bool told;         // whether the user hears of it
        double a0, a1, b0; // value[0][A], value[1][A], value[0][B] afterwards
        const char* name;
        int id;
    };
    // Each case starts from name "old", id 7 and every value 9, so a 9 afterwards means the import
    // never touched that cell. For example, "value that is no number" stores the B line first (b0
    // becomes 1), then fails on the A line and keeps a0 at 9, while the name and id from the
    // element line are already taken over.
    const Case cases[] = {
        {"complete", "[new]\t5\nA\t1\t2\nB\t3\n\n", 1, false, 1, 2, 3, "new", 5},
        {"fewer values than bands", "[new]\t5\nA\t1\n\n", 1, false, 1, 9, 9, "new", 5},
        {"unknown name skipped", "[new]\t5\nZ\tword\nA\t1\t2\n\n", 1, false, 1, 2, 9, "new", 5},
        {"no id keeps the old", "[new]\nA\t4\n\n", 1, false, 4, 9, 9, "new", 7},
        {"id 0 keeps the old", "[new]\t0\n\n", 1, false, 9, 9, 9, "new", 7},
        {"name up to the last bracket", "[a]b]\t6\n\n", 1, false, 9, 9, 9, "a]b", 6},
        {"file ends before the empty line", "[new]\t5\nA\t1\t2\n", 0, false, 1, 2, 9, "new", 5},
        {"empty file", "", 0, false, 9, 9, 9, "old", 7},
        {"empty element line", "\nA\t1\n\n", 0, true, 9, 9, 9, "old", 7},
        {"no brackets", "new\t5\n\n", 0, true, 9, 9, 9, "old", 7},
        {"value that is no number", "[new]\t5\nB\t1\nA\t1\tx\n\n", 0, true, 9, 9, 1, "new", 5},
        {"more values than bands", "[new]\t5\nA\t1\t2\t3\n\n", 0, true, 9, 9, 9, "new", 5},
        {"empty value", "[new]\t5\nA\t\t2\n\n", 0, true, 9, 9, 9, "new", 5},
    };
    std::unique_ptr<CQoSubsystemTable> names(NewTable({"A", "B"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui.m_messages.clear();
        CQoVecFunc vec("old", names.get(), 2, nullptr, 7);
        vec.SetAllValues(9.0);
        EXPECT_EQ(ImportText(vec, c.text), c.result);
        // Incomplete text (an empty file, or no empty line before the end) returns 0 without a
        // message; only malformed text shows exactly one.
        EXPECT_EQ(m_ui.m_messages.size(), c.told ? 1u : 0u);
        EXPECT_EQ(vec.DataValue(0, 0), c.a0);
        EXPECT_EQ(vec.DataValue(1, 0), c.a1);
        EXPECT_EQ(vec.DataValue(0, 1), c.b0);
        EXPECT_EQ(vec.GetName(), c.name);
        EXPECT_EQ(vec.GetID(), c.id);
    }
}

// The message names the function from the file ("eta"), not the current name "old", and quotes the
// failing line with its tabs; the value 1e400x is rejected.
TEST_F(FuncText, TellsTheUserWhichFunctionAndLineFailed) {
    std::unique_ptr<CQoSubsystemTable> rows(NewTable({"R"}));
    CQoMatFunc mat("old", rows.get(), rows.get(), 1, nullptr, 1);
    EXPECT_EQ(ImportText(mat, "[eta]\t4\nR\tR\t1e400x\n\n"), 0);
    ASSERT_EQ(m_ui.m_messages.size(), 1u);
    const CString& text = m_ui.m_messages[0].text;
    EXPECT_GE(text.Find("eta"), 0) << text.GetString();
    EXPECT_GE(text.Find("R\tR\t1e400x"), 0) << text.GetString();
    EXPECT_EQ(m_ui.m_messages[0].type & MB_ICONMASK, MB_ICONERROR);

    // A pair line needs both names.
    m_ui.m_messages.clear();
    EXPECT_EQ(ImportText(mat, "[eta]\t4\nR\n\n"), 0);
    EXPECT_EQ(m_ui.m_messages.size(), 1u);
}

} // namespace
