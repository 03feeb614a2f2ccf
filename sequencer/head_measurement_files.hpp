#pragma once
// What a moving-head measurement writes: the five number lines of each plane in its .txt file,
// the half-plane sets its flux and IES files are made from, the row blocks and the whole of its
// CSV file, its spectrum files, and the end of the run's files in order.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sequencer/dmx_channel_map.hpp"
#include "sequencer/dmx_frame.hpp"
#include "sequencer/flux_analysis.hpp"
#include "sequencer/head_measurement.hpp"

namespace q58::sequencer {

// The plane's five lines: C, γ, TILT angle A, Y to 2 decimals, and Y to 2 decimals at γ 0 and
// to 1 decimal after (lx); a missing point holds "nan" from A on.
std::string head_txt_lines(const HeadPlane& plane);

// " 12.3": the γ, value and illuminance texts of the half-plane sets.
std::string head_gamma_text(const HeldAngle& gamma);

// The four sets of a run: intensity (cd, from the unrounded illuminance × R²; list 4 the
// illuminance in lx), X, Y and Z (list 4 repeats list 3), which hold 0 for a point without colour
// (its X, Y and Z are those of noise). Missing points are left out.
struct HeadRunSets {
    HalfPlaneLists intensity, x, y, z;
};
HeadRunSets head_run_sets(const std::vector<HeadPlane>& planes, double R_dmx);

// The plane's colour block: "Plaszczyzna C<C>", "Katy y", the γ texts, X, Y, Z and CCT rows
// (a missing point an empty field; "n/a" for X, Z and CCT of a point without colour and for every
// value of a saturated one).
void append_colour_block(CsvRows& rows, const HeadPlane& plane);
// The measured-plane blocks of a completed set: "Placzyzna C<i>", C and "deg", "Katy y", the γ
// row, list 4, list 3.
void append_plane_blocks(CsvRows& rows, const HalfPlaneLists& completed);

// A spectrum file of one point.
void write_head_spectrum(const std::filesystem::path& path, const CurrentSpectrum& spectrum);
// The spectrum of a point as its file holds it: its rows with the reading's verdict (no colour
// where the reading has no chromaticity, saturated, a doubt), so that no reader makes a colour of
// its noise.
CurrentSpectrum spectrum_with_verdict(CurrentSpectrum spectrum, const PointResult& reading);

struct HeadRunFiles {
    HeadResultFolder folder;
    const HeadMeasurementSettings* settings = nullptr;
    const DmxChannelMap* map = nullptr;
    const DmxFrame* frame = nullptr;
    CsvRows csv_pomiar, csv_pomiar_barwy;
    double step_t_pom = 0;
    std::tm end{};
};

struct HeadRunResult {
    bool flux_computed = false;
    double flux_total = 0, flux_beam = 0, flux_field = 0;
    CsvRows csv_pomiar;
    std::vector<std::string> written;  // file names in the run's folder, in the order written
    std::vector<std::pair<std::string, std::string>> failures;  // file, reason
    bool colour_ies_written = false;
};

// The rows of the run's CSV file.
CsvRows head_csv_rows(const HeadRunFiles& files, const CsvRows& csv_pomiar);

// The end of a run: the flux of the intensity set, the 1991-style IES file, the colour and plain
// LM-63-2002 files and the CSV file. Each file is tried on its own; a file that cannot be made
// is listed with its reason and the others are still written.
HeadRunResult write_head_run_files(const HeadRunFiles& files, const std::vector<HeadPlane>& planes);

}  // namespace q58::sequencer
