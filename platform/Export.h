#pragma once
// Visibility of the platform library's API. Everything not marked stays
// inside the shared object (the build uses -fvisibility=hidden).
#if defined(platform_EXPORTS)
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif
