/*
 * Saves a small green pixmap over an existing file and reads it back as PNG. It then checks that
 * two failing saves leave the file byte for byte as it was: one of an empty pixmap and one to a
 * path in a missing folder.
 */
#include "platform/qt/SavePicture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QImage>

#include "platform/testsupport/Processes.h"

namespace {

// Reads in binary mode so the PNG bytes compare exactly.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// A picture replaces the old file whole, as PNG, and leaves nothing beside it;
// one that cannot be written leaves the old file as it was.
TEST(APicture, ReplacesTheFileWholeOrNotAtAll) {
    testsupport::TempFolder folder;
    const std::string target = folder.Write("shot.png", "old");
    QPixmap picture(40, 30);
    picture.fill(QColor(10, 200, 30));

    ASSERT_TRUE(AfxSavePictureSafely(picture, QString::fromStdString(target)));
    const QImage back(QString::fromStdString(target), "PNG");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_EQ(back.pixelColor(5, 5), QColor(10, 200, 30));
    // Exactly one entry is left in the folder, the target, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);

    const std::string before = ReadAll(target);
    EXPECT_FALSE(AfxSavePictureSafely(QPixmap(), QString::fromStdString(target)))
        << "an empty picture has nothing to save";
    // The folder "no/such" does not exist, so the write fails.
    EXPECT_FALSE(
        AfxSavePictureSafely(picture, QString::fromStdString(folder.Path() + "/no/such/x.png")));
    EXPECT_EQ(ReadAll(target), before);
}
