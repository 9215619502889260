qvlt_add_fuzzer(NAME picturefile SOURCES ${CMAKE_CURRENT_LIST_DIR}/picturefile.cpp
    LIBS qvlt_picturefile qvlt_imaging)
qvlt_add_fuzzer(NAME scaleregion SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaleregion.cpp
    LIBS qvlt_imaging)
