#pragma once
// An attribute that counts its live instances, so that a test sees whether
// a list, a table or a failed load freed every attribute it held.
//
// Each test program that uses it has
//     IMPLEMENT_SERIAL(CCountedStdData, CQoStdData, VERSIONABLE_SCHEMA | 0)
// in one of its files: the archive finds the class by that registration.
#include "elemcore/values/CQoStdData.h"

class CCountedStdData : public CQoStdData {
    DECLARE_SERIAL(CCountedStdData)
public:
    explicit CCountedStdData(int id = 0) : CQoStdData(id) { ++s_live; }
    ~CCountedStdData() override { --s_live; }
    int IsSerializable() const override { return TRUE; }
    /// Instances alive now; a test resets it before it starts counting.
    static inline int s_live = 0;
};
