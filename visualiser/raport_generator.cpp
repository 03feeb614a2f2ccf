/*
 * Labels a completed C plane, telling c_plane_label whether the completion added it, so that an
 * added angle is written without decimals.
 */
#include "visualiser/raport_generator.hpp"

#include "visualiser/lid_completion.hpp"

namespace q58::visualiser {

std::string LoadedDistribution::c_label(std::size_t i) const {
    const bool whole = i < katy_C_calkowite.size() && katy_C_calkowite[i];
    return c_plane_label(tablica_katow_C_unchnge.at(i), whole);
}

}  // namespace q58::visualiser
