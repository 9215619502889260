// The video stream, its samples and their surfaces, by the header name that
// declares them; the platform keeps the whole set in one header.
#pragma once

#include "media/amstream.h"
