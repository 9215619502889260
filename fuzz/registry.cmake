# The registry file parser and the code page converters.
qvlt_add_fuzzer(NAME registry_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegistryFileFuzz.cpp
    LIBS qvlt_platform)
qvlt_add_fuzzer(NAME code_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodePageFuzz.cpp
    LIBS qvlt_platform)
