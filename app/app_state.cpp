/*
 * Gives a LID run's ten luminaire rows in panel order, each value empty text except Shape, which
 * starts as "rectangle".
 */
#include "app/app_state.hpp"

namespace q58::app {

std::vector<LidParameter> default_lid_parameters() {
    return {{"Fixture Name", std::string()}, {"Shape", std::string("rectangle")}, {"Width", std::string()},
            {"Lenght", std::string()},       {"Height", std::string()},           {"Source output", std::string()},
            {"Power:", std::string()},       {"Voltage:", std::string()},         {"Current:", std::string()},
            {"Power Factor:", std::string()}};
}

}  // namespace q58::app
