// Exposure search rules, live adaptation and the live average.
#include <gtest/gtest.h>

#include <vector>

#include "device/exposure.hpp"

namespace q58::device {
namespace {

TEST(ExposureRules, NextTimeOfTheSearches) {
    // maximum is a frame's peak count, time the exposure it was taken with, and expected the next
    // exposure.
    struct Case {
        SearchRule rule;
        double maximum;
        int time;
        int expected;
    };
    // kChannel2Auto scales toward 33000: 11000 at 1000 gives 3000, and 60000 at 100 gives 10,
    // raised to the minimum of 11. kChannel2Raw scales toward 45000. A zero peak goes straight to
    // the cap of 3000000.
    const std::vector<Case> cases{
        {search::kChannel2Auto, 11000, 1000, 3000},                       // int(33000 / 11000 * 1000)
        {search::kChannel2Auto, 60000, 100, 11},                          // int(10) raised to 11
        {search::kChannel2Auto, 60000, 5000, 500},                        // int(0.1 * 5000)
        {with_cap(search::kChannel2Auto, 1000000), 10, 400000, 1000000},  // capped at time_max
        {search::kChannel2Raw, 30000, 1000, 1500},                        // int(45000 / 30000 * 1000)
        {search::kWide, 61000, 1000, 750},
        {search::kWide, 61000, 12, 11},
        {search::kWide, 40000, 1001, 1376},  // int(1376.375)
        {search::kChannel1Raw, 61000, 250, 200},
        {search::kChannel1Raw, 100, 900000, 1000000},
        {search::kChannel2Auto, 0, 1000, 3000000},  // no light: the cap, not a division by zero
    };
    // On a mismatch, the output adds the peak and the time.
    for (const auto& c : cases)
        EXPECT_EQ(next_search_time(c.rule, c.maximum, c.time), c.expected) << c.maximum << " at " << c.time;
}

TEST(ExposureRules, BandsAndEarlyStops) {
    // kChannel2Auto's band is 30000..55000 inclusive; only values outside it count as
    // outside_band.
    EXPECT_TRUE(outside_band(search::kChannel2Auto, 29999));
    EXPECT_FALSE(outside_band(search::kChannel2Auto, 30000));
    EXPECT_FALSE(outside_band(search::kChannel2Auto, 55000));
    EXPECT_TRUE(outside_band(search::kChannel2Auto, 55001));
    EXPECT_TRUE(outside_band(search::kChannel2Raw, 34999));
    EXPECT_TRUE(outside_band(search::kWide, 44999));
    EXPECT_FALSE(outside_band(search::kWide, 60000));

    // The search is exhausted when too bright at the shortest time (11) or too dark at the cap.
    // For kChannel1Raw the limits are 200 and 1000000.
    EXPECT_TRUE(search_exhausted(search::kChannel2Auto, 56000, 11));
    EXPECT_FALSE(search_exhausted(search::kChannel2Auto, 56000, 12));
    EXPECT_TRUE(search_exhausted(with_cap(search::kChannel2Auto, 1000000), 29000, 1000000));
    EXPECT_FALSE(search_exhausted(search::kChannel2Auto, 30000, 3000000));
    EXPECT_TRUE(search_exhausted(search::kChannel1Raw, 45001, 200));
    EXPECT_TRUE(search_exhausted(search::kChannel1Raw, 44999, 1000000));
}

TEST(ExposureRules, FirstLookOfTheAutomaticChannel2Measurement) {
    // On the first look, 35000..56000 is accepted; 32000 is inside the band but still rejected. At
    // the cap, a dim 20000 is accepted.
    EXPECT_TRUE(channel2_first_look_accepted(56000, 1000, 3000000));
    EXPECT_FALSE(channel2_first_look_accepted(57000, 1000, 3000000));
    EXPECT_TRUE(channel2_first_look_accepted(35000, 1000, 3000000));
    EXPECT_FALSE(channel2_first_look_accepted(32000, 1000, 3000000));  // not accepted, but inside the band
    EXPECT_FALSE(outside_band(search::kChannel2Auto, 32000));
    EXPECT_TRUE(channel2_first_look_accepted(20000, 3000000, 3000000));
    EXPECT_FALSE(channel2_first_look_accepted(57000, 3000000, 3000000));
}

TEST(ExposureRules, LiveAdaptation) {
    // Channel 2 is left alone from 20000 to 55000. Below or above, the time is rescaled (19999 at
    // 1000 gives 1750), kept within 11..3000000, and a zero peak goes to the cap.
    EXPECT_EQ(live_time_channel2(19999, 1000), 1750);
    EXPECT_EQ(live_time_channel2(60000, 50), 11);
    EXPECT_EQ(live_time_channel2(20000, 1000), std::nullopt);
    EXPECT_EQ(live_time_channel2(55000, 1000), std::nullopt);
    EXPECT_EQ(live_time_channel2(10, 2000000), 3000000);
    EXPECT_EQ(live_time_channel2(0, 2000), 3000000);

    // Channel 1 changes only below 30000 or above 61000: 29999 at 1000 gives 1666, and 61001 gives
    // 750. The minimum is 11.
    EXPECT_EQ(live_time_channel1(29999, 1000), 1666);
    EXPECT_EQ(live_time_channel1(61000, 1000), std::nullopt);
    EXPECT_EQ(live_time_channel1(61001, 1000), 750);
    EXPECT_EQ(live_time_channel1(65535, 12), 11);
}

TEST(LiveAverage, DepthFromEntries) {
    // Text that is not a positive number, is empty, or overflows a double gives depth 1. Spaces
    // are trimmed and fractions truncated, so " 3.9 " gives 3 and 2.99 gives 2.
    EXPECT_EQ(live_average_depth("abc"), 1);
    EXPECT_EQ(live_average_depth("0"), 1);
    EXPECT_EQ(live_average_depth("-4"), 1);
    EXPECT_EQ(live_average_depth("7"), 7);
    EXPECT_EQ(live_average_depth(" 3.9 "), 3);
    EXPECT_EQ(live_average_depth(""), 1);
    EXPECT_EQ(live_average_depth("1e400"), 1);
    EXPECT_EQ(live_average_depth(2.99), 2);
}

TEST(LiveAverage, SlidingMeanOverTheLastN) {
    LiveAverage avg;
    avg.set_depth(3);
    const std::vector<std::vector<double>> s{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
    // Until three spectra are held, the mean is over those present: {1, 10}, then (1 + 2) / 2 =
    // 1.5, then (1 + 2 + 3) / 3 = 2.
    const std::vector<std::vector<double>> expected{{1, 10}, {1.5, 15}, {2, 20}, {3, 30}, {4, 40}};
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(avg.update(s[i]), expected[i]);
    EXPECT_EQ(avg.history_size(), 3u);

    // Setting a depth empties the history, so the next update returns its input.
    avg.set_depth(7);
    EXPECT_EQ(avg.depth(), 7);
    EXPECT_EQ(avg.history_size(), 0u);
    EXPECT_EQ(avg.update(s[4]), s[4]);

    // At depth 1, each update returns its input and keeps no history.
    avg.set_depth(1);
    avg.update(s[0]);
    EXPECT_EQ(avg.update(s[1]), s[1]);
    EXPECT_EQ(avg.history_size(), 0u);
}

}  // namespace
}  // namespace q58::device
