# The theme's bitmap files.
qvlt_add_fuzzer(NAME theme_bitmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThemeBitmapFuzz.cpp
    LIBS QVLTTheme qvlt_platform)
