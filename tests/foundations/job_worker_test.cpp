#include "foundations/platform/job_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using q58::foundations::JobWorker;

TEST(JobWorker, JobsRunInOrderAndThosePostedBeforeTheEndStillRun) {
    // What an owner posts just before it goes (a device's final write) is not lost.
    std::vector<int> ran;
    bool stopped_seen = false;
    {
        JobWorker worker;
        worker.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ran.push_back(1);
        });
        worker.post([&] { ran.push_back(2); });
        worker.post([&] {
            stopped_seen = JobWorker::current_stop().stop_requested();
            ran.push_back(3);
        });
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(stopped_seen);  // a job run at the end sees the stop, so its GUI calls end at once
    EXPECT_FALSE(JobWorker::current_stop().stop_possible());  // no worker on this thread

    JobWorker stopped;
    stopped.stop();
    bool late = false;
    stopped.post([&] { late = true; });
    stopped.stop();
    EXPECT_FALSE(late);
}

}  // namespace
