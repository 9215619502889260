# The large view on a 24-megapixel JPEG beside Debian's feh (first pixels,
# next photo and memory, both under one Xvfb) and Pillow (a pan step at zoom
# 5); the peers are in deps/speed.txt.
if(TARGET QVLTLargeView AND TARGET largeview)
    pkg_check_modules(BENCH_LV_TURBOJPEG IMPORTED_TARGET libturbojpeg)
    pkg_check_modules(BENCH_LV_X11 IMPORTED_TARGET x11)
    if(BENCH_LV_TURBOJPEG_FOUND AND BENCH_LV_X11_FOUND)
        qvlt_add_bench(NAME largeview SOURCES ${CMAKE_CURRENT_LIST_DIR}/LargeViewBench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/XScreenProbe.cpp
            LIBS QVLTLargeView PkgConfig::BENCH_LV_TURBOJPEG PkgConfig::BENCH_LV_X11)
        target_include_directories(bench_largeview PRIVATE ${PROJECT_SOURCE_DIR})
        add_dependencies(bench_largeview largeview)
    endif()
endif()
