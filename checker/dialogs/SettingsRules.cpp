/*
 * Keeps the settings dialogs' rules as plain functions over the setting records, so each can run
 * without a window. The group functions walk a group's own children by index. The mode functions
 * turn a local-point mode into row and target counts. AssignEvalTargets rewrites a setting's
 * processing flags and target names in one pass.
 */
#include "checker/dialogs/SettingsRules.h"

#include "checker/document/TrovSettings.h"

void RenumberSensorSettings(CTrovSensorSettingG& group) {
    for (int i = 0; i < group.GetChildCount(); ++i)
        group.GetChild(i)->SetName(SensorSettingName(i + 1));
}

CTrovSensorSetting* FindSensorSetting(const CTrovSensorSettingG& group, const CString& name) {
    for (int i = 0; i < group.GetChildCount(); ++i) {
        CTrovSensorSetting* setting = group.GetSetting(i);
        // Null children are skipped, and only the group's own settings are compared, never their
        // subsystems.
        if (setting && setting->GetName() == name)
            return setting;
    }
    return nullptr;
}

int LocalPointRowCount(int mode) {
    // Any mode other than 0, including an unknown one, gets two rows.
    return mode == 0 ? 3 : 2;
}

int RequiredEvalTargetCount(int mode) {
    // Only mode 1 asks for two; 0, 2 and any other value give one.
    return mode == 1 ? 2 : 1;
}

int AssignEvalTargets(CTrovSensorSetting& setting,
                      const std::function<bool(const CString&)>& isProcessing) {
    setting.m_strEvalTarget1.Empty();
    setting.m_strEvalTarget2.Empty();
    int count = 0;
    for (int i = 0; i < setting.GetSubsystemCount(); ++i) {
        CSSSetting* entry = setting.GetSubsystem(i);
        if (!entry)
            continue;
        // The flag is written for every non-null entry before the target test, so an entry no
        // longer processing loses an old true flag.
        entry->m_bProcessing = isProcessing(entry->GetName());
        if (!entry->m_bProcessing || !entry->m_bEvalTarget)
            continue;
        // A third or later target overwrites m_strEvalTarget2 but is still counted: targets A, B
        // and C give Target1 A, Target2 C and a return of 3, which then fails a comparison with
        // RequiredEvalTargetCount.
        if (count == 0)
            setting.m_strEvalTarget1 = entry->GetName();
        else
            setting.m_strEvalTarget2 = entry->GetName();
        ++count;
    }
    return count;
}
