#pragma once
// Marks a hot loop for a second copy built for processors with AVX2, chosen when the program
// loads (x86-64 Linux with GCC or Clang; elsewhere a plain function). Products and sums stay
// separate operations (no fused multiply-add), so both copies give the same bits.
// Not under the thread sanitizer: it instruments the load-time chooser, which then runs before
// the sanitizer's runtime has started and ends the program.
#if defined(__SANITIZE_THREAD__)
#define Q58_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define Q58_THREAD_SANITIZER 1
#endif
#endif

#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(Q58_THREAD_SANITIZER)
#define Q58_VECTOR_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define Q58_VECTOR_TARGETS
#endif
