// The automation side of the general band functions: their dispatch maps,
// members and creation by automation class name.
#include <memory>
#include <vector>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoFuncElement.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tree/AutomationArgs.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "elemcore/values/VariantConvert.h"

IMPLEMENT_ELEMENT_OLECREATE(CQoFunc, "ElemCore.Func", "{07BC2EB5-3D06-4625-8C6E-6EFDB1B9D65C}")
IMPLEMENT_ELEMENT_OLECREATE(CQoVecFunc, "ElemCore.VecFunc",
                            "{BBF872D4-64B2-4AE5-8D31-4EA9A963CFF5}")
IMPLEMENT_ELEMENT_OLECREATE(CQoMatFunc, "ElemCore.MatFunc",
                            "{B86659C4-B22E-40FA-8736-45940B102B52}")

// The order of the entries fixes the members' ids: the table data's come
// first, and the host's functions answer by the same ids.
IMPLEMENT_DISPATCH_MAP(CQoFuncElement, CQoTableData, "{1A702CE7-D057-4EA3-9D8F-A9698CC643CF}") {
    return {
        DispProperty<&CQoFuncElement::AutoGetDataCount>("DataCount"),
        DispMethod<&CQoFuncElement::AutoFindDataIndex>("FindDataIndex"),
        DispMethod<&CQoFuncElement::AutoSetAllValues>("SetAllValues"),
        DispMethod<&CQoFuncElement::AutoEmpty>("Empty"),
        DispIndexedProperty<&CQoFuncElement::AutoGetDataIndex, &CQoFuncElement::AutoSetDataIndex>(
            "DataIndex"),
    };
}

// The whole-function members of the scalar and vector functions (an
// extension of this product family) sit in a table of their own after the
// class's table, answered by the class itself and by kinds without a table
// of their own: the kinds with their own table number their members after
// the plain one, as the host's clients know them.
const CDispatchMap* CQoFunc::GetDispatchMap() const {
    static const CDispatchMap extended(&CQoFunc::GetThisDispatchMap, DispIid{},
                                       {DispMethod<&CQoFunc::AutoGetAllValues>("GetAllValues")});
    return &extended;
}

const CDispatchMap& CQoFunc::GetThisDispatchMap() {
    static const CDispatchMap map(&CQoFuncElement::GetThisDispatchMap,
                                  DispIid{"{D215982E-0362-4137-807C-0195CB879148}"},
                                  CQoFunc::GetDispatchEntries());
    return map;
}

std::vector<DispEntry> CQoFunc::GetDispatchEntries() {
    return {
        DispIndexedProperty<&CQoFunc::AutoGetValue, &CQoFunc::AutoSetValue>("Value"),
    };
}

const CDispatchMap* CQoVecFunc::GetDispatchMap() const {
    static const CDispatchMap extended(
        &CQoVecFunc::GetThisDispatchMap, DispIid{},
        {DispMethod<&CQoVecFunc::AutoGetSubsystemValues>("GetSubsystemValues"),
         DispMethod<&CQoVecFunc::AutoSetSubsystemValues>("SetSubsystemValues")});
    return &extended;
}

const CDispatchMap& CQoVecFunc::GetThisDispatchMap() {
    static const CDispatchMap map(&CQoFuncElement::GetThisDispatchMap,
                                  DispIid{"{E8F8F9AA-315C-4035-A402-76CE92608697}"},
                                  CQoVecFunc::GetDispatchEntries());
    return map;
}

std::vector<DispEntry> CQoVecFunc::GetDispatchEntries() {
    return {
        DispProperty<nullptr, &CQoVecFunc::AutoSetSubsystemTable>("SubsystemTable"),
        DispProperty<&CQoVecFunc::AutoGetSubsystemCount>("SubsystemCount"),
        DispIndexedProperty<&CQoVecFunc::AutoGetValue, &CQoVecFunc::AutoSetValue>("Value"),
        DispIndexedProperty<&CQoVecFunc::AutoGetSubsystem>("Subsystem"),
        DispMethod<&CQoVecFunc::AutoGetSubsystemIndex>("GetSubsystemIndex"),
    };
}

IMPLEMENT_DISPATCH_MAP(CQoMatFunc, CQoFuncElement, "{73917B0F-ACA5-4C65-A15A-EB1ED396ACCC}") {
    return {
        DispProperty<nullptr, &CQoMatFunc::AutoSetRowSubsystemTable>("RowSubsystemTable"),
        DispProperty<nullptr, &CQoMatFunc::AutoSetColSubsystemTable>("ColSubsystemTable"),
        DispProperty<&CQoMatFunc::AutoGetRowSubsystemCount>("RowSubsystemCount"),
        DispProperty<&CQoMatFunc::AutoGetColSubsystemCount>("ColSubsystemCount"),
        DispIndexedProperty<&CQoMatFunc::AutoGetValue, &CQoMatFunc::AutoSetValue>("Value"),
        DispIndexedProperty<&CQoMatFunc::AutoGetRowSubsystem>("RowSubsystem"),
        DispIndexedProperty<&CQoMatFunc::AutoGetColSubsystem>("ColSubsystem"),
        DispMethod<&CQoMatFunc::AutoGetRowSubsystemIndex>("GetRowSubsystemIndex"),
        DispMethod<&CQoMatFunc::AutoGetColSubsystemIndex>("GetColSubsystemIndex"),
        DispMethod<&CQoMatFunc::AutoGetBandValues>("GetBandValues"),
    };
}

namespace {

// A copy of the subsystem table a client passes as the value of a table
// property (argument 1): error 4 when it holds no object, 5 when the object
// is no subsystem table of this process. A client's table lives as long as
// the client wants; the function keeps names of its own.
/// An array variant of `values` (`count` doubles), as the whole-function
/// members answer.
VARIANT DoubleArray(const double* values, std::size_t count) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, ULONG(count));
    if (!array)
        AfxThrowMemoryException();
    for (LONG i = 0; i < LONG(count); ++i) {
        double v = values[i];
        SafeArrayPutElement(array, &i, &v);
    }
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_ARRAY | VT_R8;
    result.parray = array;
    return result;
}

std::unique_ptr<CQoSubsystemTable> CopyOfTableArg(const VARIANT& table) {
    const CQoSubsystemTable* given =
        QfxRequireObjectArg<CQoSubsystemTable>(table, 1, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_TYPE);
    auto copy = std::make_unique<CQoSubsystemTable>();
    *copy = *given;
    return copy;
}

// Points a function at a copy of the client's table through `set`, one of
// its table setters. The unfixed kinds own every table they are given, also
// when the setter throws; the others borrow what the setter gets and only
// then are made the copy's owner through `owned`.
template <class Unfixed, class Func>
void SetTableCopy(Func& func, void (Func::*set)(CQoSubsystemTable*), bool& owned,
                  const VARIANT& table) {
    std::unique_ptr<CQoSubsystemTable> copy = CopyOfTableArg(table);
    if (dynamic_cast<Unfixed*>(&func)) {
        (func.*set)(copy.release());
        return;
    }
    (func.*set)(copy.get());
    // Held by the copy from here, which `owned` makes its owner.
    static_cast<void>(copy.release());
    owned = true;
}

} // namespace

// ---------------------------------------------------------------------------
// CQoFuncElement

unsigned CQoFuncElement::CheckedIndex(long index, unsigned count, int position) {
    if (index < 0 || static_cast<unsigned long>(index) >= count)
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, position);
    return static_cast<unsigned>(index);
}

long CQoFuncElement::AutoGetDataCount() {
    return static_cast<long>(m_nDataCount);
}

long CQoFuncElement::AutoFindDataIndex(double frequency) {
    return GetDataIndex(frequency);
}

void CQoFuncElement::AutoSetAllValues(const VARIANT& value) {
    double x = 0.0;
    if (!AfxIsMissingArgument(value) && VariantToXXX(&value, &x, 1) != S_OK)
        QfxThrowArgumentError(QO_AUTO_E_BAD_TYPE, 1);
    SetAllValues(x);
}

void CQoFuncElement::AutoEmpty() {
    Empty();
}

double CQoFuncElement::AutoGetDataIndex(long band) {
    return DataIndex(CheckedIndex(band, m_nDataCount, 1));
}

void CQoFuncElement::AutoSetDataIndex(long band, double frequency) {
    DataIndex(CheckedIndex(band, m_nDataCount, 1)) = frequency;
}

// ---------------------------------------------------------------------------
// CQoFunc

// A function whose storage could not be had holds no values, whatever its
// band count says.

double CQoFunc::AutoGetValue(long band) {
    return m_pValues[CheckedIndex(band, m_pValues ? m_nDataCount : 0u, 1)];
}

void CQoFunc::AutoSetValue(long band, double value) {
    m_pValues[CheckedIndex(band, m_pValues ? m_nDataCount : 0u, 1)] = value;
}

VARIANT CQoFunc::AutoGetAllValues() {
    return DoubleArray(m_pValues.get(), m_pValues ? m_nDataCount : 0u);
}

// ---------------------------------------------------------------------------
// CQoVecFunc

void CQoVecFunc::AutoSetSubsystemTable(const VARIANT& table) {
    SetTableCopy<CQoUnfixVecFunc>(*this, &CQoVecFunc::SetSubsystemTable, m_bOwnsSubsystemTable,
                                  table);
}

long CQoVecFunc::AutoGetSubsystemCount() {
    return static_cast<long>(m_nSubsystemCount);
}

double CQoVecFunc::AutoGetValue(long band, long subsystem) {
    const unsigned b = CheckedIndex(band, m_nDataCount, 1);
    return DataValue(b, CheckedIndex(subsystem, m_nSubsystemCount, 2));
}

void CQoVecFunc::AutoSetValue(long band, long subsystem, double value) {
    const unsigned b = CheckedIndex(band, m_nDataCount, 1);
    DataValue(b, CheckedIndex(subsystem, m_nSubsystemCount, 2)) = value;
}

VARIANT CQoVecFunc::AutoGetSubsystemValues(long subsystem) {
    const unsigned s = CheckedIndex(subsystem, m_nSubsystemCount, 1);
    std::vector<double> values(m_nDataCount);
    for (unsigned b = 0; b < m_nDataCount; ++b)
        values[b] = DataValue(b, s);
    return DoubleArray(values.data(), values.size());
}

void CQoVecFunc::AutoSetSubsystemValues(long subsystem, const VARIANT& values) {
    const unsigned s = CheckedIndex(subsystem, m_nSubsystemCount, 1);
    // Converted whole before the first store: a failing element changes
    // nothing.
    CArray<double, double> read;
    if (FAILED(static_cast<HRESULT>(VariantToXXXArray(&values, &read, 1))) ||
        std::size_t(read.GetSize()) != std::size_t(m_nDataCount))
        QfxThrowArgumentError(QO_AUTO_E_BAD_TYPE, 2);
    for (unsigned b = 0; b < m_nDataCount; ++b)
        DataValue(b, s) = read[static_cast<int>(b)];
}

CString CQoVecFunc::AutoGetSubsystem(long index) {
    // Named as the subsystem argument of "Value", which comes second there.
    return GetSubsystem(CheckedIndex(index, m_nSubsystemCount, 2));
}

long CQoVecFunc::AutoGetSubsystemIndex(const CString& name) {
    return GetIndex(name);
}

// ---------------------------------------------------------------------------
// CQoMatFunc

void CQoMatFunc::AutoSetRowSubsystemTable(const VARIANT& table) {
    SetTableCopy<CQoUnfixMatFunc>(*this, &CQoMatFunc::SetRowSubsystemTable, m_bOwnsRowTable, table);
}

void CQoMatFunc::AutoSetColSubsystemTable(const VARIANT& table) {
    SetTableCopy<CQoUnfixMatFunc>(*this, &CQoMatFunc::SetColSubsystemTable, m_bOwnsColTable, table);
}

long CQoMatFunc::AutoGetRowSubsystemCount() {
    return static_cast<long>(m_nRowCount);
}

long CQoMatFunc::AutoGetColSubsystemCount() {
    return static_cast<long>(m_nColCount);
}

double CQoMatFunc::AutoGetValue(long band, long row, long col) {
    const unsigned b = CheckedIndex(band, m_nDataCount, 1);
    const unsigned r = CheckedIndex(row, m_nRowCount, 2);
    return DataValue(b, r, CheckedIndex(col, m_nColCount, 3));
}

void CQoMatFunc::AutoSetValue(long band, long row, long col, double value) {
    const unsigned b = CheckedIndex(band, m_nDataCount, 1);
    const unsigned r = CheckedIndex(row, m_nRowCount, 2);
    DataValue(b, r, CheckedIndex(col, m_nColCount, 3)) = value;
}

VARIANT CQoMatFunc::AutoGetBandValues(long band) {
    const unsigned b = CheckedIndex(band, m_nDataCount, 1);
    const std::size_t count = std::size_t(m_nRowCount) * std::size_t(m_nColCount);
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, ULONG(count));
    if (!array)
        AfxThrowMemoryException();
    LONG i = 0;
    for (unsigned r = 0; r < m_nRowCount; ++r)
        for (unsigned c = 0; c < m_nColCount; ++c, ++i) {
            double v = DataValue(b, r, c);
            SafeArrayPutElement(array, &i, &v);
        }
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_ARRAY | VT_R8;
    result.parray = array;
    return result;
}

CString CQoMatFunc::AutoGetRowSubsystem(long index) {
    // Named as the row argument of "Value", which comes second there.
    return GetRowSubsystem(CheckedIndex(index, m_nRowCount, 2));
}

CString CQoMatFunc::AutoGetColSubsystem(long index) {
    return GetColSubsystem(CheckedIndex(index, m_nColCount, 2));
}

long CQoMatFunc::AutoGetRowSubsystemIndex(const CString& name) {
    return GetRowIndex(name);
}

long CQoMatFunc::AutoGetColSubsystemIndex(const CString& name) {
    return GetColIndex(name);
}
