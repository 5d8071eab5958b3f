/*
 * Holds a list of entries, each an rpm value and a CQoTableData that this element owns and
 * parents. Lookups by rpm or by data pointer search the list linearly and return the first match.
 * Removal deletes the data of every match. Loading reads every entry into temporaries before the
 * old list goes, so a throw midway leaves the current entries untouched and frees what was read.
 */
#include "elemcore/data/CQoRpmSelFunc.h"

#include <memory>

#include "elemcore/data/CQoTableData.h"
#include "platform/ui/FrameWnd.h"

IMPLEMENT_SERIAL(CQoRpmSelFunc, CMElement, VERSIONABLE_SCHEMA | 101)

namespace {
// The least an entry takes in an archive: its rpm and a null reference.
constexpr ULONGLONG kMinEntryBytes = sizeof(double) + sizeof(WORD);
} // namespace

CQoRpmSelFunc::CQoRpmSelFunc(const char* name, CMElement* parent, int id)
    : CMElement(CString(name), parent, id) {}

CQoRpmSelFunc::~CQoRpmSelFunc() {
    // Forgotten first: the window may call back while it closes.
    CFrameWnd* frame = m_pFrameWnd;
    m_pFrameWnd = nullptr;
    if (frame)
        frame->RequestClose();
    // The entries are deleted only after the window has been detached and asked to close.
    DeleteEntries();
}

void CQoRpmSelFunc::DeleteEntries() {
    for (tagQORPMDATA& entry : m_entries)
        delete entry.data;
    m_entries.clear();
}

void CQoRpmSelFunc::Serialize(CArchive& ar) {
    CMElement::Serialize(ar);
    SerializeLevelMarker(ar);
    if (ar.IsStoring()) {
        ar << static_cast<int>(m_entries.size());
        for (const tagQORPMDATA& entry : m_entries) {
            ar << entry.rpm;
            ar.WriteObject(entry.data);
        }
        return;
    }

    int count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex, "negative rpm entry count");
    // Rejects a count the remaining bytes cannot hold before any memory is reserved: 1000 entries
    // need at least 1000 x 10 = 10000 bytes.
    ar.EnsureAvailable(ULONGLONG(count) * kMinEntryBytes);
    std::vector<double> rpms;
    std::vector<std::unique_ptr<CQoTableData>> loaded;
    rpms.reserve(std::size_t(count));
    loaded.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        double rpm = 0;
        ar >> rpm;
        // An owned read: a back-reference would put one table data in two
        // entries, to be deleted twice.
        auto* data = static_cast<CQoTableData*>(ar.ReadOwnedObject(RUNTIME_CLASS(CQoTableData)));
        if (!data)
            throw CArchiveException(CArchiveException::badIndex, "rpm entry without table data");
        // Held by unique_ptr, so a throw on a later entry frees the ones already read.
        loaded.emplace_back(data);
        rpms.push_back(rpm);
    }
    // The old entries go only once every entry has loaded.
    DeleteEntries();
    m_entries.reserve(loaded.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        CQoTableData* data = loaded[i].release();
        data->SetParent(this);
        m_entries.push_back({rpms[i], data, 0});
    }
}

int CQoRpmSelFunc::AddRpmData(double rpm, CQoTableData* data) {
    // Only a null or already held data object is refused; a repeated rpm is accepted. The result
    // is the new entry's position.
    if (!data || GetRpmIndex(data) >= 0)
        return -1;
    data->SetParent(this);
    m_entries.push_back({rpm, data, 0});
    return int(m_entries.size()) - 1;
}

void CQoRpmSelFunc::RemoveRpmData(CQoTableData* data) {
    // The loop walks backwards so that each erase leaves the positions still to be visited
    // unchanged. It removes every entry holding `data`.
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i].data == data) {
            delete m_entries[i].data;
            m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
        }
    }
}

void CQoRpmSelFunc::RemoveRpmData(double rpm) {
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        // Exact floating-point equality: 1000.0 does not match 1000.0000001.
        if (m_entries[i].rpm == rpm) {
            delete m_entries[i].data;
            m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
        }
    }
}

double CQoRpmSelFunc::GetRpm(int i) const {
    // `i` must lie from 0 to the count - 1; nothing here checks it.
    return m_entries[std::size_t(i)].rpm;
}

double& CQoRpmSelFunc::GetRpm(int i) {
    return m_entries[std::size_t(i)].rpm;
}

int CQoRpmSelFunc::GetRpmIndex(const CQoTableData* data) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].data == data)
            return int(i);
    }
    return -1;
}

int CQoRpmSelFunc::GetRpmIndex(double rpm) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].rpm == rpm)
            return int(i);
    }
    return -1;
}

int CQoRpmSelFunc::GetRpmCount() const {
    return int(m_entries.size());
}

CQoTableData* CQoRpmSelFunc::GetRpmData(double rpm) const {
    const int i = GetRpmIndex(rpm);
    // When several entries share the rpm, the first one's data is returned.
    return i >= 0 ? m_entries[std::size_t(i)].data : nullptr;
}

CQoTableData* CQoRpmSelFunc::GetRpmData(int i) const {
    // Unlike GetRpm, an out-of-range position gives null instead of indexing the list.
    if (i < 0 || std::size_t(i) >= m_entries.size())
        return nullptr;
    return m_entries[std::size_t(i)].data;
}

CFrameWnd* CQoRpmSelFunc::GetThisFrameWnd() const {
    return m_pFrameWnd;
}

void CQoRpmSelFunc::SetThisFrameWnd(CFrameWnd* frame) {
    // The pointer is only recorded; the destructor asks this window to close.
    m_pFrameWnd = frame;
}
