#include "visualiser/ui/spot_tab.hpp"

#include <QGridLayout>
#include <QLabel>

#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

SpotTab::SpotTab(app_raprot& app, QFrame* frame) : QObject(frame), parameter_plot_plama(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    cheklist_plot = new QComboBox(frame);
    cheklist_plot->addItems({"Type of plot", "3D Surface", "izolinie", "izolinie_wypelnione", "Spot grey", "Spot jet"});
    cheklist_plot->setFixedHeight(35);
    cheklist_data_plot = new QComboBox(frame);
    cheklist_data_plot->addItems({"Type of data", "Y", "x", "y", "CCT"});
    cheklist_data_plot->setFixedHeight(35);
    auto* left = new QWidget(frame);
    auto* left_row = new QHBoxLayout(left);
    left_row->setContentsMargins(10, 0, 0, 0);
    left_row->addWidget(cheklist_plot);
    grid->addWidget(left, 0, 0);
    grid->addWidget(cheklist_data_plot, 0, 1);

    const raport_generator& plane = app.plane_calculation;
    auto label = [&](const QString& text, int column, Qt::Alignment align) {
        auto* l = new QLabel(text, frame);
        l->setMinimumWidth(50);
        l->setAlignment(align | Qt::AlignVCenter);
        grid->addWidget(l, 0, column, align);
        return l;
    };
    label(QStringLiteral("W [m]:"), 2, Qt::AlignRight);
    entry_W_plane = make_value_entry(frame, entry_value_text(plane.plane_W));
    grid->addWidget(entry_W_plane, 0, 3);
    label(QStringLiteral("H [m]:"), 4, Qt::AlignRight);
    entry_H_plane = make_value_entry(frame, entry_value_text(plane.plane_H));
    grid->addWidget(entry_H_plane, 0, 5);
    // The Z label and entry share column 6, the entry 50 px from the cell's left edge.
    auto* z_cell = new QWidget(frame);
    auto* z_row = new QHBoxLayout(z_cell);
    z_row->setContentsMargins(0, 0, 0, 0);
    z_row->setSpacing(0);
    auto* z_label = new QLabel(QStringLiteral("Z [m]:"), z_cell);
    z_label->setFixedWidth(50);
    z_row->addWidget(z_label);
    entry_Z_plane = make_value_entry(z_cell, entry_value_text(plane.plane_distance));
    z_row->addWidget(entry_Z_plane);
    z_row->addStretch(1);
    grid->addWidget(z_cell, 0, 6);

    fig_2 = make_dark_chart(6.0, 6.2).release();
    place_chart(grid, fig_2);

    connect(cheklist_plot, &QComboBox::currentIndexChanged, this, [this] { change_plot_kind(); });
    connect(cheklist_data_plot, &QComboBox::currentIndexChanged, this, [this] { change_plot_data(); });
    connect(entry_W_plane, &QLineEdit::returnPressed, this, [this] { change_W_plane(); });
    connect(entry_H_plane, &QLineEdit::returnPressed, this, [this] { change_H_plane(); });
    connect(entry_Z_plane, &QLineEdit::returnPressed, this, [this] { change_Z_plane(); });
}

// The illuminance on the plane is drawn here once the plane model computes it; until then the
// chart stays empty and the entries keep their values.
void SpotTab::update_plot() {}
void SpotTab::change_plot_kind() {}
void SpotTab::change_plot_data() {}
void SpotTab::change_W_plane() {}
void SpotTab::change_H_plane() {}
void SpotTab::change_Z_plane() {}

}  // namespace q58::visualiser::ui
