// Hot loops built twice, for the common x86-64 baseline and for processors with AVX2 and FMA; the loader
// picks the one the processor runs. Vector code written for four lanes then runs fused multiply-adds.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PURLBEAM_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PURLBEAM_VECTOR_CLONES
#endif
