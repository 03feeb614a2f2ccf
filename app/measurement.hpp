#pragma once
// The rules of the main window's single, averaged and live measurements that need no widget:
// the description rows of a spectrum, the integration-time text, the N entries and the
// pollers' decisions.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "device/processing.hpp"

namespace q58::app {

// What generata_data reads of the driver at the moment a result is taken.
struct MeasurementSettings {
    std::string kanal;  // "Channel 1", "Channel 2" or "Both"
    int time_1 = 0;
    int time_2 = 0;
    bool czy_delete_dark = false;
    bool czy_kalibracja = false;
    bool czy_denosiing = false;
};

struct LocalDateTime {
    int year, month, day, hour, minute;
};

// Rows 1-7 of a spectrum's description: "Date:", "Time:", "Channel:", "Time [us]:",
// "Delete dark:", "Calibration:", "Denoising:" (booleans as True and False).
InfoRows generata_data(const MeasurementSettings& s, const LocalDateTime& now);
// Row 8: ["Dominant wavelenght:", the grid wavelength of the first largest value, whole nm].
std::pair<std::string, std::string> dominant_wavelength_row(const std::vector<double>& grid,
                                                            const std::vector<double>& values);
// The row after it: ["Spectra averaged:", how many spectra the result averages].
inline constexpr const char* kSpectraAveragedLabel = colorimetry::kSpectraAveragedLabel;
std::pair<std::string, std::string> spectra_averaged_row(int spectra);

// Integration time for display: "500 µs", "40.00 ms", "3.000 s".
std::string format_time(long long microseconds);

// The N combo: a whole number, else the value in force ("--N---" included).
int n_multiple_choice(std::string_view text, int current);

// The time-outs of the pollers.
inline constexpr std::chrono::seconds kSingleLimit{25};
inline std::chrono::milliseconds averaged_limit(int n) { return std::chrono::milliseconds(5000LL * n); }
inline constexpr std::chrono::milliseconds kPollPeriod{30};
// A measurement that still receives frames is still working: an exposure search of a dim or dark
// source at long times takes longer than the time-outs above. The time-out is moved to this long
// after the last frame read: two exposures at the time in force and 3 s for the exchanges.
std::chrono::steady_clock::duration frame_allowance(long long time_us);
// The time-out in force: the fixed one, or later, `frame_allowance` after the last frame
// (counted from the start; none read yet: empty).
std::chrono::steady_clock::duration measurement_limit(std::chrono::steady_clock::duration fixed,
                                                      std::optional<std::chrono::steady_clock::duration> last_frame,
                                                      long long time_us);

// How a measurement worker ended.
enum class WorkerOutcome {
    running,
    stored,  // the driver stored the spectrum (all of them, in "Both" mode) and raised its flag
    failed,  // the link was gone or the driver stored nothing
};

enum class PollDecision { wait, done, failed, interrupted, timed_out };

// One poll: a stored result first (even after STOP), then STOP, a failed worker, the time-out.
PollDecision poll_measurement(WorkerOutcome outcome, bool stop_requested, std::chrono::steady_clock::duration elapsed,
                              std::chrono::steady_clock::duration limit);

// Status-line texts.
inline constexpr const char* kDoneText = "Measurement  done correctly.";
inline constexpr const char* kInterruptedText = "Measurement interrupted.";
inline constexpr const char* kErrorText = "Measurement  error.";
inline constexpr const char* kLinkLostText =
    "Measurement  error. No spectrum came from the spectrometer; the results shown are those of the previous "
    "measurement.";
inline constexpr const char* kNotConnectedText = "The spectrometer is not connected: nothing was measured.";
inline constexpr const char* kLiveNotConnectedText = "The spectrometer is not connected: no live view.";
inline constexpr const char* kLiveLostText = "Live view stopped: the connection to the spectrometer was lost.";
inline constexpr const char* kBusyText = "A measurement is running: wait for it to end or press STOP.";
std::string progress_text(bool averaged, std::chrono::steady_clock::duration elapsed);
// The time-out's word: how long the measurement ran, how long since the spectrometer's last
// frame (empty: none came), and that the results shown are the previous measurement's.
std::string timed_out_text(std::chrono::steady_clock::duration elapsed,
                           std::optional<std::chrono::steady_clock::duration> since_last_frame);

// The last word on a spectrum that was taken: done, a doubt (orange: a dark-removal problem), no
// light or saturated (red), by what its frame's check said and whether its values gave a colour.
struct ResultVerdict {
    std::string text;
    std::string colour;
    bool no_colour = false;  // too weak to give a colour, or saturated: every colour value reads "n/a"
    bool saturated = false;  // the frame reached the sensor's limit: X, Y and Z read "n/a" too
};
ResultVerdict result_verdict(const device::FrameCheck& check, bool gives_colour, long long time_us);
// The verdict as it travels with the spectrum (its rows, its files, the reports): an orange word
// on a spectrum that stands is its doubt.
colorimetry::ColourVerdict colour_verdict(const ResultVerdict& verdict);
inline constexpr const char* kNoLightText = colorimetry::kNoLightText;
inline constexpr const char* kSaturatedText = colorimetry::kSaturatedText;
// `unready` frames of the measurement were read although the device never reported them ready:
// the verdict names them, in orange unless it is red already. None: the verdict as it is.
ResultVerdict with_unready_frames(ResultVerdict verdict, std::uint64_t unready);
// All of it at once, for a spectrum taken from the driver at `time_us`.
colorimetry::ColourVerdict frame_verdict(const device::FrameCheck& check, bool gives_colour, long long time_us,
                                         std::uint64_t unready = 0);

}  // namespace q58::app
