#pragma once
// The calibration files that describe the emulator's virtual instrument, as the program's
// installation tree ships them: the sensor table, the two calibration tables and the
// calibration record.
#include <filesystem>
#include <string>

#include "foundations/storage/data_file_contents.hpp"
#include "virtual_instrument.hpp"

namespace q58::emulator {

inline constexpr double kSampleReferenceTimeUs = 40000.0;

std::string sensor_table_text(const InstrumentModel& model);
// Channel 0 or 1: reference time, an empty field, 500 factors for 350..849 nm; CR LF lines.
std::string calibration_table_text(const InstrumentModel& model, int channel);

// The calibration record of the instrument (date 2026-01-01, time 9_5).
foundations::DeviceCalibrationRecord calibration_record(const InstrumentModel& model);
void write_calibration_record(const std::filesystem::path& path, const InstrumentModel& model);

// Writes WSP_KALIB_DLUGOSC_CZUJNIKOW_SPEKTROMETRU.csv, tablica_kalibracyjna_1_new.csv,
// tablica_kalibracyjna_2_new.csv and spectrometers_calibration_data.calib into folder.
void write_sample_calibration(const std::filesystem::path& folder, const InstrumentModel& model);

}  // namespace q58::emulator
