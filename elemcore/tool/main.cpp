#include <iostream>

#include "elemcore/tool/ElemcoreTool.h"
#include "platform/core/SafeSave.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A kill during a save leaves no temporary beside the target.
    AfxRemoveSaveFilesOnSignal();
    return elemcore_tool::RunTool(argc, argv, std::cout, std::cerr);
}
