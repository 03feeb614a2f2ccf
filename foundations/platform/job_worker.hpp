#pragma once
// One worker thread running posted jobs in order, so the GUI thread never waits for them: the
// report windows' outside programs, mail and documents, the main window's device steps. The
// destructor runs the jobs already posted to their end (a dark sweep's final EEPROM write is
// one), then ends the thread; owners cancel what a running job waits for before they destroy it. A running job sees the worker's stop request
// through current_stop(): a blocking call to the GUI thread made by the job ends with it, so the
// GUI thread may destroy the worker while the job waits for it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace q58::foundations {

class JobWorker {
public:
    JobWorker() {
        thread_ = std::jthread([this](std::stop_token stop) {
            running_stop() = stop;
            while (true) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex_);
                    if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                }
                job();
            }
        });
    }
    ~JobWorker() { stop(); }
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // The stop request of the worker the calling thread is (an empty token on any other thread).
    static std::stop_token current_stop() { return running_stop(); }

    // Ends the thread once the jobs already posted have run; later posts are never run.
    void stop() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
    }

private:
    static std::stop_token& running_stop() {
        thread_local std::stop_token token;
        return token;
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;
    std::jthread thread_;
};

}  // namespace q58::foundations
