#pragma once
// Pieces that the visualiser's window and tabs share: the tab names, rounded frames, icon
// buttons, the two chart styles of its figures and the entries of its settings.
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <filesystem>
#include <memory>

#include "foundations/ui/charts/chart_figure.hpp"

class QGridLayout;

namespace q58::visualiser::ui {

// Tabs are named by their visible text with two blanks on either side between two line
// breaks, so every tab button is three lines high; the names are the keys of the tabs.
namespace tab {
inline const QString fixture_info = QStringLiteral("\n  Fixture Info  \n");
inline const QString table = QStringLiteral("\n  Table  \n");
inline const QString polar = QStringLiteral("\n  Polar  \n");
inline const QString cartesian = QStringLiteral("\n  Cartesian  \n");
inline const QString spot = QStringLiteral("\n  Spot  \n");
inline const QString divergence = QStringLiteral("\n  Divergence  \n");
inline const QString lid_3d = QStringLiteral("\n  3D LID  \n");
inline const QString spectrum = QStringLiteral("\n  Spectrum  \n");
inline const QString lid_360 = QStringLiteral("\n  360 LID  \n");
inline const QString settings = QStringLiteral("\n  Settings  \n");
}  // namespace tab

// Background of the LID charts and of the tabs' content frames.
inline constexpr const char* kChartBackground = "#202020";

// A frame filled with `color` (a colour name) with rounded corners; `object_name` keeps the
// style to this frame and not its children.
QFrame* rounded_frame(QWidget* parent, const QString& color, int radius, const QString& object_name, int border_px = 0,
                      const QString& border_color = QStringLiteral("grey30"));

// A push button of the window: `fill` ("" for the theme's colour) stays the same under the
// pointer for the grey buttons; `height` 0 keeps the natural height.
QPushButton* make_button(QWidget* parent, const QString& text, const QString& fill = {}, int height = 40);

// A 40 × 40 button showing an icon of the installation's Images folder, 35 × 35 px.
QPushButton* make_icon_button(QWidget* parent, const QIcon& icon, const QString& fill);
// Changes the fill of such a button; its property "fill" names the colour.
void set_icon_button_fill(QPushButton* button, const QString& fill);

// An installation icon from `images_dir` scaled to 35 × 35 px; `quarter_turns_ccw` turns it.
// A missing or unreadable file gives an empty icon (and a log line).
QIcon load_icon(const std::filesystem::path& images_dir, const QString& name, int quarter_turns_ccw = 0);

// An entry of the Spot and Divergence tabs: 40 × 35 px, corner radius 4, a 2 px grey30 border.
QLineEdit* make_value_entry(QWidget* parent, const QString& text);

// The text an entry shows for a stored setting: a whole number without a decimal part ("4"),
// another in its shortest decimal form ("1.5").
QString entry_value_text(double value);

// A figure in the dark style of the Cartesian, Spot and Divergence charts: face and axes
// "#202020" (the face at opacity 0.95), frame lines "#202020" 0.25 pt, white tick labels at
// size 7, x −90..90, y 0..1, major grid solid 0.75 pt grey, minor grid dotted 0.5 pt grey, no
// ticks. It never asks for more room than its place gives it.
std::unique_ptr<foundations::ui::Figure> make_dark_chart(double width_in, double height_in, double dpi = 300);

// The polar frame of the Polar and 360 LID charts: 6 × 6 in at 300 dpi, white face and axes,
// minor grid dotted 0.5 pt grey, frame lines 0.25 pt, major grid on.
std::unique_ptr<foundations::ui::Figure> make_polar_frame();

// Places a chart in row 1 of a tab's content grid across columns 0..6 with 3 px around it, on
// a "#202020" canvas with a 2 px grey focus ring.
void place_chart(QGridLayout* grid, foundations::ui::Figure* figure, int row = 1, int column = 0, int column_span = 7);

// A content grid for a tab's frame: the chart row (1) takes the extra height and column 6 the
// extra width.
QGridLayout* make_content_grid(QWidget* frame);

// Fits a figure's size in inches to its canvas (inches = pixels / dpi) and redraws it.
void refit_figure(foundations::ui::Figure* figure);

// Takes every curve, item and legend entry off a figure, keeping its size and style.
void clear_figure(foundations::ui::Figure& fig);

// Lays the figure out and paints it now (not when the event loop next runs) when it is shown;
// a figure that is not shown is painted when it is shown.
void draw_now(foundations::ui::Figure& fig);

// Puts `next` where `current` sits on its canvas, releases the old figure and points `current`
// at the new one.
void replace_chart(foundations::ui::Figure*& current, std::unique_ptr<foundations::ui::Figure> next);

// A message in the middle of a chart that cannot show what was asked, in place of its content.
void show_chart_message(foundations::ui::Figure& fig, const QString& text, const QColor& color = Qt::white);

}  // namespace q58::visualiser::ui
