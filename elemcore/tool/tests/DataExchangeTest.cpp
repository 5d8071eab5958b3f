/*
 * Tests the text form that carries data sets and functions to text and back, the commands of the
 * built tool, and the limits and error messages of the text import. Helpers build objects with
 * every kind of function and awkward values. Objects are stored and loaded before export, so they
 * are in the state a file gives. The main check is that text import gives an object whose archive
 * bytes match the original's. Failing cases compare the whole error text, including its line
 * number, so a change to any message wording must be made here too.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "calcbase/bands/COctaveManagerEx.h"
#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoPowerFunc.h"
#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "elemcore/testsupport/TextFiles.h"
#include "elemcore/tool/ExportImport.h"
#include "elemcore/tool/TextForm.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "elemcore/values/CQoStdData.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

namespace fs = std::filesystem;

using testsupport::LoadObject;
using testsupport::NewTable;
using testsupport::ProgramRun;
using testsupport::ReadText;
using testsupport::StoreObject;
using testsupport::WriteText;

// Sets the band frequencies and a few awkward values of any kind of function.
void FillFunction(CQoFuncElement& f, const std::vector<double>& bands) {
    // The first GetDataCount entries of `bands` become the band frequencies, so `bands` must hold
    // at least that many values.
    for (unsigned k = 0; k < f.GetDataCount(); ++k)
        f.DataIndex(k) = bands[k];
    // Values that text tends to lose: 0.1 + 0.2 is not 0.3, two lie near or in the subnormal
    // range, 1/3 has no short decimal form, and the last is the largest finite double.
    const double awkward[] = {0.1 + 0.2, -1e-300, 5e-324, 1.0 / 3.0, 1.7976931348623157e308};
    for (unsigned k = 0; k < f.GetDataCount(); ++k) {
        // Band k gets awkward[k % 5] times k + 1, so band 0 gets 0.1 + 0.2 itself and band 1 gets
        // -2e-300.
        const double v = awkward[k % 5] * (k + 1);
        // The casts are tried in this order and the first match wins. An object that matches none
        // of the four classes keeps only its band frequencies.
        if (auto* m = DYNAMIC_DOWNCAST(CQoMatFunc, &f)) {
            // Only cell (row 1, column 0) is set, and only when the matrix has at least two rows
            // and one column. A smaller matrix keeps its zeros.
            if (m->GetRowSubsystemCount() > 1 && m->GetColSubsystemCount() > 0)
                m->DataValue(k, 1, 0) = v;
        } else if (auto* vec = DYNAMIC_DOWNCAST(CQoVecFunc, &f)) {
            // The value goes to the last subsystem, so a vector with no subsystems gets none.
            if (vec->GetSubsystemCount() > 0)
                vec->DataValue(k, vec->GetSubsystemCount() - 1) = v;
        } else if (auto* clf = DYNAMIC_DOWNCAST(CQoClfFunc, &f)) {
            // Both entries of the coupling get a value, with opposite signs, so a swap of the two
            // would show in the stored bytes.
            clf->DataValue(k, 0) = v;
            clf->DataValue(k, 1) = -v;
        } else if (auto* spectrum = DYNAMIC_DOWNCAST(CQoFunc, &f)) {
            // The plain spectrum has a single value per band.
            spectrum->DataValue(k) = v;
        }
    }
}

// One function of every kind the text form knows, over `bands` bands, for a
// data set whose subsystem table is `shared` (null: functions on their own).
std::vector<CQoFuncElement*> EveryKind(unsigned bands, CQoSubsystemTable* shared,
                                       CMElement* parent) {
    // This one table serves as both the rows and the columns of "shared matrix", to test a matrix
    // whose two axes are the same table.
    auto* sharedTable = NewTable({"S1", "S2"});
    // The caller owns the returned objects: FullDataSet hands them to the data set through
    // AddChild, and the per-function test wraps each one in a unique_ptr. The ids include negative
    // and repeated ones.
    std::vector<CQoFuncElement*> functions = {
        new CQoFuncElement("bands only", bands, parent, 0),
        new CQoFunc("spectrum", bands, parent, -7),
        new CQoDlfFunc("DLF[PLATE]", "PLATE", bands, parent, -1),
        new CQoPowerFunc("power", "CAVITY", bands, parent, 3),
        new CQoClfFunc("CLF[PLATE->CAVITY]", "PLATE", "CAVITY", bands, parent, -1),
        new CQoVecFunc("density", shared, bands, parent, 4),
        new CQoUnfixVecFunc("own vector", NewTable({"X", "Y"}), bands, parent, 60),
        new CQoUnfixVecFunc("no table", nullptr, bands, parent, 61),
        new CQoCavityFunc("cavity", "ROOM", NewTable({"P"}), bands, parent, 62),
        new CQoCavity2Func("cavity pair", "ROOM", "BOOT", NewTable({"P", "Q"}), bands, parent, 63),
        new CQoMatFunc("eta", shared, shared, bands, parent, 2),
        new CQoUnfixMatFunc("own matrix", NewTable({"C"}), NewTable({"R1", "R2"}), bands, parent,
                            70),
        new CQoUnfixMatFunc("shared matrix", sharedTable, sharedTable, bands, parent, 71),
    };
    // Tables from NewTable are passed straight to the constructors, and nothing here keeps them.
    return functions;
}

// Builds a data set with flags, extra data and one function of every kind over its bands, to
// exercise as much of the text form as one object can.
std::unique_ptr<CQoData> FullDataSet(int type) {
    // The name mixes non-ASCII characters with brackets, and the bracketed name line of the text
    // has to carry both.
    auto data = std::make_unique<CQoData>("全体 [set]", nullptr, 12, type, 100.0, 125.0);
    // For type 3 the bands are given one at a time through the octave manager. Edges such as 0.1 +
    // 0.2 and 1/3 test that band limits come back exactly.
    if (type == 3) {
        auto* list = static_cast<COctaveManagerEx*>(data->GetOctaveManager());
        list->AddFreqInfo(0.1 + 0.2, 0.25, 1.0 / 3.0, 3);
        list->AddFreqInfo(125.0, 112.2, 141.25, 3);
        data->SetFreqInfo(3, 0.1 + 0.2, 125.0);
        // The manager is fetched again after SetFreqInfo and then given the same two bands.
        list = static_cast<COctaveManagerEx*>(data->GetOctaveManager());
        list->AddFreqInfo(0.1 + 0.2, 0.25, 1.0 / 3.0, 3);
        list->AddFreqInfo(125.0, 112.2, 141.25, 3);
    }
    // `names` is deleted on return. The functions below are given data->GetSubsystemTable(), the
    // table the data set holds, not `names`.
    std::unique_ptr<CQoSubsystemTable> names(NewTable({"PLATE", "CAVITY", "BEAM-F"}));
    data->SetSubsystemTable(names.get());
    // A merge order, an editable name and a double entry with id 5 make these fields appear in the
    // text, where they would otherwise take their defaults.
    data->SetMergeOrder(2);
    data->CanEditName(1);
    data->GetQoStdDataList().Add(new CQoStdDoubleData(5, 0.1));
    std::vector<double> bands;
    // The band centres are read back from the data set, so every function uses the bands the data
    // set itself reports.
    bands.reserve(std::size_t(data->GetFreqCount()));
    for (int i = 0; i < data->GetFreqCount(); ++i)
        bands.push_back(data->GetFreq(unsigned(i)));
    for (CQoFuncElement* f :
         EveryKind(unsigned(bands.size()), data->GetSubsystemTable(), data.get())) {
        FillFunction(*f, bands);
        // Every function gets its values-can-change flag set, so that flag has to survive the text
        // as well.
        f->CanChangeCalues(1);
        data->AddChild(f);
    }
    // Only one child is made deletable and only one gets an extra int entry. This shows that such
    // flags and data stay with their own function and do not spread to the others.
    data->GetChild(1)->CanDelete(1);
    // The cast is unchecked, so GetChild(2) must be one of the functions added above.
    static_cast<CQoFuncElement*>(data->GetChild(2))
        ->GetQoStdDataList()
        .Add(new CQoStdIntData(9, -4));
    return data;
}

// Export, then import from the text, must give an object that stores to the
// very bytes the original stores to.
void ExpectExactRoundTrip(const CObject& object) {
    // On failure, `error` is shown beside the assertion and, after import, the text is shown too,
    // so a mismatch points at the line at fault.
    std::string text, error;
    ASSERT_TRUE(elemcore_tool::ExportText(object, text, error)) << error;
    const fs::path file =
        fs::path(::testing::TempDir()) / ("round-trip-" + std::to_string(::getpid()) + ".txt");
    WriteText(file, text);
    elemcore_tool::ImportedObject back = elemcore_tool::ImportTextFile(file.string(), error);
    fs::remove(file);
    ASSERT_NE(back.object, nullptr) << error << "\n" << text;
    // Comparing stored bytes checks every field the archive writes, not just the ones the text
    // shows.
    EXPECT_EQ(StoreObject(back.object.get()), StoreObject(&object)) << text;
}

TEST(TheTextExchange, BringsBackADataSetWithEveryKindOfFunctionExactly) {
    // Type 0 and type 3 take different paths for the bands, so each is run.
    for (int type : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "domain type " << type);
        auto data = FullDataSet(type);
        // As a file gives it: loaded, with its tables handed out.
        std::unique_ptr<CObject> loaded = LoadObject<CObject>(StoreObject(data.get()));
        ExpectExactRoundTrip(*loaded);
    }
}

TEST(TheTextExchange, BringsBackEachKindOfFunctionOnItsOwnExactly) {
    // Three bands match the 3 passed to EveryKind, as FillFunction requires.
    const std::vector<double> bands = {63.0, 80.0, 100.0};
    std::unique_ptr<CQoSubsystemTable> shared(NewTable({"A", "B", "C"}));
    // With no parent, each function stands alone. The text form must then carry its bands and
    // subsystem names itself.
    for (CQoFuncElement* raw : EveryKind(3, shared.get(), nullptr)) {
        std::unique_ptr<CQoFuncElement> function(raw);
        SCOPED_TRACE(function->GetRuntimeClass()->m_lpszClassName);
        FillFunction(*function, bands);
        // A function read from its own file borrows no table at all.
        std::unique_ptr<CObject> loaded = LoadObject<CObject>(StoreObject(function.get()));
        ExpectExactRoundTrip(*loaded);
    }
}

// Pins the exact text for one small data set, so any change to the format shows up here first.
TEST(TheTextExchange, WritesADataSetInTheDocumentedLayout) {
    // Type 1 is written as OCTAVE_FREQUENCY_DOMAIN, and 125 to 250 gives two bands.
    CQoData data("set", nullptr, 5, 1, 125.0, 250.0);
    std::unique_ptr<CQoSubsystemTable> names(NewTable({"PLATE", "ROOM"}));
    data.SetSubsystemTable(names.get());
    auto* density = new CQoVecFunc("density", data.GetSubsystemTable(), 2, &data, 4);
    density->DataIndex(0) = 125.0;
    density->DataIndex(1) = 250.0;
    // Only band 1 of subsystem ROOM is nonzero. The expected text has a line for ROOM, "0" then
    // "0.25", and none for PLATE, whose values are all zero.
    density->DataValue(1, 1) = 0.25;
    data.AddChild(density);
    std::unique_ptr<CObject> loaded = LoadObject<CObject>(StoreObject(&data));

    std::string text, error;
    ASSERT_TRUE(elemcore_tool::ExportText(*loaded, text, error)) << error;
    // The serial number and creation time are read from `data`, and the loaded copy is expected to
    // write the same ones.
    const std::string created = std::to_string(data.GetCreationTime().GetTime());
    EXPECT_EQ(text,
              "ELEMCORE-TEXT\t1\n"
              "DATA\tCQoData\tid=5\tcanEditName=0\tcanDelete=0\tmerge=-1\tserial=" +
                  std::to_string(data.GetSerialNumber()) + "\tcreated=" + created +
                  "\n"
                  "[set]\n"
                  "OCTAVE_FREQUENCY_DOMAIN\n"
                  "125\n"
                  "250\n"
                  "PLATE\n"
                  "ROOM\n"
                  "\n"
                  "FUNCTION\tCQoVecFunc\tid=4\tcanEditName=0\tcanDelete=0\tcanChangeValues=0\n"
                  "BANDS\t125\t250\n"
                  "[density]\t4\n"
                  "ROOM\t0\t0.25\n"
                  "\n"
                  "END\n");
}

// Export must fail with one exact message and leave the text empty for objects whose text would
// not import back to the same thing.
TEST(TheTextExchange, RefusesWhatItCannotBringBack) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CObject>()> make;
        const char* expected;
    };
    // Makes a data set with the given subsystem names, plus a vector function "v" over its table
    // when `withVector` is set.
    auto dataWith = [](std::initializer_list<const char*> names, bool withVector) {
        auto data = std::make_unique<CQoData>("set", nullptr, 1, 0, 100.0, 125.0);
        std::unique_ptr<CQoSubsystemTable> table(NewTable(names));
        data->SetSubsystemTable(table.get());
        if (withVector)
            data->AddChild(new CQoVecFunc("v", data->GetSubsystemTable(), 2, data.get(), 4));
        return data;
    };
    const Case cases[] = {
        {"a plain element", [] { return std::make_unique<CMElement>("e"); },
         "objects of class CMElement have no text form"},
        {"an rpm selection", [] { return std::make_unique<CQoRpmSelFunc>("rpm"); },
         "objects of class CQoRpmSelFunc have no text form"},
        {"a data set holding an element",
         [&] {
             // The data set is fine on its own, so the error comes from the child that has no text
             // form.
             auto data = dataWith({"A"}, false);
             data->AddChild(new CMElement("folder", data.get(), 1));
             return data;
         },
         "the child \"folder\" of class CMElement has no text form"},
        {"names used twice",
         [&] {
             // Duplicate names are reported against the function that uses the table, so a vector
             // is needed for this case to fail.
             return dataWith({"A", "A"}, true);
         },
         "the subsystem name \"A\" appears twice in the function \"v\""},
        {"a tab in a name", [&] { return dataWith({"A\tB"}, true); },
         "the subsystem name \"A\\tB\" of the function \"v\" holds a tab or a line break"},
        {"an empty subsystem name",
         [&] {
             // With no function present, the empty name is caught at the data set. This message is
             // in Japanese and worded unlike the English cases.
             return dataWith({"A", ""}, false);
         },
         "データ「set」をテキストに書き出せません："
         "名前に改行が含まれているか、空のサブシステム名があります。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CObject> object = c.make();
        std::string text, error;
        EXPECT_FALSE(elemcore_tool::ExportText(*object, text, error));
        EXPECT_EQ(error, c.expected);
        // A failed export adds nothing to `text`.
        EXPECT_EQ(text, "");
    }
}

TEST(TheTextExchange, SaysWhereAMalformedTextIsWrong) {
    const std::string head = "ELEMCORE-TEXT\t1\nDATA\tCQoData\n[s]\nOCTAVE_FREQUENCY_DOMAIN\n"
                             "125\n250\nA\nB\n\n";
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    };
    // Each case fails at one point, and the expected message gives that line's number, counting
    // from 1.
    const Case cases[] = {
        {"empty file", "",
         "line 1: the file ends where the line \"ELEMCORE-TEXT<tab>1\" was expected"},
        {"no header line", "DATA\tCQoData\n",
         "line 1: the file does not begin with the line \"ELEMCORE-TEXT<tab>1\""},
        {"unknown object line", "ELEMCORE-TEXT\t1\nSET\n",
         "line 2: a DATA or FUNCTION line was expected"},
        {"unknown key", "ELEMCORE-TEXT\t1\nDATA\tCQoData\tcolour=3\n",
         "line 2: unknown key \"colour\" on the DATA line"},
        {"data set text wrong", "ELEMCORE-TEXT\t1\nDATA\tCQoData\n[s]\nBARK_DOMAIN\n",
         "line 4: "
         "データをテキストから読み込めませんでした。周波数領域のキーワードが正しくありません。"
         "ONE_THIRD_OCTAVE_FREQUENCY_DOMAIN、OCTAVE_FREQUENCY_DOMAIN、USER_DEFINED_FREQUENCY_"
         "DOMAIN "
         "のいずれかを書いてください。 次の行が正しくありません： BARK_DOMAIN"},
        {"no END", head, "line 10: the file ends where a FUNCTION line or END was expected"},
        {"unknown function class", head + "FUNCTION\tCQoSpline\n",
         "line 10: the FUNCTION line must name a function class the text form knows (CQoFunc, "
         "CQoVecFunc, CQoMatFunc, CQoClfFunc, ...)"},
        {"values of the wrong count", head + "FUNCTION\tCQoFunc\nVALUES\t1\n[f]\nEND\n",
         "line 11: VALUES needs one number per band (2)"},
        {"a band that is not a number", head + "FUNCTION\tCQoFunc\nBANDS\t125\tx\n[f]\nEND\n",
         "line 11: BANDS holds \"x\", which is not a number"},
        {"rows for a vector", head + "FUNCTION\tCQoVecFunc\nROWS\tA\n[v]\n\nEND\n",
         "line 11: ROWS does not belong to a CQoVecFunc in a data set"},
        {"function values not numbers", head + "FUNCTION\tCQoVecFunc\n[v]\nA\t1\tlots\n\nEND\n",
         "line 12: \"lots\" is not a number"},
        {"text after END", head + "END\nmore\n", "line 11: nothing but empty lines may follow END"},
        {"attributes that do not decode", head + "FUNCTION\tCQoFunc\nATTRIBUTES\t00ff\n[f]\nEND\n",
         "line 11: the attributes do not decode: archive: unexpected end of data (4 bytes needed, "
         "1 "
         "left)"},
    };
    // One file serves every case, and WriteText replaces its contents each time.
    const fs::path file =
        fs::path(::testing::TempDir()) / ("malformed-" + std::to_string(::getpid()) + ".txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(file, c.text);
        std::string error;
        elemcore_tool::ImportedObject result = elemcore_tool::ImportTextFile(file.string(), error);
        // A failed import gives no object, never a partial one.
        EXPECT_EQ(result.object, nullptr);
        EXPECT_EQ(error, c.expected);
    }
    fs::remove(file);
}

// A hand-written text may leave out ids, flags and a BANDS line, and the import has to supply
// them.
TEST(TheTextExchange, FillsInWhatAHandWrittenTextLeavesOut) {
    const fs::path file =
        fs::path(::testing::TempDir()) / ("hand-" + std::to_string(::getpid()) + ".txt");
    // Octave bands from 125 to 500 give three bands, 125, 250 and 500, which is why the matrix
    // line carries three values.
    WriteText(file, "ELEMCORE-TEXT\t1\n"
                    "DATA\tCQoData\n"
                    "[hand]\n"
                    "OCTAVE_FREQUENCY_DOMAIN\n"
                    "125\n"
                    "500\n"
                    "PLATE\n"
                    "ROOM\n"
                    "\n"
                    "FUNCTION\tCQoMatFunc\n"
                    "[eta]\t2\n"
                    "ROOM\tPLATE\t0.1\t0.2\t0.3\n"
                    "\n"
                    "END\n");
    std::string error;
    elemcore_tool::ImportedObject result = elemcore_tool::ImportTextFile(file.string(), error);
    fs::remove(file);
    auto* data = DYNAMIC_DOWNCAST(CQoData, result.object.get());
    ASSERT_NE(data, nullptr) << error;
    // The "2" after "[eta]" is the id, and it lets GetEtaMatrix(0) find the matrix.
    CQoMatFunc* eta = data->GetEtaMatrix(0);
    ASSERT_NE(eta, nullptr);
    EXPECT_EQ(eta->GetDataCount(), 3u);
    EXPECT_EQ(eta->DataIndex(2), 500.0) << "the bands of the data set";
    // On a matrix line the column name comes first and the row name second. The 0.2 for band 1
    // lands at row PLATE (index 0), column ROOM (index 1).
    EXPECT_EQ(eta->DataValue(1, 0, 1), 0.2) << "column ROOM, row PLATE";
    // Pointer equality: the matrix uses the data set's own table rather than a copy.
    EXPECT_EQ(eta->GetRowSubsystemTable(), data->GetSubsystemTable());
}

class TheToolCommands : public testsupport::InScratchFolder {
protected:
    // Runs the built tool with m_dir, the fixture's scratch folder, as its working directory, and
    // collects its status and output.
    ProgramRun Tool(const std::vector<std::string>& args) {
        return testsupport::RunProgram(ELEMCORE_TOOL_PATH, args, m_dir);
    }
};

TEST_F(TheToolCommands, MoveADataSetToTextAndBackByteForByte) {
    // Store, load and store again, so the archive is in the form a saved file has.
    const std::vector<BYTE> bytes =
        StoreObject(LoadObject<CObject>(StoreObject(FullDataSet(3).get())).get());
    const fs::path archive = m_dir / "set.arc";
    WriteText(archive, std::string(bytes.begin(), bytes.end()));

    // Without -o the text goes to standard output. With -o it goes to the file and standard output
    // stays empty, and both must hold the same text.
    ProgramRun printed = Tool({"export", archive.string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    ProgramRun written = Tool({"export", "-o", (m_dir / "set.txt").string(), archive.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(ReadText(m_dir / "set.txt"), printed.out);

    ProgramRun imported =
        Tool({"import", (m_dir / "set.txt").string(), (m_dir / "back.arc").string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The import command has to write an archive byte for byte equal to the one exported.
    EXPECT_EQ(ReadText(m_dir / "back.arc"), ReadText(archive));
}

TEST_F(TheToolCommands, LeaveTheTargetAloneWhenTheTextIsMalformed) {
    WriteText(m_dir / "old.arc", "old bytes");
    WriteText(m_dir / "bad.txt", "ELEMCORE-TEXT\t1\nDATA\tCQoData\n[s]\nOCTAVE_FREQUENCY_DOMAIN\n"
                                 "125\nlots\n");
    ProgramRun run = Tool({"import", (m_dir / "bad.txt").string(), (m_dir / "old.arc").string()});
    EXPECT_EQ(run.status, 1);
    // The message names the input file before the import's own "line N:" text.
    EXPECT_EQ(run.err, "elemcore-tool: cannot import " + (m_dir / "bad.txt").string() +
                           ": line 6: データをテキストから読み込めませんでした。"
                           "周波数は数値で書いてください。 次の行が正しくありません： lots\n");
    // A failed import leaves the old target as it was.
    EXPECT_EQ(ReadText(m_dir / "old.arc"), "old bytes");

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the two files written by the test may remain, so no temporary file from the save is
    // left beside the target.
    EXPECT_EQ(names, (std::vector<std::string>{"bad.txt", "old.arc"})) << "no temporary file left";

    // A missing argument gives status 2. A missing input file gives status 1 and prints nothing to
    // standard output.
    EXPECT_EQ(Tool({"export"}).status, 2);
    EXPECT_EQ(Tool({"import", "only-one"}).status, 2);
    ProgramRun missing = Tool({"export", (m_dir / "none.arc").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
}

} // namespace

namespace {

// A data set with two subsystems and two octave bands, then `rest`.
std::string DataSetText(const std::string& names, const std::string& rest) {
    return "ELEMCORE-TEXT\t1\nDATA\tCQoData\n[s]\nOCTAVE_FREQUENCY_DOMAIN\n125\n250\n" + names +
           "\n" + rest;
}

// Writes `text`, imports it, expects the import to fail and returns the error text.
std::string ImportError(const std::string& text) {
    const fs::path file =
        fs::path(::testing::TempDir()) / ("hostile-" + std::to_string(::getpid()) + ".txt");
    WriteText(file, text);
    std::string error;
    elemcore_tool::ImportedObject result = elemcore_tool::ImportTextFile(file.string(), error);
    fs::remove(file);
    EXPECT_EQ(result.object, nullptr);
    return error;
}

} // namespace

TEST(TheTextImport, RefusesWhatWouldChangeTheDataWithoutAWord) {
    const std::string names = "A\nB\n";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Each case would otherwise be read with a silent change or loss, so the import has to refuse
    // it with one exact message.
    const Case cases[] = {
        {"a matrix row with too few values",
         DataSetText(names, "FUNCTION\tCQoMatFunc\n[eta]\t2\nA\tB\t0.1\n\nEND\n"),
         "line 12: the line needs 2 subsystem names and 2 values, one per band, not 1"},
        {"a matrix row with too many values",
         DataSetText(names, "FUNCTION\tCQoMatFunc\n[eta]\t2\nA\tB\t0.1\t0.2\t0.3\n\nEND\n"),
         "line 12: the line needs 2 subsystem names and 2 values, one per band, not 3"},
        {"a vector line with too few values",
         DataSetText(names, "FUNCTION\tCQoVecFunc\n[v]\nB\t1\n\nEND\n"),
         "line 12: the line needs 1 subsystem name and 2 values, one per band, not 1"},
        {"a damping line with too few values",
         DataSetText(names, "FUNCTION\tCQoDlfFunc\n[DLF[A]]\nA\t1\nEND\n"),
         "line 12: the line needs 1 name and 2 values, one per band, not 1"},
        {"a coupling line with too few values",
         DataSetText(names, "FUNCTION\tCQoClfFunc\n[CLF[A->B]]\nA\tB\t1\t2\nB\tA\t1\nEND\n"),
         "line 13: the line needs 2 names and 2 values, one per band, not 1"},
        {"a NUL in a name", DataSetText(std::string("A\0x\nB\n", 6), "END\n"),
         "line 7: the line holds a NUL byte"},
        {"a carriage return in a name", DataSetText("A\rx\nB\n", "END\n"),
         "line 7: the line holds a carriage return"},
        {"an id too large after the name",
         DataSetText(names, "FUNCTION\tCQoFunc\n[f]\t99999999999999\nEND\n"),
         "line 11: the id \"99999999999999\" after the name is out of range (-2147483648 to "
         "2147483647)"},
        {"junk after the name", DataSetText(names, "FUNCTION\tCQoFunc\n[f]\tfour\nEND\n"),
         "line 11: the name's \"]\" may be followed only by a tab and a whole number, not "
         "\"four\""},
        {"an id too large on the FUNCTION line",
         DataSetText(names, "FUNCTION\tCQoFunc\tid=99999999999999\n[f]\nEND\n"),
         "line 10: the FUNCTION line's \"id=99999999999999\" is out of range (-2147483648 to "
         "2147483647)"},
        {"an id too large on the DATA line", "ELEMCORE-TEXT\t1\nDATA\tCQoData\tid=-99999999999\n",
         "line 2: the DATA line's \"id=-99999999999\" is out of range (-2147483648 to "
         "2147483647)"},
        {"ATTRIBUTES without a tab",
         "ELEMCORE-TEXT\t1\nFUNCTION\tCQoUnfixMatFunc\nBANDS\t63\t80\nATTRIBUTES\nEND\n",
         "line 4: ATTRIBUTES must be followed by a tab and an even number of hex digits"},
        {"a creation time the archive cannot store",
         "ELEMCORE-TEXT\t1\nDATA\tCQoData\tcreated=179745261030\n",
         "line 2: created=179745261030 is outside 0 to 4294967295 seconds since 1970"},
        {"a creation time before 1970", "ELEMCORE-TEXT\t1\nDATA\tCQoData\tcreated=-1\n",
         "line 2: created=-1 is outside 0 to 4294967295 seconds since 1970"},
        {"a subsystem name twice in the data set", DataSetText("A\nB\nA\n", "END\n"),
         "line 9: the subsystem name \"A\" appears twice (first on line 7)"},
        {"a subsystem name twice in a function's list",
         "ELEMCORE-TEXT\t1\nFUNCTION\tCQoUnfixVecFunc\nSUBSYSTEMS\tP\tQ\tP\n[v]\n\nEND\n",
         "line 3: the subsystem name \"P\" appears twice in the SUBSYSTEMS line"},
        {"values of a subsystem the function lacks",
         DataSetText(names, "FUNCTION\tCQoVecFunc\n[v]\nC\t1\t2\n\nEND\n"),
         "line 12: the function has no subsystem named \"C\""},
        {"a cell given twice",
         DataSetText(names, "FUNCTION\tCQoMatFunc\n[eta]\nA\tB\t1\t2\nA\tB\t3\t4\n\nEND\n"),
         "line 13: the values of this cell were given on line 12 already"},
        {"terminal escapes and line ends quoted",
         DataSetText(names, "FUNCTION\tCQoFunc\n\x1b]0;owned\x07\tx\\y\n"),
         "line 11: unknown line \"\\x1b]0;owned\\x07\\tx\\\\y\"; the function's text begins with "
         "\"[name]\""},
        {"bytes that are not UTF-8", "ELEMCORE-TEXT\t1\nDATA\tCQoData\tcolour\xff=1\n",
         "line 2: unknown key \"colour\\xff\" on the DATA line"},
    };
    // Each case writes and removes its own file through ImportError.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImportError(c.text), c.error);
    }
}

TEST(TheTextImport, StopsALineWithoutEndAtTheLimit) {
    // The line limit is taken from kMaxLineBytes, so these cases follow it if it changes.
    const std::string limit = std::to_string(elemcore_tool::kMaxLineBytes);
    // A last line of exactly the limit with no newline is read in full and rejected only for what
    // it says. One byte more is refused for its length.
    EXPECT_EQ(ImportError("ELEMCORE-TEXT\t1\n" + std::string(elemcore_tool::kMaxLineBytes, 'a')),
              "line 2: a DATA or FUNCTION line was expected")
        << "a line of exactly the limit is read";
    EXPECT_EQ(ImportError("ELEMCORE-TEXT\t1\n" +
                          std::string(elemcore_tool::kMaxLineBytes + 1, 'a') + "\n"),
              "line 2: the line is longer than the limit of " + limit + " bytes");
    std::string error;
    elemcore_tool::ImportedObject zeros = elemcore_tool::ImportTextFile("/dev/zero", error);
    EXPECT_EQ(zeros.object, nullptr);
    EXPECT_EQ(error, "line 1: the line is longer than the limit of " + limit + " bytes");
}

TEST(TheTextImport, PutsUserBandsInOrderOnceKeepingEqualCentresAsWritten) {
    const fs::path file =
        fs::path(::testing::TempDir()) / ("bands-" + std::to_string(::getpid()) + ".txt");
    // The bands are listed out of order, with centres 20 and 30 each given twice with different
    // lower edges.
    WriteText(file, "ELEMCORE-TEXT\t1\nDATA\tCQoData\n[u]\nUSER_DEFINED_FREQUENCY_DOMAIN\n"
                    "10\n30\n"
                    "20\t15\t25\n10\t5\t15\n20\t16\t24\n30\t25\t35\n30\t26\t34\n"
                    "A\n\nEND\n");
    std::string error;
    elemcore_tool::ImportedObject result = elemcore_tool::ImportTextFile(file.string(), error);
    fs::remove(file);
    auto* data = DYNAMIC_DOWNCAST(CQoData, result.object.get());
    ASSERT_NE(data, nullptr) << error;
    std::vector<std::pair<double, double>> bands;
    bands.reserve(std::size_t(data->GetFreqCount()));
    for (int i = 0; i < data->GetFreqCount(); ++i)
        bands.emplace_back(data->GetFreq(unsigned(i)),
                           data->GetOctaveManager()->GetLowerFreq(unsigned(i)));
    // Bands come out sorted by centre, and bands with equal centres stay in the order they were
    // written: 15 before 16, 25 before 26.
    EXPECT_EQ(bands, (std::vector<std::pair<double, double>>{
                         {10, 5}, {20, 15}, {20, 16}, {30, 25}, {30, 26}}));
}

TEST(TheTextImport, TakesTheFuzzSeedsAndSurvivesTheKeptFuzzFindings) {
    const fs::path tool = fs::path(TROV_SOURCE_DIR) / "elemcore/tool";
    int seeds = 0;
    // Every seed in the fuzz corpus has to import, so a format change that breaks a seed fails
    // here.
    for (const auto& entry : fs::directory_iterator(tool / "fuzz-corpus-text")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::string error;
        EXPECT_NE(elemcore_tool::ImportTextFile(entry.path().string(), error).object, nullptr)
            << error;
        ++seeds;
    }
    // Zero seeds would mean the folder is empty or misplaced, and the loop above would then pass
    // without checking anything.
    EXPECT_GT(seeds, 0) << "the seeds are missing";
    const fs::path kept = tool / "tests/data/fuzz-regressions";
    // The folder of kept findings may be absent, and the test then ends after the seeds.
    if (!fs::exists(kept))
        return;
    for (const auto& entry : fs::directory_iterator(kept)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::string error;
        elemcore_tool::ImportedObject imported =
            elemcore_tool::ImportTextFile(entry.path().string(), error);
        if (imported.object) {
            // What imports must also store and load again, as the fuzzer
            // demands (the sanitizer build sees undefined behaviour here).
            EXPECT_NO_THROW(elemcore_tool::text::LoadBytes(
                elemcore_tool::text::StoreBytes(imported.object.get())));
            continue;
        }
        // A kept finding that does not import must still give an error that is not empty and holds
        // no byte below 0x20.
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(std::none_of(error.begin(), error.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        })) << error;
    }
}
