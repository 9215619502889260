// The medium type table, which picks a reader by file name extension, and
// GetMediumInfo, the one call that reads a medium's information record through
// it. Above every reader, so that the photo, movie and sound readers need not
// know each other.
#pragma once

#include <windows.h>

#include <string>

#include "module/readers/MediumReader.h"

// Creates a new reader on the heap; throws -1 when memory is short.
using MediumReaderFactory = CMediumReader* (*)();

// One row of the medium type table: extension names ended by an empty
// string, and the factory of the row's reader. The table ends with a row
// whose list is null.
struct MediumTypeRow {
    const char* const* pExtensions;
    MediumReaderFactory pfnCreate;
};

extern const MediumTypeRow g_MediumTypeTable[];

// The medium type of a file by its extension (the table's row number), or -1
// for no extension, a directory or an unknown extension. "qbm" gives 3.
int GetMediumType(const std::string& path);

// What GetMediumInfo met on the way, for tools that explain a failure.
struct MediumInfoDetail {
    int nType = -1;       // the medium type; -1 when none matched
    bool bThrown = false; // the reader threw
    int nThrown = 0;      // what it threw
    int nOrientation = 0; // the reader's GetOrientation; 0 when not reached
};

// Fills `info` for one medium; 0 on success, -1 when no reader matches or the
// reader failed (then `info` is left as it was). `pDetail` may be null.
int GetMediumInfo(const std::string& path, MediumInfo& info, MediumInfoDetail* pDetail = nullptr);

// Parses an Exif date "YYYY:MM:DD HH:MM:SS" (digits only, no range check).
// False, leaving `time` as it was, when the text does not match exactly.
bool ParseExifDateTime(const char* text, size_t length, SYSTEMTIME& time);
