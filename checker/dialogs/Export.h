#pragma once
// Visibility of the settings dialogs' API. Everything not marked stays
// inside the shared object (the build uses -fvisibility=hidden).
#define CHECKER_DIALOGS_API __attribute__((visibility("default")))
