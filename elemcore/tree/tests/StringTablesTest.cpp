/*
 * Tests the subsystem table and the string list as plain C++ objects: archiving and loading,
 * lookup and deletion by exact name or position, sorting, copying, and the string list's cursor.
 * Each test builds a list, acts on it, and compares its whole contents with an expected sequence
 * through Items. Archive tests compare stored bytes with an ArchiveBytes image, then feed images
 * back through LoadFields or LoadObject. Loading replaces the strings wholesale, and malformed
 * counts raise CArchiveException with a particular cause for both classes alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/tree/CQoStringList.h"
#include "elemcore/tree/CQoSubsystemTable.h"

using namespace testsupport;

namespace {

// Works for either class, since each offers GetCount and an indexer whose elements have str(). The
// result lets a whole list compare in one EXPECT_EQ and print readably when it fails.
template <class T> std::vector<std::string> Items(const T& list) {
    std::vector<std::string> items;
    items.reserve(std::size_t(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i)
        items.push_back(list[i].str());
    return items;
}

} // namespace

TEST(ASubsystemTable, IsStoredAsCountAndNamesAndLoadingReplacesTheNames) {
    CQoSubsystemTable table;
    table.Add("A");
    table.Add("B");
    ArchiveBytes expected;
    // The stored image is the class header, then a 32-bit count, then each name in archive string
    // form; LoadFields below takes the same body without the header.
    expected.NewClass(1, "CQoSubsystemTable").I32(2).Str("A").Str("B");
    const std::vector<BYTE> bytes = StoreObject(&table);
    ASSERT_EQ(bytes, expected.get());

    CQoSubsystemTable target;
    // The stale entry proves that loading discards what was there: the result must be exactly A,B,
    // not X,A,B.
    target.Add("X");
    LoadFields(target, ArchiveBytes().I32(2).Str("A").Str("B").get());
    EXPECT_EQ(Items(target), (std::vector<std::string>{"A", "B"}));

    auto loaded = LoadObject<CQoSubsystemTable>(bytes);
    EXPECT_EQ(Items(*loaded), (std::vector<std::string>{"A", "B"}));
}

TEST(ASubsystemTable, LooksUpAndDeletesByExactName) {
    CQoSubsystemTable table;
    for (const char* name : {"B", "Plate", "b", "Plate"})
        table.Add(name);
    // A null name adds nothing, so the count stays at the four real names, duplicates included.
    table.Add(nullptr);
    EXPECT_EQ(table.GetCount(), 4);
    EXPECT_EQ(table.GetIndex("b"), 2);
    // The indexer taking a name returns a position like GetIndex; "plate" differs from "Plate"
    // only in case and still finds nothing.
    EXPECT_EQ(table["plate"], -1);
    EXPECT_EQ(table.GetIndex(nullptr), -1);

    table.Delete("Plate"); // the first of two only
    EXPECT_EQ(Items(table), (std::vector<std::string>{"B", "b", "Plate"}));
    // After the first delete the count is 3, so index 3 is one past the end; it, -1 and an absent
    // name all delete nothing.
    table.Delete(3);
    table.Delete(-1);
    table.Delete("missing");
    EXPECT_EQ(table.GetCount(), 3);
    table.Delete(0);
    EXPECT_EQ(Items(table), (std::vector<std::string>{"b", "Plate"}));
}

TEST(ASubsystemTable, SortsByByteOrder) {
    CQoSubsystemTable table;
    for (const char* name : {"C", "a", "B", "板", "B"})
        table.Add(name);
    // Sorting compares bytes: uppercase ASCII comes before lowercase, the multibyte character,
    // whose bytes lie above ASCII, comes last, and the two "B" entries stay side by side.
    table.Sort();
    EXPECT_EQ(Items(table), (std::vector<std::string>{"B", "B", "C", "a", "板"}));
    table.Swap(0, 4);
    EXPECT_EQ(table[0].str(), "板");
    // GetDataPointer exposes the same element array the indexer reads, so its index 4 sees the
    // swapped-in "B".
    EXPECT_EQ(table.GetDataPointer()[4].str(), "B");
}

TEST(ASubsystemTable, AssignsAndAppendsCopiesEvenOfItself) {
    CQoSubsystemTable a, b;
    a.Add("P");
    a.Add("Q");
    b.Add("Z");
    b = a;
    EXPECT_EQ(Items(b), (std::vector<std::string>{"P", "Q"}));
    // At returns a writable element; changing b's copy leaves a as it was, so assignment copied
    // the strings rather than sharing them.
    b.At(0) = "changed";
    EXPECT_EQ(a[0].str(), "P");
    b = b;
    EXPECT_EQ(Items(b), (std::vector<std::string>{"changed", "Q"}));
    // Appending a list to itself adds its two entries once, giving four, not an ever-growing list.
    a.Append(a);
    EXPECT_EQ(Items(a), (std::vector<std::string>{"P", "Q", "P", "Q"}));
}

TEST(AStringList, SeeksAndReadsWithItsCursor) {
    CQoStringList list;
    for (const char* s : {"red", "green", "blue"})
        list.Add(s);
    // A string argument makes Seek search from the cursor for the first entry containing it: "ee"
    // first occurs in "green", so both the result and the cursor become 1.
    EXPECT_EQ(list.Seek(CString("ee")), 1);
    EXPECT_EQ(list.GetCurPos(), 1u);
    CString s;
    // GetString reads the entry under the cursor and then advances it by one.
    EXPECT_TRUE(list.GetString(s));
    EXPECT_EQ(s.str(), "green");
    EXPECT_EQ(list.GetCurPos(), 2u);

    // A failed search returns -1 and leaves the cursor at the count, 3, where GetString fails and
    // leaves its output untouched.
    EXPECT_EQ(list.Seek(CString("x")), -1);
    EXPECT_EQ(list.GetCurPos(), 3u);
    EXPECT_FALSE(list.GetString(s));
    EXPECT_EQ(s.str(), "green");

    // An unsigned argument sets the cursor directly, even beyond the count.
    list.Seek(7u);
    EXPECT_EQ(list.Seek(CString("red")), -1); // already past the end: at once
    EXPECT_EQ(list.GetCurPos(), 7u);
    EXPECT_FALSE(list.GetString(s));
    EXPECT_EQ(list.GetCurPos(), 3u); // pulled back to the count

    list.SeekToBegin();
    EXPECT_EQ(list.Seek(CString("RED")), -1); // case-sensitive
    list.SeekToBegin();
    // An empty pattern is contained in every entry, so the search stops at once on the first.
    EXPECT_EQ(list.Seek(CString("")), 0);
}

TEST(AStringList, EditsByValueAndPosition) {
    // A count given to the constructor creates that many empty strings.
    CQoStringList list(2);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", ""}));
    list.Add("x");
    list.Add("y");
    list.Add("x");
    // Deleting by value removes only the first match, at index 2; the later "x" stays.
    list.Delete(CString("x"));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", "", "y", "x"}));
    // Index 4 equals the count and deletes nothing; index 0 removes the first empty string.
    list.Delete(4u);
    list.Delete(0u);
    EXPECT_EQ(list.GetIndex(CString("x")), 2);
    EXPECT_EQ(list[CString("X")], -1);
    // SetCount pads with empty strings when growing and drops entries from the end when shrinking.
    list.SetCount(5);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", "y", "x", "", ""}));
    list.SetCount(1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{""}));
}

TEST(AStringList, LoadingReplacesStringsButNotTheCursor) {
    CQoStringList source;
    source.Add("ä");
    source.Add("");
    source.Seek(2u);
    const std::vector<BYTE> bytes = StoreObject(&source);
    ArchiveBytes expected;
    expected.NewClass(1, "CQoStringList").I32(2).Raw({0xFF, 0xFE, 0xFF, 0x01, 0xE4, 0x00}).Str("");
    // "ä" has no code page 932 form: it travels in the Unicode form.
    EXPECT_EQ(bytes, expected.get());

    CQoStringList target;
    target.Add("old");
    target.Seek(5u);
    LoadFields(target,
               ArchiveBytes().I32(2).Raw({0xFF, 0xFE, 0xFF, 0x01, 0xE4, 0x00}).Str("").get());
    EXPECT_EQ(Items(target), (std::vector<std::string>{"ä", ""}));
    // The cursor keeps 5 although the loaded list holds only two strings.
    EXPECT_EQ(target.GetCurPos(), 5u);

    CQoStringList copy;
    copy.Seek(1u);
    // Assignment copies the strings, but the copy keeps its own cursor of 1.
    copy = target;
    EXPECT_EQ(Items(copy), Items(target));
    EXPECT_EQ(copy.GetCurPos(), 1u);
}

TEST(AStringList, RejectsCountsTheDataCannotHold) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        CArchiveException::Cause cause;
    };
    // A count of 0x7FFFFFFF against one string runs out of data; a negative count is refused
    // outright; a string whose length byte says 5 with only two bytes after it runs out of data
    // too.
    const Case cases[] = {
        {"count far beyond the data", ArchiveBytes().I32(0x7FFFFFFF).Str("a").get(),
         CArchiveException::endOfFile},
        {"negative count", ArchiveBytes().I32(-1).get(), CArchiveException::genericException},
        {"truncated string", ArchiveBytes().I32(1).U8(5).Raw({'a', 'b'}).get(),
         CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQoStringList list;
        // Both objects are fresh for each case, so a partial load in one case cannot affect the
        // next.
        CQoSubsystemTable table;
        try {
            LoadFields(list, c.bytes);
            // Reaching this line means the malformed data loaded, which is itself the failure.
            ADD_FAILURE() << "string list loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
        try {
            LoadFields(table, c.bytes);
            ADD_FAILURE() << "subsystem table loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
    }
}
