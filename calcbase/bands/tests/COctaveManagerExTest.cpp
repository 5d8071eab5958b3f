/*
 * Tests COctaveManagerEx, a band manager that derives from the table-based COctaveManager and
 * keeps its bands in a CFreqInfoList. Built from a domain type and window, or from another
 * manager, it must give the same answer as the table manager for every band. Built empty, it
 * reports domain type 3 and no bands. Further tests cover sorted insertion with duplicates and
 * copies, lookup and removal by centre and by position, use through a base pointer, equality by
 * type and bands only, and copying.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "calcbase/bands/CFreqInfoList.h"
#include "calcbase/bands/COctaveManagerEx.h"

namespace {

// Reads centres through the base interface, so it serves both kinds of manager.
std::vector<double> Centers(const COctaveManager& manager) {
    std::vector<double> centers;
    centers.reserve(std::size_t(manager.GetFreqCount()));
    for (int i = 0; i < manager.GetFreqCount(); ++i)
        centers.push_back(manager.GetFreq(static_cast<unsigned int>(i)));
    return centers;
}

// Band by band, the list manager must answer as the table manager it copies.
void ExpectSameBands(const COctaveManager& expected, const COctaveManager& actual) {
    // ASSERT rather than EXPECT, so the loop never reads a position only one manager has.
    ASSERT_EQ(actual.GetFreqCount(), expected.GetFreqCount());
    for (unsigned int i = 0; i < static_cast<unsigned int>(expected.GetFreqCount()); ++i) {
        SCOPED_TRACE(testing::Message() << "band " << i);
        EXPECT_EQ(actual.GetFreq(i), expected.GetFreq(i));
        EXPECT_EQ(actual.GetLowerFreq(i), expected.GetLowerFreq(i));
        EXPECT_EQ(actual.GetUpperFreq(i), expected.GetUpperFreq(i));
        EXPECT_EQ(actual.GetFreqAsString(i), expected.GetFreqAsString(i));
    }
}

TEST(AListBandManager, StartsEmptyAndUserDefinedWhateverTheArgument) {
    for (int type : {3, 0, 1}) {
        SCOPED_TRACE(type);
        // Constructed from a type alone, the manager ignores that type: it reports 3 and answers
        // zero, an empty label and null for position 0.
        COctaveManagerEx manager(type);
        EXPECT_EQ(manager.GetDomainType(), 3);
        EXPECT_EQ(manager.GetFreqCount(), 0);
        EXPECT_EQ(manager.GetFreq(0u), 0.0);
        EXPECT_EQ(manager.GetBandWidth(0u), 0.0);
        EXPECT_TRUE(manager.GetFreqAsString(0u).IsEmpty());
        EXPECT_EQ(manager.GetFreqInfo(0u), nullptr);
    }
}

TEST(AListBandManager, TakesTheBandsOfATableWindow) {
    const struct {
        int type;
        double start;
        double end;
    } windows[] = {{0, 100.0, 8000.0}, {0, 1.25, 20000.0}, {1, 31.5, 16000.0}, {1, 2.0, 2.0}};
    for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << w.type << ": " << w.start << " to " << w.end);
        const COctaveManager table(w.type, w.start, w.end);
        COctaveManagerEx fromWindow(w.type, w.start, w.end);
        COctaveManagerEx fromManager(&table);

        EXPECT_EQ(fromWindow.GetDomainType(), w.type);
        ExpectSameBands(table, fromWindow);
        ExpectSameBands(table, fromManager);
        EXPECT_EQ(fromWindow, fromManager);
        // Each band taken from the table carries the window's domain type.
        EXPECT_EQ(fromWindow.GetFreqInfo(0u)->GetDomainType(), w.type);
    }
}

TEST(AListBandManager, BuildsNoBandsForAWindowWithoutRange) {
    const struct {
        const char* label;
        int type;
        double start;
        double end;
    } cases[] = {
        {"type without a table", 2, 100.0, 8000.0},
        {"user type", 3, 100.0, 8000.0},
        {"start not a nominal centre", 0, 99.9, 8000.0},
        {"end not a nominal centre", 1, 31.5, 20000.0},
        {"start above end", 0, 8000.0, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        COctaveManagerEx manager(c.type, c.start, c.end);
        // The type is kept even when no band is built.
        EXPECT_EQ(manager.GetDomainType(), c.type);
        EXPECT_EQ(manager.GetFreqCount(), 0);
    }
}

TEST(AListBandManager, CopiesNoBandsFromASourceWithoutBands) {
    const COctaveManagerEx emptySource;
    // The cast selects the overload taking a base reference rather than the copy constructor.
    COctaveManagerEx fromEmpty(static_cast<const COctaveManager&>(emptySource));
    EXPECT_EQ(fromEmpty.GetDomainType(), 3);
    EXPECT_EQ(fromEmpty.GetFreqCount(), 0);

    // A window whose end is not a nominal centre counts -19 bands.
    const COctaveManager negative(0, 100.0, 123.0);
    COctaveManagerEx fromNegative(&negative);
    EXPECT_EQ(fromNegative.GetDomainType(), 0);
    EXPECT_EQ(fromNegative.GetFreqCount(), 0);

    // A null source gives domain type −1 and no bands, through both the base-pointer and the
    // derived-pointer overloads.
    COctaveManagerEx fromNull(static_cast<const COctaveManager*>(nullptr));
    EXPECT_EQ(fromNull.GetDomainType(), -1);
    EXPECT_EQ(fromNull.GetFreqCount(), 0);

    COctaveManagerEx fromNullEx(static_cast<const COctaveManagerEx*>(nullptr));
    EXPECT_EQ(fromNullEx.GetDomainType(), -1);
    EXPECT_EQ(fromNullEx.GetFreqCount(), 0);
}

TEST(AListBandManager, KeepsItsBandsSortedAfterEveryAdd) {
    COctaveManagerEx manager;
    for (double center : {500.0, 125.0, 250.0})
        manager.AddFreqInfo(center, center / 1.12, center * 1.12, 3);
    EXPECT_EQ(Centers(manager), (std::vector<double>{125.0, 250.0, 500.0}));
    // The lowest centre still has its own lower edge after the insertions that came after it.
    EXPECT_EQ(manager.GetLowerFreq(0u), 125.0 / 1.12);

    CFreqInfo duplicate(250.0, 1.0, 2.0, 3);
    manager.AddFreqInfo(&duplicate);
    EXPECT_EQ(Centers(manager), (std::vector<double>{125.0, 250.0, 250.0, 500.0}));

    // The manager keeps a copy; the caller's band is its own.
    duplicate.SetCenterFreq(9999.0);
    EXPECT_EQ(manager.GetIndex(9999.0), -1);
    // Adding through a null pointer is ignored, leaving four bands.
    manager.AddFreqInfo(static_cast<CFreqInfo*>(nullptr));
    EXPECT_EQ(manager.GetFreqCount(), 4);
}

TEST(AListBandManager, FindsAndRemovesBandsByCentreAndPosition) {
    COctaveManagerEx manager(0, 125.0, 1000.0); // 125 .. 1000 Hz, 10 bands
    ASSERT_EQ(manager.GetFreqCount(), 10);

    // The window starts 125, 160, 200, 250, so 250 Hz sits at position 3.
    EXPECT_EQ(manager.GetIndex(250.0), 3);
    ASSERT_NE(manager.GetFreqInfo(250.0), nullptr);
    EXPECT_EQ(manager.GetFreqInfo(250.0)->GetLowerFreq(), 224.0);
    EXPECT_EQ(manager.GetFreqInfo(251.0), nullptr);

    manager.RemoveFreqInfo(250.0);
    manager.RemoveFreqInfo(251.0);
    // Of these four removals only 250 Hz and position 0 (125 Hz) match; the unknown centre 251 and
    // position 100 leave the list alone.
    manager.RemoveFreqInfo(0u);
    manager.RemoveFreqInfo(100u);
    EXPECT_EQ(Centers(manager),
              (std::vector<double>{160.0, 200.0, 315.0, 400.0, 500.0, 630.0, 800.0, 1000.0}));
    EXPECT_EQ(manager.GetIndex(250.0), -1);
    // Eight bands remain, so position 8 is past the end.
    EXPECT_EQ(manager.GetFreqInfo(8u), nullptr);
}

TEST(AListBandManager, AnswersThroughTheBaseInterfaceWithIntegerBandwidths) {
    std::unique_ptr<COctaveManager> manager = std::make_unique<COctaveManagerEx>();
    static_cast<COctaveManagerEx&>(*manager).AddFreqInfo(100.0, 89.1, 112.0, 3);

    EXPECT_EQ(manager->GetFreqCount(), 1);
    // The list manager reports the band's integer width 22, where the table manager gives the
    // exact 22.9 for the same edges.
    EXPECT_EQ(manager->GetBandWidth(0), 22.0);
    EXPECT_EQ(manager->GetFreqAsString(0), CString("100"));
    EXPECT_EQ(manager->GetIndex(100.0), 0);
    EXPECT_EQ(manager->GetDomainType(), 3);
    EXPECT_EQ(manager->GetUpperFreq(1), 0.0);
    EXPECT_TRUE(manager->GetFreqAsString(1).IsEmpty());
}

TEST(AListBandManager, IsEqualByDomainTypeAndBandsOnly) {
    const COctaveManagerEx window(0, 1000.0, 1000.0);      // first and last index 29
    // A start that is not a nominal centre leaves no bands and index −1; adding the 1000 Hz band
    // by hand then makes it equal to window despite the other indices.
    COctaveManagerEx sameBandsOtherIndices(0, 99.9, 99.9); // indices -1, no bands
    sameBandsOtherIndices.AddFreqInfo(1000.0, 891.0, 1122.0, 0);
    COctaveManagerEx sameBandsOtherType;
    sameBandsOtherType.AddFreqInfo(1000.0, 891.0, 1122.0, 0);

    EXPECT_TRUE(window == sameBandsOtherIndices);
    EXPECT_TRUE(window != sameBandsOtherType);
    EXPECT_EQ(window.IsEqual(nullptr), FALSE);
}

TEST(AListBandManager, CopiesTypeAndBands) {
    const COctaveManagerEx source(1, 31.5, 16000.0);
    COctaveManagerEx target;
    target.AddFreqInfo(7.0, 6.0, 8.0, 3);

    // Assignment replaces the stray band and the default type 3 with the source's type and bands.
    target = source;
    EXPECT_EQ(target.GetDomainType(), 1);
    EXPECT_EQ(target, source);

    const COctaveManagerEx constructed(source);
    EXPECT_EQ(constructed, source);
    const COctaveManagerEx fromPointer(&source);
    EXPECT_EQ(fromPointer, source);

    // Copying onto itself must leave type and bands as they were.
    target.Copy(&target);
    EXPECT_EQ(target, source);
}

} // namespace
