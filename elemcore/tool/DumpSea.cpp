// Dumpers of the SEA function kinds. Members written:
//   CQoClfFunc:     as CQoFuncElement, then "subsystems" (the two names, from
//                   and to), "values" (two arrays, one per direction, each one
//                   value per band)
//   CQoDlfFunc,
//   CQoPowerFunc:   as CQoFunc, then "subsystem" (string)
//   CQoCavityFunc:  as CQoUnfixVecFunc, then "cavity" (string)
//   CQoCavity2Func: as CQoUnfixVecFunc, then "cavities" (the two names)
//   CQoRpmSelFunc:  as CMElement, then "entries" (array of {"rpm": number,
//                   "data": the table data object}); "children" comes from
//                   the context
#include <string>

#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoPowerFunc.h"
#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/data/CQoTableData.h"
#include "elemcore/tool/Dump.h"

namespace elemcore_tool {
namespace {

// Writes the key and a two-string array. It is used for the from/to subsystem pair and for the two
// cavity names.
void DumpPair(JsonWriter& json, const char* key, const CString& first, const CString& second) {
    json.Key(key);
    json.BeginArray();
    json.String(first.view());
    json.String(second.view());
    json.EndArray();
}

// values is direction-major here, unlike in CQoVecFunc: values[k][b] is DataValue(b, k) for k 0
// and 1, so 3 bands give two arrays of three numbers. Indices 0 and 1 are always read, for the
// names as for the values.
void DumpClf(const CObject& object, DumpContext& context) {
    const auto& clf = static_cast<const CQoClfFunc&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoFuncElement), object);
    JsonWriter& json = context.Json();
    DumpPair(json, "subsystems", clf.GetSubsystem(0), clf.GetSubsystem(1));
    json.Key("values");
    json.BeginArray();
    for (unsigned k = 0; k < 2; ++k) {
        json.BeginArray();
        for (unsigned b = 0; b < clf.GetDataCount(); ++b)
            json.Double(clf.DataValue(b, k));
        json.EndArray();
    }
    json.EndArray();
}

// Adds only the subsystem name on top of the CQoFunc members.
void DumpDlf(const CObject& object, DumpContext& context) {
    context.DumpBase(RUNTIME_CLASS(CQoFunc), object);
    context.Json().Field("subsystem", static_cast<const CQoDlfFunc&>(object).GetSubsystem());
}

// Same shape as the CQoDlfFunc dumper: the CQoFunc members, then the one subsystem name.
void DumpPower(const CObject& object, DumpContext& context) {
    context.DumpBase(RUNTIME_CLASS(CQoFunc), object);
    context.Json().Field("subsystem", static_cast<const CQoPowerFunc&>(object).GetSubsystem());
}

// Runs the CQoUnfixVecFunc dumper first, which writes the CQoVecFunc members and the owned table,
// then adds the cavity name.
void DumpCavity(const CObject& object, DumpContext& context) {
    context.DumpBase(RUNTIME_CLASS(CQoUnfixVecFunc), object);
    context.Json().Field("cavity", static_cast<const CQoCavityFunc&>(object).Cavity());
}

// Builds on the same owned-table vector dump as the single-cavity form, then writes both cavity
// names as a pair.
void DumpCavity2(const CObject& object, DumpContext& context) {
    const auto& cavity = static_cast<const CQoCavity2Func&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoUnfixVecFunc), object);
    DumpPair(context.Json(), "cavities", cavity.Cavity(0), cavity.Cavity(1));
}

// Builds on CMElement rather than on a function class, so it writes no band members. Each entry
// pairs GetRpm(i) with the table data that rpm selects. That data is printed through DumpObject,
// so a data object reached a second time appears as sameAs.
void DumpRpmSel(const CObject& object, DumpContext& context) {
    const auto& sel = static_cast<const CQoRpmSelFunc&>(object);
    context.DumpBase(RUNTIME_CLASS(CMElement), object);
    JsonWriter& json = context.Json();
    json.Key("entries");
    json.BeginArray();
    for (int i = 0; i < sel.GetRpmCount(); ++i) {
        json.BeginObject();
        json.Field("rpm", sel.GetRpm(i));
        json.Key("data");
        context.DumpObject(sel.GetRpmData(i));
        json.EndObject();
    }
    json.EndArray();
}

// Same head as in the band-function file. Each copy sits in its own file's anonymous namespace, so
// neither clashes with the other.
std::string Head(const CQoFuncElement& func) {
    return JsonWriter::Quote(func.GetName().view()) + " id=" + std::to_string(func.GetID()) +
           " bands=" + std::to_string(func.GetDataCount());
}

// Appends both quoted subsystem names joined by " <-> ", in index order 0 then 1.
std::string SummarizeClf(const CObject& object) {
    const auto& clf = static_cast<const CQoClfFunc&>(object);
    return Head(clf) + " " + JsonWriter::Quote(clf.GetSubsystem(0).view()) + " <-> " +
           JsonWriter::Quote(clf.GetSubsystem(1).view());
}

std::string SummarizeDlf(const CObject& object) {
    const auto& dlf = static_cast<const CQoDlfFunc&>(object);
    return Head(dlf) + " subsystem=" + JsonWriter::Quote(dlf.GetSubsystem().view());
}

std::string SummarizePower(const CObject& object) {
    const auto& power = static_cast<const CQoPowerFunc&>(object);
    return Head(power) + " subsystem=" + JsonWriter::Quote(power.GetSubsystem().view());
}

// Appends the quoted cavity name after the common head.
std::string SummarizeCavity(const CObject& object) {
    const auto& cavity = static_cast<const CQoCavityFunc&>(object);
    return Head(cavity) + " cavity=" + JsonWriter::Quote(cavity.Cavity().view());
}

// Appends both quoted cavity names separated by a comma, in index order 0 then 1.
std::string SummarizeCavity2(const CObject& object) {
    const auto& cavity = static_cast<const CQoCavity2Func&>(object);
    return Head(cavity) + " cavities=" + JsonWriter::Quote(cavity.Cavity(0).view()) + "," +
           JsonWriter::Quote(cavity.Cavity(1).view());
}

// Writes the name and id itself and reports the entry count instead of a band count.
std::string SummarizeRpmSel(const CObject& object) {
    const auto& sel = static_cast<const CQoRpmSelFunc&>(object);
    return JsonWriter::Quote(sel.GetName().view()) + " id=" + std::to_string(sel.GetID()) +
           " entries=" + std::to_string(sel.GetRpmCount());
}

// Registers each class's dumper and summarizer; the dumpers reach their base members through the
// dumpers registered in the other files.
const DumpRegistration kClf(RUNTIME_CLASS(CQoClfFunc), &DumpClf, &SummarizeClf);
const DumpRegistration kDlf(RUNTIME_CLASS(CQoDlfFunc), &DumpDlf, &SummarizeDlf);
const DumpRegistration kPower(RUNTIME_CLASS(CQoPowerFunc), &DumpPower, &SummarizePower);
const DumpRegistration kCavity(RUNTIME_CLASS(CQoCavityFunc), &DumpCavity, &SummarizeCavity);
const DumpRegistration kCavity2(RUNTIME_CLASS(CQoCavity2Func), &DumpCavity2, &SummarizeCavity2);
const DumpRegistration kRpmSel(RUNTIME_CLASS(CQoRpmSelFunc), &DumpRpmSel, &SummarizeRpmSel);

} // namespace
} // namespace elemcore_tool
