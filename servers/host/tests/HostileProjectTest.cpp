// Project trees as a project file may bring them: values that are no finite
// numbers refused with the reason, an undefined energy ratio a client wrote
// kept through the JSON form, and junctions of older files read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tree/CMElement.h"
#include "servers/host/VibrixProject.h"

namespace {

namespace tree = vibrix::tree;

// A smaller project than the command-line tests use: one point on each side, so each velocity band
// is one row of 2 values, and no model section.
const char* const kProject = R"({
  "format": "vibrix-project", "version": 1,
  "bands": {"type": "one-third-octave", "start": 100, "end": 125},
  "subsystems": [{"name": "Floor", "kind": "structure", "mass": 18.5},
                 {"name": "Cabin", "kind": "cavity", "volume": 3.2},
                 {"name": "Dash", "kind": "structure", "mass": 9}],
  "junctions": [["Floor", "Cabin"], ["Dash", "Cabin"]],
  "targets": ["Cabin"], "mainTarget": "Cabin",
  "inputs": {"front": ["Dash"], "rear": ["Floor"], "center": [], "sensor": ["Floor"]},
  "experiments": [{
    "excited": "Floor", "response": "Cabin", "number": 1,
    "points": {"excited": 1, "response": 1},
    "energy": {"excited": [1, 2], "response": [0.1, 0.2]},
    "velocity": [[[1, 0.25]], [[2, 0.5]]]
  }]
})";

// The model element cast to CQoData; the cast gives null if the child is of another type.
CQoData* Model(CMElement& root) {
    return dynamic_cast<CQoData*>(root.FindOneChild(tree::kModel));
}

// The one measured pair of kProject, reached by index without checks, so the tree must have been
// built from kProject.
CMElement* Pair(CMElement& root) {
    return root.FindOneChild(tree::kDaqData)->GetChild(0)->GetChild(0);
}

template <class T> T* Function(CMElement* parent, int id) {
    return dynamic_cast<T*>(parent->FindOneChild(id));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Each case spoils a freshly built tree and must be refused whether or not values are requested,
// so the finiteness checks cannot depend on the flag. The energy-ratio case uses -inf: only
// infinity is refused there, while the next test keeps a NaN.
TEST(AProjectTree, WithAValueThatIsNoFiniteNumberIsRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::function<void(CMElement&)> spoil;
        const char* message;
    } const cases[] = {
        {"a NaN mass",
         [](CMElement& r) { Function<CQoVecFunc>(Model(r), tree::kMass)->DataValue(0, 0) = kNaN; },
         "a subsystem's size is not a finite number"},
        {"an infinite energy",
         [](CMElement& r) { Function<CQoVecFunc>(Pair(r), tree::kEnergy)->DataValue(1, 1) = kInf; },
         "a measured energy is not a finite number"},
        {"an infinite energy ratio",
         [](CMElement& r) {
             Function<CQoVecFunc>(Pair(r), tree::kEnergyRatio)->DataValue(0, 0) = -kInf;
         },
         "a measured energy ratio is infinite"},
        {"a NaN transfer value",
         [](CMElement& r) {
             Function<CQoMatFunc>(Pair(r), tree::kVelocity)->DataValue(1, 0, 1) = kNaN;
         },
         "a transfer value is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is rebuilt for each case so that one case's spoiled value never reaches the
        // next.
        auto root = vibrix::BuildTree(vibrix::ReadJson(kProject));
        c.spoil(*root);
        for (bool values : {true, false}) {
            try {
                vibrix::ReadTree(*root, values);
                ADD_FAILURE() << "read";
            } catch (const vibrix::ProjectError& e) {
                EXPECT_EQ(std::string(e.what()), std::string("not a Vibrix project: ") + c.message);
            }
        }
    }
}

// The sensor check writes NaN where a mean has no points: the project keeps
// it, and its JSON form (null there) imports again to the same project.
TEST(AProjectTree, KeepsAnUndefinedEnergyRatioThroughTheJsonForm) {
    auto root = vibrix::BuildTree(vibrix::ReadJson(kProject));
    // Band 1 of the ratio becomes undefined, while band 0 keeps 0.1 / 1 = 0.1, derived from
    // kProject's energies.
    Function<CQoVecFunc>(Pair(*root), tree::kEnergyRatio)->DataValue(1, 0) = kNaN;
    // WriteJson turns the NaN into null, and ReadJson reads that null back as NaN in the ratio;
    // writing again must give the same text.
    const std::string json = vibrix::WriteJson(vibrix::ReadTree(*root));
    EXPECT_NE(json.find("null"), std::string::npos) << json;
    const vibrix::Project again = vibrix::ReadJson(json);
    ASSERT_EQ(again.experiments.size(), 1u);
    EXPECT_EQ(again.experiments[0].energyRatio[0], 0.1);
    EXPECT_TRUE(std::isnan(again.experiments[0].energyRatio[1]));
    EXPECT_EQ(vibrix::WriteJson(again), json);
}

// Replaces the junction list with the square matrix of subsystem against subsystem, and expects
// ReadTree to turn it back into a list.
TEST(AProjectTree, OfAnOlderFileWithAJunctionMatrixIsRead) {
    auto root = vibrix::BuildTree(vibrix::ReadJson(kProject));
    CQoData* model = Model(*root);
    CMElement* list = model->FindOneChild(tree::kJunctions);
    ASSERT_TRUE(model->DeleteChild(list, TRUE));
    auto* matrix = new CQoMatFunc("Junctions", model->GetSubsystemTable(),
                                  model->GetSubsystemTable(), 1, model, tree::kJunctions);
    model->AddChild(matrix);
    // Floor-Cabin and Cabin-Dash, both ways.
    matrix->DataValue(0, 0, 1) = matrix->DataValue(0, 1, 0) = 1;
    matrix->DataValue(0, 1, 2) = matrix->DataValue(0, 2, 1) = 1;
    // Each symmetric pair is read once, smaller index first: Cabin-Dash, set as (1,2) and (2,1),
    // comes back as {1, 2}.
    const vibrix::Project p = vibrix::ReadTree(*root);
    EXPECT_EQ(p.junctions, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
}
