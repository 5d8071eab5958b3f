#include "elemcore/data/CQoPowerFunc.h"

#include <algorithm>
#include <vector>

#include "elemcore/data/QoSpectrumLine.h"
#include "platform/core/CFile.h"

IMPLEMENT_SERIAL(CQoPowerFunc, CQoFunc, VERSIONABLE_SCHEMA | 101)

CQoPowerFunc::CQoPowerFunc() = default;

CQoPowerFunc::CQoPowerFunc(CString name, CString subsystem, unsigned bandCount, CMElement* parent,
                           int id)
    : CQoFunc(std::move(name), bandCount, parent, id), m_strSubsystem(std::move(subsystem)) {}

CQoPowerFunc::~CQoPowerFunc() {
    CloseThisFrameWnd();
}

CQoPowerFunc& CQoPowerFunc::operator=(const CQoPowerFunc& other) {
    if (&other == this)
        return *this;
    CQoFunc::operator=(other);
    m_strSubsystem = other.m_strSubsystem;
    return *this;
}

void CQoPowerFunc::Serialize(CArchive& ar) {
    CQoFunc::Serialize(ar);
    SerializeLevelMarker(ar);
    if (ar.IsStoring())
        ar << m_strSubsystem;
    else
        ar >> m_strSubsystem;
}

int CQoPowerFunc::Export(CStdioFile& file) {
    if (!CQoFuncElement::Export(file))
        return 0;
    try {
        file.WriteString(
            elemcore_detail::FormatSpectrumLine(m_strSubsystem, m_pValues.get(), m_nDataCount));
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

int CQoPowerFunc::Import(CStdioFile& file) {
    if (!CQoFuncElement::Import(file))
        return 0;
    CString line;
    try {
        if (!file.ReadString(line) || line.IsEmpty())
            return 0;
    } catch (const CFileException& e) {
        ReportImportFileError(e.what());
        return 0;
    }
    std::vector<double> values;
    if (!elemcore_detail::ParseSpectrumLine(line, m_nDataCount, m_strSubsystem, values)) {
        ReportImportError(line);
        return 0;
    }
    std::copy(values.begin(), values.end(), m_pValues.get());
    return 1;
}

void CQoPowerFunc::SetSubsystem(const char* name) {
    if (name)
        m_strSubsystem = name;
}

int CQoPowerFunc::ReplaceName(const char* oldText, const char* newText) {
    CQoFunc::ReplaceName(oldText, newText);
    if (!oldText || !*oldText)
        return FALSE;
    return m_strSubsystem.Replace(oldText, newText ? newText : "") > 0;
}
