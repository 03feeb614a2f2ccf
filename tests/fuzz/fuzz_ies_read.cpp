// IES reader: any bytes give a result or IesReadError. A file the reader accepts can be saved
// again under its loaded header (or is refused with std::invalid_argument), and what is saved
// reads back with the distribution that was written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundations/formats/ies_file.hpp"

using namespace q58::foundations;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const IesNameSource source = size % 2 ? IesNameSource::lamp : IesNameSource::luminaire;
    IesReadResult r;
    try {
        r = read_ies_text(text, "fuzz.ies", source);
    } catch (const IesReadError&) {
        return 0;
    }
    LidGrid g;
    g.c_angles = {0, 90};
    g.gamma_angles = {0, 45, 90};
    g.intensities = {{3, 2, 1}, {6, 5, 4}};
    IesHeaderRows rows;
    try {
        rows = rows_with_loaded_header(r.header_rows, g);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    // A header that was rewritten must read back with the new distribution.
    const IesReadResult back = read_ies_text(ies_rows_text(rows), "saved.ies", source);
    if (back.candela != g.intensities || back.gamma_angles != g.gamma_angles) std::abort();
    return 0;
}
