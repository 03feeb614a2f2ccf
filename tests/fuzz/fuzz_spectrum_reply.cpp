// Replies of the spectrometer: any line gives a frame (288 counts in range) or an empty one,
// and the small reply readers give their value, an empty text or ProtocolError.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "device/protocol.hpp"

using namespace q58::device;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const RawFrame frame = decode_spectrum_reply(line);
    if (!frame.empty()) {
        if (frame.size() != static_cast<std::size_t>(kPixels)) std::abort();
        for (double v : frame)
            if (!(v >= 0 && v <= 65535)) std::abort();
    }
    (void)reply_text(line);
    (void)ready_reply(line);
    (void)eeprom_reply_byte(line);
    try {
        (void)parse_hex_le(line.substr(0, 8));
    } catch (const ProtocolError&) {
    }
    if (size >= 8) {
        const std::array<std::string, 4> bytes{std::string(line.substr(0, 2)), std::string(line.substr(2, 2)),
                                               std::string(line.substr(4, 2)), std::string(line.substr(6, 2))};
        try {
            (void)hex_bytes_to_float(bytes);
        } catch (const ProtocolError&) {
        }
    }
    return 0;
}
