/*
 * Plays one campaign run and builds its report. The seed and draw version fix the run, whose plan
 * and faults are described first. The run then goes down the moving-head or the LID path, each
 * filling the ending, the red flag, the messages and the referee's violations. The result folder
 * lives until the call returns, so the referee still sees the run's files before the destructor
 * removes them (unless `keep`).
 */
#include "fault_campaign.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "players.hpp"
#include "referee.hpp"

namespace q58::fault_campaign {

namespace {

namespace fs = std::filesystem;

// The run's result folder, its own and removed with its files once refereed. Shared memory
// where there is one: a run's spectrum files are synced one by one.
class ResultFolder {
public:
    ResultFolder(std::uint64_t seed, bool keep) : keep_(keep) {
        std::error_code ec;
        // /dev/shm is used only when it is a writable directory; any error there falls back to the
        // system temp directory.
        const bool shm = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
        path_ = (shm ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                ("q58_campaign_" + std::to_string(::getpid()) + "_" + std::to_string(seed));
        // Clears whatever a former run of the same pid and seed left; errors are ignored.
        fs::remove_all(path_, ec);
        fs::create_directories(path_, ec);
    }
    ~ResultFolder() {
        std::error_code ec;
        if (!keep_) fs::remove_all(path_, ec);
    }
    ResultFolder(const ResultFolder&) = delete;
    ResultFolder& operator=(const ResultFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool keep_;
};

// Drawn faults other than None whose kind never shows in `played`, comma-separated. With drawn
// {LampOut, AdapterGone} and played {LampOut}, the result is " (never played, the run ended first:
// " plus AdapterGone's name and ")". All played gives "".
std::string not_played(const DrawnRun& drawn, const std::vector<Fault>& played) {
    std::string t;
    for (const auto& f : drawn.faults)
        if (f.kind != Fault::None && std::find(played.begin(), played.end(), f.kind) == played.end())
            t += (t.empty() ? "" : ", ") + std::string(fault_name(f.kind));
    return t.empty() ? "" : " (never played, the run ended first: " + t + ")";
}

}  // namespace

RunReport run_one(std::uint64_t seed, int version, bool keep) {
    const DrawnRun drawn = draw(seed, version);
    RunReport report;
    report.seed = seed;
    report.version = drawn.version;
    report.kind = drawn.kind;
    report.plan = describe_plan(drawn);
    report.fault = describe_faults(drawn);
    ResultFolder folder(seed, keep);
    if (keep) report.messages.push_back("files kept in " + folder.path().string());
    if (drawn.kind == RunKind::MovingHead) {
        const HeadRecord rec = play_head(drawn, folder.path());
        report.fault += not_played(drawn, rec.played);
        // A held run's gate message wins; otherwise the last status line, or empty when there is
        // none.
        report.ending = rec.held && !rec.gate.empty() ? rec.gate : rec.status.empty() ? "" : rec.status.back();
        report.ended_in_red = !(rec.finished && rec.failures.empty());
        report.messages.insert(report.messages.end(), rec.status.begin(), rec.status.end());
        report.violations = referee_head(drawn, rec);
        return report;
    }
    const LidRecord rec = play_lid(drawn, folder.path());
    report.fault += not_played(drawn, rec.played);
    if (!rec.log.empty()) report.ending = rec.log.back().second + ": " + rec.log.back().first;
    // The program-end prefix goes on even when the log gave no ending.
    if (rec.program_ended) report.ending = "the program ended; " + report.ending;
    // Red when held, ended by the program, or the outcome is incomplete.
    report.ended_in_red = rec.held || rec.program_ended || !rec.outcome.complete();
    for (const auto& [text, colour] : rec.log) report.messages.push_back(colour + ": " + text);
    report.violations = referee_lid(drawn, rec);
    return report;
}

}  // namespace q58::fault_campaign
