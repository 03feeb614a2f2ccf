#include "reports/docx/opaque_png.hpp"

#include <png.h>

#include <vector>

namespace q58::reports::docx {

std::optional<std::string> png_on_white(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    if ((image.format & PNG_FORMAT_FLAG_ALPHA) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    // Frees the reader's state, whether it succeeds or not.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
    // Blended on the stored (sRGB) values, as the office suite and the word processor blend a
    // picture on the page: libpng's own blending works on linear light and comes out lighter.
    std::size_t to = 0;
    for (std::size_t from = 0; from < pixels.size(); from += 4) {
        const unsigned alpha = pixels[from + 3];
        for (std::size_t c = 0; c < 3; ++c)
            pixels[to++] = static_cast<png_byte>((pixels[from + c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    pixels.resize(to);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) return std::nullopt;
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace q58::reports::docx
