/*
 * Defines the print factory's destructor out of line, with default behaviour.
 */
#include "module/host/TRVPrintFactory.h"

CTRVPrintFactory::~CTRVPrintFactory() = default;
