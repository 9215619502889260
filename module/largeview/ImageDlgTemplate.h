// Dialog template 6000 of the large view, as the module's RT_DIALOG resource.
#pragma once

#include <windows.h>

// The template's bytes; they live as long as the library.
const DLGTEMPLATE* TRVLargeViewTemplate();
DWORD TRVLargeViewTemplateSize();
