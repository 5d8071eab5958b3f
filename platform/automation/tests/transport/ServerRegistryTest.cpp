// The server registry: reading service files, splitting their Exec line
// without a shell, and the order in which folders are searched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/automation/Guid.h"
#include "platform/automation/ServerRegistry.h"
#include "platform/automation/tests/transport/TransportTestSupport.h"

using namespace transport_test;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable; the previous value, if any, is kept for the destructor.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // m_had tells "unset" apart from "set to an empty string", so the destructor restores
        // exactly what was there.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Turns CStrings into std::strings so gtest can compare whole vectors and print them on failure.
std::vector<std::string> Strings(const std::vector<CString>& v) {
    std::vector<std::string> s;
    s.reserve(v.size());
    for (const CString& c : v)
        s.push_back(c.str());
    return s;
}

} // namespace

// Runs of spaces and tabs separate words, and leading or trailing blanks are dropped; quotes and
// backslashes group characters; $, ;, *, backquotes and pipes stay literal; empty quotes give
// empty words; and adjacent quoted parts join, as in a'b c'd giving "ab cd".
TEST(AnExecLine, IsSplitLikeACommandLineWithoutExpandingAnything) {
    struct Row {
        const char* exec;
        std::vector<std::string> argv;
    } rows[] = {
        {"/bin/prog a  b", {"/bin/prog", "a", "b"}},
        {"\t/bin/prog\targ\t", {"/bin/prog", "arg"}},
        {"\"/opt/my prog/x\" 'single $HOME' plain\\ space",
         {"/opt/my prog/x", "single $HOME", "plain space"}},
        {"prog \"a \\\"quoted\\\" word\" it's'", {"prog", "a \"quoted\" word", "its"}},
        {"prog $(rm -rf ~) ; echo >x * `id` |",
         {"prog", "$(rm", "-rf", "~)", ";", "echo", ">x", "*", "`id`", "|"}},
        {"prog '' \"\"", {"prog", "", ""}},
        {"prog a'b c'd", {"prog", "ab cd"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exec);
        std::vector<CString> argv;
        CString why;
        ASSERT_TRUE(CServerRegistry::SplitExec(row.exec, argv, why)) << why;
        EXPECT_EQ(Strings(argv), row.argv);
    }
}

// An open quote or a trailing backslash is refused, and so is an empty first word, whether the
// line is blank or the first word is an empty quoted string.
TEST(AnExecLine, ThatIsIncompleteIsRefused) {
    struct Row {
        const char* exec;
        const char* why;
    } rows[] = {
        {"prog 'open", "single quote"}, {"prog \"open", "double quote"},
        {"prog end\\", "backslash"},    {"   ", "no program"},
        {"'' arg", "no program"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exec);
        std::vector<CString> argv;
        CString why;
        EXPECT_FALSE(CServerRegistry::SplitExec(row.exec, argv, why));
        EXPECT_NE(why.Find(row.why), -1) << why;
        // After a refusal no partial argument list is left behind.
        EXPECT_TRUE(argv.empty());
    }
}

// The file has a comment, a group that is ignored, CRLF line endings, blanks around the key and
// the value, a relative Exec path and an unknown key.
TEST(AServiceFile, GivesTheNameAndTheProgramRelativeToItsFolder) {
    TempFolder folder;
    const std::string file =
        folder.Write("vibrix.service", "# comment\n"
                                       "[Other Group]\nName=Ignored\n"
                                       "\n[D-BUS Service]\r\n"
                                       "  Name = Vibrix.Application  \r\n"
                                       "Exec=bin/vibrix --automation \"two words\"\n"
                                       "User=ignored\n"
                                       "X-Trov-Multiple-Use=true\n");
    CServerEntry entry;
    CString why;
    ASSERT_TRUE(CServerRegistry::ReadServiceFile(file.c_str(), entry, why)) << why;
    EXPECT_EQ(entry.name, "Vibrix.Application");
    // The relative program bin/vibrix is resolved against the folder holding the service file, not
    // against the working directory.
    EXPECT_EQ(Strings(entry.argv), (std::vector<std::string>{folder.Path() + "/bin/vibrix",
                                                             "--automation", "two words"}));
    // The class id is derived from the name with case ignored, so a differently cased name gives
    // the same id.
    EXPECT_EQ(entry.clsid, CServerRegistry::ServerClassId("vibrix.APPLICATION"));
    EXPECT_TRUE(entry.multipleUse);
}

TEST(AServiceFile, ThatIsMalformedOrUntrustedIsRefusedWithTheReason) {
    TempFolder folder;
    struct Row {
        const char* text;
        int mode;
        const char* why;
    } rows[] = {
        {"Name=A.B\nExec=/bin/true\n", 0644, "before the first group"},
        {"[D-BUS Service]\nName=A.B\n", 0644, "Name and Exec"},
        {"[D-BUS Service]\nExec=/bin/true\n", 0644, "Name and Exec"},
        {"[D-BUS Service]\nName=A.B\nName=C.D\nExec=/bin/true\n", 0644, "given twice"},
        {"[D-BUS Service]\nName=A B;rm\nExec=/bin/true\n", 0644, "not a valid class name"},
        {"[D-BUS Service\nName=A.B\nExec=/bin/true\n", 0644, "malformed group header"},
        {"[D-BUS Service]\njust words\n", 0644, "neither a group nor a key"},
        {"[D-BUS Service]\nName=A.B\nExec='/bin/true\n", 0644, "unterminated"},
        {"[D-BUS Service]\nName=A.B\nExec=/bin/true\n", 0666, "writable by others"},
        {"[D-BUS Service]\nName=A.B\nExec=/bin/true\nX-Trov-Multiple-Use=yes\n", 0644,
         "must be true or false"},
    };
    // Gives each row its own file, so no row reads another row's text.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string file =
            folder.Write("case" + std::to_string(n++) + ".service", row.text, row.mode);
        CServerEntry entry;
        CString why;
        EXPECT_FALSE(CServerRegistry::ReadServiceFile(file.c_str(), entry, why));
        EXPECT_NE(why.Find(row.why), -1) << why;
    }
    // A FIFO is refused at once instead of blocking the open for ever.
    const std::string fifo = folder.Path() + "/fifo.service";
    // A FIFO opened for reading would block until a writer appears, so it has to be refused before
    // it is opened.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    CServerEntry entry;
    CString why;
    EXPECT_FALSE(CServerRegistry::ReadServiceFile(fifo.c_str(), entry, why));
    EXPECT_NE(why.Find("not a regular file"), -1) << why;
}

TEST(TheServerRegistry, SearchesThePrivateFolderFirstThenBesideTheProgramThenTheDataFolders) {
    // Relative entries and empty entries are dropped, and a trailing slash is trimmed; in
    // XDG_DATA_DIRS the relative "nope" is dropped too.
    ScopedEnv path("TROV_SERVER_PATH", "/private/one:relative/ignored::/private/two/");
    ScopedEnv home("XDG_DATA_HOME", "/home/me/data");
    ScopedEnv dirs("XDG_DATA_DIRS", "/usr/share:nope");
    std::vector<std::string> folders = Strings(CServerRegistry::SearchFolders());
    ASSERT_EQ(folders.size(), 5u);
    EXPECT_EQ(folders[0], "/private/one");
    EXPECT_EQ(folders[1], "/private/two");
    // Only the suffix is checked, because the folder beside the program depends on where the test
    // binary sits.
    EXPECT_EQ(folders[2].substr(folders[2].size() - 14), "/dbus-services");
    EXPECT_EQ(folders[3], "/home/me/data/trovchecker/dbus-services");
    EXPECT_EQ(folders[4], "/usr/share/trovchecker/dbus-services");
}

TEST(TheServerRegistry, FindsAClassInTheFirstFolderThatNamesItIgnoringCase) {
    TempFolder first, second;
    first.Write("a.service", "[D-BUS Service]\nName=Other.Class\nExec=/bin/a\n");
    first.Write("b.service", "[D-BUS Service]\nName=Vibrix.Application\nExec=/bin/first\n");
    second.Write("c.service", "[D-BUS Service]\nName=Vibrix.Application\nExec=/bin/second\n");
    ScopedEnv path("TROV_SERVER_PATH", (first.Path() + ":" + second.Path()).c_str());

    CServerEntry entry;
    // The lookup uses different case from the registered name, and the file in the first folder
    // wins over the one in the second.
    ASSERT_TRUE(CServerRegistry::Find("VIBRIX.application", entry));
    EXPECT_EQ(entry.argv[0], "/bin/first");
    CServerEntry byId;
    // Looking up by the derived id reaches the same service file.
    ASSERT_TRUE(CServerRegistry::FindByClassId(entry.clsid, byId));
    EXPECT_EQ(byId.file, entry.file);
    CString why;
    EXPECT_FALSE(CServerRegistry::Find("Missing.Class", entry, &why));
    EXPECT_NE(why.Find("No server is registered"), -1) << why;
}

TEST(TheServerRegistry, SaysWhyAFileNamingTheClassWasRefused) {
    // A class no other folder registers: the build registers the stand-in
    // host "Vibrix.Application" beside the programs, which a refused file
    // rightly falls through to.
    TempFolder folder;
    // Mode 0666 makes the file writable by others, so it is refused even though it is well formed.
    folder.Write("bad.service", "[D-BUS Service]\nName=Refused.Class\nExec=/bin/x\n", 0666);
    ScopedEnv path("TROV_SERVER_PATH", folder.Path().c_str());
    CServerEntry entry;
    CString why;
    EXPECT_FALSE(CServerRegistry::Find("Refused.Class", entry, &why));
    // The reason the file was refused is passed back, not a plain report that no server was found.
    EXPECT_NE(why.Find("writable by others"), -1) << why;
}

TEST(AServerClassId, IsStablePerNameIgnoringCaseAndMarkedAsDerived) {
    const CLSID a = CServerRegistry::ServerClassId("Vibrix.Application");
    EXPECT_EQ(a, CServerRegistry::ServerClassId("vibrix.application"));
    // A name one letter shorter gives a different id.
    EXPECT_FALSE(a == CServerRegistry::ServerClassId("Vibrix.Applicatio"));
    // The top four bits of Data3 hold the version, and 8 marks an id derived from a name; the top
    // two bits of Data4[0] being binary 10 mark the standard variant.
    EXPECT_EQ(a.Data3 >> 12, 8) << "version 8: a name-derived id";
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(AfxStringFromGUID(a),
              AfxStringFromGUID(CServerRegistry::ServerClassId("VIBRIX.APPLICATION")));
}
