// Dumpers of the element tree classes. Members written:
//   CMElement:         "name" (string), "id" (int), "canEditName", "canDelete"
//                      (bool); "children" comes from the context
//   CQoStringList:     "strings" (array of strings)
//   CQoSubsystemTable: "names" (array of strings, position = subsystem index)
#include <string>

#include "elemcore/tool/Dump.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/tree/CQoStringList.h"
#include "elemcore/tree/CQoSubsystemTable.h"

namespace elemcore_tool {
namespace {

// Root of the dumper chain: it calls no DumpBase. The BOOL results are compared with FALSE, so any
// nonzero value prints as true.
void DumpElement(const CObject& object, DumpContext& context) {
    const auto& e = static_cast<const CMElement&>(object);
    JsonWriter& json = context.Json();
    json.Field("name", e.GetName());
    json.Field("id", e.GetID());
    json.FieldBool("canEditName", e.CanEditName() != FALSE);
    json.FieldBool("canDelete", e.CanDelete() != FALSE);
}

std::string SummarizeElement(const CObject& object) {
    const auto& e = static_cast<const CMElement&>(object);
    return JsonWriter::Quote(e.GetName().view()) + " id=" + std::to_string(e.GetID());
}

// Works for any list that has GetCount and indexing and whose items have view(). Position i in the
// array holds item i, which for a subsystem table is the subsystem index.
template <class List> void DumpStrings(const List& list, const char* key, JsonWriter& json) {
    json.Key(key);
    json.BeginArray();
    for (int i = 0; i < list.GetCount(); ++i)
        json.String(list[i].view());
    json.EndArray();
}

void DumpStringList(const CObject& object, DumpContext& context) {
    DumpStrings(static_cast<const CQoStringList&>(object), "strings", context.Json());
}

// Gives only the count, for example "4 strings".
std::string SummarizeStringList(const CObject& object) {
    return std::to_string(static_cast<const CQoStringList&>(object).GetCount()) + " strings";
}

void DumpSubsystemTable(const CObject& object, DumpContext& context) {
    DumpStrings(static_cast<const CQoSubsystemTable&>(object), "names", context.Json());
}

// Gives only the count, for example "3 names".
std::string SummarizeSubsystemTable(const CObject& object) {
    return std::to_string(static_cast<const CQoSubsystemTable&>(object).GetCount()) + " names";
}

// Registers the root dumper that the derived dumpers reach through
// DumpBase(RUNTIME_CLASS(CMElement), ...).
const DumpRegistration kElement(RUNTIME_CLASS(CMElement), &DumpElement, &SummarizeElement);
const DumpRegistration kStringList(RUNTIME_CLASS(CQoStringList), &DumpStringList,
                                   &SummarizeStringList);
const DumpRegistration kSubsystemTable(RUNTIME_CLASS(CQoSubsystemTable), &DumpSubsystemTable,
                                       &SummarizeSubsystemTable);

} // namespace
} // namespace elemcore_tool
