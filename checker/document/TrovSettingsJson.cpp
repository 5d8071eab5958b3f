/*
 * Converts the two settings records to JSON text and back. Writing walks the validation record and
 * the sensor group, with its settings and their subsystems, into an insertion-ordered JSON tree
 * and dumps it. Reading parses through the bounded parser, then walks each object with
 * `ReadObject`, whose per-key lambdas fill freshly made records; the first bad value throws
 * `CTrovSettingsJsonException` with that value's JSON pointer. An import parses, may merge-patch
 * the text onto the document's own exported JSON, builds new records, resolves relative paths, and
 * only then calls `ReplaceSettings`, so any throw before that leaves the document as it was.
 */
#include "checker/document/TrovSettingsJson.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettingsRules.h"
#include "platform/core/BoundedJson.h"

using Json = nlohmann::ordered_json;

// The message joins path and reason with ": ", or is the bare reason when the path is "" (a fault
// of the whole text).
CTrovSettingsJsonException::CTrovSettingsJsonException(CString path, CString reason)
    : CException(path.IsEmpty() ? reason : path + ": " + reason), m_strPath(std::move(path)),
      m_strReason(std::move(reason)) {}

CTrovSettingsJsonException::~CTrovSettingsJsonException() = default;

namespace {

// ---------------------------------------------------------------------------
// Writing

Json Text(const CString& s) {
    return Json(s.str());
}

Json List(const CStringList& list) {
    Json out = Json::array();
    POSITION pos = list.GetHeadPosition();
    while (pos)
        out.push_back(Text(list.GetNext(pos)));
    return out;
}

// Drops only trailing empty rows, so row positions survive: with rows 0 and 2 filled, `rows` stops
// at 3 and the result is ["a", "", "c"]; an all-empty column gives [].
Json Column(const CTrovColumn& column) {
    int rows = kTrovTableRows;
    while (rows > 0 && column[rows - 1].IsEmpty())
        --rows;
    Json out = Json::array();
    for (int row = 0; row < rows; ++row)
        out.push_back(Text(column[row]));
    return out;
}

// A row counts as empty only when all three of its columns are empty, so a row with just a
// third-column text is still written.
Json Table3(const CTrovTable3& table) {
    auto rowEmpty = [&](int row) {
        return table[0][row].IsEmpty() && table[1][row].IsEmpty() && table[2][row].IsEmpty();
    };
    int rows = kTrovTableRows;
    while (rows > 0 && rowEmpty(rows - 1))
        --rows;
    Json out = Json::array();
    for (int row = 0; row < rows; ++row)
        out.push_back(Json::array({Text(table[0][row]), Text(table[1][row]), Text(table[2][row])}));
    return out;
}

// Keys are written in this order because `ordered_json` keeps insertion order; `m_useFlags` and
// `m_nUseFlagCount` are not written.
Json Subsystem(const CSSSetting& s) {
    Json out = Json::object();
    out["name"] = Text(s.GetName());
    out["evalTarget"] = s.m_bEvalTarget;
    out["processing"] = s.m_bProcessing;
    out["expNo"] = Text(s.m_strExpNo);
    out["useMode"] = s.m_nUseMode;
    out["symmetry"] = s.m_nSymmetry;
    out["lpTable"] = Table3(s.m_lpTable);
    out["rimMode"] = s.m_nRimMode;
    out["rimSubsystem"] = Text(s.m_strRimSubsystem);
    out["rimTable"] = Column(s.m_rimTable);
    return out;
}

// Subsystems are written in child order, and the reader appends them back in the same order.
Json Setting(const CTrovSensorSetting& s) {
    Json out = Json::object();
    out["name"] = Text(s.GetName());
    out["evalTarget1"] = Text(s.m_strEvalTarget1);
    out["evalTarget2"] = Text(s.m_strEvalTarget2);
    out["target"] = Text(s.m_strTarget);
    out["sheetName"] = Text(s.m_strSheetName);
    out["lowerFreq"] = Text(s.m_strLowerFreq);
    out["upperFreq"] = Text(s.m_strUpperFreq);
    out["threshold"] = s.m_dThreshold;
    out["localPointMode"] = s.m_nLocalPointMode;
    out["localPoints"] = Table3(s.m_localPoints);
    out["defaultRimSubsystem"] = Text(s.m_strDefaultRimSubsystem);
    out["defaultRimTable"] = Column(s.m_defaultRimTable);
    Json subsystems = Json::array();
    for (int i = 0; i < s.GetSubsystemCount(); ++i)
        subsystems.push_back(Subsystem(*s.GetSubsystem(i)));
    out["subsystems"] = std::move(subsystems);
    return out;
}

// ---------------------------------------------------------------------------
// Reading: every value is checked where it stands, and the first fault ends
// the reading with its JSON pointer.

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw CTrovSettingsJsonException(CString(path), CString(reason));
}

// Example: path "/sensor" and key "a/b" give "/sensor/a~1b"; the root path "" gives "/a~1b".
std::string Child(const std::string& path, std::string_view key) {
    // JSON pointer escapes: "~" as "~0", "/" as "~1".
    std::string out = path + "/";
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string Child(const std::string& path, std::size_t index) {
    return path + "/" + std::to_string(index);
}

CString ReadText(const Json& v, const std::string& path) {
    if (!v.is_string())
        Fail(path, "must be a text");
    return CString(v.get_ref<const std::string&>());
}

// Checks the type, then the range, then narrows to int. The range text is built from the bounds:
// 0..1 gives "must be 0 or 1", and 0..2 gives "must be 0, 1 or 2".
int ReadInt(const Json& v, const std::string& path, int lowest, int highest) {
    if (!v.is_number_integer())
        Fail(path, "must be a whole number");
    // Non-negative numbers parse as unsigned; a huge one must not wrap.
    const bool inRange =
        v.is_number_unsigned()
            ? v.get<unsigned long long>() <= static_cast<unsigned long long>(highest)
            : v.get<long long>() >= lowest && v.get<long long>() <= highest;
    // `||` stops at `!inRange`, so a huge unsigned value is never read as a `long long`.
    if (!inRange || v.get<long long>() < lowest) {
        std::string range;
        for (int i = lowest; i <= highest; ++i)
            range += (i == lowest ? "" : (i == highest ? " or " : ", ")) + std::to_string(i);
        Fail(path, "must be " + range);
    }
    return static_cast<int>(v.get<long long>());
}

double ReadDouble(const Json& v, const std::string& path) {
    if (!v.is_number())
        Fail(path, "must be a number");
    // Whole numbers pass `is_number` too and are converted to double here.
    const double d = v.get<double>();
    if (!std::isfinite(d))
        Fail(path, "must be a finite number");
    return d;
}

bool ReadBool(const Json& v, const std::string& path) {
    if (!v.is_boolean())
        Fail(path, "must be true or false");
    return v.get<bool>();
}

const Json& RequireArray(const Json& v, const std::string& path) {
    if (!v.is_array())
        Fail(path, "must be an array");
    return v;
}

CStringList ReadList(const Json& v, const std::string& path) {
    CStringList list;
    RequireArray(v, path);
    for (std::size_t i = 0; i < v.size(); ++i)
        list.AddTail(ReadText(v[i], Child(path, i)));
    return list;
}

// Up to 30 rows are allowed; the callers leave the rows the JSON lacks as "" because they fill a
// freshly made column or table.
void RequireRows(const Json& v, const std::string& path) {
    RequireArray(v, path);
    if (v.size() > std::size_t(kTrovTableRows))
        Fail(path, "has more than 30 rows");
}

CTrovColumn ReadColumn(const Json& v, const std::string& path) {
    RequireRows(v, path);
    CTrovColumn column;
    for (std::size_t row = 0; row < v.size(); ++row)
        column[row] = ReadText(v[row], Child(path, row));
    return column;
}

CTrovTable3 ReadTable3(const Json& v, const std::string& path) {
    RequireRows(v, path);
    CTrovTable3 table;
    for (std::size_t row = 0; row < v.size(); ++row) {
        const std::string rowPath = Child(path, row);
        // Each row must be exactly three elements; each element is then checked as a text under
        // its own pointer, such as ".../lpTable/4/2".
        if (!v[row].is_array() || v[row].size() != 3)
            Fail(rowPath, "must be an array of 3 texts");
        for (std::size_t column = 0; column < 3; ++column)
            table[column][row] = ReadText(v[row][column], Child(rowPath, column));
    }
    return table;
}

// Reads the members of one JSON object through a table of known keys; a key
// the table lacks is refused, a key the object lacks keeps its default.
using Field = std::pair<const char*, std::function<void(const Json&, const std::string&)>>;

// Visits the object's own keys in the object's order and matches each one against `fields` by a
// linear search. A key given twice is already refused by the parser, so each lambda runs at most
// once per object.
void ReadObject(const Json& v, const std::string& path, const std::vector<Field>& fields) {
    if (!v.is_object())
        Fail(path, "must be an object");
    for (const auto& [key, value] : v.items()) {
        const std::string keyPath = Child(path, key);
        bool known = false;
        for (const auto& [name, read] : fields) {
            if (key == name) {
                read(value, keyPath);
                known = true;
                break;
            }
        }
        if (!known)
            Fail(keyPath, "unknown key");
    }
}

// The highest step a stored "state" may name, so the state range is 0 to 2.
constexpr int kHighestState = kTrovStateComputed;

// Starts from a default-constructed record, so a left-out key keeps its default, for example
// "upperFreq" stays "1000".
std::unique_ptr<CTrovValidationSetting> ReadValidation(const Json& v, const std::string& path) {
    auto s = std::make_unique<CTrovValidationSetting>();
    ReadObject(
        v, path,
        {
            {"state", [&](auto& j, auto& p) { s->m_nState = ReadInt(j, p, 0, kHighestState); }},
            {"outputFile", [&](auto& j, auto& p) { s->m_strOutputFile = ReadText(j, p); }},
            {"lowerFreq", [&](auto& j, auto& p) { s->m_strLowerFreq = ReadText(j, p); }},
            {"upperFreq", [&](auto& j, auto& p) { s->m_strUpperFreq = ReadText(j, p); }},
            {"diffThreshold", [&](auto& j, auto& p) { s->m_dDiffThreshold = ReadDouble(j, p); }},
            {"expERThreshold", [&](auto& j, auto& p) { s->m_dExpERThreshold = ReadDouble(j, p); }},
            {"front", [&](auto& j, auto& p) { s->m_frontList = ReadList(j, p); }},
            {"rear", [&](auto& j, auto& p) { s->m_rearList = ReadList(j, p); }},
            {"center", [&](auto& j, auto& p) { s->m_centerList = ReadList(j, p); }},
        });
    return s;
}

// The child is held by a `unique_ptr` while it is read, so a throw from any key frees it; it is
// attached to `setting` only after every key passed and the name was seen.
void ReadSubsystem(const Json& v, const std::string& path, CTrovSensorSetting& setting) {
    auto s = std::make_unique<CSSSetting>();
    bool named = false;
    ReadObject(
        v, path,
        {
            {"name",
             [&](auto& j, auto& p) {
                 s->SetName(ReadText(j, p));
                 named = true;
             }},
            {"evalTarget", [&](auto& j, auto& p) { s->m_bEvalTarget = ReadBool(j, p); }},
            {"processing", [&](auto& j, auto& p) { s->m_bProcessing = ReadBool(j, p); }},
            {"expNo", [&](auto& j, auto& p) { s->m_strExpNo = ReadText(j, p); }},
            {"useMode", [&](auto& j, auto& p) { s->m_nUseMode = ReadInt(j, p, 0, 1); }},
            {"symmetry", [&](auto& j, auto& p) { s->m_nSymmetry = ReadInt(j, p, 0, 1); }},
            {"lpTable", [&](auto& j, auto& p) { s->m_lpTable = ReadTable3(j, p); }},
            {"rimMode", [&](auto& j, auto& p) { s->m_nRimMode = ReadInt(j, p, 0, 1); }},
            {"rimSubsystem", [&](auto& j, auto& p) { s->m_strRimSubsystem = ReadText(j, p); }},
            {"rimTable", [&](auto& j, auto& p) { s->m_rimTable = ReadColumn(j, p); }},
        });
    // A subsystem entry is found by its name; one without cannot be used.
    if (!named)
        Fail(Child(path, "name"), "missing key");
    // The loading constructor leaves the child without a parent and does not add itself, so the
    // parent is set here and `AddChild` takes the released pointer.
    s->SetParent(&setting);
    setting.AddChild(s.release());
}

// The new setting gets the name `SensorSettingName` gives for position child count + 1, which a
// "name" key replaces. A null candidate list means its only children come from "subsystems". It
// joins the group only after it has been fully read, so the next setting's position counts only
// the settings added before it.
void ReadSetting(const Json& v, const std::string& path, CTrovSensorSettingG& group) {
    auto s = std::make_unique<CTrovSensorSetting>(
        &group, SensorSettingName(group.GetChildCount() + 1), nullptr, CString());
    ReadObject(
        v, path,
        {
            {"name", [&](auto& j, auto& p) { s->SetName(ReadText(j, p)); }},
            {"evalTarget1", [&](auto& j, auto& p) { s->m_strEvalTarget1 = ReadText(j, p); }},
            {"evalTarget2", [&](auto& j, auto& p) { s->m_strEvalTarget2 = ReadText(j, p); }},
            {"target", [&](auto& j, auto& p) { s->m_strTarget = ReadText(j, p); }},
            {"sheetName", [&](auto& j, auto& p) { s->m_strSheetName = ReadText(j, p); }},
            {"lowerFreq", [&](auto& j, auto& p) { s->m_strLowerFreq = ReadText(j, p); }},
            {"upperFreq", [&](auto& j, auto& p) { s->m_strUpperFreq = ReadText(j, p); }},
            {"threshold", [&](auto& j, auto& p) { s->m_dThreshold = ReadDouble(j, p); }},
            {"localPointMode",
             [&](auto& j, auto& p) { s->m_nLocalPointMode = ReadInt(j, p, 0, 2); }},
            {"localPoints", [&](auto& j, auto& p) { s->m_localPoints = ReadTable3(j, p); }},
            {"defaultRimSubsystem",
             [&](auto& j, auto& p) { s->m_strDefaultRimSubsystem = ReadText(j, p); }},
            {"defaultRimTable", [&](auto& j, auto& p) { s->m_defaultRimTable = ReadColumn(j, p); }},
            {"subsystems",
             [&](auto& j, auto& p) {
                 RequireArray(j, p);
                 for (std::size_t i = 0; i < j.size(); ++i)
                     ReadSubsystem(j[i], Child(p, i), *s);
             }},
        });
    group.AddChild(s.release());
}

// The settings are appended in array order; a throw in setting i leaves settings 0 to i-1 in the
// group, and the whole group is then freed with `g`.
std::unique_ptr<CTrovSensorSettingG> ReadSensor(const Json& v, const std::string& path) {
    auto g = std::make_unique<CTrovSensorSettingG>();
    ReadObject(
        v, path,
        {
            {"state", [&](auto& j, auto& p) { g->m_nState = ReadInt(j, p, 0, kHighestState); }},
            {"outputFile", [&](auto& j, auto& p) { g->m_strOutputFile = ReadText(j, p); }},
            {"settings",
             [&](auto& j, auto& p) {
                 RequireArray(j, p);
                 for (std::size_t i = 0; i < j.size(); ++i)
                     ReadSetting(j[i], Child(p, i), *g);
             }},
        });
    return g;
}

} // namespace

namespace {

// Builds "validation" and then "sensor", with the same key names the readers accept, so the text
// this writes reads back into equal records.
Json SettingsJson(const CTrovSensorSettingG& sensor, const CTrovValidationSetting& validation) {
    Json v = Json::object();
    v["state"] = validation.m_nState;
    v["outputFile"] = Text(validation.m_strOutputFile);
    v["lowerFreq"] = Text(validation.m_strLowerFreq);
    v["upperFreq"] = Text(validation.m_strUpperFreq);
    v["diffThreshold"] = validation.m_dDiffThreshold;
    v["expERThreshold"] = validation.m_dExpERThreshold;
    v["front"] = List(validation.m_frontList);
    v["rear"] = List(validation.m_rearList);
    v["center"] = List(validation.m_centerList);

    Json s = Json::object();
    s["state"] = sensor.m_nState;
    s["outputFile"] = Text(sensor.m_strOutputFile);
    Json settings = Json::array();
    for (int i = 0; i < sensor.GetChildCount(); ++i)
        settings.push_back(Setting(*sensor.GetSetting(i)));
    s["settings"] = std::move(settings);

    Json root = Json::object();
    root["validation"] = std::move(v);
    root["sensor"] = std::move(s);
    return root;
}

// `Fail` never returns, so the catch needs no return.
std::string Dump(const Json& root) {
    try {
        return root.dump(2) + "\n";
    } catch (const Json::exception& e) {
        // Only text that is not UTF-8 gets here; the archive never yields it.
        Fail("", e.what());
    }
}

Json Parse(const std::string& text) {
    try {
        // Nesting, keys given twice and numbers out of range are refused
        // there, with the place as a JSON pointer.
        return AfxParseBoundedJson<Json>(text);
    } catch (const CJsonInputError& e) {
        // Rebuilds the JSON pointer from the parser's steps, escaping keys the same way; an error
        // with no steps gives "", the whole text.
        std::string path;
        for (const CJsonStep& step : e.place)
            path = step.isIndex ? Child(path, step.index) : Child(path, step.key);
        Fail(path, e.reason);
    }
}

// Only "hostProject", "validation" and "sensor" are accepted at the top level. A missing
// "validation" or "sensor" yields a default record, so "{}" gives two default records and no host
// project.
CTrovSettingsPair FromRoot(const Json& root) {
    try {
        CTrovSettingsPair out;
        ReadObject(root, "",
                   {
                       {"hostProject",
                        [&](auto& j, auto& p) {
                            out.hostProject = ReadText(j, p);
                            out.hasHostProject = true;
                        }},
                       {"validation",
                        [&](auto& j, auto& p) { out.validation = ReadValidation(j, p); }},
                       {"sensor", [&](auto& j, auto& p) { out.sensor = ReadSensor(j, p); }},
                   });
        if (!out.validation)
            out.validation = std::make_unique<CTrovValidationSetting>();
        if (!out.sensor)
            out.sensor = std::make_unique<CTrovSensorSettingG>();
        return out;
    } catch (const std::bad_alloc&) {
        Fail("", "the settings are too large for the memory left");
    }
}

/// `path` against `folder` when it is relative (and not empty).
void Resolve(CString& path, const std::string& folder) {
    // A path beginning with '/' is taken as absolute. Example: folder "/data/proj" and path
    // "out/../r.csv" give "/data/proj/r.csv" after `lexically_normal`.
    if (path.IsEmpty() || folder.empty() || path.str().front() == '/')
        return;
    path =
        CString((std::filesystem::path(folder) / path.str()).lexically_normal().string().c_str());
}

} // namespace

std::string TrovSettingsToJson(const CTrovSensorSettingG& sensor,
                               const CTrovValidationSetting& validation) {
    return Dump(SettingsJson(sensor, validation));
}

// "hostProject" is inserted first and the two records are moved in after it, so it leads the
// ordered output.
std::string TrovSettingsToJson(const CTrovCheckerDoc& doc) {
    Json root = Json::object();
    root["hostProject"] = Text(doc.m_strProjectPath);
    Json settings = SettingsJson(doc.GetSensorSettings(), doc.GetValidationSetting());
    root["validation"] = std::move(settings["validation"]);
    root["sensor"] = std::move(settings["sensor"]);
    return Dump(root);
}

// Paths are returned as written; only the import resolves them.
CTrovSettingsPair TrovSettingsFromJson(const std::string& text) {
    return FromRoot(Parse(text));
}

void TrovImportSettingsJson(const std::string& text, CTrovCheckerDoc& doc) {
    TrovImportSettingsJson(text, doc, CTrovImportOptions());
}

void TrovImportSettingsJson(const std::string& text, CTrovCheckerDoc& doc,
                            const CTrovImportOptions& options) {
    // The text is parsed before the document is touched, so text that is not JSON leaves the
    // document unchanged.
    Json root = Parse(text);
    if (options.merge) {
        // The document's own settings go through the same writer and parser. The patch replaces
        // arrays whole, and a null removes a key, which then reads back as its default:
        // {"validation":{"state":null}} gives state 0.
        Json current = Parse(TrovSettingsToJson(doc));
        current.merge_patch(root);
        root = std::move(current);
    }
    CTrovSettingsPair settings = FromRoot(root);
    // In merge mode, a host project kept from the document is resolved as well, so a relative one
    // is joined to `baseFolder`.
    Resolve(settings.hostProject, options.baseFolder);
    Resolve(settings.validation->m_strOutputFile, options.baseFolder);
    Resolve(settings.sensor->m_strOutputFile, options.baseFolder);
    // Without the key, the document keeps its path. In merge mode the exported text always has the
    // key, unless the patch removes it with null.
    if (settings.hasHostProject)
        doc.m_strProjectPath = settings.hostProject;
    // The last step: every parse, check and path resolution has already succeeded, and the
    // document takes ownership of both new records.
    doc.ReplaceSettings(std::move(settings.sensor), std::move(settings.validation));
}
