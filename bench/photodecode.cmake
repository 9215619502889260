# A whole JPEG decoded to blue-green-red pixels beside the reference codec's
# tjDecompress2; bench/compare_decode.sh runs it side by side.
if(TARGET qvlt_test_support AND TARGET qvlt_readers)
    pkg_check_modules(BENCH_PHOTO_TURBOJPEG IMPORTED_TARGET libturbojpeg)
    if(BENCH_PHOTO_TURBOJPEG_FOUND)
        qvlt_add_bench(NAME photo_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/PhotoDecodeBench.cpp
            LIBS qvlt_readers qvlt_test_support PkgConfig::BENCH_PHOTO_TURBOJPEG)
    endif()
endif()
