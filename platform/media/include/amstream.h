// The multimedia-stream interfaces, by their header name; <mmstream.h>,
// <ddstream.h> and <austream.h> name the same set.
#pragma once

#include "media/amstream.h"
