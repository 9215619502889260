// Win32 base types, handles and structures, with the sizes and layouts Windows
// gives them where files or callers depend on it.
//
// Conventions of this stand-in on Linux (LP64):
//  - LONG/ULONG/DWORD are 32-bit, as on Windows; LONG_PTR/WPARAM/LPARAM are
//    pointer-sized.
//  - WCHAR is char16_t (UTF-16 code unit); wide literals are written u"...".
//  - Handles are distinct opaque pointer types, so a HWND cannot be passed
//    where a HDC is expected.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using FLOAT = float;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = ULONG_PTR;
using SIZE_T = size_t;
using SSIZE_T = ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = int32_t;
using ATOM = WORD;
using COLORREF = DWORD;
using LCID = DWORD;
using LANGID = WORD;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using LPBOOL = BOOL*;
using LPSTR = char*;
using LPCSTR = const char*;
using PSTR = char*;
using PCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using LPCH = char*;
using LPWCH = WCHAR*;

#ifndef TRUE
// BOOL is a 32-bit integer and any nonzero value counts as true, so test a result against FALSE
// instead of comparing it with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260
#define CALLBACK
#define WINAPI
#define APIENTRY
#define WINAPIV
#define __stdcall
#define __cdecl

// The first argument becomes the low byte: MAKEWORD(0x34, 0x12) is 0x1234. Both are masked to 8
// bits, so larger values are cut, not rejected.
#define MAKEWORD(a, b)                                                                             \
    ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
#define MAKELONG(a, b)                                                                             \
    ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
// The WORD result is unsigned: a packed coordinate of -1 comes back as 65535 unless the caller
// casts it to SHORT.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))
// MAKELONG yields a signed LONG. The DWORD cast in these three macros stops its sign from
// spreading into the upper half of a 64-bit value: MAKELPARAM(0, 0x8000) is 0x80000000, not
// 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. RGBQUAD stores blue first, so
// the two cannot be copied onto each other.
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// HRESULT values used by COM callers.
#define S_OK ((HRESULT)0)
// A success code, since it is not negative: SUCCEEDED(S_FALSE) holds, and only a comparison with
// S_OK tells the two apart.
#define S_FALSE ((HRESULT)1)
// With a 64-bit long this literal is positive; the cast to the 32-bit HRESULT makes it negative,
// which FAILED relies on.
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// Opaque handle types: each is a pointer to its own incomplete struct.
#define QVLT_DECLARE_HANDLE(name)                                                                  \
    struct name##__;                                                                               \
    typedef struct name##__* name

using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
QVLT_DECLARE_HANDLE(HWND);
QVLT_DECLARE_HANDLE(HINSTANCE);
QVLT_DECLARE_HANDLE(HKEY);
QVLT_DECLARE_HANDLE(HDC);
// Names a separate type. HGDIOBJ itself is void*, so an HBITMAP or HFONT converts to it
// implicitly, while the way back needs a cast.
QVLT_DECLARE_HANDLE(HGDIOBJ__);
QVLT_DECLARE_HANDLE(HBITMAP);
QVLT_DECLARE_HANDLE(HBRUSH);
QVLT_DECLARE_HANDLE(HPEN);
QVLT_DECLARE_HANDLE(HFONT);
QVLT_DECLARE_HANDLE(HRGN);
QVLT_DECLARE_HANDLE(HPALETTE);
QVLT_DECLARE_HANDLE(HICON);
QVLT_DECLARE_HANDLE(HMENU);
QVLT_DECLARE_HANDLE(HRSRC);
QVLT_DECLARE_HANDLE(HACCEL);
QVLT_DECLARE_HANDLE(HMONITOR);
QVLT_DECLARE_HANDLE(HDWP__);
using HGDIOBJ = void*;
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HDWP = HANDLE;
using PHKEY = HKEY*;
using FARPROC = intptr_t (*)();

// All bits set, hence not null: a null check does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// right and bottom lie just outside the area, so width is right - left: left 10 and width 320 give
// right 330.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using PRECT = RECT*;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;
using PPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

struct POINTS {
    SHORT x;
    SHORT y;
};

// Two DWORDs need only 4-byte alignment, so build the 64-bit value by shifting and combining the
// halves instead of casting the pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
static_assert(sizeof(SYSTEMTIME) == 16);

// LowPart overlays the low half of QuadPart only on a little-endian machine: 0x100000002 reads as
// HighPart 1 and LowPart 2.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
// Five DWORDs and 128 characters: 20 + 128.
static_assert(sizeof(OSVERSIONINFOA) == 148);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

// Device-independent bitmaps: these structures are read from and written to
// files, so their layout is the on-disk one (packed, little-endian).
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    // Under the 2-byte packing bfSize follows at offset 2. Natural alignment would move it to 4
    // and grow the header to 16 bytes.
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the rows are stored bottom-up, negative top-down; take the absolute value
    // before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full table of the bit depth, for example 256 entries at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Only the first entry of a longer table. A 256-colour bitmap needs 40 + 256 * 4 = 1064 bytes,
    // more than sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};
using LPBITMAPINFO = BITMAPINFO*;
using PBITMAPINFO = BITMAPINFO*;

// Holds a pointer, so its size follows the platform's pointer width; unlike the headers above, it
// is no file layout.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define BI_JPEG 4
#define BI_PNG 5

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Incomplete here: this header alone allows pointers to it, but no objects or sizeof.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
