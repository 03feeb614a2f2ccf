#pragma once
// Marks a hot loop for a second copy built for processors with AVX2, chosen when the program
// loads (x86-64 Linux with GCC or Clang; elsewhere a plain function). Products and sums stay
// separate operations (no fused multiply-add), so both copies give the same bits.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define Q58_VECTOR_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define Q58_VECTOR_TARGETS
#endif
