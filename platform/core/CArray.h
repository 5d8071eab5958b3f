#pragma once
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/core/CObject.h"
#include "platform/core/Exceptions.h"

/// A growable array of values with the framework's growth policy: when it
/// must grow and no grow-by is set, the new capacity is the larger of the
/// requested size and the old capacity plus size/8 clamped to 4..1024.
///
/// Indices are not range-checked except by `GetAt`/`SetAt` in debug use; the
/// callers of the system pass valid positions. New elements are
/// value-initialised (0 or null for scalars and pointers).
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
public:
    CArray() = default;
    CArray(const CArray& other) : CObject() { Copy(other); }
    CArray& operator=(const CArray& other) {
        if (this != &other)
            Copy(other);
        return *this;
    }
    ~CArray() override { RemoveAll(); }

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    bool IsEmpty() const { return m_nSize == 0; }
    int GetCapacity() const { return m_nMaxSize; }

    /// Resizes to `newSize`; `growBy` (when not -1) replaces the growth step.
    void SetSize(int newSize, int growBy = -1) {
        if (growBy >= 0)
            m_nGrowBy = growBy;
        if (newSize < 0)
            newSize = 0;
        if (newSize == 0) {
            RemoveAll();
            return;
        }
        if (newSize <= m_nMaxSize) {
            for (int i = newSize; i < m_nSize; ++i)
                m_pData[i].~TYPE();
            for (int i = m_nSize; i < newSize; ++i)
                ::new (static_cast<void*>(m_pData + i)) TYPE();
            m_nSize = newSize;
            return;
        }
        int step = m_nGrowBy;
        if (step <= 0)
            step = std::clamp(m_nSize / 8, 4, 1024);
        int newMax = std::max(newSize, m_nMaxSize + step);
        TYPE* data = static_cast<TYPE*>(::operator new(sizeof(TYPE) * std::size_t(newMax)));
        for (int i = 0; i < m_nSize; ++i) {
            ::new (static_cast<void*>(data + i)) TYPE(std::move(m_pData[i]));
            m_pData[i].~TYPE();
        }
        for (int i = m_nSize; i < newSize; ++i)
            ::new (static_cast<void*>(data + i)) TYPE();
        ::operator delete(m_pData);
        m_pData = data;
        m_nSize = newSize;
        m_nMaxSize = newMax;
    }

    void RemoveAll() {
        for (int i = 0; i < m_nSize; ++i)
            m_pData[i].~TYPE();
        ::operator delete(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    }
    /// Shrinks the capacity to the size; the grow-by setting is kept.
    void FreeExtra() {
        if (m_nSize == m_nMaxSize)
            return;
        TYPE* data = nullptr;
        if (m_nSize > 0) {
            data = static_cast<TYPE*>(::operator new(sizeof(TYPE) * std::size_t(m_nSize)));
            for (int i = 0; i < m_nSize; ++i) {
                ::new (static_cast<void*>(data + i)) TYPE(std::move(m_pData[i]));
                m_pData[i].~TYPE();
            }
        }
        ::operator delete(m_pData);
        m_pData = data;
        m_nMaxSize = m_nSize;
    }

    const TYPE& GetAt(int i) const { return m_pData[i]; }
    TYPE& GetAt(int i) { return m_pData[i]; }
    void SetAt(int i, ARG_TYPE v) { m_pData[i] = v; }
    TYPE& ElementAt(int i) { return m_pData[i]; }
    const TYPE& ElementAt(int i) const { return m_pData[i]; }
    TYPE& operator[](int i) { return m_pData[i]; }
    const TYPE& operator[](int i) const { return m_pData[i]; }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }
    TYPE* begin() { return m_pData; }
    TYPE* end() { return m_pData + m_nSize; }
    const TYPE* begin() const { return m_pData; }
    const TYPE* end() const { return m_pData + m_nSize; }

    /// Sets element `i`, growing the array when `i` is at or past the end.
    void SetAtGrow(int i, ARG_TYPE v) {
        if (i >= m_nSize) {
            TYPE copy(v); // `v` may live inside this array
            SetSize(i + 1);
            m_pData[i] = std::move(copy);
        } else {
            m_pData[i] = v;
        }
    }
    int Add(ARG_TYPE v) {
        TYPE copy(v); // `v` may live inside this array
        int i = m_nSize;
        SetSize(m_nSize + 1);
        m_pData[i] = std::move(copy);
        return i;
    }
    int Append(const CArray& src) {
        int old = m_nSize;
        CArray copy(src); // `src` may be this array
        SetSize(m_nSize + copy.m_nSize);
        for (int i = 0; i < copy.m_nSize; ++i)
            m_pData[old + i] = copy.m_pData[i];
        return old;
    }
    void Copy(const CArray& src) {
        if (this == &src)
            return;
        SetSize(src.m_nSize);
        for (int i = 0; i < m_nSize; ++i)
            m_pData[i] = src.m_pData[i];
    }
    /// Inserts `count` copies of `v` before `i`; an index at or past the end
    /// extends the array so that the first copy lands at `i`.
    void InsertAt(int i, ARG_TYPE v, int count = 1) {
        TYPE copy(v);
        if (i >= m_nSize) {
            SetSize(i + count);
        } else {
            int old = m_nSize;
            SetSize(m_nSize + count);
            for (int k = old - 1; k >= i; --k)
                m_pData[k + count] = std::move(m_pData[k]);
        }
        for (int k = 0; k < count; ++k)
            m_pData[i + k] = copy;
    }
    /// Removes `count` elements from `i` on and closes the gap; the capacity is kept.
    void RemoveAt(int i, int count = 1) {
        if (i < 0 || count <= 0 || i >= m_nSize)
            return;
        count = std::min(count, m_nSize - i);
        for (int k = i; k + count < m_nSize; ++k)
            m_pData[k] = std::move(m_pData[k + count]);
        for (int k = m_nSize - count; k < m_nSize; ++k)
            m_pData[k].~TYPE();
        m_nSize -= count;
    }
    void Swap(CArray& other) noexcept {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nMaxSize, other.m_nMaxSize);
        std::swap(m_nGrowBy, other.m_nGrowBy);
    }

protected:
    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

/// A growable array of `T*` that never owns what it points to.
template <class T> class CTypedPtrArray : public CArray<T*, T*> {
public:
    /// First index holding `p`, or -1.
    int Find(const T* p) const {
        for (int i = 0; i < this->m_nSize; ++i)
            if (this->m_pData[i] == p)
                return i;
        return -1;
    }
};
