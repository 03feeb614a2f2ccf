// The queue purge: repeated position and speed queries reduced to their first occurrence,
// every other command kept, order kept.
#include "goniometer/command_queue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace q58::goniometer {
namespace {

TEST(CommandQueuePurge, KeepsFirstOfEqualQueriesAndEveryOtherCommand) {
    using V = std::vector<std::string>;
    // Repeats of P1 to P3, P10 to P30 and getSpeed are dropped, even when the first copy is far
    // back. Moves, speed settings, runtime, P100 and LS1 stay when repeated. "P1 a" is dropped
    // only as an exact repeat of its own text.
    const std::pair<V, V> cases[] = {
        {{"P1", "speed1 10", "P1", "P10", "PE", "P10"}, {"P1", "speed1 10", "P10", "PE"}},
        {{"M 1.0", "M 1.0", "L -4.1", "L -4.1"}, {"M 1.0", "M 1.0", "L -4.1", "L -4.1"}},
        {{"getSpeed1", "getSpeed2", "getSpeed3", "getSpeed1", "runtime1", "runtime1"},
         {"getSpeed1", "getSpeed2", "getSpeed3", "runtime1", "runtime1"}},
        {{"P2", "P20", "P3", "P30", "P2", "P20", "P3", "P30"}, {"P2", "P20", "P3", "P30"}},
        {{"P1 a", "P1 b", "P1 a"}, {"P1 a", "P1 b"}},
        {{"P100", "P100", "LS1", "LS1"}, {"P100", "P100", "LS1", "LS1"}},
        {{}, {}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(purge_selected_duplicates(in), out);
}

// Pushes from another thread run alongside the purges, and none of the 2000 moves may be lost or
// left out.
TEST(CommandQueuePurge, CommandsQueuedDuringPurgesAreNotLost) {
    CommandQueue q;
    std::jthread producer([&] {
        for (int i = 0; i < 2000; ++i) q.push("M " + std::to_string(i));
    });
    for (int i = 0; i < 500; ++i) {
        q.push("P1");
        q.purge_selected_duplicates();
    }
    producer.join();
    int moves = 0;
    while (auto c = q.pop()) moves += c->starts_with("M ");
    EXPECT_EQ(moves, 2000);
}

}  // namespace
}  // namespace q58::goniometer
