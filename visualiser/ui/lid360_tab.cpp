#include "visualiser/ui/lid360_tab.hpp"

#include <QGridLayout>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/appearance.hpp"
#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

namespace {

QLabel* step_label(QWidget* parent, const QString& text, int height) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setMinimumHeight(height);
    label->setMaximumWidth(250);
    QFont f = fui::ui_font("Roboto", 12, false, true);
    label->setFont(f);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(fui::css_color("grey20")));
    return label;
}

QLineEdit* read_only_entry(QWidget* parent, int width, int height) {
    auto* entry = new QLineEdit(parent);
    entry->setReadOnly(true);
    if (width > 0) entry->setFixedWidth(width);
    entry->setFixedHeight(height);
    entry->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; }").arg(fui::css_color("grey30")));
    return entry;
}

}  // namespace

Lid360Tab::Lid360Tab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(3, 3, 3, 3);
    for (int c = 0; c <= 5; ++c) grid->setColumnStretch(c, 1);
    grid->setRowMinimumHeight(1, 120);
    grid->setRowStretch(2, 1);

    cheklist_C_all = new QComboBox(frame);
    cheklist_C_all->addItem(QStringLiteral("Select C plane"));
    cheklist_C_all->setFixedSize(150, 35);
    grid->addWidget(cheklist_C_all, 0, 0);
    connect(cheklist_C_all, &QComboBox::currentIndexChanged, this, [this] { change_C_all_to_draw(); });

    grid->addWidget(half_space_panel(frame,
                                     "\n1. Load the .ies file representing the measurement for the LOWER half-space "
                                     "of the luminaire.\n",
                                     180, entry_file_180, button_load_180),
                    1, 0, 1, 2);
    grid->addWidget(half_space_panel(frame,
                                     "\n2. Load the .ies file representing the measurement for the UPPER half-space "
                                     "of the luminaire.\n",
                                     360, entry_file_360, button_load_360),
                    1, 2, 1, 2);
    grid->addWidget(merge_panel(frame), 1, 4, 1, 2);

    for (auto [figure, column] :
         {std::pair{&fig_polar_180, 0}, std::pair{&fig_polar_360, 2}, std::pair{&fig_polar_all, 4}}) {
        *figure = make_polar_frame().release();
        place_chart(grid, *figure, 2, column, 2);
    }
}

QFrame* Lid360Tab::half_space_panel(QFrame* frame, const QString& text, int half_space, QLineEdit*& entry,
                                    QPushButton*& button) {
    QFrame* panel = rounded_frame(frame, "grey17", 0, QStringLiteral("half_space_%1").arg(half_space), 1, "grey50");
    auto* grid = new QGridLayout(panel);
    for (int c = 1; c <= 3; ++c) grid->setColumnStretch(c, 1);
    grid->addWidget(step_label(panel, text, 40), 0, 0, 1, 4);
    button = make_icon_button(panel, load_icon(app_.images_dir(), "icon_open_file.png"), {});
    grid->addWidget(button, 1, 0);
    entry = read_only_entry(panel, 0, 35);
    grid->addWidget(entry, 1, 1, 1, 3);
    if (half_space == 360)
        for (int r = 0; r <= 1; ++r) {
            grid->setRowStretch(r, 1);
            grid->setRowMinimumHeight(r, 50);
        }
    connect(button, &QPushButton::clicked, this, [this, half_space] { load_180_ies_file(half_space); });
    return panel;
}

QFrame* Lid360Tab::merge_panel(QFrame* frame) {
    QFrame* panel = rounded_frame(frame, "grey17", 0, "merge_panel", 1, "grey50");
    auto* grid = new QGridLayout(panel);
    for (int c = 1; c <= 3; ++c) grid->setColumnStretch(c, 1);
    grid->setRowStretch(0, 1);
    grid->addWidget(step_label(panel, QStringLiteral("\n3. Press the button to connect both LID.\n"), 60), 0, 0, 1, 6);
    const auto images = app_.images_dir();
    button_merge = make_icon_button(panel, load_icon(images, "merge.png", 1), {});
    button_scale_lid_all = make_icon_button(panel, load_icon(images, "resize.png"), "grey30");
    button_rotate_left = make_icon_button(panel, load_icon(images, "rotate-left.png"), "grey30");
    entry_krok = read_only_entry(panel, 40, 40);
    entry_krok->setText(QString::fromStdString(foundations::repr(app_.rotate_angle_lid_all)));
    button_rotate_right = make_icon_button(panel, load_icon(images, "rotate-right.png"), "grey30");
    button_save_lid_360 = make_icon_button(panel, load_icon(images, "save.png"), "grey30");
    int column = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{button_merge, button_scale_lid_all, button_rotate_left,
                                                      entry_krok, button_rotate_right, button_save_lid_360})
        grid->addWidget(w, 1, column++);
    connect(button_merge, &QPushButton::clicked, this, [this] { do_360_lid_form_two_spaes(); });
    connect(button_scale_lid_all, &QPushButton::clicked, this, [this] { scale_lid_360(button_scale_lid_all); });
    connect(button_rotate_left, &QPushButton::clicked, this, [this] { rotate_lid_360_left(); });
    connect(button_rotate_right, &QPushButton::clicked, this, [this] { rotate_lid_360_right(); });
    connect(button_save_lid_360, &QPushButton::clicked, this, [this] { save_lid_360(); });
    return panel;
}

// The half-space merge works through these; until it is built the controls change nothing.
void Lid360Tab::change_C_all_to_draw() {}
void Lid360Tab::load_180_ies_file(int) {}
void Lid360Tab::do_360_lid_form_two_spaes() {}
void Lid360Tab::scale_lid_360(QPushButton*) {}
void Lid360Tab::rotate_lid_360_left() {}
void Lid360Tab::rotate_lid_360_right() {}
void Lid360Tab::save_lid_360() {}

}  // namespace q58::visualiser::ui
