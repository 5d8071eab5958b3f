// Throughput of the band functions: storing and loading a dense matrix
// function of 400 x 400 subsystems over 31 bands through a memory archive,
// and the matrix-vector products of the solvers on one band's matrix, next to
// Eigen's. Prints its figures; each is the best of several runs, in CPU time
// of the thread, so that other programs on a busy machine do not count.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

#ifdef TROV_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace {

// Seconds and nanoseconds of the thread's CPU clock folded into one double. Only the difference of
// two calls is used.
double ThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs `body` `runs` times and keeps the shortest. 1e300 starts above any real timing, so the
// first run always replaces it.
double BestSeconds(int runs, const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = ThreadSeconds();
        body();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

// Names S0, S1, … S(n-1), one per index. The benchmarks pass the same table as both rows and
// columns.
std::unique_ptr<CQoSubsystemTable> MakeTable(unsigned n) {
    auto table = std::make_unique<CQoSubsystemTable>();
    for (unsigned i = 0; i < n; ++i)
        table->Add(("S" + std::to_string(i)).c_str());
    return table;
}

// Every value non-zero: the densest, largest form the archive holds.
void FillDense(CQoMatFunc& mat, std::mt19937_64& random) {
    std::uniform_real_distribution<double> value(0.5, 2.0);
    const unsigned n = mat.GetRowSubsystemCount();
    for (unsigned b = 0; b < mat.GetDataCount(); ++b) {
        // Band b gets index value 100·(b+1): 100, 200, … 3100 for 31 bands.
        mat.DataIndex(b) = 100.0 * (b + 1);
        for (unsigned r = 0; r < n; ++r)
            for (unsigned c = 0; c < mat.GetColSubsystemCount(); ++c)
                mat.DataValue(b, r, c) = r == c ? 10.0 * n : value(random);
    }
}

void BenchArchive(std::mt19937_64& random) {
    constexpr unsigned kSubsystems = 400, kBands = 31;
    auto table = MakeTable(kSubsystems);
    CQoMatFunc mat("eta", table.get(), table.get(), kBands, nullptr, 1);
    FillDense(mat, random);

    // One memory file is written over and over, so that what is timed is the
    // store itself rather than the file's memory arriving.
    CMemFile stored(64u << 20);
    const double storeSeconds = BestSeconds(4, [&] {
        stored.SeekToBegin();
        CArchive ar(&stored, CArchive::store);
        ar << &mat;
        ar.Close();
    });
    // Every store run wrote the same object from the start of the file, so the bytes of the last
    // run serve for all the loads.
    const std::vector<BYTE> bytes = stored.GetBytes();
    const double mb = double(bytes.size()) / 1e6;

    double check = 0;
    const double loadSeconds = BestSeconds(5, [&] {
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> loaded(ar.ReadObject(RUNTIME_CLASS(CQoMatFunc)));
        ar.Close();
        // Reading one value of each loaded matrix gives the load a visible use and a spot check of
        // band 30, row 7, column 9 against the original.
        check = static_cast<CQoMatFunc*>(loaded.get())->DataValue(kBands - 1, 7, 9);
    });
    if (check != mat.DataValue(kBands - 1, 7, 9))
        std::printf("error: the loaded matrix differs\n");

    std::printf("archive, CQoMatFunc %u x %u x %u bands (%.1f MB):\n", kSubsystems, kSubsystems,
                kBands, mb);
    std::printf("  store %8.1f ms  %8.0f MB/s\n", storeSeconds * 1e3, mb / storeSeconds);
    std::printf("  load  %8.1f ms  %8.0f MB/s   (goal >= 500 MB/s)\n", loadSeconds * 1e3,
                mb / loadSeconds);
}

void BenchProduct(unsigned n, std::mt19937_64& random) {
    auto table = MakeTable(n);
    CQoMatFunc mat("eta", table.get(), table.get(), 3, nullptr, 1);
    FillDense(mat, random);
    // The second of the three bands built above.
    constexpr unsigned kBand = 1;
    std::vector<double> x(n), y(n), z(n);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (double& v : x)
        v = value(random);

    // Enough products per run that one run takes a few milliseconds.
    const int repeat = int(40'000'000 / (double(n) * n)) + 1;
    double sink = 0;
    const double ours = BestSeconds(7, [&] {
        for (int k = 0; k < repeat; ++k) {
            QfxMultiply(mat.GetDataPointer(kBand), n, n, x.data(), y.data());
            // Folding one output element into `sink` on each pass gives every product a use, so
            // the loop cannot be dropped.
            sink += y[k % n];
        }
    });
    const double oursT = BestSeconds(7, [&] {
        for (int k = 0; k < repeat; ++k) {
            QfxMultiplyTransposed(mat.GetDataPointer(kBand), n, n, x.data(), y.data());
            sink += y[k % n];
        }
    });
    const double ns = ours / repeat * 1e9;
    const double nsT = oursT / repeat * 1e9;
    std::printf("matrix-vector product, one band of %u x %u:\n", n, n);
    std::printf("  ours   A x  %9.0f ns   A^T x %9.0f ns\n", ns, nsT);

#ifdef TROV_HAVE_EIGEN
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // The band's buffer is viewed in place as a row-major n × n matrix. The element-wise
    // comparison further down reports any difference between the two products.
    Eigen::Map<const RowMatrix> a(mat.GetMatrixData(kBand), n, n);
    Eigen::Map<const Eigen::VectorXd> ex(x.data(), n);
    Eigen::Map<Eigen::VectorXd> ez(z.data(), n);
    const double eigen = BestSeconds(7, [&] {
        for (int k = 0; k < repeat; ++k) {
            ez.noalias() = a * ex;
            sink += z[k % n];
        }
    });
    const double eigenT = BestSeconds(7, [&] {
        for (int k = 0; k < repeat; ++k) {
            ez.noalias() = a.transpose() * ex;
            sink += z[k % n];
        }
    });
    const double ens = eigen / repeat * 1e9;
    const double ensT = eigenT / repeat * 1e9;
    std::printf("  Eigen  A x  %9.0f ns   A^T x %9.0f ns\n", ens, ensT);
    std::printf("  ours / Eigen: A x %.2f, A^T x %.2f   (goal <= 1.5)\n", ns / ens, nsT / ensT);

    QfxMultiply(mat.GetDataPointer(kBand), n, n, x.data(), y.data());
    ez.noalias() = a * ex;
    double worst = 0;
    for (unsigned i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(y[i] - z[i]) / std::max(1.0, std::abs(z[i])));
    if (worst > 1e-12)
        std::printf("error: products differ by %g\n", worst);
#else
    std::printf("  (Eigen not found: no comparison)\n");
#endif
    // A print that depends on `sink` keeps all the accumulations live through the timed loops.
    if (sink == 12345.678)
        std::printf("%g\n", sink);
}

} // namespace

int main() {
    // A fixed seed of 7 and a fixed call order make every run fill the same matrices.
    std::mt19937_64 random(7);
    BenchArchive(random);
    BenchProduct(100, random);
    BenchProduct(400, random);
    return 0;
}
