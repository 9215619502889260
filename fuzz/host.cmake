qvlt_add_fuzzer(NAME host_picture SOURCES ${CMAKE_CURRENT_LIST_DIR}/HostPictureFuzz.cpp
    LIBS QVLTAdjust qvlt_platform)
