// The multimedia-stream interfaces, by their header name.
#pragma once

#include "media/amstream.h"
