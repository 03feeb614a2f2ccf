#pragma once
// SpectrumRow, SpectrumFileWriter: the spectrum files of a LID run, written on a thread of their
// own. The run's tick only hands each reading's spectrum over, in the order the readings came.
// Each file takes its name only once it is whole (a writer killed half-way leaves no cut file
// under a spectrum's name); the folders written are synced once the queue is drained.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace q58::sequencer {

// One reading's spectrum: the C label and γ text that name its file, the info rows, the curve.
struct SpectrumRow {
    std::string c_label, gamma;
    std::vector<std::pair<std::string, std::string>> info;
    std::vector<double> wavelengths, values;
};

// The file of a spectrum in a run folder: "Spectral_distributions/C<label>_y_<|γ|>.sepctr".
std::filesystem::path spectrum_file_path(const std::filesystem::path& run_folder, const SpectrumRow& row);

class SpectrumFileWriter {
public:
    SpectrumFileWriter();
    // Writes what is still queued, then ends its thread.
    ~SpectrumFileWriter();
    SpectrumFileWriter(const SpectrumFileWriter&) = delete;
    SpectrumFileWriter& operator=(const SpectrumFileWriter&) = delete;

    // Queues the spectrum for its file in `run_folder` (the spectrum folder is made when missing).
    // Spectra are written in the order queued: of two with the same file, the later one stays.
    void queue(std::filesystem::path run_folder, SpectrumRow row);
    // True when every spectrum queued so far is written or has failed.
    bool idle();
    // Returns once idle, the folders written into synced to the disk.
    void wait_until_written();

    struct Job {
        std::filesystem::path folder;  // the run folder
        SpectrumRow row;
    };
    // The spectra that could not be written since the last call, and the first error met.
    struct Failures {
        std::vector<Job> jobs;
        std::string first_error;
    };
    Failures take_failures();

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool writing_ = false;
    Failures failures_;
    std::vector<std::filesystem::path> unsynced_;  // spectrum folders written into since the last sync
    std::jthread thread_;  // last: it starts once everything above exists
};

}  // namespace q58::sequencer
