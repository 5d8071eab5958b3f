#include "elemcore/solvers/CCGMSolver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "elemcore/data/CQoMatFunc.h"
#include "platform/core/CString.h"
#include "platform/core/Profile.h"
#include "platform/ui/UiServices.h"

namespace {

double g_tolerance = 1e-50;

// The loosest tolerance the breakdown retries go to, and their step.
constexpr double kLoosestTolerance = 1e-30;
constexpr double kRetryFactor = 1e10;
constexpr double kRoundingSlack = 1e-9;
// The angular frequency as the stored energies have always been computed.
constexpr double kPi = 3.14159265358979;

constexpr int kBreakdown = 0;
constexpr int kSolved = 1;
constexpr int kCancelled = 2;

constexpr int kWorkVectors = 7;

} // namespace

CCGMSolver::CCGMSolver(CQoMatFunc* matrix, CQoVecFunc* inputPower, CQoVecFunc* solution)
    : CMatrixSolver(matrix, inputPower, solution) {
    ReadToleranceSetting();
}

CCGMSolver::CCGMSolver(const CCGMSolver& other) : CMatrixSolver(other) {}

CCGMSolver& CCGMSolver::operator=(const CCGMSolver& other) {
    if (this == &other)
        return *this;
    CMatrixSolver::operator=(other);
    return *this;
}

CCGMSolver::~CCGMSolver() = default;

double CCGMSolver::GetTolerance() {
    return g_tolerance;
}

void CCGMSolver::SetTolerance(double tolerance) {
    g_tolerance = tolerance;
}

BOOL CCGMSolver::ReadToleranceSetting() {
    CProfile profile("MatrixSolver");
    if (!profile.HasRegistryKey())
        return FALSE;
    CString text;
    if (!profile.Lookup("", "FUNC_SOLVER_TOLERANCE", text))
        return FALSE;
    const char* begin = text.GetString();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // A zero, negative or unreadable tolerance would make the breakdown
    // retries loop for ever; such a text is ignored like a missing one.
    if (end == begin || !std::isfinite(value) || value <= 0.0)
        return FALSE;
    g_tolerance = value;
    return TRUE;
}

double CCGMSolver::Norm(const double* v) const {
    double sum = 0.0;
    for (int i = 0; i < m_nSize; ++i)
        sum += v[i] * v[i];
    return sum;
}

double CCGMSolver::InnerProduct(const double* u, const double* v) const {
    double sum = 0.0;
    for (int i = 0; i < m_nSize; ++i)
        sum += u[i] * v[i];
    return sum;
}

void CCGMSolver::VectorMakeNormal(double** A, const double* x, double* y) const {
    for (int i = 0; i < m_nSize; ++i) {
        const double* row = A[i];
        double sum = 0.0;
        for (int j = 0; j < m_nSize; ++j)
            sum += x[j] * row[j];
        y[i] = sum;
    }
}

void CCGMSolver::VectorMakeTranspose(double** A, const double* x, double* y) const {
    // Row by row, so that the matrix is read in storage order; each y_i still
    // sums its terms in ascending j.
    std::fill(y, y + m_nSize, 0.0);
    for (int j = 0; j < m_nSize; ++j) {
        const double* row = A[j];
        const double xj = x[j];
        for (int i = 0; i < m_nSize; ++i)
            y[i] += xj * row[i];
    }
}

void CCGMSolver::DiagonalVectorMake(double** A, const double* x, double* y) const {
    for (int i = 0; i < m_nSize; ++i)
        y[i] = x[i] / A[i][i];
}

void CCGMSolver::EndTask(unsigned band) {
    const double omega = 2.0 * kPi * BandFrequency(band);
    for (int i = 0; i < m_nSize; ++i)
        m_pX[i] /= omega;
}

int CCGMSolver::SolveMatrix() {
    double tolerance = g_tolerance;
    for (;;) {
        std::fill(m_pX, m_pX + m_nSize, 0.0);
        const int result = MainSolve(tolerance);
        if (result == kSolved)
            return 1;
        if (result == kCancelled)
            return 0;
        // A tolerance that cannot grow (not positive) ends the retries too.
        if (tolerance >= kLoosestTolerance || !(tolerance > 0.0)) {
            CString text;
            text.Format("ERROR: CCGMSolver::SolveMatrix\nTolerance=%e", tolerance);
            AfxMessageBox(text, MB_OK | MB_ICONERROR);
            return 0;
        }
        // 1e-50 · 1e10 · 1e10 comes out a rounding below 1e-30; it is meant
        // to be the last attempt, so what is that close counts as 1e-30.
        tolerance *= kRetryFactor;
        if (tolerance > kLoosestTolerance * (1.0 - kRoundingSlack))
            tolerance = kLoosestTolerance;
    }
}

int CCGMSolver::MainSolve(double tolerance) {
    const int n = m_nSize;
    double** A = m_pA;
    const double* b = m_pB;
    double* x = m_pX;

    VectorMakeNormal(A, x, m_t);
    for (int i = 0; i < n; ++i) {
        m_r[i] = b[i] - m_t[i];
        m_rt[i] = m_r[i];
        m_p[i] = 0.0;
        m_pt[i] = 0.0;
    }
    DiagonalVectorMake(A, m_r, m_z);
    const double bNorm = Norm(b);
    double rhoOld = 1.0;

    for (int k = 0; k < n; ++k) {
        if (PollCancel())
            return kCancelled;
        DiagonalVectorMake(A, m_rt, m_zt);
        const double rho = InnerProduct(m_z, m_rt);
        if (rhoOld == 0.0)
            return kBreakdown;
        const double beta = rho / rhoOld;
        for (int i = 0; i < n; ++i) {
            m_p[i] = beta * m_p[i] + m_z[i];
            m_pt[i] = beta * m_pt[i] + m_zt[i];
        }

        // q = A·p into z and q̃ = Aᵀ·p̃ into z̃ in one pass over the matrix:
        // the band's matrix is read once per iteration instead of twice, and
        // every sum keeps the order of the separate products.
        std::fill(m_zt, m_zt + n, 0.0);
        const double* __restrict p = m_p;
        double* __restrict qt = m_zt;
        for (int i = 0; i < n; ++i) {
            const double* __restrict row = A[i];
            const double pti = m_pt[i];
            double sum = 0.0;
            for (int j = 0; j < n; ++j) {
                sum += p[j] * row[j];
                qt[j] += pti * row[j];
            }
            m_z[i] = sum;
        }
        const double sigma = InnerProduct(m_z, m_pt);
        if (sigma == 0.0)
            return kBreakdown;

        rhoOld = rho;
        const double alpha = rho / sigma;
        for (int i = 0; i < n; ++i) {
            x[i] += alpha * m_p[i];
            m_r[i] -= alpha * m_z[i];
            m_rt[i] -= alpha * m_zt[i];
        }
        DiagonalVectorMake(A, m_r, m_z);
        if (Norm(m_r) / bNorm < tolerance)
            break;
    }
    return kSolved;
}

void CCGMSolver::CreateWorkData() {
    DeleteWorkData();
    const std::size_t n = static_cast<std::size_t>(m_nSize);
    m_work = QfxAllocValues(kWorkVectors * n);
    double* base = m_work.get();
    if (!base)
        return;
    double** vectors[kWorkVectors] = {&m_r, &m_p, &m_rt, &m_pt, &m_z, &m_zt, &m_t};
    for (int i = 0; i < kWorkVectors; ++i)
        *vectors[i] = base + std::size_t(i) * n;
}

void CCGMSolver::DeleteWorkData() {
    m_work.reset();
    m_r = m_p = m_rt = m_pt = m_z = m_zt = m_t = nullptr;
}
