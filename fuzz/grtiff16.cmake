qvlt_add_fuzzer(NAME grtiff16 SOURCES ${CMAKE_CURRENT_LIST_DIR}/grtiff16.cpp LIBS GRTIFF16)
