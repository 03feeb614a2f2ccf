#pragma once
// The states of the LID run. The tick's sequences share one state number (a decimal compared for
// equality); each state of the run is one enumerator here, written to and read from that number
// through the table below, and stepped by one handler of its own. A number shared by the two
// modes names two states where the modes do different things there.
#include <cstddef>

namespace q58::sequencer {

enum class LidState {
    // ---- preparation ----
    begin,            // 0: lists cleared, ranges checked
    custom_zero_ask,  // 0.5: the run starts from the custom zero, or the operator is asked
    custom_zero_set,  // 0.7: a new custom zero where the axes stand
    gamma_at_zero,    // 1
    z_at_zero,        // 2
    c_at_zero,        // 3
    flicker_begin,    // 3.001
    flicker_auto,     // 3.1
    flicker_time,     // 3.2
    flicker_spectra,  // 3.3
    flicker_choice,   // 3.4
    check_begin,      // 3.5: the C-direction check
    check_at_zero,    // 3.505
    check_measure,    // 3.51
    check_reading,    // 3.511
    check_turned,     // 3.52
    check_back,       // 3.53
    check_verdict,    // 3.54
    plan,             // 4: the plan, once
    // ---- full sweeps ----
    approach,            // 5: γ to the start of the first sweep
    approach_wait,       // 5.1
    sweep_begin,         // 5.2: stop-and-measure: one reading not recorded; Live: the start point, the move
    live_resume,         // 5.25: Live: the move again from where γ was brought back
    first_stop,          // 5.9: stop-and-measure: the point at the sweep's first stop
    full_step,           // 5.95: stop-and-measure: the step to the next stop
    rehome_begin,        // 5.951: γ re-homed at its custom zero once per sweep
    rehome,              // 5.952
    rehome_wait,         // 5.953
    full_arrival,        // 6: stop-and-measure: the arm at its stop, the reading started
    full_reading,        // 6.1: stop-and-measure: the reading taken
    live_full_sample,    // 6: Live: a reading started while the arm moves
    live_full_result,    // 6.1: Live: its result
    full_closing,        // 6.2: the closing point, read at rest at the sweep's end
    full_c_return,       // 6.3: C back through its custom zero after a lost device
    full_c_return_wait,  // 6.4
    full_c_return_turn,  // 6.5
    full_next_c,         // 6.7
    full_c_wait,         // 7
    full_recover_begin,  // 5.991: γ back to the last point after a lost device
    full_recover,        // 5.992
    full_recover_wait,   // 5.993
    // ---- half-planes ----
    half_first,          // 10: the point at the half-plane's first stop
    half_step,           // 11: stop-and-measure: the step to the next stop
    half_arrival,        // 11.4
    half_reading,        // 11.45
    live_half_move,      // 11: Live: the move to the half-plane's end
    live_half_sample,    // 11.5
    live_half_result,    // 11.51
    half_closing,        // 11.52: the closing point, read at rest at the half-plane's end
    half_next_c,         // 11.7
    half_c_return,       // 11.73
    half_c_return_wait,  // 11.74
    half_c_return_turn,  // 11.75
    half_recover_begin,  // 11.991
    half_recover,        // 11.992
    half_recover_wait,   // 11.993
    half_c_wait,         // 12
    // ---- the end ----
    finish,   // 20
    unknown,  // a number no state of the run has
};

// Where a state number means one state only in one mode.
enum class LidMode { both, stop_and_measure, live };

struct LidStateCode {
    LidState state;
    double code;
    LidMode mode;
};

inline constexpr LidStateCode kLidStateCodes[] = {
    {LidState::begin, 0, LidMode::both},
    {LidState::custom_zero_ask, 0.5, LidMode::both},
    {LidState::custom_zero_set, 0.7, LidMode::both},
    {LidState::gamma_at_zero, 1, LidMode::both},
    {LidState::z_at_zero, 2, LidMode::both},
    {LidState::c_at_zero, 3, LidMode::both},
    {LidState::flicker_begin, 3.001, LidMode::both},
    {LidState::flicker_auto, 3.1, LidMode::both},
    {LidState::flicker_time, 3.2, LidMode::both},
    {LidState::flicker_spectra, 3.3, LidMode::both},
    {LidState::flicker_choice, 3.4, LidMode::both},
    {LidState::check_begin, 3.5, LidMode::both},
    {LidState::check_at_zero, 3.505, LidMode::both},
    {LidState::check_measure, 3.51, LidMode::both},
    {LidState::check_reading, 3.511, LidMode::both},
    {LidState::check_turned, 3.52, LidMode::both},
    {LidState::check_back, 3.53, LidMode::both},
    {LidState::check_verdict, 3.54, LidMode::both},
    {LidState::plan, 4, LidMode::both},
    {LidState::approach, 5, LidMode::both},
    {LidState::approach_wait, 5.1, LidMode::both},
    {LidState::sweep_begin, 5.2, LidMode::both},
    {LidState::live_resume, 5.25, LidMode::live},
    {LidState::first_stop, 5.9, LidMode::stop_and_measure},
    {LidState::full_step, 5.95, LidMode::stop_and_measure},
    {LidState::rehome_begin, 5.951, LidMode::stop_and_measure},
    {LidState::rehome, 5.952, LidMode::stop_and_measure},
    {LidState::rehome_wait, 5.953, LidMode::stop_and_measure},
    {LidState::full_arrival, 6, LidMode::stop_and_measure},
    {LidState::full_reading, 6.1, LidMode::stop_and_measure},
    {LidState::live_full_sample, 6, LidMode::live},
    {LidState::live_full_result, 6.1, LidMode::live},
    {LidState::full_closing, 6.2, LidMode::both},
    {LidState::full_c_return, 6.3, LidMode::both},
    {LidState::full_c_return_wait, 6.4, LidMode::both},
    {LidState::full_c_return_turn, 6.5, LidMode::both},
    {LidState::full_next_c, 6.7, LidMode::both},
    {LidState::full_c_wait, 7, LidMode::both},
    {LidState::full_recover_begin, 5.991, LidMode::both},
    {LidState::full_recover, 5.992, LidMode::both},
    {LidState::full_recover_wait, 5.993, LidMode::both},
    {LidState::half_first, 10, LidMode::both},
    {LidState::half_step, 11, LidMode::stop_and_measure},
    {LidState::half_arrival, 11.4, LidMode::stop_and_measure},
    {LidState::half_reading, 11.45, LidMode::stop_and_measure},
    {LidState::live_half_move, 11, LidMode::live},
    {LidState::live_half_sample, 11.5, LidMode::live},
    {LidState::live_half_result, 11.51, LidMode::live},
    {LidState::half_closing, 11.52, LidMode::both},
    {LidState::half_next_c, 11.7, LidMode::both},
    {LidState::half_c_return, 11.73, LidMode::both},
    {LidState::half_c_return_wait, 11.74, LidMode::both},
    {LidState::half_c_return_turn, 11.75, LidMode::both},
    {LidState::half_recover_begin, 11.991, LidMode::both},
    {LidState::half_recover, 11.992, LidMode::both},
    {LidState::half_recover_wait, 11.993, LidMode::both},
    {LidState::half_c_wait, 12, LidMode::both},
    {LidState::finish, 20, LidMode::both},
};

// The state a number stands for in the run's mode; unknown for a number the run does not use.
constexpr LidState lid_state_of(double code, bool live) {
    for (const auto& s : kLidStateCodes) {
        const bool mode = s.mode == LidMode::both || (s.mode == LidMode::live) == live;
        if (s.code == code && mode) return s.state;
    }
    return LidState::unknown;
}

// The number of a state (−1 for unknown).
constexpr double lid_state_code(LidState state) {
    for (const auto& s : kLidStateCodes)
        if (s.state == state) return s.code;
    return -1;
}

}  // namespace q58::sequencer
