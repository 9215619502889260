pkg_check_modules(BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
qvlt_add_bench(NAME host_scan SOURCES ${PROJECT_SOURCE_DIR}/bench/HostScanBench.cpp
    LIBS QVLTMediumManager QVLTConfig qvlt_platform PkgConfig::BENCH_TURBOJPEG)

qvlt_add_bench(NAME library_scale SOURCES ${PROJECT_SOURCE_DIR}/bench/LibraryScaleBench.cpp
    LIBS QVLTMediumManager QVLTConfig qvlt_platform PkgConfig::BENCH_TURBOJPEG)
if(TARGET bench_library_scale)
    add_dependencies(bench_library_scale qvlt-catalog largeview)
endif()
