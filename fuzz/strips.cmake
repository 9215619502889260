qvlt_add_fuzzer(NAME strips SOURCES ${CMAKE_CURRENT_LIST_DIR}/strips.cpp LIBS qvlt_imaging)
