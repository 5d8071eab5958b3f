// The host client's messages, in the resource chain while the library is
// loaded.
#include "checker/host/HostStrings.h"

#include <iterator>

#include "platform/core/Resources.h"

namespace {

const StringResource kHostStrings[] = {
    {IDS_HOST_OPEN_FAILED, "Vibrixﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙが開けませんでした。\n[%s]"},
    {IDS_HOST_START_FAILED, "Vibrixの起動に失敗しました。"},
};

const CStringTableRegistration registration("checker_host", kHostStrings,
                                            int(std::size(kHostStrings)));

} // namespace
