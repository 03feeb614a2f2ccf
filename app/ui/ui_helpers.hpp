#pragma once
// Small builders shared by the main window's regions and panels.
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>

namespace q58::app::ui {

// A region of the main window: a frame with rounded corners (radius 10), its own background
// (the theme's frame colour when empty) and, when asked, a one-pixel grey20 border.
QFrame* region_frame(QWidget* parent, const QString& object_name, const QString& background = {}, bool border = false);

// Where a child window of `child` size goes: centred over the main window's rectangle, then
// moved as little as needed to lie inside the screen's available area (its top left corner
// in the area when the window is larger than it).
QPoint child_window_position(const QRect& main, const QSize& child, const QRect& available);

// Puts a child window over the main window: first made to fit the main window's screen, title
// bar included (from then on kept so), then centred over the main window inside the screen.
// Returns the area asked for, frame included (the frame as known when asked).
QRect place_child_window(const QWidget& main, QWidget& child);

// A button of the given colour (a colour name or "#rrggbb"), the same when hovered unless a
// hover colour is given; text colour unchanged unless given.
void set_button_color(QPushButton* button, const QString& color, const QString& hover = {},
                      const QString& text_color = {});

QPushButton* make_button(const QString& text, QWidget* parent);
QLabel* make_label(const QString& text, QWidget* parent, int point_size = 12, bool bold = false);

// A modal file dialog for saving (any file name) or opening (an existing file), started in the
// remembered dialog folder. `filter` holds name filters separated by ";;"; `suffix` is added to a
// name typed without one. Returns the chosen file, whose folder is remembered for the next dialog,
// or an empty string when cancelled.
QString ask_file_name(QWidget* parent, bool save, const QString& caption, const QString& filter, const QString& suffix);

}  // namespace q58::app::ui
