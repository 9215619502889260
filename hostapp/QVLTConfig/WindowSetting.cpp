#include "module/host/TRVWindowSetting.h"

CTRVWindowSetting* CTRVWindowSetting::GetInstance() {
    static CTRVWindowSetting instance;
    return &instance;
}

// The thumbnail grid of the host shows 4:3 cells.
CSize CTRVWindowSetting::GetThumbnailSize() {
    return CSize(160, 120);
}
