#pragma once
// Which subsystems a rim excitation drives: the sensor input settings move
// them into the processing list when the user picks a rim subsystem.
#include "checker/dialogs/Export.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"

class CTrovCheckerCore;
class CTrovCheckerDoc;

/// The structures measured with a rim-excitation subsystem.
class CHECKER_DIALOGS_API IRimPartners {
public:
    virtual ~IRimPartners();
    /// The structural subsystems of the experiment entry "[rimSubsystem]",
    /// in the entry's order; empty when there is no such entry. May throw
    /// the host client's exceptions (CUserException after the user was
    /// told, COleException, COleDispatchException).
    virtual CStringList GetStructuralPartners(const CString& rimSubsystem) = 0;
};

/// Asks the host with the document's project open (started hidden if
/// needed; the command that opened the dialogs ends it afterwards).
class CHECKER_DIALOGS_API CHostRimPartners : public IRimPartners {
public:
    /// Both must outlive this object.
    CHostRimPartners(CTrovCheckerCore& core, const CTrovCheckerDoc& doc)
        : m_core(core), m_doc(doc) {}
    CStringList GetStructuralPartners(const CString& rimSubsystem) override;

private:
    CTrovCheckerCore& m_core;
    const CTrovCheckerDoc& m_doc;
};
