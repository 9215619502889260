qvlt_add_fuzzer(NAME bitmap_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bitmap_image.cpp LIBS qvlt_toolkit)
