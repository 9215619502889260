// Readers not built yet read as the plain reader: a successful call with an
// empty record. A reader that lands removes its line here and defines its
// factory beside its class.
#include "module/readers/MediumReaderFactories.h"

CMediumReader* CreateKrwReader() {
    return NewMediumReader<CMediumReader>();
}
