// Construction, the channels' calibration, and the calibration areas of the device EEPROM.
#include <spdlog/spdlog.h>

#include <cmath>

#include "device/calibration_record.hpp"
#include "device/serial_backend_sequential.hpp"
#include "device/spectrometer_driver.hpp"
#include "foundations/platform/data_folders.hpp"

namespace q58::device {

namespace {

// Values of the EEPROM areas: a wavelength polynomial, the dark coefficients a and b, the
// reference time with the 500 factors of a calibration table.
constexpr std::size_t kPolynomialValues = kPolynomialCoefficients;
// The dark area holds a and b, in that order.
constexpr std::size_t kDarkValues = 2;
// The reference time comes first, then the factors: 1 + 500 = 501 values.
constexpr std::size_t kTableValues = 1 + kCalibrationFactors;
// Reading the channel-2 polynomial pauses this long before each value.
constexpr std::chrono::milliseconds kPauseBeforeEachValue{100};

// An empty path means the application's local data folder.
std::filesystem::path resolve_data_folder(const std::filesystem::path& given) {
    if (!given.empty()) return given;
    return foundations::get_local_dir(foundations::kMainAppName);
}

// False as soon as any value is NaN or infinite; true for an empty vector.
bool all_finite(const std::vector<double>& values) {
    for (const double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

// Evaluates the fifth-degree polynomial at pixel numbers 1 through kPixels, not starting at 0. p
// must hold at least six coefficients; callers check for exactly six. Example: p = {300, 2, 0, 0,
// 0, 0} gives 302 for pixel 1.
std::vector<double> pixel_wavelengths(const std::vector<double>& p) {
    std::vector<double> out(kPixels);
    for (int i = 1; i <= kPixels; ++i) {
        const double x = i;
        out[i - 1] =
            p[0] + p[1] * x + p[2] * (x * x) + p[3] * (x * x * x) + p[4] * (x * x * x * x) + p[5] * (x * x * x * x * x);
    }
    return out;
}

// Channel 1 starts at 300.0 and every other channel number at 350.0. Pixel i sits at start +
// step·(i−1), so pixel 1 is exactly the start value.
std::vector<double> default_pixel_wavelengths(int channel) {
    const double start = channel == 1 ? 300.0 : 350.0;
    const double step = 1.7361111111111112;
    std::vector<double> out(kPixels);
    for (int i = 1; i <= kPixels; ++i) out[i - 1] = start + step * (i - 1);
    return out;
}

// Allows an absolute 1e-8 plus 1e-5 of the loaded value. For a loaded value of 100, the EEPROM may
// differ by about 0.001. The comparison is written negated so that a NaN on either side counts as
// a mismatch. A wrong-size loaded polynomial is a caller error and throws; a wrong-size EEPROM
// read just fails the match.
bool polynomials_match(const std::vector<double>& eeprom, const std::vector<double>& loaded) {
    if (loaded.size() != kPolynomialCoefficients) {
        throw std::invalid_argument("no six-coefficient channel-2 polynomial to compare with the EEPROM");
    }
    if (eeprom.size() != kPolynomialCoefficients) return false;
    for (std::size_t i = 0; i < kPolynomialCoefficients; ++i) {
        const double e = eeprom[i];
        const double f = loaded[i];
        if (!(std::abs(e - f) <= 1e-8 + 1e-5 * std::abs(f))) return false;
    }
    return true;
}

namespace {

// Without an explicit choice, the transport follows backend_is_macos().
bool driver_uses_usb_transport(const DriverOptions& o) { return o.usb_transport.value_or(backend_is_macos()); }

// A port list given in the options takes the place of the machine's own. When the USB transport is
// used, that list is wrapped in a SequentialPortEnumerator.
std::shared_ptr<PortEnumerator> driver_port_list(const DriverOptions& o) {
    std::shared_ptr<PortEnumerator> os = o.ports ? o.ports : std::make_shared<SerialPortEnumerator>();
    if (!driver_uses_usb_transport(o)) return os;
    return std::make_shared<SequentialPortEnumerator>(std::move(os), true,
                                                      o.usb_backend ? o.usb_backend : get_libusb_backend);
}

// An opener from the options wins. Next comes the plain SerialLink opener. Otherwise the USB
// factory is called again on each open, and the clock is captured with it.
SerialOpener driver_serial_opener(const DriverOptions& o, std::shared_ptr<Clock> clock) {
    if (o.open_serial) return o.open_serial;
    if (!driver_uses_usb_transport(o)) return SerialOpener(open_serial_link);
    auto usb = o.usb_backend ? o.usb_backend : std::function<std::shared_ptr<UsbBackend>()>(get_libusb_backend);
    return [usb, clock](const PortInfo& port) { return Serial(port.device, SerialSettings{}, true, usb(), clock); };
}

}  // namespace

spectrometr_new::spectrometr_new(DriverOptions options)
    : main_math(resolve_data_folder(options.data_folder)),
      tablica_dlugosci_1_co_1nm(grid_350_849()),
      tablica_dlugosci_2_co_1nm(grid_350_849()),
      clock_(options.clock ? options.clock : steady_clock()),
      ports_(driver_port_list(options)),
      open_serial_(driver_serial_opener(options, clock_)),
      load_record_(options.load_record ? options.load_record : RecordLoader(load_calibration_record)),
      tcp_timeout_(options.tcp_timeout) {
    // An address from the options wins over the one derived from main_math.
    const DeviceAddress address =
        options.default_address ? *options.default_address : default_device_address(main_math);
    session_.host = address.host;
    session_.port = address.port;
    // Runs last, so a CalibrationFileError from a faulty record makes construction fail.
    load_calibration();
}

// Live work is stopped first. Both threads are then asked to stop under thread_mutex, so neither
// can start a new cycle after the flag is cleared.
spectrometr_new::~spectrometr_new() {
    stop_live();
    {
        std::lock_guard lock(keep_alive_.thread_mutex);
        set(keep_alive_.czy_loop, false);
        keep_alive_._ping_thread.request_stop();
        keep_alive_.parked.request_stop();
    }
    // Joined outside the lock: a thread may be in its last cycle.
    std::jthread ping = std::move(keep_alive_._ping_thread);
    std::jthread parked = std::move(keep_alive_.parked);
    if (ping.joinable()) ping.join();
    if (parked.joinable()) parked.join();
    std::lock_guard lock(_lock);
    // The link is released last, under _lock, after no thread can still use it.
    replace_link_locked(nullptr);
}

// Builds the whole calibration in local variables and commits it in a single locked step, so
// readers never see a mix of the old and new calibration.
void spectrometr_new::load_calibration() {
    const auto folder = calibration_folder();
    calibration_.sensors = read_sensor_table(folder / kSensorTableFile);

    std::filesystem::path record_file = folder / kCustomRecordFile;
    std::optional<DeviceCalibrationRecord> record = load_record_(record_file);
    // The custom record wins, and the default is tried only when it is missing or unusable.
    // record_file is reassigned so that errors name the file that was actually loaded.
    if (!record) record = load_record_(record_file = folder / kDefaultRecordFile);
    const bool record_loaded = record.has_value();
    if (!record) {
        spdlog::warn("No usable calibration record in {}; default wavelength grids", folder.string());
        // An empty record has no six-value polynomials, so both channels get the default grids
        // below.
        record = DeviceCalibrationRecord{};
    }
    ChannelCalibration c1;
    ChannelCalibration c2;
    // Both polynomials must have six values; if either one does not, both channels fall back to
    // the default grids.
    if (record->coefficients_1.size() == kPolynomialCoefficients &&
        record->coefficients_2.size() == kPolynomialCoefficients) {
        // Wavelengths that do not rise would put every spectrum on a wrong grid.
        for (const auto* p : {&record->coefficients_1, &record->coefficients_2}) {
            if (auto fault = polynomial_fault(*p))
                throw CalibrationFileError("calibration record " + record_file.filename().string() + ", channel " +
                                           (p == &record->coefficients_1 ? "1" : "2") + ": " + *fault);
        }
        c1.wsp_kali = record->coefficients_1;
        c2.wsp_kali = record->coefficients_2;
        c1.tablica_dlugosci = pixel_wavelengths(c1.wsp_kali);
        c2.tablica_dlugosci = pixel_wavelengths(c2.wsp_kali);
    } else {
        c1.tablica_dlugosci = default_pixel_wavelengths(1);
        c2.tablica_dlugosci = default_pixel_wavelengths(2);
    }
    // The sensors and dark coefficients come from the record's info, even when that is an empty
    // record.
    const CalibrationInfoList& info = record->info;
    c1.sensor = info.sensor_1;
    c2.sensor = info.sensor_2;
    c1.wsp_a = info.dark_a_1;
    c1.wsp_b = info.dark_b_1;
    c2.wsp_a = info.dark_a_2;
    c2.wsp_b = info.dark_b_2;
    // The calibration tables are read from their own files, whether or not a record was found.
    const auto t1 = read_calibration_table(folder / kCalibrationTable1File);
    const auto t2 = read_calibration_table(folder / kCalibrationTable2File);
    c1.t_probkowania_kalibracyjny = t1.reference_time_us;
    c1.tablica_kalibracyjna = t1.factors;
    c2.t_probkowania_kalibracyjny = t2.reference_time_us;
    c2.tablica_kalibracyjna = t2.factors;

    std::lock_guard lock(state_mutex_);
    calibration_.record_loaded = record_loaded;
    calibration_.sepctrometr_info = info;
    calibration_.channel_1 = std::move(c1);
    calibration_.channel_2 = std::move(c2);
}

ChannelCalibration spectrometr_new::calibration_1() const { return get(calibration_.channel_1); }
ChannelCalibration spectrometr_new::calibration_2() const { return get(calibration_.channel_2); }
void spectrometr_new::set_calibration_1(ChannelCalibration c) { set(calibration_.channel_1, std::move(c)); }
void spectrometr_new::set_calibration_2(ChannelCalibration c) { set(calibration_.channel_2, std::move(c)); }
CalibrationInfoList spectrometr_new::sepctrometr_info() const { return get(calibration_.sepctrometr_info); }

// A polynomial that does not have six values is still stored, but the previous wavelength grid is
// kept.
void spectrometr_new::recalculate_tablica_dlugosci_1(const std::vector<double>& wsp_kali_1) {
    // The grid is computed before taking the lock: readers never wait for it.
    std::optional<std::vector<double>> grid;
    if (wsp_kali_1.size() == kPolynomialCoefficients) grid = pixel_wavelengths(wsp_kali_1);
    std::lock_guard lock(state_mutex_);
    calibration_.channel_1.wsp_kali = wsp_kali_1;
    if (grid) calibration_.channel_1.tablica_dlugosci = std::move(*grid);
}

void spectrometr_new::recalculate_tablica_dlugosci_2(const std::vector<double>& wsp_kali_2) {
    std::optional<std::vector<double>> grid;
    if (wsp_kali_2.size() == kPolynomialCoefficients) grid = pixel_wavelengths(wsp_kali_2);
    std::lock_guard lock(state_mutex_);
    calibration_.channel_2.wsp_kali = wsp_kali_2;
    if (grid) calibration_.channel_2.tablica_dlugosci = std::move(*grid);
}

// Sends an EEPROM area one byte at a time. Each value takes four consecutive addresses, so value
// j, byte k goes to start + 4j + k: with start 100, j = 2 and k = 1, that is address 109.
void spectrometr_new::write_area(unsigned start, const std::vector<double>& values, std::size_t area_values,
                                 const char* what) {
    // The areas are packed: more values would overwrite the next area, fewer would leave old
    // values behind and pass for a complete write.
    if (values.size() != area_values) {
        throw EepromError(std::string("EEPROM write of the ") + what + " refused: " + std::to_string(values.size()) +
                          " values for an area of " + std::to_string(area_values));
    }
    // Busy spans the whole write, so the area goes out as one unbroken run.
    Busy busy(*this);
    // Convert everything first: a value beyond single precision stops the write before any byte.
    std::vector<std::array<std::string, 4>> bytes;
    bytes.reserve(values.size());
    for (const double v : values) bytes.push_back(float_to_hex_bytes(v));
    const std::size_t total = bytes.size() * 4;
    std::size_t written = 0;
    for (std::size_t j = 0; j < bytes.size(); ++j) {
        for (std::size_t k = 0; k < 4; ++k) {
            const unsigned address = start + static_cast<unsigned>(4 * j + k);
            try {
                // If this fails, the EepromError carries how many bytes were sent. A failure on
                // byte 2 of value 1 reports 5 of total, so the caller can tell the area is now
                // partly overwritten.
                write_to_eproom(address, static_cast<int>(parse_hex_le(bytes[j][k])));
            } catch (const std::exception& e) {
                throw EepromError(std::string("EEPROM write of the ") + what + " failed at address " +
                                  std::to_string(address) + " after sending " + std::to_string(written) + " of " +
                                  std::to_string(total) + " bytes: " + e.what(),
                                  written);
            }
            ++written;
        }
    }
}

// Reads four bytes per value from consecutive addresses and joins them with hex_bytes_to_float.
// When pause_each is set, the pause also comes before the first value.
std::vector<double> spectrometr_new::read_area(unsigned start, std::size_t count, bool pause_each) {
    std::vector<double> values;
    values.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        if (pause_each) clock_->sleep_for(kPauseBeforeEachValue);
        std::array<std::string, 4> bytes;
        for (std::size_t k = 0; k < 4; ++k) bytes[k] = read_infor_eproomm(start + static_cast<unsigned>(4 * j + k));
        values.push_back(hex_bytes_to_float(bytes));
    }
    return values;
}

void spectrometr_new::zapis_wsp_1_do_eproom() {
    // The values are copied from the calibration and then written, so a later change to it does
    // not affect a write in progress.
    write_area(ADDRES_START_EPROOM_WSP1, calibration_1().wsp_kali, kPolynomialValues, "channel-1 polynomial");
}
void spectrometr_new::zapis_wsp_2_do_eproom() {
    write_area(ADDRES_START_EPROOM_WSP2, calibration_2().wsp_kali, kPolynomialValues, "channel-2 polynomial");
}
void spectrometr_new::zapis_dark_1_do_eproom() {
    const auto c = calibration_1();
    write_area(ADDRES_START_EPROOM_DARK1, {c.wsp_a, c.wsp_b}, kDarkValues, "channel-1 dark coefficients");
}
void spectrometr_new::zapis_dark_2_do_eproom() {
    const auto c = calibration_2();
    write_area(ADDRES_START_EPROOM_DARK2, {c.wsp_a, c.wsp_b}, kDarkValues, "channel-2 dark coefficients");
}

namespace {
// Puts the reference time in front of the factors. Any number of factors other than 500 makes
// write_area refuse the table.
std::vector<double> table_values(double t, const std::vector<double>& factors) {
    std::vector<double> v{t};
    v.insert(v.end(), factors.begin(), factors.end());
    return v;
}
}  // namespace

void spectrometr_new::zapis_wsp_wzorcowanie_1_do_eproom() {
    const auto c = calibration_1();
    write_area(ADDRES_START_EPROOM_WZORCOWANIE1, table_values(c.t_probkowania_kalibracyjny, c.tablica_kalibracyjna),
               kTableValues, "channel-1 calibration table");
}
void spectrometr_new::zapis_wsp_wzorcowanie_2_do_eproom() {
    const auto c = calibration_2();
    write_area(ADDRES_START_EPROOM_WZORCOWANIE2, table_values(c.t_probkowania_kalibracyjny, c.tablica_kalibracyjna),
               kTableValues, "channel-2 calibration table");
}
// Channel 1 picks the first area, and any other number picks channel 2. The EEPROM is written
// first, and the values in memory change only if that write did not throw.
void spectrometr_new::write_calibration_table(int channel, double t_probkowania, const std::vector<double>& table) {
    const bool one = channel == 1;
    write_area(one ? ADDRES_START_EPROOM_WZORCOWANIE1 : ADDRES_START_EPROOM_WZORCOWANIE2,
               table_values(t_probkowania, table), kTableValues,
               one ? "channel-1 calibration table" : "channel-2 calibration table");
    std::lock_guard lock(state_mutex_);
    ChannelCalibration& c = one ? calibration_.channel_1 : calibration_.channel_2;
    c.t_probkowania_kalibracyjny = t_probkowania;
    c.tablica_kalibracyjna = table;
}
void spectrometr_new::zapis_wsp_wzorcowanie_1_do_eproom_dane(double t_probkowania,
                                                             const std::vector<double>& tablica_kalibracyjna_1) {
    write_calibration_table(1, t_probkowania, tablica_kalibracyjna_1);
}
void spectrometr_new::zapis_wsp_wzorcowanie_2_do_eproom_dane(double t_probkowania,
                                                             const std::vector<double>& tablica_kalibracyjna_2) {
    write_calibration_table(2, t_probkowania, tablica_kalibracyjna_2);
}

// Clears the port's input and discards any pending replies under _lock, so stale bytes are not
// taken as EEPROM values. With six values, the 100 ms pauses add about 600 ms.
std::vector<double> spectrometr_new::odczyt_wsp_2_do_eproom() {
    Busy busy(*this);
    {
        std::lock_guard lock(_lock);
        Link& link = link_locked();
        link.reset_input_buffer();
        discard_pending(link);
    }
    return read_area(ADDRES_START_EPROOM_WSP2, kPolynomialValues, true);
}

// Returns nothing when the area holds a NaN or an infinity, or when b is 0; otherwise it returns
// the pair (a, b).
std::optional<std::pair<double, double>> spectrometr_new::odczyt_dark_2_do_eproom() {
    Busy busy(*this);
    const auto v = read_area(ADDRES_START_EPROOM_DARK2, kDarkValues, false);
    // An erased area reads as NaN: that is no calibration.
    if (!all_finite(v) || v[1] == 0.0) return std::nullopt;
    return std::make_pair(v[0], v[1]);
}

std::optional<std::pair<double, std::vector<double>>> spectrometr_new::odczyt_wsp_wzorcowanie_2_do_eproom() {
    Busy busy(*this);
    auto v = read_area(ADDRES_START_EPROOM_WZORCOWANIE2, kTableValues, false);
    // A non-finite value or a reference time of 0 means there is no table. Otherwise the time is
    // split off and the remaining 500 factors are returned.
    if (!all_finite(v) || v[0] == 0.0) return std::nullopt;
    const double t = v[0];
    v.erase(v.begin());
    return std::make_pair(t, std::move(v));
}

}  // namespace q58::device
