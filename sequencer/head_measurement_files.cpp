/*
 * Turns the finished planes of a moving-head run into file contents and writes the run's files.
 * `write_head_run_files` drives the process. It builds the intensity and X/Y/Z half-plane sets
 * with `head_run_sets` and computes the flux from the intensity set. It appends the completed
 * plane blocks and flux rows to the measurement rows, then writes the IESNA 1991 file, the 2002
 * plain/colour pair and the CSV file. Each write is attempted on its own, so one failing file is
 * recorded in the result's failures while the others are still written.
 */
#include "sequencer/head_measurement_files.hpp"

#include <cmath>
#include <limits>

#include "foundations/formats/ies_file.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/data_file_contents.hpp"
#include "foundations/storage/file_replace.hpp"
#include "sequencer/measurement_ies.hpp"

namespace q58::sequencer {

namespace fs = std::filesystem;
using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool first_point(const HeadPlane& plane, std::size_t i) { return i == 0 && !plane.points.empty(); }

// Y as the .txt file's last list holds it: 2 decimals at γ 0, 1 decimal after.
double tablica_I(const HeadPlane& plane, std::size_t i) {
    const HeadPoint& p = plane.points[i];
    // A missing point keeps its slot as NaN, so the list stays one entry per point.
    if (p.missing) return kNaN;
    // Half-even rounding: a reading of 3.25 after γ 0 becomes 3.2, not 3.3.
    return round_half_even(p.Y, first_point(plane, i) ? 2 : 1);
}

// "n/a" for a value that could not be formed (a chromaticity of no light).
std::string number_field(const HeadPoint& p, double v) {
    // A missing point gets an empty field rather than "n/a", so its column stays aligned but
    // visibly blank.
    if (p.missing) return {};
    return std::isfinite(v) ? repr(v) : std::string(foundations::kNotAvailable);
}

}  // namespace

std::string head_gamma_text(const HeldAngle& gamma) {
    // A whole angle uses its own text; any other is rounded to 4 decimals, e.g. 0.33333 is written
    // from 0.3333. The leading space matches the other fields' " " prefix.
    return " " + (gamma.whole ? gamma.text() : repr(round_half_even(gamma.value, 4)));
}

std::string head_txt_lines(const HeadPlane& plane) {
    std::vector<double> c, y, a, alfa, i_values;
    // Five parallel lists, one entry per point. A missing point keeps its C and γ but has NaN for
    // A and both readings.
    for (std::size_t i = 0; i < plane.points.size(); ++i) {
        const HeadPoint& p = plane.points[i];
        c.push_back(p.c);
        y.push_back(round_half_even(p.gamma.value, 4));
        a.push_back(p.missing ? kNaN : p.A);
        alfa.push_back(p.missing ? kNaN : round_half_even(p.Y, 2));
        i_values.push_back(tablica_I(plane, i));
    }
    return txt_line(c) + txt_line(y) + txt_line(a) + txt_line(alfa) + txt_line(i_values);
}

HeadRunSets head_run_sets(const std::vector<HeadPlane>& planes, double R_dmx) {
    HeadRunSets sets;
    for (const HeadPlane& plane : planes) {
        HalfPlane in, x, y, z;
        for (std::size_t i = 0; i < plane.points.size(); ++i) {
            const HeadPoint& p = plane.points[i];
            // Missing points are left out of all four sets, so each half-plane holds only read
            // points with their own angles.
            if (p.missing) continue;
            const std::string g = head_gamma_text(p.gamma);
            for (HalfPlane* h : {&in, &x, &y, &z}) {
                h->c.push_back(p.c);
                h->gamma.push_back(g);
            }
            // The intensity comes from the reading itself: a dim point (0.04 lx) keeps its
            // candelas even where the illuminance text rounds it to 0.0.
            in.values.push_back(" " + rounded_text(p.Y * R_dmx * R_dmx, 1));
            // Uses `tablica_I`, so the γ 0 value is first rounded to 2 decimals and then written
            // with 1.
            in.illuminance.push_back(" " + rounded_text(tablica_I(plane, i), 1));
            // A point without colour holds none in the colour sets: 0 stands for no light there.
            const std::pair<HalfPlane*, double> colour[] = {
                {&x, p.colour ? p.X : 0.0}, {&y, p.colour ? p.Y : 0.0}, {&z, p.colour ? p.Z : 0.0}};
            for (const auto& [h, v] : colour) {
                // X, Y and Z each go into both the values and the illuminance rows with the same
                // 3-decimal text.
                const std::string t = " " + rounded_text(v, 3);
                h->values.push_back(t);
                h->illuminance.push_back(t);
            }
        }
        // Each plane adds exactly one half-plane to every set, even one whose points were all
        // missing.
        sets.intensity.push_back(std::move(in));
        sets.x.push_back(std::move(x));
        sets.y.push_back(std::move(y));
        sets.z.push_back(std::move(z));
    }
    return sets;
}

void append_colour_block(CsvRows& rows, const HeadPlane& plane) {
    std::vector<std::string> g, x, y, z, cct;
    for (const HeadPoint& p : plane.points) {
        // X, Z and CCT need both a colour verdict and an unsaturated reading, while Y is only
        // dropped when saturated. NaN then becomes "n/a" in `number_field`.
        const bool colour = p.colour && !p.saturated;
        g.push_back(head_gamma_text(p.gamma));
        x.push_back(number_field(p, colour ? p.X : kNaN));
        y.push_back(number_field(p, p.saturated ? kNaN : p.Y));
        z.push_back(number_field(p, colour ? p.Z : kNaN));
        cct.push_back(number_field(p, colour ? p.CCT : kNaN));
    }
    rows.push_back({"Plaszczyzna C" + plane.c.text()});
    rows.push_back({"Katy y"});
    for (auto* row : {&g, &x, &y, &z, &cct}) rows.push_back(std::move(*row));
}

void append_plane_blocks(CsvRows& rows, const HalfPlaneLists& completed) {
    for (std::size_t i = 0; i < completed.size(); ++i) {
        const HalfPlane& p = completed[i];
        // An empty half-plane falls back to C 0. The block label counts planes from 1 instead of
        // using C.
        const double c = p.c.empty() ? 0.0 : p.c.front();
        rows.push_back({"Placzyzna C" + std::to_string(i + 1)});
        rows.push_back({" " + repr(foundations::round_to_int(c)), "deg"});
        rows.push_back({"Katy y"});
        rows.push_back(p.gamma);
        rows.push_back(p.illuminance);
        rows.push_back(p.values);
    }
}

CurrentSpectrum spectrum_with_verdict(CurrentSpectrum spectrum, const PointResult& reading) {
    colorimetry::ColourVerdict verdict = reading.verdict;
    // A verdict claiming colour with a non-finite x is downgraded to no light before the info rows
    // are rebuilt. The spectrum is taken by value and returned changed.
    if (verdict.gives_colour && !std::isfinite(reading.x)) verdict = colorimetry::ColourVerdict::no_light();
    spectrum.info = colorimetry::rows_with_verdict(std::move(spectrum.info), verdict);
    return spectrum;
}

void write_head_spectrum(const fs::path& path, const CurrentSpectrum& spectrum) {
    foundations::MeasurementInfoRows info;
    // Every info value is wrapped as a notation value before the spectrum file is saved.
    for (const auto& [label, value] : spectrum.info) info.emplace_back(label, foundations::NotationValue(value));
    foundations::save_spectrum_file(path, info, spectrum.wavelengths, spectrum.values);
}

CsvRows head_csv_rows(const HeadRunFiles& f, const CsvRows& csv_pomiar) {
    // `settings`, `map` and `frame` are dereferenced unchecked, so the caller must set all three.
    const HeadMeasurementSettings& s = *f.settings;
    CsvRows rows = {
        {"TRYB POMIARU", s.tryb_pomiaru},
        {"Czas oboetu o 0.1 st", s.kalibracja_szybkosci ? repr(f.step_t_pom) : repr(0.5)},
        {"Data pomiaru", f.folder.data_dzisiejsza},
        {"Godzina rozpoczecia", f.folder.godzina_pomiaru},
        {"Godzina zakonczenia", foundations::hour_minute_second_text(f.end.tm_hour, f.end.tm_min, f.end.tm_sec)},
        {"    "},
    };
    // Settle-time rows, calibration rows and the head's rows go in this order. Then comes one row
    // per channel name with the frame's current value at `dmx_start + i`.
    for (const CsvRows* block : {&s.csv_kal_szybkosci, &s.csv_kalibracja, &f.map->csv_glowa})
        rows.insert(rows.end(), block->begin(), block->end());
    for (std::size_t i = 0; i < f.map->csv_kanaly.size(); ++i) {
        rows.push_back({f.map->csv_kanaly[i], std::to_string(f.frame->get(f.map->dmx_start + static_cast<int>(i)))});
    }
    rows.insert(rows.end(), csv_pomiar.begin(), csv_pomiar.end());
    rows.insert(rows.end(), f.csv_pomiar_barwy.begin(), f.csv_pomiar_barwy.end());
    return rows;
}

namespace {

std::string run_name(const HeadMeasurementSettings& s, const std::string& suffix) {
    // E.g. modes "custom" and "center" with ".ies" give "custom_center.ies".
    return s.tryb_pomiaru + "_" + s.tryb_kalibracji + suffix;
}

void flux_rows(CsvRows& rows, const FluxAnalysis& a) {
    rows.push_back({"  "});
    rows.push_back({"STRUMIEN SWIETLNY"});
    rows.push_back({" " + rounded_text(a.total, 1), "lm"});
    rows.push_back({"STRUMIEN SWIETLNY BEAM"});
    rows.push_back({" " + rounded_text(a.beam, 1), "lm"});
    rows.push_back({"STRUMIEN SWIETLNY FIELD"});
    rows.push_back({" " + rounded_text(a.field, 1), "lm"});
}

}  // namespace

HeadRunResult write_head_run_files(const HeadRunFiles& f, const std::vector<HeadPlane>& planes) {
    const HeadMeasurementSettings& s = *f.settings;
    const fs::path dir = f.folder.katalog_pomiarow;
    HeadRunResult r;
    r.csv_pomiar = f.csv_pomiar;
    const HeadRunSets sets = head_run_sets(planes, s.R_dmx);
    // Runs one writer. On success it records the name; on an exception it records the name and
    // message, and returns whether it succeeded.
    auto attempt = [&](const std::string& name, const auto& write) {
        try {
            write();
            r.written.push_back(name);
            return true;
        } catch (const std::exception& e) {
            r.failures.emplace_back(name, e.what());
            return false;
        }
    };

    // If the flux analysis throws, the flux fields stay 0 and the CSV gets no plane or flux
    // blocks, but every file is still attempted. On success the blocks go intensity, flux rows,
    // then X, Z and Y.
    try {
        const FluxAnalysis a = analiza_wynikow_dmx(sets.intensity);
        r.flux_computed = true;
        r.flux_total = a.total, r.flux_beam = a.beam, r.flux_field = a.field;
        append_plane_blocks(r.csv_pomiar, a.completed);
        flux_rows(r.csv_pomiar, a);
        for (const HalfPlaneLists* set : {&sets.x, &sets.z, &sets.y})
            append_plane_blocks(r.csv_pomiar, analiza_wynikow_dmx(*set).completed);
    } catch (const std::exception& e) {
        r.failures.emplace_back("flux", e.what());
    }

    foundations::MovingHeadRunInfo info;
    info.mode_name = s.tryb_pomiaru;
    info.calibration_mode_name = s.tryb_kalibracji;
    info.fixture_name = f.map->head_name;
    // This is 0 when the flux analysis failed.
    info.luminous_flux = r.flux_total;
    info.distance_m = s.R_dmx;
    const std::tm& t = f.folder.start;
    // `std::tm` counts years from 1900 and months from 0.
    info.year = t.tm_year + 1900, info.month = t.tm_mon + 1, info.day = t.tm_mday;
    info.hour = t.tm_hour, info.minute = t.tm_min, info.second = t.tm_sec;

    const std::string ies91 = run_name(s, ".ies"), plain = run_name(s, "__I.ies"), colour = run_name(s, "__IXYZ.ies");
    attempt(ies91, [&] {
        generate_ies_IESNA_1991(dir / ies91, foundations::moving_head_iesna91_header(info), sets.intensity,
                                IesRunKind::moving_head);
    });
    // The colour file goes first; the plain one is written only after it.
    const bool both = attempt(colour + ", " + plain, [&] {
        generate_ies_IESNA_2002_dmx(dir / plain, dir / colour, foundations::moving_head_lm63_header(info),
                                    sets.intensity, sets.x, sets.y, sets.z, false);
    });
    if (both) {
        // On success the combined entry is replaced by the two names, colour then plain.
        r.written.back() = colour;
        r.written.push_back(plain);
    }
    std::error_code ec;
    // Still true when the pair writer threw after the colour file was made. The error_code form
    // keeps this check from throwing.
    r.colour_ies_written = both || fs::is_regular_file(dir / colour, ec);

    const std::string csv = run_name(s, ".csv");
    // Written last, so its rows include the plane and flux blocks appended above.
    attempt(csv, [&] { foundations::replace_file_contents(dir / csv, csv_text(head_csv_rows(f, r.csv_pomiar))); });
    return r;
}

}  // namespace q58::sequencer
