#pragma once
// Visibility of the application core library's API. Everything not marked
// stays inside the shared object (the build uses -fvisibility=hidden).
#define CHECKER_CORE_API __attribute__((visibility("default")))
