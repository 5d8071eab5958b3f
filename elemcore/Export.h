#pragma once
// Visibility of the elemcore library's API. Everything not marked stays
// inside the shared object (the build uses -fvisibility=hidden).
#if defined(elemcore_EXPORTS)
#define ELEMCORE_API __attribute__((visibility("default")))
#else
#define ELEMCORE_API __attribute__((visibility("default")))
#endif
