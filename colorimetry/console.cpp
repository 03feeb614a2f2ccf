#include "colorimetry/console.hpp"

#include <atomic>
#include <cstdio>

namespace q58::colorimetry {

namespace {
std::atomic<ConsoleSink> g_sink{&stdout_console_sink};
}

void set_console_sink(ConsoleSink sink) { g_sink.store(sink, std::memory_order_relaxed); }

ConsoleSink console_sink() { return g_sink.load(std::memory_order_relaxed); }

void stdout_console_sink(std::string_view line) {
    // One locked write per line keeps the lines of concurrent callers whole.
    flockfile(stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    funlockfile(stdout);
}

}  // namespace q58::colorimetry
