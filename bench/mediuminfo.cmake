# GetMediumInfo on a camera JPEG beside a metadata library plus the reference
# codec decoding the Exif thumbnail.
if(TARGET qvlt_test_support AND TARGET qvlt_readers_table)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BENCH_EXIV2 IMPORTED_TARGET exiv2)
    pkg_check_modules(BENCH_TURBOJPEG IMPORTED_TARGET libturbojpeg)
    if(BENCH_EXIV2_FOUND AND BENCH_TURBOJPEG_FOUND)
        qvlt_add_bench(NAME mediuminfo SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediumInfoBench.cpp
            LIBS qvlt_readers_table qvlt_test_support PkgConfig::BENCH_EXIV2 PkgConfig::BENCH_TURBOJPEG)
        if(TARGET bench_mediuminfo)
            # exiv2 0.27 still hands out std::auto_ptr.
            target_compile_options(bench_mediuminfo PRIVATE -Wno-deprecated-declarations)
        endif()
    endif()
endif()
