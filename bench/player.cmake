# The embedded player on a 1080p movie beside gst-play-1.0 (Debian
# gstreamer1.0-plugins-base-apps, in deps/player-perf.txt): time to the first
# frame and CPU per second of playback, each as its own process.
if(TARGET qvlt_player)
    qvlt_add_bench(NAME player SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayerBench.cpp LIBS qvlt_player)
    if(TARGET bench_player AND TARGET QVLTRes)
        add_dependencies(bench_player QVLTRes)
    endif()
endif()
