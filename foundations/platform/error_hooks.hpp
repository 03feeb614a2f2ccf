#pragma once
// Process log, file of unhandled errors and fault log of a data folder's "logs" folder.
//
// app.log            one record per line, "date time,ms LEVEL [name] message", DEBUG and up,
//                    rotated at 2,000,000 bytes into app.log.1 .. app.log.5, INFO and up also
//                    on stderr
// errors_unhandled.log  one entry per error nobody handled: time stamp, kind, report, rule
// faulthandler.log   a header per start, stack dumps of all threads on a fatal signal or SIGUSR1
#include <concepts>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace q58::foundations {

inline constexpr std::size_t kAppLogMaxBytes = 2'000'000;
inline constexpr int kAppLogBackups = 5;

// Installs logging, the process-wide error hooks and the fault log for one data folder's
// LOG_DIR. Each call adds that folder's app.log to the process log (so every folder
// prepared earlier keeps receiving records); the unhandled-error file and the fault log
// become those of this folder.
void setup_error_handlers(const std::filesystem::path& log_dir);

// Appends the fault-log header (a rule of 80 "-", then "<time> - FAULTHANDLER ENABLED").
void append_fault_log_header(const std::filesystem::path& log_dir);

// Time stamp "YYYY-MM-DD HH:MM:SS,mmm" in local time, milliseconds truncated.
std::string log_time_stamp();

// Report of an error: its type, message and the call stack at the point of handling.
std::string error_report(const std::exception& e);
std::string error_report_unknown();

// Appends one entry to errors_unhandled.log of the folder whose hooks are in force.
// Returns false when it could not be written.
bool write_unhandled(const std::string& kind, const std::string& report);

// The hooks. Each writes its log record and then its entry.
void report_main_thread_exception(const std::exception_ptr& error);
void report_thread_exception(const std::string& thread_name, const std::exception_ptr& error);
void report_unraisable(const std::exception_ptr& error, const std::string& object_description);
// Errors of GUI callbacks; `tag` names the toolkit ("QT"). Failure to write the entry is ignored.
void report_callback_exception(const std::string& tag, const std::exception_ptr& error);
// An error reported by an event loop or a library: ERROR "<tag>: <message>", entry "<tag> EXCEPTION".
void report_loop_error(const std::string& tag, const std::string& message, const std::exception_ptr& error = nullptr);

// Folder whose errors_unhandled.log and faulthandler.log are in force (empty before setup).
std::filesystem::path active_log_dir();

// Writes the stacks of all threads into the fault log now, as SIGUSR1 does.
void dump_all_thread_stacks();

// Wraps a thread's entry function so that an error ending the thread is logged and written
// to errors_unhandled.log under the thread's name instead of terminating the process.
// Works with std::jthread: a function taking a std::stop_token receives it.
template <class F>
class Guarded {
public:
    Guarded(std::string name, F f) : name_(std::move(name)), f_(std::move(f)) {}
    template <class... Args>
    requires std::invocable<F&, Args...>
    void operator()(Args&&... args) {
        try {
            std::invoke(f_, std::forward<Args>(args)...);
        } catch (...) {
            report_thread_exception(name_, std::current_exception());
        }
    }

private:
    std::string name_;
    F f_;
};

template <class F>
Guarded<std::decay_t<F>> guarded(std::string name, F&& f) {
    return Guarded<std::decay_t<F>>(std::move(name), std::forward<F>(f));
}

}  // namespace q58::foundations
