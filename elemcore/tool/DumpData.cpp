// Dumper of the data set. Members written, after those of CMElement:
//   "serialNumber" (int), "created" (seconds since 1970 UTC), "mergeOrder"
//   (int), "domainType" (int; 3 for a user-defined band list), "startFreq" and
//   "endFreq" (Hz), "bands" (array of {"centre", "lower", "upper"} in Hz, one
//   per band, in order), "subsystems" (the subsystem table object, or null),
//   "attributes" (array of the attribute objects, in list order); "children"
//   comes from the context
#include <string>

#include "calcbase/bands/COctaveManager.h"
#include "calcbase/bands/COctaveManagerEx.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/tool/Dump.h"
#include "elemcore/tree/CQoSubsystemTable.h"

namespace elemcore_tool {
namespace {

void DumpData(const CObject& object, DumpContext& context) {
    const auto& data = static_cast<const CQoData&>(object);
    context.DumpBase(RUNTIME_CLASS(CMElement), object);
    JsonWriter& json = context.Json();
    json.Field("serialNumber", data.GetSerialNumber());
    json.Field("created", static_cast<long long>(data.GetCreationTime().GetTime()));
    json.Field("mergeOrder", data.GetMergeOrder());
    const COctaveManager* bands = data.GetOctaveManager();
    json.Field("domainType",
               dynamic_cast<const COctaveManagerEx*>(bands) ? 3 : data.GetFreqDomainType());
    json.Field("startFreq", data.GetStartFreq());
    json.Field("endFreq", data.GetEndFreq());
    json.Key("bands");
    json.BeginArray();
    for (unsigned i = 0; i < unsigned(data.GetFreqCount()); ++i) {
        json.BeginObject();
        json.Field("centre", bands->GetFreq(i));
        json.Field("lower", bands->GetLowerFreq(i));
        json.Field("upper", bands->GetUpperFreq(i));
        json.EndObject();
    }
    json.EndArray();
    json.Key("subsystems");
    context.DumpObject(data.GetSubsystemTable());
    json.Key("attributes");
    json.BeginArray();
    for (const CQoStdData* attribute : data.GetQoStdDataList())
        context.DumpObject(attribute);
    json.EndArray();
}

std::string SummarizeData(const CObject& object) {
    const auto& data = static_cast<const CQoData&>(object);
    static const char* const kDomains[] = {"one-third octave", "octave", "", "user-defined"};
    const bool userDefined = dynamic_cast<const COctaveManagerEx*>(data.GetOctaveManager());
    const int type = userDefined ? 3 : data.GetFreqDomainType();
    std::string domain = type >= 0 && type <= 3 && *kDomains[type]
                             ? kDomains[type]
                             : "domain " + std::to_string(type);
    return JsonWriter::Quote(data.GetName().view()) + " id=" + std::to_string(data.GetID()) + " " +
           domain + " bands=" + std::to_string(data.GetFreqCount()) +
           " subsystems=" + std::to_string(data.GetSubsystemCount());
}

const DumpRegistration kData(RUNTIME_CLASS(CQoData), &DumpData, &SummarizeData);

} // namespace
} // namespace elemcore_tool
