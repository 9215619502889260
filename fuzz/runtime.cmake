qvlt_add_fuzzer(NAME text_convert SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_convert.cpp LIBS qvlt_runtime)
