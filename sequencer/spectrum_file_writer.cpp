/*
 * Writes spectrum files on a thread of its own: queue adds a job under mutex_ and wakes run, which
 * writes jobs one at a time through DataFileWriter with writing_ set meanwhile. wait_until_written
 * blocks on idle_ until the queue is empty and nothing is being written, then syncs each folder
 * written since its last call. Failed jobs are kept with the first error until take_failures takes
 * them; the destructor waits for every queued job before stopping the thread.
 */
#include "sequencer/spectrum_file_writer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "foundations/formats/list_notation.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::sequencer {

namespace fs = std::filesystem;

fs::path spectrum_file_path(const fs::path& run_folder, const SpectrumRow& row) {
    // A leading minus is dropped from gamma: c_label "90" with gamma "-30" gives
    // Spectral_distributions/C90_y_30.sepctr.
    const std::string gamma = !row.gamma.empty() && row.gamma.front() == '-' ? row.gamma.substr(1) : row.gamma;
    return run_folder / "Spectral_distributions" / ("C" + row.c_label + "_y_" + gamma + ".sepctr");
}

SpectrumFileWriter::SpectrumFileWriter() : thread_([this](std::stop_token stop) { run(stop); }) {}

SpectrumFileWriter::~SpectrumFileWriter() {
    // Waiting first writes and syncs every queued job; request_stop then ends run's wait, and the
    // jthread joins as it is destroyed.
    wait_until_written();
    thread_.request_stop();
    wake_.notify_all();
}

void SpectrumFileWriter::queue(fs::path run_folder, SpectrumRow row) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(run_folder), std::move(row)});
    }
    wake_.notify_one();
}

bool SpectrumFileWriter::idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !writing_;
}

void SpectrumFileWriter::wait_until_written() {
    std::vector<fs::path> folders;
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
        // The folder list is taken and emptied under the lock; the syncs run outside it, so queue
        // is not blocked meanwhile.
        folders = std::exchange(unsynced_, {});
    }
    // One sync per folder for the whole batch: the files' names are on the disk.
    for (const fs::path& f : folders) {
        try {
            foundations::sync_folder(f);
        } catch (const std::exception& e) {
            // The files are written and named; only their lasting through a power cut is in doubt.
            spdlog::warn("Spectrum files: {}", e.what());
        }
    }
}

SpectrumFileWriter::Failures SpectrumFileWriter::take_failures() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

void SpectrumFileWriter::run(std::stop_token stop) {
    foundations::DataFileWriter files;
    fs::path made;  // the spectrum folder made last
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Cleared at each turn so idle() and wait_until_written see the finished job; idle_
            // wakes the waiters once the queue is empty.
            writing_ = false;
            if (queue_.empty()) idle_.notify_all();
            // The wait returns false only when a stop is requested with the queue empty, which
            // ends the thread.
            if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
        }
        const fs::path path = spectrum_file_path(job.folder, job.row);
        try {
            // The folder is made only when it differs from the last one; its error is ignored
            // here, since a missing folder makes the write throw.
            if (path.parent_path() != made) {
                std::error_code ec;
                fs::create_directory(path.parent_path(), ec);
                made = path.parent_path();
            }
            foundations::NotationList info;
            info.reserve(job.row.info.size());
            for (const auto& [k, v] : job.row.info) info.push_back(foundations::NotationList{k, v});
            files.write(path, info, job.row.wavelengths, job.row.values);
            std::lock_guard lock(mutex_);
            // Each folder is listed once for the next sync.
            if (std::find(unsynced_.begin(), unsynced_.end(), path.parent_path()) == unsynced_.end())
                unsynced_.push_back(path.parent_path());
        } catch (const std::exception& e) {
            made.clear();  // the folder may have gone: make it again next time
            std::lock_guard lock(mutex_);
            if (failures_.first_error.empty()) failures_.first_error = e.what();
            // The job is kept whole so the caller can queue it again.
            failures_.jobs.push_back(std::move(job));
        }
    }
}

}  // namespace q58::sequencer
