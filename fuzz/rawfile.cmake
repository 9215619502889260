qvlt_add_fuzzer(NAME rawfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/rawfile.cpp LIBS qvlt_rawfile)
