#pragma once
// The settings records of the two checks: what the user prepares, and the
// step each check has reached. The document (TrovCheckerDoc.h) owns them and
// stores them in the ".trov" file.
#include <array>

#include "checker/document/Export.h"
#include "elemcore/tree/CMElement.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"

/// Every table of the settings has this many rows; the archive always writes
/// all of them.
inline constexpr int kTrovTableRows = 30;
/// One column of a settings table, row 0 being the table's row 1.
using CTrovColumn = std::array<CString, kTrovTableRows>;
/// A three-column settings table, indexed [column][row].
using CTrovTable3 = std::array<CTrovColumn, 3>;

/// The workflow step of a check: what the view's buttons show.
enum TrovState : int {
    kTrovStateNothing = 0,   ///< nothing prepared
    kTrovStateConfirmed = 1, ///< input settings confirmed
    kTrovStateComputed = 2,  ///< the check ran successfully
};

/// The validity check's settings.
///
/// Runtime class "CTrovValidationSetting", schema 2 (versionable). Archive
/// form: a version byte (written as 2, skipped on reading), the output file,
/// the lower and upper band texts, the step (int32), the two thresholds
/// (doubles), then the Front, Rear and Center lists.
class CHECKER_DOCUMENT_API CTrovValidationSetting : public CCmdTarget {
    DECLARE_SERIAL(CTrovValidationSetting)
public:
    CTrovValidationSetting() = default;
    CTrovValidationSetting(const CTrovValidationSetting&) = delete;
    CTrovValidationSetting& operator=(const CTrovValidationSetting&) = delete;
    ~CTrovValidationSetting() override;

    void Serialize(CArchive& ar) override;

    CStringList m_centerList;
    CStringList m_rearList;
    CStringList m_frontList;
    /// Band range ends: band texts of the document's list without their
    /// leading blanks (Hz).
    CString m_strUpperFreq = "1000";
    CString m_strLowerFreq = "100";
    CString m_strOutputFile;
    int m_nState = kTrovStateNothing;
    /// "差分[dB] < ": model minus measured energy ratio, in dB.
    double m_dDiffThreshold = -3.0;
    /// "実験ER[dB] > ": measured energy ratio, in dB.
    double m_dExpERThreshold = -5.0;
};

class CTrovSensorSetting;

/// Root of the sensor-placement settings: one child `CTrovSensorSetting` per
/// configured run, named " 1", " 2", ... in the order they were added.
///
/// Runtime class "CTrovSensorSettingG", schema 2 (versionable). Archive form:
/// a version byte (written as 2, skipped on reading), the output file, the
/// step (int32), then the element part (name, id, child count, the two flags,
/// the children as object records; no level marker). Loading refuses a child
/// that is not a `CTrovSensorSetting` (CArchiveException badClass).
class CHECKER_DOCUMENT_API CTrovSensorSettingG : public CMElement {
    DECLARE_SERIAL(CTrovSensorSettingG)
public:
    CTrovSensorSettingG();
    ~CTrovSensorSettingG() override;

    void Serialize(CArchive& ar) override;

    /// Appends setting n = child count + 1, named with "%2d" (" 1" ... " 9",
    /// "10", ...), with one `CSSSetting` per name of `candidates` and the
    /// target `mainTarget`. The group owns it; the caller may use the pointer
    /// while the group lives.
    CTrovSensorSetting* AddSensorSetting(const CStringList& candidates, const CString& mainTarget);

    /// Child `index` (0-based), or null.
    CTrovSensorSetting* GetSetting(int index) const;

    CString m_strOutputFile;
    int m_nState = kTrovStateNothing;
};

class CSSSetting;

/// One configured sensor-placement run: its evaluation targets, band range,
/// local points and rim excitation, with one child `CSSSetting` per
/// candidate subsystem. Children are made at construction only.
///
/// Runtime class "CTrovSensorSetting", schema 1 (versionable). Archive form:
/// the two evaluation targets, the target, the sheet name, the threshold
/// (double), the upper and lower band texts, the local-point mode (int32),
/// the row count (int32, written as 30) and the rows of `m_localPoints`
/// (three texts per row), the default rim subsystem, the row count and the
/// 30 texts of `m_defaultRimTable`, then the element part. Loading reads a
/// stored row count as it is: rows beyond the 30th are read and dropped,
/// rows missing keep "". A child that is not a `CSSSetting` is refused
/// (badClass).
class CHECKER_DOCUMENT_API CTrovSensorSetting : public CMElement {
    DECLARE_SERIAL(CTrovSensorSetting)
public:
    /// The loading form: name "", no parent, no children.
    CTrovSensorSetting();
    /// Does not add itself to `parent` (the group's `AddSensorSetting`
    /// does). `candidates` may be null: then the setting has no children.
    CTrovSensorSetting(CMElement* parent, CString name, const CStringList* candidates,
                       const CString& target);
    ~CTrovSensorSetting() override;

    void Serialize(CArchive& ar) override;

    int GetSubsystemCount() const { return GetChildCount(); }
    /// Child `index` (0-based), or null.
    CSSSetting* GetSubsystem(int index) const;
    /// The child of exactly this subsystem name, or null.
    CSSSetting* FindSubsystem(const CString& name) const;

    CString m_strEvalTarget1;
    CString m_strEvalTarget2;
    CString m_strTarget;
    CString m_strSheetName;
    CString m_strUpperFreq = "1000";
    CString m_strLowerFreq = "100";
    /// "閾値".
    double m_dThreshold = 0.0;
    CString m_strDefaultRimSubsystem;
    /// Experiment number texts of the default rim excitation (column "番号").
    CTrovColumn m_defaultRimTable;
    /// 0 left-right symmetric (one evaluation target, points in pairs),
    /// 1 no symmetry (two evaluation targets), 2 the hidden third mode (one
    /// evaluation target).
    int m_nLocalPointMode = 1;
    /// Evaluation local points; the third column is used in mode 0 only.
    CTrovTable3 m_localPoints;
};

/// The settings of one subsystem within one sensor-placement run; its
/// element name is the subsystem's name.
///
/// Runtime class "CSSSetting", schema 1 (versionable). Archive form: the two
/// flags as int32 (1 or 0; any value above 0 reads as true), the experiment
/// number, use mode, symmetry (int32 each), the row count and the rows of
/// `m_lpTable` (three texts each), the rim mode (int32), the rim subsystem,
/// the row count and the 30 texts of `m_rimTable`, then the element part.
/// Row counts read as for `CTrovSensorSetting`. `m_useFlags` is never stored.
class CHECKER_DOCUMENT_API CSSSetting : public CMElement {
    DECLARE_SERIAL(CSSSetting)
public:
    /// The loading form: name "", no parent.
    CSSSetting();
    /// Does not add itself to `parent`.
    CSSSetting(CString name, CMElement* parent);
    ~CSSSetting() override;

    void Serialize(CArchive& ar) override;

    /// "評価対象".
    bool m_bEvalTarget = false;
    /// "処理サブシステム".
    bool m_bProcessing = false;
    /// Experiment number, "1" to "30".
    CString m_strExpNo = "1";
    /// 0 all local points used ("全て使用"), 1 set individually ("個別設定").
    int m_nUseMode = 0;
    /// 0 left-right symmetric, 1 none.
    int m_nSymmetry = 1;
    /// Local-point use table. Symmetric: right point, left point, use mark;
    /// otherwise: point number, use mark, and an empty third column.
    CTrovTable3 m_lpTable;
    /// 0 default rim excitation ("デフォルト"), 1 individual ("個別設定").
    int m_nRimMode = 0;
    CString m_strRimSubsystem;
    /// Experiment number texts of the individual rim excitation.
    CTrovColumn m_rimTable;

    /// Point-use flags computed by the sensor-placement check for its
    /// current run; `m_nUseFlagCount` of them are valid. Never stored.
    std::array<int, kTrovTableRows> m_useFlags{};
    int m_nUseFlagCount = 0;
};
