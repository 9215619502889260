// Window settings of the host that the large view reads.
#pragma once

#include "afx/afxtypes.h"

class CTRVWindowSetting {
public:
    static CTRVWindowSetting* GetInstance();
    // Bounding size of a medium's thumbnail (CQDRDataItem::LoadImageA).
    CSize GetThumbnailSize();

private:
    CTRVWindowSetting() = default;
};
