# The maker blocks of AVI and MPEG files and their bare directories.
qvlt_add_fuzzer(NAME movies SOURCES ${CMAKE_CURRENT_LIST_DIR}/movies.cpp
    LIBS qvlt_readers_media)
