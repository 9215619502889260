// The members of the host's CTRVPrintFactory that the module carries: its
// copy constructor and copy assignment. The class's virtual table is emitted
// with its destructor, in QVLTPrint, and this module refers to it there.
#include "module/host/TRVPrintFactory.h"

CTRVPrintFactory::CTRVPrintFactory(const CTRVPrintFactory&) {}

CTRVPrintFactory& CTRVPrintFactory::operator=(const CTRVPrintFactory&) {
    return *this;
}
