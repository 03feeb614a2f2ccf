/*
 * Turns a reference spectroradiometer file and averaged raw frames into per-nanometre calibration
 * factors, and builds what is saved afterwards. The reference text is parsed into samples.
 * Reference and frame are both resampled onto the 350..849 nm grid, smoothed and divided. A
 * separate check tells whether a frame has light enough for that. After a download, the sensor is
 * matched by the first polynomial coefficient, and a dated record built from the driver's values
 * is written as the custom record.
 */
#include "app/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include "device/processing.hpp"
#include "device/spectrometer_driver.hpp"
#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/storage/installation_settings.hpp"

namespace q58::app {

namespace {

// Splits on every TAB and keeps empty fields: "a\t\tb" gives three fields with an empty middle
// one, and a line without a TAB gives one field.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

// Unparsable text and a parsed infinity or NaN both give nullopt, so no sample carries a
// non-finite number into the factors.
std::optional<double> finite_number(std::string_view text) {
    const auto v = foundations::parse_decimal(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The grid values of a spectrum, smoothed as the reference is.
std::vector<double> grid_and_smooth(const std::vector<double>& x, const std::vector<double>& y, const char* what) {
    // Any failure of resampling or smoothing is rethrown as CalibrationError, with the spectrum's
    // role in the message.
    try {
        const auto resampled = device::cubic_interoplation_350_850(x, y);
        return device::denoise_row(resampled.values, 50.0, 0.001, 10);
    } catch (const std::exception& e) {
        throw CalibrationError(std::string("The ") + what + " cannot be put on the 350-849 nm grid: " + e.what());
    }
}

}  // namespace

// Walks the text one newline at a time, counting lines from 1 so that every error names its line.
ReferenceSpectrum parse_reference_spectrum(std::string_view text, const std::string& name) {
    ReferenceSpectrum r;
    std::size_t pos = 0;
    int line_no = 0;
    std::vector<int> blank_lines;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        // The file is read in binary mode, so a Windows line ending arrives here as a trailing CR
        // and must go before the fields are split.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (foundations::trim_blanks(line).empty()) {
            blank_lines.push_back(line_no);
            continue;
        }
        // Only trailing blank lines are tolerated: a gap inside the samples is no sample.
        if (!blank_lines.empty())
            throw ReferenceFileError(name + ", line " + std::to_string(blank_lines.front()) + ": an empty line");
        const auto fields = split_tabs(line);
        auto refuse = [&](const std::string& why) {
            return ReferenceFileError(name + ", line " + std::to_string(line_no) + ": " + why);
        };
        if (fields.size() < 2) throw refuse("no TAB-separated value after the wavelength");
        const auto wavelength = finite_number(fields[0]);
        if (!wavelength) throw refuse("the wavelength '" + std::string(fields[0]) + "' is not a number");
        std::string value_text(fields[1]);
        // Only the value accepts a decimal comma ("0,125" becomes "0.125"); the wavelength is
        // parsed as it stands.
        std::replace(value_text.begin(), value_text.end(), ',', '.');
        const auto value = finite_number(value_text);
        if (!value) throw refuse("the value '" + std::string(fields[1]) + "' is not a number");
        r.wavelengths.push_back(*wavelength);
        r.values.push_back(*value);
    }
    if (r.wavelengths.empty()) throw ReferenceFileError(name + ": no samples");
    return r;
}

ReferenceSpectrum read_reference_spectrum(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReferenceFileError(path.filename().string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parse_reference_spectrum(text.str(), path.filename().string());
}

std::vector<double> average_calibration_frames(const std::vector<std::vector<double>>& frames) {
    if (frames.empty()) throw CalibrationError("No calibration frame was measured.");
    // The length comes from the last frame. A frame of any other length throws rather than being
    // padded or cut.
    const std::size_t n = frames.back().size();
    std::vector<double> mean(n, 0.0);
    for (const auto& f : frames) {
        if (f.size() != n) throw CalibrationError("The calibration frames differ in length.");
        for (std::size_t i = 0; i < n; ++i) mean[i] += f[i];
    }
    // nearbyint in the default rounding mode: 3 and 4 at a pixel average 3.5 and store 4, while 2
    // and 3 average 2.5 and store 2.
    for (double& v : mean) v = std::nearbyint(v / static_cast<double>(frames.size()));  // ties to even
    return mean;
}

std::vector<double> compute_calibration_factors(const ReferenceSpectrum& reference,
                                                const std::vector<double>& pixel_wavelengths,
                                                const std::vector<double>& frame, double time_us,
                                                const DarkModel& dark) {
    // Both spectra get the same resampling and smoothing, so they line up index by index, with
    // index i at 350 + i nm.
    const std::vector<double> r = grid_and_smooth(reference.wavelengths, reference.values, "reference");
    std::vector<double> m = grid_and_smooth(pixel_wavelengths, frame, "calibration measurement");
    // The dark is removed from the smoothed grid values, and isolated values are zeroed
    // afterwards, so they give no factor.
    device::subtract_dark(m, time_us, dark.a, dark.b, dark.noise);
    device::zero_isolated_pixels(m);
    std::vector<double> f(m.size(), 0.0);
    for (std::size_t i = 0; i < m.size(); ++i) {
        // A reference of 2.0 over a measurement of 400 gives 0.005. A zero measurement leaves 0,
        // and a negative ratio becomes 0.
        if (m[i] != 0.0) f[i] = std::max(0.0, r[i] / m[i]);
        // A factor that is not a number would poison every later spectrum of the channel.
        if (!std::isfinite(f[i]))
            throw CalibrationError("The calibration factor at " + std::to_string(350 + i) + " nm is not finite.");
    }
    return f;
}

std::optional<std::string> calibration_light_fault(const std::vector<double>& pixel_wavelengths,
                                                   const std::vector<double>& frame, double time_us,
                                                   const DarkModel& dark) {
    // When the lengths differ, wavelengths cannot be matched to pixels, so only the overall light
    // check runs.
    const bool known = frame.size() == pixel_wavelengths.size();
    // The expected dark in counts, never below 0: at 10000 µs with a = 0.01, b = 500 and noise
    // 1.04 it is (100 + 500) × 1.04 = 624.
    const double dark_counts = std::max(0.0, (time_us * dark.a + dark.b) * dark.noise);
    const device::FrameCheck light = device::check_frame(
        frame, dark_counts, known ? std::span<const double>(pixel_wavelengths) : std::span<const double>{});
    if (light.too_weak)
        return "No light in the calibration measurement (" + device::frame_check_reason(light) +
               "): switch the reference lamp on, measure the channel again and Calibrate; nothing was written";
    if (!known) return std::nullopt;
    // Each factor is the reference over the light measured at its wavelength: where that light
    // stands near its noise and the dark's error, the factor is as uncertain. A colour passes with
    // noise at one end of the range; a calibration does not.
    const double error = light.noise + device::kDarkLevelError;
    // first stays 0 until a weak pixel inside the colour range is found. No such wavelength is 0,
    // so 0 means none was found.
    double first = 0, last = 0, weakest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (!(pixel_wavelengths[i] >= device::kColourFirstNm && pixel_wavelengths[i] <= device::kColourLastNm))
            continue;
        // The middle of three neighbours, so that a hot pixel does not pass for light.
        const double before = frame[i == 0 ? i : i - 1], after = frame[i + 1 == frame.size() ? i : i + 1];
        // The median of three: neighbours 100 and 120 around a hot pixel of 5000 give 120. The end
        // pixels stand in for their own missing neighbour.
        const double counts = std::max(std::min(before, frame[i]), std::min(std::max(before, frame[i]), after));
        const double above = counts - dark_counts;
        // A pixel passes at 20 times noise plus dark error above the dark, which keeps its
        // factor's uncertainty near 100/20 = 5 %.
        if (above >= kCalibrationSignalErrors * error) continue;
        if (first == 0) first = pixel_wavelengths[i];
        last = pixel_wavelengths[i];
        weakest = std::min(weakest, above);
    }
    if (first == 0) return std::nullopt;
    using foundations::fixed_text;
    return "Too little light in the calibration measurement between " + fixed_text(first, 0) + " and " +
           fixed_text(last, 0) + " nm (it stands as little as " + fixed_text(std::max(weakest, 0.0), 0) +
           " counts above the dark there, where factors within " + fixed_text(100.0 / kCalibrationSignalErrors, 0) +
           " % need " + fixed_text(kCalibrationSignalErrors * error, 0) +
           " counts: " + fixed_text(kCalibrationSignalErrors, 0) +
           " times its noise and dark error): measure the channel again with a longer integration "
           "time or a brighter reference lamp and Calibrate; nothing was written";
}

std::optional<std::string> nearest_sensor(const device::SensorTable& table, double first_coefficient) {
    std::optional<std::string> best;
    double best_distance = 0.0;
    // Only indices present in both lists are compared, and sensors without coefficients are
    // skipped.
    for (std::size_t i = 0; i < table.lista_czujnikow.size() && i < table.wartosci_kalibracyjne_czujnikow.size(); ++i) {
        const auto& c = table.wartosci_kalibracyjne_czujnikow[i];
        if (c.empty()) continue;
        const double d = std::abs(c[0] - first_coefficient);
        // For 340.6 against first coefficients 340.1 and 341.0, the distances are 0.5 and 0.4, so
        // the second wins. The strict < keeps the first of a tie.
        if (!best || d < best_distance) {
            best = table.lista_czujnikow[i];
            best_distance = d;
        }
    }
    return best;
}

device::DeviceCalibrationRecord calibration_record_now(const device::spectrometr_new& driver,
                                                       const std::vector<double>& polynomial_1,
                                                       const std::vector<double>& polynomial_2,
                                                       std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // Local date and time: the 16-byte buffer holds the ten characters of YYYY-MM-DD and the
    // terminator.
    localtime_r(&t, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const auto c1 = driver.calibration_1();
    const auto c2 = driver.calibration_2();
    device::DeviceCalibrationRecord rec;
    rec.info.date = date;
    rec.info.time = foundations::hour_minute_text(local.tm_hour, local.tm_min);
    rec.info.sensor_1 = c1.sensor;
    rec.info.sensor_2 = c2.sensor;
    rec.info.dark_a_1 = c1.wsp_a;
    rec.info.dark_b_1 = c1.wsp_b;
    rec.info.dark_a_2 = c2.wsp_a;
    rec.info.dark_b_2 = c2.wsp_b;
    rec.coefficients_1 = polynomial_1;
    rec.coefficients_2 = polynomial_2;
    return rec;
}

std::string calibration_record_problem(const std::filesystem::path& calibration_folder) {
    std::string text;
    // The custom record is tried before the default one. Each adds "<name> reads" or the loader's
    // error text, and the parts are joined by "; ".
    for (const char* name : {device::kCustomRecordFile, device::kDefaultRecordFile}) {
        if (!text.empty()) text += "; ";
        try {
            (void)foundations::load_file(calibration_folder / name);
            text += std::string(name) + " reads";
        } catch (const std::exception& e) {
            text += e.what();
        }
    }
    // A failure to locate the settings file is reported in its place rather than thrown.
    std::string settings;
    try {
        settings = foundations::installation_settings_file().string();
    } catch (const std::exception& e) {
        settings = e.what();
    }
    return text + "; they are read with the data-file key of " + settings;
}

void write_custom_record(const device::spectrometr_new& driver, const device::DeviceCalibrationRecord& record) {
    foundations::save_calibration_file(driver.calibration_folder() / device::kCustomRecordFile, record);
}

}  // namespace q58::app
