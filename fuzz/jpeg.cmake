qvlt_add_fuzzer(NAME jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg.cpp LIBS qvlt_jpeg)
