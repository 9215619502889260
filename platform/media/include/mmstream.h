// The multimedia-stream object, its streams and samples, by the header name
// that declares them; the platform keeps the whole set in one header.
#pragma once

#include "media/amstream.h"
