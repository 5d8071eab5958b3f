// The modal densities the host answers to "GetModalDensity": the model's
// own, a cavity's volume term without them, nothing for a plate without
// them.
#include <gtest/gtest.h>

#include <cmath>

#include "elemcore/data/CQoData.h"
#include "elemcore/tree/CMElement.h"
#include "servers/host/ModalDensity.h"
#include "servers/host/VibrixProject.h"

namespace {

const CQoData& Model(const CMElement& root) {
    return *dynamic_cast<const CQoData*>(root.FindOneChild(vibrix::tree::kModel));
}

TEST(ModalDensity, IsTheModelsOwnElseACavitysVolumeTermElseNothing) {
    vibrix::DemoOptions o;
    o.panels = 2;
    o.pointsMin = o.pointsMax = 2;
    o.micsMin = o.micsMax = 2;
    o.experimentsMax = 1;
    vibrix::Project p = vibrix::MakeDemo(o);
    const int cabin = p.IndexOf("Cabin");
    const auto centres = p.BandCentres();
    {
        const auto root = vibrix::BuildTree(p);
        for (int s = 0; s < int(p.subsystems.size()); ++s)
            EXPECT_EQ(vibrix::ModalDensityOf(Model(*root), s),
                      p.model->modalDensity[std::size_t(s)]);
        EXPECT_TRUE(vibrix::ModalDensityOf(Model(*root), 99).empty());
    }
    // A model without densities for the cabin and FloorFront.
    p.model->modalDensity[std::size_t(cabin)].clear();
    p.model->modalDensity[0].clear();
    const auto root = vibrix::BuildTree(p);
    const std::vector<double> n = vibrix::ModalDensityOf(Model(*root), cabin);
    ASSERT_EQ(n.size(), centres.size());
    for (std::size_t b = 0; b < n.size(); ++b)
        EXPECT_NEAR(n[b], 4 * M_PI * centres[b] * centres[b] * 3.2 / std::pow(343.0, 3),
                    1e-12 * n[b]);
    EXPECT_TRUE(vibrix::ModalDensityOf(Model(*root), 0).empty());
    EXPECT_EQ(vibrix::ModalDensityOf(Model(*root), 1), p.model->modalDensity[1]);
}

} // namespace
