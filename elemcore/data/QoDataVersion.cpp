/*
 * Writes and reads the level marker byte that opens a versioned portion, only when the schema is
 * 101 or more; loading prefers the schema recorded in the archive over the class's own.
 */
#include "elemcore/data/QoDataVersion.h"

namespace elemcore_detail {

namespace {

constexpr BYTE kLevelMarker = 0x65;

UINT SchemaOf(const CRuntimeClass* cls) {
    // Drops the versionable flag, so a class declared with VERSIONABLE_SCHEMA | 101 compares as
    // 101.
    return cls->m_wSchema & ~VERSIONABLE_SCHEMA;
}

} // namespace

UINT StoreLevelMarker(CArchive& ar, const CRuntimeClass* cls) {
    if (SchemaOf(cls) < kMarkedVersion)
        return 1;
    ar << kLevelMarker;
    return kMarkedVersion;
}

bool LoadLevelMarker(CArchive& ar, const CRuntimeClass* cls, BYTE& marker) {
    UINT schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1))
        schema = SchemaOf(cls);
    if (schema < kMarkedVersion)
        return false;
    ar >> marker;
    return true;
}

} // namespace elemcore_detail
