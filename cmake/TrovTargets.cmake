# The boilerplate every library and test of the project shares, written once.

function(trov_apply_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(TROV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(TROV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

include(GenerateExportHeader)
include(CMakePackageConfigHelpers)

# trov_add_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# A shared library with hidden visibility and its alias trov::<name>. Its API
# macro (for example PLATFORM_API for platform) comes from the generated
# <name>/<name>_export.h, which <name>/Export.h includes. Headers are included
# from the repository root: "platform/core/CString.h".
#
# Installed with its headers (tests, benchmarks and programs left out) and a
# CMake package <name> in lib/cmake/<name>, so that another program finds it
# with find_package(<name>) and links trov::<name>; the packages of the
# trov:: libraries in DEPENDS are found with it. All of this is the install
# component "libraries".
function(trov_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    add_library(trov::${name} ALIAS ${name})
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${name})
    string(TOUPPER ${name} upper)
    set(generated ${PROJECT_BINARY_DIR}/include)
    generate_export_header(${name} EXPORT_MACRO_NAME ${upper}_API
                           EXPORT_FILE_NAME ${generated}/${name}/${name}_export.h)
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<BUILD_INTERFACE:${generated}>
        $<INSTALL_INTERFACE:include>)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    trov_apply_warnings(${name})

    install(TARGETS ${name} EXPORT ${name}Targets
            LIBRARY DESTINATION lib COMPONENT libraries
            INCLUDES DESTINATION include)
    install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ DESTINATION include/${name}
            COMPONENT libraries FILES_MATCHING PATTERN "*.h"
            PATTERN tests EXCLUDE PATTERN testsupport EXCLUDE PATTERN bench EXCLUDE
            PATTERN tool EXCLUDE PATTERN qt EXCLUDE PATTERN views EXCLUDE)
    install(FILES ${generated}/${name}/${name}_export.h DESTINATION include/${name}
            COMPONENT libraries)

    set(package_dependencies "")
    foreach(dep IN LISTS ARG_DEPENDS)
        if(dep MATCHES "^trov::(.+)$")
            list(APPEND package_dependencies ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(package_dir ${PROJECT_BINARY_DIR}/package/${name})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TrovPackageConfig.cmake.in
                                  ${package_dir}/${name}Config.cmake
                                  INSTALL_DESTINATION lib/cmake/${name})
    write_basic_package_version_file(${package_dir}/${name}ConfigVersion.cmake
                                     COMPATIBILITY SameMinorVersion)
    install(EXPORT ${name}Targets NAMESPACE trov:: DESTINATION lib/cmake/${name}
            COMPONENT libraries)
    install(FILES ${package_dir}/${name}Config.cmake ${package_dir}/${name}ConfigVersion.cmake
            DESTINATION lib/cmake/${name} COMPONENT libraries)
endfunction()

# trov_add_test(<name> [QT] SOURCES ... DEPENDS ... [DATA_DIR dir])
# One GoogleTest program, its cases registered with CTest one by one.
# TROV_TEST_DATA_DIR names its golden files (default: tests/data of the
# calling folder). QT: a window test; its main creates a QApplication on the
# offscreen platform (unless QT_QPA_PLATFORM names another), so that it runs
# without a display.
function(trov_add_test name)
    if(NOT TROV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "QT" "DATA_DIR" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_DATA_DIR)
        set(ARG_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
    endif()
    if(ARG_QT)
        # One main for every window test, built once as test code of
        # platform/qt, so that each test program stays in its own folder.
        if(NOT TARGET trov_qt_test_main)
            add_library(trov_qt_test_main STATIC EXCLUDE_FROM_ALL
                        ${PROJECT_SOURCE_DIR}/platform/qt/tests/QtTestMain.cpp)
            target_link_libraries(trov_qt_test_main PUBLIC Qt6::Widgets GTest::gtest
                                                            trov::platform_qt)
            trov_apply_warnings(trov_qt_test_main)
        endif()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} trov_qt_test_main Qt6::Widgets
                              GTest::gtest GTest::gmock)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock
                              GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        TROV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TROV_TEST_DATA_DIR="${ARG_DATA_DIR}")
    trov_apply_warnings(${name})
    include(GoogleTest)
    # The system's own (Japanese) texts unless a test asks for another
    # language itself. A CTest name is the test's own name: a parameter's
    # printed value would add its bytes (or, after a name generator, the
    # whole "# GetParam() = ..." comment) to the name.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8"
                                    ENVIRONMENT_MODIFICATION "TROV_LANG=set:ja")
endfunction()
