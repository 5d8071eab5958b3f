// The project document without the host: new documents from a fake host's
// lists, numbering of new sensor settings, and saving and opening files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "checker/document/TrovCheckerDoc.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/testsupport/StringLists.h"
#include "platform/core/Exceptions.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

namespace {

// Copies the list in order, so whole lists compare with a single EXPECT_EQ.
std::vector<CString> Texts(const CStringList& list) {
    std::vector<CString> out;
    POSITION pos = list.GetHeadPosition();
    while (pos)
        out.push_back(list.GetNext(pos));
    return out;
}

// A host whose lists are given by the test; it records the calls and can fail
// one of them the way the automation client does.
class FakeHost : public ITrovHostLists, public ITrovHostSource {
public:
    CString mainTarget = "Cabin";
    // GetFreqList formats these with "%5.0f", so 100 becomes "  100" and 1000 becomes " 1000".
    std::vector<double> bands = {100.0, 125.0, 1000.0};
    CStringList targets = testsupport::ListOf({"Cabin", "Trunk"});
    std::map<int, CStringList> inputs = {
        {kTrovInputFront, testsupport::ListOf({"Dash"})},
        {kTrovInputRear, testsupport::ListOf({"Rear floor", "Trunk lid"})},
        {kTrovInputCenter, testsupport::ListOf({})},
        {kTrovInputCandidates, testsupport::ListOf({"Dash", "Floor", "Roof"})},
    };
    // Compared with the names Called records, such as "bands" or "inputs1".
    std::string failOn;       ///< the call that throws, if any
    bool noHost = false;      ///< AcquireHostLists yields null
    bool userAborted = false; ///< AcquireHostLists reports and aborts
    std::vector<std::string> calls;
    CString acquiredPath;

    // The path is recorded before either failure, so a test can check what was asked even when no
    // host comes back.
    ITrovHostLists* AcquireHostLists(const CString& projectPath) override {
        acquiredPath = projectPath;
        // This throws before any list call, which is why the abort case sees no calls.
        if (userAborted)
            throw CUserException();
        return noHost ? nullptr : this;
    }
    CString GetMainTargetSubsystem() override {
        Called("main");
        return mainTarget;
    }
    int GetFreqList(CStringList& list) override {
        Called("bands");
        for (double f : bands) {
            CString text;
            text.Format("%5.0f", f);
            list.AddTail(text);
        }
        return int(bands.size());
    }
    int GetTargetSubsystemList(CStringList& list) override {
        Called("targets");
        list = targets;
        return list.GetCount();
    }
    int GetInputSubsystemList(int kind, CStringList& list) override {
        Called("inputs" + std::to_string(kind));
        list = inputs.at(kind);
        return list.GetCount();
    }

private:
    void Called(const std::string& name) {
        calls.push_back(name);
        // The name is recorded before the throw, so the failing call is the last entry in calls.
        // The exception is the same whichever call fails.
        if (name == failOn)
            throw COleDispatchException("RAVOSys_COM:GetInputSubsystemList", 0, 2);
    }
};

// A document that has been filled before, to see what a failure keeps.
void FillOld(CTrovCheckerDoc& doc) {
    doc.m_strProjectPath = "/old.rvp";
    doc.m_strMainTarget = "Old";
    doc.m_inputSubsystems = testsupport::ListOf({"OldPanel"});
    doc.m_freqList = testsupport::ListOf({"   50"});
    doc.AddSensorSetting();
    doc.GetValidationSetting().m_nState = 2;
    doc.GetValidationSetting().m_rearList = testsupport::ListOf({"OldRear"});
}

// Each test gets its own temporary folder through m_folder, and m_dir is that folder's path.
class TempDir : public ::testing::Test {
protected:
    testsupport::TempFolder m_folder;
    std::filesystem::path m_dir = m_folder.Path();
};

} // namespace

TEST(ANewDocument, TakesTheHostsListsInTheHostsOrder) {
    FakeHost host;
    CTrovCheckerDoc doc;
    FillOld(doc);

    ASSERT_TRUE(doc.OnNewDocument("/cars/sedan.rvp", host));

    EXPECT_EQ(host.acquiredPath, "/cars/sedan.rvp");
    // The order is: main target, targets, the candidates (kind 3, which become m_inputSubsystems),
    // kinds 0, 1 and 2 for the validation lists, and the bands last.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"main", "targets", "inputs3", "inputs0",
                                                    "inputs1", "inputs2", "bands"}));
    EXPECT_EQ(doc.m_strProjectPath, "/cars/sedan.rvp");
    EXPECT_EQ(doc.m_strMainTarget, "Cabin");
    EXPECT_EQ(Texts(doc.m_targetSubsystems), (std::vector<CString>{"Cabin", "Trunk"}));
    EXPECT_EQ(Texts(doc.m_inputSubsystems), (std::vector<CString>{"Dash", "Floor", "Roof"}));
    // The widths come from "%5.0f": three-digit bands get two leading blanks, and 1000 gets one.
    EXPECT_EQ(Texts(doc.m_freqList), (std::vector<CString>{"  100", "  125", " 1000"}));
    // The group lists hold exactly the host's kinds 0, 1 and 2: the old Rear
    // entry is gone.
    const CTrovValidationSetting& v = doc.GetValidationSetting();
    EXPECT_EQ(Texts(v.m_frontList), (std::vector<CString>{"Dash"}));
    EXPECT_EQ(Texts(v.m_rearList), (std::vector<CString>{"Rear floor", "Trunk lid"}));
    EXPECT_TRUE(v.m_centerList.IsEmpty());
    // Both settings records start again from their defaults.
    EXPECT_EQ(v.m_nState, 0);
    EXPECT_EQ(v.m_strLowerFreq, "100");
    EXPECT_EQ(v.m_strUpperFreq, "1000");
    EXPECT_EQ(v.m_dDiffThreshold, -3.0);
    EXPECT_EQ(v.m_dExpERThreshold, -5.0);
    EXPECT_EQ(doc.GetSensorSettings().GetChildCount(), 0);
    EXPECT_EQ(doc.GetSensorSettings().m_nState, 0);
    EXPECT_FALSE(doc.IsModified());
}

TEST(ANewDocument, WithoutAHostKeepsTheOldContents) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "the source aborted" : "no host");
        FakeHost host;
        // One pass returns no host; the other throws CUserException out of AcquireHostLists. Both
        // must leave the old records alone, except for the path.
        host.noHost = !abort;
        host.userAborted = abort;
        CTrovCheckerDoc doc;
        FillOld(doc);
        const CTrovSensorSettingG* group = &doc.GetSensorSettings();

        if (abort)
            EXPECT_THROW(doc.OnNewDocument("/new.rvp", host), CUserException);
        else
            EXPECT_FALSE(doc.OnNewDocument("/new.rvp", host));

        // As after the host project dialog: the path entered is kept.
        EXPECT_EQ(doc.m_strProjectPath, "/new.rvp");
        EXPECT_EQ(doc.m_strMainTarget, "Old");
        EXPECT_EQ(Texts(doc.m_inputSubsystems), (std::vector<CString>{"OldPanel"}));
        EXPECT_EQ(&doc.GetSensorSettings(), group);
        EXPECT_EQ(doc.GetValidationSetting().m_nState, 2);
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST(ANewDocument, WhoseListRequestFailsKeepsEveryOldList) {
    // Failing any one of these calls, whether first or last, must keep every old list. Nothing
    // fetched before the failure may reach the lists checked below.
    for (const char* failing : {"main", "targets", "inputs3", "inputs1", "inputs2", "bands"}) {
        SCOPED_TRACE(failing);
        FakeHost host;
        host.failOn = failing;
        CTrovCheckerDoc doc;
        FillOld(doc);

        EXPECT_THROW(doc.OnNewDocument("/new.rvp", host), COleDispatchException);

        EXPECT_EQ(doc.m_strMainTarget, "Old");
        EXPECT_EQ(Texts(doc.m_inputSubsystems), (std::vector<CString>{"OldPanel"}));
        EXPECT_EQ(Texts(doc.m_freqList), (std::vector<CString>{"   50"}));
        EXPECT_EQ(Texts(doc.GetValidationSetting().m_rearList), (std::vector<CString>{"OldRear"}));
        // The old sensor setting from FillOld survives as well.
        EXPECT_EQ(doc.GetSensorSettings().GetChildCount(), 1);
    }
}

TEST(RefreshingTheHostLists, ReplacesTheListsButKeepsTheSettingsAndBands) {
    FakeHost host;
    CTrovCheckerDoc doc;
    FillOld(doc);

    doc.RefreshHostLists(host);

    // Only the targets and the input kinds are asked for. The main target and the bands are never
    // requested, so they keep their old values.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"targets", "inputs3", "inputs0", "inputs1", "inputs2"}));
    EXPECT_EQ(Texts(doc.m_inputSubsystems), (std::vector<CString>{"Dash", "Floor", "Roof"}));
    EXPECT_EQ(Texts(doc.GetValidationSetting().m_rearList),
              (std::vector<CString>{"Rear floor", "Trunk lid"}));
    EXPECT_EQ(Texts(doc.m_freqList), (std::vector<CString>{"   50"}));
    EXPECT_EQ(doc.m_strMainTarget, "Old");
    // The settings records and their states are kept here, unlike on a new document.
    EXPECT_EQ(doc.GetValidationSetting().m_nState, 2);
    EXPECT_EQ(doc.GetSensorSettings().GetChildCount(), 1);
}

TEST(AddingASensorSetting, NamesItWithTwoDigitsAndGivesItOneEntryPerCandidate) {
    CTrovCheckerDoc doc;
    doc.m_strMainTarget = "Cabin";
    doc.m_inputSubsystems = testsupport::ListOf({"Dash", "板"});
    // The names come out as "%2d" of 1 to 10: one to nine get a leading blank, and the tenth is
    // "10".
    const char* const expectedNames[] = {" 1", " 2", " 3", " 4", " 5",
                                         " 6", " 7", " 8", " 9", "10"};
    for (const char* expected : expectedNames) {
        CTrovSensorSetting* s = doc.AddSensorSetting();
        EXPECT_EQ(s->GetName(), expected);
        // Each new setting is appended as the group's last child.
        EXPECT_EQ(doc.GetSensorSettings().GetChild(doc.GetSensorSettings().GetChildCount() - 1), s);
    }
    const CTrovSensorSetting* s = doc.GetSensorSettings().GetSetting(9);
    EXPECT_EQ(s->GetParent(), &doc.GetSensorSettings());
    EXPECT_EQ(s->GetID(), -1);
    // A new setting takes the document's main target and the default range "1000"/"100". It gets
    // one subsystem per candidate, in candidate order.
    EXPECT_EQ(s->m_strTarget, "Cabin");
    EXPECT_EQ(s->m_nLocalPointMode, 1);
    EXPECT_EQ(s->m_strUpperFreq, "1000");
    EXPECT_EQ(s->m_strLowerFreq, "100");
    ASSERT_EQ(s->GetSubsystemCount(), 2);
    EXPECT_EQ(s->GetSubsystem(0)->GetName(), "Dash");
    EXPECT_EQ(s->GetSubsystem(1)->GetName(), "板");
    EXPECT_EQ(s->GetSubsystem(1)->GetParent(), s);
    // Lookup is by subsystem name, and an unknown name gives null.
    EXPECT_EQ(s->FindSubsystem("板"), s->GetSubsystem(1));
    EXPECT_EQ(s->FindSubsystem("Roof"), nullptr);
    EXPECT_EQ(s->GetSubsystem(0)->m_strExpNo, "1");
    EXPECT_EQ(s->GetSubsystem(0)->m_nSymmetry, 1);
}

TEST(AddingASensorSetting, WithoutCandidatesMakesNoEntries) {
    CTrovCheckerDoc doc;
    EXPECT_EQ(doc.AddSensorSetting()->GetSubsystemCount(), 0);
}

TEST_F(TempDir, ASavedDocumentReopensWithEveryFieldAndStep) {
    FakeHost host;
    CTrovCheckerDoc doc;
    ASSERT_TRUE(doc.OnNewDocument("/cars/sedan.rvp", host));
    // With the fake host's candidates Dash, Floor and Roof, subsystem 2 below is "Roof".
    CTrovSensorSetting* s = doc.AddSensorSetting();
    s->m_localPoints[2][29] = "○";
    s->GetSubsystem(2)->m_bProcessing = true;
    doc.GetSensorSettings().m_nState = 2;
    doc.GetValidationSetting().m_nState = 1;
    const auto path = (m_dir / "sedan.trov").string();

    ASSERT_TRUE(doc.OnSaveDocument(path));
    // A successful save makes the saved path the document's path.
    EXPECT_EQ(doc.GetPathName(), path);

    CTrovCheckerDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(reopened.GetPathName(), path);
    EXPECT_EQ(Texts(reopened.m_freqList), Texts(doc.m_freqList));
    EXPECT_EQ(reopened.GetSensorSettings().m_nState, 2);
    EXPECT_EQ(reopened.GetValidationSetting().m_nState, 1);
    EXPECT_EQ(reopened.GetSensorSettings().GetSetting(0)->m_localPoints[2][29], "○");
    EXPECT_TRUE(reopened.GetSensorSettings().GetSetting(0)->GetSubsystem(2)->m_bProcessing);
    // Saving the reopened document gives the same file.
    const auto again = (m_dir / "again.trov").string();
    ASSERT_TRUE(reopened.OnSaveDocument(again));
    std::ifstream a(path, std::ios::binary), b(again, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST_F(TempDir, AFailedSaveTellsTheUserAndKeepsTheOldFile) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CTrovCheckerDoc doc;
    doc.m_strProjectPath = "/first.rvp";
    const auto path = (m_dir / "kept.trov").string();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    const auto before = std::filesystem::file_size(path);

    // A second hard link: replacing the file would silently split the two
    // names, so the save is refused before anything is written.
    std::filesystem::create_hard_link(path, m_dir / "other-name.trov");
    // A longer path would grow the file if anything were written, so the unchanged size below
    // shows nothing was.
    doc.m_strProjectPath = "/second/and/longer.rvp";
    const BOOL saved = doc.OnSaveDocument(path);

    EXPECT_FALSE(saved);
    ASSERT_EQ(ui.m_messages.size(), 1u);
    CString expected;
    expected.FormatMessage(IDS_TROV_DOC_SAVE_FAILED, path.c_str());
    // The reason follows the save-failed text on its own line.
    expected += "\nit has 2 hard links, which replacing it would split";
    EXPECT_EQ(ui.m_messages[0].text, expected);
    EXPECT_EQ(std::filesystem::file_size(path), before);
}

// As editors do: the link stays, the file it points to takes the document.
TEST_F(TempDir, SavingThroughASymbolicLinkReplacesTheFileItPointsTo) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    std::filesystem::create_directory(m_dir / "real");
    const auto real = m_dir / "real" / "doc.trov";
    CTrovCheckerDoc doc;
    doc.m_strProjectPath = "/first.rvp";
    ASSERT_TRUE(doc.OnSaveDocument(real.string()));
    // The link target is relative, so it resolves from the link's folder to real/doc.trov.
    std::filesystem::create_symlink("real/doc.trov", m_dir / "link.trov");
    const auto link = (m_dir / "link.trov").string();

    CTrovCheckerDoc linked;
    ASSERT_TRUE(linked.OnOpenDocument(link));
    linked.m_strProjectPath = "/second.rvp";
    // The save goes through the link without any message, and the link is still a link afterwards.
    // Rereading the real file shows the new path.
    EXPECT_TRUE(linked.OnSaveDocument(link));
    EXPECT_TRUE(ui.m_messages.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    CTrovCheckerDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(real.string()));
    EXPECT_EQ(reread.m_strProjectPath, "/second.rvp");
}

TEST_F(TempDir, SavingIntoAFolderPathIsRefused) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CTrovCheckerDoc doc;
    // A folder path fails with exactly one message, and the folder is left in place.
    EXPECT_FALSE(doc.OnSaveDocument(m_dir.string()));
    ASSERT_EQ(ui.m_messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir));
}

TEST_F(TempDir, OpeningAMissingFileTellsTheUser) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CTrovCheckerDoc doc;
    // Neither a missing file nor a FIFO (which would hold the open) is a
    // damaged document.
    const auto fifo = m_dir / "fifo.trov";
    // 0600 gives the owner read and write only. The FIFO must exist before OnOpenDocument is asked
    // to open it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> cases[] = {
        {(m_dir / "absent.trov").string(), "no such file"},
        {fifo.string(), "it is a FIFO, not a file"},
        {m_dir.string(), "it is a folder"},
    };
    for (const auto& [path, cause] : cases) {
        SCOPED_TRACE(path);
        // One document serves all three cases, so the messages are cleared each round.
        ui.m_messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        ASSERT_EQ(ui.m_messages.size(), 1u);
        CString expected;
        // All three cases use the not-read message rather than the open-failed message of damaged
        // files, with the cause on a new line.
        expected.FormatMessage(IDS_TROV_DOC_OPEN_NOT_READ, path.c_str());
        expected += (std::string("\n") + cause).c_str();
        EXPECT_EQ(ui.m_messages[0].text, expected);
    }
}
