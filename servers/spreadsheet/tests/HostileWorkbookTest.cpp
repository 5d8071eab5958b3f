// Workbooks.Open of the stand-in spreadsheet against files that are not
// what they claim: each is refused with an automation error that names the
// file and the reason, without a crash and within bounded memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "elemcore/values/QfxDispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/testsupport/Processes.h"
#include "servers/spreadsheet/SheetObjects.h"

namespace {

// The fixture builds one temporary folder of crafted workbooks for the whole suite. Each test
// instance constructs its own application in app, so workbooks opened by one test are not seen by
// another.
class HostileWorkbooks : public ::testing::Test {
protected:
    // Runs once before the first test. It runs make_hostile.py with the folder path as its only
    // argument, quoting both the script path and the folder path in single quotes.
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        const std::string command = "/usr/bin/python3 '" + std::string(TROV_SOURCE_DIR) +
                                    "/servers/spreadsheet/tests/make_hostile.py' '" +
                                    s_folder->Path() + "'";
        // Any nonzero status from std::system, such as a missing interpreter or a failing script,
        // leaves s_made false. SetUp then skips every test rather than letting them fail on absent
        // files.
        s_made = std::system(command.c_str()) == 0;
    }
    // The suite owns s_folder, which is created in SetUpTestSuite and deleted only here, after the
    // last test.
    static void TearDownTestSuite() { delete s_folder; }
    void SetUp() override {
        if (!s_made)
            GTEST_SKIP() << "the hostile workbooks could not be made (/usr/bin/python3 missing?)";
    }
    // Only joins the path. Nothing checks that the file exists, which is what the missing.xlsx
    // case relies on.
    std::string File(const char* name) const { return s_folder->Path() + "/" + name; }
    /// Workbooks.Open(path) on the application; the workbook's proxy.
    CDispatch Open(const std::string& path) {
        // The Workbooks collection is fetched afresh on each call, and the path is passed as the
        // single argument of Open.
        CDispatch books(app.GetPropertyDispatch("Workbooks"), TRUE);
        CDispParams args(1);
        args.SetString(0, path.c_str());
        return CDispatch(books.CallMethodDispatch("Open", &args), TRUE);
    }

    static testsupport::TempFolder* s_folder;
    static bool s_made;
    // This is a per-test member, so Workbooks.Count starts from this test's own application.
    CDispatch app{(new sheet::CSheetApplication({}))->GetIDispatch(FALSE), TRUE};
};
testsupport::TempFolder* HostileWorkbooks::s_folder = nullptr;
bool HostileWorkbooks::s_made = false;

// Every case must be refused with a COleDispatchException whose description holds both the full
// path and the reason text.
TEST_F(HostileWorkbooks, AreRefusedWithTheFileAndTheReason) {
    struct Case {
        const char* file;
        const char* reason;
    } const cases[] = {
        {"truncated.xlsx", "is not a zip archive"},
        {"notzip.xlsx", "is not a zip archive"},
        {"bomb.xlsx", "unpacks to more than 64 MiB"},
        {"entities.xlsx", "declares a document type"},
        {"dotdot.xlsx", "leaves the workbook's folders"},
        {"dotdot-inside.xlsx", "steps out of the workbook's folder"},
        {"nosharedstrings.xlsx", "has no shared-strings part"},
        {"missing.xlsx", "No such file or directory"},
        {"chart-deep.xlsx", "the chart record TrovChart.1 is longer than 1024 bytes."},
        {"chart-nested.xlsx", "the chart record TrovChart.1 is malformed (arrays and objects "
                              "are nested deeper than 64 levels)."},
        {"styles-elements.xlsx", "the part \"xl/styles.xml\" holds more than 1000000 elements."},
        {"styles-many.xlsx", "it has more than 65536 cell styles."},
        {"strings-elements.xlsx",
         "the part \"xl/sharedStrings.xml\" holds more than 4000000 elements."},
        {"strings-many.xlsx", "it has more than 1000000 shared strings."},
        {"strings-negative.xlsx", "the cell A1 of the sheet \"Data\" refers to a shared string "
                                  "that does not exist (\"-1\")."},
        {"not-utf8.xlsx", "the cell B1 of the sheet \"Data\" holds text that is not UTF-8."},
        {"not-utf8-shared.xlsx", "the cell A1 of the sheet \"Data\" holds text that is not UTF-8."},
        {"cell-twice.xlsx", "the cell A1 of the sheet \"Data\" is given twice."},
        {"column-beyond.xlsx",
         "a cell of the row 1 of the sheet \"Data\" lies beyond the last column."},
        {"sheets-one-part.xlsx", "the sheets \"S1\" and another share the part "
                                 "\"xl/worksheets/sheet1.xml\"."},
        {"sheets-same-name.xlsx",
         "The sheet name \"DATA\" is already taken by another sheet of the workbook."},
        {"entry-twice.xlsx", "the archive holds the entry \"xl/worksheets/sheet1.xml\" twice."},
    };
    // A file that opens records a failure but does not stop the loop. An exception of any other
    // type escapes the loop and ends the test.
    for (const Case& c : cases) {
        const std::string path = File(c.file);
        try {
            Open(path);
            ADD_FAILURE() << c.file << " was opened";
        } catch (const COleDispatchException& e) {
            // Find gives -1 when the text is absent, so both checks fail on a description that
            // lacks it.
            EXPECT_NE(e.m_strDescription.Find(path.c_str()), -1) << e.m_strDescription;
            EXPECT_NE(e.m_strDescription.Find(c.reason), -1) << e.m_strDescription;
        }
    }
    // After all refusals, not one of the hostile files may remain in the collection.
    CDispatch books(app.GetPropertyDispatch("Workbooks"), TRUE);
    EXPECT_EQ(books.GetPropertyI4("Count"), 0);
    // The bomb was cut off at its limit, not unpacked.
    rusage usage{};
    // ru_maxrss is the peak resident size of the whole process so far, counted in KiB on Linux. It
    // therefore also covers every case above, including the archive bomb.
    getrusage(RUSAGE_SELF, &usage);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and quarantine come on top.
    constexpr long kMostKiB = 800L * 1024;
#else
    // 400 MiB is the limit for a normal build.
    constexpr long kMostKiB = 400L * 1024;
#endif
    EXPECT_LT(usage.ru_maxrss, kMostKiB) << "KiB at most";
}

TEST_F(HostileWorkbooks, OpenAPlainWorkbookOfAnotherWriter) {
    // plain.xlsx is produced by the same script.
    CDispatch book = Open(File("plain.xlsx"));
    CDispatch sheet(book.GetPropertyDispatch("ActiveSheet"), TRUE);
    EXPECT_EQ(sheet.GetPropertyString("Name"), "Data");
    CDispParams a1(1), b1(1);
    a1.SetString(0, "A1");
    b1.SetString(0, "B1");
    CDispatch first(sheet.CallMethodDispatch("Range", &a1), TRUE);
    CDispatch second(sheet.CallMethodDispatch("Range", &b1), TRUE);
    // A1 must come back as the number 42 and B1 as a string.
    EXPECT_EQ(first.GetPropertyR8("Value"), 42);
    EXPECT_EQ(second.GetPropertyString("Value"), "text");
}

// foreign.xlsx holds an image part the model cannot represent. Save over the original must be
// refused, while SaveAs to another path must succeed.
TEST_F(HostileWorkbooks, KeepPartsTheyCannotHoldBySavingElsewhereOnly) {
    const std::string path = File("foreign.xlsx");
    CDispatch book = Open(path);
    EXPECT_NE(book.GetPropertyString("UnsupportedParts").Find("xl/media/image1.png"), -1);
    try {
        // Save must throw and name the part it would drop.
        book.CallMethod("Save");
        ADD_FAILURE() << "saved over parts it cannot keep";
    } catch (const COleDispatchException& e) {
        EXPECT_NE(e.m_strDescription.Find("xl/media/image1.png"), -1) << e.m_strDescription;
    }
    const std::string copy = File("foreign-copy.xlsx");
    CDispParams args(1);
    args.SetString(0, copy.c_str());
    // An exception from SaveAs is not caught here and fails the test.
    book.CallMethod("SaveAs", &args);
    // Closed before the copy is opened again.
    book.CallMethod("Close");
    CDispatch reopened = Open(copy);
    // The reopened copy reports no unsupported parts.
    EXPECT_EQ(reopened.GetPropertyString("UnsupportedParts"), "");
}

} // namespace
