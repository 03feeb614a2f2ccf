// The referee of LID runs: the ending, the summary CSV, the three IES files, the spectrum files
// and the flux, each against the run's plan and the lab's luminaire.
#include <algorithm>
#include <cmath>
#include <set>

#include "referee.hpp"
#include "referee_support.hpp"
#include "run_files.hpp"
#include "truth.hpp"

namespace q58::fault_campaign {

namespace fs = std::filesystem;
using sequencer::LidEnding;
using sequencer::LidFault;

namespace {

// γ of a custom zero beyond which a sweep of ±90° passes the window's guard at ±98°.
constexpr double kGuardRoom = 8.0;
// Light below this (lx) gives no colour, as the lab's point-measurement double reads it.
constexpr double kNoColourBelowLx = 0.01;

// Short words for each outcome fault, used only inside violation messages; a value outside the
// listed cases gives an empty string.
const char* lid_fault_name(LidFault f) {
    switch (f) {
        case LidFault::None:
            return "none";
        case LidFault::GoniometerSilent:
            return "the goniometer silent";
        case LidFault::AxisStuck:
            return "an axis stuck";
        case LidFault::GoniometerLost:
            return "the goniometer lost";
        case LidFault::Guard:
            return "the guard";
        case LidFault::NoReading:
            return "no reading";
        case LidFault::CoverageGap:
            return "a Live gap";
        case LidFault::Files:
            return "files unwritten";
        case LidFault::Preparation:
            return "the preparation";
        case LidFault::Other:
            return "another fault";
    }
    return "";
}

// Joins the names of the played faults with commas; an empty list reads "nothing".
std::string played_names(const std::vector<Fault>& played) {
    std::string t;
    for (Fault f : played) t += (t.empty() ? "" : ", ") + std::string(fault_name(f));
    return t.empty() ? "nothing" : t;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The words of a red message name a fault of the goniometer or of the spectrometer.
bool words_name(const std::string& text, const std::vector<Fault>& played) {
    // Words count as a goniometer fault when they mention the goniometer, its controller, an axis
    // or the guard. The answer is true only when a played fault is of a kind the words name; a
    // played fault of neither kind never matches.
    const bool spectrometer = contains(text, "spectrometer") || contains(text, "Spectrometer");
    const bool goniometer = contains(text, "goniometer") || contains(text, "Goniometer") ||
                            contains(text, "controller") || contains(text, "axis") || contains(text, "guard");
    for (Fault f : played) {
        if (spectrometer_fault(f) && spectrometer) return true;
        if (goniometer_fault(f) && goniometer) return true;
    }
    return false;
}

// Holds what every check needs, so each check takes one argument; its references bind to the
// caller's plan, record and violation list and must not outlive the call of judge_lid.
struct Context {
    const DrawnRun& drawn;
    const LidPlan& plan;
    const LidRecord& rec;
    LidTruth truth;
    double share;      // of a value
    double dark;       // cd, in the dim
    double xy;         // of a chromaticity
    double cct_share;  // of a colour temperature
    Violations& v;
    // The truth is asked at |γ|, so a sample stored at negative γ compares with the same light as
    // its positive twin.
    double intensity(double c, double gamma) const { return truth.intensity(c, std::fabs(gamma)); }
    // The light toward (C, γ) must give a colour: through the spectrum chain where its frame stands
    // clear of the dark level by the noise rule at the time in force (the automatic exposure's
    // longest in dim light), through the lab's double above kNoColourBelowLx.
    bool colour_required(double c, double gamma, double Y) const {
        // Without the spectrum chain a colour is due from 0.01 lx of the reading itself; with the
        // chain the truth's peak counts at the chosen exposure time decide, and the reading is not
        // used.
        if (!plan.chain) return Y >= kNoColourBelowLx;
        // A fixed time uses the chain's time; otherwise the device's longest is assumed, the time
        // the automatic exposure reaches in dim light.
        const double time = plan.fixed_time ? kChainTimeUs : kDeviceLongestTimeUs;
        return chain_peak_counts(truth, c, std::fabs(gamma), time) >= kChainNoColourBelowCounts;
    }
};

std::string angle(double c, double gamma) { return "C " + fixed(c) + " γ " + fixed(gamma); }

// ---- the summary ----

void check_summary_rows(Context& x, const Summary& s, const std::string& name) {
    const double r2 = x.truth.distance * x.truth.distance;
    for (const auto& p : s.problems) x.v.add(name + " lines unread", name + ": " + p);
    for (const auto& g : s.groups)
        for (const auto& row : g.rows) {
            const std::string at = name + " " + angle(g.c, row.gamma);
            if (std::fabs(row.I - row.Y * r2) > 0.02 + 1e-6 * row.I)
                x.v.add(name + " rows whose I is not Y·R²",
                        at + ": I " + fixed(row.I) + " cd is not Y·R² (" + fixed(row.Y * r2) + ")");
            const double truth = x.intensity(g.c, row.gamma);
            if (!within(row.I, truth, x.share, x.dark))
                x.v.add(name + " points off",
                        at + ": " + fixed(row.I, 1) + " cd where the luminaire gives " + fixed(truth, 1) + " cd");
            const auto colour = x.truth.colour(g.c, std::fabs(row.gamma));
            // A row without x or y is a violation only where a colour is required at its reading;
            // a row with colour is held to the truth's chromaticity at |γ|.
            if (!row.x || !row.y) {
                if (x.colour_required(g.c, row.gamma, row.Y))
                    x.v.add(name + " colours missing", at + ": no colour (n/a) for " + fixed(row.Y, 3) + " lx");
            } else if (std::fabs(*row.x - colour.x) > x.xy || std::fabs(*row.y - colour.y) > x.xy) {
                x.v.add(name + " colours off", at + ": x, y " + fixed(*row.x, 4) + ", " + fixed(*row.y, 4) +
                                                   " where the light has " + fixed(colour.x, 4) + ", " +
                                                   fixed(colour.y, 4));
            }
            // CCT is judged only on a row that also has x, with the relative share alone and no
            // absolute allowance.
            if (row.cct && row.x && !within(*row.cct, x.truth.cct(g.c, std::fabs(row.gamma)), x.cct_share, 0))
                x.v.add(name + " colour temperatures off", at + ": CCT " + fixed(*row.cct, 0) +
                                                               " K where the light has " +
                                                               fixed(x.truth.cct(g.c, std::fabs(row.gamma)), 0) + " K");
        }
}

// Every planned point of a complete run is in the summary: each plane's group, and in it each
// planned γ (stop-and-measure: within 0.1°; Live: samples close enough on both sides).
void check_summary_plan(Context& x, const Summary& s, const std::string& name) {
    // Checks the summary's header rows first, then that its groups are exactly the planned planes,
    // then each group's γ coverage by mode.
    const auto planes = lid_planned_planes(x.plan);
    const auto gammas = planned_gamma(x.plan.step_y);
    if (!s.distance || std::fabs(*s.distance - x.plan.distance) > 1e-9)
        x.v.add(name + ": its distance is not the run's " + fixed(x.plan.distance) + " m");
    if (!s.live || *s.live != x.plan.live) x.v.add(name + ": its row \"Czy pomiar online:\" does not give the mode");
    // The C row holds n equal divisions of 360, n being how many whole steps fit: a step of 15
    // gives 24 angles 0, 15, …, 345; a step of 7 gives 51 angles spaced 360/51 ≈ 7.06°, not
    // multiples of 7.
    const int n = static_cast<int>(std::floor(360.0 / x.plan.step_c));
    bool c_row = static_cast<int>(s.c_row.size()) == n;
    for (int k = 0; c_row && k < n; ++k) c_row = std::fabs(s.c_row[static_cast<std::size_t>(k)] - k * 360.0 / n) < 1e-6;
    if (!c_row) x.v.add(name + ": its row of C angles is not the " + std::to_string(n) + " of the C step");
    // Multisets keep duplicates, so a plane held twice or not at all shows up; the C values must
    // match exactly.
    std::multiset<double> wanted(planes.begin(), planes.end()), got;
    for (const auto& g : s.groups) got.insert(g.c);
    if (wanted != got) {
        std::string w, h;
        for (double c : wanted) w += " " + fixed(c, 1);
        for (double c : got) h += " " + fixed(c, 1);
        x.v.add(name + " holds the planes" + (h.empty() ? " none" : h) + " where the plan has" + w);
    }
    for (const auto& g : s.groups) {
        std::vector<double> at;
        // Samples are taken by |γ| and sorted, so a group's negative and positive γ merge into one
        // line from 0 to 90.
        for (const auto& r : g.rows) at.push_back(std::fabs(r.gamma));
        std::sort(at.begin(), at.end());
        if (at.empty()) {
            x.v.add(name + ": the plane C " + fixed(g.c, 1) + " holds no sample");
            continue;
        }
        if (!x.plan.live) {
            // Stop-and-measure: each planned γ needs a sample within 0.1°.
            for (double want : gammas) {
                const bool present =
                    std::any_of(at.begin(), at.end(), [&](double a) { return std::fabs(a - want) <= 0.1; });
                if (!present)
                    x.v.add(name + " planned points missing", name + " lacks the planned point " + angle(g.c, want));
            }
            continue;
        }
        // Live: the samples cover the plane from 0 to 90 without a hole; a hole is a gap wider
        // than four of the usual ones (and than 1.5°), or than the γ step.
        std::vector<double> gaps;
        for (std::size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
        std::vector<double> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        // The usual gap is the middle of the sorted gaps (the upper middle for an even count).
        // With gaps of 0.2° and a 5° step the threshold is min(5, max(1.5, 0.8)) = 1.5°; with a 1°
        // step it is 1°.
        const double usual = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        const double hole = std::min(x.plan.step_y, std::max(1.5, 4 * usual));
        // The line must begin within a threshold of 0 and end within one of 90: at 1.5°, a first
        // sample at 2° or a last at 88° makes the plane short.
        if (at.front() > hole || at.back() < 90 - hole)
            x.v.add(name + " Live planes short", name + ": the plane C " + fixed(g.c, 1) + " spans only γ " +
                                                     fixed(at.front()) + " to " + fixed(at.back()));
        // Each gap wider than the threshold is reported with the samples on both sides of it.
        for (std::size_t i = 0; i < gaps.size(); ++i)
            if (gaps[i] > hole)
                x.v.add(name + " Live holes", name + ": the plane C " + fixed(g.c, 1) + " has no sample between γ " +
                                                  fixed(at[i]) + " and " + fixed(at[i + 1]));
    }
}

// ---- IES files ----

// A sample of the summary within a γ step of (C, γ) gives no colour: the colour rows there may
// hold anything from 0 (a point without colour holds none) up to the light.
bool no_colour_near(const Context& x, const Summary* summary, double c, double gamma) {
    // Without a summary no point is eased. A row counts when its plane matches within 0.01° and
    // its |γ| lies within a γ step plus 0.01° of the point.
    if (!summary) return false;
    for (const auto& g : summary->groups) {
        if (std::fabs(g.c - c) > 0.01) continue;
        for (const auto& r : g.rows)
            if ((!r.x || !r.y) && std::fabs(std::fabs(r.gamma) - gamma) < x.plan.step_y + 0.01) return true;
    }
    return false;
}

void check_ies_values(Context& x, const IesFile& ies, const std::string& name,
                      const std::vector<sequencer::LidMissingPoint>& exempt, const Summary* summary = nullptr) {
    const double r2 = x.truth.distance * x.truth.distance;
    // Points the outcome lists as missing are skipped, matched within 0.01° in both C and γ.
    const auto exempted = [&](double c, double g) {
        return std::any_of(exempt.begin(), exempt.end(),
                           [&](const auto& m) { return std::fabs(m.c - c) < 0.01 && std::fabs(m.gamma - g) < 0.01; });
    };
    for (std::size_t p = 0; p < ies.c.size(); ++p)
        for (std::size_t k = 0; k < ies.gamma.size(); ++k) {
            const double c = ies.c[p], g = ies.gamma[k];
            if (exempted(c, g)) continue;
            const double truth = x.intensity(c, g);
            // Values are judged as the file's numbers times its multiplier, so the comparison is
            // always in candela.
            const double got = ies.candela[p][k] * ies.multiplier;
            if (!within(got, truth, x.share, x.dark))
                x.v.add(name + " points off", name + " " + angle(c, g) + ": " + fixed(got, 1) +
                                                  " cd where the luminaire gives " + fixed(truth, 1) + " cd");
            // A file without Y rows has no colour to judge.
            if (ies.Y.empty()) continue;
            const double X = ies.X[p][k], Y = ies.Y[p][k], Z = ies.Z[p][k];
            const bool none_near = no_colour_near(x, summary, c, g);
            // Next to a sample without colour, any Y from -0.005 lx up to the truth plus its
            // allowances passes; elsewhere Y must match the truth in lux.
            if (none_near && Y >= -0.005 && Y <= truth / r2 * (1 + x.share) + x.dark / r2 + 0.005) {
                // Between a point without colour (0) and the light: nothing more to say.
            } else if (!within(Y, truth / r2, x.share, x.dark / r2 + 0.005))
                x.v.add(name + " Y rows off", name + " " + angle(c, g) + ": Y " + fixed(Y, 3) +
                                                  " lx where the luminaire gives " + fixed(truth / r2, 3) + " lx");
            const auto colour = x.truth.colour(c, g);
            // The rows hold two decimals: their rounding moves x and y by up to 0.01 / (X + Y + Z).
            const double sum = X + Y + Z, tolerance = x.xy + 0.01 / std::max(sum, 1e-9);
            // A point whose X, Y and Z sum to 0 is skipped; a larger sum leaves less room for
            // rounding.
            if (sum > 0 && (std::fabs(X / sum - colour.x) > tolerance || std::fabs(Y / sum - colour.y) > tolerance))
                x.v.add(name + " colours off", name + " " + angle(c, g) + ": X, Y, Z give x, y " +
                                                   fixed(X / (X + Y + Z), 4) + ", " + fixed(Y / (X + Y + Z), 4) +
                                                   " where the light has " + fixed(colour.x, 4) + ", " +
                                                   fixed(colour.y, 4));
        }
}

void check_ies_shape(Context& x, const IesFile& ies, const std::string& name, bool colour) {
    // Only the colour file has rows to check; every other file passes.
    if (!colour) return;
    const bool whole =
        ies.X.size() == ies.c.size() && ies.Y.size() == ies.c.size() && ies.Z.size() == ies.c.size() &&
        std::all_of(ies.X.begin(), ies.X.end(), [&](const auto& r) { return r.size() == ies.gamma.size(); }) &&
        std::all_of(ies.Y.begin(), ies.Y.end(), [&](const auto& r) { return r.size() == ies.gamma.size(); }) &&
        std::all_of(ies.Z.begin(), ies.Z.end(), [&](const auto& r) { return r.size() == ies.gamma.size(); });
    if (!whole) x.v.add(name + ": its [_X], [_Y], [_Z] rows are not one per plane of one value per γ");
}

// The three IES files of a complete run: there, whole, at the planned angles, their headers as
// the panel gave them, the same table in all three, every value the luminaire's.
void check_result_ies(Context& x, const fs::path& folder, const Summary* summary) {
    // The names are built from the fixture name with the characters that file_name_part replaces
    // turned into underscores; the third name is the colour file.
    const std::string part = file_name_part(x.plan.fixture_name);
    const std::string names[] = {"001." + part + "._IESNA_1991.ies", "002." + part + "_IESNA_2002.ies",
                                 "003." + part + "_IXYZ_IESNA_2002.ies"};
    // Planes are sorted so they compare with the file's C list in ascending order.
    auto planes = lid_planned_planes(x.plan);
    std::sort(planes.begin(), planes.end());
    const auto gammas = planned_gamma(x.plan.step_y);
    std::vector<IesFile> files;
    for (const auto& name : names) {
        std::error_code ec;
        if (!fs::is_regular_file(folder / name, ec)) {
            x.v.add("the run completed without its IES file " + name);
            continue;
        }
        IesFile ies = read_ies(folder / name);
        if (!ies.problem.empty()) {
            x.v.add(name + " cannot be read: " + ies.problem);
            continue;
        }
        // The 1991 file is told by its prefix and gets its own first line and lumens rule.
        const bool n91 = name.starts_with("001.");
        if (ies.first_line != (n91 ? "IESNA91" : "IESNA:LM-63-2002"))
            x.v.add(name + " begins \"" + ies.first_line + "\"");
        bool angles = ies.gamma.size() == gammas.size() && ies.c.size() == planes.size();
        for (std::size_t i = 0; angles && i < gammas.size(); ++i) angles = std::fabs(ies.gamma[i] - gammas[i]) < 1e-3;
        for (std::size_t i = 0; angles && i < planes.size(); ++i) angles = std::fabs(ies.c[i] - planes[i]) < 1e-3;
        // A file at other angles is reported with all its angles and its values go unjudged, yet
        // it still takes part in the table comparison below.
        if (!angles) {
            std::string g, c;
            for (double a : ies.gamma) g += " " + fixed(a, 1);
            for (double a : ies.c) c += " " + fixed(a, 1);
            x.v.add(name + " is not at the planned angles: γ" + g + "; C" + c);
        }
        if (std::fabs(ies.multiplier - 1) > 1e-9)
            x.v.add(name + ": its candela multiplier is " + fixed(ies.multiplier, 3));
        if (n91) {
            if (ies.lumens != -1) x.v.add(name + ": its lumens are " + fixed(ies.lumens, 1) + ", not -1 (absolute)");
        } else {
            // A lamp output that does not parse as a decimal is not checked.
            const auto lamp = decimal(x.plan.lamp_output);
            // One decimal, an exact half to even (850.25 gives 850.2).
            if (lamp && std::fabs(ies.lumens - std::nearbyint(*lamp * 10) / 10) > 1e-6)
                x.v.add(name + ": its lumens are " + fixed(ies.lumens, 2) + " where the panel gave " +
                        x.plan.lamp_output);
            // The test distance must match the plan within 1e-9 m, and the luminaire keyword must
            // equal the fixture name as entered, without the underscores of the file names.
            const auto dist = ies.keyword("[_TESTDIST]");
            if (!dist || !decimal(*dist) || std::fabs(*decimal(*dist) - x.plan.distance) > 1e-9)
                x.v.add(name + ": its [_TESTDIST] is not the run's " + fixed(x.plan.distance) + " m");
            const auto luminaire = ies.keyword("[LUMINAIRE]");
            if (!luminaire || *luminaire != x.plan.fixture_name)
                x.v.add(name + ": its [LUMINAIRE] is not \"" + x.plan.fixture_name + "\"");
        }
        check_ies_shape(x, ies, name, name.starts_with("003."));
        // Values are judged only at matching angles, since they are read against the planned grid;
        // the summary lets colour rows next to a sample without colour pass.
        if (angles) check_ies_values(x, ies, name, {}, summary);
        // Only readable files are kept for the comparison.
        files.push_back(std::move(ies));
    }
    // The three share one table.
    for (std::size_t i = 1; i < files.size(); ++i) {
        // Each file is compared with the first one read: angle lists exactly, candela values
        // within 0.006.
        const auto& a = files[0];
        const auto& b = files[i];
        bool same = a.gamma == b.gamma && a.c == b.c && a.candela.size() == b.candela.size();
        for (std::size_t p = 0; same && p < a.candela.size(); ++p) {
            same = a.candela[p].size() == b.candela[p].size();
            for (std::size_t k = 0; same && k < a.candela[p].size(); ++k)
                same = std::fabs(a.candela[p][k] - b.candela[p][k]) < 0.006;
        }
        if (!same) x.v.add("the run's IES files do not hold one and the same table");
    }
    // The flux is checked only when at least one IES file was read and the last one read has
    // planes.
    if (!files.empty() && !files.back().c.empty()) {
        // The flux the run tells, against the runs' formula on the truth over the same grid.
        const auto& last = x.rec.log.empty() ? std::pair<std::string, std::string>{} : x.rec.log.back();
        const std::string head = "Measured luminous flux: ";
        // The last log line must start with the prefix and be white. The number runs from after
        // the prefix to the next blank: "Measured luminous flux: 1234.5 lm" gives 1234.5; with no
        // blank, npos makes substr take the rest of the line.
        if (!last.first.starts_with(head) || last.second != "white") {
            x.v.add("the complete run's last words are not its flux, in white: " + last.second + ": " + last.first);
        } else if (const auto told =
                       decimal(last.first.substr(head.size(), last.first.find(' ', head.size()) - head.size()))) {
            const auto lid_planes = lid_planned_planes(x.plan);
            // The truth's flux is taken over the plan's planes and γ, the same grid the run
            // measured.
            const double truth = grid_flux([&](double c, double g) { return x.intensity(c, g); }, lid_planes, gammas);
            // The told flux is held to the share of the truth's, with an absolute allowance of 0.5
            // lm.
            if (!within(*told, truth, x.share, 0.5))
                x.v.add("its flux " + fixed(*told, 1) + " lm, where the formula on the luminaire gives " +
                        fixed(truth, 1) + " lm");
        } else {
            x.v.add("its last words give no flux: " + last.first);
        }
    }
    const std::string colour = (folder / names[2]).string();
    // Exactly one file may be opened, the colour file, compared as paths.
    if (x.rec.opened.size() != 1 || fs::path(x.rec.opened[0]) != folder / names[2])
        x.v.add("the visualiser was not opened on the colour IES file (" + std::to_string(x.rec.opened.size()) +
                " file(s) opened)");
}

// ---- spectrum files ----

void check_spectra(Context& x, const fs::path& folder, const Summary* summary) {
    const double r2 = x.truth.distance * x.truth.distance;
    // Each spectrum file is first judged on its own: readable, with a Y row, Y within tolerance of
    // the truth in lux, and a colour wherever one is required.
    const auto spectra = read_spectra(folder / "Spectral_distributions");
    for (const auto& s : spectra) {
        if (!s.problem.empty()) {
            x.v.add("spectrum files unread", "the spectrum file " + s.name + ": " + s.problem);
            continue;
        }
        if (!s.Y) {
            x.v.add("spectrum files without Y", "the spectrum file " + s.name + " has no row Y");
            continue;
        }
        const double truth = x.intensity(s.c, s.gamma) / r2;
        if (!within(*s.Y, truth, x.share, x.dark / r2))
            x.v.add("spectrum files off", "the spectrum file " + s.name + ": Y " + fixed(*s.Y, 3) +
                                              " lx where the luminaire gives " + fixed(truth, 3) + " lx");
        if (s.no_colour && x.colour_required(s.c, s.gamma, *s.Y))
            x.v.add("spectrum files without colour",
                    "the spectrum file " + s.name + " says no colour for " + fixed(*s.Y, 3) + " lx");
    }
    // Matching files to samples needs the summary; without it only the checks of each file above
    // apply.
    if (!summary) return;
    // One file for every sample the summary lists, with its reading; a sweep's closing sample
    // (the first or last of a group) has none.
    for (const auto& g : summary->groups)
        for (std::size_t i = 0; i < g.rows.size(); ++i) {
            const auto& row = g.rows[i];
            // A file belongs to a sample when its C is within 0.6° and its |γ| within 6e-5° of the
            // sample's.
            const auto labelled = [&](double c, double gamma) {
                return std::fabs(c - g.c) <= 0.6 && std::fabs(std::fabs(gamma) - std::fabs(row.gamma)) < 6e-5;
            };
            const auto file = std::find_if(spectra.begin(), spectra.end(),
                                           [&](const SpectrumFile& s) { return labelled(s.c, s.gamma); });
            if (file == spectra.end()) {
                // The first and last rows of a group may lack a file; any other sample must have
                // one.
                if (i == 0 || i + 1 == g.rows.size()) continue;
                x.v.add("samples without a spectrum file",
                        "no spectrum file for the sample " + angle(g.c, row.gamma) + " of the summary");
                continue;
            }
            // Of two readings at one label the file keeps the later: it holds one of them.
            const auto same_reading = [&](const SummaryRow& other) {
                return file->Y && std::fabs(*file->Y - other.Y) <= 0.001 + 1e-6 * other.Y;
            };
            // Any row of the group at the same label whose Y matches the file's within 0.001 lx
            // plus a millionth satisfies it, so a repeated label is not flagged when the file kept
            // the other reading.
            const bool one_of_them = std::any_of(g.rows.begin(), g.rows.end(), [&](const SummaryRow& other) {
                return labelled(g.c, other.gamma) && same_reading(other);
            });
            if (file->Y && !one_of_them)
                x.v.add("spectrum files of another reading", "the spectrum file " + file->name + " holds Y " +
                                                                 fixed(*file->Y, 4) + " where the summary has " +
                                                                 fixed(row.Y, 4));
            // The file's verdict on colour must agree with the row's: no colour exactly when the
            // row has no x.
            if (file->no_colour != !row.x)
                x.v.add("spectrum files of another verdict",
                        "the spectrum file " + file->name + (file->no_colour ? " says no colour" : " gives colour") +
                            " where the summary's sample " + (row.x ? "has one" : "has none"));
        }
}

// ---- what a run that did not complete leaves ----

// Every planned angle of a plan as (half-plane C, γ): γ 0 of a full sweep is one point, the
// half-plane C's (C + 180 shares it).
std::vector<std::pair<double, double>> planned_points(const LidPlan& plan) {
    // Odd indices of a full plan's planes are taken as opposite half-planes and lose their γ 0:
    // planes 0 and 180 with a 5° step give 19 + 18 = 37 points.
    std::vector<std::pair<double, double>> out;
    const auto planes = lid_planned_planes(plan);
    for (std::size_t i = 0; i < planes.size(); ++i)
        for (double g : planned_gamma(plan.step_y))
            if (!(plan.full() && i % 2 == 1 && g == 0)) out.emplace_back(planes[i], g);
    return out;
}

// The hole rule of Live samples: a gap wider than four of the usual ones (and than 1.5°), or
// than the γ step.
double live_hole(const Context& x, const std::vector<double>& sorted_gammas) {
    // The same rule as the Live check of a complete summary; fewer than two samples give a usual
    // gap of 0 and so a threshold of min(step, 1.5).
    std::vector<double> gaps;
    for (std::size_t i = 1; i < sorted_gammas.size(); ++i) gaps.push_back(sorted_gammas[i] - sorted_gammas[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const double usual = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    return std::min(x.plan.step_y, std::max(1.5, 4 * usual));
}

// The summary of a run that did not complete: its last words, and the missing planned angles it
// lists, which are the outcome's; every planned angle of the run's plan is either there or
// measured in the file (stop-and-measure: a sample within 0.1° of it; Live: samples close enough
// on both sides), and none listed was measured at its angle.
void check_incomplete_summary(Context& x, const Summary& s, const std::string& name) {
    // The reason and the missing list are compared with the outcome only once the run has ended; a
    // run still running has no final outcome to match.
    const auto& o = x.rec.outcome;
    if (!s.incomplete) {
        x.v.add(name + " has no row \"INCOMPLETE:\" with the run's last words");
    } else if (o.ending != LidEnding::Running && *s.incomplete != o.reason) {
        x.v.add(name + " says \"" + *s.incomplete + "\" where the run ended with \"" + o.reason + "\"");
    }
    // The count row must equal the number of angles listed.
    if (!s.missing_count || *s.missing_count != static_cast<double>(s.missing.size()))
        x.v.add(name + ": its count of missing planned angles is not the " + std::to_string(s.missing.size()) +
                " it lists");
    // The two lists must agree in order, each angle within 0.01°.
    bool same = s.missing.size() == o.missing.size();
    for (std::size_t i = 0; same && i < s.missing.size(); ++i)
        same = std::fabs(s.missing[i].c - o.missing[i].c) < 0.01 &&
               std::fabs(s.missing[i].gamma - o.missing[i].gamma) < 0.01;
    if (!same && o.ending != LidEnding::Running)
        x.v.add(name + " lists " + std::to_string(s.missing.size()) +
                " missing planned angle(s) where the outcome has " + std::to_string(o.missing.size()));
    const auto points = planned_points(x.plan);
    const auto listed = [&](double c, double g) {
        return std::count_if(s.missing.begin(), s.missing.end(), [&](const MissingRow& m) {
            return std::fabs(m.c - c) < 0.01 && std::fabs(m.gamma - g) < 0.01;
        });
    };
    // Each listed angle must be a planned one and appear only once.
    for (const auto& m : s.missing) {
        const bool planned = std::any_of(points.begin(), points.end(), [&](const auto& p) {
            return std::fabs(p.first - m.c) < 0.01 && std::fabs(p.second - m.gamma) < 0.01;
        });
        if (!planned)
            x.v.add(name + " missing angles off the plan",
                    name + " lists " + angle(m.c, m.gamma) + ", which the plan does not have");
        if (listed(m.c, m.gamma) > 1)
            x.v.add(name + " missing angles twice", name + " lists " + angle(m.c, m.gamma) + " more than once");
    }
    const auto planes = lid_planned_planes(x.plan);
    for (const auto& [c, want] : points) {
        // γ as it lies in the half-plane: a full sweep's C + 180 holds its samples at negative γ,
        // and each half-plane of a sweep that crossed 0 also the sample nearest 0 on the other side.
        const auto at_c = std::find_if(planes.begin(), planes.end(), [&](double p) { return std::fabs(p - c) < 0.01; });
        const bool opposite = x.plan.full() && at_c != planes.end() && (at_c - planes.begin()) % 2 == 1;
        std::vector<double> at;
        for (const auto& g : s.groups)
            if (std::fabs(g.c - c) < 0.01)
                for (const auto& r : g.rows) at.push_back(opposite ? -r.gamma : r.gamma);
        std::sort(at.begin(), at.end());
        // The hole threshold comes from this half-plane's own samples.
        const double hole = live_hole(x, at);
        {
            const bool at_plan =
                std::any_of(at.begin(), at.end(), [&](double a) { return std::fabs(std::fabs(a) - want) <= 0.1; });
            bool covered = at_plan;
            if (x.plan.live && !covered) {
                // Live: a planned γ without a sample at it is covered when the samples just below
                // and above it lie no further apart than the threshold: samples at 9.8° and 10.6°
                // cover 10° at a threshold of 1.5°.
                const auto above = std::lower_bound(at.begin(), at.end(), want);
                covered = above != at.end() && above != at.begin() && *above - *(above - 1) <= hole;
            }
            const bool is_listed = listed(c, want) > 0;
            // A planned angle must be measured or listed; in stop-and-measure a listed angle must
            // also have no sample within 0.05°.
            if (!covered && !is_listed)
                x.v.add(name + " angles neither measured nor listed",
                        name + ": the planned angle " + angle(c, want) + " is neither measured nor listed as missing");
            if (!x.plan.live && is_listed &&
                std::any_of(at.begin(), at.end(), [&](double a) { return std::fabs(std::fabs(a) - want) <= 0.05; }))
                x.v.add(name + " measured angles listed as missing",
                        name + " lists " + angle(c, want) + " as missing, yet holds a sample at it");
        }
    }
}

void check_not_a_result(Context& x, const fs::path& folder) {
    // An empty or absent folder leaves nothing to judge.
    const std::string prefix = sequencer::kIncompletePrefix;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    // Every top-level file must carry the prefix; a file that does is judged by its type.
    for (const auto& name : files_in(folder)) {
        if (!name.starts_with(prefix)) {
            x.v.add("files of an incomplete run under a result's name",
                    "the run did not complete, yet left " + name + ", named as a result");
            continue;
        }
        if (name.ends_with(".csv")) {
            const Summary s = read_summary(folder / name);
            check_summary_rows(x, s, name);
            // The rows of every CSV are judged against the truth; only the incomplete summary is
            // also judged against the plan and the outcome.
            if (name == sequencer::kIncompleteSummary) check_incomplete_summary(x, s, name);
        } else if (name.ends_with(".ies")) {
            // IES values are judged with the outcome's missing angles exempt and without a
            // summary, so no point is eased for lack of colour.
            const IesFile ies = read_ies(folder / name);
            if (!ies.problem.empty())
                x.v.add(name + " cannot be read: " + ies.problem);
            else
                check_ies_values(x, ies, name, x.rec.outcome.missing);
        }
    }
    // Any opened file is a violation.
    for (const auto& f : x.rec.opened)
        x.v.add("the visualiser was opened on " + fs::path(f).filename().string() + " of a run that did not complete");
}

}  // namespace

// Replaces each of the ten listed characters in place and keeps every other one: "Spot 3/A" gives
// "Spot_3_A".
std::string file_name_part(const std::string& fixture_name) {
    std::string out = fixture_name;
    for (char& ch : out)
        if (ch == '\\' || ch == '/' || ch == '*' || ch == '?' || ch == ':' || ch == '"' || ch == ' ' || ch == '<' ||
            ch == '>' || ch == '|')
            ch = '_';
    return out;
}

// Only the three goniometer faults, no reading and a Live coverage gap can name a played fault;
// the guard, files, preparation and any other outcome fault answer false.
bool names_played(LidFault fault, const std::vector<Fault>& played, bool live) {
    const bool spectrometer = std::any_of(played.begin(), played.end(), spectrometer_fault);
    const bool goniometer = std::any_of(played.begin(), played.end(), goniometer_fault);
    switch (fault) {
        case LidFault::NoReading:
            return spectrometer;
        case LidFault::GoniometerSilent:
        case LidFault::GoniometerLost:
        case LidFault::AxisStuck:
            return goniometer;
        case LidFault::CoverageGap:
            // A coverage gap is accepted only in Live, and only with a played fault of either
            // kind.
            return live && (spectrometer || goniometer);
        default:
            return false;
    }
}

namespace {

// The colour of the last words of an outcome: red for a fault, orange for a run stopped or one
// whose sweeps could not begin, white for a complete one.
const char* words_colour(const sequencer::LidOutcome& o) {
    if (o.ending == LidEnding::Complete) return "white";
    // Preparation is a fault, yet its words are orange, not red.
    if (o.ending == LidEnding::Stopped || o.fault == LidFault::Preparation) return "orange";
    return "red";
}

// The run's own plan against the plan the operator entered: the same planned angles.
void check_run_plan(Context& x) {
    // A run that never made its plan is not compared.
    if (x.rec.planned.empty()) return;
    auto wanted = planned_points(x.plan);
    // Both lists are sorted by C, then γ, and compared pairwise within 0.01°, so the order the run
    // planned in does not matter.
    auto key = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    };
    auto got = x.rec.planned;
    std::sort(wanted.begin(), wanted.end(), key);
    std::sort(got.begin(), got.end(), key);
    bool same = wanted.size() == got.size();
    for (std::size_t i = 0; same && i < got.size(); ++i)
        same = std::fabs(got[i].first - wanted[i].first) < 0.01 && std::fabs(got[i].second - wanted[i].second) < 0.01;
    if (!same)
        x.v.add("the run planned " + std::to_string(got.size()) + " angles where the operator's plan has " +
                std::to_string(wanted.size()));
}

void judge_lid(const DrawnRun& drawn, const LidRecord& rec, Violations& v) {
    const LidPlan& plan = drawn.lid;
    // Live runs get doubled tolerances: 2 % of a value, 0.004 in x and y, 3 % of a CCT. dark is
    // filled in just after, from the peak of the truth built here.
    Context x{drawn,
              plan,
              rec,
              lid_truth(drawn),
              plan.live ? 0.02 : 0.01,
              0,
              plan.live ? 0.004 : 0.002,
              plan.live ? 0.03 : 0.015,
              v};
    x.dark = kDarkShare * x.truth.peak;
    const auto& o = rec.outcome;
    const bool faulted = std::any_of(rec.played.begin(), rec.played.end(), [](Fault f) { return f != Fault::None; });
    // Only the size of the custom zero counts: within 0.1° of 8° it is borderline and any ending
    // passes, for example at 8.05°; above that, for example at 8.2°, the plan lies beyond the
    // guard and must not complete.
    const double zero = std::fabs(plan.zero_shift + plan.off_zero);
    const bool borderline = std::fabs(zero - kGuardRoom) < 0.1;
    const bool beyond_guard = zero > kGuardRoom && !borderline;
    // The run's plan is compared for every record, whatever its ending.
    check_run_plan(x);

    // A run cut by the program's end is judged only on the arm standing and on the files it left;
    // more than 0.05° of motion in 5 s counts.
    if (rec.program_ended) {
        // The program ended while the run ran: no step of it followed, and the arm stands.
        if (rec.moved_after_end > 0.05)
            v.add("the arm went on moving after the program ended: " + fixed(rec.moved_after_end) + "° within 5 s");
        if (o.ending == LidEnding::Complete) v.add("the run completed after the program ended");
        check_not_a_result(x, rec.folder);
        check_spectra(x, rec.folder, nullptr);
        return;
    }

    // words is the last log entry as "colour: text", quoted in messages.
    const std::string words = rec.log.empty() ? "" : rec.log.back().second + ": " + rec.log.back().first;
    if (rec.held) {
        // The operator stops a run that neither ends nor says why: it must have said why, in
        // red, naming a fault that was played.
        const std::size_t n = std::min(rec.log_before_stop, rec.log.size());
        std::string last;
        bool red = false;
        // Walks back from the stop: the first red message is the reason; progress lines beginning
        // "Measurement for" are passed over, and any other message ends the search as an
        // unexplained last word.
        for (std::size_t i = n; i-- > 0;) {
            if (rec.log[i].second == "red") {
                red = true;
                last = rec.log[i].first;
                break;
            }
            if (!rec.log[i].first.starts_with("Measurement for")) {
                last = rec.log[i].first;
                break;
            }
        }
        if (!faulted)
            v.add("a run without a fault neither ended nor said why: " + last);
        else if (!red || !words_name(last, rec.played))
            v.add("the run neither ended nor said why (" + played_names(rec.played) + " played): " + last);
        // The stop must leave the outcome as stopped.
        if (o.ending != LidEnding::Stopped) v.add("the operator's stop did not end the run as stopped: " + words);
    } else if (o.ending == LidEnding::Running) {
        // Not held, yet still running, means the run gave no outcome.
        v.add("the run ended without an outcome (still running): " + words);
    } else if (!o.complete()) {
        // Stopped without the operator's stop is a violation in itself.
        if (o.ending == LidEnding::Stopped) {
            v.add("the run stopped as if by the operator, who did not stop it: " + words);
        } else if (beyond_guard || borderline) {
            // Beyond the guard only the guard or the preparation may be named; a borderline zero
            // accepts any fault.
            if (o.fault != LidFault::Guard && o.fault != LidFault::Preparation && !borderline)
                v.add("a plan beyond the guard (custom zero at γ " + fixed(plan.zero_shift + plan.off_zero) +
                      ") ended naming " + lid_fault_name(o.fault) + ": " + words);
        } else if (!faulted) {
            v.add("a run without a fault did not complete: " + words);
        } else if (!names_played(o.fault, rec.played, plan.live)) {
            v.add("it ended naming " + std::string(lid_fault_name(o.fault)) + " where " + played_names(rec.played) +
                  " was played: " + words);
        }
        // The last log line must be the outcome's reason in the colour its ending calls for.
        if (!rec.log.empty() && (rec.log.back().first != o.reason || rec.log.back().second != words_colour(o)))
            v.add("its last words are not its outcome's: " + words + " | " + words_colour(o) + ": " + o.reason);
    } else if (beyond_guard) {
        v.add("a plan beyond the guard (custom zero at γ " + fixed(plan.zero_shift + plan.off_zero) + ") completed");
    }

    // A held run is never judged as complete, whatever its outcome says.
    const bool complete = !rec.held && o.complete();
    if (complete) {
        if (!o.missing.empty())
            v.add("the run completed with " + std::to_string(o.missing.size()) + " planned angle(s) missing");
        if (!rec.log.empty() && (rec.log.back().first != o.reason || rec.log.back().second != "white"))
            v.add("its last words are not its outcome's: " + words + " | white: " + o.reason);
        // A complete run's files are judged in turn: summary, absence of incomplete files, IES
        // files and spectra; the summary is passed on only when it exists.
        const fs::path summary_file = rec.folder / "001.summary_LID.csv";
        std::error_code ec;
        Summary summary;
        const bool has_summary = fs::is_regular_file(summary_file, ec);
        if (!has_summary) {
            v.add("the run completed without its summary 001.summary_LID.csv");
        } else {
            summary = read_summary(summary_file);
            check_summary_plan(x, summary, "the summary");
            check_summary_rows(x, summary, "the summary");
        }
        for (const auto& name : files_in(rec.folder))
            if (name.starts_with(sequencer::kIncompletePrefix)) v.add("the run completed, yet left " + name);
        check_result_ies(x, rec.folder, has_summary ? &summary : nullptr);
        check_spectra(x, rec.folder, has_summary ? &summary : nullptr);
    } else {
        // A run that made its plan and did not complete keeps what it measured, the missing
        // angles listed (a run whose result files could not be written has measured everything).
        std::error_code ec;
        // A run that made a plan must leave the incomplete summary, unless it ended on files that
        // could not be written.
        if (!rec.planned.empty() && o.fault != LidFault::Files &&
            !fs::is_regular_file(rec.folder / sequencer::kIncompleteSummary, ec))
            v.add("the run made its plan and did not complete, yet left no " +
                  std::string(sequencer::kIncompleteSummary));
        check_not_a_result(x, rec.folder);
        check_spectra(x, rec.folder, nullptr);
    }
}

}  // namespace

// As in the head referee, v lives only in the inner block and is destroyed before out is returned.
std::vector<std::string> referee_lid(const DrawnRun& drawn, const LidRecord& record) {
    std::vector<std::string> out;
    {
        Violations v(out);
        judge_lid(drawn, record, v);
    }
    return out;
}

}  // namespace q58::fault_campaign
