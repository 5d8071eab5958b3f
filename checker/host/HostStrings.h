#pragma once
// Messages of the host client (string resources of the checker).
constexpr unsigned IDS_HOST_OPEN_FAILED = 61446; ///< takes the project path (%s)
constexpr unsigned IDS_HOST_START_FAILED = 61447;
