/*
 * Tests the elemcore tool by running its executable as a child process inside the fixture's
 * scratch folder m_dir, and tests its JSON quoting, dumper registry and depth cap in process. Each
 * process case checks the exit status, stdout and stderr together. Status 0 means success, 1 means
 * a read, load or write failure reported on one stderr line, and 2 means wrong usage. Writes must
 * replace only a regular or new file and must leave no temporary behind. Fixtures come from the
 * source tree, and expected outputs are compared byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "elemcore/testsupport/ProgramRun.h"
#include "elemcore/testsupport/TextFiles.h"
#include "elemcore/tool/Dump.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/values/CQoStdData.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace fs = std::filesystem;

using testsupport::ProgramRun;
using testsupport::ReadText;
using testsupport::WriteText;

// An element that refers to another object without owning it: its dump
// shows how a second reference to an object is printed.
class CToolTestLink : public CMElement {
    // Together with IMPLEMENT_SERIAL below, this lets an archive write the class and recreate it
    // on load.
    DECLARE_SERIAL(CToolTestLink)
public:
    using CMElement::CMElement;
    // Not owned. In the registry test it points at a sibling element that root holds.
    CMElement* m_pTarget = nullptr;
    // Loading must read in the same order that storing wrote: base fields first, then the pointer.
    // Swapping the two would misalign every later read from the archive.
    void Serialize(CArchive& ar) override {
        CMElement::Serialize(ar);
        if (ar.IsStoring())
            ar.WriteObject(m_pTarget);
        else
            m_pTarget = static_cast<CMElement*>(ar.ReadObject(RUNTIME_CLASS(CMElement)));
    }
};
IMPLEMENT_SERIAL(CToolTestLink, CMElement, VERSIONABLE_SCHEMA | 101)

// Derived from the link class without a dumper of its own.
class CToolTestLinkKind : public CToolTestLink {
    DECLARE_SERIAL(CToolTestLinkKind)
public:
    using CToolTestLink::CToolTestLink;
};
// This class has no DumpRegistration of its own, so FindDumper must reach DumpLink through the
// base class.
IMPLEMENT_SERIAL(CToolTestLinkKind, CToolTestLink, VERSIONABLE_SCHEMA | 101)

namespace {

// Rooted at the build-time TROV_SOURCE_DIR, so fixtures are found whatever the test's working
// directory is.
const fs::path kTreeData = fs::path(TROV_SOURCE_DIR) / "elemcore/tree/tests/data";
const fs::path kToolData = fs::path(TROV_SOURCE_DIR) / "elemcore/tool/tests/data";

// Prints the CMElement fields through DumpBase, then a "target" key whose value goes through
// DumpObject. An object that was already printed comes out there as a sameAs reference. The cast
// holds because this dumper is registered only for CToolTestLink, which derived classes reach by
// inheritance.
void DumpLink(const CObject& object, elemcore_tool::DumpContext& context) {
    context.DumpBase(RUNTIME_CLASS(CMElement), object);
    context.Json().Key("target");
    context.DumpObject(static_cast<const CToolTestLink&>(object).m_pTarget);
}
// A namespace-scope object, so the registration exists before any test runs.
const elemcore_tool::DumpRegistration kLinkDumper(RUNTIME_CLASS(CToolTestLink), &DumpLink);

class TheTool : public testsupport::InScratchFolder {
protected:
    // Runs the tool with m_dir as its working directory, so relative names such as "only-one"
    // resolve inside the scratch folder.
    ProgramRun Tool(const std::vector<std::string>& args) {
        return testsupport::RunProgram(ELEMCORE_TOOL_PATH, args, m_dir);
    }
};

} // namespace

// The default dump output and the --summary output are each compared whole against their fixture
// files.
TEST_F(TheTool, DumpsAGoodFileAsJsonAndAsASummary) {
    const std::string input = (kTreeData / "two-children.arc").string();
    ProgramRun json = Tool({"dump", input});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, ReadText(kToolData / "two-children.json"));
    EXPECT_EQ(json.err, "");

    ProgramRun summary = Tool({"dump", "--summary", input});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out, ReadText(kToolData / "two-children.summary.txt"));
}

// Loading is shared by dump and copy, so each corrupt input must give the same single message from
// both commands. A failed copy must not create its target.
TEST_F(TheTool, ReportsABadFileInOneLineWithStatusOne) {
    const std::string good = ReadText(kTreeData / "two-children.arc");
    std::string wrongClass = good;
    // Overwriting one byte of the stored class name leaves a name the loader does not know.
    wrongClass[6] = 'X'; // "XMElement"
    struct Case {
        const char* what;
        std::string bytes;
        const char* expectedText;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, 50), "unexpected end of data (38 bytes needed, 13 left)"},
        {"empty", "", "unexpected end of data (2 bytes needed, 0 left)"},
        {"unknown class", wrongClass, "unknown or unexpected class (XMElement)"},
        {"bytes after the object", good + "junk", "4 bytes follow the object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = m_dir / "bad.arc";
        WriteText(file, c.bytes);
        for (const char* command : {"dump", "copy"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> args{command, file.string()};
            // copy also needs a target path; dump takes only the input.
            if (std::string(command) == "copy")
                args.push_back((m_dir / "copy.arc").string());
            ProgramRun run = Tool(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err,
                      "elemcore-tool: cannot load " + file.string() + ": " + c.expectedText + "\n");
        }
        // Checked after each case, so a later case cannot hide an earlier stray copy.
        EXPECT_FALSE(fs::exists(m_dir / "copy.arc"));
    }

    // Usage errors give status 2, which keeps them apart from the load failures above that give 1.
    EXPECT_EQ(Tool({}).status, 2);
    EXPECT_EQ(Tool({"copy", "only-one"}).status, 2);
}

// The target is replaced only once the source has loaded. After the failed copy from the 30-byte
// file, the earlier good copy is still intact.
TEST_F(TheTool, CopiesByteForByteAndReplacesTheTargetOnlyOnSuccess) {
    const fs::path input = kTreeData / "two-children.arc";
    const fs::path target = m_dir / "copy.arc";
    ProgramRun run = Tool({"copy", input.string(), target.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(target), ReadText(input));

    WriteText(m_dir / "bad.arc", ReadText(input).substr(0, 30));
    EXPECT_EQ(Tool({"copy", (m_dir / "bad.arc").string(), target.string()}).status, 1);
    EXPECT_EQ(ReadText(target), ReadText(input));

    // Nothing but the two files: no temporary file was left behind.
    std::vector<std::string> names;
    // Any temporary made during the two copies would show up here as a third name.
    for (const auto& entry : fs::directory_iterator(m_dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad.arc", "copy.arc"}));
}

TEST(AJsonString, IsEscapedAndAlwaysValidUtf8) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"板厚 😀", "\"板厚 😀\""},
        {"bad\xff", "\"bad\xEF\xBF\xBD\""},
        {"cut\xE6\x9D", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}, // overlong "/"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(elemcore_tool::JsonWriter::Quote(c.text), c.json);
    }
}

// FindDumper on CToolTestLinkKind must return DumpLink, registered for its base. The target is
// printed first as a child with object 2. Inside the link it then appears only as {class, sameAs:
// 2}.
TEST(TheDumpRegistry, UsesTheNearestRegisteredClassAndPrintsRepeatsAsReferences) {
    CMElement root("Root", nullptr, 1);
    auto* target = new CMElement("Target", &root, 2);
    root.AddChild(target);
    auto* link = new CToolTestLinkKind("Link", &root, 3);
    link->m_pTarget = target;
    root.AddChild(link);

    EXPECT_EQ(elemcore_tool::FindDumper(RUNTIME_CLASS(CToolTestLinkKind)), &DumpLink);
    std::ostringstream out;
    elemcore_tool::DumpJson(&root, out);
    const std::string json = out.str();
    EXPECT_NE(json.find("\"class\": \"CToolTestLinkKind\",\n      \"object\": 3,\n"
                        "      \"name\": \"Link\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"target\": {\n        \"class\": \"CMElement\",\n"
                        "        \"sameAs\": 2\n      }"),
              std::string::npos)
        << json;
}

namespace {

// What a path is, for telling that a refused target was left as it was.
struct Node {
    // Compared with the defaulted ==, so a change of type, link count or content shows as
    // inequality.
    mode_t type = 0;
    nlink_t links = 0;
    std::string bytes;
    bool operator==(const Node&) const = default;
};

// Uses lstat, so a symbolic link reports its own type rather than its target's. A missing path
// gives a default Node. Bytes are read only for regular files, since opening the FIFO for reading
// would block with no writer.
Node NodeOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    Node node{st.st_mode & S_IFMT, st.st_nlink, {}};
    if (S_ISREG(st.st_mode))
        node.bytes = ReadText(path);
    return node;
}

} // namespace

// Every target kind is refused by copy, import and export alike. Each refusal gives status 1 and a
// reason naming the kind, and leaves the node exactly as it was.
TEST_F(TheTool, WritesOnlyARegularFileOrANewOneAndRefusesTheRestUntouched) {
    const fs::path text = m_dir / "set.txt";
    WriteText(text, "ELEMCORE-TEXT\t1\nFUNCTION\tCQoFunc\nBANDS\t100\n[f]\nEND\n");
    WriteText(m_dir / "file", "old");
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(m_dir / "file", m_dir / "link");
    fs::create_hard_link(m_dir / "file", m_dir / "hard");
    fs::create_directory(m_dir / "folder");
    const fs::path source = kTreeData / "two-children.arc";
    WriteText(m_dir / "func.arc", "");
    // ASSERT, because the export cases need func.arc as their source. Importing into the existing
    // empty regular file must succeed.
    ASSERT_EQ(Tool({"import", text.string(), (m_dir / "func.arc").string()}).status, 0);

    struct Case {
        fs::path target;
        std::string why;
    };
    std::vector<Case> cases = {
        {m_dir / "fifo", "it is a FIFO, and only a regular file or a new file is replaced"},
        {m_dir / "link",
         "it is a symbolic link, and only a regular file or a new file is replaced"},
        {m_dir / "hard", "it has 2 hard links, which replacing it would split"},
        {m_dir / "folder", "it is a folder, and only a regular file or a new file is replaced"},
    };
    // Included only where the system provides /dev/full.
    if (fs::exists("/dev/full"))
        cases.push_back({"/dev/full", "it is a device, and only a regular file or a new file is "
                                      "replaced"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        const std::vector<std::vector<std::string>> commands = {
            {"copy", source.string(), c.target.string()},
            {"import", text.string(), c.target.string()},
            {"export", "-o", c.target.string(), (m_dir / "func.arc").string()},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            // Taken before each command, so a change by any one of the three commands is caught.
            const Node before = NodeOf(c.target);
            ProgramRun run = Tool(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err,
                      "elemcore-tool: cannot write " + c.target.string() + ": " + c.why + "\n");
            EXPECT_EQ(NodeOf(c.target), before);
        }
    }
    // "hard" shares its data with "file", so this shows that the hard-link refusals also left the
    // shared bytes alone.
    EXPECT_EQ(ReadText(m_dir / "file"), "old");
    EXPECT_TRUE(fs::is_symlink(m_dir / "link"));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo", "file", "folder", "func.arc", "hard", "link",
                                               "set.txt"}))
        << "no temporary file left";
}

// The stale file follows the naming of a temporary for copy.arc and carries a process id that
// cannot be running. Copying to copy.arc must delete it but keep the temporary named after
// other.arc.
TEST_F(TheTool, RemovesTheTemporariesThatAKilledRunLeftBesideTheTarget) {
    // A process id above the kernel's largest never runs.
    const fs::path stale = m_dir / ".copy.arc.trov-save.99999999.AbCdEf";
    const fs::path other = m_dir / ".other.arc.trov-save.99999999.AbCdEf";
    WriteText(stale, "half a file");
    WriteText(other, "someone else's");
    ProgramRun run =
        Tool({"copy", (kTreeData / "two-children.arc").string(), (m_dir / "copy.arc").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other)) << "only the target's own temporaries go";
}

// Each failure prints "cannot read" or "cannot write", the path, and the system's error text.
// Control characters in a name are shown escaped, so newline becomes \n and ESC becomes \x1b.
// out.arc must never appear, even though two commands named it as their target.
TEST_F(TheTool, SaysWhatWentWrongInOneSentenceWithTheNameEscaped) {
    const std::string missing = (m_dir / "none.arc").string();
    const std::string odd = (m_dir / "a\nb\x1b[31m").string();
    const std::string oddShown = (m_dir / "a\\nb\\x1b[31m").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"dump", missing},
         "elemcore-tool: cannot read " + missing + ": No such file or directory\n"},
        {{"copy", missing, (m_dir / "out.arc").string()},
         "elemcore-tool: cannot read " + missing + ": No such file or directory\n"},
        {{"export", missing},
         "elemcore-tool: cannot read " + missing + ": No such file or directory\n"},
        {{"import", missing, (m_dir / "out.arc").string()},
         "elemcore-tool: cannot read " + missing + ": No such file or directory\n"},
        {{"import", m_dir.string(), (m_dir / "out.arc").string()},
         "elemcore-tool: cannot read " + m_dir.string() + ": Is a directory\n"},
        {{"dump", odd}, "elemcore-tool: cannot read " + oddShown + ": No such file or directory\n"},
        {{"dump", m_dir.string()},
         "elemcore-tool: cannot read " + m_dir.string() + ": Is a directory\n"},
        {{"copy", (kTreeData / "two-children.arc").string(), (m_dir / "no/such/out.arc").string()},
         "elemcore-tool: cannot write " + (m_dir / "no/such/out.arc").string() +
             ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ProgramRun run = Tool(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(fs::exists(m_dir / "out.arc"));
}

// Each pointer attribute refers to the next one. A chain of exactly kMaxObjectDepth dumps whole.
// At 20 times that depth, DumpJson returns false and marks "tooDeep".
TEST(TheDump, StaysLinearAndOnTheStackForAChainOfReferences) {
    // Each attribute refers to the next: nesting as deep as the chain is long.
    auto chainOf = [](int length) {
        // The vector owns every link, so the chain is freed when it goes out of scope.
        std::vector<std::unique_ptr<CQoStdObjectPtrData>> chain;
        chain.reserve(std::size_t(length));
        for (int i = 0; i < length; ++i)
            chain.push_back(std::make_unique<CQoStdObjectPtrData>(i));
        for (int i = 0; i + 1 < length; ++i)
            chain[std::size_t(i)]->SetValue(chain[std::size_t(i) + 1].get());
        return chain;
    };
    const int depth = elemcore_tool::kMaxObjectDepth;
    for (int length : {depth, 20 * depth}) {
        SCOPED_TRACE(length);
        auto chain = chainOf(length);
        std::ostringstream out;
        const bool whole = elemcore_tool::DumpJson(chain.front().get(), out);
        const std::string json = out.str();
        EXPECT_EQ(whole, length <= depth);
        EXPECT_EQ(json.find("\"tooDeep\": true") != std::string::npos, length > depth);
        // A few lines an object, none indented more than the cap.
        EXPECT_LT(json.size(), std::size_t(std::min(length, depth + 1)) * 500) << "linear";
    }
}
