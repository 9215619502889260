// Window settings of the host that the large view reads.
#pragma once

#include <atltypes.h>

class CTRVWindowSetting {
public:
    static CTRVWindowSetting* GetInstance();
    // Bounding size of a medium's thumbnail (CQDRDataItem::LoadImageA).
    CSize GetThumbnailSize();

private:
    CTRVWindowSetting() = default;
};
