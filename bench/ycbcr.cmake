# YCbCr to RGB conversion of decoded pictures beside the reference codec's.
if(TARGET qvlt_imaging)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BENCH_YCBCR_TURBOJPEG IMPORTED_TARGET libturbojpeg)
    if(BENCH_YCBCR_TURBOJPEG_FOUND)
        qvlt_add_bench(NAME ycbcr SOURCES ${CMAKE_CURRENT_LIST_DIR}/YCbCrConvertBench.cpp
            LIBS qvlt_imaging PkgConfig::BENCH_YCBCR_TURBOJPEG)
    endif()
endif()
