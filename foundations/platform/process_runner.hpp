#pragma once
// Running an outside program to its end, behind an interface so that logic which calls system
// tools is tested with a fake. Programs are always given as a name and an argument list, never
// as a shell command line.
#include <string>
#include <vector>

namespace q58::foundations {

struct ProcessResult {
    bool started = false;
    int exit_code = -1;  // -1 as well when the program crashed or ran past its limit
    std::string output;  // standard output
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& standard_input = {}) = 0;
    // Ends a running program (killed, as past its limit) and refuses later runs; safe from any
    // thread. For an owner that is going away and must not wait for a slow tool.
    virtual void cancel() {}
    // Lets runs go again after a cancel, for an owner that stays and only had to stop a tool.
    virtual void resume() {}
};

}  // namespace q58::foundations
