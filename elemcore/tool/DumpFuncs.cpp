// Dumpers of the band functions. Members written, after those of CQoTableData:
//   CQoFuncElement:  "bandCount" (int), "bands" (array of centre frequencies, Hz)
//   CQoFunc:         "values" (array, one per band)
//   CQoVecFunc:      "subsystemCount" (int), "subsystems" (array of the names
//                    of the referenced table, or null without one), "values"
//                    (array per band of arrays per subsystem)
//   CQoUnfixVecFunc: as CQoVecFunc, then "table" (the owned table object)
//   CQoMatFunc:      "rowCount", "colCount" (int), "rowSubsystems",
//                    "colSubsystems" (arrays of names, or null), "values"
//                    (array per band of arrays per row of arrays per column)
//   CQoUnfixMatFunc: as CQoMatFunc, then "sharedTables" (bool), "rowTable"
//                    and "colTable" (objects; a shared table prints as sameAs)
#include <string>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tool/Dump.h"
#include "elemcore/tree/CQoSubsystemTable.h"

namespace elemcore_tool {
namespace {

// Writes the key, then either null when there is no table or an array of count names fetched
// through name(i). On null the count is not used, so a function without a table still reports its
// count in another member but lists no names.
template <class Name>
void DumpNames(JsonWriter& json, const char* key, const CQoSubsystemTable* table, unsigned count,
               Name name) {
    json.Key(key);
    if (!table) {
        json.Null();
        return;
    }
    json.BeginArray();
    for (unsigned i = 0; i < count; ++i)
        json.String(name(i).view());
    json.EndArray();
}

// Runs the CQoTableData dumper first, so bandCount and bands follow its members. bands holds
// DataIndex(b) for each band b, the centre frequency according to this file's header.
void DumpFuncElement(const CObject& object, DumpContext& context) {
    const auto& func = static_cast<const CQoFuncElement&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoTableData), object);
    JsonWriter& json = context.Json();
    json.Field("bandCount", static_cast<long long>(func.GetDataCount()));
    json.Key("bands");
    json.BeginArray();
    for (unsigned b = 0; b < func.GetDataCount(); ++b)
        json.Double(func.DataIndex(b));
    json.EndArray();
}

// Adds one value per band after the CQoFuncElement members, so values[b] lines up with bands[b];
// three bands give three numbers.
void DumpFunc(const CObject& object, DumpContext& context) {
    const auto& func = static_cast<const CQoFunc&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoFuncElement), object);
    JsonWriter& json = context.Json();
    json.Key("values");
    json.BeginArray();
    for (unsigned b = 0; b < func.GetDataCount(); ++b)
        json.Double(func.DataValue(b));
    json.EndArray();
}

// subsystemCount is written even when the table is null, and each inner array still holds n
// values. values is band-major, with values[b][s] = DataValue(b, s), so 2 bands and 3 subsystems
// give [[v00,v01,v02],[v10,v11,v12]].
void DumpVecFunc(const CObject& object, DumpContext& context) {
    const auto& vec = static_cast<const CQoVecFunc&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoFuncElement), object);
    JsonWriter& json = context.Json();
    const unsigned n = vec.GetSubsystemCount();
    json.Field("subsystemCount", static_cast<long long>(n));
    DumpNames(json, "subsystems", vec.GetSubsystemTable(), n,
              [&](unsigned i) { return vec.GetSubsystem(i); });
    json.Key("values");
    json.BeginArray();
    for (unsigned b = 0; b < vec.GetDataCount(); ++b) {
        json.BeginArray();
        for (unsigned s = 0; s < n; ++s)
            json.Double(vec.DataValue(b, s));
        json.EndArray();
    }
    json.EndArray();
}

// All the CQoVecFunc members come first. The table is then printed as a whole object through
// DumpObject, although its names already appear as plain strings under subsystems.
void DumpUnfixVecFunc(const CObject& object, DumpContext& context) {
    const auto& vec = static_cast<const CQoUnfixVecFunc&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoVecFunc), object);
    context.Json().Key("table");
    context.DumpObject(vec.GetSubsystemTable());
}

// Row and column names come from separate tables, and either table may be null on its own. values
// nests band, then row, then column: 2 bands, 3 rows and 2 columns give 2 arrays of 3 arrays of 2
// numbers, with values[b][r][c] = DataValue(b, r, c).
void DumpMatFunc(const CObject& object, DumpContext& context) {
    const auto& mat = static_cast<const CQoMatFunc&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoFuncElement), object);
    JsonWriter& json = context.Json();
    const unsigned rows = mat.GetRowSubsystemCount();
    const unsigned cols = mat.GetColSubsystemCount();
    json.Field("rowCount", static_cast<long long>(rows));
    json.Field("colCount", static_cast<long long>(cols));
    DumpNames(json, "rowSubsystems", mat.GetRowSubsystemTable(), rows,
              [&](unsigned i) { return mat.GetRowSubsystem(i); });
    DumpNames(json, "colSubsystems", mat.GetColSubsystemTable(), cols,
              [&](unsigned i) { return mat.GetColSubsystem(i); });
    json.Key("values");
    json.BeginArray();
    for (unsigned b = 0; b < mat.GetDataCount(); ++b) {
        json.BeginArray();
        for (unsigned r = 0; r < rows; ++r) {
            json.BeginArray();
            for (unsigned c = 0; c < cols; ++c)
                json.Double(mat.DataValue(b, r, c));
            json.EndArray();
        }
        json.EndArray();
    }
    json.EndArray();
}

void DumpUnfixMatFunc(const CObject& object, DumpContext& context) {
    const auto& mat = static_cast<const CQoUnfixMatFunc&>(object);
    context.DumpBase(RUNTIME_CLASS(CQoMatFunc), object);
    JsonWriter& json = context.Json();
    // sharedTables compares the two table pointers, so two null tables also count as shared. With
    // one shared table, the second DumpObject reaches an object it has already printed.
    json.FieldBool("sharedTables", mat.GetRowSubsystemTable() == mat.GetColSubsystemTable());
    json.Key("rowTable");
    context.DumpObject(mat.GetRowSubsystemTable());
    json.Key("colTable");
    context.DumpObject(mat.GetColSubsystemTable());
}

// Every summary line in this file starts with the quoted name, the id and the band count, for
// example "Panel" id=7 bands=21.
std::string Head(const CQoFuncElement& func) {
    return JsonWriter::Quote(func.GetName().view()) + " id=" + std::to_string(func.GetID()) +
           " bands=" + std::to_string(func.GetDataCount());
}

std::string SummarizeFunc(const CObject& object) {
    return Head(static_cast<const CQoFuncElement&>(object));
}

// Appends the subsystem count; CQoVecFunc and CQoUnfixVecFunc both use this summary.
std::string SummarizeVecFunc(const CObject& object) {
    const auto& vec = static_cast<const CQoVecFunc&>(object);
    return Head(vec) + " subsystems=" + std::to_string(vec.GetSubsystemCount());
}

// Appends the row and column counts; CQoMatFunc and CQoUnfixMatFunc both use this summary.
std::string SummarizeMatFunc(const CObject& object) {
    const auto& mat = static_cast<const CQoMatFunc&>(object);
    return Head(mat) + " rows=" + std::to_string(mat.GetRowSubsystemCount()) +
           " cols=" + std::to_string(mat.GetColSubsystemCount());
}

// Each class has its own dumper, but the summarizers are shared. The two Unfix classes reuse the
// summary of the class their dumper builds on, so an owned table shows only in the full dump.
const DumpRegistration kFuncElement(RUNTIME_CLASS(CQoFuncElement), &DumpFuncElement,
                                    &SummarizeFunc);
const DumpRegistration kFunc(RUNTIME_CLASS(CQoFunc), &DumpFunc, &SummarizeFunc);
const DumpRegistration kVecFunc(RUNTIME_CLASS(CQoVecFunc), &DumpVecFunc, &SummarizeVecFunc);
const DumpRegistration kUnfixVecFunc(RUNTIME_CLASS(CQoUnfixVecFunc), &DumpUnfixVecFunc,
                                     &SummarizeVecFunc);
const DumpRegistration kMatFunc(RUNTIME_CLASS(CQoMatFunc), &DumpMatFunc, &SummarizeMatFunc);
const DumpRegistration kUnfixMatFunc(RUNTIME_CLASS(CQoUnfixMatFunc), &DumpUnfixMatFunc,
                                     &SummarizeMatFunc);

} // namespace
} // namespace elemcore_tool
