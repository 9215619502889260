# The bitmap resources of the MFC layer.
qvlt_add_fuzzer(NAME packed_dib SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackedDibFuzz.cpp
    LIBS qvlt_platform)
