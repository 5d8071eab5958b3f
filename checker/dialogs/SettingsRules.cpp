#include "checker/dialogs/SettingsRules.h"

#include <cctype>
#include <charconv>

#include "checker/core/TrovSettings.h"

CString StripBandLabel(const CString& label) {
    CString stripped = label;
    stripped.TrimLeft(' ');
    return stripped;
}

int FindBandLabel(const CStringList& labels, const CString& value) {
    int index = 0;
    for (POSITION pos = labels.GetHeadPosition(); pos; ++index) {
        if (StripBandLabel(labels.GetNext(pos)) == value)
            return index;
    }
    return -1;
}

double ParseSettingDouble(const CString& text) {
    const char* first = text.GetString();
    const char* last = first + text.GetLength();
    while (first < last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    // from_chars refuses the '+' that the C library's conversion accepts.
    if (first < last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

int ParseSettingInt(const CString& text) {
    const double value = ParseSettingDouble(text);
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    return static_cast<int>(value);
}

CString SensorSettingName(int number) {
    CString name;
    name.Format("%2d", number);
    return name;
}

void RenumberSensorSettings(CTrovSensorSettingG& group) {
    for (int i = 0; i < group.GetChildCount(); ++i)
        group.GetChild(i)->SetName(SensorSettingName(i + 1));
}

CTrovSensorSetting* FindSensorSetting(const CTrovSensorSettingG& group, const CString& name) {
    for (int i = 0; i < group.GetChildCount(); ++i) {
        CTrovSensorSetting* setting = group.GetSetting(i);
        if (setting && setting->GetName() == name)
            return setting;
    }
    return nullptr;
}

int LocalPointRowCount(int mode) {
    return mode == 0 ? 3 : 2;
}

int RequiredEvalTargetCount(int mode) {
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
        entry->m_bProcessing = isProcessing(entry->GetName());
        if (!entry->m_bProcessing || !entry->m_bEvalTarget)
            continue;
        if (count == 0)
            setting.m_strEvalTarget1 = entry->GetName();
        else
            setting.m_strEvalTarget2 = entry->GetName();
        ++count;
    }
    return count;
}
