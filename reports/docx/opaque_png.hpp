#pragma once
// Taking the transparency out of a PNG picture: its pixels put on a white ground and written
// again without an alpha channel. On the white of a page such a picture looks as before, and the
// office suite no longer blends it anew wherever it is painted (a transparent logo in the page
// header cost it a third of the conversion of a long report).
#include <optional>
#include <string>
#include <string_view>

namespace q58::reports::docx {

// The PNG `bytes` on white, as a PNG without transparency; none when the picture has no
// transparency, is no PNG or cannot be read.
std::optional<std::string> png_on_white(std::string_view bytes);

}  // namespace q58::reports::docx
