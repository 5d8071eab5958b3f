#pragma once
// Turning VARIANTs into their wire form and back, on either side of a
// channel. Internal to the transport: both the client's proxies and the
// server's stub use it, each with its own rule for objects (IObjectRefs).
//
// Every function reports failure as an HRESULT with a reason in `why`
// (UTF-8, one sentence without the final full stop); none throws.
#include <cstdint>
#include <unordered_set>

#include "platform/automation/AutomationTypes.h"
#include "platform/automation/Transport.h"
#include "platform/core/CString.h"

namespace wire {

/// How one side names objects on the wire.
class IObjectRefs {
public:
    virtual ~IObjectRefs() = default;
    /// The id under which `object` (not null) travels. Fails with a reason
    /// for an object that cannot travel in this direction.
    virtual HRESULT ToWire(IUnknown* object, std::uint64_t* id, CString* why) = 0;
    /// The interface (VT_DISPATCH: an IDispatch, VT_UNKNOWN: an IUnknown)
    /// of the object with id `id` (not 0), with one reference for the
    /// caller. Fails for an id this side does not know.
    virtual HRESULT FromWire(std::uint64_t id, VARTYPE vt, IUnknown** object, CString* why) = 0;
};

/// The wire form of `v`; by-reference variants are read through (a
/// VT_DECIMAL reference becomes a VT_DECIMAL value).
HRESULT MarshalVariant(const VARIANT& v, CWireValue& out, IObjectRefs& refs, CString& why);

/// A VARIANT built from `in`, owned by the caller (clear it with
/// VariantClear). `out` is VT_EMPTY on failure. A VT_DECIMAL value has no
/// VARIANT form and fails here (see CRefSlot).
HRESULT UnmarshalVariant(const CWireValue& in, VARIANT& out, IObjectRefs& refs, CString& why);

/// Objects destroyed while a value still held a reference to them.
using GoneObjects = std::unordered_set<const IUnknown*>;

/// Makes null, without releasing them, the references `v` holds (inside
/// arrays and variants too) to objects in `gone`, so that clearing `v`
/// afterwards touches no freed object.
void ForgetObjects(VARIANT& v, const GoneObjects& gone);

/// Where the caller's argument refers to, so that the value the callee
/// stored can be written back.
struct CRefTarget {
    WireRef ref = WireRef::none;
    VARTYPE vt = VT_EMPTY;   ///< typed: the referenced type (VT_ARRAY bits included)
    void* pointer = nullptr; ///< typed: the referenced storage; variant: the VARIANT
};

/// The wire form of one argument: by value, or a reference that the
/// server answers with the final value. References to variants are followed
/// to the storage they end at. Fails for a null reference.
HRESULT MarshalArg(const VARIANT& arg, CWireArg& out, CRefTarget& target, IObjectRefs& refs,
                   CString& why);

/// Stores `value` (the callee's final value) through the caller's
/// reference, freeing what was there: a string, an array or an object
/// reference. Fails without touching the target when `value` is not of
/// the referenced type.
HRESULT StoreThroughRef(const CRefTarget& target, const CWireValue& value, IObjectRefs& refs,
                        CString& why);

/// The server's storage behind one by-reference argument for the length of
/// a call. The callee follows the in/out rule: a member that stores a new
/// string, array or object through the reference frees the old one.
class CRefSlot {
public:
    CRefSlot() = default;
    CRefSlot(const CRefSlot&) = delete;
    CRefSlot& operator=(const CRefSlot&) = delete;
    ~CRefSlot();

    /// Fills the slot from the argument's value and makes `arg` the
    /// reference to it.
    HRESULT Load(const CWireArg& in, VARIANT& arg, IObjectRefs& refs, CString& why);
    /// The wire form of what the slot holds now.
    HRESULT Save(CWireValue& out, IObjectRefs& refs, CString& why) const;
    /// ForgetObjects on what the slot holds.
    void ForgetObjects(const GoneObjects& gone) { wire::ForgetObjects(m_value, gone); }

private:
    WireRef m_ref = WireRef::none;
    VARIANT m_value{};
    DECIMAL m_decimal{};
    bool m_isDecimal = false;
};

/// Whether `vt` may be the element type of an array on the wire.
bool IsWireElementType(VARTYPE vt);

} // namespace wire
