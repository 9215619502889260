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
    add_executable(bench_${B_NAME} ${B_SOURCES})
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
