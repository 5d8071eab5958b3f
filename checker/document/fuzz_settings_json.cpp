// libFuzzer entry for the settings JSON: any text must either become
// settings or end in CTrovSettingsJsonException. What is read must write
// JSON that reads back to the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "checker/document/TrovSettingsJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTrovSettingsPair settings;
    try {
        settings = TrovSettingsFromJson(text);
    } catch (const CTrovSettingsJsonException&) {
        return 0;
    }
    const std::string first = TrovSettingsToJson(*settings.sensor, *settings.validation);
    CTrovSettingsPair again = TrovSettingsFromJson(first);
    if (TrovSettingsToJson(*again.sensor, *again.validation) != first)
        std::abort();
    return 0;
}
