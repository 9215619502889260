// The filter graph interfaces, by their header name.
#pragma once

#include "media/dshow.h"
