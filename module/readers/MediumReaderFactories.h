// How a reader's factory makes its reader. Each reader declares its factory
// beside its class; the medium type table (table/MediumTypeTable.h) holds them.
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
