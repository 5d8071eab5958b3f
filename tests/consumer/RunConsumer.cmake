# Installs the libraries of the build tree BUILD into a fresh prefix under
# WORK, configures and builds the consumer project SOURCE against that prefix
# alone, and runs it.
#   cmake -DBUILD=... -DWORK=... -DSOURCE=... -DGENERATOR=... -DCXX=...
#         [-DSANITIZE=ON] -P RunConsumer.cmake
foreach(var BUILD WORK SOURCE GENERATOR CXX)
    if(NOT ${var})
        message(FATAL_ERROR "RunConsumer.cmake: ${var} is not set")
    endif()
endforeach()

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "consumer: ${what} failed (${status}):\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
run("install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" --component libraries)
foreach(expected lib/cmake/elemcore/elemcoreConfig.cmake include/elemcore/elemcore_export.h
                 include/platform/core/CString.h)
    if(NOT EXISTS "${prefix}/${expected}")
        message(FATAL_ERROR "consumer: the install tree lacks ${expected}")
    endif()
endforeach()
file(GLOB_RECURSE stray "${prefix}/include/*Test.cpp" "${prefix}/include/*/testsupport/*")
if(stray)
    message(FATAL_ERROR "consumer: test code was installed: ${stray}")
endif()

set(flags "")
if(SANITIZE)
    set(flags -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
              -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
run("configure" ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    ${flags})
run("build" ${CMAKE_COMMAND} --build "${WORK}/build")
run("run" "${WORK}/build/elemcore_consumer")
message(STATUS "consumer: ${last_output}")
if(NOT last_output MATCHES "^child 7, copied children 1, bands [0-9]+ from 100")
    message(FATAL_ERROR "consumer: unexpected output: ${last_output}")
endif()
