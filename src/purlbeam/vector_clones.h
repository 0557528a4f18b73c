// Hot loops built twice, for the common x86-64 baseline and for processors with AVX2 and FMA; the loader
// picks the one the processor runs. Vector code written for four lanes then runs fused multiply-adds.
// Not under a sanitizer: the loader runs the choice before the sanitizer's runtime is up, and the
// instrumented choice crashes there.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) &&      \
    !defined(__SANITIZE_ADDRESS__)
#define PURLBEAM_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PURLBEAM_VECTOR_CLONES
#endif
