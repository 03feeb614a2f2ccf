#include "visualiser/ui/divergence_tab.hpp"

#include <spdlog/spdlog.h>

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

namespace {

// The text broken at the blank nearest its middle.
std::string two_lines(const std::string& text) {
    const std::size_t middle = text.size() / 2;
    const std::size_t before = text.rfind(' ', middle), after = text.find(' ', middle);
    std::size_t at = before;
    if (at == std::string::npos || (after != std::string::npos && after - middle < middle - before)) at = after;
    if (at == std::string::npos) return text;
    return text.substr(0, at) + "\n" + text.substr(at + 1);
}

}  // namespace

std::unique_ptr<fui::Figure> plot_cone_image_gui(const std::vector<double>& distances,
                                                 const std::vector<double>& diameters,
                                                 const std::vector<std::string>& labels, double y_limit,
                                                 std::optional<double> caption_angle,
                                                 const std::string& no_angle_reason) {
    auto fig = std::make_unique<fui::Figure>(10, 5, 100);
    fig->set_face_color(Qt::white);
    fig->set_axes_face_color(Qt::white);
    fig->set_tight_layout();
    const std::size_t n = std::min(distances.size(), diameters.size());
    const std::vector<double> d(distances.begin(), distances.begin() + long(n));
    const double Y = y_limit;

    std::vector<double> upper, lower;
    for (std::size_t i = 0; i < n; ++i) {
        upper.push_back(diameters[i] / 2);
        lower.push_back(-diameters[i] / 2);
    }
    QColor gold("gold");
    gold.setAlphaF(0.9f);
    if (caption_angle) fig->add_fill_between(d, lower, upper, gold);
    QColor dash(Qt::black);
    dash.setAlphaF(0.6f);
    // A diameter whose label would not stand inside the axes has none: above the axes it would
    // cover the caption. The labels at the axes' first and last distance start and end there,
    // centred on the edge they would stand half outside.
    const auto [first_d, last_d] = std::minmax_element(d.begin(), d.end());
    if (caption_angle)
        for (std::size_t i = 0; i < n; ++i) {
            const double h = diameters[i];
            fig->add_line(d[i], -h / 2, d[i], h / 2, fig->pen(dash, 1, Qt::DashLine));
            if (1.05 * (h / 2) > 0.9 * Y) continue;
            const Qt::Alignment across = d[i] <= *first_d ? Qt::AlignLeft
                                         : d[i] >= *last_d ? Qt::AlignRight
                                                           : Qt::AlignHCenter;
            fig->add_text(d[i], 1.05 * (h / 2), QString::fromStdString(fnd::fixed_text(h, 2)) + " m", 10,
                          across | Qt::AlignBottom);
        }
    const QString caption = caption_angle
                                ? QStringLiteral("Field Angle: %1 \u00B0").arg(QString::fromStdString(fnd::repr(*caption_angle)))
                                : QStringLiteral("Field Angle: n/a");
    QCPItemText* caption_text = fig->add_text(1, 0.87 * Y, caption, 15, Qt::AlignLeft | Qt::AlignBottom);
    if (!caption_angle && !no_angle_reason.empty()) {
        // The reason hangs below the caption, on two lines so that it keeps inside a narrow chart.
        QCPItemText* reason = fig->add_text(0, 0, QString::fromStdString("(" + two_lines(no_angle_reason) + ")"), 10,
                                            Qt::AlignLeft | Qt::AlignTop);
        reason->setTextAlignment(Qt::AlignLeft);
        reason->position->setType(QCPItemPosition::ptAbsolute);
        reason->position->setParentAnchor(caption_text->bottomLeft);
        reason->position->setCoords(0, fig->px(2));
    }
    // Each illuminance label stands a little right of its distance; one that would run past the
    // last distance ends there instead. Every second label stands a row lower, hung below the
    // first one, so that neighbours never share a row: the last label, pulled left to end at the
    // last distance, ran into the one before it.
    const double last = n > 0 ? d.back() : 0.0;
    QCPItemText* upper_row = nullptr;
    for (std::size_t i = 1; i < labels.size() && i < n; ++i) {
        const double x = d[i] + 1.5 * last / 50;
        const bool at_end = i + 1 == n;
        QCPItemText* text = fig->add_text(at_end ? last : x, 0.1, QString::fromStdString(labels[i]), 10,
                                          (at_end ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop);
        if (i % 2 == 1) {
            if (!upper_row) upper_row = text;
        } else if (upper_row) {
            text->position->setTypeY(QCPItemPosition::ptAbsolute);
            text->position->setParentAnchorY(upper_row->bottom);
            text->position->setCoords(text->position->key(), fig->px(1));
        }
    }

    fig->xAxis->setLabel("Distance (m)");
    fig->yAxis->setLabel("Spot diameter (m)");
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        fig->style_axis(axis, 10, 3.5, false);
        axis->setLabelFont(fig->font(12));
    }
    if (n > 0) {
        const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
        fig->xAxis->setRange(*lo, *hi > *lo ? *hi : *lo + 1);
        fig->xAxis->setTicker(
            QSharedPointer<fui::FormattedTicker>::create([](double t) { return QString::number(t, 'g', 6); }, d));
    }
    fig->yAxis->setRange(-Y, Y);
    QColor grid(176, 176, 176);
    grid.setAlphaF(0.5f);
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        axis->grid()->setVisible(true);
        axis->grid()->setPen(fig->pen(grid, 0.8, Qt::DashLine));
    }
    fig->show_box();
    return fig;
}

DivergenceTab::DivergenceTab(app_raprot& app, QFrame* frame) : QObject(frame), parameter_plot_44(frame), app_(app) {
    grid_ = make_content_grid(frame);
    auto label = [&](const QString& text, int column) {
        auto* l = new QLabel(text, frame);
        l->setMinimumWidth(50);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid_->addWidget(l, 0, column, Qt::AlignRight);
        return l;
    };
    label(QStringLiteral("Max Diameter [m]:"), 0)->setContentsMargins(10, 0, 0, 0);
    entry_max_diameter = make_value_entry(frame, entry_value_text(app.max_diameter));
    grid_->addWidget(entry_max_diameter, 0, 1);
    label(QStringLiteral("Max Distance [m]:"), 2);
    entry_max_distance_diver = make_value_entry(frame, entry_value_text(app.max_distance_diver));
    grid_->addWidget(entry_max_distance_diver, 0, 3);

    auto fig = make_dark_chart(5.0, 6.2);
    fig_44 = fig.release();
    place_chart(grid_, fig_44);
    canvas_ = fig_44->parentWidget();

    connect(entry_max_diameter, &QLineEdit::returnPressed, this, [this] { change_max_diameter(); });
    connect(entry_max_distance_diver, &QLineEdit::returnPressed, this, [this] { change_max_distance_diver(); });
}

void DivergenceTab::updat_divegence_plot() {
    const raport_generator& d = app_.plane_calculation;
    if (!d.loaded()) throw DivergenceError("no distribution is loaded");
    field_angle = spread_angle(d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge, d.tablica_swiatlosci_unchnge,
                               kFieldFraction);
    const double i0 = d.tablica_swiatlosci_unchnge.front().empty() ? 0.0 : d.tablica_swiatlosci_unchnge.front().front();
    const ConeData cone = cone_data(field_angle.mean.value_or(0.0), app_.max_distance_diver, i0);
    std::string reason;
    if (!field_angle.mean) {
        reason = no_angle_text(field_angle.missing.value_or(NoSpread::no_edge), "field");
        spdlog::warn("the divergence of the loaded distribution is drawn without a cone: {}", reason);
    }
    auto fig = plot_cone_image_gui(cone.distances, cone.diameters, cone.labels, app_.max_diameter,
                                   field_angle.mean ? std::optional<double>(cone.caption_angle) : std::nullopt,
                                   reason);

    // The new figure takes the old one's place on the canvas.
    fig->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = canvas_->layout();
    fui::Figure* old = fig_44;
    fig_44 = fig.release();
    fig_44->setParent(canvas_);
    delete layout->replaceWidget(old, fig_44);  // the layout hands back the old figure's item
    old->deleteLater();
    fig_44->show();
    fig_44->redraw();
}

void DivergenceTab::change_setting(QLineEdit* entry, double& stored) {
    const QString text = entry->text();
    const auto value = fnd::parse_decimal(text.toStdString());
    if (!value || !std::isfinite(*value) || *value <= 0) {
        entry->setText(entry_value_text(stored));
        return;
    }
    stored = *value;
    try {
        updat_divegence_plot();
    } catch (const std::exception& e) {
        // The new value stays stored and shown; it is drawn with the next distribution.
        spdlog::info("the divergence is not drawn: {}", e.what());
        return;
    }
    // The keypad writes the value back only into the entry it serves.
    auto* pad = app_.keyboard;
    if (pad && pad->entry == entry) {
        pad->last_value = text;
        pad->close();
    } else if (pad) {
        pad->hide();
    }
}

void DivergenceTab::change_max_diameter() { change_setting(entry_max_diameter, app_.max_diameter); }

void DivergenceTab::change_max_distance_diver() { change_setting(entry_max_distance_diver, app_.max_distance_diver); }

}  // namespace q58::visualiser::ui
