#include "visualiser/ies_save.hpp"

#include <algorithm>
#include <stdexcept>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "visualiser/lid_loading.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

fnd::IesTextRows first_values(const fnd::IesTextRows& rows, std::size_t n) {
    fnd::IesTextRows out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.emplace_back(row.begin(), row.begin() + std::min(n, row.size()));
    return out;
}

// The C line as the writer made it, with the angles the two-plane completion added written as
// whole numbers ("0.0 45 90 135 180.0 ..."). The writer may have put the planes in ascending
// order, so the angles are matched by value.
void write_whole_angles(fnd::IesFields& c_line, const IesSaveTables& t) {
    for (auto& field : c_line) {
        const auto value = fnd::parse_decimal(field);
        if (!value) continue;
        for (std::size_t i = 0; i < t.c.size() && i < t.c_whole_number.size(); ++i)
            if (t.c_whole_number[i] && t.c[i] == *value) {
                field = fnd::repr(static_cast<std::int64_t>(*value));
                break;
            }
    }
}

}  // namespace

bool has_colour_block(const fnd::IesHeaderRows& header) {
    return std::any_of(header.begin(), header.end(), [](const fnd::IesFields& row) {
        return std::find(row.begin(), row.end(), "[Number_of_C]") != row.end();
    });
}

bool is_iesna91_header(const fnd::IesHeaderRows& header) {
    return !header.empty() && !header.front().empty() && header.front().front() == "IESNA91";
}

fnd::IesHeaderRows ies_rows_under_header(const fnd::IesHeaderRows& header, const IesSaveTables& t) {
    fnd::LidGrid grid;
    grid.c_angles.assign(t.c.begin(), t.c.end());
    grid.gamma_angles.assign(t.gamma.begin(), t.gamma.end());
    grid.intensities = t.candela;
    fnd::IesXyzText cut;
    if (t.xyz) {
        cut.x = first_values(t.xyz->x, t.gamma.size());
        cut.y = first_values(t.xyz->y, t.gamma.size());
        cut.z = first_values(t.xyz->z, t.gamma.size());
    }
    fnd::IesHeaderRows rows = fnd::rows_with_loaded_header(header, grid, t.xyz ? &cut : nullptr);
    write_whole_angles(rows[rows.size() - t.c.size() - 1], t);
    return rows;
}

fnd::IesHeaderRows generate_ies_to_save(const LoadedDistribution& d) {
    // Colour rows are written back whenever the file had them, also when its block lacked the
    // "[Number_of_C]" line or wrote it in another letter case: the new block carries the counts.
    const bool block = d.has_xyz() && !is_iesna91_header(d.info_wstepne);
    fnd::IesXyzText xyz;
    if (block) xyz = {d.tablica_X_unchnge, d.tablica_Y_unchnge, d.tablica_Z_unchnge};
    return ies_rows_under_header(d.info_wstepne,
                                 {d.tablica_katow_C_unchnge, d.katy_C_calkowite, d.tablica_katow_y_unchnge,
                                  d.tablica_swiatlosci_unchnge, block ? &xyz : nullptr});
}

std::filesystem::path ies_save_path(const std::string& typed_name) {
    if (has_ies_extension(typed_name)) return typed_name;
    return typed_name + ".ies";
}

}  // namespace q58::visualiser
