#pragma once
// ColourVerdict: whether a measured spectrum gives a colour, and if not, why. The verdict is made
// where the spectrum is measured (by the check of its frame) and travels with the spectrum: a
// spectrum file carries a verdict of no colour as the info row ["No colour:", why], a saturated
// spectrum the row ["Saturated:", True] beside it, and a doubt on a spectrum whose values stand
// the row ["Doubt:", what]: [label, value] pairs that readers without them pass over. A spectrum
// without the rows (every file written before them) gets the verdict of its own values.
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

// The label of the row that marks a saturated spectrum, and that of a doubt.
inline constexpr const char* kSaturatedLabel = "Saturated:";
inline constexpr const char* kDoubtLabel = "Doubt:";
// The operator's word for a spectrum whose frame reached the sensor's limit.
inline constexpr const char* kSaturatedText = "Saturated: the spectrum is cut at the sensor's limit";

// The label of the peak-wavelength row, which a spectrum without colour writes as "n/a".
inline constexpr const char* kDominantLabel = "Dominant wavelenght:";
// The label of the row of the spectra a measurement averages. Written with the verdict rows, it
// tells a spectrum measured with a verdict (none of colour: a colour) from one measured before
// verdicts were made.
inline constexpr const char* kSpectraAveragedLabel = "Spectra averaged:";

struct ColourVerdict {
    bool gives_colour = true;
    std::string why;  // why it gives none, for the operator; empty when it gives one
    // The frame reached the sensor's limit: the light was cut, so neither the colour nor the
    // amount of light (X, Y, Z, illuminance) holds.
    bool saturated = false;
    // A doubt on a spectrum whose values stand (a frame the device never reported ready, a dark
    // level that is in question); empty when there is none.
    std::string doubt;

    static ColourVerdict colour() { return {}; }
    static ColourVerdict no_colour(std::string why) { return {false, std::move(why), false, {}}; }
    // Too little light, the words said no more precisely.
    static ColourVerdict no_light() { return no_colour(std::string(kNoLightText) + "."); }
    static ColourVerdict saturated_frame(std::string why) { return {false, std::move(why), true, {}}; }
    // X, Y and Z (and the illuminance made of Y) stand.
    bool amounts_stand() const { return !saturated; }
    bool operator==(const ColourVerdict&) const = default;
};

// [label, value] rows as texts (the main window's "Info List").
using TextInfoRows = std::vector<std::pair<std::string, std::string>>;

// Y (CIE 1931 2° observer) of the spectrum over 380..780 nm: its values taken straight-line
// between its wavelengths at every whole nanometre they span, 0 at those they do not. nullopt
// for a spectrum without values or whose wavelengths and values differ in count.
std::optional<double> luminance_380_780(const std::vector<double>& wavelengths, const std::vector<double>& values);

// The verdict of the values alone: no colour when their Y over 380..780 nm is not a positive
// number (light only outside the visible range, nothing at all), or when the noise the values
// show could move x or y by more than kValuesColourNoiseLimit (values_colour_noise).
ColourVerdict verdict_of_values(const std::vector<double>& wavelengths, const std::vector<double>& values);

// How far the noise that a processed spectrum's own values show could move its x or y (the larger
// of the two, one standard deviation): the noise of a spectrum is the height of the small peaks
// it holds (a quarter of its peaks are as low as this or lower: the smoothed bumps that noise
// leaves where there is no light, or its ripples on the light), taken as correlated over
// kValuesNoiseWidthNm and carried through the CIE 1931 colour matching functions over
// 380..780 nm. 0 for a spectrum of fewer than kValuesNoisePeaks peaks (smooth light shows no noise
// to judge by); infinite when its X + Y + Z or Y is not positive. nullopt as luminance_380_780.
std::optional<double> values_colour_noise(const std::vector<double>& wavelengths, const std::vector<double>& values);
inline constexpr double kValuesColourNoiseLimit = 0.002;
inline constexpr int kValuesNoisePeaks = 4;
inline constexpr double kValuesNoiseWidthNm = 40.0;

// The verdict the info rows carry, if they carry one (a doubt alone, or the row of the spectra
// averaged alone, is a verdict of colour).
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
// and Z stay (not for a saturated one), every value of colour (chromaticities, CCT, Duv, CIELAB,
// rendering, dominant and peak wavelength) is emptied; a record of colour is returned as it is.
Colorimetry obeying(Colorimetry record, const ColourVerdict& verdict);

// The rows with the verdict in them, last (earlier verdict rows dropped). No colour: the row
// ["No colour:", why], for a saturated spectrum ["Saturated:", "True"] after it, and the peak row
// "Dominant wavelenght:" as "n/a", since the peak of noise or of cut light is no wavelength of the
// light. A doubt: ["Doubt:", doubt]. Colour without a doubt: the rows without verdict rows.
TextInfoRows rows_with_verdict(TextInfoRows rows, const ColourVerdict& verdict);

}  // namespace q58::colorimetry
