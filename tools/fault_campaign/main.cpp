// fault_campaign --runs N --seed S [--draw V] [--jobs J] [--verbose | --log]: plays N runs of the
// fault campaign, seeds S, S+1, ..., S+N-1 (`--runs 1 --seed X` replays the run of seed X; `--draw
// 1` replays the seeds of the campaign's first draw), on J processes at once that take the next
// seed from one shared queue. Prints each violation with its seed, then the line "runs R, faults
// F, violations V" (F: the runs that did not complete, ending or held naming a fault; V: the runs
// that broke a rule, or processes that ended without their counts or with a failed leak check).
// --verbose adds each run's ending, --log each run's messages too; --keep leaves each run's files
// (their folder named among its messages); --describe only lists the runs the seeds draw;
// --spectrum FILE prints the rows of a spectrum file a run left and the Y of its values. Exits 0
// only when V is 0.
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "fault_campaign.hpp"
#include "foundations/storage/data_file.hpp"
#include "run_files.hpp"

namespace {

using q58::fault_campaign::RunReport;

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

std::string report_lines(const RunReport& r, int verbose) {
    std::string out;
    const std::string head =
        "seed " + std::to_string(r.seed) +
        (r.version != q58::fault_campaign::kLatestDraw ? " of draw " + std::to_string(r.version) : std::string()) +
        " (" + q58::fault_campaign::kind_name(r.kind) + ", " + r.plan + "; " + r.fault + ")";
    if (verbose > 1)
        for (const auto& m : r.messages) out += "  " + m + "\n";
    if (verbose) out += head + ": " + (r.ended_in_red ? "red" : "ended") + " | " + r.ending + "\n";
    for (const auto& v : r.violations) out += "violation: " + head + ": " + v + "\n";
    return out;
}

// Plays the runs whose index the shared counter `next` hands out, below `runs`; writes its lines
// to `fd`.
Counts play(std::uint64_t seed, int version, long runs, std::atomic<long>& next, int verbose, bool keep, int fd) {
    Counts counts;
    for (long i; (i = next.fetch_add(1)) < runs;) {
        const RunReport r = q58::fault_campaign::run_one(seed + static_cast<std::uint64_t>(i), version, keep);
        ++counts.runs;
        if (r.ended_in_red) ++counts.faults;
        if (!r.violations.empty()) ++counts.violations;
        const std::string out = report_lines(r, verbose);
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

// The rows of a spectrum file a run left (kept with --keep) and the Y of its values.
int show_spectrum(const char* file) {
    try {
        const auto content = q58::foundations::load_file(file);
        std::cout << q58::foundations::to_notation(content.info_list) << "\n";
        const auto nm = q58::foundations::to_doubles(content.wavelengths);
        const auto values = q58::foundations::to_doubles(content.values);
        std::cout << values.size() << " values";
        if (const auto Y = q58::fault_campaign::spectrum_Y(nm, values))
            std::cout << ", Y of the values " << *Y << " lx";
        std::cout << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "fault_campaign: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 20, seed = 1, jobs = 1, version = q58::fault_campaign::kLatestDraw;
    int verbose = 0;
    bool keep = false, describe = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs") {
            runs = number_after(i, argc, argv);
        } else if (a == "--seed") {
            seed = number_after(i, argc, argv);
        } else if (a == "--jobs") {
            jobs = std::max(1L, number_after(i, argc, argv));
        } else if (a == "--draw") {
            version = number_after(i, argc, argv);
            if (version < 1 || version > q58::fault_campaign::kLatestDraw) {
                std::cerr << "fault_campaign: --draw takes 1 to " << q58::fault_campaign::kLatestDraw << "\n";
                return 2;
            }
        } else if (a == "--verbose") {
            verbose = std::max(verbose, 1);
        } else if (a == "--log") {
            verbose = 2;
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--describe") {
            describe = true;
        } else if (a == "--spectrum" && i + 1 < argc) {
            return show_spectrum(argv[++i]);
        } else {
            std::cerr
                << "usage: fault_campaign [--runs N] [--seed S] [--draw V] [--jobs J] [--verbose | --log] [--keep] "
                   "[--describe] | --spectrum FILE\n";
            return 2;
        }
    }
    const int draw = static_cast<int>(version);
    if (describe) {
        for (long i = 0; i < runs; ++i) {
            const auto drawn = q58::fault_campaign::draw(static_cast<std::uint64_t>(seed + i), draw);
            std::cout << "seed " << drawn.seed << " (" << q58::fault_campaign::kind_name(drawn.kind) << ", "
                      << q58::fault_campaign::describe_plan(drawn) << "; " << q58::fault_campaign::describe_faults(drawn)
                      << ")\n";
        }
        return 0;
    }
    // The drivers' log lines would come between the campaign's own.
    spdlog::set_level(spdlog::level::off);
    Counts total;
    if (jobs == 1) {
        std::atomic<long> next{0};
        total = play(static_cast<std::uint64_t>(seed), draw, runs, next, verbose, keep, STDOUT_FILENO);
    } else {
        // One counter in memory the processes share hands out the next run: a slow run holds up
        // only its own process. Each process sends its lines and then its counts through a pipe.
        void* shared =
            ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            std::perror("fault_campaign: mmap");
            return 2;
        }
        static_assert(std::atomic<long>::is_always_lock_free);
        auto* next = new (shared) std::atomic<long>(0);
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
                for (const Child& c : children) ::close(c.fd);
                const Counts c = play(static_cast<std::uint64_t>(seed), draw, runs, *next, verbose, keep, p[1]);
                write_all(p[1], "#counts " + std::to_string(c.runs) + " " + std::to_string(c.faults) + " " +
                                    std::to_string(c.violations) + "\n");
                ::close(p[1]);
                // An ordinary exit, so that a leak check (a sanitizer build's) looks at every run
                // this process played and fails its status when something leaked.
                std::exit(0);
            }
            ::close(p[1]);
            children.push_back({pid, p[0]});
        }
        // The lines are passed on as they come, from every process at once (a process whose pipe
        // is full would otherwise wait for the parent reading another's).
        std::vector<pollfd> fds;
        for (const Child& c : children) fds.push_back({c.fd, POLLIN, 0});
        std::vector<std::string> pending(children.size()), counts(children.size());
        for (std::size_t open = children.size(); open > 0;) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                std::perror("fault_campaign: poll");
                return 2;
            }
            for (std::size_t k = 0; k < fds.size(); ++k) {
                if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[k].fd);
                    fds[k].fd = -1;
                    --open;
                    continue;
                }
                pending[k].append(buffer, static_cast<std::size_t>(n));
                for (std::size_t nl; (nl = pending[k].find('\n')) != std::string::npos;) {
                    const std::string line = pending[k].substr(0, nl + 1);
                    pending[k].erase(0, nl + 1);
                    if (line.starts_with("#counts "))
                        counts[k] = line;
                    else
                        std::cout << line << std::flush;
                }
            }
        }
        for (std::size_t k = 0; k < children.size(); ++k) {
            int status = 0;
            ::waitpid(children[k].pid, &status, 0);
            std::cout << pending[k];
            if (counts[k].empty()) {
                std::cout << "violation: a campaign process ended without its counts (status " << status << ")\n";
                ++total.violations;
                continue;
            }
            long r = 0, f = 0, v = 0;
            std::sscanf(counts[k].c_str(), "#counts %ld %ld %ld", &r, &f, &v);
            total.runs += r;
            total.faults += f;
            total.violations += v;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::cout << "violation: a campaign process ended with status " << status
                          << " after its runs (a failed leak check ends so)\n";
                ++total.violations;
            }
        }
        ::munmap(shared, sizeof(std::atomic<long>));
    }
    std::cout << "runs " << total.runs << ", faults " << total.faults << ", violations " << total.violations << "\n";
    return total.violations == 0 ? 0 : 1;
}
