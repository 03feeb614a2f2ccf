// The service code check: exact text only, and a wait after repeated wrong codes.
#include "goniometer/service_login.hpp"

#include <gtest/gtest.h>

#include "goniometer_test_support.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;
using Outcome = ServiceLoginGuard::Outcome;

// same_code compares the whole text byte for byte. A trailing dot, a leading space, one digit
// short, one digit over, the empty string and a neighbouring code are each refused.
TEST(ServiceLogin, OnlyTheExactCodeOpens) {
    const std::pair<const char*, bool> cases[] = {{"2580", true},   {"2580.", false}, {" 2580", false}, {"258", false},
                                                  {"25800", false}, {"", false},      {"2581", false}};
    for (const auto& [typed, ok] : cases) EXPECT_EQ(same_code(typed, "2580"), ok) << typed;
}

TEST(ServiceLogin, WithoutACodeSetNothingOpens) {
    test::FakeClock clock;
    // The configured code is empty, with a limit of 100 and a first wait of 30 s. No entry opens,
    // not even the empty one, so an unset code cannot be matched by submitting nothing.
    ServiceLoginGuard guard("", clock, 100, 30s);
    for (const char* typed : {"", "0", "2580"}) EXPECT_EQ(guard.check(typed), Outcome::wrong) << typed;
}

TEST(ServiceLogin, RepeatedWrongCodesMakeTheTechnicianWaitLongerEachTime) {
    test::FakeClock clock;
    // Three failures are allowed and the first wait is 30 s. The third wrong code already answers
    // wait, and while that wait runs even 2580 is answered wait.
    ServiceLoginGuard guard("2580", clock, 3, 30s);
    EXPECT_EQ(guard.check("1111"), Outcome::wrong);
    EXPECT_EQ(guard.check("2222"), Outcome::wrong);
    EXPECT_EQ(guard.check("3333"), Outcome::wait);
    EXPECT_EQ(guard.wait_left_s(), 30);
    EXPECT_EQ(guard.check("2580"), Outcome::wait);  // even the right code waits
    clock.advance(31s);
    EXPECT_EQ(guard.check("4444"), Outcome::wait);  // the next wrong one doubles the wait
    EXPECT_EQ(guard.wait_left_s(), 60);
    clock.advance(61s);
    EXPECT_EQ(guard.check("2580"), Outcome::granted);
    // Granting clears the failure count, so the next wrong code is plain wrong again and not yet a
    // wait.
    EXPECT_EQ(guard.failures(), 0);
    EXPECT_EQ(guard.check("1111"), Outcome::wrong);
}

}  // namespace
}  // namespace q58::goniometer
