/*
 * Runs the band loop of a linear solve over the matrix, input-power and solution functions. Solve
 * first checks that the three functions still match the sizes taken at construction and may open a
 * progress display. FrequencyLoop then allocates the work data once and, for each band, advances
 * the progress. For each selected band it points A, x and b at that band through Initialize, calls
 * the derived SolveMatrix and then EndTask. Each level releases what it acquired (the display, the
 * work data) before rethrowing an exception, and derived solvers call PollCancel while they
 * iterate.
 */
#include "elemcore/solvers/CMatrixSolver.h"

#include <algorithm>

#include "calcbase/numerics/CGfxUtil.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/solvers/SolverStrings.h"
#include "platform/core/CString.h"
#include "platform/ui/UiServices.h"

CMatrixSolver::CMatrixSolver(CQoMatFunc* matrix, CQoVecFunc* inputPower, CQoVecFunc* solution)
    : m_pMatrix(matrix), m_pInputPower(inputPower), m_pSolution(solution) {
    // Without input power, n and the band count stay 0, so the band selection is empty and
    // CheckDimensions rejects the solver.
    if (inputPower) {
        m_nSize = static_cast<int>(inputPower->GetSubsystemCount());
        m_nBandCount = static_cast<int>(inputPower->GetDataCount());
    }
    m_calcFreq.assign(static_cast<std::size_t>(m_nBandCount), 1);
}

CMatrixSolver::CMatrixSolver(const CMatrixSolver& other)
    : m_pMatrix(other.m_pMatrix), m_pInputPower(other.m_pInputPower),
      m_pSolution(other.m_pSolution), m_calcFreq(other.m_calcFreq), m_nSize(other.m_nSize),
      m_nBandCount(other.m_nBandCount), m_pParent(other.m_pParent),
      m_bShowProgress(other.m_bShowProgress), m_bCancelAllowed(other.m_bCancelAllowed) {}

CMatrixSolver& CMatrixSolver::operator=(const CMatrixSolver& other) {
    if (this == &other)
        return *this;
    m_pMatrix = other.m_pMatrix;
    m_pInputPower = other.m_pInputPower;
    m_pSolution = other.m_pSolution;
    m_calcFreq = other.m_calcFreq;
    m_nSize = other.m_nSize;
    m_nBandCount = other.m_nBandCount;
    m_pParent = other.m_pParent;
    m_bShowProgress = other.m_bShowProgress;
    m_bCancelAllowed = other.m_bCancelAllowed;
    // The band pointers point into the other solver's current band; they are cleared here and set
    // again only by Initialize during a Solve.
    m_pA = nullptr;
    m_pX = nullptr;
    m_pB = nullptr;
    return *this;
}

CMatrixSolver::~CMatrixSolver() = default;

void CMatrixSolver::SetCalcFreq(const int* flags, unsigned count) {
    if (!flags)
        return;
    // Clipped to the band count: five flags for three bands copy three, and two flags for three
    // bands leave the third as it was.
    const std::size_t n = std::min<std::size_t>(count, m_calcFreq.size());
    std::copy(flags, flags + n, m_calcFreq.begin());
}

int CMatrixSolver::GetCalcFreq(unsigned band) const {
    return band < m_calcFreq.size() ? m_calcFreq[band] : 0;
}

void CMatrixSolver::ShowProgress(int show, int cancelAllowed, CWnd* parent) {
    m_bShowProgress = show;
    m_bCancelAllowed = cancelAllowed;
    m_pParent = parent;
}

BOOL CMatrixSolver::CheckDimensions() const {
    if (!m_pMatrix || !m_pInputPower || !m_pSolution)
        return FALSE;
    const auto n = static_cast<unsigned>(m_nSize);
    const auto bands = static_cast<unsigned>(m_nBandCount);
    // The size is taken at construction; a function resized since then would
    // otherwise be written past its end.
    return m_pInputPower->GetSubsystemCount() == n && m_pInputPower->GetDataCount() == bands &&
           m_pSolution->GetSubsystemCount() == n && m_pSolution->GetDataCount() == bands &&
           m_pMatrix->GetRowSubsystemCount() == n && m_pMatrix->GetColSubsystemCount() == n &&
           m_pMatrix->GetDataCount() == bands;
}

int CMatrixSolver::Solve() {
    if (!CheckDimensions())
        return 0;
    if (m_bShowProgress) {
        CString title;
        title.LoadString(IDS_SOLVER_PROGRESS_TITLE);
        m_pProgress = AfxGetUserInterface().BeginProgress(title);
        // The range is the full band count because every band steps the bar, whether or not it is
        // selected.
        m_pProgress->SetRange(0, m_nBandCount);
        m_pProgress->SetPos(0);
    }
    int result = 0;
    try {
        result = FrequencyLoop();
    } catch (...) {
        // The display is closed before the exception leaves, so a failed band never leaves it
        // open.
        m_pProgress.reset();
        throw;
    }
    m_pProgress.reset();
    return result;
}

int CMatrixSolver::FrequencyLoop() {
    CreateWorkData();
    int result = 1;
    try {
        for (int i = 0; i < m_nBandCount; ++i) {
            const auto band = static_cast<unsigned>(i);
            const double f = BandFrequency(band);
            // Stepping happens before the selection test, so skipped bands still advance the bar
            // and it ends at the band count.
            if (m_pProgress) {
                m_pProgress->SetText(CGfxUtil::GetManipulatedFrequencyString(f) + " Hz");
                m_pProgress->StepIt();
            }
            if (!m_calcFreq[band])
                continue;
            // The && short-circuits: a band with no input power never reaches SolveMatrix and
            // keeps the zeros Initialize wrote. A failing band breaks out before its EndTask.
            if (Initialize(band) && !SolveMatrix()) {
                CString text;
                text.Format("ERROR: CMatrixSolver::FrequencyLoop at %gHz.", f);
                AfxMessageBox(text, MB_OK | MB_ICONERROR);
                result = 0;
                break;
            }
            EndTask(band);
        }
    } catch (...) {
        // Work data is freed before rethrowing, so a throwing hook does not leak the per-Solve
        // buffers.
        DeleteWorkData();
        throw;
    }
    DeleteWorkData();
    return result;
}

BOOL CMatrixSolver::Initialize(unsigned band) {
    m_pA = m_pMatrix->GetDataPointer(band);
    m_pX = m_pSolution->GetDataPointer(band);
    m_pB = m_pInputPower->GetDataPointer(band);
    // Zeroing here is what gives a band without input power its zero solution.
    std::fill(m_pX, m_pX + m_nSize, 0.0);
    return std::any_of(m_pB, m_pB + m_nSize, [](double p) { return p != 0.0; });
}

void CMatrixSolver::EndTask(unsigned) {}

int CMatrixSolver::SolveMatrix() {
    return 0;
}

void CMatrixSolver::CreateWorkData() {}

void CMatrixSolver::DeleteWorkData() {}

double CMatrixSolver::BandFrequency(unsigned band) const {
    return m_pMatrix->DataIndex(band);
}

BOOL CMatrixSolver::PollCancel() {
    if (!m_pProgress)
        return FALSE;
    // Polled even when cancel is not allowed: the poll is what keeps the
    // display (and its owner) responsive.
    const bool cancelled = m_pProgress->IsCancelled();
    // A cancel request counts only when cancelling is allowed; otherwise it is read and ignored.
    return cancelled && m_bCancelAllowed;
}
