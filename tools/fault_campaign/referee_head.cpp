// The referee of moving-head runs: the ending, the three IES files with their flux and colour
// rows, and the spectrum files, against the plan and the lab's head.
#include <algorithm>
#include <cmath>

#include "referee.hpp"
#include "referee_support.hpp"
#include "run_files.hpp"
#include "truth.hpp"

namespace q58::fault_campaign {

namespace fs = std::filesystem;

namespace {

// The planes a head run measures: C from 0 by the step below 360 (each with its opposite).
std::vector<double> head_planes(double step_c) {
    // Counts k up while k·step stays below 360 less 1e-9, so a step that divides 360 stops at the
    // last plane before 360: a step of 90 gives 0, 90, 180, 270, and a step of 25 gives fifteen
    // planes, 0 to 350.
    std::vector<double> out;
    for (int k = 0; k * step_c < 360 - 1e-9; ++k) out.push_back(k * step_c);
    return out;
}

// γ of a head's plane: i·step rounded to 3 decimals below 90, then 90.
std::vector<double> head_gammas(double step) {
    std::vector<double> out;
    for (long i = 0;; ++i) {
        // Each γ is i·step computed afresh and rounded to three decimals, so no error builds up
        // along the row: with a step of 0.1 the fourth value is 0.3, not 0.30000000000000004.
        const double v = std::round(static_cast<double>(i) * step * 1000) / 1000;
        if (v >= 90) break;
        out.push_back(v);
    }
    // 90 closes every row even when the step does not land on it: a step of 7 gives 0, 7, …, 84
    // and then 90.
    out.push_back(90);
    return out;
}

// Sorts the words of a status line into kinds and answers true as soon as one played fault is of a
// kind the words name: a spectrometer fault by that word, the adapter gone by DMX, adapter or
// head, the lamp out by light. Any other played fault never matches.
bool names_fault(const std::string& text, const std::vector<Fault>& played) {
    const bool spectrometer =
        text.find("spectrometer") != std::string::npos || text.find("Spectrometer") != std::string::npos;
    const bool head = text.find("DMX") != std::string::npos || text.find("adapter") != std::string::npos ||
                      text.find("head") != std::string::npos;
    const bool light = text.find("light") != std::string::npos;
    for (Fault f : played) {
        if (spectrometer_fault(f) && spectrometer) return true;
        if (f == Fault::AdapterGone && head) return true;
        if (f == Fault::LampOut && light) return true;
    }
    return false;
}

// Judges one head record in order: the ending first, then, only for a complete run, the three IES
// files, the spectrum files and the visualiser. A run that did not complete is judged only on what
// it left and what it opened.
void judge(const DrawnRun& drawn, const HeadRecord& rec, Violations& v) {
    const HeadPlan& plan = drawn.head;
    const HeadTruth truth = head_truth(drawn);
    // The square of the test distance turns candela into lux: at 5 m, 1000 cd gives 40 lx.
    const double r2 = truth.options.distance_m * truth.options.distance_m;
    // share is the relative tolerance, dark the absolute allowance in candela taken as a share of
    // the beam's peak, and xy the chromaticity tolerance.
    const double share = 0.01, dark = kDarkShare * truth.peak, xy = 0.002;
    // Entries of Fault::None in played do not make a run faulted.
    const bool faulted = std::any_of(rec.played.begin(), rec.played.end(), [](Fault f) { return f != Fault::None; });
    const std::string last = rec.status.empty() ? "" : rec.status.back();
    // A run that finished but could not write a file counts as not complete for the file checks
    // below.
    const bool complete = rec.finished && rec.failures.empty();

    // ---- the ending ----
    if (rec.held) {
        // A held run is judged by the run control's red line when there is one, else by the last
        // status line.
        const std::string why = !rec.gate.empty() ? rec.gate : last;
        // Without a played fault a hold is a violation in itself; with one, the reason must be a
        // red line whose words name a played fault's kind.
        if (!faulted)
            v.add("a run without a fault neither ended nor said why: " + why);
        else if (!why.starts_with("red ") || !names_fault(why, rec.played))
            v.add("the run neither ended nor said why: " + why);
    } else if (!rec.finished) {
        // Neither held nor finished: the run stopped on its own, which only a played fault named
        // in a red last status line excuses.
        if (!faulted)
            v.add("a run without a fault stopped: " + last);
        else if (!last.starts_with("red ") || !names_fault(last, rec.played))
            v.add("the run stopped without naming the fault played: " + last);
    } else if (!rec.failures.empty()) {
        // Only the first unwritten file is named.
        v.add("the run could not write " + rec.failures.front());
    } else if (last != "green END MEASUREMENTS") {
        v.add("the complete run's last words are not \"END MEASUREMENTS\" in green: " + last);
    }

    // The first three names are the IES files, read by index below, and index 2 is the colour file
    // the visualiser must get; the CSV counts only among the files an incomplete run must not
    // leave.
    const std::string names[] = {"custom_center.ies", "custom_center__I.ies", "custom_center__IXYZ.ies",
                                 "custom_center.csv"};
    std::error_code ec;
    // A run that did not complete must leave none of these names and open nothing; its values are
    // not judged, so the function ends here.
    if (!complete) {
        for (const auto& name : names)
            if (fs::exists(rec.folder / name, ec)) v.add("the run did not complete, yet left " + name);
        for (const auto& f : rec.opened) v.add("the visualiser was opened on " + f + " of a run that did not complete");
        return;
    }

    // ---- the IES files ----
    auto planes = head_planes(plan.step_c);
    std::sort(planes.begin(), planes.end());
    const auto gammas = head_gammas(plan.step_y);
    // The flux the IES files must tell: the formula applied to the beam's truth over exactly the
    // grid the run was planned on.
    const double truth_flux = grid_flux([&](double c, double g) { return truth.intensity(c, g); }, planes, gammas);
    for (int i = 0; i < 3; ++i) {
        const std::string& name = names[i];
        // A missing, unreadable or misplaced file is reported once and its value checks are
        // skipped, so one bad file does not bury the report in point errors.
        if (!fs::is_regular_file(rec.folder / name, ec)) {
            v.add("the run completed without its IES file " + name);
            continue;
        }
        const IesFile ies = read_ies(rec.folder / name);
        if (!ies.problem.empty()) {
            v.add(name + " cannot be read: " + ies.problem);
            continue;
        }
        // Sizes first, then each γ and each C within 1e-3 of the plan in order; angles turns false
        // at the first mismatch and that stops both loops.
        bool angles = ies.gamma.size() == gammas.size() && ies.c.size() == planes.size();
        for (std::size_t k = 0; angles && k < gammas.size(); ++k) angles = std::fabs(ies.gamma[k] - gammas[k]) < 1e-3;
        for (std::size_t k = 0; angles && k < planes.size(); ++k) angles = std::fabs(ies.c[k] - planes[k]) < 1e-3;
        if (!angles) {
            v.add(name + " is not at the planned angles (" + std::to_string(ies.gamma.size()) + " γ, " +
                  std::to_string(ies.c.size()) + " C)");
            continue;
        }
        if (std::fabs(ies.multiplier - 1) > 1e-9)
            v.add(name + ": its candela multiplier is " + fixed(ies.multiplier, 3));
        // File 0 must give lumens -1 (absolute photometry); only the other two carry the flux and
        // the test distance.
        if (i == 0) {
            if (ies.lumens != -1) v.add(name + ": its lumens are " + fixed(ies.lumens, 1) + ", not -1 (absolute)");
        } else {
            // The told flux is held to the share of the truth's flux, with an absolute allowance
            // of 0.5 lm.
            if (!within(ies.lumens, truth_flux, share, 0.5))
                v.add(name + ": its flux " + fixed(ies.lumens, 1) + " lm, where the formula on the beam gives " +
                      fixed(truth_flux, 1) + " lm");
            const auto dist = ies.keyword("[_TESTDIST]");
            if (!dist || !decimal(*dist) || std::fabs(*decimal(*dist) - truth.options.distance_m) > 1e-9)
                v.add(name + ": its [_TESTDIST] is not the run's " + fixed(truth.options.distance_m) + " m");
        }
        // Only the third file carries colour rows; a wrong row count is reported but the points
        // are still walked, guarded by the bounds test further down.
        const bool colour = i == 2;
        if (colour && (ies.X.size() != planes.size() || ies.Y.size() != planes.size() || ies.Z.size() != planes.size()))
            v.add(name + ": its [_X], [_Y], [_Z] rows are not one per plane");
        // The head's light has one chromaticity at every angle, so it is fetched once.
        const auto white = truth.colour();
        for (std::size_t p = 0; p < ies.c.size(); ++p)
            for (std::size_t k = 0; k < ies.gamma.size(); ++k) {
                const double c = ies.c[p], g = ies.gamma[k];
                const double t = truth.intensity(c, g);
                const std::string at = name + " C " + fixed(c) + " γ " + fixed(g);
                if (!within(ies.candela[p][k], t, share, dark))
                    v.add(name + " points off",
                          at + ": " + fixed(ies.candela[p][k], 1) + " cd where the beam gives " + fixed(t, 1) + " cd");
                // Bounds are tested per point, since ragged colour rows were only reported above
                // and would otherwise be indexed past their ends.
                if (!colour || p >= ies.Y.size() || k >= ies.Y[p].size() || p >= ies.X.size() || p >= ies.Z.size() ||
                    k >= ies.X[p].size() || k >= ies.Z[p].size())
                    continue;
                const double X = ies.X[p][k], Y = ies.Y[p][k], Z = ies.Z[p][k];
                // Y rows are illuminance: 1000 cd at 5 m should read 40 lx; the extra 0.005 lx
                // allows for the two decimals the rows keep.
                if (!within(Y, t / r2, share, dark / r2 + 0.005))
                    v.add(name + " Y rows off",
                          at + ": Y " + fixed(Y, 3) + " lx where the beam gives " + fixed(t / r2, 3));
                // The rows hold two decimals: their rounding moves x and y by up to 0.01 / (X + Y + Z).
                const double sum = X + Y + Z, tolerance = xy + 0.01 / std::max(sum, 1e-9);
                // A point whose X, Y and Z sum to 0 gives no chromaticity and is skipped; a sum of
                // 1 allows 0.012 in x and y, a sum of 100 only 0.0021.
                if (sum > 0 && (std::fabs(X / sum - white.x) > tolerance || std::fabs(Y / sum - white.y) > tolerance))
                    v.add(name + " colours off", at + ": x, y " + fixed(X / (X + Y + Z), 4) + ", " +
                                                     fixed(Y / (X + Y + Z), 4) + " where the light has " +
                                                     fixed(white.x, 4) + ", " + fixed(white.y, 4));
            }
    }

    // ---- the spectrum files: one for each point in the beam ----
    const auto spectra = read_spectra(rec.folder / "Spectral_distributions");
    for (const auto& s : spectra) {
        // A file with a problem is reported and still judged on its Y when one was read.
        if (!s.problem.empty()) v.add("spectrum files unread", "the spectrum file " + s.name + ": " + s.problem);
        if (s.Y && !within(*s.Y, truth.intensity(s.c, s.gamma) / r2, share, dark / r2))
            v.add("spectrum files off", "the spectrum file " + s.name + ": Y " + fixed(*s.Y, 3) +
                                            " lx where the beam gives " + fixed(truth.intensity(s.c, s.gamma) / r2, 3));
    }
    // Each planned point whose truth reaches 1 % of its plane's brightest must have a spectrum
    // file, C within 1e-6 and γ within 1e-3: with a top of 2000 cd, points under 20 cd need none.
    for (double c : planes) {
        double top = 0;
        for (double g : gammas) top = std::max(top, truth.intensity(c, g));
        for (double g : gammas) {
            if (truth.intensity(c, g) < 0.01 * top) continue;
            const bool there = std::any_of(spectra.begin(), spectra.end(), [&](const SpectrumFile& s) {
                return std::fabs(s.c - c) < 1e-6 && std::fabs(s.gamma - g) < 1e-3;
            });
            if (!there)
                v.add("points without a spectrum file",
                      "no spectrum file for the point C " + fixed(c) + " γ " + fixed(g));
        }
    }
    const fs::path colour = rec.folder / names[2];
    // Exactly one file may be opened, and it must be the colour IES file.
    if (rec.opened.size() != 1 || fs::path(rec.opened[0]) != colour)
        v.add("the visualiser was not opened on the colour IES file");
}

}  // namespace

// v is built on out and lives only in the inner block, so whatever it does on destruction is done
// before out is returned.
std::vector<std::string> referee_head(const DrawnRun& drawn, const HeadRecord& record) {
    std::vector<std::string> out;
    {
        Violations v(out);
        judge(drawn, record, v);
    }
    return out;
}

}  // namespace q58::fault_campaign
