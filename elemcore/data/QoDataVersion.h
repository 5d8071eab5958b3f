#pragma once
// The data version of a table or data object's portion of the archive
// (inside the library only). The portion starts with the level marker of
// CMElement::SerializeLevelMarker, written and read by the same rule; these
// classes also need to know whether it was there, since the version decides
// what follows.
#include "platform/core/CArchive.h"
#include "platform/core/CObject.h"

namespace elemcore_detail {

/// The version of a portion that carries the level marker.
constexpr UINT kMarkedVersion = 101;
/// The data version from which the attribute list is part of the portion.
constexpr UINT kAttributesVersion = 100;

/// Storing: writes the level marker when `cls`'s schema is 101 or more; the
/// version of the portion, kMarkedVersion with the marker and 1 without.
UINT StoreLevelMarker(CArchive& ar, const CRuntimeClass* cls);

/// Loading: reads the level marker byte into `marker` when the schema
/// recorded for the object being read is 101 or more (without a recorded
/// schema, when `cls`'s is): true then, false for a portion without one.
bool LoadLevelMarker(CArchive& ar, const CRuntimeClass* cls, BYTE& marker);

} // namespace elemcore_detail
