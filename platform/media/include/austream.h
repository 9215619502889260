// The audio stream, by the header name that declares it; the platform keeps
// the whole set in one header.
#pragma once

#include "media/amstream.h"
