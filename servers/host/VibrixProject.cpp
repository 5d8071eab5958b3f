/*
 * Converts a Vibrix project between three forms: JSON text (read by ReadJson through the Reader
 * class and written by WriteJson), an element tree of data sets (built by BuildTree and read back
 * by ReadTree with TreeJunctions), and an archive file (LoadTree, SaveTree). The plain Project
 * struct sits between them. Everywhere a subsystem is referred to by its position in
 * Project::subsystems, so the subsystem list must be read before any section that names
 * subsystems. Band centres come either from the user list or from the built-in tables through
 * TableCentres, and their count fixes the length of every per-band array. JSON faults are reported
 * with the dotted place of the value, while tree faults use "not a Vibrix project" messages.
 */
#include "servers/host/VibrixProject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "calcbase/bands/CFreqInfoList.h"
#include "calcbase/bands/COctaveManagerEx.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/BoundedJson.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/InputFile.h"
#include "platform/core/SafeSave.h"

namespace vibrix {

using json = nlohmann::ordered_json;

namespace {

// The index k is shared by the JSON keys, the tree list names below and the tree list ids:
// BuildTree gives list k the id k, and ReadTree looks the list up by k.
const char* const kInputKeys[4] = {"front", "rear", "center", "sensor"};
// Display names of the four input lists in the tree, in the same order as kInputKeys.
const char* const kInputNames[4] = {"Front", "Rear", "Center", "Sensor"};

// Every JSON reading error passes through here, so messages share the form "place: problem", for
// example "bands.centres[2]: centres must be above 0 and ascending".
[[noreturn]] void Fail(const std::string& place, const std::string& problem) {
    throw ProjectError(place + ": " + problem);
}

// Wraps a name in double quotes for error messages and leaves the text inside unchanged.
std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

/// The centres of a built-in table between two nominal centres, or none
/// when they are no centres of it.
std::vector<double> TableCentres(BandType type, double start, double end) {
    // Builds a throwaway data set from the type and the two limits, then reads its frequency list
    // back as the centres.
    CQoData probe("", nullptr, -1, int(type), start, end);
    std::vector<double> centres;
    centres.reserve(std::size_t(probe.GetFreqCount()));
    for (int i = 0; i < probe.GetFreqCount(); ++i)
        centres.push_back(probe.GetFreq(unsigned(i)));
    // The table finds the band nearest to a limit; only its own centres count.
    auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); };
    // If the table's first or last centre is not the requested limit, the limits were no centres
    // of the table, and the empty result signals that to the caller. An empty table also ends up
    // here.
    if (centres.empty() || !same(centres.front(), start) || !same(centres.back(), end))
        return {};
    return centres;
}

// Gives a data set the project's bands. Built-in types go straight to the data set's own band
// setup. User bands get their range from the first and last centre, and then each centre is
// appended with its own edges.
void ApplyBands(CQoData& data, const Bands& bands) {
    if (bands.type != BandType::user) {
        data.SetFreqInfo(int(bands.type), bands.start, bands.end);
        return;
    }
    // The range is set from the outer user centres before the individual bands are appended below.
    data.SetFreqInfo(3, bands.centres.front(), bands.centres.back());
    // The octave manager is reached as a COctaveManagerEx to get at its frequency-info list.
    auto* list = dynamic_cast<COctaveManagerEx*>(data.GetOctaveManager());
    // The edge factor is 2^(1/6) ≈ 1.1225. A 1000 Hz centre therefore gets edges of about 890.9 Hz
    // and 1122.5 Hz, so each user band spans a third of an octave around its centre.
    const double edge = std::pow(2.0, 1.0 / 6.0);
    // The centres are ascending (checked on reading): appended as they come,
    // without a sort after every band, which would make this quadratic.
    CFreqInfoList* infos = list->GetFreqInfoList();
    for (double c : bands.centres)
        infos->Add(CFreqInfo(c, c / edge, c * edge, 3));
}

// ---- JSON reading -------------------------------------------------------

class Reader {
public:
    // Fills the referenced project in place. Read appends to its lists and builds the name index
    // as it goes, so it expects an empty Project.
    explicit Reader(Project& p) : m_p(p) {}

    // Gives an exact schema: the first key of obj that is not in keys fails, so a misspelt key
    // such as "mas" is refused instead of being ignored.
    static void OnlyKeys(const json& obj, const std::string& place,
                         std::initializer_list<const char*> keys) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known = known || it.key() == k;
            if (!known)
                Fail(place, "unknown key " + Quoted(it.key()));
        }
    }
    // The place in a message is the parent place joined with the key, for example "model" and
    // "modalDensity" give "model.modalDensity". A missing value and a value of the wrong type are
    // reported differently.
    static const json& Object(const json& parent, const char* key, const std::string& place) {
        const auto it = parent.find(key);
        const std::string at = Join(place, key);
        if (it == parent.end())
            Fail(at, "missing");
        if (!it->is_object())
            Fail(at, "expected an object");
        return *it;
    }
    // Works like Object, but for arrays. An empty array passes, and callers that need at least one
    // element check for that themselves.
    static const json& Array(const json& parent, const char* key, const std::string& place) {
        const auto it = parent.find(key);
        const std::string at = Join(place, key);
        if (it == parent.end())
            Fail(at, "missing");
        if (!it->is_array())
            Fail(at, "expected an array");
        return *it;
    }
    // Returns a copy of the text. A present key holding a number fails with "expected a text".
    static std::string String(const json& parent, const char* key, const std::string& place) {
        const auto it = parent.find(key);
        const std::string at = Join(place, key);
        if (it == parent.end())
            Fail(at, "missing");
        if (!it->is_string())
            Fail(at, "expected a text");
        return it->get<std::string>();
    }
    // Accepts any JSON number, whole or with a fraction, converted to double. It also refuses a
    // value whose double is not finite.
    static double Number(const json& value, const std::string& place) {
        if (!value.is_number())
            Fail(place, "expected a number");
        const double v = value.get<double>();
        if (!std::isfinite(v))
            Fail(place, "expected a finite number");
        return v;
    }
    // A missing key is reported at the joined place, for example "bands.start".
    static double Number(const json& parent, const char* key, const std::string& place) {
        const auto it = parent.find(key);
        if (it == parent.end())
            Fail(Join(place, key), "missing");
        return Number(*it, Join(place, key));
    }
    // Only JSON integers from min to 1000000 pass. A value written as 2.0 is stored as a floating
    // number and fails. The upper bound keeps the int conversion on the return line within range.
    static int Integer(const json& parent, const char* key, const std::string& place, int min) {
        const auto it = parent.find(key);
        const std::string at = Join(place, key);
        if (it == parent.end())
            Fail(at, "missing");
        if (!it->is_number_integer() || it->get<long long>() < min ||
            it->get<long long>() > 1000000)
            Fail(at, "expected a whole number from " + std::to_string(min));
        return int(it->get<long long>());
    }
    // An empty place gives the bare key, so top-level fields are named "bands" rather than
    // ".bands".
    static std::string Join(const std::string& place, const std::string& key) {
        return place.empty() ? std::string(key) : place + "." + key;
    }
    // For example, At("subsystems", 2) gives "subsystems[2]".
    static std::string At(const std::string& place, std::size_t i) {
        return place + "[" + std::to_string(i) + "]";
    }

    /// Position of the subsystem `name`, or -1.
    int Find(const std::string& name) const {
        // Looks the name up in m_index, which ReadSubsystems fills. Before that section is read,
        // every name is unknown.
        const auto it = m_index.find(name);
        return it == m_index.end() ? -1 : it->second;
    }
    // Turns a JSON value into a subsystem position. The value must be a string, must contain no
    // NUL and must name a subsystem already read from the subsystems section.
    int Name(const json& value, const std::string& place) const {
        if (!value.is_string())
            Fail(place, "expected a subsystem name");
        const std::string& name = value.get_ref<const std::string&>();
        NoNul(name, place);
        const int i = Find(name);
        if (i < 0)
            Fail(place, "unknown subsystem " + Quoted(name));
        return i;
    }
    /// Names travel into the project file as C strings: a NUL would cut
    /// them there, so that two names become one.
    static void NoNul(const std::string& name, const std::string& place) {
        if (name.find('\0') != std::string::npos)
            Fail(place, "a name cannot contain the character U+0000");
    }
    // Keeps the order given. A repeated name fails at its second occurrence: ["A","B","A"] under
    // targets fails at "targets[2]". An empty array is accepted.
    std::vector<int> Names(const json& parent, const char* key, const std::string& place) const {
        const json& a = Array(parent, key, place);
        std::vector<int> out;
        std::set<int> seen;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int s = Name(a[i], At(Join(place, key), i));
            if (!seen.insert(s).second)
                Fail(At(Join(place, key), i),
                     "subsystem " + Quoted(m_p.subsystems[s].name) + " is listed twice");
            out.push_back(s);
        }
        return out;
    }
    /// One value per band; `positive` refuses values at or below 0, else
    /// only negative ones.
    std::vector<double> PerBand(const json& value, const std::string& place, bool positive,
                                bool undefinedAllowed = false) const {
        // The length must equal m_bandCount, which ReadBands sets, so the bands must be read
        // before any per-band array.
        if (!value.is_array())
            Fail(place, "expected an array of one value per band");
        if (value.size() != m_bandCount)
            Fail(place, std::to_string(value.size()) + " values, expected " +
                            std::to_string(m_bandCount) + " (one per band)");
        std::vector<double> out;
        for (std::size_t b = 0; b < value.size(); ++b) {
            // With undefinedAllowed set, a JSON null becomes NaN so that the band keeps its slot.
            // Without it, null fails as not a number.
            if (undefinedAllowed && value[b].is_null()) {
                out.push_back(std::numeric_limits<double>::quiet_NaN());
                continue;
            }
            const double v = Number(value[b], At(place, b));
            // With positive set, 0 fails and 0.001 passes. Otherwise 0 passes and -1 fails.
            if (positive ? !(v > 0) : v < 0)
                Fail(At(place, b),
                     positive ? "expected a value above 0" : "expected a value of 0 or more");
            out.push_back(v);
        }
        return out;
    }

    // Checks the top-level keys before any content, then reads the sections in a fixed order
    // because later sections depend on earlier ones. The bands fix the band count for every
    // per-band array, and the subsystems fill the name index used by junctions, targets, inputs,
    // the model and the experiments.
    void Read(const json& doc) {
        if (!doc.is_object())
            Fail("(document)", "expected an object");
        OnlyKeys(doc, "(document)",
                 {"format", "version", "bands", "subsystems", "junctions", "targets", "mainTarget",
                  "inputs", "model", "experiments"});
        // The place "" joins to a bare "format". The text must match exactly.
        if (String(doc, "format", "") != "vibrix-project")
            Fail("format", "expected \"vibrix-project\"");
        // A minimum of 0 already refuses negative versions; anything other than 1 then fails here.
        if (Integer(doc, "version", "", 0) != 1)
            Fail("version", "expected 1");
        ReadBands(Object(doc, "bands", ""));
        ReadSubsystems(Array(doc, "subsystems", ""));
        ReadJunctions(Array(doc, "junctions", ""));
        m_p.targets = Names(doc, "targets", "");
        // The main target is a single name and not an array, so it is read with Name rather than
        // Names.
        const auto main = doc.find("mainTarget");
        if (main == doc.end())
            Fail("mainTarget", "missing");
        m_p.mainTarget = Name(*main, "mainTarget");
        const json& inputs = Object(doc, "inputs", "");
        // The same four keys as kInputKeys. Names then requires each of them, so all four input
        // lists must be present even when empty.
        OnlyKeys(inputs, "inputs", {"front", "rear", "center", "sensor"});
        for (int k = 0; k < 4; ++k)
            m_p.inputs[k] = Names(inputs, kInputKeys[k], "inputs");
        // The model section is optional. When it is absent, Project::model stays unset, which
        // WriteJson, BuildTree and Summary test for.
        if (const auto model = doc.find("model"); model != doc.end()) {
            if (!model->is_object())
                Fail("model", "expected an object");
            ReadModel(*model);
        }
        // Experiments come last because they need both the subsystem names and the band count.
        ReadExperiments(Array(doc, "experiments", ""));
    }

private:
    // User bands need a non-empty, strictly ascending list of positive centres, and start and end
    // are copied from its ends. Octave types need start and end to be exact table centres. The
    // band count is taken last from BandCentres, so every band type reaches it by the same path.
    void ReadBands(const json& b) {
        const std::string type = String(b, "type", "bands");
        if (type == "user") {
            OnlyKeys(b, "bands", {"type", "centres"});
            m_p.bands.type = BandType::user;
            const json& c = Array(b, "centres", "bands");
            if (c.empty())
                Fail("bands.centres", "expected at least one band");
            for (std::size_t i = 0; i < c.size(); ++i) {
                const double f = Number(c[i], At("bands.centres", i));
                // The centres must rise strictly: [100, 100] fails at index 1, while [100, 125]
                // passes.
                if (!(f > 0) || (i > 0 && !(f > m_p.bands.centres.back())))
                    Fail(At("bands.centres", i), "centres must be above 0 and ascending");
                m_p.bands.centres.push_back(f);
            }
            m_p.bands.start = m_p.bands.centres.front();
            m_p.bands.end = m_p.bands.centres.back();
        } else if (type == "one-third-octave" || type == "octave") {
            OnlyKeys(b, "bands", {"type", "start", "end"});
            m_p.bands.type = type == "octave" ? BandType::octave : BandType::thirdOctave;
            m_p.bands.start = Number(b, "start", "bands");
            m_p.bands.end = Number(b, "end", "bands");
            // Whatever makes TableCentres return nothing is reported under this one message, at
            // the place "bands".
            if (!(m_p.bands.start > 0) ||
                TableCentres(m_p.bands.type, m_p.bands.start, m_p.bands.end).empty())
                Fail("bands",
                     "start and end must be nominal " + type + " centres, start not above end");
        } else {
            Fail("bands.type", "expected \"one-third-octave\", \"octave\" or \"user\"");
        }
        // From here on, PerBand and the velocity checks compare lengths against this count.
        m_bandCount = m_p.BandCentres().size();
    }

    // A subsystem's position in the array becomes its index everywhere. Each name must be
    // non-empty, free of NUL and unique. The kind decides whether the size key is "volume" or
    // "mass".
    void ReadSubsystems(const json& a) {
        if (a.empty())
            Fail("subsystems", "expected at least one subsystem");
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string at = At("subsystems", i);
            if (!a[i].is_object())
                Fail(at, "expected an object");
            Subsystem s;
            s.name = String(a[i], "name", at);
            if (s.name.empty())
                Fail(at + ".name", "expected a name");
            NoNul(s.name, at + ".name");
            // The index entry is added before the push, and int(i) still equals the subsystem's
            // position in m_p.subsystems, because every pass either pushes or throws.
            if (!m_index.emplace(s.name, int(i)).second)
                Fail(at + ".name", "subsystem " + Quoted(s.name) + " is named twice");
            const std::string kind = String(a[i], "kind", at);
            if (kind != "structure" && kind != "cavity")
                Fail(at + ".kind", "expected \"structure\" or \"cavity\"");
            s.cavity = kind == "cavity";
            // The allowed keys depend on the kind: a structure carrying "volume" fails as an
            // unknown key. The kind is read before OnlyKeys runs, so a missing kind is reported as
            // missing.
            const char* key = s.cavity ? "volume" : "mass";
            OnlyKeys(a[i], at, {"name", "kind", key});
            s.size = Number(a[i], key, at);
            if (!(s.size > 0))
                Fail(Join(at, key), "expected a value above 0");
            m_p.subsystems.push_back(s);
        }
    }

    // A junction is an unordered pair: ["A","B"] followed by ["B","A"] fails as given twice. The
    // pairs are kept in the order and orientation given. An empty junction list is accepted.
    void ReadJunctions(const json& a) {
        std::set<std::pair<int, int>> seen;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string at = At("junctions", i);
            if (!a[i].is_array() || a[i].size() != 2)
                Fail(at, "expected a pair of subsystem names");
            const int x = Name(a[i][0], at);
            const int y = Name(a[i][1], at);
            if (x == y)
                Fail(at, "a subsystem cannot be joined to itself");
            // Stores the pair normalised as (lower, higher), so both orientations map to one
            // entry.
            if (!seen.emplace(std::min(x, y), std::max(x, y)).second)
                Fail(at, "junction of " + Quoted(m_p.subsystems[x].name) + " and " +
                             Quoted(m_p.subsystems[y].name) + " is given twice");
            m_p.junctions.emplace_back(x, y);
        }
    }

    // Damping loss factors and modal densities are sized to the subsystem count. A subsystem left
    // out of a map keeps an empty vector, which WriteJson and BuildTree treat as "no values".
    void ReadModel(const json& m) {
        OnlyKeys(m, "model", {"dampingLossFactor", "modalDensity", "couplingLossFactor"});
        SeaModel sea;
        sea.dampingLossFactor.resize(m_p.subsystems.size());
        sea.modalDensity.resize(m_p.subsystems.size());
        // One loop serves both maps by writing through a pointer to the target vector.
        for (auto [key, target] : {std::pair{"dampingLossFactor", &sea.dampingLossFactor},
                                   std::pair{"modalDensity", &sea.modalDensity}}) {
            const auto it = m.find(key);
            if (it == m.end())
                continue;
            const std::string at = Join("model", key);
            if (!it->is_object())
                Fail(at, "expected an object of subsystem names");
            for (auto e = it->begin(); e != it->end(); ++e) {
                // The map keys are subsystem names and are looked up directly in the name index.
                const int s = Find(e.key());
                if (s < 0)
                    Fail(at, "unknown subsystem " + Quoted(e.key()));
                (*target)[s] = PerBand(e.value(), at + "." + e.key(), true);
            }
        }
        // Coupling loss factors are directed: from A to B and from B to A are separate entries, so
        // seen holds ordered pairs. Values of 0 are allowed.
        if (const auto it = m.find("couplingLossFactor"); it != m.end()) {
            std::set<std::pair<int, int>> seen;
            if (!it->is_array())
                Fail("model.couplingLossFactor", "expected an array");
            for (std::size_t i = 0; i < it->size(); ++i) {
                const std::string at = At("model.couplingLossFactor", i);
                const json& e = (*it)[i];
                if (!e.is_object())
                    Fail(at, "expected an object");
                OnlyKeys(e, at, {"from", "to", "values"});
                CouplingLossFactor clf;
                // A missing from or to is passed on as JSON null, so Name reports "expected a
                // subsystem name" at the ".from" or ".to" place.
                clf.from = Name(e.contains("from") ? e["from"] : json(), at + ".from");
                clf.to = Name(e.contains("to") ? e["to"] : json(), at + ".to");
                if (clf.from == clf.to)
                    Fail(at, "from and to must differ");
                if (!seen.emplace(clf.from, clf.to).second)
                    Fail(at, "given twice");
                // The values must be present as an array, and PerBand then checks its length
                // against the band count.
                clf.values = PerBand(Array(e, "values", at), at + ".values", false);
                sea.couplingLossFactor.push_back(std::move(clf));
            }
        }
        m_p.model = std::move(sea);
    }

    // An experiment is identified by excited subsystem, response subsystem and number, so one pair
    // may be measured several times under different numbers.
    void ReadExperiments(const json& a) {
        std::set<std::tuple<int, int, int>> seen;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string at = At("experiments", i);
            const json& e = a[i];
            if (!e.is_object())
                Fail(at, "expected an object");
            OnlyKeys(
                e, at,
                {"excited", "response", "number", "points", "energy", "energyRatio", "velocity"});
            Experiment x;
            x.excited = Name(e.contains("excited") ? e["excited"] : json(), at + ".excited");
            x.response = Name(e.contains("response") ? e["response"] : json(), at + ".response");
            if (x.excited == x.response)
                Fail(at, "excited and response must differ");
            x.number = Integer(e, "number", at, 1);
            if (!seen.emplace(x.excited, x.response, x.number).second)
                Fail(at, "experiment " + std::to_string(x.number) + " of " +
                             Quoted(m_p.subsystems[x.excited].name) + " to " +
                             Quoted(m_p.subsystems[x.response].name) + " is given twice");
            const json& points = Object(e, "points", at);
            OnlyKeys(points, at + ".points", {"excited", "response"});
            x.pointsExcited = Integer(points, "excited", at + ".points", 1);
            x.pointsResponse = Integer(points, "response", at + ".points", 1);
            const json& energy = Object(e, "energy", at);
            OnlyKeys(energy, at + ".energy", {"excited", "response"});
            // The excited energy must be above 0 in every band because it divides the ratio
            // computed below. The response energy may be 0.
            x.energyExcited =
                PerBand(Array(energy, "excited", at + ".energy"), at + ".energy.excited", true);
            x.energyResponse =
                PerBand(Array(energy, "response", at + ".energy"), at + ".energy.response", false);
            // A given ratio is used as it stands, including null bands. Without one, the ratio is
            // derived from the energies.
            if (const auto r = e.find("energyRatio"); r != e.end()) {
                // null: a band a client wrote as undefined (no points to average).
                x.energyRatio = PerBand(*r, at + ".energyRatio", false, true);
            } else {
                for (std::size_t b = 0; b < m_bandCount; ++b) {
                    // For example, an excited energy of 2.0 and a response energy of 0.5 give
                    // 0.25. A quotient that overflows, such as 1e300 / 1e-300, is infinite and
                    // fails at the response band.
                    const double ratio = x.energyResponse[b] / x.energyExcited[b];
                    if (!std::isfinite(ratio))
                        Fail(At(at + ".energy.response", b),
                             "the energy ratio to the excited energy is out of range");
                    x.energyRatio.push_back(ratio);
                }
            }
            const json& v = Array(e, "velocity", at);
            const std::string vat = at + ".velocity";
            if (v.size() != m_bandCount)
                Fail(vat, std::to_string(v.size()) + " bands, expected " +
                              std::to_string(m_bandCount) + " (one per band)");
            // Each band holds a matrix with one row per excited point. Each row lists the excited
            // points first, then the response points. With 2 excited and 3 response points, each
            // band has 2 rows of 5 values, in the same order as the point tables in BuildTree.
            const std::size_t rows = std::size_t(x.pointsExcited);
            const std::size_t cols = rows + std::size_t(x.pointsResponse);
            for (std::size_t b = 0; b < v.size(); ++b) {
                const std::string bat = At(vat, b);
                if (!v[b].is_array())
                    Fail(bat, "expected an array of rows");
                if (v[b].size() != rows)
                    Fail(bat, std::to_string(v[b].size()) + " rows, expected " +
                                  std::to_string(rows) + " (points.excited)");
                std::vector<std::vector<double>> band;
                for (std::size_t r = 0; r < rows; ++r) {
                    const std::string rat = At(bat, r);
                    if (!v[b][r].is_array())
                        Fail(rat, "expected an array of values");
                    if (v[b][r].size() != cols)
                        Fail(rat, std::to_string(v[b][r].size()) + " values, expected " +
                                      std::to_string(cols) + " (points.excited + points.response)");
                    std::vector<double> row;
                    for (std::size_t c = 0; c < cols; ++c)
                        row.push_back(Number(v[b][r][c], At(rat, c)));
                    band.push_back(std::move(row));
                }
                x.velocity.push_back(std::move(band));
            }
            m_p.experiments.push_back(std::move(x));
        }
    }

    // The project being filled; it belongs to the caller of Read.
    Project& m_p;
    // Stays zero until ReadBands sets it.
    std::size_t m_bandCount = 0;
    std::unordered_map<std::string, int> m_index; ///< subsystem name -> position
};

// nlohmann's dump writes NaN as null, so an undefined energy-ratio band comes out as null, which
// ReadExperiments accepts on reading.
json NumberArray(const std::vector<double>& v) {
    json a = json::array();
    for (double x : v)
        a.push_back(x);
    return a;
}

// ---- Tree ---------------------------------------------------------------

template <class T, class... Args> T* Child(CMElement* parent, Args&&... args) {
    // The new element is handed to parent with AddChild and is never deleted here. The raw pointer
    // returned only serves to fill it in.
    auto* child = new T(std::forward<Args>(args)...);
    parent->AddChild(child);
    return child;
}

// Appends "name:1" through "name:count" and returns the same table, so calls can be nested:
// PointTable("B", 3, PointTable("A", 2, t)) gives A:1, A:2, B:1, B:2, B:3.
CQoSubsystemTable* PointTable(const std::string& name, int count, CQoSubsystemTable* into) {
    for (int i = 1; i <= count; ++i)
        into->Add((name + ":" + std::to_string(i)).c_str());
    return into;
}

// Builds a child with the given name and id that holds one element per listed subsystem, named
// after it and carrying its position as id. ReadNames later maps these elements back by name.
CMElement* NameList(CMElement* parent, const char* name, int id, const Project& p,
                    const std::vector<int>& items) {
    auto* list = Child<CMElement>(parent, name, parent, id);
    for (int s : items)
        Child<CMElement>(list, p.subsystems[s].name.c_str(), list, s);
    return list;
}

// Tree and archive problems get this prefix, which sets them apart from the place-based JSON
// messages.
[[noreturn]] void Bad(const std::string& what) {
    throw ProjectError("not a Vibrix project: " + what);
}

/// A value every project must have as a finite number (an archive is
/// hostile input: NaN and infinities would travel on into the checks and
/// make the JSON form of the project unreadable).
double Finite(double v, const char* what) {
    // Returns v unchanged when it is finite. Otherwise it fails, naming the value by what.
    if (!std::isfinite(v))
        Bad(std::string(what) + " is not a finite number");
    return v;
}

// A null parent gives the same "no ..." failure as a missing child or a child of another class, so
// chained lookups need no null checks between steps.
template <class T> T* Need(const CMElement* parent, int id, const char* what) {
    auto* child = dynamic_cast<T*>(parent ? parent->FindOneChild(id) : nullptr);
    if (!child)
        Bad(std::string("no ") + what);
    return child;
}

// Maps each child of list to a subsystem position through IndexOf on its name. The ids of the
// children are not consulted.
std::vector<int> ReadNames(const Project& p, const CMElement* list, const char* what) {
    std::vector<int> out;
    for (int i = 0; i < list->GetChildCount(); ++i) {
        const int s = p.IndexOf(list->GetChild(i)->GetName().str());
        if (s < 0)
            Bad(std::string(what) + " names an unknown subsystem");
        out.push_back(s);
    }
    return out;
}

} // namespace

// For built-in types, each call builds a probe data set, so BuildTree and Summary call this once
// and keep the vector.
std::vector<double> Project::BandCentres() const {
    if (bands.type == BandType::user)
        return bands.centres;
    return TableCentres(bands.type, bands.start, bands.end);
}

// Linear search that returns the first match, or -1 if none. ReadTree relies on it, because the
// Reader's hash index exists only while JSON is being read.
int Project::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < subsystems.size(); ++i)
        if (subsystems[i].name == name)
            return int(i);
    return -1;
}

// The order of the arguments does not matter: IsJunction(a, b) always equals IsJunction(b, a).
bool Project::IsJunction(int a, int b) const {
    for (const auto& [x, y] : junctions)
        if ((x == a && y == b) || (x == b && y == a))
            return true;
    return false;
}

// Parse errors from the bounded parser carry a path of steps. These are joined into the same place
// form as Reader's messages, for example the steps experiments, 0, velocity give
// "experiments[0].velocity".
Project ReadJson(const std::string& text) {
    json doc;
    try {
        doc = AfxParseBoundedJson<json>(text);
    } catch (const CJsonInputError& e) {
        std::string place;
        for (const CJsonStep& step : e.place)
            place = step.isIndex ? Reader::At(place, step.index)
                                 : Reader::Join(place, step.key.c_str());
        throw ProjectError((place.empty() ? "(document)" : place) + ": " + e.reason);
    }
    // Reader works on p in place, and p is returned only when Read has not thrown, so a partly
    // filled project never leaves this function.
    Project p;
    Reader(p).Read(doc);
    return p;
}

// Builds the document with ordered_json, which keeps insertion order, so the keys appear in the
// same order as the checks in Reader::Read.
std::string WriteJson(const Project& p) {
    json doc;
    doc["format"] = "vibrix-project";
    doc["version"] = 1;
    json bands;
    // User bands write their centres. Built-in types write only their limits, and the reader
    // recomputes the centres from them.
    if (p.bands.type == BandType::user) {
        bands["type"] = "user";
        bands["centres"] = NumberArray(p.bands.centres);
    } else {
        bands["type"] = p.bands.type == BandType::octave ? "octave" : "one-third-octave";
        bands["start"] = p.bands.start;
        bands["end"] = p.bands.end;
    }
    doc["bands"] = bands;
    json subs = json::array();
    for (const auto& s : p.subsystems) {
        json o;
        o["name"] = s.name;
        o["kind"] = s.cavity ? "cavity" : "structure";
        // Only the size key that matches the kind is written, since ReadSubsystems allows only
        // that one.
        o[s.cavity ? "volume" : "mass"] = s.size;
        subs.push_back(o);
    }
    doc["subsystems"] = subs;
    json junctions = json::array();
    for (const auto& [a, b] : p.junctions)
        junctions.push_back(json::array({p.subsystems[a].name, p.subsystems[b].name}));
    doc["junctions"] = junctions;
    // Turns a list of positions back into a JSON array of names.
    auto names = [&](const std::vector<int>& list) {
        json a = json::array();
        for (int s : list)
            a.push_back(p.subsystems[s].name);
        return a;
    };
    doc["targets"] = names(p.targets);
    doc["mainTarget"] = p.subsystems[p.mainTarget].name;
    json inputs;
    for (int k = 0; k < 4; ++k)
        inputs[kInputKeys[k]] = names(p.inputs[k]);
    doc["inputs"] = inputs;
    // The model is written only when present. A subsystem with an empty vector is left out of that
    // map, and ReadModel reads it back as empty.
    if (p.model) {
        json model;
        json dlf = json::object(), n = json::object();
        for (std::size_t s = 0; s < p.subsystems.size(); ++s) {
            if (!p.model->dampingLossFactor[s].empty())
                dlf[p.subsystems[s].name] = NumberArray(p.model->dampingLossFactor[s]);
            if (!p.model->modalDensity[s].empty())
                n[p.subsystems[s].name] = NumberArray(p.model->modalDensity[s]);
        }
        model["dampingLossFactor"] = dlf;
        model["modalDensity"] = n;
        json clf = json::array();
        for (const auto& c : p.model->couplingLossFactor) {
            json o;
            o["from"] = p.subsystems[c.from].name;
            o["to"] = p.subsystems[c.to].name;
            o["values"] = NumberArray(c.values);
            clf.push_back(o);
        }
        model["couplingLossFactor"] = clf;
        doc["model"] = model;
    }
    json experiments = json::array();
    for (const auto& x : p.experiments) {
        json o;
        o["excited"] = p.subsystems[x.excited].name;
        o["response"] = p.subsystems[x.response].name;
        o["number"] = x.number;
        o["points"] = {{"excited", x.pointsExcited}, {"response", x.pointsResponse}};
        o["energy"] = {{"excited", NumberArray(x.energyExcited)},
                       {"response", NumberArray(x.energyResponse)}};
        // The ratio is always written, even when it was derived on reading, so a file written here
        // always carries explicit ratios.
        o["energyRatio"] = NumberArray(x.energyRatio);
        json v = json::array();
        for (const auto& band : x.velocity) {
            json rows = json::array();
            for (const auto& row : band)
                rows.push_back(NumberArray(row));
            v.push_back(rows);
        }
        o["velocity"] = v;
        experiments.push_back(o);
    }
    doc["experiments"] = experiments;
    // dump(1) indents each level by one space. The text ends with a newline.
    return doc.dump(1) + "\n";
}

// Lays the project out as a root holding a model data set (subsystem table, kinds, masses,
// volumes, junction list and optional SEA functions), name lists for the targets, main target and
// inputs, and a DAQ data set with one entry per excited subsystem and one child per measured pair.
// Serial numbers and creation times are fixed values, so they do not depend on when the tree is
// built.
std::unique_ptr<CMElement> BuildTree(const Project& p) {
    const std::vector<double> centres = p.BandCentres();
    const unsigned bandCount = unsigned(centres.size());
    auto root = std::make_unique<CMElement>("Vibrix Project", nullptr, tree::kRoot);

    auto* model = Child<CQoData>(root.get(), "Model", root.get(), tree::kModel);
    ApplyBands(*model, p.bands);
    model->SetSerialNumber(1);
    model->SetCreationTime(CTime(0));
    // The table follows the order of p.subsystems, so table index s is subsystem s.
    CQoSubsystemTable* names = model->GetSubsystemTable();
    for (const auto& s : p.subsystems)
        names->Add(s.name.c_str());
    const unsigned n = unsigned(p.subsystems.size());
    // Each of these three functions holds one value per subsystem. Kind is 1 for a cavity and 0
    // for a structure, and each subsystem's size is written only into the function that matches
    // its kind.
    auto* kind = Child<CQoVecFunc>(model, "Kind", names, 1, model, tree::kKind);
    auto* mass = Child<CQoVecFunc>(model, "PlateMass", names, 1, model, tree::kMass);
    auto* volume = Child<CQoVecFunc>(model, "CavityVolume", names, 1, model, tree::kVolume);
    for (unsigned s = 0; s < n; ++s) {
        kind->DataValue(0, s) = p.subsystems[s].cavity ? 1.0 : 0.0;
        (p.subsystems[s].cavity ? volume : mass)->DataValue(0, s) = p.subsystems[s].size;
    }
    // One child per subsystem with junctions, its partners below it: the
    // size follows the junctions given, not the square of the subsystems.
    auto* joined = Child<CMElement>(model, "Junctions", model, tree::kJunctions);
    // Normalising each pair to (lower, higher) and sorting puts all junctions of one lower
    // subsystem next to each other. For example, (2,0), (0,1), (1,2) become (0,1), (0,2), (1,2),
    // giving child 0 with 1 and 2 below it, and child 1 with 2 below it.
    std::vector<std::pair<int, int>> pairs;
    for (const auto& [a, b] : p.junctions)
        pairs.emplace_back(std::min(a, b), std::max(a, b));
    std::sort(pairs.begin(), pairs.end());
    CMElement* first = nullptr;
    for (const auto& [a, b] : pairs) {
        // A new first-level child starts whenever the lower index changes. Its id is the subsystem
        // position, which TreeJunctions checks against the name.
        if (!first || first->GetID() != a)
            first = Child<CMElement>(joined, p.subsystems[a].name.c_str(), joined, a);
        Child<CMElement>(first, p.subsystems[b].name.c_str(), first, b);
    }
    if (p.model) {
        // ModalDensity holds one value per subsystem and band. LossFactors holds a
        // subsystem-by-subsystem matrix per band, with damping on the diagonal and coupling
        // from→to off it; ReadTree splits it the same way.
        auto* density =
            Child<CQoVecFunc>(model, "ModalDensity", names, bandCount, model, tree::kModalDensity);
        auto* eta = Child<CQoMatFunc>(model, "LossFactors", names, names, bandCount, model,
                                      tree::kLossFactors);
        for (unsigned b = 0; b < bandCount; ++b) {
            // Each band's index is its centre frequency.
            density->DataIndex(b) = eta->DataIndex(b) = centres[b];
            for (unsigned s = 0; s < n; ++s) {
                // Subsystems without values are not written. ReadTree later reads a row that is
                // zero in every band as absent.
                if (!p.model->modalDensity[s].empty())
                    density->DataValue(b, s) = p.model->modalDensity[s][b];
                if (!p.model->dampingLossFactor[s].empty())
                    eta->DataValue(b, s, s) = p.model->dampingLossFactor[s][b];
            }
            for (const auto& c : p.model->couplingLossFactor)
                eta->DataValue(b, unsigned(c.from), unsigned(c.to)) = c.values[b];
        }
    }

    // The main target is stored as a list of one name so that NameList and ReadNames serve it as
    // well.
    NameList(root.get(), "Targets", tree::kTargets, p, p.targets);
    NameList(root.get(), "MainTarget", tree::kMainTarget, p, {p.mainTarget});
    auto* inputs = Child<CMElement>(root.get(), "Inputs", root.get(), tree::kInputs);
    // Input list k gets id k, which ReadTree looks up with Need.
    for (int k = 0; k < 4; ++k)
        NameList(inputs, kInputNames[k], k, p, p.inputs[k]);

    // The DAQ data set gets the same bands and subsystem table as the model.
    auto* daq = Child<CQoData>(root.get(), "DAQData", root.get(), tree::kDaqData);
    ApplyBands(*daq, p.bands);
    daq->SetSerialNumber(2);
    daq->SetCreationTime(CTime(0));
    for (const auto& s : p.subsystems)
        daq->GetSubsystemTable()->Add(s.name.c_str());
    // Maps each excited subsystem to its "[name]" element. operator[] inserts a null pointer on
    // first use, which triggers the creation below.
    std::map<int, CMElement*> entries;
    for (const auto& x : p.experiments) {
        CMElement*& entry = entries[x.excited];
        const std::string a = p.subsystems[x.excited].name;
        const std::string b = p.subsystems[x.response].name;
        if (!entry)
            entry = Child<CMElement>(daq, ("[" + a + "]").c_str(), daq, x.excited);
        // The pair is named after the response and carries the experiment number as id, so
        // repeated measurements of one pair are siblings with the same name.
        auto* pair = Child<CMElement>(entry, b.c_str(), entry, x.number);
        // Energy's two-name table gives column 0 for the excited subsystem and column 1 for the
        // response. EnergyRatio has one column, named after the response.
        auto* energyTable = new CQoSubsystemTable;
        energyTable->Add(a.c_str());
        energyTable->Add(b.c_str());
        auto* energy =
            Child<CQoUnfixVecFunc>(pair, "Energy", energyTable, bandCount, pair, tree::kEnergy);
        auto* ratioTable = new CQoSubsystemTable;
        ratioTable->Add(b.c_str());
        auto* ratio = Child<CQoUnfixVecFunc>(pair, "EnergyRatio", ratioTable, bandCount, pair,
                                             tree::kEnergyRatio);
        // The rows are the excited points. The columns list the excited points and then the
        // response points, matching the JSON row layout.
        auto* rows = PointTable(a, x.pointsExcited, new CQoSubsystemTable);
        auto* cols =
            PointTable(b, x.pointsResponse, PointTable(a, x.pointsExcited, new CQoSubsystemTable));
        auto* velocity =
            Child<CQoUnfixMatFunc>(pair, "Velocity", cols, rows, bandCount, pair, tree::kVelocity);
        for (unsigned band = 0; band < bandCount; ++band) {
            energy->DataIndex(band) = ratio->DataIndex(band) = velocity->DataIndex(band) =
                centres[band];
            energy->DataValue(band, 0) = x.energyExcited[band];
            energy->DataValue(band, 1) = x.energyResponse[band];
            ratio->DataValue(band, 0) = x.energyRatio[band];
            for (int r = 0; r < x.pointsExcited; ++r)
                for (int c = 0; c < x.pointsExcited + x.pointsResponse; ++c)
                    velocity->DataValue(band, unsigned(r), unsigned(c)) = x.velocity[band][r][c];
        }
    }
    return root;
}

// Reads a tree back into a project, checking ids, classes, sizes and finiteness as it goes. With
// transferValues false, every velocity value is still checked but none is copied, so each
// experiment's velocity stays empty.
Project ReadTree(const CMElement& root, bool transferValues) {
    if (root.GetID() != tree::kRoot)
        Bad("the root element has another id");
    Project p;
    const auto* model = Need<CQoData>(&root, tree::kModel, "model data set");
    // The stored integer is cast to a band type and must be one of the three known types.
    p.bands.type = BandType(model->GetFreqDomainType());
    if (p.bands.type != BandType::user && p.bands.type != BandType::octave &&
        p.bands.type != BandType::thirdOctave)
        Bad("unknown band type");
    p.bands.start = model->GetStartFreq();
    p.bands.end = model->GetEndFreq();
    // User centres are read from the data set's frequency list. For built-in types only start and
    // end are kept, and BandCentres recomputes the centres.
    if (p.bands.type == BandType::user)
        for (int b = 0; b < model->GetFreqCount(); ++b)
            p.bands.centres.push_back(model->GetFreq(unsigned(b)));
    const unsigned bandCount = unsigned(model->GetFreqCount());
    if (bandCount == 0)
        Bad("no bands");
    // Each centre must be finite and above 0. The first centre that fails stops the read.
    for (unsigned b = 0; b < bandCount; ++b)
        if (!(Finite(model->GetFreq(b), "a band centre") > 0))
            Bad("a band centre is not above 0 Hz");
    const unsigned n = unsigned(model->GetSubsystemCount());
    const auto* kind = Need<CQoVecFunc>(model, tree::kKind, "subsystem kinds");
    const auto* mass = Need<CQoVecFunc>(model, tree::kMass, "plate masses");
    const auto* volume = Need<CQoVecFunc>(model, tree::kVolume, "cavity volumes");
    // Each property function must hold exactly one data row, which is checked through the common
    // base class.
    for (const CQoFuncElement* f :
         {static_cast<const CQoFuncElement*>(kind), static_cast<const CQoFuncElement*>(mass),
          static_cast<const CQoFuncElement*>(volume)})
        if (f->GetDataCount() != 1)
            Bad("a subsystem property is not one value");
    if (kind->GetSubsystemCount() != n || mass->GetSubsystemCount() != n ||
        volume->GetSubsystemCount() != n)
        Bad("subsystem properties of another size");
    for (unsigned s = 0; s < n; ++s) {
        Subsystem sub;
        sub.name = model->GetSubsystem(s).str();
        // Any nonzero kind reads as a cavity, which matches the 1 and 0 that BuildTree writes.
        sub.cavity = kind->DataValue(0, s) != 0.0;
        sub.size = Finite((sub.cavity ? volume : mass)->DataValue(0, s), "a subsystem's size");
        p.subsystems.push_back(sub);
    }
    // TreeJunctions also accepts the older matrix layout.
    p.junctions = TreeJunctions(*model);
    // The SEA parameters are read only when both functions are present with the expected classes.
    // Otherwise the project gets no model.
    const auto* density = dynamic_cast<const CQoVecFunc*>(model->FindOneChild(tree::kModalDensity));
    const auto* eta = dynamic_cast<const CQoMatFunc*>(model->FindOneChild(tree::kLossFactors));
    if (density && eta) {
        if (density->GetDataCount() != bandCount || eta->GetDataCount() != bandCount ||
            density->GetSubsystemCount() != n || eta->GetRowSubsystemCount() != n ||
            eta->GetColSubsystemCount() != n)
            Bad("SEA parameters of another size");
        SeaModel sea;
        sea.dampingLossFactor.resize(n);
        sea.modalDensity.resize(n);
        // A subsystem whose modal density, or damping, is zero in every band reads back as an
        // empty vector, the same as a subsystem left out of the JSON map.
        for (unsigned s = 0; s < n; ++s) {
            std::vector<double> d(bandCount), e(bandCount);
            bool anyD = false, anyE = false;
            for (unsigned b = 0; b < bandCount; ++b) {
                d[b] = Finite(density->DataValue(b, s), "a modal density");
                e[b] = Finite(eta->DataValue(b, s, s), "a damping loss factor");
                anyD = anyD || d[b] != 0.0;
                anyE = anyE || e[b] != 0.0;
            }
            if (anyD)
                sea.modalDensity[s] = d;
            if (anyE)
                sea.dampingLossFactor[s] = e;
        }
        // Every off-diagonal pair (i, j) with a nonzero value in any band becomes a directed
        // coupling entry. The entries come out ordered by i, then j.
        for (unsigned i = 0; i < n; ++i)
            for (unsigned j = 0; j < n; ++j) {
                if (i == j)
                    continue;
                CouplingLossFactor c{int(i), int(j), std::vector<double>(bandCount)};
                bool any = false;
                for (unsigned b = 0; b < bandCount; ++b) {
                    c.values[b] = Finite(eta->DataValue(b, i, j), "a coupling loss factor");
                    any = any || c.values[b] != 0.0;
                }
                if (any)
                    sea.couplingLossFactor.push_back(std::move(c));
            }
        p.model = std::move(sea);
    }
    p.targets =
        ReadNames(p, Need<CMElement>(&root, tree::kTargets, "target list"), "the target list");
    const auto main =
        ReadNames(p, Need<CMElement>(&root, tree::kMainTarget, "main target"), "the main target");
    // Exactly one main target is required.
    if (main.size() != 1)
        Bad("not one main target");
    p.mainTarget = main[0];
    const auto* inputs = Need<CMElement>(&root, tree::kInputs, "input lists");
    // The input lists are found by ids 0 to 3, in kInputKeys order.
    for (int k = 0; k < 4; ++k)
        p.inputs[k] = ReadNames(p, Need<CMElement>(inputs, k, "input list"), "an input list");

    const auto* daq = Need<CQoData>(&root, tree::kDaqData, "measured data");
    for (int e = 0; e < daq->GetChildCount(); ++e) {
        const CMElement* entry = daq->GetChild(e);
        const std::string entryName = entry->GetName().str();
        // Requiring at least three characters leaves at least one character of name inside the
        // brackets: "[A]" passes, "[]" fails.
        if (entryName.size() < 3 || entryName.front() != '[' || entryName.back() != ']')
            Bad("a measured-data entry is not named [subsystem]");
        const int a = p.IndexOf(entryName.substr(1, entryName.size() - 2));
        if (a < 0)
            Bad("a measured-data entry names an unknown subsystem");
        for (int k = 0; k < entry->GetChildCount(); ++k) {
            const CMElement* pair = entry->GetChild(k);
            Experiment x;
            x.excited = a;
            // The pair's name gives the response and its id gives the experiment number, with the
            // same rules as ReadExperiments: the response differs from the excited subsystem, and
            // the number is at least 1.
            x.response = p.IndexOf(pair->GetName().str());
            x.number = pair->GetID();
            if (x.response < 0 || x.response == a || x.number < 1)
                Bad("a measured pair names an unknown subsystem or experiment");
            const auto* energy = Need<CQoVecFunc>(pair, tree::kEnergy, "pair energy");
            const auto* ratio = Need<CQoVecFunc>(pair, tree::kEnergyRatio, "pair energy ratio");
            const auto* velocity = Need<CQoMatFunc>(pair, tree::kVelocity, "pair velocity");
            // The point counts come from the velocity tables: rows give the excited points, and
            // columns minus rows give the response points. For example, 2 rows and 5 columns mean
            // 3 response points.
            x.pointsExcited = int(velocity->GetRowSubsystemCount());
            x.pointsResponse = int(velocity->GetColSubsystemCount()) - x.pointsExcited;
            if (energy->GetDataCount() != bandCount || ratio->GetDataCount() != bandCount ||
                velocity->GetDataCount() != bandCount || energy->GetSubsystemCount() != 2 ||
                ratio->GetSubsystemCount() < 1 || x.pointsExcited < 1 || x.pointsResponse < 1)
                Bad("a measured pair of another size");
            for (unsigned b = 0; b < bandCount; ++b) {
                x.energyExcited.push_back(Finite(energy->DataValue(b, 0), "a measured energy"));
                x.energyResponse.push_back(Finite(energy->DataValue(b, 1), "a measured energy"));
                // NaN: a band a client wrote as undefined; an infinity is no ratio.
                const double er = ratio->DataValue(b, 0);
                if (std::isinf(er))
                    Bad("a measured energy ratio is infinite");
                x.energyRatio.push_back(er);
                // The band's matrix lies in one row-major block: checked in
                // one pass, and copied only when wanted (a check before
                // opening reads every value of the project once).
                const std::size_t columns =
                    std::size_t(x.pointsExcited) + std::size_t(x.pointsResponse);
                const double* values = velocity->GetMatrixData(b);
                const double* end = values + std::size_t(x.pointsExcited) * columns;
                // all_of scans the whole block. Only when it fails does find_if locate the first
                // non-finite value, so that Finite raises its usual message for it.
                if (!std::all_of(values, end, [](double v) { return std::isfinite(v); }))
                    Finite(*std::find_if(values, end, [](double v) { return !std::isfinite(v); }),
                           "a transfer value");
                // The check above still runs for every band. Without transferValues, only the
                // energies and ratios are kept.
                if (!transferValues)
                    continue;
                // Row r is copied from offset r·columns in the block.
                std::vector<std::vector<double>> band(std::size_t(x.pointsExcited));
                for (int r = 0; r < x.pointsExcited; ++r)
                    band[std::size_t(r)].assign(values + std::size_t(r) * columns,
                                                values + std::size_t(r + 1) * columns);
                x.velocity.push_back(std::move(band));
            }
            p.experiments.push_back(std::move(x));
        }
    }
    return p;
}

// Accepts two layouts. One is an n×n matrix with one data row, read from its upper triangle. The
// other is an element list as BuildTree writes it, where each id must be a valid position whose
// subsystem name equals the element name, and each unordered pair may appear only once. Other
// function elements are refused.
std::vector<std::pair<int, int>> TreeJunctions(const CQoData& model) {
    const CMElement* found = model.FindOneChild(tree::kJunctions);
    if (!found)
        Bad("no junctions");
    const unsigned n = unsigned(model.GetSubsystemCount());
    std::vector<std::pair<int, int>> junctions;
    if (const auto* dense = dynamic_cast<const CQoMatFunc*>(found)) {
        // Projects written before the junctions became a list: a matrix.
        if (dense->GetRowSubsystemCount() != n || dense->GetColSubsystemCount() != n ||
            dense->GetDataCount() != 1)
            Bad("junctions of another size");
        // Only entries with a below b are consulted, so a value stored only at (b, a) gives no
        // junction.
        for (unsigned a = 0; a < n; ++a)
            for (unsigned b = a + 1; b < n; ++b)
                if (dense->DataValue(0, a, b) != 0.0)
                    junctions.emplace_back(int(a), int(b));
        return junctions;
    }
    // A function element of another class is refused here rather than being read as a plain
    // element list.
    if (dynamic_cast<const CQoFuncElement*>(found))
        Bad("junctions of another kind");
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < found->GetChildCount(); ++i) {
        const CMElement* first = found->GetChild(i);
        for (int k = 0; k < first->GetChildCount(); ++k) {
            // a is the first-level subsystem and b the child below it. Each must be a valid
            // position, and the two must differ.
            const int a = first->GetID(), b = first->GetChild(k)->GetID();
            if (a < 0 || b < 0 || unsigned(a) >= n || unsigned(b) >= n || a == b ||
                model.GetSubsystem(unsigned(a)).str() != first->GetName().str() ||
                model.GetSubsystem(unsigned(b)).str() != first->GetChild(k)->GetName().str())
                Bad("a junction names an unknown subsystem");
            if (!seen.emplace(std::min(a, b), std::max(a, b)).second)
                Bad("a junction is given twice");
            junctions.emplace_back(a, b);
        }
    }
    return junctions;
}

// Reads exactly one object from the archive. It requires that no bytes follow the object and that
// the object is a CMElement. Other standard exceptions are rethrown as ProjectError naming the
// path.
std::unique_ptr<CMElement> LoadTree(const std::string& path) {
    // A FIFO would hold the open until a writer comes: refused first.
    if (const std::string problem = AfxFileReadProblem(path.c_str()); !problem.empty())
        throw ProjectError("cannot open " + path + ": " + problem);
    CFile file;
    CFileException openError;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary, &openError))
        throw ProjectError("cannot open " + path + ": " + openError.what());
    try {
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
        // The remaining byte count is taken before Close.
        const auto left = ar.GetBytesLeft();
        ar.Close();
        if (left > 0)
            throw ProjectError("cannot load " + path + ": bytes follow the project");
        // If the cast fails, the unique_ptr still holds the object and deletes it on the throw.
        auto* root = dynamic_cast<CMElement*>(object.get());
        if (!root)
            throw ProjectError("cannot load " + path + ": not a Vibrix project");
        // Releasing only after the cast moves ownership to the returned pointer without ever
        // leaving the object unowned.
        static_cast<void>(object.release()); // held by `root` from here
        return std::unique_ptr<CMElement>(root);
    } catch (const ProjectError&) {
        throw;
    } catch (const std::exception& e) {
        throw ProjectError("cannot load " + path + ": " + e.what());
    }
}

// The archive is written inside the callback given to AfxSaveFileSafely. Any standard exception on
// the way becomes a ProjectError naming the path.
void SaveTree(const CMElement& root, const std::string& path) {
    try {
        AfxSaveFileSafely(CString(path.c_str()), [&](CFile& file) {
            CArchive ar(&file, CArchive::store);
            try {
                ar.WriteObject(&root);
                ar.Close();
            } catch (...) {
                // When writing fails, Abort is called in place of Close, and the error is then
                // rethrown to the outer handler.
                ar.Abort();
                throw;
            }
        });
    } catch (const std::exception& e) {
        throw ProjectError("cannot save " + path + ": " + e.what());
    }
}

// Builds a short text with the band count and range, then the subsystem and junction counts and
// the main target, one line per subsystem with its size in kg or m3, and finally the measured
// pairs with the number of distinct excited subsystems. Each line goes through a 256-byte buffer,
// where snprintf cuts a longer line short.
std::string Summary(const Project& p) {
    const auto centres = p.BandCentres();
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "bands: %zu (%s, %g Hz to %g Hz)\n", centres.size(),
                  p.bands.type == BandType::user     ? "user"
                  : p.bands.type == BandType::octave ? "octave"
                                                     : "one-third-octave",
                  centres.empty() ? 0.0 : centres.front(), centres.empty() ? 0.0 : centres.back());
    out += line;
    std::snprintf(line, sizeof line, "subsystems: %zu, junctions: %zu, main target: %s\n",
                  p.subsystems.size(), p.junctions.size(),
                  p.mainTarget >= 0 ? p.subsystems[p.mainTarget].name.c_str() : "(none)");
    out += line;
    for (const auto& s : p.subsystems) {
        std::snprintf(line, sizeof line, "  %-16s %-9s %g %s\n", s.name.c_str(),
                      s.cavity ? "cavity" : "structure", s.size, s.cavity ? "m3" : "kg");
        out += line;
    }
    // The set counts each excited subsystem once: experiments A→B, A→C and B→A give 3 pairs and 2
    // excited subsystems.
    std::set<int> excited;
    for (const auto& x : p.experiments)
        excited.insert(x.excited);
    std::snprintf(line, sizeof line,
                  "pairs: %zu measured, %zu subsystems excited; SEA parameters: %s\n",
                  p.experiments.size(), excited.size(), p.model ? "yes" : "no");
    out += line;
    return out;
}

} // namespace vibrix
