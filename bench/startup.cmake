# Whole-process start-up of mediuminfo beside exiv2 -pa (Debian exiv2, in
# deps/mediuminfo-perf.txt) on one sample photo.
if(TARGET mediuminfo)
    qvlt_add_bench(NAME startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp LIBS)
    if(TARGET bench_startup)
        add_dependencies(bench_startup mediuminfo)
    endif()
endif()
