/*
 * Converts between spectrum and calibration records and the three generic rows that seve_file and
 * load_file store. A calibration record's info goes into the info row under eight fixed labels and
 * is read back by name. Saving checks and converts before writing, so a refused record never
 * reaches the disk. Loading reads the file first, then converts, turning a NotationError into a
 * DataFileError that names the file.
 */
#include "foundations/storage/data_file_contents.hpp"

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

// Labels written into and looked up in a calibration info list; a look-up compares the whole text,
// so a label changed here no longer matches files already written.
constexpr const char* kDate = "Date:";
constexpr const char* kTime = "Time:";
constexpr const char* kSensor1 = "Serial number channel 1:";
constexpr const char* kSensor2 = "Serial number channel 2:";
constexpr const char* kDarkA1 = "Dark factor A for Channel 1:";
constexpr const char* kDarkB1 = "Dark factor B for Channel 1:";
constexpr const char* kDarkA2 = "Dark factor A for Channel 2:";
constexpr const char* kDarkB2 = "Dark factor B for Channel 2:";

constexpr std::size_t kCoefficients = 6;

// Returns the value of the first row with exactly this label, so a duplicated label reads as its
// first occurrence; no match throws NotationError.
const NotationValue& find_label(const MeasurementInfoRows& rows, const char* label) {
    for (const auto& [l, v] : rows)
        if (l == label) return v;
    throw NotationError(std::string("the info list has no \"") + label + "\"");
}

// Runs `f` and rethrows its NotationError as DataFileError with the message "<path>: <cause>";
// other exceptions pass through unchanged.
template <class F>
auto with_file(const fs::path& path, F&& f) {
    try {
        return f();
    } catch (const NotationError& e) {
        throw DataFileError(path.string() + ": " + e.what());
    }
}

// Refuses any length but six; five values, for example, give "<path>: channel 1 holds 5 wavelength
// coefficients instead of 6".
void check_coefficients(const fs::path& path, const std::vector<double>& c, const char* which) {
    if (c.size() != kCoefficients)
        throw DataFileError(path.string() + ": " + which + " holds " + std::to_string(c.size()) +
                            " wavelength coefficients instead of 6");
}

}  // namespace

NotationValue info_rows_to_notation(const MeasurementInfoRows& rows) {
    NotationList l;
    l.reserve(rows.size());
    for (const auto& [label, value] : rows) l.emplace_back(NotationList{label, value});
    return l;
}

// Only the labels must be texts; a value may be of any kind and is copied as it stands. An empty
// list gives no rows.
MeasurementInfoRows info_rows_from_notation(const NotationValue& v) {
    if (!v.is_list()) throw NotationError("the info list is not a list");
    MeasurementInfoRows rows;
    for (const auto& pair : v.as_list()) {
        if (!pair.is_list() || pair.as_list().size() != 2 || !pair.as_list()[0].is_text())
            throw NotationError("the info list holds an entry that is no [label, value] pair");
        rows.emplace_back(pair.as_list()[0].as_text(), pair.as_list()[1]);
    }
    return rows;
}

NotationValue calibration_info_to_notation(const CalibrationInfoList& info) {
    return info_rows_to_notation({{kDate, info.date},
                                  {kTime, info.time},
                                  {kSensor1, info.sensor_1},
                                  {kSensor2, info.sensor_2},
                                  {kDarkA1, info.dark_a_1},
                                  {kDarkB1, info.dark_b_1},
                                  {kDarkA2, info.dark_a_2},
                                  {kDarkB2, info.dark_b_2}});
}

CalibrationInfoList calibration_info_from_notation(const NotationValue& v) {
    MeasurementInfoRows rows = info_rows_from_notation(v);
    // Both helpers throw NotationError for a missing label or a value of the wrong kind; labels
    // are read in the order below, so the first one that fails is the one reported.
    auto text = [&](const char* label) {
        const NotationValue& x = find_label(rows, label);
        if (!x.is_text()) throw NotationError(std::string("\"") + label + "\" is not a text");
        return x.as_text();
    };
    auto number = [&](const char* label) {
        const NotationValue& x = find_label(rows, label);
        if (!x.is_number()) throw NotationError(std::string("\"") + label + "\" is not a number");
        return x.as_number();
    };
    CalibrationInfoList info;
    info.date = text(kDate);
    info.time = text(kTime);
    info.sensor_1 = text(kSensor1);
    info.sensor_2 = text(kSensor2);
    info.dark_a_1 = number(kDarkA1);
    info.dark_b_1 = number(kDarkB1);
    info.dark_a_2 = number(kDarkA2);
    info.dark_b_2 = number(kDarkB2);
    return info;
}

// Writes with the installation's key through seve_file and stores the two lists with whatever
// lengths they have.
void save_spectrum_file(const fs::path& path, const MeasurementInfoRows& info, const std::vector<double>& wavelengths,
                        const std::vector<double>& values) {
    seve_file(path, info_rows_to_notation(info), NotationValue(wavelengths), NotationValue(values));
}

// Failures of the file itself already arrive from load_file as DataFileError; only the conversions
// run inside with_file.
SpectrumFile load_spectrum_file(const fs::path& path) {
    DataFileContent c = load_file(path);
    return with_file(path, [&] {
        return SpectrumFile{info_rows_from_notation(c.info_list), to_doubles(c.wavelengths), to_doubles(c.values)};
    });
}

// Both channels are checked before seve_file runs, so a refused record leaves an existing file as
// it was.
void save_calibration_file(const fs::path& path, const DeviceCalibrationRecord& record) {
    check_coefficients(path, record.coefficients_1, "channel 1");
    check_coefficients(path, record.coefficients_2, "channel 2");
    seve_file(path, calibration_info_to_notation(record.info), NotationValue(record.coefficients_1),
              NotationValue(record.coefficients_2));
}

// The coefficients are checked only after decoding, so a file holding seven values per channel
// decodes without error but is refused below.
DeviceCalibrationRecord load_calibration_file(const fs::path& path) {
    DataFileContent c = load_file(path);
    DeviceCalibrationRecord r = with_file(path, [&] {
        return DeviceCalibrationRecord{calibration_info_from_notation(c.info_list), to_doubles(c.wavelengths),
                                       to_doubles(c.values)};
    });
    check_coefficients(path, r.coefficients_1, "channel 1");
    check_coefficients(path, r.coefficients_2, "channel 2");
    return r;
}

}  // namespace q58::foundations
