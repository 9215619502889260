// The factories of the medium type table (table/MediumTypeTable.h), one per
// reader class. A reader's factory lives beside the reader, in readers/ or in
// readers/media/; only the table calls them.
#pragma once

#include <new>

#include "module/readers/MediumReader.h"
#include "module/readerstream/ReaderStatus.h"

// A new T on the heap; short memory is thrown as READER_E_SYSTEM.
template <class T> CMediumReader* NewMediumReader() {
    try {
        return new T;
    } catch (const std::bad_alloc&) {
        throw READER_E_SYSTEM;
    }
}

CMediumReader* CreatePlainReader();
CMediumReader* CreateJpegReader();
CMediumReader* CreateTiffReader();
CMediumReader* CreateKrwReader();
CMediumReader* CreateBmpReader();
CMediumReader* CreateAviReader();
CMediumReader* CreateMpegReader();
CMediumReader* CreateAsfReader();
CMediumReader* CreateAudioReader();
