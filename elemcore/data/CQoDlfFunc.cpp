/*
 * Implements the damping loss factor spectrum of one subsystem on top of CQoFunc. The archive and
 * text forms hand m_strSubsystem to the base's subsystem-spectrum helpers, so the band values and
 * the subsystem name are written and read together. DoRobustEstimation writes a fitted curve back
 * through ChangeDataValue, and GetTableCellData changes only how the value column is shown.
 */
#include "elemcore/data/CQoDlfFunc.h"

#include <algorithm>
#include <vector>

#include "calcbase/numerics/CGfxUtil.h"
#include "elemcore/data/QoReplaceText.h"
#include "elemcore/data/QoRobustFit.h"
#include "platform/core/CFile.h"

IMPLEMENT_SERIAL(CQoDlfFunc, CQoFunc, VERSIONABLE_SCHEMA | 101)

namespace {
// More decimals than a double holds only add noise.
constexpr unsigned kMaxDigits = 30;
} // namespace

CQoDlfFunc::CQoDlfFunc() = default;

CQoDlfFunc::CQoDlfFunc(CString name, CString subsystem, unsigned bandCount, CMElement* parent,
                       int id)
    : CQoFunc(std::move(name), bandCount, parent, id), m_strSubsystem(std::move(subsystem)) {}

CQoDlfFunc::~CQoDlfFunc() {
    CloseThisFrameWnd();
}

CQoDlfFunc& CQoDlfFunc::operator=(const CQoDlfFunc& other) {
    if (&other == this)
        return *this;
    CQoFunc::operator=(other);
    m_strSubsystem = other.m_strSubsystem;
    return *this;
}

void CQoDlfFunc::Serialize(CArchive& ar) {
    SerializeSubsystemSpectrum(ar, m_strSubsystem);
}

int CQoDlfFunc::Export(CStdioFile& file) {
    return ExportSubsystemSpectrum(file, m_strSubsystem);
}

int CQoDlfFunc::Import(CStdioFile& file) {
    return ImportSubsystemSpectrum(file, m_strSubsystem);
}

void CQoDlfFunc::SetSubsystem(const char* name) {
    if (name)
        m_strSubsystem = name;
}

// The base's result is ignored: the return value tells only whether the subsystem name had at
// least one replacement.
int CQoDlfFunc::ReplaceName(const char* oldText, const char* newText) {
    CQoFunc::ReplaceName(oldText, newText);
    return elemcore_detail::ReplaceText(m_strSubsystem, oldText, newText) > 0;
}

BOOL CQoDlfFunc::DoRobustEstimation() {
    std::vector<double> fitted;
    if (!elemcore_detail::RobustPowerLawFit(m_pDataIndex.get(), m_pValues.get(), m_nDataCount,
                                            fitted))
        return FALSE;
    // Each band goes through ChangeDataValue with undo on, so every value becomes its own undo
    // step. The loop relies on `fitted` holding one entry per band.
    for (unsigned band = 0; band < m_nDataCount; ++band)
        ChangeDataValue(0, band, 0, fitted[band], TRUE);
    return TRUE;
}

CString CQoDlfFunc::GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) {
    // Every cell except a band row's value column on page 0 falls back to the base. For example,
    // row 1 with column 1 shows band 0's value, and a request for 40 digits is cut to 30.
    if (page != 0 || row == 0 || row > m_nDataCount || col != 1 || !m_pValues)
        return CQoFunc::GetTableCellData(row, col, page, digits);
    // Damping values are read as orders of magnitude: a 0 keeps the notation.
    CString text;
    CGfxUtil::SciFormat(text, m_pValues[row - 1], int(std::min(digits, kMaxDigits)));
    return text;
}
