/*
 * Asks the host acquired for the document's project for its DAQ data, and collects the structures
 * paired with a rim subsystem's experiment entry.
 */
#include "checker/dialogs/RimPartners.h"

#include "checker/core/TrovCheckerCore.h"
#include "checker/host/HostProxies.h"

IRimPartners::~IRimPartners() = default;

CStringList CHostRimPartners::GetStructuralPartners(const CString& rimSubsystem) {
    CStringList partners;
    CVibrixDriver& host = m_core.AcquireHost(m_doc.m_strProjectPath, nullptr, FALSE);
    CDAQDataProxy daq;
    if (!host.GetDAQData(daq))
        return partners;
    CString entryName;
    // For example, rim "Panel1" is looked up as the entry "[Panel1]".
    entryName.Format("[%s]", rimSubsystem.GetString());
    CQoCOM_MElement entry;
    if (!daq.FindOneName(entryName, &entry))
        return partners;
    const int count = entry.GetChildCount();
    for (int i = 0; i < count; ++i) {
        CExpPairProxy pair;
        if (!entry.GetChild(i, &pair))
            continue;
        // Each child pair's subsystem at index 1 is kept when the host calls it a structure;
        // children that cannot be read are skipped.
        const CString partner = pair.GetSubsystem(1);
        if (host.IsStructure(partner))
            partners.AddTail(partner);
    }
    return partners;
}
