/*
 * Each call forwards to the host's indexed "Cavity" property, passing `i` as the index, for
 * reading or for writing a name.
 */
#include "elemcore/proxies/CQoCOM_Cavity2Func.h"

#include "elemcore/proxies/ProxyCalls.h"

CString CQoCOM_Cavity2Func::GetCavity(int i) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "Cavity", i);
}

void CQoCOM_Cavity2Func::SetCavity(int i, const char* name) {
    elemcore_detail::PutIndexedString(GetDriver(), "Cavity", i, name);
}
