// The emulated sensor gathers its light over the exposure's real time: a lamp that goes out in
// the middle of an exposure gives half the light of one that stays on, where a frame taken at the
// trigger would give all of it and one taken at the end none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "emulator.hpp"

namespace q58::emulator {
namespace {

using namespace std::chrono_literals;

// The counts of a channel-B frame the emulator sent ("q" reply).
std::vector<double> frame_counts(const std::string& reply) {
    std::vector<double> counts;
    for (std::size_t i = 9; i + 4 <= reply.size() - 2; i += 4) {
        const unsigned lo = std::stoul(reply.substr(i, 2), nullptr, 16);
        const unsigned hi = std::stoul(reply.substr(i + 2, 2), nullptr, 16);
        counts.push_back(static_cast<double>(static_cast<std::int16_t>(lo | (hi << 8))) + 32768.0);
    }
    return counts;
}

TEST(EmulatorExposure, TheSensorGathersTheLightOverTheExposure) {
    SpectrometerEmulator emu;
    emu.set_noise(0);
    // 200 ms: time code 999952 (0.2 µs a step after 9.6 µs).
    ASSERT_FALSE(emu.process("T030010420f\n").replies.empty());
    std::atomic<long long> out_at{0};  // the lamp goes out then (steady clock ticks)
    emu.set_source([&](double) {
        return std::chrono::steady_clock::now().time_since_epoch().count() < out_at.load() ? 1.0 : 0.0;
    });
    const auto exposure_sum = [&](std::chrono::milliseconds lit_for) {
        out_at = (std::chrono::steady_clock::now() + lit_for).time_since_epoch().count();
        emu.process("M0000\n");
        std::this_thread::sleep_for(210ms);
        const auto reply = emu.process("Q010001\n").replies;
        if (reply.size() != 1) return -1.0;
        const auto counts = frame_counts(reply[0].bytes);
        double sum = 0;
        for (double c : counts) sum += c;
        return sum;
    };
    const double dark = exposure_sum(0ms);
    const double lit = exposure_sum(1000ms);
    const double half = exposure_sum(100ms);
    ASSERT_GT(lit - dark, 1000.0);
    EXPECT_NEAR((half - dark) / (lit - dark), 0.5, 0.1);
}

}  // namespace
}  // namespace q58::emulator
