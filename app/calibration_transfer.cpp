/*
 * Moves calibration data between the spectrometer's memory, the driver and the local calibration
 * files. Each operation reports progress through an optional callback. It returns a
 * TransferOutcome holding a success flag, a reason and a warning. Device work comes first; in the
 * download, the new calibration and the adopted file, a local save that fails after that work
 * leaves the outcome successful with a warning. Failures go through failed, which logs them.
 */
#include "app/calibration_transfer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/calibration.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::app {

namespace fs = std::filesystem;

namespace {

// A missing callback makes reporting a no-op.
void report(const TransferProgress& progress, const std::string& text, double value) {
    if (progress) progress(text, value);
}

std::string step_line(int step) { return "Step " + std::to_string(step) + "/3"; }

// Writes a channel's table to the device (the driver adopts it once the device holds it all).
// When the write fails, the previous table is written back, the device's only copy of it; the
// text then says what the device now holds and that the program keeps the previous table.
std::optional<std::string> write_table_keeping_previous(device::spectrometr_new& driver, int channel,
                                                        const device::ChannelCalibration& before, double time_us,
                                                        const std::vector<double>& factors) {
    const std::string name = "channel " + std::to_string(channel);
    auto write_table = [&](double t, const std::vector<double>& f) {
        channel == 1 ? driver.zapis_wsp_wzorcowanie_1_do_eproom_dane(t, f)
                     : driver.zapis_wsp_wzorcowanie_2_do_eproom_dane(t, f);
    };
    // Only a failure of the new table's write leads to restoring the previous one.
    try {
        write_table(time_us, factors);
        return std::nullopt;
    } catch (const std::exception& e) {
        const auto* eeprom = dynamic_cast<const device::EepromError*>(&e);
        // An EepromError tells how many bytes reached the device. At four bytes per value, 800
        // bytes mean the first 200 values are new. Any other exception counts as nothing written.
        const std::size_t values = eeprom ? eeprom->bytes_written / 4 : 0;
        std::string held;
        try {
            // Restores the table and sampling time captured by the caller before the new write.
            write_table(before.t_probkowania_kalibracyjny, before.tablica_kalibracyjna);
            held = "the device holds the previous table again";
        } catch (const std::exception& again) {
            spdlog::warn("Calibration: the previous {} table could not be written back: {}", name, again.what());
            held = values == 0 ? "the device's table may hold the first bytes of the new one"
                               : "the device holds a partly written table (the first " + std::to_string(values) +
                                     " of its 501 values are new, the rest as before)";
        }
        return "writing the " + name + " table to the device failed: " + e.what() + "; " + held +
               "; the program keeps measuring with the previous table";
    }
}

TransferOutcome failed(std::string why) {
    spdlog::warn("Calibration transfer: {}", why);
    return {false, std::move(why), {}};
}

}  // namespace

// Reads the dark pair, the polynomial and the table, and checks each before set_calibration_2. A
// refused download leaves the driver's channel-2 calibration as it was.
TransferOutcome download_channel_2_calibration(device::spectrometr_new& driver, const TransferProgress& progress) {
    try {
        const auto dark = driver.odczyt_dark_2_do_eproom();
        report(progress, std::string(kDownloadWait) + "\n" + step_line(1), 0.1);
        const auto polynomial = driver.odczyt_wsp_2_do_eproom();
        report(progress, std::string(kDownloadWait) + "\n" + step_line(2), 0.5);
        // Both reads come before these checks, so progress reaches step 2 even when the device
        // holds no dark coefficients.
        if (!dark) return failed("the device holds no channel-2 dark coefficients");
        if (auto fault = device::polynomial_fault(polynomial))
            return failed("the device holds no usable channel-2 wavelength polynomial: " + *fault);
        const auto table = driver.odczyt_wsp_wzorcowanie_2_do_eproom();
        if (!table) return failed("the device holds no channel-2 calibration table");
        if (auto fault = device::calibration_table_fault(table->first, table->second))
            return failed("the device's channel-2 calibration table is not usable: " + *fault);

        // The rest of channel 2's calibration is kept. The sensor is replaced only when the sensor
        // table yields a nearest match.
        device::ChannelCalibration c2 = driver.calibration_2();
        c2.tablica_kalibracyjna = table->second;
        c2.t_probkowania_kalibracyjny = table->first;
        c2.wsp_a = dark->first;
        c2.wsp_b = dark->second;
        if (auto name = nearest_sensor(driver.sensor_table(), polynomial[0])) c2.sensor = *name;
        driver.set_calibration_2(std::move(c2));
        driver.recalculate_tablica_dlugosci_2(polynomial);

        TransferOutcome out{true, {}, {}};
        try {
            // The record keeps the driver's channel-1 polynomial and takes the downloaded one as
            // channel 2.
            write_custom_record(driver,
                                calibration_record_now(driver, driver.calibration_1().wsp_kali, polynomial));
            device::write_calibration_table(driver.calibration_folder() / device::kCalibrationTable2File, table->first,
                                            table->second);
        } catch (const std::exception& e) {
            // The driver works with the downloaded data; the next start would not.
            out.warning = std::string("the downloaded calibration could not be saved: ") + e.what();
            spdlog::error("Calibration download: {}", out.warning);
        }
        report(progress, step_line(3), 0.85);
        // Set whether or not the local save succeeded.
        driver.set_czy_zgodnosc_wsp_kalibracyjnych(true);
        return out;
    } catch (const std::exception& e) {
        // Catches exceptions from the device reads and from the driver updates alike.
        return failed(std::string("reading the device failed: ") + e.what());
    }
}

// Steps 2 and 3 get a leading space, as in "Calibration in progess:\n Step 2  of 3.".
std::string calibration_step_text(int step) {
    return std::string("Calibration in progess:\n") + (step == 1 ? "" : " ") + "Step " + std::to_string(step) +
           "  of 3.";
}

// Writes the driver's dark coefficients, polynomial and table in that order, where any channel
// other than 1 means channel 2. A failure stops the sequence with the earlier parts already on the
// device.
TransferOutcome write_channel_calibration(device::spectrometr_new& driver, int channel,
                                          const TransferProgress& progress) {
    try {
        // Every step reports -1 as its progress value, unlike the fractions of the download.
        report(progress, calibration_step_text(1), -1);
        channel == 1 ? driver.zapis_dark_1_do_eproom() : driver.zapis_dark_2_do_eproom();
        report(progress, calibration_step_text(2), -1);
        channel == 1 ? driver.zapis_wsp_1_do_eproom() : driver.zapis_wsp_2_do_eproom();
        report(progress, calibration_step_text(3), -1);
        channel == 1 ? driver.zapis_wsp_wzorcowanie_1_do_eproom() : driver.zapis_wsp_wzorcowanie_2_do_eproom();
        return {true, {}, {}};
    } catch (const std::exception& e) {
        return failed("writing channel " + std::to_string(channel) + " to the device failed: " + e.what() +
                      "; the device holds the program's values up to there and its own after; the program's "
                      "calibration is unchanged");
    }
}

TransferOutcome write_new_calibration(device::spectrometr_new& driver, int channel, double reference_time_us,
                                      const std::vector<double>& factors, const TransferProgress& progress) {
    const std::string name = "channel " + std::to_string(channel);
    // Copied before any write, so the previous table can be written back if the new one fails.
    const auto before = channel == 1 ? driver.calibration_1() : driver.calibration_2();
    try {
        report(progress, calibration_step_text(1), -1);
        channel == 1 ? driver.zapis_dark_1_do_eproom() : driver.zapis_dark_2_do_eproom();
        report(progress, calibration_step_text(2), -1);
        channel == 1 ? driver.zapis_wsp_1_do_eproom() : driver.zapis_wsp_2_do_eproom();
    } catch (const std::exception& e) {
        return failed("writing " + name + " to the device failed: " + e.what() +
                      "; the device's calibration table was not touched and the program keeps the previous one");
    }
    report(progress, calibration_step_text(3), -1);
    // The table goes last, with the reference integration time, and only after the dark and the
    // polynomial were accepted.
    if (auto why = write_table_keeping_previous(driver, channel, before, reference_time_us, factors))
        return failed(*why + ": Calibrate again when the spectrometer is back");
    TransferOutcome out{true, {}, {}};
    // The local file follows the device. Its failure is only a warning, since the device already
    // holds the new table.
    try {
        device::write_calibration_table(
            driver.calibration_folder() /
                (channel == 1 ? device::kCalibrationTable1File : device::kCalibrationTable2File),
            reference_time_us, factors);
    } catch (const std::exception& e) {
        out.warning = std::string("the local table file was not replaced (the next start reads the previous one): ") +
                      e.what();
        spdlog::error("Calibration: {}", out.warning);
    }
    return out;
}

TableFileCheck check_table_file(const fs::path& path) {
    // The file is recognised by the channel-2 table name anywhere in the full path string, folders
    // included.
    if (path.string().find(device::kCalibrationTable2File) == std::string::npos)
        return {std::nullopt, path.filename().string() + " is not a channel-2 calibration table"};
    try {
        return {device::read_calibration_table(path), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

TransferOutcome write_table_file(device::spectrometr_new& driver, const fs::path& path,
                                 const device::CalibrationTable& table) {
    if (!driver.czy_connected()) return failed("the spectrometer is not connected");
    if (auto why = write_table_keeping_previous(driver, 2, driver.calibration_2(), table.reference_time_us,
                                                table.factors))
        return failed(*why + ": write the file again when the spectrometer is back");
    try {
        const fs::path local = driver.calibration_folder() / device::kCalibrationTable2File;
        std::error_code same_ec;
        // The copy is skipped when the chosen file is the local table itself. If equivalent fails,
        // for example with no local file yet, it reports false and the copy goes ahead.
        if (!fs::equivalent(path, local, same_ec)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            if (!in) throw std::runtime_error("cannot read " + path.string());
            const auto times = fs::last_write_time(path);
            foundations::replace_file_contents(local, bytes.str());
            // The local copy takes the source file's modification time.
            fs::last_write_time(local, times);
        }
    } catch (const std::exception& e) {
        return failed(std::string("the device has the table, but the local copy failed: ") + e.what());
    }
    return {true, {}, {}};
}

// The file must load, each non-empty polynomial must pass polynomial_fault, the four dark
// coefficients must be finite, and both named sensors must be in the sensor table.
TransferOutcome adopt_calibration_file(device::spectrometr_new& driver, const fs::path& path) {
    foundations::DeviceCalibrationRecord file;
    try {
        file = foundations::load_calibration_file(path);
    } catch (const std::exception& e) {
        return failed(e.what());
    }
    for (const auto* p : {&file.coefficients_1, &file.coefficients_2}) {
        if (p->empty()) continue;
        if (auto fault = device::polynomial_fault(*p))
            return failed(path.filename().string() + ", channel " + (p == &file.coefficients_1 ? "1" : "2") + ": " +
                          *fault);
    }
    if (!std::isfinite(file.info.dark_a_1) || !std::isfinite(file.info.dark_b_1) ||
        !std::isfinite(file.info.dark_a_2) || !std::isfinite(file.info.dark_b_2))
        return failed(path.filename().string() + ": a dark coefficient is not a number");
    // Every check before anything is adopted: a refused file leaves the driver as it was.
    const auto p1 = driver.sensor_table().coefficients(file.info.sensor_1);
    const auto p2 = driver.sensor_table().coefficients(file.info.sensor_2);
    if (!p1 || !p2) return failed("the sensor table lacks " + (!p1 ? file.info.sensor_1 : file.info.sensor_2));
    driver.recalculate_tablica_dlugosci_1(file.coefficients_1);
    driver.recalculate_tablica_dlugosci_2(file.coefficients_2);
    auto c1 = driver.calibration_1();
    auto c2 = driver.calibration_2();
    c1.sensor = file.info.sensor_1;
    c2.sensor = file.info.sensor_2;
    c1.wsp_a = file.info.dark_a_1;
    c1.wsp_b = file.info.dark_b_1;
    c2.wsp_a = file.info.dark_a_2;
    c2.wsp_b = file.info.dark_b_2;
    driver.set_calibration_1(c1);
    driver.set_calibration_2(c2);
    try {
        // The record holds the sensor table's coefficients for the two sensors, not the file's
        // polynomials. Failing to write it still returns success, with a warning.
        write_custom_record(driver, calibration_record_now(driver, *p1, *p2));
    } catch (const std::exception& e) {
        return {true, {}, std::string("the calibration record could not be written: ") + e.what()};
    }
    return {true, {}, {}};
}

// Writes only channel 2's dark coefficients and polynomial, reporting 0.5 between them. The
// device's table is not written.
TransferOutcome write_channel_2_dark_and_polynomial(device::spectrometr_new& driver,
                                                    const TransferProgress& progress) {
    try {
        driver.zapis_dark_2_do_eproom();
        report(progress, "Writing in progress...", 0.5);
        driver.zapis_wsp_2_do_eproom();
        return {true, {}, {}};
    } catch (const std::exception& e) {
        return failed(std::string("writing channel 2 to the device failed: ") + e.what());
    }
}

}  // namespace q58::app
