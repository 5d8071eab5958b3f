/*
 * Tests for CCGMSolver that build band systems, where a matrix, an input power and a solution
 * share one subsystem table, run Solve under a counting user interface and compare the stored
 * energies with y/ω, where y solves A·y = P. Each test installs its CCountingUi through the
 * fixture's scope, so one Solve's progress calls, cancel polls and messages can be counted and
 * checked. SolverTest saves the class-wide tolerance before a test and restores it afterwards,
 * because several tests set it. ToleranceSetting also points the per-user settings at a temporary
 * folder, so a solver can read the tolerance from a file the test writes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/solvers/CCGMSolver.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/Profile.h"
#include "platform/ui/UiServices.h"

namespace {

// The angular frequency the stored energies are divided by.
double Omega(double f) {
    // The energies stored by Solve are y/ω, so the tests compare X·Omega(f), or P/(A·Omega(f)),
    // with the solution of A·y = P. For example, Omega(100) ≈ 628.3.
    return 2.0 * 3.14159265358979 * f;
}

// A user interface that counts what the solver does with its progress
// display: one cancel poll per iteration, one step per band.
class CCountingUi : public CRecordingUserInterface {
public:
    // Forwards every call into its owner's counters, so all displays opened during one test add to
    // the same totals.
    class Progress : public IProgress {
    public:
        explicit Progress(CCountingUi& owner) : m_owner(owner) {}
        void SetRange(int lower, int upper) override {
            m_owner.m_rangeLower = lower;
            m_owner.m_rangeUpper = upper;
        }
        void SetPos(int) override {}
        void StepIt() override { ++m_owner.m_steps; }
        void SetText(const CString& text) override { m_owner.m_texts.push_back(text); }
        // The poll is counted before the answer is decided. With m_cancelAtPoll = 3, polls 1 and 2
        // answer false, and poll 3 and every later poll answer true.
        bool IsCancelled() override {
            ++m_owner.m_polls;
            return m_owner.m_cancelAtPoll > 0 && m_owner.m_polls >= m_owner.m_cancelAtPoll;
        }

    private:
        CCountingUi& m_owner;
    };

    // Records each title and counts the display as open. The ClosingProgress it returns lowers the
    // count again when destroyed, so m_openDisplays is 0 only once every display the solver opened
    // has been released.
    std::unique_ptr<IProgress> BeginProgress(const CString& title) override {
        m_progressTitles.push_back(title);
        ++m_openDisplays;
        return std::unique_ptr<IProgress>(new ClosingProgress(*this));
    }

    // Only the text of each message recorded by the base is kept, so a test can check the whole
    // sequence of messages with one vector comparison.
    std::vector<CString> Texts() const {
        std::vector<CString> texts;
        for (const auto& m : m_messages)
            texts.push_back(m.text);
        return texts;
    }

    int m_polls = 0;
    int m_cancelAtPoll = 0; ///< the poll that answers "cancelled" first; 0 never
    int m_steps = 0;
    // Both stay at -1 until the solver calls SetRange.
    int m_rangeLower = -1, m_rangeUpper = -1;
    int m_openDisplays = 0;
    std::vector<CString> m_texts;

private:
    // Keeps its own reference to the owner because Progress's m_owner is private to Progress.
    class ClosingProgress : public Progress {
    public:
        explicit ClosingProgress(CCountingUi& owner) : Progress(owner), m_ui(owner) {}
        ~ClosingProgress() override { --m_ui.m_openDisplays; }

    private:
        CCountingUi& m_ui;
    };
};

// A linear system over bands: matrix, input power and solution on one table.
struct BandSystem {
    // Adds subsystems "S0" to "S<n-1>" and builds all three functions on that one table with
    // freqs.size() bands. Each band's index is set to its frequency in all three functions.
    BandSystem(int n, const std::vector<double>& freqs) {
        for (int i = 0; i < n; ++i)
            table.Add(("S" + std::to_string(i)).c_str());
        const auto bands = unsigned(freqs.size());
        matrix = std::make_unique<CQoMatFunc>("A", &table, &table, bands, nullptr, 2);
        power = std::make_unique<CQoVecFunc>("P", &table, bands, nullptr, 3);
        solution = std::make_unique<CQoVecFunc>("E", &table, bands, nullptr, 4);
        for (unsigned b = 0; b < bands; ++b)
            matrix->DataIndex(b) = power->DataIndex(b) = solution->DataIndex(b) = freqs[b];
    }
    // A and P return references so that a test can write entries in place, while X only reads the
    // solution.
    double& A(unsigned band, int i, int j) {
        return matrix->DataValue(band, unsigned(i), unsigned(j));
    }
    double& P(unsigned band, int i) { return power->DataValue(band, unsigned(i)); }
    double X(unsigned band, int i) const { return solution->DataValue(band, unsigned(i)); }

    CQoSubsystemTable table;
    std::unique_ptr<CQoMatFunc> matrix;
    std::unique_ptr<CQoVecFunc> power;
    std::unique_ptr<CQoVecFunc> solution;
};

// Keeps the class-wide tolerance of one test from reaching the next.
class SolverTest : public testing::Test {
protected:
    // The tolerance is a static of CCGMSolver, so a value set in one test would otherwise remain
    // for the next one.
    void SetUp() override { m_tolerance = CCGMSolver::GetTolerance(); }
    void TearDown() override { CCGMSolver::SetTolerance(m_tolerance); }
    CCountingUi ui;
    // Declared after ui, so it is constructed after ui and destroyed before it. The interface it
    // installs therefore never outlives the ui object.
    CUserInterfaceScope scope{ui};

private:
    double m_tolerance = 0;
};

// Gaussian elimination with partial pivoting on a copy: the dense oracle.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k]))
                pivot = i;
        }
        // Swapping the same rows of a and b keeps the system equivalent while moving the largest
        // pivot onto the diagonal.
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double m = a[i][k] / a[k][k];
            // Starts at column k because the entries to the left of it are already zero in both
            // rows.
            for (std::size_t j = k; j < n; ++j)
                a[i][j] -= m * a[k][j];
            b[i] -= m * b[k];
        }
    }
    std::vector<double> x(n);
    // Counts k from n-1 down to 0 without an unsigned wrap, since the test of k happens before the
    // decrement.
    for (std::size_t k = n; k-- > 0;) {
        double s = b[k];
        for (std::size_t j = k + 1; j < n; ++j)
            s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return x;
}

} // namespace

// Each entry is P/(A·Ω). For example, band 0, subsystem 1 gives 2/(0.25·Ω(100)). The counters
// expect one poll and one step per band, a range 0..2 that matches the band count, and one text
// per band.
TEST_F(SolverTest, SolvesADiagonalSystemInOneIterationPerBand) {
    // Powers of two keep every product exact, so that the residual after the
    // first iteration is exactly 0 and the iteration stops there.
    BandSystem s(3, {100.0, 1000.0});
    const double diagonal[] = {2.0, 0.25, 8.0};
    for (unsigned band = 0; band < 2; ++band) {
        for (int i = 0; i < 3; ++i) {
            // Band 1 doubles every diagonal entry, which keeps them all powers of two.
            s.A(band, i, i) = diagonal[i] * (band + 1);
            s.P(band, i) = i + 1.0;
        }
    }
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    ASSERT_EQ(solver.Solve(), 1);
    for (unsigned band = 0; band < 2; ++band) {
        const double f = s.matrix->DataIndex(band);
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "band " << band << " subsystem " << j);
            EXPECT_DOUBLE_EQ(s.X(band, j), s.P(band, j) / (s.A(band, j, j) * Omega(f)));
        }
    }
    EXPECT_EQ(ui.m_polls, 2) << "one iteration in each of the two bands";
    EXPECT_EQ(ui.m_steps, 2);
    EXPECT_EQ(ui.m_rangeLower, 0);
    EXPECT_EQ(ui.m_rangeUpper, 2);
    ASSERT_EQ(ui.m_texts.size(), 2u);
    EXPECT_EQ(ui.m_texts[1], "1000 Hz");
    EXPECT_EQ(ui.m_openDisplays, 0) << "the display closes with Solve";
    EXPECT_TRUE(ui.m_messages.empty());
}

// Three plates and a cavity, with loss factors from damping and coupling
// loss-factor functions. The energies of the power balance
//   ω(η_i + Σ_j η_ij) E_i − ω Σ_j η_ji E_j = P_i
// must match a dense solve, and the power put in must be the power damped.
TEST_F(SolverTest, SolvesAnSeaNetworkAsADenseSolveDoes) {
    std::vector<double> freqs;
    // k = 13..43 gives 31 bands, from 10^1.3 ≈ 20 Hz to 10^4.3 ≈ 20 kHz.
    for (int k = 13; k <= 43; ++k) // 20 Hz .. 20 kHz, one-third octaves
        freqs.push_back(std::pow(10.0, k / 10.0));
    const auto bands = unsigned(freqs.size());
    const char* names[] = {"Plate1", "Plate2", "Plate3", "Cavity"};
    constexpr int n = 4;

    std::vector<std::unique_ptr<CQoDlfFunc>> dlf;
    const double dampingAt1k[n] = {0.02, 0.05, 0.01, 0.002};
    const double dampingSlope[n] = {-0.3, -0.5, -0.2, 0.4};
    for (int i = 0; i < n; ++i) {
        dlf.push_back(std::make_unique<CQoDlfFunc>("DLF", names[i], bands, nullptr, i));
        for (unsigned b = 0; b < bands; ++b) {
            dlf[i]->DataIndex(b) = freqs[b];
            // η_i(f) = η_i(1 kHz)·(f/1000)^slope. For example, Plate2 at 100 Hz has 0.05·0.1^-0.5
            // ≈ 0.158.
            dlf[i]->DataValue(b) = dampingAt1k[i] * std::pow(freqs[b] / 1000.0, dampingSlope[i]);
        }
    }
    struct Coupling {
        int from, to;
        double forward, backward, slope;
    };
    // forward is read as DataValue(b, 0) and backward as DataValue(b, 1), and both are scaled by
    // the same power of f/1000.
    const Coupling couplings[] = {
        {0, 1, 3e-3, 1.5e-3, -0.5}, {1, 2, 8e-4, 2e-3, -0.4}, {0, 3, 1e-4, 4e-2, -1.0},
        {1, 3, 5e-5, 1e-2, -1.0},   {2, 3, 2e-4, 3e-2, -0.8},
    };
    std::vector<std::unique_ptr<CQoClfFunc>> clf;
    for (const Coupling& c : couplings) {
        clf.push_back(
            std::make_unique<CQoClfFunc>("CLF", names[c.from], names[c.to], bands, nullptr, 0));
        for (unsigned b = 0; b < bands; ++b) {
            const double scale = std::pow(freqs[b] / 1000.0, c.slope);
            clf.back()->DataIndex(b) = freqs[b];
            clf.back()->DataValue(b, 0) = c.forward * scale;
            clf.back()->DataValue(b, 1) = c.backward * scale;
        }
    }

    BandSystem s(n, freqs);
    // Maps a subsystem name to its row and column, or to -1 for an unknown name.
    auto index = [&](const CString& name) {
        for (int i = 0; i < n; ++i) {
            if (name == names[i])
                return i;
        }
        return -1;
    };
    for (unsigned b = 0; b < bands; ++b) {
        for (int i = 0; i < n; ++i)
            s.A(b, i, i) = dlf[i]->DataValue(b);
        for (const auto& f : clf) {
            for (unsigned k = 0; k < 2; ++k) {
                // For k = 0 the loss factor flows from subsystem 0 to subsystem 1, and for k = 1
                // it flows back, so each coupling function fills two off-diagonal entries.
                const int from = index(f->GetSubsystem(k)), to = index(f->GetSubsystem(1 - k));
                const double eta = f->DataValue(b, k);
                s.A(b, from, from) += eta; // lost by `from`
                // Adding η to A(from, from) and subtracting it in the same column leaves column
                // `from` summing to its damping loss factor alone.
                s.A(b, to, from) -= eta;   // gained by `to`
            }
        }
        // One unit of input per band, moved round the subsystems by b % 4.
        s.P(b, int(b % n)) = 1.0;
    }

    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    ASSERT_EQ(solver.Solve(), 1);
    EXPECT_TRUE(ui.m_messages.empty());

    for (unsigned b = 0; b < bands; ++b) {
        SCOPED_TRACE(testing::Message() << freqs[b] << " Hz");
        std::vector<std::vector<double>> a(n, std::vector<double>(n));
        std::vector<double> p(n);
        for (int i = 0; i < n; ++i) {
            p[i] = s.P(b, i);
            for (int j = 0; j < n; ++j)
                a[i][j] = s.A(b, i, j);
        }
        const std::vector<double> y = DenseSolve(a, p);
        double damped = 0.0;
        for (int i = 0; i < n; ++i) {
            const double expected = y[i] / Omega(freqs[b]);
            EXPECT_NEAR(s.X(b, i), expected, 1e-9 * std::fabs(expected)) << names[i];
            // Positive energies are expected because every input is non-negative and every
            // off-diagonal entry is non-positive.
            EXPECT_GT(s.X(b, i), 0.0) << names[i];
            damped += Omega(freqs[b]) * dlf[i]->DataValue(b) * s.X(b, i);
        }
        // Each column of A sums to η_j, so Σ_i (A·y)_i = Σ_j η_j·y_j, where y_j = ω·X_j. That sum
        // equals Σ P, which is 1 in every band.
        EXPECT_NEAR(damped, 1.0, 1e-9) << "power in equals power damped";
    }
}

TEST_F(SolverTest, LeavesUnselectedBandsAloneAndZeroesBandsWithoutInput) {
    BandSystem s(2, {100.0, 200.0, 400.0});
    for (unsigned b = 0; b < 3; ++b) {
        s.A(b, 0, 0) = s.A(b, 1, 1) = 1.0;
        s.solution->DataValue(b, 0) = s.solution->DataValue(b, 1) = 42.0;
    }
    s.P(0, 0) = 1.0;
    s.P(2, 1) = 1.0; // band 1 has no input
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    // Bands 0 and 1 are selected. Band 1 has no input and is expected to be zeroed, while
    // unselected band 2 must keep its 42s.
    const int flags[] = {1, 1, 0};
    solver.SetCalcFreq(flags, 3);
    ASSERT_EQ(solver.Solve(), 1);
    EXPECT_DOUBLE_EQ(s.X(0, 0), 1.0 / Omega(100.0));
    EXPECT_EQ(s.X(1, 0), 0.0);
    EXPECT_EQ(s.X(1, 1), 0.0);
    EXPECT_EQ(s.X(2, 0), 42.0);
    EXPECT_EQ(s.X(2, 1), 42.0);
    EXPECT_TRUE(ui.m_messages.empty());
}

TEST_F(SolverTest, CancelEndsTheLoopAfterTellingWhichBand) {
    BandSystem s(2, {100.0, 125.0, 160.0});
    for (unsigned b = 0; b < 3; ++b) {
        s.A(b, 0, 0) = 2.0;
        s.A(b, 0, 1) = -1.0;
        s.A(b, 1, 0) = -0.5;
        s.A(b, 1, 1) = 3.0;
        s.P(b, 0) = 1.0;
        s.solution->DataValue(b, 0) = 42.0;
    }
    // Band 0 converges within its two iterations; the first poll of band 1
    // cancels.
    ui.m_cancelAtPoll = 3;
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    // The cancel makes Solve return 0 and name the band in progress, 125 Hz.
    EXPECT_EQ(solver.Solve(), 0);
    EXPECT_EQ(ui.Texts(), std::vector<CString>{"ERROR: CMatrixSolver::FrequencyLoop at 125Hz."});
    EXPECT_NEAR(s.X(0, 0) * Omega(100.0), 3.0 / 5.5, 1e-12); // (3, 0.5) / det A
    EXPECT_EQ(s.X(2, 0), 42.0) << "later bands are not touched";
    EXPECT_EQ(ui.m_openDisplays, 0);

    // Without leave to cancel the same answers change nothing.
    ui.m_messages.clear();
    ui.m_polls = 0;
    // The second argument 0 keeps Solve from stopping on the true answers, since m_cancelAtPoll is
    // still 3.
    solver.ShowProgress(1, 0, nullptr);
    EXPECT_EQ(solver.Solve(), 1);
    EXPECT_TRUE(ui.m_messages.empty());
    EXPECT_NEAR(s.X(2, 0) * Omega(160.0), 3.0 / 5.5, 1e-12);
}

TEST_F(SolverTest, WithoutProgressNeitherOpensADisplayNorPolls) {
    BandSystem s(1, {100.0});
    s.A(0, 0, 0) = 4.0;
    s.P(0, 0) = 2.0;
    ui.m_cancelAtPoll = 1;
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    // The first argument 0 opens no display at all, so m_cancelAtPoll = 1 is never consulted. X =
    // 2/(4·Ω) = 0.5/Ω.
    solver.ShowProgress(0, 1, nullptr);
    EXPECT_EQ(solver.Solve(), 1);
    EXPECT_TRUE(ui.m_progressTitles.empty());
    EXPECT_EQ(ui.m_polls, 0);
    EXPECT_DOUBLE_EQ(s.X(0, 0), 0.5 / Omega(100.0));
}

// The lower-triangular system [[1, 0], [c, 1]]·x = (1, 0) leaves after one
// iteration the residual ratio c² and breaks down in the second (σ = 0). So
// an attempt succeeds exactly when its tolerance is above c², and each
// attempt shows as its polls: one for a success, two for a breakdown.
TEST_F(SolverTest, RetriesABreakdownWithLooserTolerancesUpTo1eMinus30) {
    // The expected poll counts encode a schedule: the tolerance rises by 1e10 per retry and is
    // capped at 1e-30, and a start at or above 1e-30 gets no retry. For example, 1e-45 goes to
    // 1e-35 and then to 1e-30.
    const double c55 = std::ldexp(1.0, -55); // c² ≈ 7.7e-34
    const double c40 = std::ldexp(1.0, -40); // c² ≈ 8.3e-25
    const struct {
        const char* what;
        double c, tolerance;
        int result, polls;
        const char* toleranceMessage;
    } cases[] = {
        {"1e-50, 1e-40 break down, 1e-30 converges", c55, 1e-50, 1, 2 + 2 + 1, nullptr},
        {"1e-45, 1e-35 break down, 1e-30 converges", c55, 1e-45, 1, 2 + 2 + 1, nullptr},
        {"1e-30 converges at once", c55, 1e-30, 1, 1, nullptr},
        {"three attempts fail", c40, 1e-50, 0, 2 + 2 + 2, "Tolerance=1.000000e-30"},
        {"1e-31 and 1e-30 fail", c40, 1e-31, 0, 2 + 2, "Tolerance=1.000000e-30"},
        {"a loose tolerance fails alone", c40, 1e-25, 0, 2, "Tolerance=1.000000e-25"},
    };
    // Each case builds a fresh system and clears the counters, so polls and messages belong to
    // that case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.m_messages.clear();
        ui.m_polls = 0;
        CCGMSolver::SetTolerance(c.tolerance);
        BandSystem s(2, {100.0});
        s.A(0, 0, 0) = s.A(0, 1, 1) = 1.0;
        s.A(0, 1, 0) = c.c;
        s.P(0, 0) = 1.0;
        CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
        EXPECT_EQ(solver.Solve(), c.result);
        EXPECT_EQ(ui.m_polls, c.polls);
        EXPECT_EQ(CCGMSolver::GetTolerance(), c.tolerance) << "the retries are per band";
        if (c.toleranceMessage) {
            // The first message names the last tolerance tried, which is 1e-30 whenever a retry
            // reached the cap.
            EXPECT_EQ(ui.Texts(),
                      (std::vector<CString>{CString("ERROR: CCGMSolver::SolveMatrix\n") +
                                                c.toleranceMessage,
                                            "ERROR: CMatrixSolver::FrequencyLoop at 100Hz."}));
        } else {
            EXPECT_TRUE(ui.m_messages.empty());
            EXPECT_DOUBLE_EQ(s.X(0, 0), 1.0 / Omega(100.0));
        }
    }
}

// The cases cover a solution on a three-subsystem table, matrix rows on that table, a solution
// with one band, a null matrix and a null power.
TEST_F(SolverTest, RefusesFunctionsThatDoNotAgree) {
    BandSystem s(2, {100.0, 200.0});
    s.A(0, 0, 0) = s.A(0, 1, 1) = 1.0;
    s.P(0, 0) = 1.0;
    CQoSubsystemTable three;
    three.Add("a");
    three.Add("b");
    three.Add("c");
    CQoVecFunc wrongSolution("E", &three, 2, nullptr, 0);
    CQoMatFunc wrongMatrix("A", &three, &s.table, 2, nullptr, 0);
    CQoVecFunc shortSolution("E", &s.table, 1, nullptr, 0);

    CCGMSolver wrongSize(s.matrix.get(), s.power.get(), &wrongSolution);
    CCGMSolver wrongColumns(&wrongMatrix, s.power.get(), s.solution.get());
    CCGMSolver wrongBands(s.matrix.get(), s.power.get(), &shortSolution);
    CCGMSolver noMatrix(nullptr, s.power.get(), s.solution.get());
    CCGMSolver noPower(s.matrix.get(), nullptr, s.solution.get());
    for (CCGMSolver* solver : {&wrongSize, &wrongColumns, &wrongBands, &noMatrix, &noPower})
        EXPECT_EQ(solver->Solve(), 0);
    // Every refusal happens before any display opens or any message is issued, and the solution it
    // would write keeps its zero.
    EXPECT_TRUE(ui.m_progressTitles.empty());
    EXPECT_TRUE(ui.m_messages.empty());
    EXPECT_EQ(wrongSolution.DataValue(0, 0), 0.0);

    // A function resized after the solver was made is caught as well.
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    // Changing the table after construction still makes Solve fail, so the check runs at Solve
    // time.
    s.power->SetSubsystemTable(&three);
    EXPECT_EQ(solver.Solve(), 0);
}

// The original's flags default to 1. The copy's own flags, set to 0 for both bands, also answer 0
// for index 2, beyond the two flags it was given.
TEST_F(SolverTest, CopiesKeepTheirOwnBandSelection) {
    BandSystem s(1, {100.0, 200.0});
    for (unsigned b = 0; b < 2; ++b) {
        s.A(b, 0, 0) = 1.0;
        s.P(b, 0) = 1.0;
    }
    CCGMSolver original(s.matrix.get(), s.power.get(), s.solution.get());
    CCGMSolver copy(original);
    const int flags[] = {0, 0};
    copy.SetCalcFreq(flags, 2);
    EXPECT_EQ(original.GetCalcFreq(0), 1);
    EXPECT_EQ(copy.GetCalcFreq(1), 0);
    EXPECT_EQ(copy.GetCalcFreq(2), 0);
    EXPECT_EQ(copy.GetMatrix(), s.matrix.get());
    EXPECT_EQ(copy.Solve(), 1);
    // With every band off, the copy writes nothing, so the solution keeps its initial 0.
    EXPECT_EQ(s.X(0, 0), 0.0);
    EXPECT_EQ(original.Solve(), 1);
    EXPECT_DOUBLE_EQ(s.X(1, 0), 1.0 / Omega(200.0));
}

TEST_F(SolverTest, VectorOperationsFollowTheirDefinitions) {
    BandSystem s(3, {100.0});
    const double a[3][3] = {{4, 1, 2}, {0, 5, -1}, {3, 0, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.A(0, i, j) = a[i][j];
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    double** A = s.matrix->GetDataPointer(0);
    const double x[3] = {1, -2, 3};
    double y[3];
    // Norm is the sum of squares, 1 + 4 + 9 = 14. InnerProduct with row 0 is 4 - 2 + 6 = 8.
    EXPECT_EQ(solver.Norm(x), 14.0);
    EXPECT_EQ(solver.InnerProduct(x, a[0]), 8.0);
    solver.VectorMakeNormal(A, x, y);
    // A·x by rows: (4 - 2 + 6, 0 - 10 - 3, 3 + 0 + 18).
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{8, -13, 21}));
    solver.VectorMakeTranspose(A, x, y);
    // Aᵀ·x by columns: (4 + 0 + 9, 1 - 10 + 0, 2 + 2 + 18).
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{13, -9, 22}));
    solver.DiagonalVectorMake(A, x, y);
    // Each x_i is divided by a_ii: 1/4, -2/5, 3/6.
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{0.25, -0.4, 0.5}));
}

// The tolerance comes from the per-user settings, in a private folder here.
class ToleranceSetting : public SolverTest {
protected:
    // mkdtemp gives a folder unique to this run. The old XDG_CONFIG_HOME and registry key are
    // saved so that TearDown can restore them.
    void SetUp() override {
        SolverTest::SetUp();
        std::string pattern = testing::TempDir() + "solver-config-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldConfig = old, m_hadConfig = true;
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
        m_oldKey = AfxGetRegistryKey();
        AfxSetRegistryKey("Talvane and Associates");
    }
    // Restores the environment first. It then removes the file before the folders, because rmdir
    // only removes empty folders.
    void TearDown() override {
        AfxSetRegistryKey(m_oldKey);
        if (m_hadConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::remove(Path().c_str());
        ::rmdir((m_home + "/Talvane and Associates").c_str());
        ::rmdir(m_home.c_str());
        SolverTest::TearDown();
    }
    std::string Path() const { return m_home + "/Talvane and Associates/MatrixSolver.conf"; }
    void WriteSetting(const std::string& value) {
        ::mkdir((m_home + "/Talvane and Associates").c_str(), 0700);
        // Writes a [General] group holding FUNC_SOLVER_TOLERANCE, inside the folder named after
        // the registry key.
        std::ofstream(Path()) << "[General]\nFUNC_SOLVER_TOLERANCE=" << value << "\n";
    }

private:
    std::string m_home, m_oldConfig;
    bool m_hadConfig = false;
    CString m_oldKey;
};

TEST_F(ToleranceSetting, IsReadWhenASolverIsMade) {
    const struct {
        const char* what;
        const char* value; ///< null: no settings file
        double tolerance;
    } cases[] = {
        {"a number", "1e-6", 1e-6}, {"no file", nullptr, 1e-50},  {"not a number", "tight", 1e-50},
        {"zero", "0", 1e-50},       {"negative", "-1e-6", 1e-50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the tolerance before each case makes a value left over from an earlier case
        // show as a failure.
        CCGMSolver::SetTolerance(1e-50);
        std::remove(Path().c_str());
        if (c.value)
            WriteSetting(c.value);
        BandSystem s(1, {100.0});
        CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
        EXPECT_EQ(CCGMSolver::GetTolerance(), c.tolerance);
    }
}

TEST_F(ToleranceSetting, IsIgnoredWithoutARegistryKey) {
    WriteSetting("1e-6");
    // With an empty key the file written above is not read.
    AfxSetRegistryKey("");
    CCGMSolver::SetTolerance(1e-50);
    BandSystem s(1, {100.0});
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    EXPECT_EQ(CCGMSolver::GetTolerance(), 1e-50);
}

// With 1e-6 the triangular system above stops after its first iteration
// (Σr²/Σb² = 1e-8), before the breakdown that fails it at the default.
TEST_F(ToleranceSetting, StopsTheIterationOnceTheResidualRatioIsBelowIt) {
    BandSystem s(2, {100.0});
    s.A(0, 0, 0) = s.A(0, 1, 1) = 1.0;
    // c = 1e-4 gives c² = 1e-8. Under 1e-6 the solve stops after one iteration, while every retry
    // from 1e-50 stays below 1e-8 and breaks down.
    s.A(0, 1, 0) = 1e-4;
    s.P(0, 0) = 1.0;

    CCGMSolver::SetTolerance(1e-50);
    // No settings file has been written yet in this test, so the solver keeps 1e-50.
    CCGMSolver strict(s.matrix.get(), s.power.get(), s.solution.get());
    EXPECT_EQ(strict.Solve(), 0);

    WriteSetting("1e-6");
    ui.m_messages.clear();
    ui.m_polls = 0;
    // This constructor reads the 1e-6 just written, which then stays class-wide until TearDown
    // restores the saved value.
    CCGMSolver loose(s.matrix.get(), s.power.get(), s.solution.get());
    EXPECT_EQ(loose.Solve(), 1);
    EXPECT_EQ(ui.m_polls, 1);
    EXPECT_TRUE(ui.m_messages.empty());
    EXPECT_DOUBLE_EQ(s.X(0, 0), 1.0 / Omega(100.0));
}
