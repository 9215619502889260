// The parts of a medium made on demand (see CQDRDataItem::Extras).
#pragma once

#include <string>

#include "module/host/QDRDataItem.h"

struct CQDRDataItem::Extras {
    std::string strOwnPath; // UTF-8; empty once the catalogue stores the path
    CString strComment;
    bool bCommentKnown = false; // else it is read from the catalogue when asked
    CString strThumbnail;
};
