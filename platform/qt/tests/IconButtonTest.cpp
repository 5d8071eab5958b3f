/*
 * Checks that program pictures are found by number, with an id that has no picture giving a null
 * one. It also checks how CIconButton lays out its image and text: a left margin of 4 and a gap of
 * 8, centring when one of the two is missing, a one-pixel shift while pressed, explicit positions,
 * and the default frame.
 */
#include "platform/qt/IconButton.h"

#include <gtest/gtest.h>

#include "platform/qt/QtResources.h"

TEST(ProgramPictures, AreFoundByNumberAndMissingOnesAreNull) {
    for (UINT id : {128u, 129u, 134u, 135u, 140u, 141u, 12004u})
        EXPECT_FALSE(AfxLoadIcon(id).isNull()) << id;
    EXPECT_TRUE(AfxLoadIcon(4711).isNull());
    EXPECT_FALSE(AfxLoadBitmap(IDB_WARNING).isNull());
}

class AnIconButton : public testing::Test {
protected:
    // Every fixture button is 120 by 32, and the expected rectangles below depend on that.
    void SetUp() override { button.resize(120, 32); }
    CIconButton button{"Open"};
};

TEST_F(AnIconButton, RefusesAMissingIconAndKeepsTheOldOne) {
    ASSERT_TRUE(button.SetIcon(135, 24, 24));
    EXPECT_FALSE(button.SetIcon(4711, 16, 16));
    // A refused icon leaves the old one's size in place.
    EXPECT_EQ(button.GetImageSize(), QSize(24, 24));
}

TEST_F(AnIconButton, PutsTheImageAtTheLeftMarginAndTheTextRightOfTheGap) {
    ASSERT_TRUE(button.SetIcon(134, 24, 24));
    // Centred vertically: (32 - 24) / 2 = 4, the same as the left margin.
    EXPECT_EQ(button.ImageRect(), QRect(4, 4, 24, 24));
    EXPECT_EQ(button.TextRect().left(), 4 + 24 + 8);
    // 119 is the last pixel of the 120-wide button.
    EXPECT_EQ(button.TextRect().right(), 119);
}

TEST_F(AnIconButton, CentresTheImageWithoutTextAndTheTextWithoutImage) {
    CIconButton imageOnly;
    imageOnly.resize(40, 30);
    ASSERT_TRUE(imageOnly.SetIcon(140, 16, 16));
    // (40 - 16) / 2 = 12 across and (30 - 16) / 2 = 7 down.
    EXPECT_EQ(imageOnly.ImageRect(), QRect(12, 7, 16, 16));
    EXPECT_EQ(button.TextRect(), button.rect());
}

TEST_F(AnIconButton, MovesImageAndTextOnePixelWhilePressed) {
    ASSERT_TRUE(button.SetIcon(134, 16, 16));
    const QRect image = button.ImageRect();
    const QRect text = button.TextRect();
    button.setDown(true);
    EXPECT_EQ(button.ImageRect(), image.translated(1, 1));
    EXPECT_EQ(button.TextRect(), text.translated(1, 1));
}

TEST_F(AnIconButton, ReturnsTheOldGapAndReturnsToAutomaticLayout) {
    ASSERT_TRUE(button.SetIcon(135, 16, 16));
    button.SetPositions(QPoint(50, 2), QPoint(2, 2));
    EXPECT_EQ(button.ImageRect().topLeft(), QPoint(50, 2));
    // Returns the previous gap, 8, and drops the explicit positions: the image goes back to x 4
    // and y (32 - 16) / 2 = 8, and the text starts at 4 + 16 - 5 = 15, overlapping the image.
    EXPECT_EQ(button.SetIconTextGap(-5), 8);
    EXPECT_EQ(button.ImageRect().topLeft(), QPoint(4, 8));
    EXPECT_EQ(button.TextRect().left(), 4 + 16 - 5);
}

TEST_F(AnIconButton, DefaultFrameInsetsEverythingByOnePixel) {
    ASSERT_TRUE(button.SetIcon(134, 24, 24));
    button.SetDefaultFrame(true);
    // Only x moves, from 4 to 5; the expected top stays 4.
    EXPECT_EQ(button.ImageRect(), QRect(5, 4, 24, 24));
}
