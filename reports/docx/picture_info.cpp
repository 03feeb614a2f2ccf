/*
 * Reads the pixel size and resolution of PNG, JPEG and GIF data from their headers without
 * decoding. picture_info picks the reader by the leading signature bytes. Each reader fills a
 * PictureInfo starting at 72 dpi and changes the resolution only when the file states a density.
 * Any result whose width or height is not positive is discarded.
 */
#include "reports/docx/picture_info.hpp"

#include <cstdint>

namespace q58::reports::docx {

namespace {

// The byte readers do no bounds checks, so every caller must first make sure the bytes it reads
// lie inside `b`.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
unsigned be16(std::string_view b, std::size_t at) {
    return (unsigned(std::uint8_t(b[at])) << 8) | unsigned(std::uint8_t(b[at + 1]));
}
unsigned le16(std::string_view b, std::size_t at) {
    return unsigned(std::uint8_t(b[at])) | (unsigned(std::uint8_t(b[at + 1])) << 8);
}

std::optional<PictureInfo> png_info(std::string_view b) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
    // Width and height follow the 8-byte signature and IHDR's length and type fields. Values above
    // INT_MAX wrap negative in the cast and are then rejected by picture_info.
    PictureInfo info{static_cast<int>(be32(b, 16)), static_cast<int>(be32(b, 20)), 72, 72, "png", "image/png"};
    // A pHYs chunk in metres gives the resolution; it stands before the image data.
    std::size_t at = 8;
    while (at + 12 <= b.size()) {
        const std::uint32_t len = be32(b, at);
        const std::string_view type = b.substr(at + 4, 4);
        if (type == "IDAT" || type == "IEND") break;
        // Unit byte 1 means pixels per metre, and multiplying by 0.0254 gives dpi, e.g. 2835 px/m
        // × 0.0254 ≈ 72.0. Unit 0, which only gives an aspect ratio, keeps 72.
        if (type == "pHYs" && len >= 9 && at + 8 + 9 <= b.size() && b[at + 16] == 1) {
            const double per_m_x = be32(b, at + 8), per_m_y = be32(b, at + 12);
            if (per_m_x > 0 && per_m_y > 0) {
                info.dpi_x = per_m_x * 0.0254;
                info.dpi_y = per_m_y * 0.0254;
            }
        }
        // A chunk length larger than the whole data stops the walk before `at` can overflow; a
        // smaller overrun ends it through the loop condition.
        if (len > b.size()) break;
        at += 12 + len;
    }
    return info;
}

// Starts after the SOI marker and walks the segments. Every segment must begin with 0xFF,
// otherwise the data is rejected.
std::optional<PictureInfo> jpeg_info(std::string_view b) {
    PictureInfo info{0, 0, 72, 72, "jpeg", "image/jpeg"};
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (std::uint8_t(b[at]) != 0xFF) return std::nullopt;
        const unsigned marker = std::uint8_t(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const unsigned len = be16(b, at + 2);
        if (len < 2) return std::nullopt;
        // JFIF density: units 1 dots per inch, 2 dots per cm.
        if (marker == 0xE0 && at + 4 + 12 <= b.size() && b.substr(at + 4, 5) == std::string_view("JFIF\0", 5)) {
            const unsigned units = std::uint8_t(b[at + 11]);
            const double dx = be16(b, at + 12), dy = be16(b, at + 14);
            if (units != 0 && dx > 0 && dy > 0) {
                // Units 2 convert from dots per centimetre, e.g. 118 × 2.54 = 299.72 dpi.
                info.dpi_x = units == 2 ? dx * 2.54 : dx;
                info.dpi_y = units == 2 ? dy * 2.54 : dy;
            }
        }
        // These are the SOF frame markers C0–CF without C4, C8 and CC. After the marker, the
        // length and the precision byte come the height at +5 and the width at +7.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            info.height_px = static_cast<int>(be16(b, at + 5));
            info.width_px = static_cast<int>(be16(b, at + 7));
            return info;
        }
        // The segment length counts its own two bytes but not the two marker bytes.
        at += 2 + len;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureInfo> picture_info(std::string_view b) {
    std::optional<PictureInfo> info;
    if (b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n")
        info = png_info(b);
    else if (b.size() >= 3 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8)
        info = jpeg_info(b);
    else if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        info = PictureInfo{static_cast<int>(le16(b, 6)), static_cast<int>(le16(b, 8)), 72, 72, "gif", "image/gif"};
    // Unknown signatures leave `info` empty, and zero or negative sizes are rejected here for
    // every format.
    if (!info || info->width_px <= 0 || info->height_px <= 0) return std::nullopt;
    return info;
}

}  // namespace q58::reports::docx
