/*
 * Builds the Spot tab's controls over the window's shared plane calculation and keeps its chart in
 * step with them. The constructor lays out the two combo boxes, the W, H and Z entries seeded from
 * the plane's held values, and a dark empty chart, then wires each control to a handler. The combo
 * handlers write their current text into the plane's chart kind or data field and redraw. The
 * entries go through apply_entry, which checks the text, stores it, recalculates the grid and
 * redraws. update_plot always ends with a chart in fig_2's place: either a drawing of the plane or
 * a chart carrying a message.
 */
#include "visualiser/ui/spot_tab.hpp"

#include <QGridLayout>
#include <QLabel>

#include <spdlog/spdlog.h>

#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/scattered_grid.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/plane_charts.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

// The tab is a child QObject of its frame, so it is destroyed with the frame; parameter_plot_plama
// is the frame itself.
SpotTab::SpotTab(app_raprot& app, QFrame* frame) : QObject(frame), parameter_plot_plama(frame), app_(app) {
    QGridLayout* grid = make_content_grid(frame);
    cheklist_plot = new QComboBox(frame);
    // The first item of each box is a prompt, but selecting it still runs the handler, which
    // stores the prompt text like any other choice.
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

    // The plane is read here only to seed the three entries; the label helper captures grid and
    // frame by reference and is used only inside this constructor.
    const raport_generator& plane = app.plane_calculation;
    auto label = [&](const QString& text, int column, Qt::Alignment align) {
        auto* l = new QLabel(text, frame);
        l->setMinimumWidth(50);
        l->setAlignment(align | Qt::AlignVCenter);
        grid->addWidget(l, 0, column, align);
        return l;
    };
    label(QStringLiteral("W [m]:"), 2, Qt::AlignRight);
    // plane_value_text takes both the value and its "entered" flag, so an entry's starting text
    // depends on whether the value was typed in before.
    entry_W_plane = make_value_entry(frame, QString::fromStdString(raport_generator::plane_value_text(plane.plane_W, plane.plane_W_entered)));
    grid->addWidget(entry_W_plane, 0, 3);
    label(QStringLiteral("H [m]:"), 4, Qt::AlignRight);
    entry_H_plane = make_value_entry(frame, QString::fromStdString(raport_generator::plane_value_text(plane.plane_H, plane.plane_H_entered)));
    grid->addWidget(entry_H_plane, 0, 5);
    // The Z label and entry share column 6, the entry 50 px from the cell's left edge.
    auto* z_cell = new QWidget(frame);
    auto* z_row = new QHBoxLayout(z_cell);
    z_row->setContentsMargins(0, 0, 0, 0);
    z_row->setSpacing(0);
    auto* z_label = new QLabel(QStringLiteral("Z [m]:"), z_cell);
    z_label->setFixedWidth(50);
    z_row->addWidget(z_label);
    entry_Z_plane = make_value_entry(z_cell, QString::fromStdString(raport_generator::plane_value_text(plane.plane_distance, plane.plane_distance_entered)));
    z_row->addWidget(entry_Z_plane);
    z_row->addStretch(1);
    grid->addWidget(z_cell, 0, 6);

    // fig_2 keeps only a raw pointer to this first chart, and update_plot later hands that pointer
    // to replace_chart with each new figure.
    fig_2 = make_dark_chart(6.0, 6.2).release();
    place_chart(grid, fig_2);

    // The combo boxes react to every index change, while the entries react only to Return, so
    // typing alone changes nothing in the plane.
    connect(cheklist_plot, &QComboBox::currentIndexChanged, this, [this] { change_plot_kind(); });
    connect(cheklist_data_plot, &QComboBox::currentIndexChanged, this, [this] { change_plot_data(); });
    connect(entry_W_plane, &QLineEdit::returnPressed, this, [this] { change_W_plane(); });
    connect(entry_H_plane, &QLineEdit::returnPressed, this, [this] { change_H_plane(); });
    connect(entry_Z_plane, &QLineEdit::returnPressed, this, [this] { change_Z_plane(); });
}

void SpotTab::update_plot() {
    raport_generator& plane = app_.plane_calculation;
    // Direct illuminance is recomputed on every redraw, before the drawability check.
    plane.caculate_E_bezposrednie();
    std::unique_ptr<fui::Figure> next;
    // A plane that is not drawable and a triangulation failure both leave next empty, so both end
    // in the message chart below.
    if (plane_drawable(plane)) {
        const std::string& kind = plane.typ_wykresu;
        try {
            // The kind is chosen by substring: any text without "Spot", including the prompt and
            // both izolinie kinds, goes to rysuj_wykres. "Spot jet" uses the "jet" map, and "Spot
            // grey" (no "jet") uses "gray".
            if (kind.find("Spot") == std::string::npos)
                next = rysuj_wykres(plane, QStringLiteral("black")).figure;
            else
                next = rysuj_wykres_typ_wykresu(plane, "Spot", plane.dane_wykresu, QStringLiteral("black"),
                                                kind.find("jet") != std::string::npos ? "jet" : "gray")
                           .figure;
        } catch (const fnd::TriangulationError& e) {
            // The failure is only logged and not rethrown, so the tab keeps working with the
            // message chart.
            spdlog::warn("the plane cannot be drawn: {}", e.what());
        }
    }
    if (!next) {
        next = make_dark_chart(6.0, 6.2);
        show_chart_message(*next, QStringLiteral("The plane is too small to draw: W and H need at least\n"
                                                 "two cells of %1 m each.")
                                      .arg(QString::fromStdString(fnd::repr(plane.krok_siatki))));
    }
    replace_chart(fig_2, std::move(next));
}

void SpotTab::change_plot_kind() {
    app_.plane_calculation.typ_wykresu = cheklist_plot->currentText().toStdString();
    update_plot();
}

void SpotTab::change_plot_data() {
    app_.plane_calculation.dane_wykresu = cheklist_data_plot->currentText().toStdString();
    update_plot();
}

// Both references pick the same member of the W, H, Z trio from `which`, so all three entries
// share one path; any value other than W or H means Z.
void SpotTab::apply_entry(QLineEdit* entry, PlaneEntry which) {
    raport_generator& plane = app_.plane_calculation;
    double& field = which == PlaneEntry::W ? plane.plane_W : which == PlaneEntry::H ? plane.plane_H : plane.plane_distance;
    bool& entered = which == PlaneEntry::W   ? plane.plane_W_entered
                    : which == PlaneEntry::H ? plane.plane_H_entered
                                             : plane.plane_distance_entered;
    const auto value = plane_entry_value(entry->text().toStdString(), which);
    // On a refused value the plane is left untouched, nothing is redrawn and the keyboard stays
    // open; only the entry's text goes back to the held value.
    if (!value) {
        entry->setText(QString::fromStdString(raport_generator::plane_value_text(field, entered)));
        return;
    }
    field = *value;
    // Marking the value as entered changes how plane_value_text shows it from now on.
    entered = true;
    // The grid is recalculated before the redraw, so update_plot works on a grid sized to the new
    // W, H or Z.
    plane.reclculate_wsp_siatki();
    update_plot();
    // The on-screen keyboard, if one is open, receives the accepted text and closes; refused
    // values never reach this point.
    if (app_.keyboard) {
        app_.keyboard->last_value = entry->text();
        app_.keyboard->close();
    }
}

void SpotTab::change_W_plane() { apply_entry(entry_W_plane, PlaneEntry::W); }
void SpotTab::change_H_plane() { apply_entry(entry_H_plane, PlaneEntry::H); }
void SpotTab::change_Z_plane() { apply_entry(entry_Z_plane, PlaneEntry::Z); }

}  // namespace q58::visualiser::ui
