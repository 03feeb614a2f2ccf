#pragma once
// Size and resolution of a picture file, read from its header: enough to place it in a document
// without decoding it.
#include <optional>
#include <string>
#include <string_view>

namespace q58::reports::docx {

struct PictureInfo {
    int width_px = 0;
    int height_px = 0;
    double dpi_x = 72;  // the picture's own resolution, 72 when it states none
    double dpi_y = 72;
    std::string extension;     // "png", "jpeg", "gif"
    std::string content_type;  // "image/png", ...
};

// The header of PNG, JPEG and GIF data; nothing for other data or a header too short to read.
std::optional<PictureInfo> picture_info(std::string_view bytes);

}  // namespace q58::reports::docx
