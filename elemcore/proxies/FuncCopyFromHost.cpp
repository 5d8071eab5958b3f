// Filling local band functions from automation objects of their kind
// (normally the host application's), through the typed proxies.
//
// Each copy takes over the caller's reference in a driver of its own, so
// that the reference goes on every way out. Host calls come in the order
// the host's objects are read by every client of this library: counts,
// then band by band the frequency and the values, then the names.
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <memory>

#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/proxies/CQoCOM_ClfFunc.h"
#include "elemcore/proxies/CQoCOM_Func.h"
#include "elemcore/proxies/CQoCOM_MatFunc.h"
#include "elemcore/proxies/CQoCOM_VecFunc.h"
#include "elemcore/tree/CQoSubsystemTable.h"

namespace {

// Whether counts an object gave can be held: none negative, and storage of
// their product (zeros taken as 1) within what a function may hold. A
// damaged or hostile object must not make the copy allocate without bound.
bool CountsFit(std::initializer_list<int> counts) {
    std::size_t product = 1;
    for (int n : counts) {
        if (n < 0)
            return false;
        product *= n > 0 ? std::size_t(n) : 1u;
        if (product > CQoFuncElement::kMaxValueCount)
            return false;
    }
    return true;
}

bool SameNames(const CQoSubsystemTable& a, const CQoSubsystemTable& b) {
    if (a.GetCount() != b.GetCount())
        return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (a.At(i) != b.At(i))
            return false;
    return true;
}

} // namespace

int CQoFunc::CopyDataFromIDispatch(IDispatch* dispatch) {
    CDispatch owner(dispatch, TRUE);
    try {
        CQoCOM_Func host;
        host.SetDriver(owner);
        const int bands = host.GetDataCount();
        if (!CountsFit({bands}))
            return 0;
        if (unsigned(bands) != m_nDataCount || (bands > 0 && !m_pValues)) {
            // Allocated before anything changes, so that a failure leaves
            // the function as it was.
            CQoValueBuffer values = QfxAllocValues(unsigned(bands));
            ResizeDataIndex(unsigned(bands));
            m_pValues = std::move(values);
        }
        for (unsigned b = 0; b < m_nDataCount; ++b) {
            m_pDataIndex[b] = host.GetDataIndex(int(b));
            m_pValues[b] = host.GetValue(int(b));
        }
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int CQoVecFunc::CopyDataFromIDispatch(IDispatch* dispatch) {
    CDispatch owner(dispatch, TRUE);
    try {
        CQoCOM_VecFunc host;
        host.SetDriver(owner);
        const int bands = host.GetDataCount();
        const int subsystems = host.GetSubsystemCount();
        if (!CountsFit({bands, subsystems}))
            return 0;
        if (unsigned(bands) != m_nDataCount || unsigned(subsystems) != m_nSubsystemCount)
            Resize(unsigned(bands), unsigned(subsystems));
        for (unsigned b = 0; b < m_nDataCount; ++b) {
            m_pDataIndex[b] = host.GetDataIndex(int(b));
            for (unsigned j = 0; j < m_nSubsystemCount; ++j)
                DataValue(b, j) = host.GetValue(int(b), int(j));
        }
        // All names are read before the table changes: the object may be
        // a function that reads its names from this very table.
        CQoSubsystemTable names;
        for (unsigned j = 0; j < m_nSubsystemCount; ++j)
            names.Add(host.GetSubsystem(int(j)).GetString());
        if (!m_pSubsystemTable) {
            m_pSubsystemTable = new CQoSubsystemTable;
            m_bOwnsSubsystemTable = true;
        }
        *m_pSubsystemTable = names;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int CQoMatFunc::CopyDataFromIDispatch(IDispatch* dispatch) {
    CDispatch owner(dispatch, TRUE);
    try {
        CQoCOM_MatFunc host;
        host.SetDriver(owner);
        const int bands = host.GetDataCount();
        const int rows = host.GetRowSubsystemCount();
        const int cols = host.GetColSubsystemCount();
        if (!CountsFit({bands, rows, cols}) ||
            std::size_t(bands) * std::size_t(rows) > kMaxRowPointers)
            return 0;
        if (unsigned(bands) != m_nDataCount || unsigned(rows) != m_nRowCount ||
            unsigned(cols) != m_nColCount)
            Resize(unsigned(bands), unsigned(rows), unsigned(cols));
        for (unsigned b = 0; b < m_nDataCount; ++b) {
            m_pDataIndex[b] = host.GetDataIndex(int(b));
            for (unsigned r = 0; r < m_nRowCount; ++r)
                for (unsigned c = 0; c < m_nColCount; ++c)
                    DataValue(b, r, c) = host.GetValue(int(b), int(r), int(c));
        }

        // All names are read before a table changes: the object may be a
        // function that reads its names from these very tables.
        CQoSubsystemTable rowNames, colNames;
        for (unsigned r = 0; r < m_nRowCount; ++r)
            rowNames.Add(host.GetRowSubsystem(int(r)).GetString());
        for (unsigned c = 0; c < m_nColCount; ++c)
            colNames.Add(host.GetColSubsystem(int(c)).GetString());

        if (!m_pRowTable) {
            m_pRowTable = new CQoSubsystemTable;
            m_bOwnsRowTable = true;
        }
        *m_pRowTable = rowNames;
        if (m_pColTable && m_pColTable == m_pRowTable) {
            // One table for both: the column names would replace the row
            // names just stored. It stays shared only when the lists agree.
            if (SameNames(colNames, rowNames))
                return 1;
            auto own = std::make_unique<CQoSubsystemTable>();
            *own = colNames;
            if (m_bOwnsColTable)
                m_bOwnsRowTable = true; // the row pointer now carries the ownership
            m_pColTable = own.release();
            m_bOwnsColTable = true;
            return 1;
        }
        if (!m_pColTable) {
            m_pColTable = new CQoSubsystemTable;
            m_bOwnsColTable = true;
        }
        *m_pColTable = colNames;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int CQoClfFunc::CopyDataFromIDispatch(IDispatch* dispatch) {
    CDispatch owner(dispatch, TRUE);
    try {
        CQoCOM_ClfFunc host;
        host.SetDriver(owner);
        const int bands = host.GetDataCount();
        if (!CountsFit({bands, 2}))
            return 0;
        if (unsigned(bands) != m_nDataCount || (bands > 0 && !m_pValues[0])) {
            CQoValueBuffer forward = QfxAllocValues(unsigned(bands));
            CQoValueBuffer backward = QfxAllocValues(unsigned(bands));
            ResizeDataIndex(unsigned(bands));
            m_pValues[0] = std::move(forward);
            m_pValues[1] = std::move(backward);
        }
        for (unsigned b = 0; b < m_nDataCount; ++b) {
            m_pDataIndex[b] = host.GetDataIndex(int(b));
            m_pValues[0][b] = host.GetValue(int(b), 0);
            m_pValues[1][b] = host.GetValue(int(b), 1);
        }
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}
