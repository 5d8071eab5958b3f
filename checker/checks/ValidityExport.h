#pragma once
// Visibility of the validity check's API (the build uses -fvisibility=hidden).
#define CHECKER_CHECKS_API __attribute__((visibility("default")))
