// Readers not built yet read as the plain reader: a successful call with an
// empty record. A reader that lands removes its line here and defines its
// factory beside its class.
#include "module/readers/MediumReaderFactories.h"

CMediumReader* CreateTiffReader() {
    return NewMediumReader<CMediumReader>();
}

CMediumReader* CreateKrwReader() {
    return NewMediumReader<CMediumReader>();
}

CMediumReader* CreateAviReader() {
    return NewMediumReader<CMediumReader>();
}

CMediumReader* CreateMpegReader() {
    return NewMediumReader<CMediumReader>();
}

CMediumReader* CreateAsfReader() {
    return NewMediumReader<CMediumReader>();
}

CMediumReader* CreateAudioReader() {
    return NewMediumReader<CMediumReader>();
}
