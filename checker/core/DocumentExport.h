#pragma once
// Visibility of the checker's document library (settings records, the
// project document and its JSON form). Everything not marked stays inside the
// shared object (the build uses -fvisibility=hidden).
#define TROV_DOCUMENT_API __attribute__((visibility("default")))
