// The sensor-placement check end to end: vibrix-host with a small generated
// vehicle, spreadsheet-server, and the saved workbook read back from its
// .xlsx file. Expected cells come from the test's own evaluation of the
// exported measurement data, not from the check's objects.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checker/checks/SensorCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettings.h"
#include "checker/host/HostProxies.h"
#include "checker/spreadsheet/ExcelDriver.h"
#include "checker/testsupport/WorkbookJson.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/core/CStringList.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// ---------------------------------------------------------------------------
// The saved workbook: sheet name -> (row, column) -> text.

using Cells = std::map<std::pair<int, int>, std::string>;

// Reads one archive member whole, in 64 KiB chunks. A member that cannot be opened gives an empty
// string, which pugixml then fails to parse, so a workbook without sharedStrings.xml simply has no
// shared strings. A negative read result ends the loop, and whatever was read so far is returned.
std::string ZipText(zip_t* z, const std::string& name) {
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    if (!f)
        return {};
    std::string text;
    char buf[65536];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;)
        text.append(buf, std::size_t(n));
    zip_fclose(f);
    return text;
}

// Turns an A1-style reference into a 1-based (row, column) pair. The letters count in base 26 with
// A = 1, so "AB12" gives column 1·26 + 2 = 28 and row atoi("12") = 12, that is {12, 28}. Only
// uppercase letters give correct columns.
std::pair<int, int> CellRef(const std::string& ref) {
    int col = 0;
    std::size_t i = 0;
    for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i)
        col = col * 26 + (ref[i] - 'A' + 1);
    return {std::atoi(ref.c_str() + i), col};
}

/// Every sheet's cells, and the order of the sheets.
std::map<std::string, Cells> ReadWorkbook(const std::string& path,
                                          std::vector<std::string>* order = nullptr) {
    // An archive that cannot be opened records a test failure and returns no sheets, so a later
    // book.at(...) on it throws instead of reading stale cells.
    std::map<std::string, Cells> book;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        ADD_FAILURE() << "cannot open " << path;
        return book;
    }
    // Each <si> may hold several rich-text runs, so every <t> below it is concatenated in order.
    // An entry's index in `shared` is the number a cell of type "s" stores in its <v>.
    std::vector<std::string> shared;
    pugi::xml_document sst;
    if (sst.load_string(ZipText(z, "xl/sharedStrings.xml").c_str()))
        for (pugi::xml_node si : sst.child("sst").children("si")) {
            std::string s;
            for (const pugi::xpath_node& t : si.select_nodes(".//t"))
                s += t.node().text().get();
            shared.push_back(s);
        }
    pugi::xml_document rels, wb;
    // workbook.xml names each sheet only by a relationship id; the .rels part maps that id to the
    // worksheet's part path, so both are needed to find a sheet's cells.
    rels.load_string(ZipText(z, "xl/_rels/workbook.xml.rels").c_str());
    wb.load_string(ZipText(z, "xl/workbook.xml").c_str());
    std::map<std::string, std::string> targets;
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
        targets[r.attribute("Id").value()] = r.attribute("Target").value();
    for (pugi::xml_node s : wb.child("workbook").child("sheets").children("sheet")) {
        const std::string name = s.attribute("name").value();
        if (order)
            order->push_back(name);
        std::string target = targets[s.attribute("r:id").value()];
        // A target starting with '/' is absolute inside the package, so the slash is dropped. Any
        // other target is relative to xl/, where workbook.xml lives.
        if (target.rfind('/', 0) == 0)
            target = target.substr(1);
        else
            target.insert(0, "xl/");
        pugi::xml_document sheet;
        sheet.load_string(ZipText(z, target).c_str());
        // book[name] creates the entry even for a sheet with no cells, so the map holds every
        // listed sheet and size comparisons count empty sheets too.
        Cells& cells = book[name];
        for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c")) {
                // Number and formula cells keep the text stored in <v> exactly as written. Shared
                // and inline strings are replaced by their text, and a cell without <v> reads as
                // an empty string.
                const std::string type = c.attribute("t").value();
                std::string v = c.child("v").text().get();
                if (type == "s")
                    v = shared.at(std::size_t(std::atoi(v.c_str())));
                else if (type == "inlineStr")
                    v = c.child("is").child("t").text().get();
                cells[CellRef(c.attribute("r").value())] = v;
            }
    }
    zip_close(z);
    return book;
}

// An absent cell and a cell holding empty text both read as "", so loops that scan down a column
// stop at the first cell missing from the map.
std::string At(const Cells& cells, int row, int col) {
    auto it = cells.find({row, col});
    return it == cells.end() ? std::string() : it->second;
}

// An empty cell records a failure but still returns strtod's 0, so the test goes on and reports
// every other mismatch as well.
double Num(const Cells& cells, int row, int col) {
    const std::string s = At(cells, row, col);
    EXPECT_FALSE(s.empty()) << "cell (" << row << ", " << col << ") is empty";
    return std::strtod(s.c_str(), nullptr);
}

// ---------------------------------------------------------------------------
// The measured data, from the project's JSON export.

struct Pair {
    // r excited points and q response points. In v[band][k] the columns 0..r−1 are the excited
    // points themselves and columns r..r+q−1 are the response points, which is how Ratio and
    // TargetEnergy index it.
    int r = 0, q = 0;
    std::vector<std::vector<std::vector<double>>> v; // [band][row][col]
    std::vector<double> responseEnergy, energyRatio;
};

// Subsystems of kind "structure" go into mass and all others into volume. pairs is keyed by
// (excited subsystem, response subsystem, experiment number).
struct Measured {
    int bands = 0;
    std::map<std::string, double> mass, volume;
    std::map<std::tuple<std::string, std::string, int>, Pair> pairs;

    // Returns null for a combination the export does not contain; callers that skip missing
    // experiments rely on this.
    const Pair* Find(const std::string& a, const std::string& b, int n) const {
        auto it = pairs.find({a, b, n});
        return it == pairs.end() ? nullptr : &it->second;
    }
};

// json::parse throws when the file is missing or malformed. bands is overwritten by every
// experiment, so it ends as the last one's band count and all experiments are taken to share it. A
// repeated key replaces the earlier pair.
Measured ReadExport(const std::string& path) {
    std::ifstream in(path);
    const json j = json::parse(in);
    Measured m;
    for (const auto& s : j["subsystems"]) {
        if (s["kind"] == "structure")
            m.mass[s["name"]] = s["mass"].get<double>();
        else
            m.volume[s["name"]] = s["volume"].get<double>();
    }
    for (const auto& x : j["experiments"]) {
        Pair p;
        p.r = x["points"]["excited"];
        p.q = x["points"]["response"];
        p.v = x["velocity"].get<std::vector<std::vector<std::vector<double>>>>();
        p.responseEnergy = x["energy"]["response"].get<std::vector<double>>();
        p.energyRatio = x["energyRatio"].get<std::vector<double>>();
        m.bands = int(p.v.size());
        m.pairs[{x["excited"], x["response"], x["number"]}] = std::move(p);
    }
    return m;
}

constexpr double kK = 7.024677481251312e-6;

// Zero maps to 0 dB instead of minus infinity, so bands with no energy still give a number:
// Db(100) = 20 and Db(0) = 0.
double Db(double x) {
    return x == 0 ? 0 : 10 * std::log10(x);
}

/// The check's prediction, evaluated directly: every entry uses all its
/// points, the rim excitation is the default one for all.
struct Expected {
    // Holds a reference to the measured data, so an Expected must not outlive it; the suite keeps
    // s_measured alive until TearDownTestSuite.
    const Measured& m;
    std::string cabin = "Cabin", rim;
    std::vector<int> rimExperiments;

    /// ū²·w·scale/(v̄²·mass) of pair (a, b, n) for the excited points `use`.
    double Ratio(const Pair& p, int band, const std::vector<int>& use, double w, double scale,
                 double mass) const {
        // self is the mean over ordered pairs (k, j), k ≠ j, of used points of v[band][k][j];
        // cross is the mean over used k and all q responses. With r = 3 and use {1, 0, 1}, the
        // pairs (0, 2) and (2, 0) give ns = 2 and nc = 2·q. With fewer than two used points ns is
        // 0 and the ratio is not finite.
        double self = 0, cross = 0;
        int ns = 0, nc = 0;
        for (int k = 0; k < p.r; ++k) {
            // Entries past the end of `use` count as unused, and any positive code (1, or the kept
            // mark 2) counts as used.
            if (k >= int(use.size()) || use[std::size_t(k)] <= 0)
                continue;
            for (int j = 0; j < p.r; ++j)
                if (j != k && j < int(use.size()) && use[std::size_t(j)] > 0) {
                    self += p.v[std::size_t(band)][std::size_t(k)][std::size_t(j)];
                    ++ns;
                }
            for (int q = 0; q < p.q; ++q) {
                cross += p.v[std::size_t(band)][std::size_t(k)][std::size_t(p.r) + std::size_t(q)];
                ++nc;
            }
        }
        self /= ns;
        cross /= nc;
        return cross * cross * w * scale / (self * self * mass);
    }
    // Uses the target's own experiment 1 into the cabin, the cabin's volume and the target's mass.
    // The pair (t, cabin, 1) must exist, because Find's result is dereferenced directly.
    double TargetER(const std::string& t, int band, const std::vector<int>& set) const {
        return Ratio(*m.Find(t, cabin, 1), band, set, m.volume.at(cabin), kK, m.mass.at(t));
    }
    /// Σ over the rim experiments of (mean over responses j with
    /// set[j] == 1 and all excitation points)² · mass.
    double TargetEnergy(const std::string& t, int band, const std::vector<int>& set) const {
        // Only response points marked exactly 1 count here, while Ratio counts every positive
        // code, so a point marked 2 enters the ratio but not the energy. Rim experiments missing
        // from the export are skipped. With r = 4 and two selected responses, each experiment
        // averages c = 8 values.
        double e = 0;
        for (int n : rimExperiments) {
            const Pair* p = m.Find(rim, t, n);
            if (!p)
                continue;
            double s = 0;
            int c = 0;
            for (int j = 0; j < p->q; ++j)
                if (j < int(set.size()) && set[std::size_t(j)] == 1)
                    for (int k = 0; k < p->r; ++k) {
                        s += p->v[std::size_t(band)][std::size_t(k)]
                                 [std::size_t(p->r) + std::size_t(j)];
                        ++c;
                    }
            e += (s / c) * (s / c) * m.mass.at(t);
        }
        return e;
    }
    // A flank has no point selection, so all of its r excited points are used.
    double FlankER(const std::string& s, int band) const {
        const Pair* p = m.Find(s, cabin, 1);
        return Ratio(*p, band, std::vector<int>(std::size_t(p->r), 1), m.volume.at(cabin), kK,
                     m.mass.at(s));
    }
    /// Self-excited when the rim excitation is the panel itself.
    double FlankEnergy(const std::string& s, int band) const {
        // In the self case the pair is (s, cabin, n) and the whole r×r block of the excited
        // points' own columns, diagonal included, is averaged. Otherwise the q response columns of
        // (rim, s, n) are used. With r = 4 and q = 3 that mean runs over 12 values.
        double e = 0;
        for (int n : rimExperiments) {
            const bool self = s == rim;
            const Pair* p = self ? m.Find(s, cabin, n) : m.Find(rim, s, n);
            if (!p)
                continue;
            const int q = self ? p->r : p->q;
            const int offset = self ? 0 : p->r;
            double sum = 0;
            for (int k = 0; k < p->r; ++k)
                for (int j = 0; j < q; ++j)
                    sum += p->v[std::size_t(band)][std::size_t(k)]
                               [std::size_t(offset) + std::size_t(j)];
            sum /= p->r * q;
            e += sum * sum * m.mass.at(s);
        }
        return e;
    }
    // The rim-to-cabin response energies are summed across the rim experiments in linear units and
    // only then turned into dB. Bands with no experiment stay at Db(0) = 0.
    std::vector<double> ExpDb() const {
        std::vector<double> out(std::size_t(m.bands), 0);
        for (int n : rimExperiments)
            if (const Pair* p = m.Find(rim, cabin, n))
                for (int b = 0; b < m.bands; ++b)
                    out[std::size_t(b)] += p->responseEnergy[std::size_t(b)];
        for (double& v : out)
            v = Db(v);
        return out;
    }
};

// ---------------------------------------------------------------------------

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The demo's three panels, in the order used both for the host's name lists and for the settings'
// subsystem entries.
const char* const kPanels[] = {"FloorFront", "FloorRear", "Dash"};

class ASensorCheck : public ::testing::Test {
protected:
    // Builds the demo project once for the whole suite, with 3 panels, 4–6 points, 2–3
    // microphones, at most 2 experiments and 100–400 Hz bands. The project's JSON export then
    // becomes the test's own ground truth.
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        s_project = s_folder->Path() + "/car.rvp";
        auto run =
            testsupport::RunProgram(VIBRIX_HOST,
                                    {"make-demo", s_project, "--panels", "3", "--points-min", "4",
                                     "--points-max", "6", "--mics-min", "2", "--mics-max", "3",
                                     "--experiments-max", "2", "--start", "100", "--end", "400"},
                                    s_folder->Path());
        // ASSERT_* returns from SetUpTestSuite on failure, leaving s_measured null for the tests
        // that follow.
        ASSERT_EQ(run.status, 0) << run.err;
        run = testsupport::RunProgram(VIBRIX_HOST,
                                      {"export", s_project, "-o", s_folder->Path() + "/car.json"},
                                      s_folder->Path());
        ASSERT_EQ(run.status, 0) << run.err;
        s_measured = new Measured(ReadExport(s_folder->Path() + "/car.json"));
    }
    static void TearDownTestSuite() {
        delete s_measured;
        delete s_folder;
    }

    // m_scope takes m_ui and m_doc refers into m_core, so both depend on the members being
    // declared in the order shown, since members are built in declaration order.
    ASensorCheck() : m_scope(m_ui) {
        m_doc.m_strProjectPath = s_project.c_str();
        m_doc.m_strMainTarget = "Cabin";
        for (const char* p : kPanels)
            m_doc.m_inputSubsystems.AddTail(p);
        // The host's band texts ("%5.0f"): the leading blanks stay.
        for (int hz : {100, 125, 160, 200, 250, 315, 400}) {
            CString label;
            label.Format("%5.0f", double(hz));
            m_doc.m_freqList.AddTail(label);
        }
        // Each test writes into its own temporary folder, so no workbook survives from one test to
        // the next.
        m_output = m_dir.Path() + "/result.xlsx";
        m_doc.GetSensorSettings().m_strOutputFile = m_output.c_str();
    }
    // Shuts down the host and spreadsheet servers this core started, so that no server outlives
    // the fixture.
    ~ASensorCheck() override { m_core.ShutdownServers(); }

    /// A setting over the three panels, the default rim excitation from the
    /// Dash in experiments 1 and 2; targets are processed.
    CTrovSensorSetting& AddSetting(const char* sheet, int mode, const char* target1,
                                   const char* target2) {
        // The returned reference points into the document. FindSubsystem's result is dereferenced
        // directly, so every panel must already be known to the document. The 125–315 Hz range
        // covers band indices 1 to 5 of the list, which is why the tests sum over b = 1..5. Rim
        // entries "1" and "2" name the experiments that Model's rimExperiments {1, 2} mirror.
        CTrovSensorSetting& s = *m_doc.AddSensorSetting();
        s.m_strSheetName = sheet;
        s.m_nLocalPointMode = mode;
        s.m_strEvalTarget1 = target1;
        s.m_strEvalTarget2 = target2;
        s.m_strTarget = "Cabin";
        s.m_strLowerFreq = "125";
        s.m_strUpperFreq = "315";
        s.m_dThreshold = -2.0;
        s.m_strDefaultRimSubsystem = "Dash";
        s.m_defaultRimTable[0] = "1";
        s.m_defaultRimTable[1] = "2";
        for (const char* p : kPanels) {
            CSSSetting& e = *s.FindSubsystem(p);
            e.m_bProcessing = true;
            // Only panels named as target1 or target2 are evaluation targets; the rest are
            // processed as flanks. An empty target2 matches no panel.
            e.m_bEvalTarget = std::string(p) == target1 || std::string(p) == target2;
        }
        return s;
    }

    // Mirrors AddSetting's defaults: cabin "Cabin", rim "Dash", rim experiments 1 and 2.
    Expected Model() const { return Expected{*s_measured, "Cabin", "Dash", {1, 2}}; }

    // The panel's point count is the number of excited points in its experiment 1 into the cabin;
    // that experiment must exist.
    int PointsOf(const std::string& panel) const { return s_measured->Find(panel, "Cabin", 1)->r; }

    // Shared by every test in the suite. Tests that run the check compare the project's bytes to
    // show it stays unchanged.
    static testsupport::TempFolder* s_folder;
    static std::string s_project;
    static Measured* s_measured;

    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope;
    testsupport::TempFolder m_dir;
    CTrovCheckerCore m_core;
    CTrovCheckerDoc& m_doc = m_core.GetDocument();
    std::string m_output;
};

testsupport::TempFolder* ASensorCheck::s_folder = nullptr;
std::string ASensorCheck::s_project;
Measured* ASensorCheck::s_measured = nullptr;

// Lists the 1-based numbers of the positive entries, each preceded by a blank: {1, 0, 2, 1} gives
// " 1 3 4".
std::string PointList(const std::vector<int>& set) {
    std::string s;
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set[i] > 0)
            s += " " + std::to_string(i + 1);
    return s;
}

/// A point list of one point (" 5") reads back as the number 5.
std::string Trimmed(const std::string& s) {
    // When the text is empty or all blanks, find_first_not_of gives npos, and min clamps it to
    // size, so the result is "" rather than an exception.
    return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
}

/// The point set a step kept, from its point list on the sheet (" 1 2 4",
/// or the number 5 for one point), with each point's mark code.
std::vector<int> SetOf(const std::string& list, const std::vector<int>& codes) {
    // Numbers outside 1..codes.size() are ignored, each listed point takes its own code, and
    // unlisted points stay 0. The list " 1 3" with codes {1, 1, 2} gives {1, 0, 2}. A cell read
    // back as the number 5 parses the same as " 5".
    std::vector<int> set(codes.size(), 0);
    std::istringstream in(list);
    for (int point; in >> point;)
        if (point >= 1 && point <= int(codes.size()))
            set[std::size_t(point - 1)] = codes[std::size_t(point - 1)];
    return set;
}

TEST(SensorWorkingCopy, NameStaysInTheProjectFolder) {
    // The name is the project's stem, then "[TrovChecker][sheet]_step", then its extension, in the
    // same folder. Forward slashes in the sheet name become "_", so "../.." cannot climb out of
    // the folder. Backslashes and other characters are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"Out 1", "/p/car[TrovChecker][Out 1]_3.rvp"},
        {"../../etc/x", "/p/car[TrovChecker][.._.._etc_x]_3.rvp"},
        {"a\\b:*?", "/p/car[TrovChecker][a\\b:*?]_3.rvp"},
    };
    for (const auto& [sheet, path] : cases)
        EXPECT_EQ(CSensorCheck::WorkingCopyPath("/p/car.rvp", sheet, 3).str(), path);
    // Without an extension nothing is appended, and the dot in the folder name is not taken for
    // one.
    EXPECT_EQ(CSensorCheck::WorkingCopyPath("/p.d/car", "S", 0).str(),
              "/p.d/car[TrovChecker][S]_0");
}

TEST_F(ASensorCheck, RunsBothPassesAndWritesWhatTheDataGive) {
    // Captured before the run, to show afterwards that only working copies were written.
    const std::string before = FileBytes(s_project);
    const int d = PointsOf("FloorFront");
    // One target, rows of point pairs.
    CTrovSensorSetting& pairs = AddSetting("Pairs", 0, "FloorFront", "");
    // Two entries of two points each, 1 with 2 and 3 with 4. The sheet below reports 2 candidates,
    // and the first step removes two points together.
    pairs.m_localPoints[0][0] = "1";
    pairs.m_localPoints[1][0] = "2";
    pairs.m_localPoints[0][1] = "3";
    pairs.m_localPoints[1][1] = "4";
    // Every point excluded: one step.
    CTrovSensorSetting& none = AddSetting("None", 2, "FloorFront", "");
    // Mode 2, with every point of the target marked "×" in the second row.
    for (int p = 1; p <= d; ++p) {
        none.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
        none.m_localPoints[1][p - 1] = "×";
    }
    // Two targets, one point per row; point 3 always kept. Run last, so the
    // remaining "Calc" is its own.
    CTrovSensorSetting& two = AddSetting("Two", 1, "FloorFront", "FloorRear");
    // Point 3 carries "○" and all other marks are blank; the codes vector below gives it code 2.
    for (int p = 1; p <= d; ++p) {
        two.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
        two.m_localPoints[1][p - 1] = p == 3 ? "○" : "";
    }

    // When the run fails, the last message shown to the user explains why.
    ASSERT_TRUE(RunSensorCheck(m_core))
        << (m_ui.m_messages.empty() ? std::string() : m_ui.m_messages.back().text.str());
    EXPECT_EQ(m_doc.GetSensorSettings().m_nState, kTrovStateComputed);
    EXPECT_EQ(FileBytes(s_project), before) << "the host project itself was changed";

    std::vector<std::string> order;
    const auto book = ReadWorkbook(m_output, &order);
    // Each setting's sheet stands before its "Calc" (the last "Calc" only
    // remains); the first sheet is the blank-named one.
    ASSERT_GE(order.size(), 3u);
    // Sheet names come from the saved workbook's order; the first is three blanks.
    EXPECT_EQ(order[0], "   ");

    const Expected x = Model();
    const std::vector<double> exp = x.ExpDb();

    // "Two": flank Dash, targets FloorFront and FloorRear. Which points pass 1
    // keeps, and how it lists and marks them, the golden cases show
    // (GoldenCasesTest); here the steps it recorded are taken from the sheet.
    {
        // Reproduces the setting's marks: every point 1, with point 3 (index 2) as 2, so SetOf
        // returns the same codes the check used.
        std::vector<int> codes(std::size_t(d), 1);
        codes[2] = 2;
        const Cells& out = book.at("Two");
        // The cell reports the number of candidate entries, here one per point.
        EXPECT_EQ(At(out, 3, 3), std::to_string(d));
        struct Step {
            std::vector<int> set;
        };
        std::vector<Step> steps;
        // Each removal step writes its point list in column 6 from row 25 down; the scan stops at
        // the first missing cell.
        for (int s = 0; !At(out, 25 + s, 6).empty(); ++s)
            steps.push_back({SetOf(At(out, 25 + s, 6), codes)});
        ASSERT_FALSE(steps.empty());

        // Pass 2 from the working copies: the model ERs the host computes
        // from each copy, times the energies of the step's point set.
        for (std::size_t k = 0; k < steps.size(); ++k) {
            // Each step k has its own working copy, which must exist and sit in the project's
            // folder.
            const std::string copy =
                CSensorCheck::WorkingCopyPath(s_project.c_str(), "Two", int(k)).str();
            ASSERT_TRUE(fs::exists(copy)) << copy;
            EXPECT_EQ(fs::path(copy).parent_path(), fs::path(s_project).parent_path());
            // A second core opens the copy so the model ratios come from the host's own
            // computation. Its servers are shut down at the end of each step.
            CTrovCheckerCore reader;
            CVibrixDriver& host = reader.AcquireHost(copy.c_str(), nullptr, FALSE);
            CStringList names;
            for (const char* p : kPanels)
                names.AddTail(p);
            CMultiERProxy model;
            // The host computes from the copy the energy ratio of each named panel to the cabin;
            // pass 2 depends on what was written into that copy.
            ASSERT_TRUE(host.CalcMultiExpERs(names, model));
            const auto er = [&](const char* from, int b) {
                CQoCOM_Func f;
                EXPECT_TRUE(model.GetEnergyRatio(from, "Cabin", f));
                return f.GetValue(b);
            };
            const std::vector<int>& set = steps[k].set;
            double absSum = 0;
            // Step k's block starts at column 4k + 4. For k = 1, u = 8: the IE·ER in dB sits in
            // column 9 from row 120, the difference from the measurement in column 8 from row 150,
            // and the band label "125" at row 121 in column 7.
            const int u = 4 * int(k) + 4;
            for (int b = 0; b < x.m.bands; ++b) {
                // The two targets' energies of the step's point set, plus the Dash flank's, each
                // times the host's model ratio, summed in linear units and then taken in dB. The
                // Dash is the rim itself, so FlankEnergy uses its self-excited block.
                const double ieer = Db(x.TargetEnergy("FloorFront", b, set) * er("FloorFront", b) +
                                       x.TargetEnergy("FloorRear", b, set) * er("FloorRear", b) +
                                       x.FlankEnergy("Dash", b) * er("Dash", b));
                EXPECT_NEAR(Num(out, 120 + b, u + 1), ieer, 2e-6) << "step " << k << " band " << b;
                EXPECT_NEAR(Num(out, 150 + b, u), ieer - exp[std::size_t(b)], 2e-6);
                // Bands 1 to 5 are 125 to 315 Hz, the setting's range. Row 47 + k holds the sum of
                // their absolute differences in column 4 and that sum divided by 5 in column 5.
                if (b >= 1 && b <= 5)
                    absSum += std::fabs(ieer - exp[std::size_t(b)]);
            }
            EXPECT_NEAR(Num(out, 47 + int(k), 4), absSum, 1e-5);
            EXPECT_NEAR(Num(out, 47 + int(k), 5), absSum / 5, 1e-5);
            EXPECT_EQ(At(out, 121, u - 1), "125");
            // The header counts the kept points, code 1 or 2, so a set with four positive entries
            // shows "LP4".
            EXPECT_EQ(At(out, 119, u + 1),
                      "LP" + std::to_string(std::count_if(set.begin(), set.end(),
                                                          [](int v) { return v > 0; })));
            reader.ShutdownServers();
        }
        EXPECT_EQ(At(out, 46, 4), "Abs Sum");

        // The scratch sheet: the measured cavity energy of each rim
        // experiment, their sum and its dB; then step 0's first candidate
        // (point 1 removed): one column per flank, per target, and the total.
        const Cells& calc = book.at("Calc");
        const int bands = x.m.bands;
        int e = 0;
        // e counts the rim experiments the export contains. Their sum sits in column e + 1, so
        // with e = 2 and 7 bands the sums are in column 3, rows 1 to 7, and their dB in rows 9 to
        // 15.
        for (int n : x.rimExperiments)
            e += x.m.Find("Dash", "Cabin", n) != nullptr;
        for (int b = 0; b < bands; ++b) {
            double sum = 0;
            for (int n : x.rimExperiments)
                if (const Pair* p = x.m.Find("Dash", "Cabin", n))
                    sum += p->responseEnergy[std::size_t(b)];
            EXPECT_NEAR(Num(calc, b + 1, e + 1), sum, sum * 1e-5);
            EXPECT_NEAR(Num(calc, bands + 2 + b, e + 1), Db(sum), 2e-6);
        }
        // With 7 bands the header is row 16: Dash, FloorFront, FloorRear in columns 2 to 4. The
        // candidate's values start at row 31, the total is in column 5, and FloorFront's ER starts
        // at row 24.
        EXPECT_EQ(At(calc, 2 * bands + 2, 2), "Dash");
        EXPECT_EQ(At(calc, 2 * bands + 2, 3), "FloorFront");
        EXPECT_EQ(At(calc, 2 * bands + 2, 4), "FloorRear");
        // Step 0's first candidate: point 1 removed and point 3 kept with code 2. TargetEnergy
        // counts only code 1, so point 3 enters FloorFront's ratio here but not its energy.
        std::vector<int> set(std::size_t(d), 1);
        set[0] = 0;
        set[2] = 2;
        for (int b = 0; b < bands; ++b) {
            const double flank = x.FlankEnergy("Dash", b) * x.FlankER("Dash", b);
            const double t1 =
                x.TargetEnergy("FloorFront", b, set) * x.TargetER("FloorFront", b, set);
            const double t2 = x.TargetEnergy("FloorRear", b, set) * x.TargetER("FloorRear", b, set);
            const int row = 4 * bands + 3 + b;
            // Relative tolerances of 1e-5. FloorRear's own column is not checked on its own; it
            // enters only through the total.
            EXPECT_NEAR(Num(calc, row, 2), flank, flank * 1e-5);
            EXPECT_NEAR(Num(calc, row, 3), t1, t1 * 1e-5);
            EXPECT_NEAR(Num(calc, row, 5), flank + t1 + t2, (flank + t1 + t2) * 1e-5);
            EXPECT_NEAR(Num(calc, 3 * bands + 3 + b, 3), x.TargetER("FloorFront", b, set), 2e-6);
        }
    }

    // "Pairs": both points of the chosen row go together.
    {
        const Cells& out = book.at("Pairs");
        // Two candidate entries, the two pairs.
        EXPECT_EQ(At(out, 3, 3), "2");
        // The first step's list, with every code 1, leaves zeros exactly where the points were
        // removed; two zeros means one whole pair went together.
        const std::vector<int> first = SetOf(At(out, 25, 6), std::vector<int>(std::size_t(d), 1));
        const int removed = int(std::count(first.begin(), first.end(), 0));
        EXPECT_EQ(removed, 2);
    }

    // "None": no candidate, row 0 chosen, one step in each pass.
    {
        const Cells& out = book.at("None");
        // No candidate cell, step 0 recorded as "0", no second step row, and a single pass-2 row
        // at 47.
        EXPECT_EQ(At(out, 10, 4), "");
        EXPECT_EQ(At(out, 25, 3), "0");
        EXPECT_EQ(At(out, 26, 3), "");
        EXPECT_FALSE(At(out, 47, 4).empty());
        EXPECT_EQ(At(out, 48, 4), "");
    }
}

TEST_F(ASensorCheck, BandReadsGiveTheSameCellsAsValueReads) {
    CTrovSensorSetting& s = AddSetting("Same", 1, "FloorFront", "FloorRear");
    for (int p = 1; p <= 4; ++p)
        s.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
    ASSERT_TRUE(RunSensorCheck(m_core));
    // Band reads are on by default, and the stats describe the last run only.
    EXPECT_TRUE(SensorLastRunStats().bandReads);
    const long long bandCalls = SensorLastRunStats().transferCalls;
    const auto byBand = ReadWorkbook(m_output);

    const std::string second = m_dir.Path() + "/by-value.xlsx";
    m_doc.GetSensorSettings().m_strOutputFile = second.c_str();
    // The switch is global, so it is restored before the ASSERT, and a failing run cannot leave it
    // off for later tests.
    SensorAllowBandReads(false);
    const bool ok = RunSensorCheck(m_core);
    SensorAllowBandReads(true);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(SensorLastRunStats().bandReads);
    // Reading value by value must cost more than ten times as many transfer calls as reading by
    // band.
    EXPECT_GT(SensorLastRunStats().transferCalls, 10 * bandCalls);
    const auto byValue = ReadWorkbook(second);
    ASSERT_EQ(byBand.size(), byValue.size());
    for (const auto& [name, cells] : byBand) {
        // Every sheet except the blank-named one must hold more than 50 cells, so an equality
        // between two near-empty sheets cannot pass.
        if (name != "   ") {
            EXPECT_GT(cells.size(), 50u) << name;
        }
        // The record tells each run's own start time and workbook.
        if (name == "Sensor record")
            continue;
        EXPECT_TRUE(cells == byValue.at(name)) << "sheet " << name << " differs";
    }
}

TEST_F(ASensorCheck, BlockWritesGiveTheSameCellsAsCellByCell) {
    CTrovSensorSetting& s = AddSetting("Blocks", 1, "FloorFront", "FloorRear");
    for (int p = 1; p <= 4; ++p)
        s.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
    ASSERT_TRUE(RunSensorCheck(m_core));
    std::string why;
    // Returns null and fills why when the workbook cannot be read; its "cells" object is keyed
    // "Sheet!A1".
    const json blocks = testsupport::ReadWorkbookJson(m_output, &why);
    ASSERT_FALSE(blocks.is_null()) << why;

    const std::string second = m_dir.Path() + "/by-cell.xlsx";
    m_doc.GetSensorSettings().m_strOutputFile = second.c_str();
    // Restored before the ASSERT, so a failed run cannot leave cell-by-cell writes on for later
    // tests.
    m_core.Excel().AllowBlockWrites(FALSE);
    const bool ok = RunSensorCheck(m_core);
    m_core.Excel().AllowBlockWrites(TRUE);
    ASSERT_TRUE(ok);
    const json cells = testsupport::ReadWorkbookJson(second, &why);
    ASSERT_FALSE(cells.is_null()) << why;
    EXPECT_EQ(blocks["sheets"], cells["sheets"]);
    ASSERT_GT(cells["cells"].size(), 100u);
    // The record tells each run's own start time, workbook and the step
    // the run began at (the first run left the settings computed).
    const auto record = [](const std::string& at) { return at.rfind("Sensor record!", 0) == 0; };
    // Counts the by-cell workbook's cells outside the record, then subtracts the block workbook's.
    // Since compared is unsigned, an extra cell in either run leaves it nonzero, with a wrap to a
    // huge value when the blocks wrote more.
    std::size_t compared = 0;
    for (const auto& [at, cell] : cells["cells"].items()) {
        if (record(at))
            continue;
        EXPECT_EQ(blocks["cells"].value(at, json()), cell) << at;
        ++compared;
    }
    for (const auto& [at, cell] : blocks["cells"].items())
        compared -= !record(at);
    EXPECT_EQ(compared, 0u) << "the runs wrote different numbers of cells";
    EXPECT_EQ(blocks["charts"], cells["charts"]);
}

TEST_F(ASensorCheck, CancelLeavesNoWorkbookAndTheStep) {
    CTrovSensorSetting& s = AddSetting("Cut", 2, "FloorFront", "");
    for (int p = 1; p <= 4; ++p)
        s.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
    // Set to Confirmed beforehand, so the test can tell that a cancelled run leaves the state
    // unchanged rather than resetting it.
    m_doc.GetSensorSettings().m_nState = kTrovStateConfirmed;
    // The recording UI answers "cancel" after one step, so the run stops partway through.
    m_ui.m_cancelAfterSteps = 1;
    EXPECT_FALSE(RunSensorCheck(m_core));
    EXPECT_FALSE(fs::exists(m_output));
    EXPECT_EQ(m_doc.GetSensorSettings().m_nState, kTrovStateConfirmed);
    ASSERT_GE(m_ui.m_messages.size(), 2u);
    // The last two messages are two fixed texts shown in that order.
    EXPECT_EQ(m_ui.m_messages[m_ui.m_messages.size() - 2].text.str(), "処理が中断されました。");
    EXPECT_EQ(m_ui.m_messages.back().text.str(), "処理に失敗しました。");
}

TEST_F(ASensorCheck, AWorkingCopyTheHostCannotSaveStopsTheRun) {
    const std::string before = FileBytes(s_project);
    CTrovSensorSetting& s = AddSetting("Blocked", 2, "FloorFront", "");
    for (int p = 1; p <= 4; ++p)
        s.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
    // A folder where the copy of step 0 would go: the host's save fails.
    const std::string copy = CSensorCheck::WorkingCopyPath(s_project.c_str(), "Blocked", 0).str();
    // An empty folder occupies the copy's path, so the host cannot save step 0 there.
    fs::create_directory(copy);
    const bool ok = RunSensorCheck(m_core);
    // The servers are stopped and the folder removed before the expectations, so the folder is
    // cleaned up whatever they find.
    m_core.ShutdownServers();
    fs::remove(copy);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs::exists(m_output));
    EXPECT_EQ(FileBytes(s_project), before) << "the host project itself was changed";
    ASSERT_GE(m_ui.m_messages.size(), 2u);
    // The failure message must name the path of the copy that could not be saved.
    EXPECT_NE(m_ui.m_messages[m_ui.m_messages.size() - 2].text.str().find(copy), std::string::npos);
    EXPECT_EQ(m_ui.m_messages.back().text.str(), "処理に失敗しました。");
}

// A planted answer that holds for any data: a FloorFront point whose
// measured velocity is 0 in every rim experiment only lowers the mean the
// target's energy comes from, so removing it raises the estimate in every
// band more than removing any other point. Step 0 must take it out, whether
// every candidate lies below the threshold (the largest Negative wins) or
// above it (the largest Positive wins).
TEST_F(ASensorCheck, RemovesAPlantedSilentPointFirst) {
    constexpr int kSilent = 3; // point 4
    json project = json::parse(FileBytes(s_folder->Path() + "/car.json"));
    int planted = 0;
    // In each Dash-to-FloorFront experiment, response column r + 3 is zeroed for every band and
    // every excited row, making point 4 silent.
    for (json& e : project["experiments"]) {
        if (e["excited"] != "Dash" || e["response"] != "FloorFront")
            continue;
        const int r = e["points"]["excited"].get<int>();
        for (json& band : e["velocity"])
            for (json& row : band)
                row[std::size_t(r) + std::size_t(kSilent)] = 0.0;
        ++planted;
    }
    ASSERT_GT(planted, 0) << "the demo has no Dash-to-FloorFront experiment";
    const std::string jsonPath = m_dir.Path() + "/planted.json";
    const std::string rvp = m_dir.Path() + "/planted.rvp";
    // The altered data are imported into a new project in the test's own folder, so the suite's
    // shared project and its export stay as they were for the other tests.
    std::ofstream(jsonPath) << project.dump();
    const auto imported =
        testsupport::RunProgram(VIBRIX_HOST, {"import", jsonPath, rvp}, m_dir.Path());
    ASSERT_EQ(imported.status, 0) << imported.err;
    m_doc.m_strProjectPath = rvp.c_str();

    const int d = PointsOf("FloorFront");
    // Needs at least five points, so that point 4 exists and points remain after it is removed;
    // the demo allows as few as 4.
    ASSERT_GT(d, kSilent + 1);
    std::vector<int> others(std::size_t(d), 1);
    others[kSilent] = 0;
    // Two settings in one run: a threshold of 60 puts every candidate below it and −60 puts every
    // candidate above it.
    for (const auto& [sheet, threshold] : {std::pair{"Below", 60.0}, {"Above", -60.0}}) {
        CTrovSensorSetting& s = AddSetting(sheet, 1, "FloorFront", "");
        s.m_dThreshold = threshold;
        for (int p = 1; p <= d; ++p)
            s.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
    }
    ASSERT_TRUE(RunSensorCheck(m_core))
        << (m_ui.m_messages.empty() ? std::string() : m_ui.m_messages.back().text.str());
    const auto book = ReadWorkbook(m_output);
    for (const char* sheet : {"Below", "Above"}) {
        SCOPED_TRACE(sheet);
        // Trimmed on both sides, because a one-point list may read back as a number. With d = 5,
        // others {1, 1, 1, 0, 1} gives " 1 2 3 5", compared as "1 2 3 5".
        EXPECT_EQ(Trimmed(At(book.at(sheet), 25, 6)), Trimmed(PointList(others)));
    }
}

TEST_F(ASensorCheck, RangeLabelOutsideTheBandsIsRefused) {
    CTrovSensorSetting& s = AddSetting("Range", 2, "FloorFront", "");
    s.m_localPoints[0][0] = "1";
    // 5000 Hz is not one of the seven band labels.
    s.m_strUpperFreq = "5000";
    EXPECT_FALSE(RunSensorCheck(m_core));
    EXPECT_FALSE(fs::exists(m_output));
    // Refused before any work, in one box naming the key.
    ASSERT_EQ(m_ui.m_messages.size(), 1u);
    const std::string text = m_ui.m_messages.back().text.str();
    EXPECT_NE(text.find("error: /sensor/settings/0/upperFreq: \"5000\" is not in the band list"),
              std::string::npos)
        << text;
}

} // namespace

namespace {

/// The 5 % or 95 % quantile as the sheet defines it: linear between order
/// statistics at p·(N − 1).
double Type7(std::vector<double> v, double p) {
    // For five values and p = 0.05, h = 0.2 and the result is v0 + 0.2·(v1 − v0). For p = 0.95, h
    // = 3.8 gives v3 + 0.8·(v4 − v3). When lo is the last index, as for p = 1 or a single value,
    // that value is returned.
    std::sort(v.begin(), v.end());
    const double h = p * double(v.size() - 1);
    const std::size_t lo = std::size_t(h);
    return lo + 1 >= v.size() ? v.back() : v[lo] + (h - double(lo)) * (v[lo + 1] - v[lo]);
}

TEST_F(ASensorCheck, ConfidenceSheetBootstrapsTheTargetsPoints) {
    const int d = PointsOf("FloorFront");
    CTrovSensorSetting& s = AddSetting("Boot", 1, "FloorFront", "");
    for (int p = 1; p <= d; ++p)
        s.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
    ASSERT_TRUE(RunSensorCheck(m_core))
        << (m_ui.m_messages.empty() ? std::string() : m_ui.m_messages.back().text.str());
    const auto book = ReadWorkbook(m_output);
    ASSERT_TRUE(book.count("Confidence"));
    const Cells& c = book.at("Confidence");
    EXPECT_EQ(At(c, 1, 1), "TrovChecker: confidence of the sensor estimates");

    // The resamples, drawn here from the generator's raw outputs: d draws
    // of the d points (all are candidates), point = (x · d) >> 32.
    std::mt19937 rng(20261217);
    // 1000 resamples, each counting how often every point was drawn in d draws with replacement.
    // (x·d) >> 32 maps a 32-bit output into 0..d−1: with d = 5 and x = 2^31 it gives 2.
    std::vector<std::vector<int>> weights(1000, std::vector<int>(std::size_t(d), 0));
    for (auto& w : weights)
        for (int k = 0; k < d; ++k)
            ++w[std::size_t((std::uint64_t(std::uint32_t(rng())) * std::uint64_t(d)) >> 32)];
    const Measured& m = *s_measured;
    // FloorFront's energy under the Dash's experiments 1 and 2, response
    // point j counted w[j] times.
    const auto energy = [&](int band, const std::vector<int>& w) {
        double e = 0;
        for (int n : {1, 2}) {
            const Pair* p = m.Find("Dash", "FloorFront", n);
            if (!p)
                continue;
            double sum = 0, count = 0;
            for (int j = 0; j < p->q; ++j)
                for (int k = 0; k < p->r; ++k) {
                    sum +=
                        w[std::size_t(j)] *
                        p->v[std::size_t(band)][std::size_t(k)][std::size_t(p->r) + std::size_t(j)];
                    count += w[std::size_t(j)];
                }
            e += (sum / count) * (sum / count) * m.mass.at("FloorFront");
        }
        return e;
    };

    int row = 1;
    // The first table's header is found by its first two cells within the first 100 rows, rather
    // than at a fixed row.
    while (row < 100 && !(At(c, row, 1) == "Subsystem" && At(c, row, 2) == "Band"))
        ++row;
    const char* header1[] = {"Subsystem",   "Band",           "Points",
                             "Energy [dB]", "Lower 90% [dB]", "Upper 90% [dB]"};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(At(c, row, k + 1), header1[k]);
    const std::vector<int> all(std::size_t(d), 1);
    for (int band = 1; band <= 5; ++band) { // 125 Hz to 315 Hz
        ++row;
        SCOPED_TRACE(band);
        EXPECT_EQ(At(c, row, 1), "FloorFront");
        // The doc's labels carry leading blanks, so both sides are trimmed before the comparison.
        EXPECT_EQ(Trimmed(At(c, row, 2)),
                  Trimmed(m_doc.m_freqList.GetAt(m_doc.m_freqList.FindIndex(band)).str()));
        EXPECT_EQ(Num(c, row, 3), d);
        // The point estimate uses every point once, that is weights all 1.
        EXPECT_NEAR(Num(c, row, 4), Db(energy(band, all)), 1e-9);
        std::vector<double> replicates;
        replicates.reserve(weights.size());
        for (const auto& w : weights)
            replicates.push_back(Db(energy(band, w)));
        // The 90% bounds are the 5% and 95% quantiles of the 1000 replicate levels in dB.
        EXPECT_NEAR(Num(c, row, 5), Type7(replicates, 0.05), 1e-9);
        EXPECT_NEAR(Num(c, row, 6), Type7(replicates, 0.95), 1e-9);
        EXPECT_LT(Num(c, row, 5), Num(c, row, 6));
    }

    // Table 2: per removal step, IE*ER summed over the range, and its
    // bounds from the same resamples carried through the target's energy
    // and energy ratio (the flanks hold no resampled points); the measured
    // level over the range beside every estimate.
    const Expected x = Model();
    const std::vector<std::string> flanks = {"FloorRear", "Dash"};
    // FloorFront's energy ratio to the cabin with point k counted w[k]
    // times: a pair of its own points (k, j), k != j weighs w[k]·w[j].
    const auto targetER = [&](int band, const std::vector<int>& set, const std::vector<int>& w) {
        // A pair of points (k, j) weighs w[k]·w[j] and a response cross term weighs w[k], so with
        // all weights 1 this reduces to Ratio. Points with a zero weight or outside the set are
        // skipped.
        const Pair& p = *m.Find("FloorFront", "Cabin", 1);
        double self = 0, selfWeight = 0, cross = 0, crossWeight = 0;
        for (int k = 0; k < p.r; ++k) {
            const double wk = set[std::size_t(k)] > 0 ? w[std::size_t(k)] : 0;
            if (wk == 0)
                continue;
            for (int j = 0; j < p.r; ++j)
                if (j != k && set[std::size_t(j)] > 0) {
                    self += wk * w[std::size_t(j)] *
                            p.v[std::size_t(band)][std::size_t(k)][std::size_t(j)];
                    selfWeight += wk * w[std::size_t(j)];
                }
            for (int q = 0; q < p.q; ++q) {
                cross +=
                    wk * p.v[std::size_t(band)][std::size_t(k)][std::size_t(p.r) + std::size_t(q)];
                crossWeight += wk;
            }
        }
        self /= selfWeight;
        cross /= crossWeight;
        return cross * cross * m.volume.at("Cabin") * kK / (self * self * m.mass.at("FloorFront"));
    };
    // Sums the linear IE·ER over bands 1 to 5 and returns dB. The flanks have no resampled points,
    // so their terms are the same for every w.
    const auto ieer = [&](const std::vector<int>& set, const std::vector<int>& w) {
        double sum = 0;
        // A term without value (a resample keeping one point has no pair
        // of its own points) is left out, as in the check's estimate.
        const auto add = [&sum](double term) {
            if (std::isfinite(term))
                sum += term;
        };
        for (int band = 1; band <= 5; ++band) {
            for (const auto& f : flanks)
                add(x.FlankEnergy(f, band) * x.FlankER(f, band));
            // Only points marked 1 carry their weight into the energy, matching TargetEnergy's
            // rule.
            std::vector<int> used(std::size_t(d), 0);
            for (int j = 0; j < d; ++j)
                used[std::size_t(j)] = set[std::size_t(j)] == 1 ? w[std::size_t(j)] : 0;
            add(energy(band, used) * targetER(band, set, w));
        }
        return Db(sum);
    };
    // The point sets of the removal steps, as the output sheet records them.
    std::vector<std::vector<int>> expected;
    // The step sets come from the "Boot" sheet's own step rows, read with all codes 1.
    for (int s = 0; !At(book.at("Boot"), 25 + s, 6).empty(); ++s)
        expected.push_back(SetOf(At(book.at("Boot"), 25 + s, 6), all));
    ASSERT_GE(expected.size(), 1u);

    // The second table starts at the first "Step" cell in column 1 below the first table.
    while (row < 200 && At(c, row, 1) != "Step")
        ++row;
    const char* header2[] = {"Step",           "Points",         "IE*ER [dB]",
                             "Lower 90% [dB]", "Upper 90% [dB]", "EXP [dB]"};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(At(c, row, k + 1), header2[k]);
    const std::vector<double> exp = x.ExpDb();
    // The measured dB per band goes back to linear before summing. Bands at 60 and 63 dB give 10^6
    // + 1.995·10^6, about 64.76 dB.
    double measured = 0;
    for (int band = 1; band <= 5; ++band)
        measured += std::pow(10.0, exp[std::size_t(band)] / 10);
    const int first = row + 1;
    std::size_t steps = 0;
    // One row per step, numbered from 1, until column 1 runs out. The ASSERT keeps expected[steps]
    // in range.
    for (++row; !At(c, row, 1).empty(); ++row, ++steps) {
        SCOPED_TRACE("step " + std::to_string(steps + 1));
        ASSERT_LT(steps, expected.size());
        const std::vector<int>& set = expected[steps];
        EXPECT_EQ(Num(c, row, 1), double(steps + 1));
        // Points counts only entries equal to 1.
        EXPECT_EQ(Num(c, row, 2), double(std::count(set.begin(), set.end(), 1)));
        EXPECT_NEAR(Num(c, row, 3), ieer(set, all), 1e-9);
        std::vector<double> replicates;
        replicates.reserve(weights.size());
        for (const auto& w : weights)
            replicates.push_back(ieer(set, w));
        EXPECT_NEAR(Num(c, row, 4), Type7(replicates, 0.05), 1e-9);
        EXPECT_NEAR(Num(c, row, 5), Type7(replicates, 0.95), 1e-9);
        EXPECT_LT(Num(c, row, 4), Num(c, row, 5));
        EXPECT_NEAR(Num(c, row, 6), Db(measured), 1e-9);
    }
    EXPECT_EQ(steps, expected.size());

    // The chart covers every step.
    const json charts = testsupport::ReadWorkbookJson(m_output)["charts"]["Confidence"];
    ASSERT_EQ(charts.size(), 1u);
    // Every value reference must start at the first data row ("first:$").
    for (const auto& ref : charts[0]["values"])
        EXPECT_NE(ref.get<std::string>().find(std::to_string(first) + ":$"), std::string::npos)
            << ref;
    // The first series must end at the last step's row.
    EXPECT_NE(charts[0]["values"][0].get<std::string>().find("$" + std::to_string(row - 1)),
              std::string::npos);
}

} // namespace

TEST_F(ASensorCheck, WholeFunctionsGiveTheSameCellsAsBandByBand) {
    // The model ratios and energies read, and the estimated ratios written
    // into the working copies, a function per call or a band per call: pass
    // 2 computes from what was written, so the sheets show any difference.
    CTrovSensorSetting& s = AddSetting("Whole", 1, "FloorFront", "FloorRear");
    for (int p = 1; p <= 4; ++p)
        s.m_localPoints[0][p - 1] = CString(std::to_string(p).c_str());
    // The automation call counter is global, so each run's share is the difference around it.
    std::uint64_t calls = AfxGetAutomationCallCount();
    ASSERT_TRUE(RunSensorCheck(m_core));
    const std::uint64_t wholeCalls = AfxGetAutomationCallCount() - calls;
    const auto whole = ReadWorkbook(m_output);

    const std::string second = m_dir.Path() + "/band-by-band.xlsx";
    m_doc.GetSensorSettings().m_strOutputFile = second.c_str();
    // Restored before the ASSERT, so a failed run cannot leave band-by-band transfers on for later
    // tests.
    m_core.Host().AllowFunctionBlocks(FALSE);
    calls = AfxGetAutomationCallCount();
    const bool ok = RunSensorCheck(m_core);
    const std::uint64_t bandCalls = AfxGetAutomationCallCount() - calls;
    m_core.Host().AllowFunctionBlocks(TRUE);
    ASSERT_TRUE(ok);
    const auto bands = ReadWorkbook(second);
    ASSERT_EQ(whole.size(), bands.size());
    for (const auto& [name, cells] : whole) {
        // The record sheet holds each run's own start time and workbook, so it differs by design.
        if (name == "Sensor record")
            continue;
        EXPECT_TRUE(cells == bands.at(name)) << "sheet " << name << " differs";
    }
    // Whole-function transfers must need fewer automation calls than band-by-band ones.
    EXPECT_LT(wholeCalls, bandCalls)
        << wholeCalls << " calls with whole functions, " << bandCalls << " band by band";
}
