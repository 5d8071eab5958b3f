#pragma once
// Visibility of the checks library's API. Everything not marked stays inside
// the shared object (the build uses -fvisibility=hidden).
#define CHECKER_CHECKS_API __attribute__((visibility("default")))
