#pragma once
// What lets the host open a project again without reading its file: the
// identity of the file a tree was read from, and a journal of what clients
// changed in the tree since, with the means to undo it.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/CallObserver.h"

class CMElement;
class CQoFuncElement;

namespace vibrix {

/// The bytes of a file as the file system tells them apart without reading
/// them: a file replaced or written gets another inode, size, modification
/// or change time (the change time no program can set back).
struct FileIdentity {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    /// Of the file `path` names now (through symbolic links); not valid when
    /// it cannot be asked.
    static FileIdentity Of(const std::string& path);
    /// Both valid and the same.
    bool Same(const FileIdentity& other) const;
};

/// The changes clients make by automation to the trees it watches (the
/// host's own code changes nothing in a tree after the open). A value put
/// into a plain function ("Value", "SetAllValues", "SetSubsystemValues",
/// "DataIndex"; a scalar, vector or matrix function, with or without a
/// table of its own) is undone from a copy of its values taken before the
/// first such call; anything else
/// that is not known to only read (a rename, an element added or removed,
/// a table replaced, an unknown method) marks the tree as changed for good.
///
/// Registers itself as the process's call observer while it lives.
class CTreeJournal : public ICallObserver {
public:
    CTreeJournal();
    ~CTreeJournal();
    CTreeJournal(const CTreeJournal&) = delete;
    CTreeJournal& operator=(const CTreeJournal&) = delete;

    /// Starts a clean journal for the tree of `root` (which must outlive
    /// the watch, see Forget).
    void Watch(const CMElement* root);
    /// Before the tree goes.
    void Forget(const CMElement* root);
    /// Whether the tree is watched and every change since Watch (or the
    /// last Restore) can be undone.
    bool CanRestore(const CMElement* root) const;
    /// Puts back the values of the functions clients wrote into: the tree
    /// is as it was read. Only after CanRestore.
    void Restore(const CMElement* root);

    void OnMemberCall(CCmdTarget& target, const char* member, Kind kind) override;

private:
    struct Saved {
        CQoFuncElement* function;
        std::unique_ptr<CQoFuncElement> copy;
    };
    struct Entry {
        bool changedForGood = false;
        std::vector<Saved> saved;
    };
    std::map<const CMElement*, Entry> m_trees;
    ICallObserver* m_pBefore = nullptr;
};

} // namespace vibrix
