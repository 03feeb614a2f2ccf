// The program the crash-path tests start: it installs the logs and hooks of one logs folder,
// parks a second thread, prints that thread's id and then fails the way its argument names:
//   crash_child <logs folder> segv|abort|throw
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundations/platform/error_hooks.hpp"

namespace {

[[noreturn]] void park(std::atomic<long>& tid) {
    tid = static_cast<long>(::syscall(SYS_gettid));
    for (;;) ::pause();
}

// A real invalid store, the fault the fatal-signal path must report: kept out of the
// undefined-behaviour sanitizer, which would otherwise end the program before the signal.
__attribute__((no_sanitize("undefined"))) void store_through_null() {
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_child <logs folder> segv|abort|throw\n");
        return 2;
    }
    const std::filesystem::path log_dir = argv[1];
    const std::string kind = argv[2];
    q58::foundations::setup_error_handlers(log_dir);
    q58::foundations::append_fault_log_header(log_dir);

    std::atomic<long> worker_tid{0};
    std::thread worker(park, std::ref(worker_tid));
    worker.detach();
    while (worker_tid == 0) std::this_thread::yield();
    std::printf("worker %ld\n", worker_tid.load());
    std::fflush(stdout);

    if (kind == "segv") {
        store_through_null();
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "throw") {
        throw std::runtime_error("calibration table is corrupt");
    }
    return 3;
}
