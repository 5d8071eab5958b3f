#pragma once
#include "elemcore/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/core/CArchive.h"
#include "platform/core/CObject.h"
#include "platform/core/CString.h"

/// A typed attribute: an id chosen by its holder (not required to be unique)
/// and one value whose type the member class fixes.
///
/// Holders store and read values through the typed `SetValue`/`GetValue`
/// overloads without knowing the class: each member class answers only the
/// overload of its own type, so a call with another type does nothing and a
/// `GetValue` leaves its argument as it was. In this base class every
/// overload does nothing.
///
/// Archive form: the id (int), then the member's value. Members that hold a
/// pointer write nothing at all, not even the id, and load as id 0 with a
/// null pointer. Runtime class "CQoStdData" and every member: schema 0
/// (versionable), creatable with id 0 and a zero, false, empty or null value.
class ELEMCORE_API CQoStdData : public CObject {
    DECLARE_SERIAL(CQoStdData)
public:
    explicit CQoStdData(int id = 0) : m_nID(id) {}
    ~CQoStdData() override;

    void Serialize(CArchive& ar) override;

    /// FALSE when the value does not survive an archive (pointer members).
    virtual int IsSerializable() const;
    /// A new object of the same class, id and value; the caller owns it.
    /// Pointer members copy the pointer (never what it points to). Null for
    /// this base class.
    virtual CQoStdData* Duplicate() const;

    virtual void SetValue(const char* value);
    virtual void SetValue(IDispatch* value);
    virtual void SetValue(IUnknown* value);
    virtual void SetValue(SAFEARRAY* value);
    virtual void SetValue(DECIMAL* value);
    virtual void SetValue(CY* value);
    virtual void SetValue(BSTR* value);
    virtual void SetValue(VARIANT* value);
    virtual void SetValue(CObject* value);
    virtual void SetValue(void* value);
    virtual void SetValue(CY value);
    virtual void SetValue(VARIANT value);
    virtual void SetValue(unsigned long long* value);
    virtual void SetValue(unsigned long* value);
    virtual void SetValue(unsigned int* value);
    virtual void SetValue(unsigned short* value);
    virtual void SetValue(unsigned char* value);
    virtual void SetValue(long long* value);
    virtual void SetValue(double* value);
    virtual void SetValue(float* value);
    virtual void SetValue(long* value);
    virtual void SetValue(int* value);
    virtual void SetValue(short* value);
    virtual void SetValue(char* value);
    virtual void SetValue(bool* value);
    virtual void SetValue(unsigned long long value);
    virtual void SetValue(unsigned long value);
    virtual void SetValue(unsigned int value);
    virtual void SetValue(unsigned short value);
    virtual void SetValue(unsigned char value);
    virtual void SetValue(long long value);
    virtual void SetValue(double value);
    virtual void SetValue(float value);
    virtual void SetValue(long value);
    virtual void SetValue(int value);
    virtual void SetValue(short value);
    virtual void SetValue(char value);
    virtual void SetValue(bool value);

    virtual void GetValue(const char*& value) const;
    virtual void GetValue(IDispatch*& value) const;
    virtual void GetValue(IUnknown*& value) const;
    virtual void GetValue(SAFEARRAY*& value) const;
    virtual void GetValue(DECIMAL*& value) const;
    virtual void GetValue(CY*& value) const;
    virtual void GetValue(BSTR*& value) const;
    virtual void GetValue(VARIANT*& value) const;
    virtual void GetValue(CObject*& value) const;
    virtual void GetValue(void*& value) const;
    virtual void GetValue(CY& value) const;
    virtual void GetValue(VARIANT& value) const;
    virtual void GetValue(unsigned long long*& value) const;
    virtual void GetValue(unsigned long*& value) const;
    virtual void GetValue(unsigned int*& value) const;
    virtual void GetValue(unsigned short*& value) const;
    virtual void GetValue(unsigned char*& value) const;
    virtual void GetValue(long long*& value) const;
    virtual void GetValue(double*& value) const;
    virtual void GetValue(float*& value) const;
    virtual void GetValue(long*& value) const;
    virtual void GetValue(int*& value) const;
    virtual void GetValue(short*& value) const;
    virtual void GetValue(char*& value) const;
    virtual void GetValue(bool*& value) const;
    virtual void GetValue(unsigned long long& value) const;
    virtual void GetValue(unsigned long& value) const;
    virtual void GetValue(unsigned int& value) const;
    virtual void GetValue(unsigned short& value) const;
    virtual void GetValue(unsigned char& value) const;
    virtual void GetValue(long long& value) const;
    virtual void GetValue(double& value) const;
    virtual void GetValue(float& value) const;
    virtual void GetValue(long& value) const;
    virtual void GetValue(int& value) const;
    virtual void GetValue(short& value) const;
    virtual void GetValue(char& value) const;
    virtual void GetValue(bool& value) const;

    void SetID(int id) { m_nID = id; }
    int GetID() const { return m_nID; }

protected:
    int m_nID;
};

/// The value and its one `SetValue`/`GetValue` pair, shared by the member
/// classes; `T` is the value type (a pointer type for the pointer members).
template <class T> class ELEMCORE_API CQoStdTypedData : public CQoStdData {
public:
    using CQoStdData::GetValue;
    using CQoStdData::SetValue;

    void SetValue(T value) override { m_value = value; }
    void GetValue(T& value) const override { value = m_value; }

protected:
    explicit CQoStdTypedData(int id, T value = {}) : CQoStdData(id), m_value(value) {}

    T m_value;
};

// Instantiated once, in the library.
extern template class CQoStdTypedData<bool>;
extern template class CQoStdTypedData<char>;
extern template class CQoStdTypedData<unsigned char>;
extern template class CQoStdTypedData<short>;
extern template class CQoStdTypedData<unsigned short>;
extern template class CQoStdTypedData<int>;
extern template class CQoStdTypedData<unsigned int>;
extern template class CQoStdTypedData<long>;
extern template class CQoStdTypedData<unsigned long>;
extern template class CQoStdTypedData<float>;
extern template class CQoStdTypedData<double>;
extern template class CQoStdTypedData<long long>;
extern template class CQoStdTypedData<unsigned long long>;
extern template class CQoStdTypedData<CY>;
extern template class CQoStdTypedData<VARIANT>;
extern template class CQoStdTypedData<CObject*>;
extern template class CQoStdTypedData<bool*>;
extern template class CQoStdTypedData<char*>;
extern template class CQoStdTypedData<unsigned char*>;
extern template class CQoStdTypedData<short*>;
extern template class CQoStdTypedData<unsigned short*>;
extern template class CQoStdTypedData<int*>;
extern template class CQoStdTypedData<unsigned int*>;
extern template class CQoStdTypedData<long*>;
extern template class CQoStdTypedData<unsigned long*>;
extern template class CQoStdTypedData<float*>;
extern template class CQoStdTypedData<double*>;
extern template class CQoStdTypedData<long long*>;
extern template class CQoStdTypedData<unsigned long long*>;
extern template class CQoStdTypedData<void*>;
extern template class CQoStdTypedData<VARIANT*>;
extern template class CQoStdTypedData<BSTR*>;
extern template class CQoStdTypedData<CY*>;
extern template class CQoStdTypedData<DECIMAL*>;
extern template class CQoStdTypedData<SAFEARRAY*>;
extern template class CQoStdTypedData<IUnknown*>;
extern template class CQoStdTypedData<IDispatch*>;

#define QO_DECLARE_STD_DATA_MEMBERS(class_name)                                                    \
    DECLARE_SERIAL(class_name)                                                                     \
public:                                                                                            \
    int IsSerializable() const override;                                                           \
    CQoStdData* Duplicate() const override;                                                        \
    void Serialize(CArchive& ar) override;

/// A member class whose constructor takes the id and the value.
#define QO_DECLARE_STD_DATA(class_name, value_type)                                                \
    class ELEMCORE_API class_name : public CQoStdTypedData<value_type> {                           \
        QO_DECLARE_STD_DATA_MEMBERS(class_name)                                                    \
        explicit class_name(int id = 0, value_type value = {})                                     \
            : CQoStdTypedData<value_type>(id, value) {}                                            \
    }

// Values: written after the id in the width of the archive (bool as the
// byte 1 or 0, reading only 1 as true; long and unsigned long as 4 bytes, so
// storing one outside the 32-bit range throws CArchiveException).
QO_DECLARE_STD_DATA(CQoStdBoolData, bool);
QO_DECLARE_STD_DATA(CQoStdCharData, char);
QO_DECLARE_STD_DATA(CQoStdUCharData, unsigned char);
QO_DECLARE_STD_DATA(CQoStdShortData, short);
QO_DECLARE_STD_DATA(CQoStdUShortData, unsigned short);
QO_DECLARE_STD_DATA(CQoStdIntData, int);
QO_DECLARE_STD_DATA(CQoStdUIntData, unsigned int);
QO_DECLARE_STD_DATA(CQoStdLongData, long);
QO_DECLARE_STD_DATA(CQoStdULongData, unsigned long);
QO_DECLARE_STD_DATA(CQoStdFloatData, float);
QO_DECLARE_STD_DATA(CQoStdDoubleData, double);
QO_DECLARE_STD_DATA(CQoStdInt64Data, long long);
QO_DECLARE_STD_DATA(CQoStdUInt64Data, unsigned long long);

/// An object reference, not owned. Written as an object reference (null
/// allowed); loading may therefore create the object, which then belongs to
/// whoever else in the archive owns it, or else to the holder of this
/// attribute, who frees it.
QO_DECLARE_STD_DATA(CQoStdObjectPtrData, CObject*);

// Pointers, not owned; they live in memory only (see CQoStdData).
QO_DECLARE_STD_DATA(CQoStdBoolPtrData, bool*);
QO_DECLARE_STD_DATA(CQoStdCharPtrData, char*);
QO_DECLARE_STD_DATA(CQoStdUCharPtrData, unsigned char*);
QO_DECLARE_STD_DATA(CQoStdShortPtrData, short*);
QO_DECLARE_STD_DATA(CQoStdUShortPtrData, unsigned short*);
QO_DECLARE_STD_DATA(CQoStdIntPtrData, int*);
QO_DECLARE_STD_DATA(CQoStdUIntPtrData, unsigned int*);
QO_DECLARE_STD_DATA(CQoStdLongPtrData, long*);
QO_DECLARE_STD_DATA(CQoStdULongPtrData, unsigned long*);
QO_DECLARE_STD_DATA(CQoStdFloatPtrData, float*);
QO_DECLARE_STD_DATA(CQoStdDoublePtrData, double*);
QO_DECLARE_STD_DATA(CQoStdInt64PtrData, long long*);
QO_DECLARE_STD_DATA(CQoStdUInt64PtrData, unsigned long long*);
QO_DECLARE_STD_DATA(CQoStdVoidPtrData, void*);
QO_DECLARE_STD_DATA(CQoStdVariantPtrData, VARIANT*);
QO_DECLARE_STD_DATA(CQoStdBstrPtrData, BSTR*);
QO_DECLARE_STD_DATA(CQoStdCyPtrData, CY*);
QO_DECLARE_STD_DATA(CQoStdDecimalPtrData, DECIMAL*);
QO_DECLARE_STD_DATA(CQoStdSafeArrayPtrData, SAFEARRAY*);
QO_DECLARE_STD_DATA(CQoStdUnknownPtrData, IUnknown*);
QO_DECLARE_STD_DATA(CQoStdDispatchPtrData, IDispatch*);

/// An automation currency amount, 8 bytes in the archive; starts at zero.
class ELEMCORE_API CQoStdCyData : public CQoStdTypedData<CY> {
    QO_DECLARE_STD_DATA_MEMBERS(CQoStdCyData)
    explicit CQoStdCyData(int id = 0) : CQoStdTypedData<CY>(id) {}
};

/// A VARIANT held by value as its 16 bytes; starts as VT_EMPTY.
///
/// The bytes are held, copied (`Duplicate`) and written as they are: the
/// attribute never frees a BSTR, interface or array the variant holds, so
/// whoever put one in keeps it alive and frees it. Only by-value scalar types
/// survive the archive (empty, null, the integers, floating-point, currency,
/// date, error and boolean); a variant of any other type, which would hold an
/// address that means nothing when read back, loads as VT_EMPTY with all
/// bytes zero.
class ELEMCORE_API CQoStdVariantData : public CQoStdTypedData<VARIANT> {
    QO_DECLARE_STD_DATA_MEMBERS(CQoStdVariantData)
    explicit CQoStdVariantData(int id = 0) : CQoStdTypedData<VARIANT>(id) {}

    /// TRUE for the types whose 16 bytes mean the same when read back.
    static BOOL IsStorableType(VARTYPE vt);
};

/// A text attribute (UTF-8), written as an archive string.
class ELEMCORE_API CQoStdStringData : public CQoStdData {
    QO_DECLARE_STD_DATA_MEMBERS(CQoStdStringData)
    using CQoStdData::GetValue;
    using CQoStdData::SetValue;

    /// A null `value` gives the empty text.
    explicit CQoStdStringData(int id = 0, const char* value = nullptr);

    /// Copies the text; null gives the empty text.
    void SetValue(const char* value) override;
    /// Gives the address of this object's own text, valid until the object
    /// changes or is destroyed.
    void GetValue(const char*& value) const override;

protected:
    CString m_value;
};

#undef QO_DECLARE_STD_DATA
#undef QO_DECLARE_STD_DATA_MEMBERS
