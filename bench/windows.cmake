qvlt_add_bench(NAME windows SOURCES ${PROJECT_SOURCE_DIR}/bench/WindowsPresentBench.cpp
    LIBS qvlt_toolkit qvlt_platform)
