// The sensor check's estimates on transfer tables of the test's own, each
// compared with a direct evaluation of its formula.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "checker/checks/SensorEstimates.h"
#include "checker/document/TrovSettings.h"

namespace {

using Key = std::tuple<std::string, std::string, int>;

/// Pairs, masses and volumes in memory; writes are recorded.
class CTableData : public ISensorData {
public:
    // Looks a pair up by (excited name, responding name, experiment number); a key never added
    // gives a null pointer, which is how the tests below present a missing pair.
    std::shared_ptr<const CPairTransfer> Velocity(const CString& a, const CString& b,
                                                  int n) override {
        auto it = pairs.find({a.str(), b.str(), n});
        return it == pairs.end() ? nullptr : it->second;
    }
    bool ResponseEnergy(const CString&, const CString&, int, std::vector<double>&) override {
        return false;
    }
    bool WriteEnergyRatio(const CString& a, const CString& b, int n,
                          const std::vector<double>& er) override {
        // A ratio for a pair that was never added is refused and not recorded, so `written` only
        // ever holds keys that also exist in `pairs`.
        if (!pairs.count({a.str(), b.str(), n}))
            return false;
        written[{a.str(), b.str(), n}] = er;
        return true;
    }
    // `at` throws std::out_of_range for a name outside the map, so only T, P, X and Cab may be
    // asked for.
    double PlateMass(const CString& name) override { return masses.at(name.str()); }
    double CavityVolume(const CString& name) override { return volumes.at(name.str()); }

    /// A pair of `r` excited and `q` responding points with values in
    /// [0.5, 2) (a fixed seed per pair).
    const CPairTransfer& Add(const std::string& a, const std::string& b, int n, int r, int q) {
        // Layout: `nRows` excited points by `r + q` columns, where the first r columns are the
        // same panel points and the last q are the responding points; `Mean` reads the cross part
        // with a column offset of r.
        auto t = std::make_shared<CPairTransfer>();
        t->nBands = kBands;
        t->nRows = r;
        t->nCols = r + q;
        // Seeded from the number of pairs already stored, so each table is reproducible but
        // differs from the others: the first gets seed 17, the second 0 + 1·7919 + 17 = 7936.
        std::mt19937 gen(unsigned(pairs.size() * 7919 + 17));
        std::uniform_real_distribution<double> dist(0.5, 2.0);
        for (int i = 0; i < kBands * r * (r + q); ++i)
            t->values.push_back(dist(gen));
        // A repeated key replaces the earlier table; the returned reference stays valid while the
        // map keeps this entry.
        pairs[{a, b, n}] = t;
        return *t;
    }

    static constexpr int kBands = 3;
    std::map<Key, std::shared_ptr<CPairTransfer>> pairs;
    std::map<Key, std::vector<double>> written;
    // The masses of P (3.0) and T (2.0) and the volume 3.2 of Cab reappear as bare factors in the
    // expected formulas below.
    std::map<std::string, double> masses{{"T", 2.0}, {"P", 3.0}, {"X", 5.0}};
    std::map<std::string, double> volumes{{"Cab", 3.2}};
};

constexpr int kB = CTableData::kBands;

/// Mean of the values at (k, j) for the pairs `take` accepts.
template <class Take>
double Mean(const CPairTransfer& t, int b, int rows, int cols, int colOffset, Take take) {
    double sum = 0;
    int count = 0;
    for (int k = 0; k < rows; ++k)
        for (int j = 0; j < cols; ++j)
            if (take(k, j)) {
                sum += t.At(b, k, colOffset + j);
                ++count;
            }
    // With no accepted (k, j) this is 0/0, a NaN; every call in these tests accepts at least one
    // entry.
    return sum / count;
}

class ASensorSetting : public ::testing::Test {
protected:
    ASensorSetting() : m_setting(nullptr, " 1", &Names(), "Cab") {
        // The default rim source X with experiment 1 is what the flank energy test reads as X->P
        // pairs.
        m_setting.m_strDefaultRimSubsystem = "X";
        m_setting.m_defaultRimTable[0] = "1";
    }
    static const CStringList& Names() {
        static CStringList names;
        // The list is static and shared by every fixture, so it is filled only on first use;
        // otherwise each test would append T, P and X again.
        if (names.IsEmpty())
            for (const char* n : {"T", "P", "X"})
                names.AddTail(n);
        return names;
    }
    // The result is dereferenced unchecked, so `name` must be one of the three listed subsystems.
    CSSSetting& Entry(const char* name) { return *m_setting.FindSubsystem(name); }

    CTrovSensorSetting m_setting;
    CTableData m_data;
};

TEST(SensorMarks, CodesAndExperimentNumbers) {
    // Only ×/x map to 0 and ○/o to 2; anything else, including an empty mark, an upper-case X and
    // a two-letter mark, gives 1.
    const std::pair<const char*, int> marks[] = {{"×", 0}, {"x", 0}, {"○", 2}, {"o", 2},
                                                 {"", 1},  {"X", 1}, {"◯", 1}, {"ox", 1}};
    for (const auto& [text, code] : marks)
        EXPECT_EQ(SensorMarkCode(text), code) << text;

    const CString texts[] = {"3", "1", "3", "0", "100", "abc", "", " 2", "99", "-4"};
    // The expected list is sorted with duplicates removed; 0, -4, text and empty entries are
    // dropped, " 2" is read despite its leading space, and 100 is dropped while 99 is kept.
    EXPECT_EQ(SensorExperimentNumbers(texts, int(std::size(texts))),
              (std::vector<int>{1, 2, 3, 99}));
}

TEST_F(ASensorSetting, UseFlagsFollowModeAndSymmetry) {
    CSSSetting& e = Entry("T");
    // Rows: point 2 marked, point 1 unmarked, point 2 again; point 3 absent.
    e.m_lpTable[0][0] = "2";
    e.m_lpTable[1][0] = "○";
    e.m_lpTable[0][1] = "1";
    e.m_lpTable[0][2] = "2";
    e.m_lpTable[1][2] = "x";

    e.m_nUseMode = 0;
    EXPECT_EQ(BuildUseFlags(e, 4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(e.m_nUseFlagCount, 4);

    e.m_nUseMode = 1;
    e.m_nSymmetry = 1;
    // Flags are indexed from point 1: point 1 gets 0, point 2 gets 1 although a later row marks it
    // x, and point 3, which has no row, still gets 1.
    EXPECT_EQ(BuildUseFlags(e, 3), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(e.m_nUseFlagCount, 3);
    EXPECT_EQ(e.m_useFlags[2], 1);

    // Symmetric rows (right, left, mark): an empty mark drops both points.
    e.m_nSymmetry = 0;
    e.m_lpTable = {};
    e.m_lpTable[0][0] = "1";
    e.m_lpTable[1][0] = "3";
    e.m_lpTable[0][1] = "2";
    e.m_lpTable[1][1] = "4";
    e.m_lpTable[2][1] = "○";
    // Columns (1, 3, empty) and (2, 4, ○) keep points 2 and 4 and drop 1 and 3 together.
    EXPECT_EQ(BuildUseFlags(e, 4), (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(ASensorSetting, FlankRatioIsMeanCrossOverMeanSelf) {
    CSSSetting& p = Entry("P");
    p.m_strExpNo = "2";
    p.m_nUseMode = 1;
    for (int i = 0; i < 3; ++i)
        p.m_lpTable[0][i] = CString(std::to_string(i + 1).c_str());
    p.m_lpTable[1][0] = "o";
    p.m_lpTable[1][2] = "o"; // point 2 unused
    const CPairTransfer& v = m_data.Add("P", "Cab", 2, 3, 2);

    CFlankER flank(m_setting, p, m_data, kB);
    ASSERT_EQ(flank.m_er.size(), std::size_t(kB));
    for (int b = 0; b < kB; ++b) {
        const auto used = [](int i) { return i != 1; };
        const double self =
            Mean(v, b, 3, 3, 0, [&](int k, int j) { return used(k) && used(j) && k != j; });
        const double cross = Mean(v, b, 3, 2, 3, [&](int k, int) { return used(k); });
        // self averages the used panel-to-panel values with the diagonal left out, cross averages
        // the used rows over the two cavity columns; the ratio scales by Cab's volume 3.2 and
        // divides by P's mass 3.0.
        EXPECT_DOUBLE_EQ(flank.m_er[std::size_t(b)],
                         cross * cross * 3.2 * kSensorAirK / (self * self * 3.0));
    }

    p.m_strExpNo = "7"; // no such pair
    CFlankER missing(m_setting, p, m_data, kB);
    // With no P->Cab pair for experiment 7, every band falls back to a ratio of 1.0.
    EXPECT_EQ(missing.m_er, std::vector<double>(kB, 1.0));
}

TEST_F(ASensorSetting, FlankEnergySumsExperimentsOnceEach) {
    CSSSetting& p = Entry("P");
    m_setting.m_defaultRimTable[1] = "3";
    m_setting.m_defaultRimTable[2] = "1"; // a duplicate counts once
    m_setting.m_defaultRimTable[3] = "2"; // no pair: skipped
    const CPairTransfer& e1 = m_data.Add("X", "P", 1, 2, 3);
    const CPairTransfer& e3 = m_data.Add("X", "P", 3, 2, 3);

    CFlankEnergy energy(m_setting, p, m_data, kB);
    for (int b = 0; b < kB; ++b) {
        const auto all = [](int, int) { return true; };
        const double t1 = Mean(e1, b, 2, 3, 2, all);
        const double t3 = Mean(e3, b, 2, 3, 2, all);
        // Experiments 1, 3, 1 and 2 are listed, but only 1 and 3 contribute: the repeated 1 is
        // added once and 2 has no X->P pair. Each contributes the squared mean of its whole 2 by 3
        // cross block times P's mass 3.0.
        EXPECT_DOUBLE_EQ(energy.m_energy[std::size_t(b)], t1 * t1 * 3.0 + t3 * t3 * 3.0);
    }

    // Rim excitation by the panel itself: its own points through its pair
    // with the cavity, the diagonal included.
    p.m_nRimMode = 1;
    p.m_strRimSubsystem = "P";
    p.m_rimTable[0] = "4";
    const CPairTransfer& self = m_data.Add("P", "Cab", 4, 3, 2);
    CFlankEnergy selfEnergy(m_setting, p, m_data, kB);
    for (int b = 0; b < kB; ++b) {
        // Here the averaged block is the panel's own 3 by 3 columns at offset 0, and all nine
        // values count.
        const double t = Mean(self, b, 3, 3, 0, [](int, int) { return true; });
        EXPECT_DOUBLE_EQ(selfEnergy.m_energy[std::size_t(b)], t * t * 3.0);
    }
}

TEST_F(ASensorSetting, TargetEstimatesFollowThePointSet) {
    CSSSetting& t = Entry("T");
    const CPairTransfer& toCavity = m_data.Add("T", "Cab", 1, 4, 2);
    const CPairTransfer& rim = m_data.Add("X", "T", 1, 2, 4);
    CTargetER er(m_setting, t, m_data, kB);
    CTargetEnergy energy(m_setting, t, m_data, kB);
    EXPECT_EQ(er.m_nPanelPoints, 4);
    EXPECT_EQ(er.m_nCavityPoints, 2);
    // The energy counts come from the X->T rim pair (2 excited, 4 responding), not from the pair
    // with the cavity.
    EXPECT_EQ(energy.m_nExcitationPoints, 2);
    EXPECT_EQ(energy.m_nResponsePoints, 4);

    // Point 1 removed, point 3 always kept (code 2: in the ER, not in the
    // energy average).
    const std::vector<int> set = {0, 1, 2, 1};
    std::vector<double> outER, outE;
    er.ComputeER(set, outER);
    energy.ComputeEnergy(set, outE);
    for (int b = 0; b < kB; ++b) {
        const auto used = [&](int i) { return set[std::size_t(i)] > 0; };
        const double self =
            Mean(toCavity, b, 4, 4, 0, [&](int k, int j) { return used(k) && used(j) && k != j; });
        const double cross = Mean(toCavity, b, 4, 2, 4, [&](int k, int) { return used(k); });
        // The denominator uses T's mass 2.0; codes 1 and 2 both count as used for the ER.
        EXPECT_DOUBLE_EQ(outER[std::size_t(b)],
                         cross * cross * 3.2 * kSensorAirK / (self * self * 2.0));
        const double tbar =
            Mean(rim, b, 2, 4, 2, [&](int, int j) { return set[std::size_t(j)] == 1; });
        EXPECT_DOUBLE_EQ(outE[std::size_t(b)], tbar * tbar * 2.0);
    }

    // One point left: no pair of distinct points, so no ER; never a number
    // made up from 0/0.
    er.ComputeER({0, 0, 1, 0}, outER);
    for (double v : outER)
        EXPECT_FALSE(SensorIsDefined(v));
    // No point is coded 1, so the energy average has no column at all.
    energy.ComputeEnergy({0, 0, 2, 0}, outE);
    for (double v : outE)
        EXPECT_FALSE(SensorIsDefined(v));
}

TEST_F(ASensorSetting, TargetWithoutPairsKeepsTheTinyValue) {
    CTargetER er(m_setting, Entry("T"), m_data, kB);
    // With no T->Cab pair, both point counts come out as 30.
    EXPECT_EQ(er.m_nPanelPoints, 30);
    EXPECT_EQ(er.m_nCavityPoints, 30);
    std::vector<double> out;
    er.ComputeER(std::vector<int>(30, 1), out);
    // ū = v̄ = 1e-20: the ratio is the constants alone.
    for (double v : out)
        EXPECT_NEAR(v, 3.2 * kSensorAirK / 2.0, 1e-15);
}

TEST_F(ASensorSetting, PairRatiosAreWrittenToTheHostPairs) {
    CSSSetting& t = Entry("T");
    CSSSetting& p = Entry("P");
    const CPairTransfer& toCavity = m_data.Add("T", "Cab", 1, 3, 2);
    const CPairTransfer& toPanel = m_data.Add("T", "P", 1, 3, 3);
    const std::vector<int> useT = {1, 0, 2};
    const std::vector<int> useP = {0, 1, 1};

    const auto cavity = SetPairER(m_data, m_setting, t, nullptr, useT, {}, true, kB);
    const auto panel = SetPairER(m_data, m_setting, t, &p, useT, useP, false, kB);
    // The returned ratios must equal what was handed to the host pair's write.
    ASSERT_EQ(cavity, (m_data.written[{"T", "Cab", 1}]));
    ASSERT_EQ(panel, (m_data.written[{"T", "P", 1}]));
    for (int b = 0; b < kB; ++b) {
        const auto used = [&](int i) { return useT[std::size_t(i)] > 0; };
        const auto self = [&](const CPairTransfer& v) {
            return Mean(v, b, 3, 3, 0, [&](int k, int j) { return used(k) && used(j) && k != j; });
        };
        const double uc = Mean(toCavity, b, 3, 2, 3, [&](int k, int) { return used(k); });
        const double up = Mean(toPanel, b, 3, 3, 3,
                               [&](int k, int q) { return used(k) && useP[std::size_t(q)] > 0; });
        const double sc = self(toCavity), sp = self(toPanel);
        EXPECT_DOUBLE_EQ(cavity[std::size_t(b)], uc * uc * 3.2 * kSensorAirK / (sc * sc * 2.0));
        // Towards a panel, the cavity's volume and air constant are replaced by P's mass 3.0. The
        // columns counted are P's points coded above 0, and the denominator keeps T's mass 2.0.
        EXPECT_DOUBLE_EQ(panel[std::size_t(b)], up * up * 3.0 / (sp * sp * 2.0));
    }

    // No pair towards X: nothing is written.
    EXPECT_TRUE(SetPairER(m_data, m_setting, t, &Entry("X"), useT, useP, false, kB).empty());
    // The T->X attempt adds nothing, so only the two earlier writes remain.
    EXPECT_EQ(m_data.written.size(), 2u);
}

} // namespace
