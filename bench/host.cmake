pkg_check_modules(BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
qvlt_add_bench(NAME host_scan SOURCES ${PROJECT_SOURCE_DIR}/bench/HostScanBench.cpp
    LIBS QVLTMediumManager QVLTConfig qvlt_platform PkgConfig::BENCH_TURBOJPEG)
