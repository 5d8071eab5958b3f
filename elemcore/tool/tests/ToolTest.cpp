#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "elemcore/testsupport/ProgramRun.h"
#include "elemcore/testsupport/TextFiles.h"
#include "elemcore/tool/Dump.h"
#include "elemcore/tree/CMElement.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace fs = std::filesystem;

using testsupport::ProgramRun;
using testsupport::ReadText;
using testsupport::WriteText;

// An element that refers to another object without owning it: its dump
// shows how a second reference to an object is printed.
class CToolTestLink : public CMElement {
    DECLARE_SERIAL(CToolTestLink)
public:
    using CMElement::CMElement;
    CMElement* m_pTarget = nullptr;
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
IMPLEMENT_SERIAL(CToolTestLinkKind, CToolTestLink, VERSIONABLE_SCHEMA | 101)

namespace {

const fs::path kTreeData = fs::path(TROV_SOURCE_DIR) / "elemcore/tree/tests/data";
const fs::path kToolData = fs::path(TROV_SOURCE_DIR) / "elemcore/tool/tests/data";

void DumpLink(const CObject& object, elemcore_tool::DumpContext& context) {
    context.DumpBase(RUNTIME_CLASS(CMElement), object);
    context.Json().Key("target");
    context.DumpObject(static_cast<const CToolTestLink&>(object).m_pTarget);
}
const elemcore_tool::DumpRegistration kLinkDumper(RUNTIME_CLASS(CToolTestLink), &DumpLink);

class TheTool : public testsupport::InScratchFolder {
protected:
    ProgramRun Tool(const std::vector<std::string>& args) {
        return testsupport::RunProgram(ELEMCORE_TOOL_PATH, args, m_dir);
    }
};

} // namespace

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

TEST_F(TheTool, ReportsABadFileInOneLineWithStatusOne) {
    const std::string good = ReadText(kTreeData / "two-children.arc");
    std::string wrongClass = good;
    wrongClass[6] = 'X'; // "XMElement"
    struct Case {
        const char* what;
        std::string bytes;
        const char* expectedText;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, 50), "unexpected end of data"},
        {"empty", "", "unexpected end of data"},
        {"unknown class", wrongClass, "XMElement"},
        {"bytes after the object", good + "junk", "4 bytes follow the object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = m_dir / "bad.arc";
        WriteText(file, c.bytes);
        for (const char* command : {"dump", "copy"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> args{command, file.string()};
            if (std::string(command) == "copy")
                args.push_back((m_dir / "copy.arc").string());
            ProgramRun run = Tool(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.rfind("elemcore-tool: cannot load " + file.string() + ": ", 0), 0u)
                << run.err;
            EXPECT_NE(run.err.find(c.expectedText), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_FALSE(fs::exists(m_dir / "copy.arc"));
    }

    ProgramRun missing = Tool({"dump", (m_dir / "none.arc").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_EQ(Tool({}).status, 2);
    EXPECT_EQ(Tool({"copy", "only-one"}).status, 2);
}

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
