/*
 * Packs the arguments of the host calls the proxies share and hands them to the driver: indices go
 * first as VT_I4 in the order given, a value to store goes in the slot after them, and a name goes
 * as a string. Only the doubles call looks its member up before calling, answering FALSE for an
 * absent member or an answer that is no array of doubles.
 */
#include "elemcore/proxies/ProxyCalls.h"

#include "elemcore/values/VariantConvert.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/CArray.h"

namespace elemcore_detail {

namespace {

// Slot numbers follow the list, so {band, subsystem} fills slot 0 with the band and slot 1 with
// the subsystem.
void SetIndices(CDispParams& args, std::initializer_list<int> indices) {
    int pos = 0;
    for (int index : indices)
        args.SetI4(pos++, index);
}

} // namespace

double GetIndexedR8(CDispatch driver, const char* member, std::initializer_list<int> indices) {
    CDispParams args(static_cast<int>(indices.size()));
    SetIndices(args, indices);
    return driver.GetPropertyR8(member, &args);
}

CString GetIndexedString(CDispatch driver, const char* member, int index) {
    CDispParams args(1);
    args.SetI4(0, index);
    return driver.GetPropertyString(member, &args);
}

void PutIndexedR8(CDispatch driver, const char* member, std::initializer_list<int> indices,
                  double value) {
    CDispParams args(static_cast<int>(indices.size()) + 1);
    SetIndices(args, indices);
    // With two indices the arguments hold three slots and the value takes slot 2.
    args.SetR8(static_cast<int>(indices.size()), value);
    driver.PutProperty(member, &args);
}

void PutIndexedString(CDispatch driver, const char* member, int index, const char* text) {
    CDispParams args(2);
    args.SetI4(0, index);
    args.SetString(1, text);
    driver.PutProperty(member, &args);
}

int IndexOfName(CDispatch driver, const char* member, const char* name) {
    CDispParams args(1);
    args.SetString(0, name);
    return static_cast<int>(driver.CallMethodI4(member, &args));
}

BOOL CallForDoubles(CDispatch driver, const char* member, const int* index,
                    std::vector<double>& out) {
    const DISPID id = driver.GetDispID(member);
    if (id == DISPID_UNKNOWN)
        return FALSE;
    CDispParams args(index ? 1 : 0);
    if (index)
        args.SetI4(0, *index);
    COleVariant result;
    driver.CallMethodVariant(id, &result, &args);
    CArray<double, double> values;
    // `out` is replaced only once the answer has converted, so a FALSE here leaves the caller's
    // vector as it was.
    if (FAILED(static_cast<HRESULT>(VariantToXXXArray(&result, &values, 0))))
        return FALSE;
    out.assign(values.GetData(), values.GetData() + values.GetSize());
    return TRUE;
}

} // namespace elemcore_detail
