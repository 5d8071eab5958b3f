// The string table of the document library, entered in the resource chain
// while the library is loaded. Keep the ids ascending.
#include "checker/document/TrovDocStrings.h"

#include <iterator>

#include "platform/core/Resources.h"

namespace {

const StringResource kDocumentStrings[] = {
    {IDS_TROV_DOC_OPEN_FAILED,
     "ファイル「%1」を開けませんでした。ファイルが壊れているか、対応していない形式です。"},
    {IDS_TROV_DOC_SAVE_FAILED, "ファイル「%1」を保存できませんでした。"},
    {IDS_TROV_DOC_OPEN_NOT_READ, "ファイル「%1」を開けませんでした。"},
};

const CStringTableRegistration kRegistration("checker_document", kDocumentStrings,
                                             static_cast<int>(std::size(kDocumentStrings)));

} // namespace
