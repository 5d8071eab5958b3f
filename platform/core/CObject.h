#pragma once
#include "platform/Export.h"
#include "platform/core/Types.h"

class CArchive;
class CObject;

/// Schema flag that lets a class read archives written with another schema
/// number (the number read is then visible through CArchive::GetObjectSchema).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

/// The runtime record of a class: its name, schema, creation function and base.
///
/// Records are static objects. Every record made with IMPLEMENT_DYNCREATE or
/// IMPLEMENT_SERIAL is entered in one process-wide registry while its library
/// loads and leaves it when the library unloads; `FromName` looks names up
/// there under a lock. When two records share a name the program's own wins
/// over a library's, and among libraries the one loaded first wins.
struct PLATFORM_API CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; ///< schema number, with VERSIONABLE_SCHEMA for versionable classes; 0xFFFF when
                    ///< not serialisable
    CObject* (*m_pfnCreateObject)();             ///< null when the class is not creatable
    const CRuntimeClass* (*m_pfnGetBaseClass)(); ///< null for CObject

    /// A new object made by the default creation function, or null when the
    /// class is not creatable (or the allocation fails). The caller owns it.
    CObject* CreateObject() const;
    /// TRUE when this class is `base` or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    const CRuntimeClass* GetBaseClass() const {
        return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr;
    }
    /// TRUE when objects of this class may be written to an archive.
    BOOL IsSerializable() const { return m_wSchema != 0xFFFF; }

    /// The registered creatable class of exactly this name (case-sensitive), or null.
    static const CRuntimeClass* FromName(const char* className);
};

/// Keeps one runtime record in the registry for the lifetime of its library.
/// `program` marks records of the executable, which take precedence.
class PLATFORM_API CRuntimeClassRegistration {
public:
    explicit CRuntimeClassRegistration(const CRuntimeClass* cls, bool program = false);
    ~CRuntimeClassRegistration();
    CRuntimeClassRegistration(const CRuntimeClassRegistration&) = delete;
    CRuntimeClassRegistration& operator=(const CRuntimeClassRegistration&) = delete;

private:
    const CRuntimeClass* m_class;
};

/// Root of every runtime-typed and persistent class. Objects are deleted
/// through the virtual destructor by the library that allocated them.
class PLATFORM_API CObject {
public:
    virtual ~CObject();
    virtual const CRuntimeClass* GetRuntimeClass() const;
    /// Writes or reads this object's own data; the default does nothing.
    virtual void Serialize(CArchive& ar);

    BOOL IsKindOf(const CRuntimeClass* cls) const;
    BOOL IsSerializable() const;

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* _GetBaseClass() { return nullptr; }
    static const CRuntimeClass* GetThisClass() { return &classCObject; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

/// Runtime record only (IsKindOf works; not creatable by name).
#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static const CRuntimeClass class##class_name;                                                  \
    static const CRuntimeClass* _GetBaseClass();                                                   \
    static const CRuntimeClass* GetThisClass() {                                                   \
        return &class##class_name;                                                                 \
    }                                                                                              \
    const CRuntimeClass* GetRuntimeClass() const override;

/// Runtime record and default creation (`CRuntimeClass::FromName` finds it).
#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static CObject* CreateObject();

/// Creatable and persistent; adds the typed extraction `ar >> pObject`.
/// The extraction is a friend, which the class's export macro does not
/// cover, so it carries the visibility itself.
#define DECLARE_SERIAL(class_name)                                                                 \
    DECLARE_DYNCREATE(class_name)                                                                  \
    friend __attribute__((visibility("default"))) CArchive& operator>>(CArchive& ar,               \
                                                                       class_name*& pOb);

// Code of the executable defines TROV_PROGRAM_MODULE so that its classes take
// precedence over a library's of the same name.
#ifdef TROV_PROGRAM_MODULE
#define TROV_REGISTER_AS_PROGRAM true
#else
#define TROV_REGISTER_AS_PROGRAM false
#endif

#define TROV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, pfnNew)                   \
    const CRuntimeClass class_name::class##class_name = {                                          \
        #class_name, static_cast<int>(sizeof(class_name)), (schema), (pfnNew),                     \
        &class_name::_GetBaseClass};                                                               \
    const CRuntimeClass* class_name::_GetBaseClass() {                                             \
        return RUNTIME_CLASS(base_class_name);                                                     \
    }                                                                                              \
    const CRuntimeClass* class_name::GetRuntimeClass() const {                                     \
        return RUNTIME_CLASS(class_name);                                                          \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    TROV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                           \
    CObject* class_name::CreateObject() {                                                          \
        return new class_name;                                                                     \
    }                                                                                              \
    TROV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)     \
    static const CRuntimeClassRegistration _trov_reg_##class_name(RUNTIME_CLASS(class_name),       \
                                                                  TROV_REGISTER_AS_PROGRAM);

/// `wSchema` carries VERSIONABLE_SCHEMA for versionable classes.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                     \
    CObject* class_name::CreateObject() {                                                          \
        return new class_name;                                                                     \
    }                                                                                              \
    TROV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (wSchema), class_name::CreateObject)  \
    static const CRuntimeClassRegistration _trov_reg_##class_name(RUNTIME_CLASS(class_name),       \
                                                                  TROV_REGISTER_AS_PROGRAM);       \
    CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                         \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                  \
        return ar;                                                                                 \
    }

/// Casts when `p` is of class `class_name` or derived; null otherwise.
template <class T> T* DYNAMIC_DOWNCAST_IMPL(CObject* p) {
    return (p && p->IsKindOf(T::GetThisClass())) ? static_cast<T*>(p) : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, p) DYNAMIC_DOWNCAST_IMPL<class_name>(p)
#define STATIC_DOWNCAST(class_name, p) static_cast<class_name*>(p)
