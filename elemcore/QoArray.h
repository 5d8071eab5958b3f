#pragma once
#include <new>
#include <utility>

#include "platform/core/CArray.h"

/// The growable array of the data core: the platform's array with its growth
/// policy (new capacity = max(requested size, old capacity + size/8 clamped
/// to 4..1024); new slots value-initialised), plus `Reserve` for loaders that
/// know how many elements follow.
///
/// Indices are not range-checked; callers pass valid positions.
template <class T, class ARG = const T&> class CQoArray : public CArray<T, ARG> {
public:
    CQoArray() = default;

    /// Makes room for at least `capacity` elements without changing the size.
    void Reserve(int capacity) {
        if (capacity <= this->m_nMaxSize)
            return;
        T* data = static_cast<T*>(::operator new(sizeof(T) * std::size_t(capacity)));
        for (int i = 0; i < this->m_nSize; ++i) {
            ::new (static_cast<void*>(data + i)) T(std::move(this->m_pData[i]));
            this->m_pData[i].~T();
        }
        ::operator delete(this->m_pData);
        this->m_pData = data;
        this->m_nMaxSize = capacity;
    }

    /// Exchanges the elements at `i` and `j` (both must be valid).
    void SwapAt(int i, int j) {
        using std::swap;
        swap(this->m_pData[i], this->m_pData[j]);
    }
};

/// A growable array of `T*` that never owns what it points to; new slots are null.
template <class T> class CQoPtrArray : public CTypedPtrArray<T> {
public:
    CQoPtrArray() = default;

    void Reserve(int capacity) {
        if (capacity <= this->m_nMaxSize)
            return;
        T** data = static_cast<T**>(::operator new(sizeof(T*) * std::size_t(capacity)));
        for (int i = 0; i < this->m_nSize; ++i)
            data[i] = this->m_pData[i];
        ::operator delete(this->m_pData);
        this->m_pData = data;
        this->m_nMaxSize = capacity;
    }

    void SwapAt(int i, int j) { std::swap(this->m_pData[i], this->m_pData[j]); }
};
