/*
 * Keeps one process-wide table of kernel handles: inserting an object yields its handle value, and
 * closing the handle removes the entry along with the table's reference.
 */
#include "kernel/HandleTable.h"
#include "kernel/winbase.h"

namespace qvlt {

KernelHandleTable& KernelHandles() {
    // Never destroyed: threads may still close handles during exit.
    static auto* table = new KernelHandleTable(ERROR_INVALID_HANDLE);
    return *table;
}

HANDLE InsertKernelObject(std::shared_ptr<KernelObject> object) {
    const uintptr_t value = KernelHandles().Insert(std::move(object));
    if (!value) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(value);
}

} // namespace qvlt

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    // The current-thread handle succeeds here without reaching the table.
    if (hObject == GetCurrentThread()) return TRUE;
    return qvlt::KernelHandles().Remove(reinterpret_cast<uintptr_t>(hObject)) ? TRUE : FALSE;
}
