// Time of CCGMSolver::Solve on dense, diagonally dominant loss-factor
// systems of 100 and 400 subsystems over 31 bands, beside a dense LU solve
// (Eigen's partial-pivoting LU) of the very same systems, with the ratio of
// the two and the largest relative difference of their energies. Each time
// is the best of several runs.
//
// The solver runs at the class-wide tolerance: first at its start value
// (1e-50, which in practice means n iterations a band) and then at 1e-24,
// where the iteration stops on convergence.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/solvers/CCGMSolver.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/ui/UiServices.h"

#if TROV_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBands = 31;
constexpr double kPi = 3.14159265358979;

// Counts the solver's cancel polls: one per iteration.
class CIterationCounter : public CConsoleUserInterface {
public:
    class Progress : public IProgress {
    public:
        explicit Progress(long& polls) : m_polls(polls) {}
        void SetRange(int, int) override {}
        void SetPos(int) override {}
        void StepIt() override {}
        void SetText(const CString&) override {}
        bool IsCancelled() override {
            ++m_polls;
            return false;
        }

    private:
        long& m_polls;
    };
    std::unique_ptr<IProgress> BeginProgress(const CString&) override {
        return std::make_unique<Progress>(m_polls);
    }
    long m_polls = 0;
};

double BestSeconds(int runs, const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// An SEA-like system: negative couplings, each diagonal above the sum of its
// column's couplings (the damping), unit input in a few subsystems.
struct System {
    explicit System(int n) {
        for (int i = 0; i < n; ++i)
            table.Add(("S" + std::to_string(i)).c_str());
        matrix = std::make_unique<CQoMatFunc>("A", &table, &table, kBands, nullptr, 2);
        power = std::make_unique<CQoVecFunc>("P", &table, kBands, nullptr, 3);
        solution = std::make_unique<CQoVecFunc>("E", &table, kBands, nullptr, 4);
        std::mt19937 random(12345u + unsigned(n));
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (unsigned b = 0; b < kBands; ++b) {
            const double f = std::pow(10.0, (13 + int(b)) / 10.0);
            matrix->DataIndex(b) = power->DataIndex(b) = solution->DataIndex(b) = f;
            std::vector<double> lost(std::size_t(n), 0.0);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    if (i == j)
                        continue;
                    const double eta = 1e-3 * unit(random);
                    matrix->DataValue(b, unsigned(i), unsigned(j)) = -eta;
                    lost[std::size_t(j)] += eta;
                }
            }
            for (int i = 0; i < n; ++i) {
                matrix->DataValue(b, unsigned(i), unsigned(i)) =
                    lost[std::size_t(i)] * (1.2 + unit(random));
                if (unit(random) < 0.1)
                    power->DataValue(b, unsigned(i)) = 1.0;
            }
        }
    }

    CQoSubsystemTable table;
    std::unique_ptr<CQoMatFunc> matrix;
    std::unique_ptr<CQoVecFunc> power;
    std::unique_ptr<CQoVecFunc> solution;
};

#if TROV_HAVE_EIGEN
// The energies by dense LU, band by band, read from the same storage.
std::vector<double> SolveByLu(System& s, int n) {
    std::vector<double> energies(std::size_t(n) * kBands);
    Eigen::MatrixXd a(n, n);
    Eigen::VectorXd p(n);
    for (unsigned b = 0; b < kBands; ++b) {
        const double* m = s.matrix->GetMatrixData(b);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                a(i, j) = m[std::size_t(i) * unsigned(n) + unsigned(j)];
            p(i) = s.power->DataValue(b, unsigned(i));
        }
        const Eigen::VectorXd y = a.partialPivLu().solve(p);
        const double omega = 2.0 * kPi * s.matrix->DataIndex(b);
        for (int i = 0; i < n; ++i)
            energies[std::size_t(b) * unsigned(n) + unsigned(i)] = y(i) / omega;
    }
    return energies;
}
#endif

void Run(int n, int runs, double tolerance) {
    System s(n);
    CCGMSolver::SetTolerance(tolerance);
    CIterationCounter counter;
    CUserInterfaceScope scope(counter);
    CCGMSolver solver(s.matrix.get(), s.power.get(), s.solution.get());
    solver.ShowProgress(1, 0, nullptr);
    int result = 1;
    const double cgm = BestSeconds(runs, [&] { result &= solver.Solve(); });
    std::printf("n=%4d  tolerance %-7.0e  CCGMSolver::Solve %9.3f ms (%5.1f iterations a band)", n,
                tolerance, cgm * 1e3, double(counter.m_polls) / (runs * kBands));
    if (!result)
        std::printf("  (a band failed)");
#if TROV_HAVE_EIGEN
    std::vector<double> lu;
    const double dense = BestSeconds(runs, [&] { lu = SolveByLu(s, n); });
    double worst = 0.0;
    for (unsigned b = 0; b < kBands; ++b) {
        for (int i = 0; i < n; ++i) {
            const double ref = lu[std::size_t(b) * unsigned(n) + unsigned(i)];
            const double got = s.solution->DataValue(b, unsigned(i));
            worst = std::max(worst, std::fabs(got - ref) / std::fabs(ref));
        }
    }
    std::printf("  dense LU %9.3f ms  ratio CGM/LU %6.2f  max rel. diff %.1e", dense * 1e3,
                cgm / dense, worst);
#endif
    std::printf("\n");
}

} // namespace

int main() {
    std::printf("%d bands, dense diagonally dominant systems; best of several runs\n", kBands);
#if !TROV_HAVE_EIGEN
    std::printf("(Eigen not found: no dense LU reference)\n");
#endif
    for (double tolerance : {1e-50, 1e-24}) {
        Run(100, 10, tolerance);
        Run(400, 5, tolerance);
    }
    return 0;
}
