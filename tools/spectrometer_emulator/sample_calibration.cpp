/*
 * Renders the virtual instrument's model as calibration text with CR LF lines: a
 * semicolon-separated sensor table with each channel's name and six polynomial coefficients, and
 * one table of calibration factors per channel. write_sample_calibration writes both kinds, plus
 * the record that calibration_record builds from the same model, so all four files describe one
 * instrument.
 */
#include "sample_calibration.hpp"

#include <fstream>
#include <stdexcept>

#include "foundations/storage/data_file_contents.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::emulator {

namespace {

void write_file(const std::filesystem::path& p, const std::string& text) {
    // Binary mode keeps the CR LF line ends exactly as built. The stream state is checked after
    // writing, so a failed open or a failed write throws with the path.
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

std::string sensor_table_text(const InstrumentModel& model) {
    using foundations::repr;
    std::string text = "Wavelength coefficients of the spectrometer sensors\r\nSensor;A;B;C;D;E;F\r\n";
    for (const auto& ch : model.channels) {
        text += ch.sensor_name;
        for (const double c : ch.polynomial) text += ";" + repr(c);
        text += "\r\n";
    }
    return text;
}

std::string calibration_table_text(const InstrumentModel& model, int channel) {
    using foundations::repr;
    VirtualInstrument instrument(model);
    // The first line is the reference time as a whole number (40000) and the second is two quote
    // characters. After that, line k holds the factor at 350 + k nm, for k from 0 to 499.
    std::string text = repr(static_cast<std::int64_t>(kSampleReferenceTimeUs)) + "\r\n\"\"\r\n";
    for (int i = 0; i < 500; ++i) {
        text += repr(instrument.calibration_factor(channel, 350.0 + i, kSampleReferenceTimeUs)) + "\r\n";
    }
    return text;
}

void write_sample_calibration(const std::filesystem::path& folder, const InstrumentModel& model) {
    // Creates the folder and any missing parents. The files are then written one after another, so
    // a throw part way leaves the earlier ones in place.
    std::filesystem::create_directories(folder);
    write_file(folder / "WSP_KALIB_DLUGOSC_CZUJNIKOW_SPEKTROMETRU.csv", sensor_table_text(model));
    write_file(folder / "tablica_kalibracyjna_1_new.csv", calibration_table_text(model, 0));
    write_file(folder / "tablica_kalibracyjna_2_new.csv", calibration_table_text(model, 1));
    write_calibration_record(folder / "spectrometers_calibration_data.calib", model);
}

// Channel 0 fills the _1 fields and channel 1 the _2 fields. The date and time are fixed strings,
// so the same model always gives the same record.
foundations::DeviceCalibrationRecord calibration_record(const InstrumentModel& model) {
    foundations::DeviceCalibrationRecord r;
    r.info.date = "2026-01-01";
    r.info.time = "9_5";
    r.info.sensor_1 = model.channels[0].sensor_name;
    r.info.sensor_2 = model.channels[1].sensor_name;
    r.info.dark_a_1 = model.channels[0].dark_a;
    r.info.dark_b_1 = model.channels[0].dark_b;
    r.info.dark_a_2 = model.channels[1].dark_a;
    r.info.dark_b_2 = model.channels[1].dark_b;
    r.coefficients_1.assign(model.channels[0].polynomial.begin(), model.channels[0].polynomial.end());
    r.coefficients_2.assign(model.channels[1].polynomial.begin(), model.channels[1].polynomial.end());
    return r;
}

void write_calibration_record(const std::filesystem::path& path, const InstrumentModel& model) {
    foundations::save_calibration_file(path, calibration_record(model));
}

}  // namespace q58::emulator
