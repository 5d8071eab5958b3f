#include "checker/shell/HostVersion.h"

#include <cstdlib>
#include <string>

#include "calcbase/numerics/CGfxUtil.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/shell/ShellStrings.h"
#include "platform/ui/UiServices.h"

namespace {

/// atoi's rule without its undefined behaviour on overflow.
int LeadingNumber(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > 0x7fffffffL)
        return 0x7fffffff;
    if (value < -0x7fffffffL - 1)
        return -0x7fffffff - 1;
    return static_cast<int>(value);
}

} // namespace

void ParseVersion(const char* text, int& major, int& minor, int& patch, int& build) {
    major = minor = patch = build = -1;
    const std::string all = text ? text : "";
    const size_t mark = all.find(" build(");
    const std::string numbers = all.substr(0, mark);
    if (mark != std::string::npos) {
        std::string b = all.substr(mark + 7);
        while (!b.empty() && b.back() == ')')
            b.pop_back();
        build = LeadingNumber(b);
    }
    int* fields[] = {&major, &minor, &patch};
    size_t start = 0;
    for (int* field : fields) {
        const size_t dot = numbers.find('.', start);
        *field = LeadingNumber(numbers.substr(start, dot == std::string::npos ? dot : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
}

bool IsHostVersionSufficient(const char* version) {
    int major, minor, patch, build;
    int rMajor, rMinor, rPatch, rBuild;
    ParseVersion(version, major, minor, patch, build);
    ParseVersion(kRequiredHostVersion, rMajor, rMinor, rPatch, rBuild);
    return build >= rBuild;
}

BOOL CheckHostVersion(CTrovCheckerCore& core) {
    CString version;
    {
        CWaitCursor wait;
        CVibrixDriver& host = core.AcquireHost(nullptr, nullptr, FALSE);
        version = host.GetVersion();
        host.Quit();
    }
    if (IsHostVersionSufficient(version.GetString()))
        return TRUE;
    CString message;
    message.Format(TrovLoadString(IDS_HOST_TOO_OLD).GetString(), kHostName, version.GetString(),
                   kRequiredHostVersion);
    CGfxUtil::WarningBox(message.GetString(), FALSE, AfxGetAppName().GetString());
    return FALSE;
}
