# Build helpers shared by every folder of the project.

# Adds each immediate subfolder that has a CMakeLists.txt: the ones named first,
# in that order, then the rest alphabetically. Folders appear as work lands, so
# a parent never has to list a child that does not exist yet.
function(qvlt_add_subdirectories)
    set(done "")
    foreach(name IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/CMakeLists.txt)
            add_subdirectory(${name})
            list(APPEND done ${name})
        endif()
    endforeach()
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(name IN LISTS children)
        if(NOT name IN_LIST done AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/CMakeLists.txt)
            add_subdirectory(${name})
        endif()
    endforeach()
endfunction()

# qvlt_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...]
#               [TIMEOUT seconds] [LABELS label ...])
# One GoogleTest program; every TEST becomes its own ctest entry.
function(qvlt_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    if(TARGET qvlt_test_support)
        target_link_libraries(${T_NAME} PRIVATE qvlt_test_support)
    endif()
    target_compile_definitions(${T_NAME} PRIVATE
        QVLT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QVLT_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Extra variables reach the tests through `cmake -E env`: a list-valued
    # ENVIRONMENT property does not survive test discovery.
    if(T_ENV)
        set_target_properties(${T_NAME} PROPERTIES
            CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${T_ENV}")
    endif()
    set(extra)
    if(T_TIMEOUT)
        list(APPEND extra TIMEOUT ${T_TIMEOUT})
    endif()
    if(T_LABELS)
        list(APPEND extra LABELS ${T_LABELS})
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_TYPES NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT QVLT_TEST=1 ${extra})
endfunction()

# qvlt_add_fuzzer(NAME name SOURCES entry.cpp ... LIBS lib ...)
# With QVLT_FUZZ: a libFuzzer program fuzz_<name>. Always: a regression test
# that feeds every file of fuzz/corpus/<name> through the same entry point.
function(qvlt_add_fuzzer)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(QVLT_FUZZ)
        add_executable(fuzz_${F_NAME} ${F_SOURCES})
        target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
        target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(fuzz_regress_${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/RegressionMain.cpp)
        target_link_libraries(fuzz_regress_${F_NAME} PRIVATE ${F_LIBS})
        add_test(NAME fuzz_regress_${F_NAME}
            COMMAND fuzz_regress_${F_NAME} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
        set_tests_properties(fuzz_regress_${F_NAME} PROPERTIES ENVIRONMENT "QVLT_TEST=1")
    endif()
endfunction()

# qvlt_add_bench(NAME name SOURCES a.cpp ... LIBS lib ...)
function(qvlt_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(QVLT_FUZZ)
        return()
    endif()
    find_package(benchmark REQUIRED)
    # Without QVLT_BENCH the program is still declared, so that fragments can
    # add to it, but only built when asked for by name.
    set(exclude "")
    if(NOT QVLT_BENCH)
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    add_executable(bench_${B_NAME} ${exclude} ${B_SOURCES})
    target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
    target_compile_definitions(bench_${B_NAME} PRIVATE QVLT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# qvlt_module(name [DEPENDS qvlt_x ...] [LIBS lib ...])
# The static library qvlt_<name> from every .cpp of the calling folder (not of
# its subfolders). A folder without sources yet gives an interface library,
# so its dependants link already.
function(qvlt_module name)
    cmake_parse_arguments(M "" "" "DEPENDS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(sources)
        add_library(qvlt_${name} STATIC ${sources})
        target_link_libraries(qvlt_${name} PUBLIC ${M_DEPENDS} ${M_LIBS} qvlt_platform)
    else()
        add_library(qvlt_${name} INTERFACE)
        target_link_libraries(qvlt_${name} INTERFACE ${M_DEPENDS} ${M_LIBS} qvlt_platform)
    endif()
    qvlt_record_module(qvlt_${name})
endfunction()

# qvlt_test_folder(name LIBS lib ... [ENV VAR=value ...])
# One test program <name>_tests from every *Test.cpp of the calling folder; its
# tests carry the label <name>, so that one folder's suite can be run alone.
function(qvlt_test_folder name)
    cmake_parse_arguments(T "" "" "LIBS;ENV" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    if(sources)
        qvlt_add_test(NAME ${name}_tests SOURCES ${sources} LIBS ${T_LIBS} ENV ${T_ENV}
            LABELS ${name})
    endif()
endfunction()

# The libraries qvlt_module made, and the folder each one owns.
function(qvlt_record_module target)
    set_property(GLOBAL APPEND PROPERTY QVLT_MODULE_LIBRARIES ${target})
    set_property(GLOBAL PROPERTY QVLT_MODULE_FOLDER_${target} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# The targets `target` links directly, generator expressions of LINK_ONLY
# unwrapped, anything else that is not a target left out.
function(qvlt_linked_targets target out)
    get_target_property(type ${target} TYPE)
    set(items)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND items ${direct})
        endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
        list(APPEND items ${interface})
    endif()
    set(result)
    foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT item MATCHES "\\$<" AND TARGET ${item})
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                set(item ${aliased})
            endif()
            list(APPEND result ${item})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES result)
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Depth-first walk; a target met again while it is still on the path closes a
# cycle, which ends the configuration with the cycle spelt out.
function(qvlt_walk_links target path)
    get_property(state GLOBAL PROPERTY QVLT_LINK_STATE_${target})
    if(state STREQUAL "done")
        return()
    endif()
    if(state STREQUAL "open")
        list(FIND path ${target} at)
        list(SUBLIST path ${at} -1 cycle)
        list(APPEND cycle ${target})
        list(JOIN cycle " -> " text)
        message(FATAL_ERROR "The module's libraries link in a cycle: ${text}")
    endif()
    set_property(GLOBAL PROPERTY QVLT_LINK_STATE_${target} open)
    list(APPEND path ${target})
    qvlt_linked_targets(${target} linked)
    set(closure ${linked})
    foreach(next IN LISTS linked)
        qvlt_walk_links(${next} "${path}")
        get_property(below GLOBAL PROPERTY QVLT_LINK_CLOSURE_${next})
        list(APPEND closure ${below})
    endforeach()
    list(REMOVE_DUPLICATES closure)
    set_property(GLOBAL PROPERTY QVLT_LINK_CLOSURE_${target} ${closure})
    set_property(GLOBAL PROPERTY QVLT_LINK_STATE_${target} done)
endfunction()

# Keeps the module's static libraries a layered graph: their links must have no
# cycle (checked here, since links change only with a configuration), and a
# file of one library may include a header of another module folder only when
# the library links that folder's library, directly or through others
# (checked here and by the ctest module_includes, since includes change
# without one). Runs once every folder has declared its links.
function(qvlt_check_module_graph)
    get_property(modules GLOBAL PROPERTY QVLT_MODULE_LIBRARIES)
    foreach(target IN LISTS modules)
        qvlt_walk_links(${target} "")
    endforeach()
    set(graph "set(QVLT_GRAPH_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\n")
    string(APPEND graph "set(QVLT_GRAPH_LIBRARIES \"${modules}\")\n")
    foreach(target IN LISTS modules)
        get_property(folder GLOBAL PROPERTY QVLT_MODULE_FOLDER_${target})
        get_property(closure GLOBAL PROPERTY QVLT_LINK_CLOSURE_${target})
        list(FILTER closure INCLUDE REGEX "^qvlt_")
        string(APPEND graph "set(QVLT_GRAPH_FOLDER_${target} \"${folder}\")\n")
        string(APPEND graph "set(QVLT_GRAPH_CLOSURE_${target} \"${closure}\")\n")
    endforeach()
    set(file ${PROJECT_BINARY_DIR}/ModuleGraph.cmake)
    file(CONFIGURE OUTPUT ${file} CONTENT "${graph}" @ONLY)
    include(${PROJECT_SOURCE_DIR}/cmake/ModuleIncludes.cmake)
    qvlt_check_module_includes(${file})
    add_test(NAME module_includes COMMAND ${CMAKE_COMMAND} -DQVLT_GRAPH=${file}
        -P ${PROJECT_SOURCE_DIR}/cmake/ModuleIncludes.cmake)
endfunction()
