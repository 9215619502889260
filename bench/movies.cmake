# Medium information of a movie and a sound beside a bare libavformat probe.
pkg_check_modules(QVLT_BENCH_AVFORMAT REQUIRED IMPORTED_TARGET libavformat libavutil)
qvlt_add_bench(NAME movies SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieInfoBench.cpp
    LIBS qvlt_readers_table PkgConfig::QVLT_BENCH_AVFORMAT)
