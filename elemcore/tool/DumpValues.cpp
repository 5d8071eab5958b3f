// Dumpers of the typed attributes and of the table data. Members written:
//   CQoStdData and every member class: "id" (int), then for a member "value":
//     bool as a boolean; the integer types as numbers; float and double as
//     numbers (null when not finite); CQoStdCyData the currency amount as its
//     64-bit integer in units of 1/10000; CQoStdStringData a string;
//     CQoStdObjectPtrData the object it refers to (printed in full, or as
//     "sameAs" when printed before, or null); the pointer members null, or the
//     address as a "0x..." string for an object still in memory;
//     CQoStdVariantData an object {"vt": type number, "value": the value for
//     the by-value types (absent for VT_EMPTY and VT_NULL), or "raw": the
//     eight value bytes in hex for any other type}
//   CQoTableData: the CMElement members, then "canChangeValues" (bool) and
//     "attributes" (array of the attribute objects, in list order);
//     "children" comes from the context
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "elemcore/data/CQoTableData.h"
#include "elemcore/tool/Dump.h"
#include "elemcore/values/CQoStdData.h"
#include "elemcore/values/CQoStdDataList.h"

namespace elemcore_tool {
namespace {

// One overload per attribute value type, chosen at compile time by DumpTypedData. Integer types go
// to Int or UInt according to their signedness.
void WriteValue(DumpContext& context, bool value) {
    context.Json().Bool(value);
}
// The cast to signed char makes the number the same whatever the platform's char signedness: a
// byte of 0xFF prints as -1.
void WriteValue(DumpContext& context, char value) {
    context.Json().Int(static_cast<signed char>(value));
}
void WriteValue(DumpContext& context, unsigned char value) {
    context.Json().UInt(value);
}
void WriteValue(DumpContext& context, short value) {
    context.Json().Int(value);
}
void WriteValue(DumpContext& context, unsigned short value) {
    context.Json().UInt(value);
}
void WriteValue(DumpContext& context, int value) {
    context.Json().Int(value);
}
void WriteValue(DumpContext& context, unsigned int value) {
    context.Json().UInt(value);
}
void WriteValue(DumpContext& context, long value) {
    context.Json().Int(value);
}
void WriteValue(DumpContext& context, unsigned long value) {
    context.Json().UInt(value);
}
void WriteValue(DumpContext& context, long long value) {
    context.Json().Int(value);
}
void WriteValue(DumpContext& context, unsigned long long value) {
    context.Json().UInt(value);
}
void WriteValue(DumpContext& context, float value) {
    context.Json().Double(value);
}
void WriteValue(DumpContext& context, double value) {
    context.Json().Double(value);
}
// Prints the raw 64-bit count of 1/10000 units, so an amount of 1.5 prints as 15000.
void WriteValue(DumpContext& context, const CY& value) {
    context.Json().Int(value.int64);
}
// A null string prints as an empty string, not as null.
void WriteValue(DumpContext& context, const char* value) {
    context.Json().String(value ? value : "");
}
// Object pointers go through DumpObject, so the object referred to is printed in place, or as
// sameAs when it was printed before.
void WriteValue(DumpContext& context, CObject* value) {
    context.DumpObject(value);
}

// Takes every other pointer type. That includes char*, which matches this template exactly rather
// than the const char* overload and so prints as an address, not as text. Only the address is
// printed; the pointee is never read. The buffer holds "0x", two hex digits per pointer byte and
// the terminator, which is 19 bytes on a 64-bit build.
template <class T> void WriteValue(DumpContext& context, T* value) {
    if (!value) {
        context.Json().Null();
        return;
    }
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "0x%jx",
                  static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(value)));
    context.Json().String(text);
}

// Writes vt, then reads only the union member that matches vt; any type not listed falls through
// to raw.
void WriteValue(DumpContext& context, const VARIANT& value) {
    JsonWriter& json = context.Json();
    json.BeginObject();
    json.Field("vt", static_cast<int>(value.vt));
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_I2:
        json.Field("value", static_cast<int>(value.iVal));
        break;
    case VT_I4:
    case VT_INT:
        json.Field("value", static_cast<int>(value.lVal));
        break;
    case VT_ERROR:
        json.Field("value", static_cast<int>(value.scode));
        break;
    case VT_R4:
        json.Field("value", static_cast<double>(value.fltVal));
        break;
    case VT_R8:
    case VT_DATE:
        json.Field("value", value.dblVal);
        break;
    case VT_CY:
    // VT_CY shares the 8-byte llVal, so a currency in a variant prints in the same 1/10000 units
    // as CQoStdCyData.
    case VT_I8:
        json.Field("value", static_cast<long long>(value.llVal));
        break;
    case VT_BOOL:
        json.FieldBool("value", value.boolVal != VARIANT_FALSE);
        break;
    case VT_I1:
        json.Field("value", static_cast<int>(static_cast<signed char>(value.cVal)));
        break;
    case VT_UI1:
        json.Field("value", static_cast<int>(value.bVal));
        break;
    case VT_UI2:
        json.Field("value", static_cast<int>(value.uiVal));
        break;
    // Unsigned 32-bit and 64-bit values go through UInt, so values above the int range keep their
    // magnitude.
    case VT_UI4:
    case VT_UINT:
        json.Key("value");
        json.UInt(value.ulVal);
        break;
    case VT_UI8:
        json.Key("value");
        json.UInt(value.ullVal);
        break;
    // Copies the eight union bytes as they lie in memory and prints them as 16 lowercase hex
    // digits. Nothing that a pointer among those bytes refers to is read.
    default: {
        unsigned char bytes[8];
        std::memcpy(bytes, &value.llVal, sizeof bytes);
        std::string hex;
        for (unsigned char b : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", b);
            hex += pair;
        }
        json.Field("raw", std::string_view(hex));
        break;
    }
    }
    json.EndObject();
}

// CQoStdData is not an element, so its dumper writes only id and chains to no other dumper.
void DumpStdData(const CObject& object, DumpContext& context) {
    context.Json().Field("id", static_cast<const CQoStdData&>(object).GetID());
}

std::string SummarizeStdData(const CObject& object) {
    return "id=" + std::to_string(static_cast<const CQoStdData&>(object).GetID());
}

// Writes id through the CQoStdData dumper, then value. V is value-initialised, so if GetValue sets
// nothing the output is zero, false or a null pointer. CQoStdData must offer a GetValue overload
// that takes V&.
template <class V> void DumpTypedData(const CObject& object, DumpContext& context) {
    context.DumpBase(RUNTIME_CLASS(CQoStdData), object);
    V value{};
    static_cast<const CQoStdData&>(object).GetValue(value);
    context.Json().Key("value");
    WriteValue(context, value);
}

// Chains to CMElement, not to CQoStdData, then lists each attribute through DumpObject in list
// order.
void DumpTableData(const CObject& object, DumpContext& context) {
    const auto& table = static_cast<const CQoTableData&>(object);
    context.DumpBase(RUNTIME_CLASS(CMElement), object);
    JsonWriter& json = context.Json();
    json.FieldBool("canChangeValues", table.CanChangeValues() != FALSE);
    json.Key("attributes");
    json.BeginArray();
    for (const CQoStdData* data : table.GetQoStdDataList())
        context.DumpObject(data);
    json.EndArray();
}

std::string SummarizeTableData(const CObject& object) {
    const auto& table = static_cast<const CQoTableData&>(object);
    return JsonWriter::Quote(table.GetName().view()) + " id=" + std::to_string(table.GetID()) +
           " attributes=" + std::to_string(table.GetQoStdDataList().GetSize());
}

// Defines kclass_name, registering DumpTypedData<value_type> and the id-only summary; value_type
// picks the WriteValue overload.
#define QO_REGISTER_STD_DATA_DUMPER(class_name, value_type)                                        \
    const DumpRegistration k##class_name(RUNTIME_CLASS(class_name), &DumpTypedData<value_type>,    \
                                         &SummarizeStdData);

// The base class is registered alone, so that the DumpBase(RUNTIME_CLASS(CQoStdData), ...) call in
// DumpTypedData finds the id writer.
const DumpRegistration kStdData(RUNTIME_CLASS(CQoStdData), &DumpStdData, &SummarizeStdData);
QO_REGISTER_STD_DATA_DUMPER(CQoStdBoolData, bool)
QO_REGISTER_STD_DATA_DUMPER(CQoStdCharData, char)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUCharData, unsigned char)
QO_REGISTER_STD_DATA_DUMPER(CQoStdShortData, short)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUShortData, unsigned short)
QO_REGISTER_STD_DATA_DUMPER(CQoStdIntData, int)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUIntData, unsigned int)
QO_REGISTER_STD_DATA_DUMPER(CQoStdLongData, long)
QO_REGISTER_STD_DATA_DUMPER(CQoStdULongData, unsigned long)
QO_REGISTER_STD_DATA_DUMPER(CQoStdFloatData, float)
QO_REGISTER_STD_DATA_DUMPER(CQoStdDoubleData, double)
QO_REGISTER_STD_DATA_DUMPER(CQoStdInt64Data, long long)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUInt64Data, unsigned long long)
QO_REGISTER_STD_DATA_DUMPER(CQoStdCyData, CY)
QO_REGISTER_STD_DATA_DUMPER(CQoStdVariantData, VARIANT)
QO_REGISTER_STD_DATA_DUMPER(CQoStdStringData, const char*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdObjectPtrData, CObject*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdBoolPtrData, bool*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdCharPtrData, char*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUCharPtrData, unsigned char*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdShortPtrData, short*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUShortPtrData, unsigned short*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdIntPtrData, int*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUIntPtrData, unsigned int*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdLongPtrData, long*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdULongPtrData, unsigned long*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdFloatPtrData, float*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdDoublePtrData, double*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdInt64PtrData, long long*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUInt64PtrData, unsigned long long*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdVoidPtrData, void*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdVariantPtrData, VARIANT*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdBstrPtrData, BSTR*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdCyPtrData, CY*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdDecimalPtrData, DECIMAL*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdSafeArrayPtrData, SAFEARRAY*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdUnknownPtrData, IUnknown*)
QO_REGISTER_STD_DATA_DUMPER(CQoStdDispatchPtrData, IDispatch*)
#undef QO_REGISTER_STD_DATA_DUMPER

const DumpRegistration kTableData(RUNTIME_CLASS(CQoTableData), &DumpTableData, &SummarizeTableData);

} // namespace
} // namespace elemcore_tool
