/*
 * Routes the engine's console lines through one process-wide sink pointer, which defaults to DEBUG
 * records of the spdlog default logger.
 */
#include "colorimetry/console.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>

namespace q58::colorimetry {

namespace {
// Only the pointer itself is shared, so relaxed loads and stores are enough; no other data is
// published through it.
std::atomic<ConsoleSink> g_sink{&log_console_sink};
}

void set_console_sink(ConsoleSink sink) { g_sink.store(sink, std::memory_order_relaxed); }

ConsoleSink console_sink() { return g_sink.load(std::memory_order_relaxed); }

void log_console_sink(std::string_view line) { spdlog::debug("{}", line); }

// A custom sink is always wanted. The log sink is wanted only when a default logger exists and
// lets DEBUG records through.
bool console_wanted() {
    const ConsoleSink sink = console_sink();
    if (sink == nullptr) return false;
    if (sink != &log_console_sink) return true;
    const spdlog::logger* log = spdlog::default_logger_raw();
    return log != nullptr && log->should_log(spdlog::level::debug);
}

void stdout_console_sink(std::string_view line) {
    // One locked write per line keeps the lines of concurrent callers whole.
    flockfile(stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    funlockfile(stdout);
}

}  // namespace q58::colorimetry
