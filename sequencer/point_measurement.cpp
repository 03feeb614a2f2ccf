/*
 * Turns the spectrometer driver's spectra into point readings for the LID run. A reading asks
 * read_spectrum for a 350..849 nm spectrum, evaluate_spectrum forms Y, X, Z, x, y and CCT over its
 * 380..780 nm part, and measure adds the frame verdict and the spectrum with its info rows.
 * start_point runs measure on a jthread and queues the answer under m_ unless a newer id was
 * started meanwhile; take_result hands the answers out in order and makes each one's spectrum
 * current_. measure_blocking does the same on the calling thread without rounding, while the
 * flicker methods take single spectra outside this path.
 */
#include "sequencer/point_measurement.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/measurement.hpp"
#include "colorimetry/cct.hpp"
#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::sequencer {

namespace {
// Spectra start at 350 nm in 1 nm steps, so index i is 350 + i nm and kValues covers 350..849 nm.
constexpr int kFirstNm = 350;
constexpr std::size_t kValues = 500;

// Any length other than kValues gives an empty slice, which the callers take as failure; otherwise
// indices 30..430 are kept, 401 values for 380..780 nm.
std::vector<double> slice_380_780(const std::vector<double>& v) {
    if (v.size() != kValues) return {};
    return {v.begin() + (380 - kFirstNm), v.begin() + (780 - kFirstNm) + 1};
}

colorimetry::SPDTable spd_380_780(const std::vector<double>& values_380_780) {
    colorimetry::SPDTable spd;
    spd.reserve(values_380_780.size());
    // Pairs each value with its wavelength, 380 + i nm, the form SPD_to_XYZ_range_step is given.
    for (std::size_t i = 0; i < values_380_780.size(); ++i) spd.push_back({380.0 + static_cast<double>(i), values_380_780[i]});
    return spd;
}

InfoRows info_rows(const std::vector<double>& spectrum) {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &now);
    std::strftime(time, sizeof time, "%H:%M:%S", &now);
    // The dominant row is the wavelength of the highest value: a peak at index 205 reads 555. It
    // is only called for spectra that passed evaluate_spectrum, so the range holds 500 values.
    const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    return {{"Date:", date}, {"Time:", time}, {colorimetry::kDominantLabel, std::to_string(kFirstNm + peak)}};
}
}  // namespace

PointResult evaluate_spectrum(const std::vector<double>& spectrum) {
    const auto part = slice_380_780(spectrum);
    // A wrong length or a failed XYZ gives the default PointResult, whose Y of -1 marks it failed.
    if (part.empty()) return {};
    const auto xyz = colorimetry::SPD_to_XYZ_range_step(spd_380_780(part), 380, 780, 1);
    if (!xyz) return {};
    const double sum = xyz->X + xyz->Y + xyz->Z;
    PointResult r;
    r.Y = xyz->Y;
    // Y is kept even here, so a dark reading still reports its illuminance; X is set to 0 and Z
    // keeps its default 0.
    if (sum <= 0 || !std::isfinite(sum) || !(xyz->Y > 0)) {
        // No light, no colour: the chromaticity and the temperature cannot be formed.
        r.X = 0;
        r.x = r.y = r.CCT = kNoValue;
        return r;
    }
    r.x = xyz->X / sum;
    r.y = xyz->Y / sum;
    // X and Z are formed back from x, y and Y: for X=2, Y=4, Z=2 the sum is 8, x=0.25, y=0.5, and
    // X=0.25*4/0.5=2, Z=(1-0.75)*4/0.5=2.
    r.X = r.x * r.Y / r.y;
    r.Z = (1 - r.x - r.y) * r.Y / r.y;
    r.CCT = colorimetry::xy_to_CCT(r.x, r.y, false).value_or(kNoValue);
    return r;
}

DriverPointMeasurement::DriverPointMeasurement(device::spectrometr_new& driver) : driver_(driver) {}

// Each jthread is joined as it is destroyed, so the destructor waits for running readings, whose
// lambdas use this object's members.
DriverPointMeasurement::~DriverPointMeasurement() { workers_.clear(); }

void DriverPointMeasurement::set_averaging(int n) {
    std::lock_guard lock(m_);
    // Values below 1 are raised to 1, so a reading takes at least one shot.
    averaging_ = std::max(n, 1);
}

std::vector<double> DriverPointMeasurement::read_spectrum(int last_time_us, int averaging) {
    if (driver_.kanal() == device::Channel::One) {
        driver_.measure_1_short_mulitiple(averaging);
        // A reading the driver reports as failed yields an empty spectrum, which evaluate_spectrum
        // turns into a failed result.
        return driver_.ret_mulitple() ? driver_.get_pomiar_1() : std::vector<double>{};
    }
    // On channel 2 the shots are capped by 200000 / time: at 50000 µs with averaging 10 it takes
    // 200000/50000 = 4; above 100000 µs it takes one; a time of 0 is divided as 1.
    const int shots = last_time_us > 100000 ? 1 : std::min(200000 / std::max(last_time_us, 1), averaging);
    driver_.measure_2_short_mulitiple_LID(std::max(shots, 1), 1000000);
    return driver_.ret_mulitple() ? driver_.get_pomiar_2() : std::vector<double>{};
}

DriverPointMeasurement::Reading DriverPointMeasurement::measure(int last_time_us) {
    int n = 1;
    {
        std::lock_guard lock(m_);
        // The averaging is copied under the lock, so a set_averaging call from another thread
        // cannot change it mid-reading.
        n = averaging_;
    }
    std::vector<double> spectrum;
    // The unready-frame count before the reading; its difference afterwards gives the verdict the
    // frames that went unready during this reading.
    const std::uint64_t unready = driver_.unready_frames();
    try {
        spectrum = read_spectrum(last_time_us, n);
    } catch (const std::exception&) {
        spectrum.clear();
    }
    Reading reading{evaluate_spectrum(spectrum), std::nullopt, driver_.exposure_middle()};
    if (reading.result.failed()) {
        // A failed reading is reset to the default result and carries no spectrum, so whoever
        // receives it leaves the current spectrum as it was.
        reading.result = PointResult{};
        return reading;
    }
    // The verdict of the frame: light too weak for a colour (the illuminance stands, the
    // chromaticity is noise), saturated, a doubt.
    const bool one = driver_.kanal() == device::Channel::One;
    PointResult& r = reading.result;
    r.verdict = app::frame_verdict(driver_.frame_check(one ? 1 : 2), r.Y > 0 && std::isfinite(r.Y),
                                   one ? driver_.time_1() : driver_.time_2(), driver_.unready_frames() - unready);
    r.spectra_averaged = driver_.spectra_averaged(one ? 1 : 2);
    // Only the chromaticity and the temperature are blanked; Y, X and Z stay.
    if (!r.verdict.gives_colour) r.x = r.y = r.CCT = kNoValue;
    // The wavelength axis matches the 500 values, 350..849 nm.
    std::vector<double> wavelengths(kValues);
    for (std::size_t i = 0; i < kValues; ++i) wavelengths[i] = kFirstNm + static_cast<double>(i);
    InfoRows info = info_rows(spectrum);
    info.push_back(app::spectra_averaged_row(r.spectra_averaged));
    reading.spectrum = CurrentSpectrum{std::move(info), std::move(wavelengths), std::move(spectrum)};
    return reading;
}

void DriverPointMeasurement::start_point(long id, int last_time_us) {
    // Workers that have ended are joined; one given up that still runs finishes on its own.
    std::erase_if(workers_, [](Worker& w) { return w.done->load(); });
    {
        // latest_id_ is set before the worker starts, so every older worker that finishes from now
        // on finds itself late.
        std::lock_guard lock(m_);
        latest_id_ = id;
    }
    // The flag is shared with the worker, so the list can tell a finished thread without joining
    // it; it is stored last in the lambda.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({done, std::jthread([this, id, last_time_us, done] {
        Reading reading = measure(last_time_us);
        PointResult& r = reading.result;
        // Y is rounded even for a failed reading: -1 stays -1, so failed() still holds.
        r.Y = foundations::round_half_even(r.Y, 3);
        if (!r.failed()) {
            r.X = foundations::round_half_even(r.X, 3);
            r.Z = foundations::round_half_even(r.Z, 3);
            r.x = foundations::round_half_even(r.x, 4);
            r.y = foundations::round_half_even(r.y, 4);
            r.CCT = foundations::round_half_even(r.CCT, 0);
        }
        bool late = false;
        {
            std::lock_guard lock(m_);
            // A newer reading was started meanwhile: this one belongs to a point the run has
            // left, and its spectrum must not be taken for the newer point's.
            late = id != latest_id_;
            if (!late) answers_.push_back({id, reading});
        }
        // The callback runs on this worker thread outside the lock; its colour flag is whether x
        // is finite.
        if (!late && reading.spectrum && on_spectrum)
            on_spectrum(reading.spectrum->wavelengths, reading.spectrum->values, std::isfinite(reading.result.x));
        // Counted for late readings too, before done is set.
        ++readings_ended_;
        done->store(true);
    })});
}

std::optional<std::pair<long, PointResult>> DriverPointMeasurement::take_result() {
    std::lock_guard lock(m_);
    if (answers_.empty()) return std::nullopt;
    // Answers leave in the order they were queued, each once.
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    // The spectrum of the answer taken is the current one; a failed reading leaves the last.
    if (a.reading.spectrum) current_ = std::move(*a.reading.spectrum);
    // Set even for a failed answer, so taken_exposure_middle belongs to the answer taken last.
    taken_middle_ = a.reading.exposure_middle;
    return std::pair<long, PointResult>{a.id, a.reading.result};
}

std::optional<std::chrono::steady_clock::time_point> DriverPointMeasurement::taken_exposure_middle() {
    std::lock_guard lock(m_);
    return taken_middle_;
}

// Unlike start_point this neither rounds nor checks ids, but it updates taken_middle_ and current_
// as a taken answer would.
PointResult DriverPointMeasurement::measure_blocking(int last_time_us) {
    Reading reading = measure(last_time_us);
    {
        std::lock_guard lock(m_);
        taken_middle_ = reading.exposure_middle;
    }
    if (reading.spectrum) {
        {
            std::lock_guard lock(m_);
            // Copied, not moved, because the callback below still reads the spectrum.
            current_ = *reading.spectrum;
        }
        if (on_spectrum)
            on_spectrum(reading.spectrum->wavelengths, reading.spectrum->values, std::isfinite(reading.result.x));
    }
    return reading.result;
}

CurrentSpectrum DriverPointMeasurement::current() {
    std::lock_guard lock(m_);
    return current_;
}

FlickerShot DriverPointMeasurement::flicker_shot(const std::vector<double>& calibrated, int time_us) {
    FlickerShot s;
    s.time_us = time_us;
    s.values_380_780 = slice_380_780(calibrated);
    // A spectrum of the wrong length gives an empty slice and Y 0 rather than a failure.
    s.Y = s.values_380_780.empty() ? 0.0 : y_of_spectrum(s.values_380_780);
    return s;
}

FlickerShot DriverPointMeasurement::flicker_auto() {
    const bool one = driver_.kanal() == device::Channel::One;
    // The frame is passed through wzorcowanie_pomiaru_kanal_N with the channel's time as read
    // after this call.
    const auto frame = one ? driver_.measure_1_auto_short_bez_kalibracji() : driver_.measure_2_auto_short_bez_kalibracji();
    const int t = one ? driver_.time_1() : driver_.time_2();
    // An empty frame gives a shot with the time, no values and Y 0.
    if (frame.empty()) return {t, {}, 0};
    return flicker_shot(one ? driver_.wzorcowanie_pomiaru_kanal_1(frame, t) : driver_.wzorcowanie_pomiaru_kanal_2(frame, t),
                        t);
}

FlickerShot DriverPointMeasurement::flicker_fixed(int time_us, bool set_time) {
    const bool one = driver_.kanal() == device::Channel::One;
    // With set_time the channel's time is set first and get_pomiar_N after measure_N_short is used
    // as it stands; without it the frame is passed through wzorcowanie_pomiaru_kanal_N with
    // time_us.
    if (set_time) {
        if (one) {
            driver_.set_time_1(time_us);
            driver_.measure_1_short();
            return flicker_shot(driver_.get_pomiar_1(), time_us);
        }
        driver_.set_time_2(time_us);
        driver_.measure_2_short();
        return flicker_shot(driver_.get_pomiar_2(), time_us);
    }
    if (one) {
        driver_.measure_1_short_bez_kalibracji();
        return flicker_shot(driver_.wzorcowanie_pomiaru_kanal_1(driver_.get_pomiar_1(), time_us), time_us);
    }
    driver_.measure_2_short_bez_kalibracji();
    return flicker_shot(driver_.wzorcowanie_pomiaru_kanal_2(driver_.get_pomiar_2(), time_us), time_us);
}

double DriverPointMeasurement::y_of_spectrum(const std::vector<double>& values_380_780) {
    const auto xyz = colorimetry::SPD_to_XYZ_range_step(spd_380_780(values_380_780), 380, 780, 1);
    // A failed XYZ computation gives 0.
    return xyz ? xyz->Y : 0.0;
}

}  // namespace q58::sequencer
