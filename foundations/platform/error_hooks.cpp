/*
 * Sets up the program's logging and crash reporting. A root spdlog logger gets a size-rotated
 * app.log per log folder and one console sink at INFO, a terminate handler reports the pending
 * exception, and signal handlers write stack dumps of every thread into faulthandler.log. Reports
 * of errors nobody handled go to the log and are also appended as separate entries to
 * errors_unhandled.log in the active folder. The signal handlers share only atomics (the fault-log
 * descriptor, a dump-in-progress flag and an acknowledgement counter) and write with raw write
 * calls. Until setup_error_handlers has named a folder, write_unhandled returns false.
 */
#include "foundations/platform/error_hooks.hpp"

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- log records

// Level names as the log format spells them.
class LevelNameFlag : public spdlog::custom_flag_formatter {
public:
    // trace and debug both print as DEBUG; any other level, such as off, falls back to INFO.
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const char* name = "INFO";
        switch (msg.level) {
            case spdlog::level::trace:
            case spdlog::level::debug:
                name = "DEBUG";
                break;
            case spdlog::level::info:
                name = "INFO";
                break;
            case spdlog::level::warn:
                name = "WARNING";
                break;
            case spdlog::level::err:
                name = "ERROR";
                break;
            case spdlog::level::critical:
                name = "CRITICAL";
                break;
            default:
                break;
        }
        dest.append(name, name + std::strlen(name));
    }
    // spdlog copies pattern formatters, and each copy needs its own flag object.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
    auto f = std::make_unique<spdlog::pattern_formatter>();
    f->add_flag<LevelNameFlag>('*');
    // %e is milliseconds, %* the level name above, and %n the logger name, giving records like "…
    // 12:03:07,045 WARNING [root] text".
    f->set_pattern("%Y-%m-%d %H:%M:%S,%e %* [%n] %v");
    return f;
}

// app.log rotated by size into app.log.1 (newest) .. app.log.N: before a record is written,
// when the file's size plus the record reaches the limit, the files move up by one.
class RotatingLogSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens at once; if that fails, file_ stays null and each record retries the open.
    RotatingLogSink(fs::path path, std::size_t max_bytes, int backups)
        : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
        open();
    }
    ~RotatingLogSink() override {
        if (file_) std::fclose(file_);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        if (!file_) open();
        if (!file_) return;
        // The size_ > 0 test lets one record larger than the limit go into an empty file instead
        // of rotating without end. Example: with a limit of 1000 and size 950, a 60-byte record
        // gives 1010 ≥ 1000, so the files rotate and the record starts a new app.log.
        if (size_ > 0 && size_ + buf.size() >= max_bytes_) rotate();
        if (!file_) return;
        std::fwrite(buf.data(), 1, buf.size(), file_);
        std::fflush(file_);
        size_ += buf.size();
    }
    void flush_() override {
        if (file_) std::fflush(file_);
    }

private:
    void open() {
        // Appends; size_ starts from the file's current size, so a reopened log keeps counting
        // toward the limit.
        file_ = std::fopen(path_.c_str(), "ab");
        size_ = 0;
        if (file_) {
            std::error_code ec;
            auto s = fs::file_size(path_, ec);
            size_ = ec ? 0 : static_cast<std::size_t>(s);
        }
    }
    // With 3 backups: .3 is removed, .2 becomes .3, .1 becomes .2, and app.log becomes .1. Moving
    // from the highest number down means no rename overwrites a file not yet moved. Errors are
    // ignored, and open() then starts a fresh file.
    void rotate() {
        std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        auto numbered = [&](int i) { return fs::path(path_.string() + "." + std::to_string(i)); };
        fs::remove(numbered(backups_), ec);
        for (int i = backups_ - 1; i >= 1; --i) {
            if (fs::exists(numbered(i))) fs::rename(numbered(i), numbered(i + 1), ec);
        }
        fs::rename(path_, numbered(1), ec);
        open();
    }

    fs::path path_;
    std::size_t max_bytes_;
    int backups_;
    std::FILE* file_ = nullptr;
    std::size_t size_ = 0;
};

// Guards g_active_log_dir and g_console_added.
std::mutex g_state_mutex;
fs::path g_active_log_dir;
bool g_console_added = false;

// Registered as spdlog's default, so plain spdlog::debug calls elsewhere reach these sinks. Level
// debug lets file sinks get debug records, while the console filters at INFO.
std::shared_ptr<spdlog::logger> root_logger() {
    auto logger = spdlog::get("root");
    if (!logger) {
        logger = std::make_shared<spdlog::logger>("root");
        // The log files keep the program's debugging notes; the console shows INFO and up.
        logger->set_level(spdlog::level::debug);
        logger->flush_on(spdlog::level::info);
        spdlog::register_logger(logger);
        spdlog::set_default_logger(logger);
    }
    return logger;
}

std::string strip_final_newline(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// ---------------------------------------------------------------- error reports

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, released with free. On failure the mangled name is
    // returned as it is.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}

// The first `skip` frames (innermost) are dropped; the stack is the reporter's, not the thrower's.
std::string current_stack(int skip) {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);
    std::string out = "Stack at the handler (most recent call first):\n";
    for (int i = skip; i < n && symbols; ++i) {
        std::string line = symbols.get()[i];
        auto open = line.find('(');
        auto plus = line.find('+', open);
        // backtrace_symbols lines look like "module(symbol+offset) [addr]". Only the symbol
        // between '(' and '+' is demangled; an empty symbol leaves the line unchanged.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            line =
                line.substr(0, open + 1) + demangle(line.substr(open + 1, plus - open - 1).c_str()) + line.substr(plus);
        }
        out += "  " + line + "\n";
    }
    return out;
}

struct ErrorText {
    std::string message;
    std::string report;
};

// A null pointer yields empty text, which report_loop_error relies on for errors without an
// exception. Rethrowing is how the exception's type is recovered.
ErrorText describe(const std::exception_ptr& error) {
    if (!error) return {"", ""};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {e.what(), error_report(e)};
    } catch (...) {
        return {"unknown error", error_report_unknown()};
    }
}

std::string thread_name_of_current() {
    char name[64] = {0};
    // Returns "unnamed" when the lookup fails or the thread has no name.
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "unnamed";
    return name;
}

// ---------------------------------------------------------------- fault log

std::atomic<int> g_fault_fd{-1};
// Each handler completion adds one; the dumping thread waits for it to move past its earlier
// value.
std::atomic<int> g_dump_acks{0};
// Allows one dump at a time: a request or fatal signal during a dump writes nothing.
std::atomic<bool> g_dumping{false};

// SIGRTMIN is a runtime value, hence a function rather than a constant.
int thread_dump_signal() { return SIGRTMIN + 4; }

// Loops over partial writes and gives up on an error or a zero-byte write.
void write_raw(int fd, const char* s) {
    std::size_t len = std::strlen(s);
    while (len > 0) {
        ssize_t w = ::write(fd, s, len);
        if (w <= 0) return;
        s += w;
        len -= static_cast<std::size_t>(w);
    }
}

// Fills digits from the right; the do-while makes 0 print "0", and 305 prints "305".
void write_number(int fd, unsigned long v) {
    char buf[32];
    int i = 31;
    buf[i] = '\0';
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && i > 0);
    write_raw(fd, buf + i);
}

void dump_this_thread(int fd, const char* role) {
    write_raw(fd, "\n");
    write_raw(fd, role);
    write_raw(fd, " thread ");
    write_number(fd, static_cast<unsigned long>(::syscall(SYS_gettid)));
    write_raw(fd, " (most recent call first):\n");
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
}

void on_thread_dump_signal(int) {
    // The interrupted code may read errno, which the writes here can change.
    int saved = errno;
    int fd = g_fault_fd.load();
    if (fd >= 0) dump_this_thread(fd, "Other");
    g_dump_acks.fetch_add(1);
    errno = saved;
}

// Dumps the calling thread, then asks every other thread of the process, one at a time,
// to dump itself through a real-time signal. Only async-signal-safe calls.
void dump_all_threads_raw(int fd) {
    dump_this_thread(fd, "Current");
    pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t pid = ::getpid();
    // readdir is not async-signal-safe, so the thread list is read with raw getdents64 calls.
    int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    alignas(8) char buf[4096];
    for (;;) {
        ssize_t n = ::getdents64(dir, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            auto* d = reinterpret_cast<struct dirent64*>(buf + off);
            off += d->d_reclen;
            pid_t tid = 0;
            // Names such as "." and ".." are not numeric and are skipped.
            bool numeric = d->d_name[0] != '\0';
            for (const char* c = d->d_name; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    numeric = false;
                    break;
                }
                tid = tid * 10 + (*c - '0');
            }
            if (!numeric || tid == self) continue;
            int before = g_dump_acks.load();
            // A thread that has already exited makes tgkill fail and is skipped.
            if (::syscall(SYS_tgkill, pid, tid, thread_dump_signal()) != 0) continue;
            struct timespec pause = {0, 1'000'000};
            // Waits at most 500 × 1 ms, about half a second per thread, then moves on even without
            // an acknowledgement.
            for (int i = 0; i < 500 && g_dump_acks.load() == before; ++i) ::nanosleep(&pause, nullptr);
        }
    }
    ::close(dir);
    write_raw(fd, "\n");
}

void on_dump_request(int) {
    int saved = errno;
    int fd = g_fault_fd.load();
    if (fd >= 0 && !g_dumping.exchange(true)) {
        write_raw(fd, "Stack dump on request (SIGUSR1):\n");
        dump_all_threads_raw(fd);
        g_dumping.store(false);
    }
    errno = saved;
}

// After the dump, the default action is restored and the signal raised again, so the process still
// dies by the original signal.
void on_fatal_signal(int sig) {
    int fd = g_fault_fd.load();
    if (fd >= 0 && !g_dumping.exchange(true)) {
        write_raw(fd, "Fatal error: signal ");
        write_number(fd, static_cast<unsigned long>(sig));
        write_raw(fd, " (");
        write_raw(fd, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
        write_raw(fd, ")\n");
        dump_all_threads_raw(fd);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install_signal_handlers_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // backtrace() loads its unwinder on first use; do it now, not inside a handler.
        void* warm[4];
        ::backtrace(warm, 4);

        // A 64 KiB alternate stack lets the handler run after a stack overflow. sigaltstack
        // applies only to the calling thread.
        static std::vector<char> alt_stack(1 << 16);
        stack_t ss{};
        ss.ss_sp = alt_stack.data();
        ss.ss_size = alt_stack.size();
        ::sigaltstack(&ss, nullptr);

        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = on_fatal_signal;
        // SA_NODEFER lets a fault inside the handler re-enter it. g_dumping then skips a second
        // dump and goes straight to the default action.
        sa.sa_flags = SA_ONSTACK | SA_NODEFER;
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &sa, nullptr);

        struct sigaction usr {};
        sigemptyset(&usr.sa_mask);
        usr.sa_handler = on_dump_request;
        // SA_RESTART resumes system calls that the dump signal interrupts in other threads.
        usr.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &usr, nullptr);

        struct sigaction td {};
        sigemptyset(&td.sa_mask);
        td.sa_handler = on_thread_dump_signal;
        td.sa_flags = SA_RESTART;
        ::sigaction(thread_dump_signal(), &td, nullptr);
    });
}

void on_terminate() {
    static std::atomic<bool> once{false};
    // A terminate reached again while reporting skips the report and aborts.
    if (!once.exchange(true)) {
        auto error = std::current_exception();
        if (error) {
            // Only the main thread has a thread id equal to the process id.
            if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid)))
                report_main_thread_exception(error);
            else
                report_thread_exception(thread_name_of_current(), error);
        }
    }
    // abort raises SIGABRT, which on_fatal_signal catches to dump every thread's stack.
    std::abort();
}

void setup_fault_log(const fs::path& log_dir) {
    // O_APPEND keeps writes from concurrent handlers from overwriting one another. O_CLOEXEC keeps
    // the descriptor out of child programs.
    int fd = ::open((log_dir / "faulthandler.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + (log_dir / "faulthandler.log").string());
    // The previous folder's file stays open: a handler may be writing to it right now.
    g_fault_fd.store(fd);
    install_signal_handlers_once();
}

}  // namespace

std::string log_time_stamp() {
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::system_clock::to_time_t(now);
    // Gives the same layout as the log pattern, for example "12:03:07,045" after the date.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%s,%03d", buf, static_cast<int>(ms));
    return out;
}

std::string error_report(const std::exception& e) {
    return demangle(typeid(e).name()) + ": " + e.what() + "\n" + current_stack(2);
}

std::string error_report_unknown() { return "unknown exception type\n" + current_stack(2); }

fs::path active_log_dir() {
    std::lock_guard lock(g_state_mutex);
    return g_active_log_dir;
}

bool write_unhandled(const std::string& kind, const std::string& report) {
    fs::path dir = active_log_dir();
    if (dir.empty()) return false;
    // An entry is "stamp - kind", the report, a newline ensured, a blank line and 80 dashes, all
    // sent in one write. The result is false with no active folder, a failed open or a short
    // write.
    std::string entry = log_time_stamp() + " - " + kind + "\n" + report;
    if (entry.empty() || entry.back() != '\n') entry += "\n";
    entry += "\n" + std::string(80, '-') + "\n";
    int fd = ::open((dir / "errors_unhandled.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    ::close(fd);
    return ok;
}

namespace {
void log_with_report(spdlog::level::level_enum level, const std::string& message, const std::string& report) {
    std::string text = message;
    // Trailing newlines are stripped so the log record does not end with a blank line.
    if (!report.empty()) text += "\n" + strip_final_newline(report);
    root_logger()->log(level, "{}", text);
}

void write_or_complain(const std::string& kind, const std::string& report) {
    // Falls back to standard error when the file cannot be written.
    if (!write_unhandled(kind, report)) std::cerr << "Cannot write errors_unhandled.log for: " << kind << std::endl;
}
}  // namespace

void report_main_thread_exception(const std::exception_ptr& error) {
    auto t = describe(error);
    log_with_report(spdlog::level::critical, "UNHANDLED (main thread): " + t.message, t.report);
    write_or_complain("UNHANDLED EXCEPTION (main thread)", t.report);
}

void report_thread_exception(const std::string& thread_name, const std::exception_ptr& error) {
    auto t = describe(error);
    log_with_report(spdlog::level::critical, "UNHANDLED (thread " + thread_name + "): " + t.message, t.report);
    write_or_complain("UNHANDLED EXCEPTION (thread " + thread_name + ")", t.report);
}

void report_unraisable(const std::exception_ptr& error, const std::string& object_description) {
    auto t = describe(error);
    log_with_report(spdlog::level::err, "UNRAISABLE: " + t.message + " (object=" + object_description + ")", t.report);
    write_or_complain("UNRAISABLE EXCEPTION", t.report);
}

void report_callback_exception(const std::string& tag, const std::exception_ptr& error) {
    auto t = describe(error);
    log_with_report(spdlog::level::err, tag + " CALLBACK EXC: " + t.message, t.report);
    write_unhandled(tag + " CALLBACK EXCEPTION", t.report);  // a failure here is ignored
}

void report_loop_error(const std::string& tag, const std::string& message, const std::exception_ptr& error) {
    auto t = describe(error);
    // A non-empty message replaces the exception's text; with a null error only the log gets the
    // record.
    std::string text = message.empty() ? t.message : message;
    log_with_report(spdlog::level::err, tag + ": " + text, t.report);
    if (error) write_or_complain(tag + " EXCEPTION", t.report);
}

// Each call attaches one more file sink for the new folder, and earlier sinks stay attached; the
// console sink is added only once.
void setup_error_handlers(const fs::path& log_dir) {
    fs::create_directories(log_dir);
    auto logger = root_logger();
    {
        std::lock_guard lock(g_state_mutex);
        auto file_sink = std::make_shared<RotatingLogSink>(log_dir / "app.log", kAppLogMaxBytes, kAppLogBackups);
        file_sink->set_formatter(make_formatter());
        logger->sinks().push_back(file_sink);
        if (!g_console_added) {
            auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
            console->set_formatter(make_formatter());
            console->set_level(spdlog::level::info);
            logger->sinks().push_back(console);
            g_console_added = true;
        }
        g_active_log_dir = log_dir;
    }
    std::set_terminate(on_terminate);
    // A failure to open faulthandler.log throws after the logger and terminate handler are already
    // in place.
    setup_fault_log(log_dir);
    logger->info("Error handlers initialized. Logs in: {}", log_dir.string());
}

void append_fault_log_header(const fs::path& log_dir) {
    std::string header = std::string(80, '-') + "\n" + log_time_stamp() + " - FAULTHANDLER ENABLED\n";
    int fd = ::open((log_dir / "faulthandler.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // Uses its own descriptor rather than g_fault_fd and throws on a failed open or short write.
    if (fd < 0) throw std::runtime_error("cannot open " + (log_dir / "faulthandler.log").string());
    bool ok = ::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + (log_dir / "faulthandler.log").string());
}

// Runs the SIGUSR1 handler directly. It writes nothing before setup_fault_log or while another
// dump runs.
void dump_all_thread_stacks() { on_dump_request(SIGUSR1); }

}  // namespace q58::foundations
