# Baseline JPEG decode beside the reference codec (libjpeg API, accurate IDCT).
if(TARGET qvlt_test_support)
    qvlt_add_bench(NAME jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/JpegDecodeBench.cpp
        LIBS qvlt_jpeg qvlt_test_support)
endif()
