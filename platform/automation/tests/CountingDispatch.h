/*
 * Release only decrements refs and never deletes, so tests can read the count after any call and
 * keep the object alive themselves; Invoke answers DISPID_VALUE with a copy of value only once
 * hasValue is set, otherwise DISP_E_MEMBERNOTFOUND.
 */
#pragma once
// A hand-made IDispatch for tests: counts its references and answers its
// default member (DISPID_VALUE) with a value the test chooses.
#include "platform/automation/OleAuto.h"

class CountingDispatch : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            AddRef();
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (id != DISPID_VALUE || !hasValue)
            return DISP_E_MEMBERNOTFOUND;
        // The caller receives its own copy while value stays owned by this object.
        return result ? VariantCopy(result, &value) : S_OK;
    }

    // Starts at 1 for the creator's reference.
    long refs = 1;
    bool hasValue = false;
    COleVariant value;
};
