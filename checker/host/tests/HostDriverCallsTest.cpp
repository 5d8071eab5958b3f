// The host driver's calls as the host sees them, compared with a recording
// made once: every name asked for, every argument's type and value, the
// named arguments, whether a result is wanted and when an object handed out
// is let go. A change of the driver's code that changes any of it (a flag
// sent as a 4-byte integer instead of an automation boolean, say) fails.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "checker/host/CVibrixDriver.h"
#include "checker/host/HostProxies.h"
#include "platform/core/CStringList.h"
#include "platform/testsupport/GoldenText.h"
#include "platform/testsupport/RecordingDispatch.h"

using testsupport::CallRecord;

namespace {

/// A host whose members answer with objects, counts, texts and numbers
/// enough for every operation of the driver to run through.
void ScriptHost(CallRecord& record) {
    // Members named here answer with a new recorded object named after the member and the count of
    // objects made before it, e.g. "Energy#5" after five. That way each object handed out, and its
    // later release, can be told apart in the recording.
    static const std::set<std::string> objects = {
        "ProjectFile",          "Project",        "OpenProjectFile",
        "OctaveManager",        "DAQData",        "GetExpPair",
        "CalcMultiExpERs",      "GetEnergyRatio", "Energy",
        "EnergyRatio",          "Velocity",       "GetTargetSubsystemList",
        "GetInputSubsystemList"};
    // The WORD argument is ignored, so a member answers alike however the driver invokes it.
    record.answer = [&record](const std::string& object, const std::string& member,
                              WORD) -> COleVariant {
        if (objects.count(member))
            return COleVariant::TakeDispatch(
                record.NewObject(member + "#" + std::to_string(record.objectsMade)));
        // A count of 2 makes any loop over a counted collection visit more than one item.
        if (member == "Count" || member == "FreqCount")
            return COleVariant(2L);
        if (member == "Freq")
            return COleVariant(125.4);
        if (member == "GetPlateMass" || member == "GetCavityVolume")
            return COleVariant(3.25);
        if (member == "IsVisisble" || member == "Save" || member == "SaveAs" ||
            member == "IsStructure")
            return COleVariant(true);
        if (member == "ProcessID")
            return COleVariant(0L);
        // Two bands, 0.5 and 1.0, in a 0-based vector, so the loop after GetExpEnergyRatio notes
        // "0.500000" and "1.000000" through std::to_string.
        if (member == "GetExpEnergyRatio") {
            COleVariant ratios;
            ratios.vt = VT_ARRAY | VT_R8;
            ratios.parray = SafeArrayCreateVector(VT_R8, 0, 2);
            for (LONG i = 0; i < 2; ++i) {
                double value = 0.5 * double(i + 1);
                SafeArrayPutElement(ratios.parray, &i, &value);
            }
            return ratios;
        }
        if (member == "Quit" || member == "Close" || member == "Visible")
            return COleVariant();
        // Any other member answers the text "object.member", so a string the driver passes on
        // shows where it was read.
        return COleVariant((object + "." + member).c_str());
    };
}

TEST(HostDriverCalls, MatchTheRecording) {
    CallRecord record;
    ScriptHost(record);
    // Lines starting with "=> " put each answer the driver returns between the calls it made, in
    // order.
    auto note = [&record](const std::string& text) { record.lines.push_back("=> " + text); };
    {
        // The servers and the driver live only in this block, so what the driver does on
        // destruction is recorded before Text() is read.
        testsupport::RecordingServers servers(record);
        CVibrixDriver driver;
        note(std::to_string(driver.Connect()));
        // Both values are sent, so the encoding of each flag is in the recording.
        driver.SetVisible(TRUE);
        driver.SetVisible(FALSE);
        note(std::to_string(driver.IsVisible()));
        note(std::string(driver.GetVersion()));
        note(std::to_string(driver.OpenProjectFile("/models/car.vbx")));
        note(std::string(driver.GetLastOpenError()));
        note(std::string(driver.GetPath()));
        note(std::string(driver.GetMainTargetSubsystem()));

        // The one list is handed to three calls; the loop below prints what it holds after the
        // last of them.
        CStringList list;
        note(std::to_string(driver.GetFreqList(list)));
        note(std::to_string(driver.GetTargetSubsystemList(list)));
        note(std::to_string(driver.GetInputSubsystemList(3, list)));
        for (POSITION pos = list.GetHeadPosition(); pos;)
            note(std::string(list.GetNext(pos)));
        note(std::to_string(driver.IsStructure("Roof")));
        note(std::to_string(driver.GetPlateMass("Roof")));
        note(std::to_string(driver.GetCavityVolume("Cabin")));

        CDAQDataProxy daq;
        note(std::to_string(driver.GetDAQData(daq)));
        CExpPairProxy pair;
        // Experiment 4 of the pair with Roof excited and Floor responding, in the header's
        // parameter order.
        note(std::to_string(daq.GetExpPair("ER", "Roof", "Floor", 4, pair)));
        note(std::string(pair.GetSubsystem(1)));
        CQoCOM_VecFunc vector;
        note(std::to_string(pair.GetEnergy(vector)));
        note(std::to_string(pair.GetEnergyRatioFunc(vector)));
        CQoCOM_MatFunc matrix;
        note(std::to_string(pair.GetVelocity(matrix)));
        std::vector<double> ratios;
        note(std::to_string(daq.GetExpEnergyRatio("Roof", "Floor", ratios)));
        for (double ratio : ratios)
            note(std::to_string(ratio));

        CStringList names;
        names.AddTail("Roof");
        names.AddTail("Floor");
        names.AddTail("Cabin");
        CMultiERProxy ers;
        note(std::to_string(driver.CalcMultiExpERs(names, ers)));
        CQoCOM_Func function;
        note(std::to_string(ers.GetEnergyRatio("Roof", "Floor", function)));

        note(std::to_string(driver.Save()));
        note(std::to_string(driver.SaveAs("/models/copy.vbx")));
        // The test releases the object it is handed, so that release is recorded too.
        IDispatch* file = driver.GetProjectFile();
        note(std::to_string(file != nullptr));
        if (file)
            file->Release();
        driver.CloseProject();
        // Asked again after CloseProject, so the answer without a project is recorded.
        note(std::to_string(driver.GetFreqList(list)));
        driver.Quit();
        note(std::to_string(driver.HasApplication()));
    }
    const std::string actual = record.Text();
    // The whole recording text is compared with the golden file in the test data directory.
    EXPECT_EQ(actual, testsupport::GoldenFor(TROV_TEST_DATA_DIR "/recorded-calls.txt", actual));
}

} // namespace
