#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "elemcore/tool/ElemcoreTool.h"
#include "platform/core/SafeSave.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A kill during a save leaves no temporary beside the target.
    AfxRemoveSaveFilesOnSignal();
    // Whatever escapes is said and ends with a status, never with an abort.
    try {
        return elemcore_tool::RunTool(argc, argv, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::fputs("elemcore-tool: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "elemcore-tool: %s\n", e.what());
    } catch (...) {
        std::fputs("elemcore-tool: an unknown error ended the program\n", stderr);
    }
    return 1;
}
