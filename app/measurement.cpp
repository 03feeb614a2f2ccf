/*
 * Builds the texts and decisions around one measurement: info rows, time texts, the wait-or-stop
 * decision with its time limit while polling for a spectrum, and the verdict on a finished frame.
 * frame_verdict chains three steps in order: result_verdict judges the frame, with_unready_frames
 * adds a note for frames read without a ready report, and colour_verdict turns the result into a
 * colorimetry::ColourVerdict.
 */
#include "app/measurement.hpp"

#include <algorithm>
#include <cmath>

#include "app/chart_navigation.hpp"
#include "app/spectrum_values.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::app {

namespace {
// The info rows spell booleans as "True" and "False".
const char* py_bool(bool b) { return b ? "True" : "False"; }
}  // namespace

// Only the exact channel text "Channel 1" shows time_1; any other text shows time_2.
InfoRows generata_data(const MeasurementSettings& s, const LocalDateTime& now) {
    return {
        {"Date:", foundations::date_text(now.year, now.month, now.day)},
        {"Time:", foundations::hour_minute_text(now.hour, now.minute)},
        {"Channel:", s.kanal},
        {"Time [us]:", std::to_string(s.kanal == "Channel 1" ? s.time_1 : s.time_2)},
        {"Delete dark:", py_bool(s.czy_delete_dark)},
        {"Calibration:", py_bool(s.czy_kalibracja)},
        {"Denoising:", py_bool(s.czy_denosiing)},
    };
}

std::pair<std::string, std::string> dominant_wavelength_row(const std::vector<double>& grid,
                                                            const std::vector<double>& values) {
    // The peak wavelength is rounded to a whole number before it is written.
    return {colorimetry::kDominantLabel, std::to_string(foundations::round_to_int(peak_wavelength(grid, values)))};
}

std::pair<std::string, std::string> spectra_averaged_row(int spectra) {
    return {kSpectraAveragedLabel, std::to_string(spectra)};
}

std::string format_time(long long us) {
    // 999 gives "999 µs", 1500 gives "1.50 ms", 2500000 gives "2.500 s". A negative time takes the
    // µs branch.
    if (us < 1000) return std::to_string(us) + " µs";
    if (us < 1000000) return foundations::fixed_text(static_cast<double>(us) / 1000.0, 2) + " ms";
    return foundations::fixed_text(static_cast<double>(us) / 1e6, 3) + " s";
}

int n_multiple_choice(std::string_view text, int current) {
    const auto n = parse_whole_number(text);
    // Text that is not a whole number keeps the current choice.
    return n ? *n : current;
}

PollDecision poll_measurement(WorkerOutcome outcome, bool stop_requested, std::chrono::steady_clock::duration elapsed,
                              std::chrono::steady_clock::duration limit) {
    // The order decides ties: a stored result wins over a stop request, and a stop over a failure
    // or timeout. elapsed equal to limit still waits, because the comparison is strict.
    if (outcome == WorkerOutcome::stored) return PollDecision::done;
    if (stop_requested) return PollDecision::interrupted;
    if (outcome == WorkerOutcome::failed) return PollDecision::failed;
    if (elapsed > limit) return PollDecision::timed_out;
    return PollDecision::wait;
}

std::chrono::steady_clock::duration frame_allowance(long long time_us) {
    // Twice the integration time plus 3 s, with a negative time counted as 0. For example, 1000000
    // µs gives 2 s + 3 s = 5 s.
    return std::chrono::microseconds(2 * std::max(0LL, time_us)) + std::chrono::seconds(3);
}

std::chrono::steady_clock::duration measurement_limit(std::chrono::steady_clock::duration fixed,
                                                      std::optional<std::chrono::steady_clock::duration> last_frame,
                                                      long long time_us) {
    // Before any frame, the fixed limit holds. After one, the limit moves to the last frame plus
    // its allowance, never below the fixed limit: fixed 10 s, a frame at 8 s and a 1 s time give
    // 13 s.
    if (!last_frame) return fixed;
    return std::max(fixed, *last_frame + frame_allowance(time_us));
}

std::string timed_out_text(std::chrono::steady_clock::duration elapsed,
                           std::optional<std::chrono::steady_clock::duration> since_last_frame) {
    const auto seconds = [](std::chrono::steady_clock::duration d) {
        // Durations are shown as whole seconds.
        return std::to_string(foundations::round_to_int(std::chrono::duration<double>(d).count())) + " s";
    };
    return std::string(kErrorText) + " No spectrum after " + seconds(elapsed) + ": " +
           (since_last_frame ? "the spectrometer has sent no frame for " + seconds(*since_last_frame)
                             : std::string("the spectrometer sent no frame")) +
           "; the results shown are those of the previous measurement.";
}

std::string progress_text(bool averaged, std::chrono::steady_clock::duration elapsed) {
    const double s = std::chrono::duration<double>(elapsed).count();
    return std::string(averaged ? "Multiple measurement in progess.... Time= " : "Measurement in progess.... Time= ") +
           std::to_string(foundations::round_to_int(s)) + " s";
}

ResultVerdict result_verdict(const device::FrameCheck& check, bool gives_colour, long long time_us) {
    using foundations::fixed_text;
    // Saturation is checked first, so a saturated frame is reported as saturated even if it is
    // also too weak.
    if (check.saturated)
        return {std::string(kSaturatedText) + " (its peak, " + fixed_text(check.peak, 0) + " counts at " +
                    format_time(time_us) + ", reaches the " + fixed_text(device::kSaturatedCounts, 0) +
                    " counts of saturation): neither its colour nor its amount holds; shorten the integration time.",
                "red", true, true};
    if (check.too_weak)
        return {std::string(kNoLightText) + " (its peak, " + fixed_text(check.maximum, 0) + " counts at " +
                    format_time(time_us) + ", stands " + fixed_text(check.maximum - check.dark_level, 0) +
                    " counts above the dark level; " + device::frame_check_reason(check) + ").",
                "red", true};
    if (!gives_colour) return {std::string(kNoLightText) + " (its Y is not a positive number).", "red", true};
    // This is the one warning that keeps the colour: orange and not marked as no colour, so
    // colour_verdict attaches its text as a doubt.
    if (check.formula_for_floor)
        return {"Measurement  done with a dark-removal problem: the frame's noise floor (" +
                    fixed_text(check.noise_floor, 0) + " counts) lies above the dark of the formula (" +
                    fixed_text(check.formula_dark, 0) + " counts at " + format_time(time_us) +
                    ") and is no flat dark: light reaches most pixels, or the dark coefficients are too low (run "
                    "a dark sweep); the formula's dark was removed instead.",
                "orange", false};
    return {kDoneText, "darkgreen", false};
}

colorimetry::ColourVerdict colour_verdict(const ResultVerdict& verdict) {
    if (verdict.saturated) return colorimetry::ColourVerdict::saturated_frame(verdict.text);
    if (verdict.no_colour) return colorimetry::ColourVerdict::no_colour(verdict.text);
    colorimetry::ColourVerdict colour = colorimetry::ColourVerdict::colour();
    // Only an orange verdict adds a doubt; darkgreen gives a plain colour.
    if (verdict.colour == "orange") colour.doubt = verdict.text;
    return colour;
}

colorimetry::ColourVerdict frame_verdict(const device::FrameCheck& check, bool gives_colour, long long time_us,
                                         std::uint64_t unready) {
    return colour_verdict(with_unready_frames(result_verdict(check, gives_colour, time_us), unready));
}

ResultVerdict with_unready_frames(ResultVerdict verdict, std::uint64_t unready) {
    if (unready == 0) return verdict;
    // 1 gives "a frame", 3 gives "3 frames".
    const std::string what = unready == 1 ? std::string("a frame") : std::to_string(unready) + " frames";
    const std::string note = "the spectrometer never reported " + what +
                             " ready and it was read all the same after 1 s of waiting: the spectrum may hold an old "
                             "or unfinished frame.";
    // A plain done verdict is recognised by its text and replaced by an orange one with its fourth
    // field false. Any other verdict gets the note appended; red stays red, and anything else
    // turns orange.
    if (verdict.text == kDoneText) return {"Measurement  done, but " + note, "orange", verdict.no_colour, false};
    verdict.text += " Also, " + note;
    if (verdict.colour != "red") verdict.colour = "orange";
    return verdict;
}

}  // namespace q58::app
