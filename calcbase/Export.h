#pragma once
// Visibility of the calcbase library's API. Everything not marked stays
// inside the shared object (the build uses -fvisibility=hidden).
#if defined(calcbase_EXPORTS)
#define CALCBASE_API __attribute__((visibility("default")))
#else
#define CALCBASE_API __attribute__((visibility("default")))
#endif
