#pragma once
// Moving calibration data between the spectrometer's EEPROM, the driver and the local files:
// the download offered when the device's channel-2 calibration differs from the local one, the
// three writes of "Calibrate", and the writes from a chosen factor table or calibration file.
// Each runs on a worker (about 2000 one-byte EEPROM exchanges) and reports its steps through a
// callback; failures come back as text, never as an exception.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/spectrometer_driver.hpp"

namespace q58::app {

// A step of a transfer: the dialog's text and the bar's value (0..1; negative leaves it).
using TransferProgress = std::function<void(const std::string& text, double progress)>;

struct TransferOutcome {
    bool ok = false;
    std::string error;    // why it failed (for the log and the status line)
    std::string warning;  // succeeded on the device, but a local file could not be written
};

inline constexpr const char* kDownloadWait = "This process may take 1-15 seconds.";

// Reads channel 2's dark coefficients, polynomial, reference time and factors from the EEPROM;
// when all are present and finite the driver adopts them, the custom record and the channel-2
// table are rewritten and the driver's match flag is raised. Otherwise the driver and the files
// keep what they had.
TransferOutcome download_channel_2_calibration(device::spectrometr_new& driver, const TransferProgress& progress);

// Writes the driver's dark coefficients, polynomial and factor table of `channel` (1 or 2) to
// the EEPROM; a failed write skips the rest.
TransferOutcome write_channel_calibration(device::spectrometr_new& driver, int channel,
                                          const TransferProgress& progress);

// "Calibrate" with a new table for `channel`: writes the driver's dark coefficients and
// polynomial, then `reference_time_us` and `factors`. The driver adopts the new table, and the
// local table file is replaced, only once the device holds all of it; until then, and after a
// failed write, the previous table stays in force (written back to the device when the link
// allows) and the error says what the device now holds.
TransferOutcome write_new_calibration(device::spectrometr_new& driver, int channel, double reference_time_us,
                                      const std::vector<double>& factors, const TransferProgress& progress);

// The texts of the calibration progress window before each of the three writes.
std::string calibration_step_text(int step);

// A factor table chosen by the operator for channel 2: only a file named like the channel-2
// table is taken; nullopt (with the reason) when the file is not one.
struct TableFileCheck {
    std::optional<device::CalibrationTable> table;
    std::string reason;
};
TableFileCheck check_table_file(const std::filesystem::path& path);

// Writes the table to the EEPROM (the driver adopts it) and copies the file over the local
// channel-2 table, keeping its file times. "Writing Error!" situations come back as not ok.
TransferOutcome write_table_file(device::spectrometr_new& driver, const std::filesystem::path& path,
                                 const device::CalibrationTable& table);

// A calibration file chosen by the operator: its polynomials, sensor names and dark
// coefficients are adopted by the driver and a new custom record is written. What was adopted
// before a failure stays (as the device is about to be written with it anyway).
TransferOutcome adopt_calibration_file(device::spectrometr_new& driver, const std::filesystem::path& path);

// Channel 2's dark coefficients and polynomial from the driver to the EEPROM.
TransferOutcome write_channel_2_dark_and_polynomial(device::spectrometr_new& driver, const TransferProgress& progress);

}  // namespace q58::app
