/*
 * Implements the SEA data set: its archive and text forms, lookup of its child functions, the
 * connection bytes and the band and subsystem bookkeeping. The owned subsystem table is borrowed
 * by the vector and matrix children, so every path that replaces it or changes its names
 * (Serialize, SetSubsystemTable, Import) ends by calling SetChildSubsystemTable. SetFreqInfo swaps
 * the band manager, and the text and archive forms rebuild the bands through it. The connection
 * info is sized from the connection table and the band count at RenewConnectionInfo and is not
 * resized when either changes later. Export refuses, before writing, any set that Import could not
 * read back.
 */
#include "elemcore/data/CQoData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "calcbase/bands/CFreqInfoList.h"
#include "calcbase/bands/COctaveManager.h"
#include "calcbase/bands/COctaveManagerEx.h"
#include "calcbase/numerics/CGfxUtil.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDataStrings.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/data/QoDataVersion.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

IMPLEMENT_SERIAL(CQoData, CMElement, VERSIONABLE_SCHEMA | 101)

unsigned CQoData::s_nCreationCount = 0;

namespace {

// Domain type of a user-defined band list: SetFreqInfo builds a COctaveManagerEx for it, and
// Serialize stores it whenever the manager is one.
constexpr int kUserDefinedDomain = 3;

constexpr int kEtaMatrixId = 2;
constexpr int kModalDensityId = 4;
constexpr int kClfDlfMatrixId = 31;
constexpr int kWaveNumberId = 35;

constexpr unsigned char kConnectedEitherWay = 255;
// Outside the either-way case GetConnections compares only bits 0 and 4: with flags 0x01 a forward
// byte 0x01 or 0x03 lists the neighbour, 0x11 or 0x10 does not.
constexpr unsigned char kConnectionBits = 0x11;

CString LoadText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The shortest decimal that reads back as the same double, so that a text
// round trip keeps every bit; for the nominal band centres it is the "%g" text.
CString FormatNumber(double value) {
    // 64 chars exceed any shortest double text; without a format to_chars picks the shorter of
    // fixed and scientific, e.g. 12500 gives "12500" and 1e22 gives "1e+22".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return CString(buffer, static_cast<int>(result.ptr - buffer));
}

std::string_view TrimBlanks(std::string_view text) {
    // The CR is a blank so that a line still ending in a carriage return parses.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole text (blanks around it aside) as one decimal number.
bool ParseNumber(std::string_view text, double& value) {
    text = TrimBlanks(text);
    // from_chars accepts a leading '-' but not a '+', so one '+' is dropped here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // The whole text must be consumed: "12abc" stops at 'a' and fails; out-of-range text sets an
    // error code and fails too.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A frequency of "nan" or "inf" would import, but no band list can be
    // ordered or written back with it.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(value);
}

struct BandLine {
    double centre = 0.0;
    double lower = 0.0;
    double upper = 0.0;
};

// "centre\tlower\tupper", nothing more.
bool ParseBandLine(std::string_view line, BandLine& band) {
    // Each field but the last must end at a tab and the last must have none: "100\t89\t112"
    // parses, "100\t89" fails at the second field and "1\t2\t3\t4" at the third.
    double* fields[] = {&band.centre, &band.lower, &band.upper};
    for (int k = 0; k < 3; ++k) {
        const std::size_t tab = line.find('\t');
        const bool last = k == 2;
        if (last != (tab == std::string_view::npos))
            return false;
        if (!ParseNumber(line.substr(0, tab), *fields[k]))
            return false;
        if (!last)
            line.remove_prefix(tab + 1);
    }
    return true;
}

// The bands of a user-defined list as import reads them, handed to the list
// when it goes (on every way out, so that a failed import keeps the bands
// read so far), in ascending order of centre. Bands in order, as export
// writes them, are appended as they are; others are ordered by a stable
// sort, bands of equal centre keeping the order of the file and NaN centres
// going last.
class UserBandsInOrder {
public:
    explicit UserBandsInOrder(COctaveManagerEx& manager) : m_manager(manager) {}
    // Merges the bands the list already holds with the collected ones and writes them back; runs
    // on every exit from Import's band block, errors and exceptions included.
    ~UserBandsInOrder() {
        CFreqInfoList& list = *m_manager.GetFreqInfoList();
        std::vector<CFreqInfo> all;
        all.reserve(std::size_t(list.GetSize()) + m_bands.size());
        for (int i = 0; i < list.GetSize(); ++i)
            all.push_back(list[i]);
        all.insert(all.end(), m_bands.begin(), m_bands.end());
        auto less = [](const CFreqInfo& a, const CFreqInfo& b) {
            const double x = a.GetCenterFreq();
            const double y = b.GetCenterFreq();
            // NaN is never less than anything and every non-NaN is less than NaN: centres 100,
            // NaN, 50 become 50, 100, NaN.
            return std::isnan(x) ? false : std::isnan(y) || x < y;
        };
        // An ordered file costs n - 1 comparisons and no sort.
        if (!std::is_sorted(all.begin(), all.end(), less))
            std::stable_sort(all.begin(), all.end(), less);
        list.SetSize(int(all.size()));
        for (std::size_t i = 0; i < all.size(); ++i)
            list[int(i)] = all[i];
    }
    UserBandsInOrder(const UserBandsInOrder&) = delete;
    UserBandsInOrder& operator=(const UserBandsInOrder&) = delete;

    void Add(const CFreqInfo& band) { m_bands.push_back(band); }
    std::size_t Count() const { return m_bands.size(); }

private:
    COctaveManagerEx& m_manager;
    std::vector<CFreqInfo> m_bands;
};

// A line break in a name would split its line in the text form.
bool HasLineBreak(const CString& text) {
    return text.Find('\n') >= 0 || text.Find('\r') >= 0;
}

// The text form keeps a built-in band window as its two limits, so they must
// be centres of the domain's table in ascending order to be read back.
bool LimitsAreCentres(int domainType, double startFreq, double endFreq) {
    // A temporary manager for the window answers whether each limit is a table centre (index not
    // negative); limits given in reverse order fail because last < first.
    const COctaveManager manager(domainType, startFreq, endFreq);
    const int first = manager.GetIndex(startFreq);
    const int last = manager.GetIndex(endFreq);
    return first >= 0 && last >= first;
}

// Always returns 0, so Import can return it directly; the message names the reason and the
// offending line.
int ReportImportError(UINT reason, const CString& line) {
    CString text;
    text.FormatMessage(IDS_DATA_IMPORT_FAILED, LoadText(reason), line);
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    return 0;
}

int ReportEndOfFile() {
    AfxMessageBox(IDS_DATA_IMPORT_END_OF_FILE, MB_OK | MB_ICONWARNING);
    return 0;
}

} // namespace

// The table exists before SetFreqInfo so that the object is never without one; SetFreqInfo deletes
// the null manager from the member initialiser.
CQoData::CQoData(CString name, CMElement* parent, int id, int domainType, double startFreq,
                 double endFreq)
    : CMElement(std::move(name), parent, id), m_timeCreated(CTime::GetCurrentTime()) {
    m_pSubsystemTable = new CQoSubsystemTable;
    SetFreqInfo(domainType, startFreq, endFreq);
    // Pre-increment, so the first data set of the process gets serial 1.
    m_nSerialNumber = static_cast<int>(++s_nCreationCount);
}

CQoData::~CQoData() {
    // The functions borrow the subsystem table: they go before it does.
    RemoveAll(TRUE);
    // The connection table is borrowed and not deleted here; the connection vector frees itself.
    delete m_pSubsystemTable;
    delete m_pOctaveManager;
    m_stdDataList.DeleteAll();
}

unsigned CQoData::GetCreationCount() {
    return s_nCreationCount;
}

void CQoData::SetCreationCount(unsigned count) {
    s_nCreationCount = count;
}

void CQoData::Serialize(CArchive& ar) {
    CMElement::Serialize(ar);

    if (ar.IsStoring()) {
        // The attribute list is written only when the marker's version exceeds kAttributesVersion.
        const UINT version = elemcore_detail::StoreLevelMarker(ar, GetRuntimeClass());
        ar.WriteObject(m_pSubsystemTable);
        ar << m_nSerialNumber << m_timeCreated << m_nMergeOrder;
        auto* userBands = dynamic_cast<COctaveManagerEx*>(m_pOctaveManager);
        // A user-defined list is stored as type 3 whatever m_nFreqDomainType holds, since loading
        // takes the type from the list's own record.
        ar << (userBands ? kUserDefinedDomain : m_nFreqDomainType) << m_dStartFreq << m_dEndFreq;
        if (userBands)
            userBands->Serialize(ar);
        if (version > elemcore_detail::kAttributesVersion)
            m_stdDataList.Serialize(ar);
        return;
    }

    // Unlike a table's, a data set's marker says only that it is there.
    BYTE marker = 0;
    // An archive without a marker counts as version 1.
    const UINT version = elemcore_detail::LoadLevelMarker(ar, GetRuntimeClass(), marker)
                             ? elemcore_detail::kMarkedVersion
                             : 1;

    // The table is read completely before it replaces the old one, and the
    // children are pointed at it at once, so that no failure further on
    // leaves a function holding a deleted table.
    std::unique_ptr<CQoSubsystemTable> table(
        static_cast<CQoSubsystemTable*>(ar.ReadOwnedObject(RUNTIME_CLASS(CQoSubsystemTable))));
    // A null reference in the archive gives an empty table, keeping m_pSubsystemTable non-null.
    if (!table)
        table = std::make_unique<CQoSubsystemTable>();
    CQoSubsystemTable* old = m_pSubsystemTable;
    m_pSubsystemTable = table.release();
    SetChildSubsystemTable();
    // Connection info built on the old table is dropped before that table is deleted; otherwise it
    // would point at freed names.
    if (m_pConnectionTable == old) {
        DeleteConnectionInfo();
        m_pConnectionTable = nullptr;
    }
    delete old;

    int serial = 0;
    CTime created;
    int mergeOrder = 0;
    int domainType = 0;
    double startFreq = 0.0;
    double endFreq = 0.0;
    // All six fields are read into locals first, so a throw partway leaves the members unchanged.
    ar >> serial >> created >> mergeOrder >> domainType >> startFreq >> endFreq;
    m_nSerialNumber = serial;
    m_timeCreated = created;
    m_nMergeOrder = mergeOrder;
    // For type 3 this makes an empty list, which the list's record that follows fills.
    SetFreqInfo(domainType, startFreq, endFreq);
    if (auto* userBands = dynamic_cast<COctaveManagerEx*>(m_pOctaveManager)) {
        userBands->Serialize(ar);
        m_nFreqDomainType = userBands->GetDomainType();
        // An empty list keeps the stored limits, so that it is stored again as it was.
        const int count = userBands->GetFreqCount();
        // Example: bands centred 50, 100 and 200 give limits 50 and 200.
        if (count > 0) {
            m_dStartFreq = userBands->GetFreq(0u);
            m_dEndFreq = userBands->GetFreq(static_cast<unsigned>(count - 1));
        }
    }

    if (version > elemcore_detail::kAttributesVersion) {
        // Emptied before loading so that the loaded attributes do not add to the old ones.
        m_stdDataList.DeleteAll();
        m_stdDataList.Serialize(ar);
    }
}

// --- values computed by derived classes -----------------------------------

CQoFunc* CQoData::ExtractClf(CString, CString) {
    return nullptr;
}
int CQoData::ExtractClf(CString, CString, double*) {
    return 0;
}
double CQoData::ExtractClf(CString, CString, unsigned) {
    return kMissingValue;
}
CQoFunc* CQoData::ExtractIntrinsicDlf(CString) {
    return nullptr;
}
int CQoData::ExtractIntrinsicDlf(CString, double*) {
    return 0;
}
double CQoData::ExtractIntrinsicDlf(CString, unsigned) {
    return kMissingValue;
}
CQoFunc* CQoData::ExtractTotalDlf(CString) {
    return nullptr;
}
int CQoData::ExtractTotalDlf(CString, double*) {
    return 0;
}
double CQoData::ExtractTotalDlf(CString, unsigned) {
    return kMissingValue;
}
int CQoData::ExtractModalDensity(CString, double*) {
    return 0;
}
double CQoData::ExtractModalDensity(CString, unsigned) {
    return kMissingValue;
}
int CQoData::ExtractWaveNumber(CString, double*) {
    return 0;
}
double CQoData::ExtractWaveNumber(CString, unsigned) {
    return kMissingValue;
}

// --- children ---------------------------------------------------------------

namespace {

// A child with the right id but another class counts as a miss and is warned about as well.
template <class T> T* ChildOf(const CMElement& data, int id, int warn, UINT message) {
    T* child = DYNAMIC_DOWNCAST(T, data.FindOneChild(id));
    if (!child && warn) {
        CString text;
        text.FormatMessage(message, data.GetName());
        AfxMessageBox(text, MB_OK);
    }
    return child;
}

} // namespace

CQoMatFunc* CQoData::GetEtaMatrix(int warn) {
    return ChildOf<CQoMatFunc>(*this, kEtaMatrixId, warn, IDS_DATA_NO_ETA_MATRIX);
}

CQoVecFunc* CQoData::GetModalDensity(int warn) {
    return ChildOf<CQoVecFunc>(*this, kModalDensityId, warn, IDS_DATA_NO_MODAL_DENSITY);
}

CQoVecFunc* CQoData::GetWaveNumber(int warn) {
    return ChildOf<CQoVecFunc>(*this, kWaveNumberId, warn, IDS_DATA_NO_WAVE_NUMBER);
}

CQoMatFunc* CQoData::GetClfDlfMatrix(int warn) {
    return ChildOf<CQoMatFunc>(*this, kClfDlfMatrixId, warn, IDS_DATA_NO_CLF_DLF_MATRIX);
}

// Example: from "A", to "B" with only "CLF[B->A]" present returns that child with from "B", to
// "A".
CQoClfFunc* CQoData::GetClf(CString& from, CString& to, int noReverse) {
    CString name;
    name.FormatMessage(IDS_DATA_CLF_NAME, from, to);
    if (auto* clf = DYNAMIC_DOWNCAST(CQoClfFunc, FindOneChild(name, TRUE)))
        return clf;
    if (noReverse)
        return nullptr;
    // noReverse 1 stops a second reversal; the strings are swapped only on a hit, so a miss leaves
    // the caller's names as given.
    CQoClfFunc* reverse = GetClf(to, from, 1);
    if (reverse)
        std::swap(from, to);
    return reverse;
}

CQoDlfFunc* CQoData::GetTotalDlf(CString subsystem) {
    CString name;
    name.FormatMessage(IDS_DATA_TOTAL_DLF_NAME, subsystem);
    return DYNAMIC_DOWNCAST(CQoDlfFunc, FindOneChild(name, TRUE));
}

CQoDlfFunc* CQoData::GetIntrinsicDlf(CString subsystem) {
    CString name;
    name.FormatMessage(IDS_DATA_INTRINSIC_DLF_NAME, subsystem);
    return DYNAMIC_DOWNCAST(CQoDlfFunc, FindOneChild(name, TRUE));
}

void CQoData::SetChildSubsystemTable() {
    for (CMElement* child : GetChildren()) {
        // The unfixed kinds carry subsystem lists of their own.
        if (!child || child->IsKindOf(RUNTIME_CLASS(CQoUnfixVecFunc)) ||
            child->IsKindOf(RUNTIME_CLASS(CQoUnfixMatFunc)))
            continue;
        if (auto* matrix = DYNAMIC_DOWNCAST(CQoMatFunc, child)) {
            // A matrix is indexed by subsystems both ways, so rows and columns get the same table.
            matrix->SetRowSubsystemTable(m_pSubsystemTable);
            matrix->SetColSubsystemTable(m_pSubsystemTable);
        } else if (auto* vector = DYNAMIC_DOWNCAST(CQoVecFunc, child)) {
            vector->SetSubsystemTable(m_pSubsystemTable);
        }
    }
}

// --- connections --------------------------------------------------------------

bool CQoData::HasConnection(int i, int j, unsigned band) const {
    // Also rejects an index of -1 from a name not in the table.
    return !m_connectionInfo.empty() && i >= 0 && j >= 0 && i < m_nConnectionSize &&
           j < m_nConnectionSize && band < m_nConnectionBands;
}

void CQoData::GetConnections(CString name, CQoSubsystemTable* out, unsigned band,
                             unsigned char flags) const {
    // Returning before Clear leaves `out` with whatever it held.
    if (m_nConnectionSize == 0 || !out || band >= m_nConnectionBands || !m_pConnectionTable)
        return;
    out->Clear();
    // Removes the sign from the local copy only.
    CGfxUtil::RemoveWaveSign(name);
    const int p = m_pConnectionTable->GetIndex(name);
    if (p < 0)
        return;
    // The table may have grown since the info was sized; names beyond the
    // info have no bytes.
    const int count = std::min(m_pConnectionTable->GetCount(), m_nConnectionSize);
    for (int i = 0; i < count; ++i) {
        const CString& other = m_pConnectionTable->At(i);
        // The name itself is never listed as its own neighbour.
        if (other.Compare(name) == 0 || !HasConnection(p, i, band))
            continue;
        const unsigned char forward = ConnectionAt(p, i, band);
        bool listed = false;
        if (flags == kConnectedEitherWay)
            listed = forward != 0 || ConnectionAt(i, p, band) != 0;
        else
            listed = (forward & kConnectionBits) == (flags & kConnectionBits);
        if (listed)
            out->Add(other);
    }
}

int CQoData::IsConnected(CString a, CString b, unsigned band) const {
    if (m_nConnectionSize <= 0 || band >= m_nConnectionBands || !m_pConnectionTable)
        return 0;
    CGfxUtil::RemoveWaveSign(a);
    CGfxUtil::RemoveWaveSign(b);
    const int i = m_pConnectionTable->GetIndex(a);
    const int j = m_pConnectionTable->GetIndex(b);
    if (!HasConnection(i, j, band))
        return 0;
    // The byte is returned whole, 0 to 255.
    return ConnectionAt(i, j, band);
}

int CQoData::CreateConnectionInfo(CQoSubsystemTable* table) {
    // Kept even when RenewConnectionInfo fails, so a later renew can use it.
    m_pConnectionTable = table;
    if (!RenewConnectionInfo())
        return 0;
    return UpdateConnectionInfo();
}

int CQoData::RenewConnectionInfo() {
    if (!m_pConnectionTable) {
        m_nConnectionSize = 0;
        return 0;
    }
    // m_nConnectionSize is set again below even when nothing is allocated; HasConnection's empty
    // check keeps lookups off the vector then.
    DeleteConnectionInfo();
    m_nConnectionSize = m_pConnectionTable->GetCount();
    const int bands = GetFreqCount();
    if (m_nConnectionSize == 0 || bands == 0)
        return 0;
    const std::size_t n = static_cast<std::size_t>(m_nConnectionSize);
    // Example: 3 subsystems and 21 bands give 3 × 3 × 21 = 189 bytes.
    m_connectionInfo.assign(n * n * static_cast<std::size_t>(bands), 0);
    m_nConnectionBands = static_cast<unsigned>(bands);
    return 1;
}

void CQoData::DeleteConnectionInfo() {
    // Swapping with an empty vector releases the capacity as well, which clear would keep.
    std::vector<unsigned char>().swap(m_connectionInfo);
    m_nConnectionBands = 0;
    m_nConnectionSize = 0;
}

int CQoData::UpdateConnectionInfo() {
    // Because of this, CreateConnectionInfo returns 0 in this class even after a successful
    // allocation.
    return 0;
}

int CQoData::UpdateAllData(CQoData*, long, CObject*) {
    return UpdateConnectionInfo();
}

// --- bands and subsystems -------------------------------------------------------

void CQoData::SetFreqInfo(int domainType, double startFreq, double endFreq) {
    m_nFreqDomainType = domainType;
    m_dStartFreq = startFreq;
    m_dEndFreq = endFreq;
    // The new manager is built before the old one is deleted, so a throw in construction leaves
    // the old manager in place.
    COctaveManager* manager = domainType == kUserDefinedDomain
                                  ? new COctaveManagerEx(kUserDefinedDomain)
                                  : new COctaveManager(domainType, startFreq, endFreq);
    delete m_pOctaveManager;
    m_pOctaveManager = manager;
}

int CQoData::GetFreqCount() const {
    const int count = m_pOctaveManager->GetFreqCount();
    // The manager may report a negative count for limits outside its table; it is clamped here.
    return count > 0 ? count : 0;
}

double CQoData::GetFreq(unsigned i) const {
    return m_pOctaveManager->GetFreq(i);
}

void CQoData::SetSubsystemTable(CQoSubsystemTable* table) {
    if (!table)
        return;
    // Copies names, not the pointer: the children keep borrowing the same owned table.
    if (table != m_pSubsystemTable)
        *m_pSubsystemTable = *table;
    SetChildSubsystemTable();
}

void CQoData::GetSubsystemTable(CQoSubsystemTable* out) const {
    if (out && out != m_pSubsystemTable)
        *out = *m_pSubsystemTable;
}

int CQoData::GetSubsystemCount() const {
    return m_pSubsystemTable ? m_pSubsystemTable->GetCount() : 0;
}

CString CQoData::GetSubsystem(unsigned i) const {
    // The count is never negative, so the cast keeps it.
    if (i >= static_cast<unsigned>(GetSubsystemCount()))
        return CString();
    return m_pSubsystemTable->At(static_cast<int>(i));
}

// --- text form --------------------------------------------------------------------

int CQoData::Export(CStdioFile& file) {
    auto* userBands = dynamic_cast<COctaveManagerEx*>(m_pOctaveManager);
    const int count = GetFreqCount();

    // Refuse what Import could not read back, before anything is written.
    UINT refusal = 0;
    CString keyword;
    if (userBands)
        keyword = LoadText(IDS_DATA_DOMAIN_USER_DEFINED);
    else if (m_nFreqDomainType == 0)
        keyword = LoadText(IDS_DATA_DOMAIN_THIRD_OCTAVE);
    else if (m_nFreqDomainType == 1)
        keyword = LoadText(IDS_DATA_DOMAIN_OCTAVE);
    double first = m_dStartFreq;
    double last = m_dEndFreq;
    // With bands the written limits are the actual first and last centres; without bands the
    // stored limits are written.
    if (count > 0) {
        first = GetFreq(0u);
        last = GetFreq(static_cast<unsigned>(count - 1));
    }
    // Domain types other than 0, 1 and 3 have no keyword and are refused; a user list needs no
    // centre check.
    if (keyword.IsEmpty() || (!userBands && !LimitsAreCentres(m_nFreqDomainType, first, last)))
        refusal = IDS_DATA_EXPORT_DOMAIN;
    // Later checks overwrite earlier ones, so a name refusal is the one reported when both apply.
    if (HasLineBreak(GetName()))
        refusal = IDS_DATA_EXPORT_NAME;
    for (int i = 0; i < GetSubsystemCount(); ++i) {
        const CString& name = m_pSubsystemTable->At(i);
        // An empty subsystem name would be read back as the closing empty line.
        if (name.IsEmpty() || HasLineBreak(name))
            refusal = IDS_DATA_EXPORT_NAME;
    }
    if (refusal) {
        CString text;
        text.FormatMessage(IDS_DATA_EXPORT_FAILED, GetName(), LoadText(refusal));
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
        return 0;
    }

    CString out;
    out.Format("[%s]\n", GetName().GetString());
    out += keyword + "\n";
    out += FormatNumber(first) + "\n";
    out += FormatNumber(last) + "\n";
    if (userBands) {
        for (int i = 0; i < count; ++i) {
            const auto band = static_cast<unsigned>(i);
            out += FormatNumber(userBands->GetFreq(band)) + "\t" +
                   FormatNumber(userBands->GetLowerFreq(band)) + "\t" +
                   FormatNumber(userBands->GetUpperFreq(band)) + "\n";
        }
    }
    for (int i = 0; i < GetSubsystemCount(); ++i)
        out += m_pSubsystemTable->At(i) + "\n";
    // The closing empty line that ends Import's subsystem loop.
    out += "\n";
    try {
        // The text is built in memory first, so a refused set writes nothing.
        file.WriteString(out);
    } catch (const CFileException&) {
        // File errors are not told to the user, unlike refusals.
        return 0;
    }
    return 1;
}

int CQoData::Import(CStdioFile& file) {
    CString line;
    try {
        if (!file.ReadString(line))
            return ReportEndOfFile();
        // At least "[]" is needed; "[]" itself gives an empty name.
        if (line.GetLength() < 2 || line[0] != '[' || line[line.GetLength() - 1] != ']')
            return ReportImportError(IDS_DATA_IMPORT_NAME_LINE, line);
        // Set before the later checks, so the name stays after a failure further on.
        SetName(line.Mid(1, line.GetLength() - 2));

        if (!file.ReadString(line))
            return ReportEndOfFile();
        int domainType = -1;
        // Compared exactly, case included.
        if (line.Compare(LoadText(IDS_DATA_DOMAIN_THIRD_OCTAVE)) == 0)
            domainType = 0;
        else if (line.Compare(LoadText(IDS_DATA_DOMAIN_OCTAVE)) == 0)
            domainType = 1;
        else if (line.Compare(LoadText(IDS_DATA_DOMAIN_USER_DEFINED)) == 0)
            domainType = kUserDefinedDomain;
        else
            return ReportImportError(IDS_DATA_IMPORT_DOMAIN, line);

        double limits[2] = {0.0, 0.0};
        for (double& limit : limits) {
            if (!file.ReadString(line))
                return ReportEndOfFile();
            if (!ParseNumber(line.view(), limit))
                return ReportImportError(IDS_DATA_IMPORT_NUMBER, line);
        }
        if (domainType != kUserDefinedDomain && !LimitsAreCentres(domainType, limits[0], limits[1]))
            return ReportImportError(IDS_DATA_IMPORT_LIMITS, line);
        SetFreqInfo(domainType, limits[0], limits[1]);

        // The band lines run up to the band centred on the end frequency
        // (bands sharing that centre included). A list without bands has no
        // band line at all.
        bool pending = false;
        if (domainType == kUserDefinedDomain) {
            // Collected and put in order once: sorting the list again after
            // every band made a long list cubic.
            UserBandsInOrder bands(*static_cast<COctaveManagerEx*>(m_pOctaveManager));
            bool reachedEnd = false;
            while (true) {
                if (!file.ReadString(line))
                    return ReportEndOfFile();
                BandLine band;
                const bool isBand = ParseBandLine(line.view(), band);
                if (reachedEnd && !(isBand && band.centre == limits[1])) {
                    pending = true;
                    break;
                }
                if (!isBand) {
                    // Bands already read but not reaching the end frequency: the line can only be
                    // a malformed band line.
                    if (bands.Count() > 0)
                        return ReportImportError(IDS_DATA_IMPORT_BAND_LINE, line);
                    pending = true;
                    break;
                }
                bands.Add(CFreqInfo(band.centre, band.lower, band.upper,
                                    static_cast<unsigned char>(kUserDefinedDomain)));
                reachedEnd = band.centre == limits[1];
            }
        }

        // The functions are sized for the table again whatever happens here.
        m_pSubsystemTable->Clear();
        int result = 1;
        while (true) {
            if (!pending && !file.ReadString(line)) {
                result = ReportEndOfFile();
                break;
            }
            pending = false;
            // A pending empty line (no bands and no subsystems) ends the set at once.
            if (line.IsEmpty())
                break;
            m_pSubsystemTable->Add(line);
        }
        SetChildSubsystemTable();
        // 0 when the file ended before the empty line; the names read so far stay.
        return result;
    } catch (const CFileException&) {
        // By now any UserBandsInOrder has already written its bands during unwinding.
        SetChildSubsystemTable();
        return 0;
    }
}
