/*
 * Builds the styled widgets and dialogs that the main window's regions share, and places child
 * windows over the main window. Region frames and button colours are set through style sheets
 * whose colours pass through the theme's `css_color`, and labels and buttons use the Roboto UI
 * font. `place_child_window` first makes the child fit its screen, then measures the window frame
 * and hands the outer size to `child_window_position`, so the centring counts the title bar.
 * `ask_file_name` opens in the remembered folder and records the chosen file through
 * `remember_chosen_file`.
 */
#include "app/ui/ui_helpers.hpp"

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <algorithm>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/dialog_folder.hpp"
#include "foundations/ui/screen_fit.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

QFrame* region_frame(QWidget* parent, const QString& object_name, const QString& background, bool border) {
    auto* f = new QFrame(parent);
    f->setObjectName(object_name);
    // An empty background falls back to the theme's frame colour; any given colour is passed
    // through `css_color`.
    const QString bg = background.isEmpty() ? fui::dark::frame.name() : fui::css_color(background);
    const QString edge = border ? QStringLiteral("1px solid %1").arg(fui::css_color("grey20")) : QStringLiteral("none");
    // The selector names this frame's object, so the radius and border stay off child widgets that
    // are also QFrames, such as labels.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 10px; border: %3; }")
                         .arg(object_name, bg, edge));
    return f;
}

void set_button_color(QPushButton* button, const QString& color, const QString& hover, const QString& text_color) {
    const QString c = fui::css_color(color);
    const QString h = hover.isEmpty() ? c : fui::css_color(hover);
    QString sheet =
        QStringLiteral("QPushButton { background-color: %1; %2} QPushButton:hover { background-color: %3; }")
            .arg(c, text_color.isEmpty() ? QString() : QStringLiteral("color: %1; ").arg(fui::css_color(text_color)),
                 h);
    // Setting a sheet re-polishes the button even when it is the same: a new palette, and a new
    // picture of the button in the style's cache at each paint. The housekeeping sets the
    // connection colours every second.
    if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
}

QPushButton* make_button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(fui::ui_font("Roboto", 12));
    b->setMinimumHeight(32);
    return b;
}

QLabel* make_label(const QString& text, QWidget* parent, int point_size, bool bold) {
    auto* l = new QLabel(text, parent);
    l->setFont(fui::ui_font("Roboto", point_size, false, bold));
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

QPoint child_window_position(const QRect& main, const QSize& child, const QRect& available) {
    // Centred over the main window: with main at x=100 and width 800, a child 400 wide gets x =
    // 100 + 400/2 = 300.
    int x = main.x() + (main.width() - child.width()) / 2;
    int y = main.y() + (main.height() - child.height()) / 2;
    if (available.isValid()) {
        // QRect's right and bottom are inclusive, hence the +1. For an area spanning 0..1919 and a
        // child 400 wide, x=1700 becomes min(1700, 1520) = 1520. When the child is wider than the
        // area, the outer max wins and puts the left edge at the area's left.
        x = std::max(available.left(), std::min(x, available.right() + 1 - child.width()));
        y = std::max(available.top(), std::min(y, available.bottom() + 1 - child.height()));
    }
    return {x, y};
}

QRect place_child_window(const QWidget& main, QWidget& child) {
    // Comes first so the size measured below is the size after fitting to the screen.
    fui::keep_on_screen(child);
    // Falls back to the primary screen; with no screen at all the empty rect is invalid and the
    // position is not clamped.
    QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QMargins frame = fui::window_frame(child);
    const QSize outer = child.size().grownBy(frame);
    const QPoint corner = child_window_position(main.geometry(), outer, available);
    fui::move_frame_to(child, corner, frame);
    return {corner, outer};
}

QString ask_file_name(QWidget* parent, bool save, const QString& caption, const QString& filter,
                      const QString& suffix) {
    QFileDialog dialog(parent, caption, fui::dialog_folder());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog takes a list of filters, so the ";;"-joined string is split.
    if (!filter.isEmpty()) dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    // A cancelled dialog or an empty selection both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return fui::remember_chosen_file(dialog.selectedFiles().constFirst());
}

}  // namespace q58::app::ui
