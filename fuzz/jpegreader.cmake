qvlt_add_fuzzer(NAME jpegreader SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpegreader.cpp LIBS qvlt_readers)
