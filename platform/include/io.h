// The C runtime's file access test, as Windows code calls it.
#pragma once

extern "C" {

// 0 when `path` (UTF-8; "/" or "\" separators) exists and allows `mode`
// (0 existence, 2 write, 4 read, 6 both); -1 and errno otherwise.
int _access(const char* path, int mode);
int _waccess(const char16_t* path, int mode);

} // extern "C"
