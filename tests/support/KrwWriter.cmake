#The KRW writer compresses its preview with libturbojpeg.
pkg_check_modules(KRW_WRITER_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
    target_link_libraries(qvlt_test_support PUBLIC PkgConfig::KRW_WRITER_TURBOJPEG)
