#pragma once
// ColourVerdict: whether a measured spectrum gives a colour, and if not, why. The verdict is made
// where the spectrum is measured (by the light check of its frame) and travels with the spectrum:
// a spectrum file carries a verdict of no colour as the info row ["No colour:", why], a [label,
// value] pair that readers without it pass over; a spectrum without that row (every file written
// before it) gets the verdict of its own values.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "colorimetry/colorimetry_record.hpp"
#include "foundations/formats/list_notation.hpp"

namespace q58::colorimetry {

// The label of the info row that carries a verdict of no colour.
inline constexpr const char* kNoColourLabel = "No colour:";
// The operator's word for a spectrum whose light is too weak to give a colour.
inline constexpr const char* kNoLightText = "No light: the spectrum is too weak to give a colour";

// The label of the peak-wavelength row, which a spectrum without colour writes as "n/a".
inline constexpr const char* kDominantLabel = "Dominant wavelenght:";

struct ColourVerdict {
    bool gives_colour = true;
    std::string why;  // why it gives none, for the operator; empty when it gives one

    static ColourVerdict colour() { return {}; }
    static ColourVerdict no_colour(std::string why) { return {false, std::move(why)}; }
    // Too little light, the words said no more precisely.
    static ColourVerdict no_light() { return no_colour(std::string(kNoLightText) + "."); }
    bool operator==(const ColourVerdict&) const = default;
};

// [label, value] rows as texts (the main window's "Info List").
using TextInfoRows = std::vector<std::pair<std::string, std::string>>;

// Y (CIE 1931 2° observer) of the spectrum over 380..780 nm: its values taken straight-line
// between its wavelengths at every whole nanometre they span, 0 at those they do not. nullopt
// for a spectrum without values or whose wavelengths and values differ in count.
std::optional<double> luminance_380_780(const std::vector<double>& wavelengths, const std::vector<double>& values);

// The verdict of the values alone: no colour when their Y over 380..780 nm is not a positive
// number (light only outside the visible range, noise around 0, nothing at all).
ColourVerdict verdict_of_values(const std::vector<double>& wavelengths, const std::vector<double>& values);

// The verdict the info rows carry, if they carry one.
std::optional<ColourVerdict> stored_verdict(const TextInfoRows& info);
// The same of an "Info List" as read from a file; entries that are no [label, value] pair are
// passed over.
std::optional<ColourVerdict> stored_verdict(const foundations::NotationValue& info_list);

// A spectrum's verdict: the one it carries, else that of its values.
ColourVerdict spectrum_verdict(const TextInfoRows& info, const std::vector<double>& wavelengths,
                               const std::vector<double>& values);
ColourVerdict spectrum_verdict(const foundations::NotationValue& info_list, const std::vector<double>& wavelengths,
                               const std::vector<double>& values);

// The record as the verdict lets it stand: for a spectrum without colour its spectrum and X, Y
// and Z stay, every value of colour (chromaticities, CCT, Duv, CIELAB, rendering, dominant and
// peak wavelength) is emptied; a record of colour is returned as it is.
Colorimetry obeying(Colorimetry record, const ColourVerdict& verdict);

// The rows with the verdict in them. No colour: the row ["No colour:", why] last (an earlier one
// dropped) and the peak row "Dominant wavelenght:" as "n/a", since the peak of noise is no
// wavelength of the light. Colour: the rows without a "No colour:" row, the rest as they are.
TextInfoRows rows_with_verdict(TextInfoRows rows, const ColourVerdict& verdict);

}  // namespace q58::colorimetry
