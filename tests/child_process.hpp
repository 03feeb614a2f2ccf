#pragma once
// A helper program started by a test (an openssl server, a Python mail sink), without Qt: an
// argument list, never a shell; its output merged and read line by line; stopped by its process
// id when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace q58::test {

class ChildProcess {
public:
    // Starts `program` (looked up on PATH) with `args`; a program that cannot start counts as
    // ended with exit code 127. With `input`, its standard input is a pipe that send() writes.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, bool input = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first output line that starts with `prefix`, waiting at most `ms` in total; empty
    // (and the output so far in `seen`) when none came.
    std::string line_starting_with(const std::string& prefix, int ms = 15000);
    // Waits at most `ms` for the program to end; true when it ended with exit code 0.
    bool finish(int ms);
    // Waits at most `ms` for the program to end: its exit code, or -1 when it is still running
    // or a signal ended it.
    int exit_code(int ms);
    // Asks the program to end (SIGTERM), then as exit_code.
    int stop(int ms);
    // Writes `text` to the program's standard input (started with `input`); false when it cannot.
    bool send(const std::string& text);
    // Its process id; -1 when it could not start.
    pid_t pid() const { return pid_; }
    // Everything the program wrote that no line_starting_with took.
    const std::string& seen() const { return seen_; }

private:
    bool reap(int ms);

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    int status_ = -1;
    std::string buffer_, seen_;
};

}  // namespace q58::test
