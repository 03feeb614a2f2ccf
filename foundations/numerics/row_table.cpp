#include "foundations/numerics/row_table.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace q58::foundations {

std::shared_ptr<double[]> RowTable::allocate(std::size_t count) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    const std::size_t bytes = count * sizeof(double);
    if (bytes >= kLargePage) {
        // Whole large pages, aligned to one: the kernel maps a large page only over a range it fills.
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        if (void* raw = std::aligned_alloc(kLargePage, rounded)) {
            // Advice only: where large pages are off or short, the block is ordinary memory.
            madvise(raw, rounded, MADV_HUGEPAGE);
            return std::shared_ptr<double[]>(static_cast<double*>(raw), [](double* p) { std::free(p); });
        }
    }
#endif
    return std::make_shared_for_overwrite<double[]>(count);
}

}  // namespace q58::foundations
