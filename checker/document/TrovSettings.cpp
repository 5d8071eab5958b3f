/*
 * Reads and writes the archive records of the settings tree, in which the sensor group holds
 * sensor settings and each of those holds one CSSSetting per subsystem, all as CMElement children.
 * Each record writes its own fields first and then its element part. The element part is read
 * under OwnSchemaScope, so the stored schema number cannot change how it is parsed. After loading,
 * the group and each sensor setting check that their children are of the expected class. Tables
 * carry their row count, and loading accepts counts that differ from the table size.
 */
#include "checker/document/TrovSettings.h"
#include "checker/document/TrovSettingsRules.h"

#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"

// The low bits are each class's own schema number, which OwnSchemaScope applies when loading.
IMPLEMENT_SERIAL(CTrovValidationSetting, CCmdTarget, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CTrovSensorSettingG, CMElement, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CTrovSensorSetting, CMElement, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CSSSetting, CMElement, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr BYTE kVersionMarker = 2;

// The smallest stored row: one length byte per text.
constexpr ULONGLONG kMinBytesPerText = 1;

void SerializeVersionMarker(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersionMarker;
        return;
    }
    // Files of every release carry a marker; its value never changed how the
    // rest is read, so it is not checked.
    BYTE ignored = 0;
    ar >> ignored;
}

// The element part of a record is read the same way whatever schema number
// the file recorded for the record's class: a file that claims 101 or more
// must not make the element read a level marker these classes never wrote.
class OwnSchemaScope {
public:
    // While loading, the archive's object schema is set to the class's own number without the
    // versionable flag, e.g. 2 for CTrovSensorSettingG.
    OwnSchemaScope(CArchive& ar, const CRuntimeClass* cls)
        : m_ar(ar), m_saved(ar.GetObjectSchema()) {
        if (ar.IsLoading())
            ar.SetObjectSchema(cls->m_wSchema & ~VERSIONABLE_SCHEMA);
    }
    // Restores the saved schema on every exit, including an exception from the element read.
    ~OwnSchemaScope() { m_ar.SetObjectSchema(m_saved); }
    OwnSchemaScope(const OwnSchemaScope&) = delete;
    OwnSchemaScope& operator=(const OwnSchemaScope&) = delete;

private:
    CArchive& m_ar;
    UINT m_saved;
};

// A stored row count may be anything: rows past the table are read and
// dropped, rows the file lacks keep "".
int LoadRowCount(CArchive& ar, int textsPerRow) {
    int count = 0;
    ar >> count;
    // A zero or negative count means no rows.
    if (count <= 0)
        return 0;
    // The product is formed in 64 bits, so a count of 2147483647 with three texts per row does not
    // overflow int.
    ar.EnsureAvailable(ULONGLONG(count) * ULONGLONG(textsPerRow) * kMinBytesPerText);
    return count;
}

void SerializeColumn(CArchive& ar, CTrovColumn& column) {
    if (ar.IsStoring()) {
        ar << int(kTrovTableRows);
        for (const CString& text : column)
            ar << text;
        return;
    }
    // Rows the file lacks stay empty; with a stored count of kTrovTableRows + 2, the last two
    // texts are read and dropped.
    column.fill(CString());
    const int count = LoadRowCount(ar, 1);
    CString text;
    for (int row = 0; row < count; ++row) {
        ar >> text;
        if (row < kTrovTableRows)
            column[row] = text;
    }
}

void SerializeTable3(CArchive& ar, CTrovTable3& table) {
    if (ar.IsStoring()) {
        ar << int(kTrovTableRows);
        // Stored row by row, with the three columns' texts of each row together; loading reads
        // them in the same interleaved order.
        for (int row = 0; row < kTrovTableRows; ++row)
            ar << table[0][row] << table[1][row] << table[2][row];
        return;
    }
    for (CTrovColumn& column : table)
        column.fill(CString());
    const int count = LoadRowCount(ar, 3);
    CString texts[3];
    for (int row = 0; row < count; ++row) {
        ar >> texts[0] >> texts[1] >> texts[2];
        if (row < kTrovTableRows) {
            for (int column = 0; column < 3; ++column)
                table[column][row] = texts[column];
        }
    }
}

void SerializeFlag(CArchive& ar, bool& flag) {
    if (ar.IsStoring()) {
        ar << int(flag ? 1 : 0);
        return;
    }
    int stored = 0;
    ar >> stored;
    // Any positive integer reads as true, and 0 or a negative as false.
    flag = stored > 0;
}

// The checks cast these children without asking, so a file must not be able
// to put another element class where a settings record belongs.
void RequireChildren(const CMElement& parent, const CRuntimeClass* cls) {
    // Runs after the whole element part was read, and throws badClass at the first child of
    // another class.
    for (const CMElement* child : parent.GetChildren()) {
        if (!child->IsKindOf(cls)) {
            CString detail;
            detail.Format("%s where %s was expected", child->GetRuntimeClass()->m_lpszClassName,
                          cls->m_lpszClassName);
            throw CArchiveException(CArchiveException::badClass, detail);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

CTrovValidationSetting::~CTrovValidationSetting() = default;

void CTrovValidationSetting::Serialize(CArchive& ar) {
    // This record begins with its CCmdTarget part and uses no OwnSchemaScope; its lists follow its
    // fields.
    CCmdTarget::Serialize(ar);
    SerializeVersionMarker(ar);
    if (ar.IsStoring()) {
        ar << m_strOutputFile << m_strLowerFreq << m_strUpperFreq << m_nState << m_dDiffThreshold
           << m_dExpERThreshold;
    } else {
        ar >> m_strOutputFile >> m_strLowerFreq >> m_strUpperFreq >> m_nState >> m_dDiffThreshold >>
            m_dExpERThreshold;
    }
    m_frontList.Serialize(ar);
    m_rearList.Serialize(ar);
    m_centerList.Serialize(ar);
}

// ---------------------------------------------------------------------------

CTrovSensorSettingG::CTrovSensorSettingG() = default;
CTrovSensorSettingG::~CTrovSensorSettingG() = default;

void CTrovSensorSettingG::Serialize(CArchive& ar) {
    // The group begins with a version marker, while sensor settings and subsystems carry none.
    SerializeVersionMarker(ar);
    if (ar.IsStoring())
        ar << m_strOutputFile << m_nState;
    else
        ar >> m_strOutputFile >> m_nState;
    {
        // The scope covers only the element part.
        OwnSchemaScope scope(ar, GetRuntimeClass());
        CMElement::Serialize(ar);
    }
    // Loaded children must all be sensor settings, which lets GetSetting cast without checking.
    if (ar.IsLoading())
        RequireChildren(*this, RUNTIME_CLASS(CTrovSensorSetting));
}

CTrovSensorSetting* CTrovSensorSettingG::AddSensorSetting(const CStringList& candidates,
                                                          const CString& mainTarget) {
    // The name comes from the child count, so with three children the new one is " 4"; after a
    // delete, the names stay in sequence only once the group has been renumbered.
    auto* setting = new CTrovSensorSetting(this, SensorSettingName(GetChildCount() + 1),
                                           &candidates, mainTarget);
    AddChild(setting);
    return setting;
}

CTrovSensorSetting* CTrovSensorSettingG::GetSetting(int index) const {
    return static_cast<CTrovSensorSetting*>(GetChild(index));
}

// ---------------------------------------------------------------------------

CTrovSensorSetting::CTrovSensorSetting() = default;

// Adds one CSSSetting per candidate in list order; a null list gives a setting with no subsystems.
CTrovSensorSetting::CTrovSensorSetting(CMElement* parent, CString name,
                                       const CStringList* candidates, const CString& target)
    : CMElement(std::move(name), parent), m_strTarget(target) {
    if (!candidates)
        return;
    POSITION pos = candidates->GetHeadPosition();
    while (pos)
        AddChild(new CSSSetting(candidates->GetNext(pos), this));
}

CTrovSensorSetting::~CTrovSensorSetting() = default;

// Writes its fields, then the local points table, the default rim subsystem and its column, and
// last the element part; loading reads the same order.
void CTrovSensorSetting::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strEvalTarget1 << m_strEvalTarget2 << m_strTarget << m_strSheetName << m_dThreshold
           << m_strUpperFreq << m_strLowerFreq << m_nLocalPointMode;
    } else {
        ar >> m_strEvalTarget1 >> m_strEvalTarget2 >> m_strTarget >> m_strSheetName >>
            m_dThreshold >> m_strUpperFreq >> m_strLowerFreq >> m_nLocalPointMode;
    }
    SerializeTable3(ar, m_localPoints);
    if (ar.IsStoring())
        ar << m_strDefaultRimSubsystem;
    else
        ar >> m_strDefaultRimSubsystem;
    SerializeColumn(ar, m_defaultRimTable);
    {
        OwnSchemaScope scope(ar, GetRuntimeClass());
        CMElement::Serialize(ar);
    }
    if (ar.IsLoading())
        RequireChildren(*this, RUNTIME_CLASS(CSSSetting));
}

// An unchecked cast of the child at `index`, relying on the child check done at load and on
// children being added as CSSSetting.
CSSSetting* CTrovSensorSetting::GetSubsystem(int index) const {
    return static_cast<CSSSetting*>(GetChild(index));
}

// A linear search by exact name that returns the first match, or null when none matches.
CSSSetting* CTrovSensorSetting::FindSubsystem(const CString& name) const {
    for (CMElement* child : GetChildren()) {
        if (child->GetName() == name)
            return static_cast<CSSSetting*>(child);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

CSSSetting::CSSSetting() = default;

CSSSetting::CSSSetting(CString name, CMElement* parent) : CMElement(std::move(name), parent) {}

CSSSetting::~CSSSetting() = default;

void CSSSetting::Serialize(CArchive& ar) {
    // The two flags come first, each stored as an int.
    SerializeFlag(ar, m_bEvalTarget);
    SerializeFlag(ar, m_bProcessing);
    if (ar.IsStoring())
        ar << m_strExpNo << m_nUseMode << m_nSymmetry;
    else
        ar >> m_strExpNo >> m_nUseMode >> m_nSymmetry;
    SerializeTable3(ar, m_lpTable);
    if (ar.IsStoring())
        ar << m_nRimMode << m_strRimSubsystem;
    else
        ar >> m_nRimMode >> m_strRimSubsystem;
    SerializeColumn(ar, m_rimTable);
    // The scope lasts to the end of the function and covers the element read.
    OwnSchemaScope scope(ar, GetRuntimeClass());
    CMElement::Serialize(ar);
}
