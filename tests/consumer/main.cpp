// Uses the three installed libraries through their installed headers: an
// element tree of elemcore, a band table of calcbase, a string of platform,
// and an element written to an archive and read back.
#include <cstdio>

#include "calcbase/bands/COctaveManager.h"
#include "elemcore/tree/CMElement.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CString.h"

int main() {
    CMElement root("model");
    auto* panel = new CMElement("panel", &root, 7);
    root.AddChild(panel);
    CMElement* found = root.FindOneChild("PANEL", TRUE);

    CMemFile file;
    {
        CArchive store(&file, CArchive::store);
        store << &root;
        store.Close();
    }
    file.SeekToBegin();
    CArchive load(&file, CArchive::load);
    CObject* copy = nullptr;
    load >> copy;
    auto* again = dynamic_cast<CMElement*>(copy);

    const bool ok = found == panel && again != nullptr && again->GetChildCount() == 1;
    const COctaveManager bands(0, 100.0, 1000.0);
    const CString text = bands.GetFreqAsString(0);
    std::printf("child %d, copied children %d, bands %d from %s Hz\n",
                found != nullptr ? found->GetID() : -1,
                again != nullptr ? again->GetChildCount() : -1, bands.GetFreqCount(),
                text.GetString());
    delete copy;
    return ok ? 0 : 1;
}
