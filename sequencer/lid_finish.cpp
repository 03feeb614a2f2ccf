// The end of each sweep of the LID run (the half-planes split by the sign of γ and re-gridded
// onto the run's γ grid, the sweep's spectrum files) and the end of the run: a complete run's
// flux, IES files, summary CSV and visualiser; the summary of one that did not complete, under a
// name nobody takes for a result, with the planned angles it lacks.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundations/formats/csv_text.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/storage/file_replace.hpp"
#include "sequencer/lid_run.hpp"
#include "sequencer/measurement_ies.hpp"

namespace q58::sequencer {

namespace fs = std::filesystem;
using foundations::csv_row;
using foundations::decimal_comma;
using foundations::repr;
using foundations::round_half_even;

namespace {

// One column of a half-plane on the grid: the points ordered by γ (the first of several at one
// angle), 0 and 90 added on the straight line through their neighbours where missing, then
// linear interpolation. One point gives its value everywhere.
std::vector<double> regrid(const std::vector<double>& angles, const std::vector<double>& values,
                           const std::vector<double>& grid) {
    std::vector<std::pair<double, double>> pts;
    for (std::size_t i = 0; i < angles.size() && i < values.size(); ++i) pts.emplace_back(angles[i], values[i]);
    std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              pts.end());
    std::vector<double> out;
    out.reserve(grid.size());
    if (pts.size() == 1) return std::vector<double>(grid.size(), pts.front().second);
    auto line = [](const std::pair<double, double>& a, const std::pair<double, double>& b, double x) {
        return a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first);
    };
    for (double x : grid) {
        auto hi = std::lower_bound(pts.begin(), pts.end(), x, [](const auto& p, double v) { return p.first < v; });
        if (hi != pts.end() && hi->first == x) {
            out.push_back(hi->second);
        } else if (hi == pts.begin()) {
            out.push_back(line(pts[0], pts[1], x));
        } else if (hi == pts.end()) {
            out.push_back(line(pts[pts.size() - 2], pts.back(), x));
        } else {
            out.push_back(line(*(hi - 1), *hi, x));
        }
    }
    return out;
}

// A half-plane of a full sweep that stops short of γ 0 or 90 is given that end with the values
// of its nearest sample.
void reach_0_and_90(std::vector<double>& gamma, std::vector<LidSampleRow>& rows) {
    if (gamma.front() > 0) {
        gamma.insert(gamma.begin(), 0.0);
        rows.insert(rows.begin(), rows.front());
    }
    if (gamma.back() < 90) {
        gamma.push_back(90.0);
        rows.push_back(rows.back());
    }
}

// A number of a result row: a whole-number CCT without a decimal point, everything else as held;
// "n/a" for a value that could not be formed.
std::string row_number(double v, bool whole = false) {
    if (!std::isfinite(v)) return foundations::kNotAvailable;
    if (whole && v == std::floor(v) && std::fabs(v) < 1e15) return repr(static_cast<std::int64_t>(v));
    return repr(v);
}

std::string date_of(const std::tm& t) { return foundations::date_text(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }

}  // namespace

// ---- the half-planes ----------------------------------------------------------------------------

// A sweep without any valid reading has nothing to give its half-planes: the run ends.
bool LidRun::sweep_is_empty(const char* what) {
    if (!tablica_wynikow_y.empty()) return false;
    tablica_spektrum_do_zapisu.clear();
    fail(LidFault::NoReading,
         std::string("No valid reading in the ") + what + " at C" +
             repr(tablica_wynikow_C.empty() ? 0.0 : tablica_wynikow_C[static_cast<std::size_t>(index_C)]) +
             ". Measurement stopped.");
    return true;
}

void LidRun::append_half_plane(double c, const std::vector<double>& angles, const std::vector<LidSampleRow>& rows) {
    const std::vector<double> grid = gamma_grid(y_step_pomiar);
    // A sample without colour holds none in the colour sets: 0, which also leaves the colour of a
    // neighbour it is interpolated with as it is (X, Y and Z of noise would not).
    auto column = [&](double LidSampleRow::*field, bool colour) {
        std::vector<double> v;
        v.reserve(rows.size());
        for (const auto& r : rows) v.push_back(colour && !std::isfinite(r.x) ? 0.0 : r.*field);
        return regrid(angles, v, grid);
    };
    const auto Y = column(&LidSampleRow::Y, false), I = column(&LidSampleRow::I, false);
    const auto X_colour = column(&LidSampleRow::X, true), Y_colour = column(&LidSampleRow::Y, true),
               Z_colour = column(&LidSampleRow::Z, true);
    HalfPlane base;
    base.c.assign(grid.size(), c);
    for (double g : grid) base.gamma.push_back(plane_text(g, 4));
    auto with = [&](const std::vector<double>& values, int decimals, const std::vector<double>* fourth, int d4) {
        HalfPlane p = base;
        for (std::size_t i = 0; i < grid.size(); ++i) {
            p.values.push_back(plane_text(values[i], decimals));
            p.illuminance.push_back(fourth ? plane_text((*fourth)[i], d4) : p.values.back());
        }
        return p;
    };
    do_analizy.push_back(with(I, 1, &Y, 1));
    do_analizy_X.push_back(with(X_colour, 3, nullptr, 0));
    do_analizy_Y.push_back(with(Y_colour, 3, nullptr, 0));
    do_analizy_Z.push_back(with(Z_colour, 3, nullptr, 0));
}

namespace {

// The samples of a sweep in the order of γ: returns put γ out of the order it was measured in.
void sort_by_gamma(std::vector<double>& gamma, std::vector<LidSampleRow>& rows) {
    std::vector<std::size_t> order(gamma.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return gamma[a] < gamma[b]; });
    std::vector<double> g;
    std::vector<LidSampleRow> r;
    for (std::size_t i : order) {
        g.push_back(gamma[i]);
        r.push_back(rows[i]);
    }
    gamma = std::move(g);
    rows = std::move(r);
}

// The full sweep's samples (ordered by γ) split by the sign of γ: the half-plane C from the
// sample nearest 0 upwards, the half-plane C + 180 from it downwards (|γ| rising); the sample
// nearest 0 (the first of equals, the most negative) stands in both where the sweep reached γ 0.
// A sweep that ended on one side of 0 (the run ended in it) gives the other half-plane nothing:
// its sample nearest 0 was read in its own half-plane only.
std::pair<std::vector<LidSampleRow>, std::vector<LidSampleRow>> split_by_sign(const std::vector<LidSampleRow>& rows) {
    std::size_t k = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (std::fabs(rows[i].gamma) < std::fabs(rows[k].gamma)) k = i;
    const bool below = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.gamma < 0; });
    const bool above = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.gamma > 0; });
    const bool reached_0 = (below && above) || (!rows.empty() && rows[k].gamma == 0);
    std::vector<LidSampleRow> upper, lower;
    if (reached_0 || above) upper.assign(rows.begin() + static_cast<std::ptrdiff_t>(k), rows.end());
    if (reached_0 || below)
        for (std::size_t i = k + 1; i-- > 0;) lower.push_back(rows[i]);
    return {upper, lower};
}

}  // namespace

std::vector<LidResultGroup> LidRun::full_sweep_groups() const {
    if (wiersz_wynikow_IxyCCT.empty()) return {};
    auto gam = tablica_wynikow_y;
    auto rows = wiersz_wynikow_IxyCCT;
    sort_by_gamma(gam, rows);
    auto [upper, lower] = split_by_sign(rows);
    const double c = tablica_wynikow_C[static_cast<std::size_t>(index_C)] / 2;
    return {{c, upper}, {c + 180, lower}};
}

LidResultGroup LidRun::half_plane_group() const {
    auto gam = tablica_wynikow_y;
    auto rows = wiersz_wynikow_IxyCCT;
    sort_by_gamma(gam, rows);
    return {tablica_wynikow_C[static_cast<std::size_t>(index_C)], rows};
}

void LidRun::assemble_full_sweep() {
    if (sweep_is_empty("sweep")) return;
    sweep_assembled_ = true;
    // The sweep's lists in the order of γ, as the summary lists the last sweep's angles.
    sort_by_gamma(tablica_wynikow_y, wiersz_wynikow_IxyCCT);
    // A half-plane without a sample (the sweep's stops on its side given up) holds nothing: the
    // run lists its planned angles as missing.
    const auto groups = full_sweep_groups();
    for (std::size_t half = 0; half < groups.size(); ++half) {
        const auto& group = groups[half];
        if (group.rows.empty()) continue;
        tablica_wynikow_IxyCCT.push_back(group);
        // The half-plane C keeps the sign of a sample nearest 0 that lies below it.
        std::vector<double> g;
        for (const auto& r : group.rows) g.push_back(half == 0 ? r.gamma : std::fabs(r.gamma));
        auto rows = group.rows;
        reach_0_and_90(g, rows);
        append_half_plane(group.c, g, rows);
    }
    next_after_sweep(true);
    write_sweep_spectra();
}

void LidRun::assemble_half_plane() {
    if (sweep_is_empty("half-plane")) return;
    sweep_assembled_ = true;
    sort_by_gamma(tablica_wynikow_y, wiersz_wynikow_IxyCCT);
    const LidResultGroup group = half_plane_group();
    tablica_wynikow_IxyCCT.push_back(group);
    std::vector<double> gam;
    for (const auto& r : group.rows) gam.push_back(r.gamma);
    auto rows = group.rows;
    if (gam.back() < 90) {
        gam.push_back(90.0);
        rows.push_back(rows.back());
    }
    append_half_plane(group.c, gam, rows);
    next_after_sweep(false);
    write_sweep_spectra();
}

void LidRun::queue_spectrum(SpectrumRow row) {
    ++spectra_of_run_;
    if (!spectrum_writer_) spectrum_writer_ = std::make_unique<SpectrumFileWriter>();
    spectrum_writer_->queue(folder.katalog_zapisu, std::move(row));
}

void LidRun::collect_spectrum_failures() {
    if (!spectrum_writer_) return;
    SpectrumFileWriter::Failures failed = spectrum_writer_->take_failures();
    if (failed.jobs.empty()) return;
    log(std::to_string(failed.jobs.size()) + " spectrum file(s) could not be written: " + failed.first_error, "red");
    // Those of an earlier run's folder (a run stopped while its files were being written) are
    // only reported.
    const fs::path run_folder = folder.katalog_zapisu;
    for (auto& job : failed.jobs)
        if (job.folder == run_folder) tablica_spektrum_do_zapisu.push_back(std::move(job.row));
}

void LidRun::write_sweep_spectra() {
    // The pending ones failed before: they get another try.
    std::vector<SpectrumRow> retry = std::move(tablica_spektrum_do_zapisu);
    tablica_spektrum_do_zapisu.clear();
    for (auto& row : retry) queue_spectrum(std::move(row));
    collect_spectrum_failures();
}

void LidRun::wait_for_spectrum_files() {
    if (spectrum_writer_) spectrum_writer_->wait_until_written();
}

// ---- the finish --------------------------------------------------------------------------------

void LidRun::finish_lid_run() {
    // Every spectrum written; those that could not be written during the sweeps get one more try.
    wait_for_spectrum_files();
    collect_spectrum_failures();
    if (!tablica_spektrum_do_zapisu.empty()) {
        write_sweep_spectra();
        wait_for_spectrum_files();
        collect_spectrum_failures();
    }
    // A planned angle without its reading: the results would fill it in from its neighbours and
    // look complete. The run ends without them, keeping what it measured.
    if (!plan_.complete()) {
        const auto missing = plan_.missing("not measured");
        // Live: angles the samples left uncovered name the gap; others had no reading.
        const bool gap = !missing.empty() && missing.front().why.starts_with("no sample");
        fail(gap ? LidFault::CoverageGap : LidFault::NoReading, missing_angles_text(missing) + " Measurement stopped.");
        return;
    }
    const FluxAnalysis flux = analiza_wynikow(do_analizy);
    log("Result of luminous flux: " + foundations::rounded_text(flux.total, 1) + "lm", "white");

    const FixtureEntries fixture = view_.panel().fixture;
    foundations::GoniometerRunEntries entries;
    entries.luminaire_name = fixture.name;
    entries.lamps = fixture.lamps;
    entries.lamp_flux = fixture.source_lm;
    entries.width = fixture.width;
    entries.length = fixture.length;
    entries.height = fixture.height;
    entries.circular = fixture.round;
    entries.power = fixture.power;
    entries.voltage = fixture.voltage;
    entries.current = fixture.current;
    entries.power_factor = fixture.power_factor;
    entries.distance_m = settings_.R_LID;
    entries.year = start_time.tm_year + 1900;
    entries.month = start_time.tm_mon + 1;
    entries.day = start_time.tm_mday;
    entries.hour = start_time.tm_hour;
    entries.minute = start_time.tm_min;

    const std::string name = file_name_part(fixture.name);
    const fs::path dir = folder.katalog_zapisu;
    const fs::path colour = dir / ("003." + name + "_IXYZ_IESNA_2002.ies");
    std::vector<std::string> failures;
    if (!tablica_spektrum_do_zapisu.empty()) failures.push_back("spectrum files");
    try {
        generate_ies_IESNA_1991(dir / ("001." + name + "._IESNA_1991.ies"),
                                foundations::goniometer_iesna91_header(entries), do_analizy, IesRunKind::goniometer);
    } catch (const std::exception& e) {
        failures.push_back(e.what());
    }
    try {
        generate_ies_IESNA_2002(dir / ("002." + name + "_IESNA_2002.ies"), colour,
                                foundations::goniometer_lm63_header(entries), do_analizy, do_analizy_X, do_analizy_Y,
                                do_analizy_Z);
    } catch (const std::exception& e) {
        failures.push_back(e.what());
    }
    if (!tablica_wynikow_IxyCCT.empty()) {
        try {
            foundations::replace_file_contents(folder.sciezka_zapisu, summary_csv());
        } catch (const std::exception& e) {
            failures.push_back(folder.sciezka_zapisu + ": " + e.what());
        }
    }
    // The IES files carry the lamp output entered on the panel as their lumens; the run ends
    // showing the flux it measured, so that the two are not taken for one another.
    const std::string measured = "Measured luminous flux: " + foundations::rounded_text(flux.total, 1) +
                                 " lm (the IES files carry the lamp output entered on the panel)";
    if (!failures.empty()) {
        std::string text = "The measurement ended, but not every result file was written: ";
        for (std::size_t i = 0; i < failures.size(); ++i) text += (i ? "; " : "") + failures[i];
        fail(LidFault::Files, text + ". " + measured);
        return;
    }
    view_.load_ies_file_path(colour.string());
    end_run(LidEnding::Complete, LidFault::None, measured);
}

std::string LidRun::incomplete_summary_path() const { return folder.katalog_zapisu + kIncompleteSummary; }

void LidRun::write_incomplete_files() {
    try {
        foundations::replace_file_contents(incomplete_summary_path(), summary_csv(&outcome_));
    } catch (const std::exception& e) {
        log(incomplete_summary_path() + ": " + e.what(), "red");
    }
}

std::string LidRun::summary_csv(const LidOutcome* incomplete) {
    std::string out;
    out += csv_row({"Data:", date_of(wall_clock())});
    out += csv_row({"Godzina:", folder.godzina_rozp_pomiaru});
    out += csv_row({"Odleglosci [m]:", repr(settings_.R_LID)});
    out += csv_row({"Czy pomiar online:", settings_.czy_mesure_LID_online ? "True" : "False"});
    out += csv_row({""});
    out += csv_row({"Katy C:"});
    std::vector<std::string> c_row;
    const double step = settings_.step_C_LID;
    const int n = step > 0 ? static_cast<int>(std::floor(360.0 / step)) : 0;
    for (int k = 0; k < n; ++k) c_row.push_back(repr(static_cast<double>(k) * 360.0 / n));
    out += csv_row(c_row);
    out += csv_row({""});
    if (!settings_.czy_mesure_LID_online) {
        out += csv_row({"Katy y:"});
        std::vector<std::string> y_row;
        for (double g : tablica_wynikow_y) y_row.push_back(repr(round_half_even(g, 4)));
        out += csv_row(y_row);
    }
    std::vector<LidResultGroup> groups = tablica_wynikow_IxyCCT;
    if (incomplete) {
        // What ended the run and the planned angles it has no reading of, before what it measured
        // (the sweep it was in included).
        out += csv_row({"INCOMPLETE:", incomplete->reason});
        out += csv_row({"Missing planned angles:", std::to_string(incomplete->missing.size())});
        out += csv_row({"C [degree]", "y [degree]", "why"});
        for (const auto& m : incomplete->missing)
            out += csv_row({decimal_comma(repr(m.c + 0.0)), decimal_comma(repr(m.gamma + 0.0)), m.why});
        out += csv_row({""});
        // The sweep lists of an assembled sweep stay until the next C move empties them.
        const bool assembled =
            sweep_assembled_ || index_C >= static_cast<int>(tablica_wynikow_C.size()) || wiersz_wynikow_IxyCCT.empty();
        if (!assembled && planned_) {
            if (sweep().full) {
                for (const auto& g : full_sweep_groups())
                    if (!g.rows.empty()) groups.push_back(g);
            } else {
                groups.push_back(half_plane_group());
            }
        }
    }
    for (const auto& group : groups) {
        out += csv_row({decimal_comma("C" + repr(group.c))});
        out += csv_row({"y [degree]", "Y [lx]", "X [-]", "Z [-]", "I [cd]", "x", "y", "CCT [K]"});
        for (const auto& r : group.rows) {
            // A saturated sample's light was cut: none of its values holds.
            const auto v = [&r](double value) { return r.saturated ? kNoValue : value; };
            std::vector<std::string> f = {repr(r.gamma),      row_number(v(r.Y)),        row_number(v(r.X)),
                                          row_number(v(r.Z)), row_number(v(r.I)),        row_number(v(r.x)),
                                          row_number(v(r.y)), row_number(v(r.CCT), true)};
            for (auto& s : f) s = decimal_comma(s);
            out += csv_row(f);
        }
    }
    return out;
}

}  // namespace q58::sequencer
