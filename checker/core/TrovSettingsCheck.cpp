/*
 * Checks a document's settings for one of the two checks against facts about the host project,
 * collecting problems as errors or warnings. Each problem is keyed by a JSON pointer into the
 * settings, such as /validation/front/0. TrovCheckSettings builds one CChecker, which reads the
 * project name, the subsystem names and the document's band labels up front, then runs Validity or
 * Sensor and hands back the problems in the order they were found. A name that is not a subsystem
 * gets a did-you-mean guess from a case-insensitive edit distance. Experiment pairs and local
 * points are checked only through GetPointCount, and m_refusedTarget stops one refused target from
 * spreading into repeated errors.
 */
#include "checker/core/TrovSettingsCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettings.h"
#include "checker/document/TrovSettingsRules.h"
#include "checker/resources/CheckerStrings.h"

namespace fs = std::filesystem;

namespace {

// Any format can take four strings whatever it uses: arguments beyond the fourth are dropped, and
// missing ones stay empty, e.g. Text(id, {}) fills every %s with "".
CString Text(unsigned id, std::initializer_list<CString> args) {
    const CString format = TrovLoadString(id);
    // Every argument is a %s; a missing one stays empty.
    CString args4[4];
    int i = 0;
    for (const CString& a : args)
        if (i < 4)
            args4[i++] = a;
    CString text;
    text.Format(format.GetString(), args4[0].GetString(), args4[1].GetString(),
                args4[2].GetString(), args4[3].GetString());
    return text;
}

CString Number(int n) {
    CString s;
    s.Format("%d", n);
    return s;
}

// Joins names with ", " and gives "none" for an empty list; {A, B} gives "A, B".
CString Join(const std::vector<CString>& names) {
    CString out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += names[i];
    }
    return names.empty() ? CString("none") : out;
}

// Case-insensitive edit distance kept in one rolling row, using O(|b|) memory; `diagonal` holds
// the previous row's value at j-1. "frnt" against "Front" gives 1, one inserted 'o'.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

/// The closest name, when it is close enough to be a typing slip.
CString Guess(const CString& value, const std::vector<CString>& names) {
    // Ties keep the earlier name. An empty list leaves bestDistance at npos, so the result is
    // empty.
    CString best;
    std::size_t bestDistance = std::string::npos;
    for (const CString& name : names) {
        const std::size_t d = Distance(value.str(), name.str());
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    // The slack grows with the value's length: a 4-character value allows 2 edits, a 12-character
    // one allows 4.
    const std::size_t allowed = std::max<std::size_t>(2, value.str().size() / 3);
    return bestDistance <= allowed ? best : CString();
}

bool Contains(const std::vector<CString>& names, const CString& value) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

std::vector<CString> Strings(const CStringList& list) {
    std::vector<CString> out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(list.GetNext(pos));
    return out;
}

class CChecker {
public:
    // Subsystem and band lists are read once per check. The document's labels and every value
    // checked both go through StripBandLabel, so they compare in the same form.
    CChecker(const CTrovCheckerDoc& doc, ITrovProjectFacts& facts)
        : m_doc(doc), m_facts(facts), m_project(facts.GetProjectName()),
          m_subsystems(facts.GetSubsystems()) {
        for (const CString& label : Strings(doc.m_freqList))
            m_bands.push_back(StripBandLabel(label));
    }

    void Error(const std::string& key, const CString& text) { m_out.push_back({true, key, text}); }
    void Warning(const std::string& key, const CString& text) {
        m_out.push_back({false, key, text});
    }

    /// A name that must be a subsystem of the project.
    bool Subsystem(const std::string& key, const CString& value) {
        if (Contains(m_subsystems, value))
            return true;
        const CString guess = Guess(value, m_subsystems);
        if (!guess.IsEmpty())
            Error(key,
                  Text(IDS_PROBLEM_DID_YOU_MEAN, {value, m_project, guess, Join(m_subsystems)}));
        else
            Error(key, Text(IDS_PROBLEM_NOT_SUBSYSTEM, {value, m_project, Join(m_subsystems)}));
        return false;
    }

    // A name that is not a subsystem gets only the subsystem error, never the cavity error as
    // well.
    bool Cavity(const std::string& key, const CString& value) {
        if (!Subsystem(key, value))
            return false;
        const std::vector<CString> cavities = m_facts.GetCavities();
        if (Contains(cavities, value))
            return true;
        Error(key, Text(IDS_PROBLEM_NOT_CAVITY, {value, m_project, Join(cavities)}));
        return false;
    }

    void Band(const std::string& key, const CString& value) {
        if (!Contains(m_bands, StripBandLabel(value)))
            Error(key, Text(IDS_PROBLEM_NO_BAND, {value, Join(m_bands)}));
    }

    // Order of tests: empty value, value that is a folder, missing parent folder, parent that
    // cannot be written or entered. A relative value is resolved against the process's working
    // folder, and a filesystem error counts as "not a folder".
    void ResultPath(const std::string& key, const CString& value) {
        if (value.IsEmpty()) {
            Error(key, Text(IDS_PROBLEM_NO_WORKBOOK, {}));
            return;
        }
        std::error_code ec;
        const fs::path path = fs::absolute(value.str(), ec);
        if (fs::is_directory(path, ec)) {
            Error(key, Text(IDS_PROBLEM_IS_FOLDER, {value}));
            return;
        }
        const fs::path folder = path.parent_path();
        const CString folderText(folder.string().c_str());
        if (!fs::is_directory(folder, ec))
            Error(key, Text(IDS_PROBLEM_NO_FOLDER, {value, folderText}));
        else if (::access(folder.c_str(), W_OK | X_OK) != 0)
            Error(key, Text(IDS_PROBLEM_NOT_WRITABLE, {value, folderText}));
    }

    // Each list entry is keyed by its group and index, so the second rear entry becomes
    // /validation/rear/1.
    void Validity() {
        const CTrovValidationSetting& v = m_doc.GetValidationSetting();
        const std::pair<const char*, const CStringList*> groups[] = {
            {"front", &v.m_frontList}, {"rear", &v.m_rearList}, {"center", &v.m_centerList}};
        for (const auto& [name, list] : groups) {
            int i = 0;
            for (const CString& value : Strings(*list))
                Subsystem("/validation/" + std::string(name) + "/" + std::to_string(i++), value);
        }
        Band("/validation/lowerFreq", v.m_strLowerFreq);
        Band("/validation/upperFreq", v.m_strUpperFreq);
        ResultPath("/validation/outputFile", v.m_strOutputFile);
    }

    // Warns only when both names are subsystems, because bad names already have their own errors;
    // a negative point count means the project has no such pair.
    void Experiment(const std::string& key, int number, const CString& excited,
                    const CString& response) {
        // Pairs towards a target already refused would only repeat that error.
        if (response == m_refusedTarget)
            return;
        if (Contains(m_subsystems, excited) && Contains(m_subsystems, response) &&
            m_facts.GetPointCount(excited, response, number) < 0)
            Warning(key, Text(IDS_PROBLEM_NO_EXPERIMENT, {Number(number), excited, response}));
    }

    /// A rim table: every filled row is an experiment number that a pair of
    /// `excited` and `response` has.
    void RimTable(const std::string& key, const CTrovColumn& table, const CString& excited,
                  const CString& response) {
        // A row parsed to 0 or less, or to 100 or more, warns: "100" warns, while "12" is checked
        // as experiment 12 of this pair.
        for (int row = 0; row < kTrovTableRows; ++row) {
            const CString& text = table[std::size_t(row)];
            if (text.IsEmpty())
                continue;
            const std::string rowKey = key + "/" + std::to_string(row);
            const int n = ParseSettingInt(text);
            if (n <= 0 || n >= 100)
                Warning(rowKey, Text(IDS_PROBLEM_RIM_NOT_NUMBER, {text}));
            else
                Experiment(rowKey, n, excited, response);
        }
    }

    // The sheets map spans every setting of the group, so a sheet name used by an earlier setting
    // is caught; null settings are skipped but keep their index in the keys.
    void Sensor() {
        const CTrovSensorSettingG& group = m_doc.GetSensorSettings();
        ResultPath("/sensor/outputFile", group.m_strOutputFile);
        std::map<std::string, CString> sheets;
        for (int i = 0; i < group.GetChildCount(); ++i) {
            const CTrovSensorSetting* s = group.GetSetting(i);
            if (s)
                Setting("/sensor/settings/" + std::to_string(i), *s, sheets);
        }
    }

    // emplace keeps the first setting that used a sheet name, so the error on a later duplicate
    // names that earlier setting, trimmed of its leading spaces.
    void Setting(const std::string& key, const CTrovSensorSetting& s,
                 std::map<std::string, CString>& sheets) {
        if (s.m_strSheetName.IsEmpty()) {
            Error(key + "/sheetName", Text(IDS_PROBLEM_NO_SHEET, {}));
        } else if (TrovIsReservedSheetName(s.m_strSheetName)) {
            Error(key + "/sheetName", Text(IDS_PROBLEM_SHEET_RESERVED, {s.m_strSheetName}));
        } else if (auto [it, added] = sheets.emplace(s.m_strSheetName.str(), s.GetName()); !added) {
            CString other = it->second;
            other.TrimLeft(' ');
            Error(key + "/sheetName", Text(IDS_PROBLEM_SHEET_TWICE, {s.m_strSheetName, other}));
        }
        Band(key + "/lowerFreq", s.m_strLowerFreq);
        Band(key + "/upperFreq", s.m_strUpperFreq);
        // Must run before any Experiment or RimTable of this setting. It is also reset when the
        // target is accepted, so a refusal never carries over from the previous setting.
        m_refusedTarget = Cavity(key + "/target", s.m_strTarget) ? CString() : s.m_strTarget;
        // The check works without a second target (it then has none); a
        // name given must be a subsystem all the same.
        if (s.m_strEvalTarget1.IsEmpty())
            Error(key + "/evalTarget1", Text(IDS_PROBLEM_NO_EVAL_TARGET, {Join(m_subsystems)}));
        else
            Subsystem(key + "/evalTarget1", s.m_strEvalTarget1);
        if (s.m_nLocalPointMode == 1 && !s.m_strEvalTarget2.IsEmpty())
            Subsystem(key + "/evalTarget2", s.m_strEvalTarget2);
        Subsystem(key + "/defaultRimSubsystem", s.m_strDefaultRimSubsystem);
        // Default rim rows pair the default rim subsystem, as the excited side, with the setting's
        // target as the response.
        RimTable(key + "/defaultRimTable", s.m_defaultRimTable, s.m_strDefaultRimSubsystem,
                 s.m_strTarget);

        // Only entries being processed are checked. An entry whose name is refused skips its
        // experiment and rim checks, and a rim table is checked only in rim mode 1 with a rim
        // subsystem that differs from the entry itself.
        for (int j = 0; j < s.GetSubsystemCount(); ++j) {
            const CSSSetting* e = s.GetSubsystem(j);
            if (!e || !e->m_bProcessing)
                continue;
            const std::string entryKey = key + "/subsystems/" + std::to_string(j);
            if (!Subsystem(entryKey + "/name", e->GetName()))
                continue;
            Experiment(entryKey + "/expNo", ParseSettingInt(e->m_strExpNo), e->GetName(),
                       s.m_strTarget);
            if (e->m_nRimMode == 1 && Subsystem(entryKey + "/rimSubsystem", e->m_strRimSubsystem) &&
                e->m_strRimSubsystem != e->GetName())
                RimTable(entryKey + "/rimTable", e->m_rimTable, e->m_strRimSubsystem, e->GetName());
        }
        LocalPoints(key, s);
    }

    /// Local-point rows that name a point beyond those measured on the first
    /// evaluation target.
    void LocalPoints(const std::string& key, const CTrovSensorSetting& s) {
        // Skips when evalTarget1 is not among the setting's subsystems, when the target was
        // refused, or when the point count is unknown.
        const CSSSetting* target = s.FindSubsystem(s.m_strEvalTarget1);
        if (!target || !m_refusedTarget.IsEmpty())
            return;
        const int points = m_facts.GetPointCount(target->GetName(), s.m_strTarget,
                                                 ParseSettingInt(target->m_strExpNo));
        if (points < 0)
            return;
        // Mode 0 checks two columns, any other mode only the first; with 3 measured points a row
        // holding 5 warns.
        const int columns = s.m_nLocalPointMode == 0 ? 2 : 1;
        for (int row = 0; row < kTrovTableRows; ++row)
            for (int c = 0; c < columns; ++c) {
                const int lp = ParseSettingInt(s.m_localPoints[std::size_t(c)][std::size_t(row)]);
                if (lp > points)
                    Warning(key + "/localPoints/" + std::to_string(row) + "/" + std::to_string(c),
                            Text(IDS_PROBLEM_POINT_BEYOND,
                                 {Number(lp), Number(points), target->GetName()}));
            }
    }

    // Moves the problems out, so each checker gives its list once.
    std::vector<CTrovSettingsProblem> Take() { return std::move(m_out); }

private:
    const CTrovCheckerDoc& m_doc;
    ITrovProjectFacts& m_facts;
    CString m_project;
    std::vector<CString> m_subsystems;
    std::vector<CString> m_bands;
    std::vector<CTrovSettingsProblem> m_out;
    CString m_refusedTarget; ///< the current setting's target, when it is refused
};

} // namespace

ITrovProjectFacts::~ITrovProjectFacts() = default;

// kValidity runs the validity check; any other value runs the sensor check.
std::vector<CTrovSettingsProblem> TrovCheckSettings(const CTrovCheckerDoc& doc, TrovCheck check,
                                                    ITrovProjectFacts& facts) {
    CChecker checker(doc, facts);
    if (check == TrovCheck::kValidity)
        checker.Validity();
    else
        checker.Sensor();
    return checker.Take();
}

bool TrovHasError(const std::vector<CTrovSettingsProblem>& problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const CTrovSettingsProblem& p) { return p.bError; });
}

CString TrovProblemLine(const CTrovSettingsProblem& problem) {
    return Text(problem.bError ? IDS_PROBLEM_ERROR : IDS_PROBLEM_WARNING,
                {CString(problem.key.c_str()), problem.text});
}

// Exact, case-sensitive matches only; a name of three spaces is reserved as well.
bool TrovIsReservedSheetName(const CString& name) {
    for (const char* reserved : {"Calc", "Output1", "Output2", "   "})
        if (name == reserved)
            return true;
    return false;
}
