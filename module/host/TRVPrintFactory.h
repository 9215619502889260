// The host's print class; it has no data and one virtual function.
#pragma once

class CTRVPrintFactory {
public:
    CTRVPrintFactory() = default;
    virtual ~CTRVPrintFactory();
};
