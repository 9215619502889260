/*
 * Supplies the answers a format reader inherits for operations it does not override: no work,
 * zero, an upright orientation or an empty slot, with the thumbnail as the one operation that
 * throws.
 */
#include "module/readers/MediumReader.h"

#include "module/readers/MediumReaderFactories.h"
#include "module/readerstream/ReaderStatus.h"

void CMediumReader::LoadPicture(std::string, CDibBuffer&) {}

void CMediumReader::LoadThumbnail(std::string, CDibBuffer&) {
    throw READER_NOTHING;
}

int CMediumReader::ReadTags(std::string, CExifTagStore&) {
    return 0;
}

int CMediumReader::ReadInfo(std::string, MediumInfo&, CExifTagStore*) {
    return 0;
}

int CMediumReader::Reserved(std::string, void*) {
    return 0;
}

void CMediumReader::OpenEmbedded(std::string, int, std::shared_ptr<CMediumReader>& slot) {
    slot.reset();
}

int CMediumReader::GetOrientation(std::string) {
    return 1;
}

int CMediumReader::GetThumbnailOrientation(std::string) {
    return 1;
}

// CMediumReader has no pure virtual functions, so it can be created as a reader itself.
CMediumReader* CreatePlainReader() {
    return NewMediumReader<CMediumReader>();
}
