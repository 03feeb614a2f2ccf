#pragma once
// The program's one look: a dark palette on the Fusion style with blue accents and rounded
// controls, set once on the application so that every window shares it, plus the colour and
// font names that the windows use.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QString>

namespace q58::foundations::ui {

// Colours of the dark appearance.
namespace dark {
inline const QColor window{0x24, 0x24, 0x24};         // window background
inline const QColor frame{0x2b, 0x2b, 0x2b};          // frames on a window
inline const QColor base{0x1d, 0x1e, 0x1e};           // text fields, lists
inline const QColor entry{0x34, 0x36, 0x38};          // entry background
inline const QColor border{0x56, 0x5b, 0x5e};         // entry and check-box borders
inline const QColor text{0xdc, 0xe4, 0xee};           // text
inline const QColor disabled_text{0x80, 0x80, 0x80};  // disabled text
inline const QColor accent{0x1f, 0x6a, 0xa5};         // buttons, progress, selection
inline const QColor accent_hover{0x14, 0x48, 0x70};   // button under the pointer
inline const QColor trough{0x4a, 0x4d, 0x50};         // progress and slider troughs
}  // namespace dark

// Sets the style, palette and style sheet of the dark appearance on `app`.
void apply_dark_appearance(QApplication& app);

// The style sheet of the dark appearance (rounded buttons, entries and progress bars).
QString dark_style_sheet();

// A colour by the names the windows use: "#RRGGBB", the X11 greys "grey0".."grey100" (also
// spelt "gray"), and the usual colour names ("red", "green", "darkgreen", "orange", "white").
// An unknown name gives an invalid QColor.
QColor named_color(const QString& name);

// "#rrggbb" of a named colour, for style sheets.
QString css_color(const QString& name);

// A font by family and point size; missing families fall back to a metric-compatible one.
QFont ui_font(const QString& family, int point_size, bool italic = false, bool bold = false);

}  // namespace q58::foundations::ui
