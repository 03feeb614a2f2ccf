/*
 * Builds the top menu strip: five buttons in one row, all given the same stretch. The Connect
 * button's text and colour are replaced later through show_connection.
 */
#include "app/ui/top_bar.hpp"

#include <QHBoxLayout>

#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

TopBar::TopBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FRAME_1"));
    setStyleSheet(
        QStringLiteral("QFrame#FRAME_1 { background-color: %1; border-radius: 10px; }").arg(fui::css_color("grey10")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    // Each button is 40 pixels high and fixed vertically, expanding horizontally with stretch 1,
    // so the five always share the width equally.
    auto add = [&](const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setFont(fui::ui_font("Roboto", 15));
        b->setFixedHeight(40);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(b, 1);
        return b;
    };
    button_file = add("File");
    button_measure = add("Measure");
    button_settings = add("Settings");
    button_custom = add("Custom");
    button_connect = add("Connect");
    // Only Connect gets an explicit starting colour, grey20; the other four keep the default look.
    set_button_color(button_connect, "grey20");
}

void TopBar::show_connection(const QString& text, const QString& color) {
    button_connect->setText(text);
    set_button_color(button_connect, color);
}

}  // namespace q58::app::ui
