#pragma once
#include "elemcore/Export.h"

class CQoStdDataList;

/// Implemented by the objects that carry typed attributes (data sets and
/// function elements): it gives their attribute list, which the object owns.
class ELEMCORE_API IQoStdDataAccessor {
public:
    virtual ~IQoStdDataAccessor();
    virtual CQoStdDataList& GetQoStdDataList() = 0;
    virtual const CQoStdDataList& GetQoStdDataList() const = 0;

protected:
    IQoStdDataAccessor() = default;
    IQoStdDataAccessor(const IQoStdDataAccessor&) = default;
    IQoStdDataAccessor& operator=(const IQoStdDataAccessor&) = default;
};
