# The JPEG builder encodes and decodes with the reference codec.
pkg_check_modules(QVLT_LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(qvlt_test_support PUBLIC PkgConfig::QVLT_LIBJPEG)
