# Readers of TIFF/Exif structures and the Exif tag store.
qvlt_add_fuzzer(NAME tiff_structure SOURCES ${CMAKE_CURRENT_LIST_DIR}/TiffStructureFuzz.cpp
    LIBS qvlt_exif)
qvlt_add_fuzzer(NAME exif_tag_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExifTagStoreFuzz.cpp
    LIBS qvlt_exif)
