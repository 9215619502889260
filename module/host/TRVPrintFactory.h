// The host's print class; it has no data and one virtual function.
#pragma once

class CTRVPrintFactory {
public:
    CTRVPrintFactory() = default;
    // Carried by the large view module (libQVLTLargeView), which exports them.
    CTRVPrintFactory(const CTRVPrintFactory& other);
    CTRVPrintFactory& operator=(const CTRVPrintFactory& other);
    virtual ~CTRVPrintFactory();
};
