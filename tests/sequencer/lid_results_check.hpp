#pragma once
// A LID run's results held against the truth: the lab's luminaire at the planned angles of the
// IES files and at the labels of the summary's samples.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "virtual_lab.hpp"

namespace q58::sequencer::test {

// ---- the results of a run against the truth ----

// The planned γ of a half-plane at a γ step, as a lab plans them: the multiples of the step below
// 90, then 90.
inline std::vector<double> planned_gamma_grid(double step) {
    std::vector<double> out;
    for (int k = 0; k * step < 90 - 1e-9; ++k) out.push_back(k * step);
    out.push_back(90);
    return out;
}

// A luminaire's intensity in the plane C at γ 0..90, cd.
using Truth = std::function<double(double c, double gamma)>;

// Where a run left its files: the names that start with `prefix` (".ies" files when it is empty).
inline std::vector<std::filesystem::path> run_files(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (prefix.empty() ? e.path().extension() == ".ies" : name.starts_with(prefix)) out.push_back(e.path());
    }
    return out;
}

// Every IES file of the run's folder holds the planned planes and every planned γ, each value
// within `share` of the truth (and `dark` cd where there is little light); the three files are
// there.
inline void expect_ies_holds(const std::filesystem::path& folder, const std::vector<double>& planes, double step,
                             const Truth& truth, double share, double dark) {
    const auto files = run_files(folder, "");
    EXPECT_EQ(files.size(), 3u) << folder;
    const auto grid = planned_gamma_grid(step);
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        const auto ies = foundations::read_file(f);
        ASSERT_TRUE(ies.ok);
        ASSERT_EQ(ies.c_angles.size(), planes.size());
        for (std::size_t p = 0; p < planes.size(); ++p) EXPECT_NEAR(ies.c_angles[p], planes[p], 1e-9);
        ASSERT_EQ(ies.gamma_angles.size(), grid.size());
        for (std::size_t g = 0; g < grid.size(); ++g) EXPECT_NEAR(ies.gamma_angles[g], grid[g], 1e-9);
        int off = 0;
        for (std::size_t p = 0; p < ies.c_angles.size(); ++p)
            for (std::size_t g = 0; g < ies.gamma_angles.size(); ++g) {
                const double expected = truth(ies.c_angles[p], ies.gamma_angles[g]);
                // The files round to a tenth of a candela.
                if (std::fabs(ies.candela[p][g] - expected) <= share * expected + dark + 0.05) continue;
                if (++off <= 5)
                    ADD_FAILURE() << "C " << ies.c_angles[p] << " γ " << ies.gamma_angles[g] << ": "
                                  << ies.candela[p][g] << " cd where the luminaire gives " << expected;
            }
        EXPECT_EQ(off, 0);
    }
}

// One sample row of a summary CSV: the C of its group, its γ as written (signed) and I, cd.
struct SummarySample {
    double c = 0, gamma = 0, intensity = 0;
};

inline std::vector<SummarySample> summary_samples(const std::filesystem::path& file) {
    std::vector<SummarySample> out;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::optional<double> c;
    const auto number = [](std::string t) {
        for (char& ch : t)
            if (ch == ',') ch = '.';
        return std::stod(t);
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line[0] == 'C' && line.find(';') == std::string::npos) {
            c = number(line.substr(1));
            continue;
        }
        if (!c || line.starts_with("y [degree]")) continue;
        std::vector<std::string> f;
        std::size_t from = 0;
        for (std::size_t at; (at = line.find(';', from)) != std::string::npos; from = at + 1)
            f.push_back(line.substr(from, at - from));
        f.push_back(line.substr(from));
        if (f.size() < 5) continue;
        out.push_back({*c, number(f[0]), number(f[4])});
    }
    return out;
}

// Every sample of a summary holds the truth at its labelled plane and |γ| (a negative γ of a full
// sweep's group C + 180 is |γ| in that plane).
inline void expect_samples_hold(const std::vector<SummarySample>& samples, const Truth& truth, double share,
                                double dark) {
    int off = 0;
    for (const auto& s : samples) {
        const double expected = truth(s.c, std::fabs(s.gamma));
        if (std::fabs(s.intensity - expected) <= share * expected + dark + 0.01) continue;
        if (++off <= 5)
            ADD_FAILURE() << "sample C " << s.c << " γ " << s.gamma << ": " << s.intensity
                          << " cd where the luminaire gives " << expected;
    }
    EXPECT_EQ(off, 0);
}

// A luminaire with light up to 90° and structure a straight line between the planned angles does
// not follow: a cosine, a batwing peak about 35° and a ripple of 6°, brighter toward C 0 than
// toward C 180 away from its axis (a point filed in the wrong plane shows).
inline double structured_luminaire(double c, double g) {
    constexpr double kDeg = 3.14159265358979323846 / 180;
    const double batwing = 350 * std::exp(-(g - 35) * (g - 35) / (2 * 12.0 * 12.0));
    const double ripple = 1 + 0.04 * std::sin(g * kDeg * 60);
    return (250 + 500 * std::cos(g * kDeg) + batwing) * ripple * (1 + 0.15 * std::cos(c * kDeg) * std::sin(g * kDeg));
}

// A luminaire given in the plane C at γ 0..180 as the lab turns it: a negative γ looks into C + 180.
inline virtual_lab::Luminaire lab_luminaire(Truth truth) {
    virtual_lab::Luminaire l;
    l.intensity = [truth](double c, double g) {
        if (g < 0) {
            g = -g;
            c += 180;
        }
        c = std::fmod(c, 360.0);
        return truth(c, g);
    };
    return l;
}

}  // namespace q58::sequencer::test
