#include "servers/host/ProjectReuse.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <typeinfo>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tree/CMElement.h"

namespace vibrix {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/// Members of the tree's classes (the data core's and the host's) that are
/// methods but only read; every other method may change something.
bool OnlyReads(const char* member) {
    static const char* const kReading[] = {
        "FindOneName",
        "FindOneID",
        "FindName",
        "FindID",
        "FindName2",
        "FindID2",
        "Child",
        "FindOneClass",
        "FindClass",
        "FindClass2",
        "GetRoot",
        "FindParentName",
        "FindParentID",
        "FindDataIndex",
        "GetSubsystemIndex",
        "GetRowSubsystemIndex",
        "GetColSubsystemIndex",
        "GetBandValues",
        "GetAllValues",
        "GetSubsystemValues",
        "GetExpPair",
        "GetExpEnergyRatio",
        "Subsystem",
        "Energy",
        "EnergyRatio",
        "Velocity",
    };
    return std::any_of(std::begin(kReading), std::end(kReading),
                       [&](const char* name) { return ::strcasecmp(name, member) == 0; });
}

/// Members that change a function's values and nothing else.
bool WritesValues(const char* member) {
    return ::strcasecmp(member, "Value") == 0 || ::strcasecmp(member, "SetAllValues") == 0 ||
           ::strcasecmp(member, "SetSubsystemValues") == 0 ||
           ::strcasecmp(member, "DataIndex") == 0;
}

/// The plain function class whose assignment copies exactly the band
/// frequencies and values of `f`: its own class, or for the functions that
/// own their subsystem tables (whose assignment leaves the table alone) the
/// class they add the table to. 0 scalar, 1 vector, 2 matrix; -1 for any
/// other class, whose values the journal cannot put back.
int PlainKind(const CQoFuncElement& f) {
    const std::type_info& type = typeid(f);
    if (type == typeid(CQoFunc))
        return 0;
    if (type == typeid(CQoVecFunc) || type == typeid(CQoUnfixVecFunc))
        return 1;
    if (type == typeid(CQoMatFunc) || type == typeid(CQoUnfixMatFunc))
        return 2;
    return -1;
}

template <class T> std::unique_ptr<CQoFuncElement> CopyAs(const CQoFuncElement& f) {
    auto copy = std::make_unique<T>();
    *copy = static_cast<const T&>(f);
    return copy;
}

/// A copy of the function's band frequencies and values; null when the
/// journal cannot put them back.
std::unique_ptr<CQoFuncElement> CopyOf(const CQoFuncElement& f) {
    switch (PlainKind(f)) {
    case 0:
        return CopyAs<CQoFunc>(f);
    case 1:
        return CopyAs<CQoVecFunc>(f);
    case 2:
        return CopyAs<CQoMatFunc>(f);
    default:
        return nullptr;
    }
}

void PutBack(CQoFuncElement& f, const CQoFuncElement& copy) {
    switch (PlainKind(f)) {
    case 0:
        static_cast<CQoFunc&>(f) = static_cast<const CQoFunc&>(copy);
        break;
    case 1:
        static_cast<CQoVecFunc&>(f) = static_cast<const CQoVecFunc&>(copy);
        break;
    case 2:
        static_cast<CQoMatFunc&>(f) = static_cast<const CQoMatFunc&>(copy);
        break;
    default:
        break;
    }
}

} // namespace

FileIdentity FileIdentity::Of(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    id.valid = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
}

bool FileIdentity::Same(const FileIdentity& other) const {
    return valid && other.valid && device == other.device && inode == other.inode &&
           size == other.size && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

CTreeJournal::CTreeJournal() : m_pBefore(AfxSetCallObserver(this)) {}

CTreeJournal::~CTreeJournal() {
    AfxSetCallObserver(m_pBefore);
}

void CTreeJournal::Watch(const CMElement* root) {
    m_trees[root] = Entry();
}

void CTreeJournal::Forget(const CMElement* root) {
    m_trees.erase(root);
}

bool CTreeJournal::CanRestore(const CMElement* root) const {
    const auto it = m_trees.find(root);
    return it != m_trees.end() && !it->second.changedForGood;
}

void CTreeJournal::Restore(const CMElement* root) {
    const auto it = m_trees.find(root);
    if (it == m_trees.end() || it->second.changedForGood)
        return;
    for (Saved& s : it->second.saved)
        PutBack(*s.function, *s.copy);
    it->second.saved.clear();
}

void CTreeJournal::OnMemberCall(CCmdTarget& target, const char* member, Kind kind) {
    if (kind == Kind::get || (kind == Kind::method && OnlyReads(member)))
        return;
    auto* element = dynamic_cast<CMElement*>(&target);
    if (!element || m_trees.empty())
        return;
    const CMElement* root = element;
    while (root->GetParent())
        root = root->GetParent();
    const auto it = m_trees.find(root);
    if (it == m_trees.end() || it->second.changedForGood)
        return;
    Entry& entry = it->second;
    auto* function = dynamic_cast<CQoFuncElement*>(element);
    if (function && function->GetChildCount() == 0 && WritesValues(member)) {
        const bool saved = std::any_of(entry.saved.begin(), entry.saved.end(),
                                       [&](const Saved& s) { return s.function == function; });
        if (saved)
            return;
        if (std::unique_ptr<CQoFuncElement> copy = CopyOf(*function)) {
            entry.saved.push_back({function, std::move(copy)});
            return;
        }
    }
    entry.changedForGood = true;
    entry.saved.clear();
}

} // namespace vibrix
