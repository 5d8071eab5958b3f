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

# trov_add_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# A shared library with hidden visibility; its API macro (for example
# PLATFORM_API) is defined by <name>_EXPORTS while the library itself builds.
# Headers are included from the repository root: "platform/core/CString.h".
function(trov_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    add_library(trov::${name} ALIAS ${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    trov_apply_warnings(${name})
    install(TARGETS ${name} LIBRARY DESTINATION lib)
endfunction()

# trov_add_test(<name> SOURCES ... DEPENDS ... [DATA_DIR dir])
# One GoogleTest program, its cases registered with CTest one by one.
# TROV_TEST_DATA_DIR names its golden files (default: tests/data of the
# calling folder).
function(trov_add_test name)
    if(NOT TROV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "DATA_DIR" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_DATA_DIR)
        set(ARG_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        TROV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TROV_TEST_DATA_DIR="${ARG_DATA_DIR}")
    trov_apply_warnings(${name})
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()
