# The layering check on a small fixture tree laid out like the repository:
# the clean tree passes; each planted violation, alone in a fresh copy, must
# make the check fail and name the file or target that broke the order. Then
# the configure-time link check on a tiny project, clean and with
# target_link_libraries(elemcore PRIVATE Qt6::Widgets).
#   cmake -DWORK=<scratch folder> -P CheckLayeringTest.cmake
cmake_policy(VERSION 3.25)
if(NOT WORK)
    message(FATAL_ERROR "usage: cmake -DWORK=<scratch folder> -P CheckLayeringTest.cmake")
endif()
get_filename_component(cmake_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(check "${cmake_dir}/CheckLayering.cmake")

# path, then its lines; "|" separates the entries, "~" the lines of a file.
set(clean_files
    "platform/Export.h~#include \"platform/platform_export.h\""
    "platform/core/CString.h~#include \"platform/Export.h\"~#include <string>"
    "platform/core/CArchive.h~#include \"CString.h\""
    "platform/ui/Ui.h~#include \"platform/core/CString.h\""
    "platform/automation/Disp.h~#include \"../core/CString.h\"~#include \"platform/ui/Ui.h\""
    "platform/qt/Window.cpp~#include <QWidget>~#include <QtCore/qglobal.h>~#include \"platform/automation/Disp.h\""
    "platform/testsupport/Processes.h~#include \"platform/automation/Disp.h\""
    "platform/automation/tests/DispTest.cpp~#include \"platform/testsupport/Processes.h\"~#include \"platform/automation/Disp.h\""
    "calcbase/numerics/Calc.h~#include \"platform/core/CString.h\"~#include <quadmath.h>~#include <sys/quota.h>"
    "calcbase/bands/Bands.h~#include \"calcbase/numerics/Calc.h\""
    "elemcore/QoArray.h~#include \"platform/core/CArchive.h\""
    "elemcore/ElemcoreStrings.cpp~#include \"elemcore/data/DataStrings.h\""
    "elemcore/values/Value.h~#include \"elemcore/QoArray.h\""
    "elemcore/tree/Element.h~#include \"elemcore/values/Value.h\""
    "elemcore/data/DataStrings.h~// no includes"
    "elemcore/data/Func.h~#include \"../tree/Element.h\"~#include \"DataStrings.h\""
    "elemcore/solvers/Solver.h~#include \"elemcore/data/Func.h\""
    "elemcore/proxies/Proxy.h~#include \"elemcore/data/Func.h\""
    "elemcore/views/View.cpp~#include <QtWidgets/QTableView>~#include \"elemcore/proxies/Proxy.h\""
    "elemcore/testsupport/Fixtures.h~#include \"elemcore/data/Func.h\"~#include \"platform/testsupport/Processes.h\""
    "elemcore/data/tests/FuncTest.cpp~#include \"elemcore/testsupport/Fixtures.h\"~#include \"elemcore/data/Func.h\""
    "checker/host/Driver.h~#include \"elemcore/proxies/Proxy.h\""
    "checker/spreadsheet/Excel.h~#include \"platform/automation/Disp.h\""
    "checker/core/Core.h~#include \"checker/host/Driver.h\"~#include \"checker/spreadsheet/Excel.h\""
    "checker/checks/Check.h~#include \"checker/core/Core.h\""
    "checker/cli/main.cpp~#include \"checker/checks/Check.h\""
    "checker/shell/MainFrame.cpp~#include <QMainWindow>~#include \"checker/checks/Check.h\""
    "checker/dialogs/Settings.cpp~#include \"qdialog.h\"~#include \"checker/core/Core.h\""
    "servers/host/main.cpp~#include \"elemcore/data/Func.h\""
    "servers/spreadsheet/main.cpp~#include \"platform/automation/Disp.h\""
    "servers/automation-host/main.cpp~#include \"elemcore/proxies/Proxy.h\"")

set(clean_links
    "platform|platform|"
    "platform_qt|platform/qt|@platform|Qt6::Widgets"
    "calcbase|calcbase|@platform"
    "elemcore|elemcore|@calcbase|@platform"
    "elemcore_views|elemcore/views|@elemcore|Qt6::Charts"
    "elemcore_tool|elemcore/tool|@elemcore"
    "elemcore_tool_tests|elemcore/tool/tests|@elemcore_tool|@elemcore"
    "checker_host|checker/host|@elemcore"
    "checker_core|checker/core|@checker_host|@elemcore"
    "checker_shell|checker/shell|@checker_host|@elemcore_views|@platform_qt"
    "vibrix-host|servers/host|@elemcore")

# name | planted file or manifest line | its lines | what the report must name
set(include_cases
    "a lower library includes a higher one|calcbase/numerics/Up.cpp|#include \"elemcore/tree/Element.h\"|calcbase/numerics/Up.cpp"
    "a relative include leaves the library upwards|calcbase/numerics/Up.cpp|#include \"../../elemcore/tree/Element.h\"|calcbase/numerics/Up.cpp"
    "a relative include reaches a higher folder|elemcore/tree/Up.cpp|#include \"../data/Func.h\"|elemcore/tree/Up.cpp"
    "platform core includes automation|platform/core/Up.h|#include \"platform/automation/Disp.h\"|platform/core/Up.h"
    "folders of one rank use each other|elemcore/solvers/Up.cpp|#include \"elemcore/proxies/Proxy.h\"|elemcore/solvers/Up.cpp"
    "Qt header in quotes|elemcore/data/Up.cpp|#include \"QWidget\"|elemcore/data/Up.cpp"
    "Qt header with its module|elemcore/data/Up.cpp|#include <QtWidgets/QWidget>|elemcore/data/Up.cpp"
    "Qt header in lower case|elemcore/data/Up.cpp|#include <qwidget.h>|elemcore/data/Up.cpp"
    "Qt module header|elemcore/data/Up.cpp|#  include <QtCore>|elemcore/data/Up.cpp"
    "Qt class header|platform/core/Up.cpp|#include <QString>|platform/core/Up.cpp"
    "Qt in a server|servers/spreadsheet/Up.cpp|#include <QApplication>|servers/spreadsheet/Up.cpp"
    "the checker includes a server|checker/host/Up.cpp|#include \"servers/host/Host.h\"|checker/host/Up.cpp"
    "a server includes the checker|servers/host/Up.cpp|#include \"checker/host/Driver.h\"|servers/host/Up.cpp"
    "a server includes another server|servers/host/Up.cpp|#include \"servers/spreadsheet/Sheet.h\"|servers/host/Up.cpp"
    "a checker client includes the core|checker/host/Up.cpp|#include \"checker/core/Core.h\"|checker/host/Up.cpp"
    "library code includes test support|elemcore/data/Up.cpp|#include \"elemcore/testsupport/Fixtures.h\"|elemcore/data/Up.cpp"
    "a test includes a higher folder|elemcore/tree/tests/UpTest.cpp|#include \"elemcore/data/Func.h\"|elemcore/tree/tests/UpTest.cpp"
    "a root header includes a folder|elemcore/Up.h|#include \"elemcore/data/Func.h\"|elemcore/Up.h"
    "a folder outside the order|elemcore/widgets/W.cpp|// anything|elemcore/widgets")
set(link_cases
    "the data core links Qt|elemcore|elemcore|@calcbase|@platform|Qt6::Widgets|elemcore (elemcore) links Qt"
    "the data core links a Qt library file|elemcore|elemcore|@calcbase|/usr/lib/x86_64-linux-gnu/libQt6Core.so|elemcore (elemcore) links Qt"
    "a lower library links a higher one|calcbase|calcbase|@platform|@elemcore|calcbase (calcbase) links elemcore"
    "the data core links window code|elemcore|elemcore|@calcbase|@elemcore_views|elemcore (elemcore) links window code"
    "a checker client links a server|checker_host|checker/host|@elemcore|@vibrix-host|checker_host (checker/host) links vibrix-host"
    "a checker client links the core above it|checker_host|checker/host|@elemcore|@checker_core|checker_host (checker/host) links checker_core: checker/core is not below checker/host"
    "a library's own target links a folder's|elemcore|elemcore|@calcbase|@platform|@elemcore_tool|elemcore (elemcore) links elemcore_tool: the library's own target"
    "library code links test code|elemcore_tool|elemcore/tool|@elemcore|@elemcore_tool_tests|elemcore_tool (elemcore/tool) links test code")

function(write_fixture root)
    file(REMOVE_RECURSE "${root}")
    foreach(entry IN LISTS clean_files)
        string(REPLACE "~" ";" parts "${entry}")
        list(POP_FRONT parts path)
        list(JOIN parts "\n" text)
        file(WRITE "${root}/${path}" "${text}\n")
    endforeach()
endfunction()

function(run_check root links out_status out_text)
    list(JOIN links "\n" manifest)
    file(WRITE "${root}/links.txt" "${manifest}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DLINKS=${root}/links.txt -P ${check}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${out_status} ${status} PARENT_SCOPE)
    set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

set(errors "")
set(root "${WORK}/tree")

write_fixture("${root}")
run_check("${root}" "${clean_links}" status text)
if(NOT status EQUAL 0)
    list(APPEND errors "the clean fixture fails:\n${text}")
endif()

foreach(c IN LISTS include_cases)
    string(REPLACE "|" ";" fields "${c}")
    list(GET fields 0 name)
    list(GET fields 1 path)
    list(GET fields 2 line)
    list(GET fields 3 expected)
    write_fixture("${root}")
    file(WRITE "${root}/${path}" "${line}\n")
    run_check("${root}" "${clean_links}" status text)
    if(status EQUAL 0)
        list(APPEND errors "not caught: ${name}")
    elseif(NOT text MATCHES "Layering violations" OR text MATCHES "not set" OR NOT text MATCHES "${expected}")
        list(APPEND errors "${name}: the report does not name ${expected}:\n${text}")
    endif()
endforeach()

foreach(c IN LISTS link_cases)
    string(REPLACE "|" ";" fields "${c}")
    list(GET fields 0 name)
    list(GET fields 1 target)
    list(POP_BACK fields expected)
    list(POP_FRONT fields)
    list(JOIN fields "|" planted)
    set(links "")
    foreach(line IN LISTS clean_links)
        if(line MATCHES "^${target}\\|")
            set(line "${planted}")
        endif()
        list(APPEND links "${line}")
    endforeach()
    write_fixture("${root}")
    run_check("${root}" "${links}" status text)
    string(REPLACE "(" "\\(" pattern "${expected}")
    string(REPLACE ")" "\\)" pattern "${pattern}")
    if(status EQUAL 0)
        list(APPEND errors "not caught: ${name}")
    elseif(NOT text MATCHES "${pattern}")
        list(APPEND errors "${name}: the report does not say '${expected}':\n${text}")
    endif()
endforeach()

# The configure step of a tiny project collects its link lines through
# trov_check_link_layers: a window target may link Qt, the data core not,
# however the link line is spelled.
function(configure_project name body out_status out_text)
    set(dir "${WORK}/project-${name}")
    file(REMOVE_RECURSE "${dir}")
    file(WRITE "${dir}/elemcore/tree/Element.cpp" "int element() { return 1; }\n")
    file(WRITE "${dir}/elemcore/views/View.cpp" "int view() { return 2; }\n")
    file(WRITE "${dir}/CMakeLists.txt"
         "cmake_minimum_required(VERSION 3.25)\n"
         "project(LayeringFixture LANGUAGES CXX)\n"
         "list(APPEND CMAKE_MODULE_PATH ${cmake_dir})\n"
         "add_library(Qt6::Widgets INTERFACE IMPORTED)\n"
         "add_library(elemcore SHARED elemcore/tree/Element.cpp)\n"
         "add_library(trov::elemcore ALIAS elemcore)\n"
         "add_library(elemcore_views SHARED elemcore/views/View.cpp)\n"
         "target_link_libraries(elemcore_views PRIVATE trov::elemcore $<LINK_ONLY:Qt6::Widgets>)\n"
         "${body}\n"
         "include(LayerRules)\n"
         "trov_check_link_layers(\${PROJECT_BINARY_DIR}/layering-links.txt)\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${out_status} ${status} PARENT_SCOPE)
    set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

configure_project(clean "" status text)
if(NOT status EQUAL 0)
    list(APPEND errors "the clean project does not configure:\n${text}")
endif()
configure_project(qt "target_link_libraries(elemcore PRIVATE Qt6::Widgets)" status text)
if(status EQUAL 0)
    list(APPEND errors "not caught at configure time: target_link_libraries(elemcore PRIVATE Qt6::Widgets)")
elseif(NOT text MATCHES "elemcore \\(elemcore[^)]*\\) links Qt: Qt6::Widgets")
    list(APPEND errors "configure-time report does not name elemcore:\n${text}")
endif()
configure_project(views "target_link_libraries(elemcore PUBLIC $<BUILD_INTERFACE:elemcore_views>)" status text)
if(status EQUAL 0)
    list(APPEND errors "not caught at configure time: elemcore linking elemcore_views")
endif()

if(errors)
    list(JOIN errors "\n" text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "layering check: the clean fixture passes and every planted violation fails")
