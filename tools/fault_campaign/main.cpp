// fault_campaign --runs N --seed S [--jobs J] [--verbose | --log]: plays N runs of the fault campaign,
// seeds S, S+1, ..., S+N-1 (`--runs 1 --seed X` replays the run of seed X), on J processes at
// once. Prints each violation with its seed, then the line "runs R, faults F, violations V"
// (F: the runs that ended, or were held, in red naming a fault; V: the runs that broke the
// invariant). --verbose adds each run's ending, --log each LID run's messages too. Exits 0 only
// when V is 0.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "fault_campaign.hpp"

namespace {

struct Counts {
    long runs = 0, faults = 0, violations = 0;
};

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Plays the runs i = first, first + stride, ... below `runs`; writes its lines to `fd`.
Counts play(std::uint64_t seed, long runs, long first, long stride, int verbose, int fd) {
    Counts counts;
    for (long i = first; i < runs; i += stride) {
        const auto r = q58::fault_campaign::run_one(seed + static_cast<std::uint64_t>(i));
        ++counts.runs;
        if (r.ended_in_red) ++counts.faults;
        if (!r.violations.empty()) ++counts.violations;
        std::string out;
        const std::string head = "seed " + std::to_string(r.seed) + " (" + q58::fault_campaign::kind_name(r.kind) +
                                 ", " + r.plan + "; " + r.fault + ")";
        if (verbose > 1)
            for (const auto& m : r.messages) out += "  " + m + "\n";
        if (verbose) out += head + ": " + (r.ended_in_red ? "red" : "ended") + " | " + r.ending + "\n";
        for (const auto& v : r.violations) out += "violation: " + head + ": " + v + "\n";
        if (!out.empty()) write_all(fd, out);
    }
    return counts;
}

long number_after(int& i, int argc, char** argv) {
    if (i + 1 >= argc) {
        std::cerr << "fault_campaign: " << argv[i] << " needs a number\n";
        std::exit(2);
    }
    char* end = nullptr;
    const long v = std::strtol(argv[++i], &end, 10);
    if (!end || *end != '\0' || v < 0) {
        std::cerr << "fault_campaign: " << argv[i - 1] << " needs a number of 0 or more, not \"" << argv[i] << "\"\n";
        std::exit(2);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 20, seed = 1, jobs = 1;
    int verbose = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs") {
            runs = number_after(i, argc, argv);
        } else if (a == "--seed") {
            seed = number_after(i, argc, argv);
        } else if (a == "--jobs") {
            jobs = std::max(1L, number_after(i, argc, argv));
        } else if (a == "--verbose") {
            verbose = std::max(verbose, 1);
        } else if (a == "--log") {
            verbose = 2;
        } else {
            std::cerr << "usage: fault_campaign [--runs N] [--seed S] [--jobs J] [--verbose | --log]\n";
            return 2;
        }
    }
    // The drivers' log lines would come between the campaign's own.
    spdlog::set_level(spdlog::level::off);
    Counts total;
    if (jobs == 1) {
        total = play(static_cast<std::uint64_t>(seed), runs, 0, 1, verbose, STDOUT_FILENO);
    } else {
        // Each process plays every J-th run and sends its lines and then its counts through a pipe.
        struct Child {
            pid_t pid;
            int fd;
        };
        std::vector<Child> children;
        std::cout.flush();
        for (long j = 0; j < jobs; ++j) {
            int p[2];
            if (::pipe(p) != 0) {
                std::perror("fault_campaign: pipe");
                return 2;
            }
            const pid_t pid = ::fork();
            if (pid < 0) {
                std::perror("fault_campaign: fork");
                return 2;
            }
            if (pid == 0) {
                ::close(p[0]);
                const Counts c = play(static_cast<std::uint64_t>(seed), runs, j, jobs, verbose, p[1]);
                write_all(p[1], "#counts " + std::to_string(c.runs) + " " + std::to_string(c.faults) + " " +
                                    std::to_string(c.violations) + "\n");
                ::close(p[1]);
                std::_Exit(0);
            }
            ::close(p[1]);
            children.push_back({pid, p[0]});
        }
        for (const Child& c : children) {
            std::string text;
            char buffer[4096];
            for (ssize_t n; (n = ::read(c.fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
            ::close(c.fd);
            int status = 0;
            ::waitpid(c.pid, &status, 0);
            const auto at = text.rfind("#counts ");
            if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::cout << text << "violation: a campaign process ended without its counts (status " << status
                          << ")\n";
                ++total.violations;
                continue;
            }
            std::cout << text.substr(0, at);
            long r = 0, f = 0, v = 0;
            std::sscanf(text.c_str() + at, "#counts %ld %ld %ld", &r, &f, &v);
            total.runs += r;
            total.faults += f;
            total.violations += v;
        }
    }
    std::cout << "runs " << total.runs << ", faults " << total.faults << ", violations " << total.violations << "\n";
    return total.violations == 0 ? 0 : 1;
}
