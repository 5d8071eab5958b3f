/*
 * Keeps a subsystem name beside the per-band values of CQoFunc. The archive, text export and text
 * import all go through the base class's subsystem-spectrum helpers with that name, so the base
 * class lays out the name with the values. Assignment copies the base portion first, then the
 * name.
 */
#include "elemcore/data/CQoPowerFunc.h"

#include <utility>

#include "elemcore/data/QoReplaceText.h"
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
    // Without this check, a self-assignment would still run the base assignment.
    if (&other == this)
        return *this;
    CQoFunc::operator=(other);
    m_strSubsystem = other.m_strSubsystem;
    return *this;
}

void CQoPowerFunc::Serialize(CArchive& ar) {
    SerializeSubsystemSpectrum(ar, m_strSubsystem);
}

int CQoPowerFunc::Export(CStdioFile& file) {
    return ExportSubsystemSpectrum(file, m_strSubsystem);
}

int CQoPowerFunc::Import(CStdioFile& file) {
    return ImportSubsystemSpectrum(file, m_strSubsystem);
}

void CQoPowerFunc::SetSubsystem(const char* name) {
    if (name)
        m_strSubsystem = name;
}

int CQoPowerFunc::ReplaceName(const char* oldText, const char* newText) {
    CQoFunc::ReplaceName(oldText, newText);
    // The base call's result is dropped, so TRUE means only that ReplaceText reported more than
    // zero replacements in the subsystem name.
    return elemcore_detail::ReplaceText(m_strSubsystem, oldText, newText) > 0;
}
