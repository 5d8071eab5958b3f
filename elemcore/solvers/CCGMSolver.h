#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoFuncElement.h"
#include "elemcore/solvers/CMatrixSolver.h"

/// Solves each band by the biconjugate-gradient method with the diagonal of
/// A as (Jacobi) preconditioner, at most n iterations per band, and stores
/// x / ω (ω = 2πf, f the band's centre frequency in Hz): with A the SEA
/// loss-factor matrix and b the input powers in W, the solution holds the
/// subsystem energies in J.
///
/// The iteration stops when Σr²/Σb² falls below the class-wide tolerance. A
/// breakdown (a zero ρ or σ) is retried with the tolerance raised by 1e10, up
/// to 1e-30; after that, or when the user cancels, the band fails and Solve
/// returns 0. A zero on the diagonal of A is the caller's error (the results
/// are not finite).
///
/// The tolerance starts at 1e-50. Constructing a solver reads the settings
/// entry "FUNC_SOLVER_TOLERANCE" of the application "MatrixSolver" (a
/// decimal text) when the program has set a registry key; a missing entry,
/// or a text that is not a finite positive number, leaves it unchanged.
class ELEMCORE_API CCGMSolver : public CMatrixSolver {
public:
    /// As the base; then reads the tolerance setting.
    CCGMSolver(CQoMatFunc* matrix, CQoVecFunc* inputPower, CQoVecFunc* solution);
    /// Copies the base part; work vectors exist only while Solve runs.
    CCGMSolver(const CCGMSolver& other);
    CCGMSolver& operator=(const CCGMSolver& other);
    ~CCGMSolver() override;

    /// The class-wide stopping tolerance on Σr²/Σb².
    static double GetTolerance();
    /// Sets the class-wide tolerance (for every solver of the process).
    static void SetTolerance(double tolerance);
    /// Reads the settings entry into the class-wide tolerance; FALSE (nothing
    /// changed) when there is no registry key, no entry, or no valid number.
    static BOOL ReadToleranceSetting();

    // Vector operations on vectors of n doubles (n = GetSize()). A is n row
    // pointers of n doubles.
    /// Σ v_i², the squared Euclidean norm.
    double Norm(const double* v) const;
    /// Σ u_i·v_i.
    double InnerProduct(const double* u, const double* v) const;
    /// y = A·x. `y` must not alias `x`.
    void VectorMakeNormal(double** A, const double* x, double* y) const;
    /// y = Aᵀ·x. `y` must not alias `x`.
    void VectorMakeTranspose(double** A, const double* x, double* y) const;
    /// y_i = x_i / A[i][i]; `y` may be `x`.
    void DiagonalVectorMake(double** A, const double* x, double* y) const;

protected:
    /// x / ω for the band.
    void EndTask(unsigned band) override;
    /// 1 when solved (converged or n iterations done); 0 after a breakdown
    /// that the tolerance retries did not cure (the user is told the
    /// tolerance), or when the user cancelled.
    int SolveMatrix() override;
    /// Seven vectors of n doubles; throws CMemoryException for want of memory.
    void CreateWorkData() override;
    void DeleteWorkData() override;

    /// One run of the iteration from x = 0: 1 converged or iterations
    /// exhausted, 0 breakdown, 2 cancelled.
    int MainSolve(double tolerance);

private:
    CQoValueBuffer m_work;
    double* m_r = nullptr;
    double* m_p = nullptr;
    double* m_rt = nullptr; ///< r̃, the shadow residual
    double* m_pt = nullptr; ///< p̃
    double* m_z = nullptr;
    double* m_zt = nullptr; ///< z̃
    double* m_t = nullptr;
};
