qvlt_add_bench(NAME scaling SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaling_bench.cpp LIBS qvlt_imaging)
