// The few compiler-specific forms the module uses, spelled once for GCC and
// Clang and once for the Microsoft compiler, so every other file stays in
// standard C++.
#pragma once

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#include <stdlib.h>
#endif

// Lets the compiler check a printf-style format against its arguments
// (1-based positions of the format and of the first argument).
#if defined(__GNUC__)
#define QVLT_PRINTF_FORMAT(formatAt, firstAt)                                                      \
    __attribute__((__format__(__printf__, formatAt, firstAt)))
#else
#define QVLT_PRINTF_FORMAT(formatAt, firstAt)
#endif

// Compiles one function for AVX2, whatever the build's baseline; callers check
// QvltCpuHasAvx2 first. The Microsoft compiler takes the intrinsics without it.
#if defined(__GNUC__)
#define QVLT_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define QVLT_TARGET_AVX2
#endif

// Unrolls the loop that follows `count` times.
#if defined(__clang__)
#define QVLT_UNROLL(count) _Pragma(QVLT_STRINGIFY(unroll count))
#elif defined(__GNUC__)
#define QVLT_UNROLL(count) _Pragma(QVLT_STRINGIFY(GCC unroll count))
#else
#define QVLT_UNROLL(count)
#endif
#define QVLT_STRINGIFY(x) #x

// The bytes of a 64-bit word in reverse order.
inline uint64_t QvltByteSwap64(uint64_t value) {
#if defined(_MSC_VER) && !defined(__clang__)
    return _byteswap_uint64(value);
#else
    return __builtin_bswap64(value);
#endif
}

// Whether the processor runs AVX2 instructions.
inline bool QvltCpuHasAvx2() {
#if defined(_MSC_VER) && !defined(__clang__)
    int info[4] = {};
    __cpuid(info, 0);
    if (info[0] < 7) return false;
    __cpuidex(info, 7, 0);
    return (info[1] & (1 << 5)) != 0;
#elif defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// A wide string literal of the platform's WCHAR: L"…" where WCHAR is wchar_t
// (Windows), u"…" where it is char16_t (the Linux stand-in).
#if defined(_WIN32)
#define QVLT_WIDE_TEXT(text) L##text
#else
#define QVLT_WIDE_TEXT(text) u##text
#endif
