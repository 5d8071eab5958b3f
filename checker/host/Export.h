#pragma once
// Visibility of the host client library's API. Everything not marked stays
// inside the shared object (the build uses -fvisibility=hidden).
#define CHECKER_HOST_API __attribute__((visibility("default")))
