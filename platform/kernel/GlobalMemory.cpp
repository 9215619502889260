// GlobalAlloc and LocalAlloc over the C heap. The handle is the block itself;
// a table of live blocks lets a stale or foreign handle fail cleanly.
#include "kernel/winbase.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct BlockTable {
    std::mutex lock;
    std::unordered_map<void*, size_t> sizes;
};

BlockTable& Blocks() {
    static BlockTable* table = new BlockTable; // outlives static destructors
    return *table;
}

void* Allocate(UINT flags, SIZE_T bytes) {
    // A zero-byte block still gets a distinct address.
    void* block =
        (flags & GMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BlockTable& t = Blocks();
    std::lock_guard<std::mutex> guard(t.lock);
    t.sizes[block] = bytes;
    return block;
}

void* Release(void* block) {
    if (!block) return nullptr;
    BlockTable& t = Blocks();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.sizes.find(block);
        if (it == t.sizes.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return block;
        }
        t.sizes.erase(it);
    }
    free(block);
    return nullptr;
}

bool IsLive(void* block, size_t* size = nullptr) {
    BlockTable& t = Blocks();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.sizes.find(block);
    if (it == t.sizes.end()) return false;
    if (size) *size = it->second;
    return true;
}

} // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return Allocate(uFlags, dwBytes);
}

extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    size_t oldSize = 0;
    if (!IsLive(hMem, &oldSize)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* fresh = Allocate(uFlags, dwBytes);
    if (!fresh) return nullptr;
    memcpy(fresh, hMem, oldSize < dwBytes ? oldSize : dwBytes);
    Release(hMem);
    return fresh;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    return Release(hMem);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    if (!IsLive(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return hMem;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    // There is no lock count: report "no longer locked" as Windows does for
    // the last unlock.
    if (!IsLive(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(NO_ERROR);
    return FALSE;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    size_t size = 0;
    if (!IsLive(hMem, &size)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return size;
}

extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return Allocate(uFlags, uBytes);
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    return Release(hMem);
}
