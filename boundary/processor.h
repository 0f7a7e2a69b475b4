// What the processor offers beyond the builds' baseline (SSE2). The module and the
// support library each ask for themselves, once, and choose their wider loops at
// run time; every loop gives the same bytes as the plain one.
#pragma once

// True when the processor has AVX2 and the system saves its registers (the
// compiler's check reads both).
inline bool ProcessorHasAvx2() {
#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
