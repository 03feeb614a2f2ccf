#pragma once
// The plan of a moving-head measurement and the texts and files it is written with, without
// widgets or devices: the γ angles of a plane, the order of the C planes, the run's result
// folder, the number texts, the lines of the run's .txt file and its CSV text.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "foundations/formats/csv_text.hpp"

namespace q58::sequencer {

// An angle as the run holds it: a whole number (C 0 and 180, the last γ 90) or a fraction
// (C 90.0, γ 2.5); the two read differently in texts and file names ("90" and "90.0").
struct HeldAngle {
    double value = 0;
    bool whole = false;
    std::string text() const;
    friend bool operator==(const HeldAngle&, const HeldAngle&) = default;
};

// "[a, b, c]".
std::string list_text(const std::vector<HeldAngle>& angles);

// The γ angles of a plane: i · step rounded to 3 decimals while below 90, then the whole 90.
// Computed from the index, so the step's representation error never piles up into a second
// "90.0" before the 90. A step that is not above 0 (or not finite) is read as 0.1; a step
// below 0.001 as 0.001 (finer angles would repeat after the rounding).
std::vector<HeldAngle> head_gamma_plan(double step);

// The C planes in measuring order for a C step: 0, 180, then each C below 180 followed by
// its opposite plane; after a plane of 180 or more the next C is C − 180 + step. The order ends
// when that is 180, when it reaches 360, when it would measure a plane again, or after
// kMaxHeadPlanes planes (the step 1 measures that many; a fractional step could otherwise go
// round for ever).
inline constexpr std::size_t kMaxHeadPlanes = 360;
std::vector<HeldAngle> head_plane_order(double step_c);
// The plane after `c`; nullopt when the order ends there.
std::optional<HeldAngle> next_head_plane(const HeldAngle& c, double step_c, const std::vector<HeldAngle>& done);

// The C values 0, k, 2k, … below 360 that the run announces for the step k.
std::vector<HeldAngle> announced_c_values(double step_c);

// A step box's text read as a number; `fallback` for a text that is not a finite number above 0.
double step_from_text(const std::string& text, double fallback);

// Spectra averaged per point when no count passes the stability check: 1 + 50000 ÷ the
// channel-2 integration time (µs), at most kMaxFallbackAveraging (a very short exposure would
// otherwise ask thousands of spectra per point).
inline constexpr int kMaxFallbackAveraging = 300;
int fallback_averaging(int time_2_us);

// ---- result folder ----

// The head's name as one folder name: path separators and the characters file systems refuse
// (\ / : * ? " < > |, control characters) become "_"; blanks stay; at most 64 characters.
std::string head_folder_name(const std::string& head_name);

struct HeadResultFolder {
    std::string data_dzisiejsza;  // YYYY-MM-DD
    std::string godzina_pomiaru;  // hour_minute_second without leading zeros
    std::string katalog_pomiarow;  // <result folder>/Tarvek/DMX_LID/<date>/<time>_<head name>
    std::tm start{};
};
HeadResultFolder head_result_folder(const std::string& result_folder, const std::string& head_name,
                                    const std::tm& start);
// Creates each missing level below the result folder; the error text when one cannot be made.
std::optional<std::string> create_head_result_folder(const HeadResultFolder& f);

// ---- files ----

// One line of the run's .txt file: each value in exponent form with 18 decimals, separated by
// one blank, ending in a line feed ("4.500000000000000000e+01 ...\n"); a missing value is "nan".
std::string txt_line(const std::vector<double>& values);

// The run's CSV file is written with the program's CSV rules.
using foundations::CsvRows;
using foundations::csv_text;

}  // namespace q58::sequencer
