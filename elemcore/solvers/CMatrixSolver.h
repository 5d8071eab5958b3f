#pragma once
#include <memory>
#include <vector>

#include "elemcore/Export.h"
#include "platform/core/Types.h"
#include "platform/ui/FrameWnd.h"

class CQoMatFunc;
class CQoVecFunc;
class IProgress;

/// The band loop of a linear solve A·x = b over the bands of three functions:
/// A the matrix function (value[band][row][column]), b the input power and x
/// the solution, one row of n subsystems per band.
///
/// The solver borrows the three functions (they must outlive it) and works on
/// their storage in place; x is written band by band. Derived solvers supply
/// SolveMatrix and may post-process each band in EndTask.
///
/// The functions must agree: the input power gives n and the band count, the
/// solution must have as many bands and subsystems, the matrix as many bands
/// and n rows and n columns. Solve refuses functions that do not.
class ELEMCORE_API CMatrixSolver {
public:
    /// Every band selected, progress shown, cancel allowed. The functions are
    /// borrowed; any of them may be null, in which case Solve fails.
    CMatrixSolver(CQoMatFunc* matrix, CQoVecFunc* inputPower, CQoVecFunc* solution);
    /// The copy borrows the same functions and has its own band selection.
    CMatrixSolver(const CMatrixSolver& other);
    CMatrixSolver& operator=(const CMatrixSolver& other);
    virtual ~CMatrixSolver();

    CQoMatFunc* GetMatrix() const { return m_pMatrix; }
    CQoVecFunc* GetInpurPower() const { return m_pInputPower; }
    CQoVecFunc* GetSolution() const { return m_pSolution; }
    /// The number of unknowns per band (the input power's subsystem count).
    int GetSize() const { return m_nSize; }
    int GetBandCount() const { return m_nBandCount; }

    /// Copies `count` band flags (non-zero: solve the band). Flags beyond the
    /// band count are ignored; bands beyond `count` keep their flag. Null
    /// `flags` changes nothing.
    void SetCalcFreq(const int* flags, unsigned count);
    /// The flag of band `band`; 0 beyond the band count.
    int GetCalcFreq(unsigned band) const;

    /// Whether Solve opens a progress display (through the installed user
    /// interface) and whether the user may cancel from it. `parent` is kept
    /// for the window that owns the display; it may be null.
    void ShowProgress(int show, int cancelAllowed, CWnd* parent);

    /// Solves every selected band in order. Returns 1 when all were solved.
    /// Returns 0 when a band failed or was cancelled (the user has been told
    /// which band; earlier bands keep their solution, later ones are not
    /// touched), or when the three functions do not agree (nothing touched).
    /// Throws what the hooks throw (CMemoryException for want of memory);
    /// the work data and the progress display are released first.
    virtual int Solve();

protected:
    /// Points A, x and b at the band's storage and sets x to 0. TRUE when
    /// some input power of the band is non-zero, i.e. when there is
    /// something to solve.
    virtual BOOL Initialize(unsigned band);
    /// Called after each selected band, solved or without input; nothing here.
    virtual void EndTask(unsigned band);
    /// The band loop; 1 when every selected band was solved.
    virtual int FrequencyLoop();
    /// Solves A·x = b of the current band in place; 0 for failure (the
    /// implementation tells the user why, if there is more to say than the
    /// band). 0 here.
    virtual int SolveMatrix();
    /// Work storage for the whole loop, allocated once per Solve.
    virtual void CreateWorkData();
    virtual void DeleteWorkData();

    /// TRUE when the three functions exist and agree on bands and subsystems.
    BOOL CheckDimensions() const;
    /// The centre frequency of band `band` in Hz (from the matrix).
    double BandFrequency(unsigned band) const;
    /// While Solve runs with a progress display: keeps it responsive and
    /// returns TRUE when the user asked to cancel (and may cancel). FALSE
    /// without a display.
    BOOL PollCancel();
    /// The progress display of the running Solve, or null.
    IProgress* GetProgress() const { return m_pProgress.get(); }

    CQoMatFunc* m_pMatrix;
    CQoVecFunc* m_pInputPower;
    CQoVecFunc* m_pSolution;
    std::vector<int> m_calcFreq;
    int m_nSize = 0;
    int m_nBandCount = 0;
    std::unique_ptr<IProgress> m_pProgress;
    CWnd* m_pParent = nullptr;
    int m_bShowProgress = 1;
    int m_bCancelAllowed = 1;

    // The current band, set by Initialize: A as n row pointers of n doubles.
    double** m_pA = nullptr;
    double* m_pX = nullptr;
    const double* m_pB = nullptr;
};
