// Whether the x86 vector forms of the numeric kernels are compiled in. The
// portable build (QVLT_PORTABLE) leaves them out, so that the plain loops that
// other processors run are the ones tested and measured.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && !defined(QVLT_PORTABLE)
#define QVLT_X86_VECTOR 1
#else
#define QVLT_X86_VECTOR 0
#endif
