#include <iostream>

#include "elemcore/tool/ElemcoreTool.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return elemcore_tool::RunTool(argc, argv, std::cout, std::cerr);
}
