#pragma once
// The IES files a finished measurement leaves in its result folder, written from the run's
// half-plane sets: one file in the program's 1991-style layout, one plain LM-63-2002 file and
// one LM-63-2002 file with the X, Y, Z colour block.
//
// Every writer first runs the flux analysis of its run's kind (which completes short planes),
// then writes the planes in ascending C order. The γ row is that of the first plane with the
// most points; a plane that lacks one of its angles gets the value on the straight line between
// its neighbouring points there. A plane that does not reach an angle of the γ row cannot be
// written: the writer throws MeasurementIesError and writes nothing.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundations/formats/ies_file.hpp"
#include "sequencer/flux_analysis.hpp"

namespace q58::sequencer {

// A file that cannot be built or written; the message names the file.
class MeasurementIesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class IesRunKind { goniometer, moving_head };

// The 1991-style file from the intensity set. The header gives the test and manufacturer lines,
// the dimensions and the power (foundations::goniometer_iesna91_header or
// foundations::moving_head_iesna91_header).
void generate_ies_IESNA_1991(const std::filesystem::path& path, const foundations::Iesna91Header& header,
                             const HalfPlaneLists& intensity, IesRunKind kind);

// Goniometer runs: the colour file `path_color`, then the plain file `path`, under the header
// of foundations::goniometer_lm63_header. When one file fails the other is still written; the
// error then names every file that failed.
void generate_ies_IESNA_2002(const std::filesystem::path& path, const std::filesystem::path& path_color,
                             const foundations::Lm63Header& header, const HalfPlaneLists& intensity,
                             const HalfPlaneLists& x, const HalfPlaneLists& y, const HalfPlaneLists& z);

// Moving-head runs (czy_gonio false): the same two files under the header of
// foundations::moving_head_lm63_header; the lamp output is replaced by the total flux of the
// intensity set, and the photometric type and units are written "1.0" and "2.0". With czy_gonio
// true the goniometer analysis is used. The first failure is thrown at once.
void generate_ies_IESNA_2002_dmx(const std::filesystem::path& path, const std::filesystem::path& path_color,
                                 foundations::Lm63Header header, const HalfPlaneLists& intensity,
                                 const HalfPlaneLists& x, const HalfPlaneLists& y, const HalfPlaneLists& z,
                                 bool czy_gonio = false);

// The distribution the files hold: planes ascending by C, values of the γ row, not rounded.
foundations::LidGrid measured_grid(const HalfPlaneLists& completed_intensity, const HalfPlaneLists* x = nullptr,
                                   const HalfPlaneLists* y = nullptr, const HalfPlaneLists* z = nullptr);

}  // namespace q58::sequencer
