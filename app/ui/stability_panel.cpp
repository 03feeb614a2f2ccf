/*
 * Builds the two widget sets of the stability-in-time run: the Custom-mode sub-panel, with its
 * three entries and three buttons, and the chart overlay, with its title, quantity combo, figure,
 * statistics labels and information box. Both constructors only create and lay out widgets and
 * expose them through public pointers, which other code connects and fills. The overlay starts
 * hidden. After construction, its captions and information lines change only through set_captions
 * and add_info.
 */
#include "app/ui/stability_panel.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTransform>
#include <QVBoxLayout>

#include "app/ui/installation_images.hpp"
#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

namespace {

// An arrow button made from the one left-arrow picture; `turned` rotates the picture by 180
// degrees so it points right. When the picture cannot be loaded (a null pixmap), the button shows
// a text arrow instead, "<" or ">", so it still shows its direction without the installation
// images.
QPushButton* arrow_button(QWidget* parent, InstallationImages& images, bool turned) {
    auto* b = new QPushButton(parent);
    b->setFixedSize(35, 30);
    QPixmap arrow = images.pixmap(QStringLiteral("left-arrow.png"), 25, 25);
    if (arrow.isNull()) {
        b->setText(turned ? QStringLiteral(">") : QStringLiteral("<"));
    } else {
        if (turned) arrow = arrow.transformed(QTransform().rotate(180));
        b->setIcon(arrow);
        b->setIconSize(QSize(25, 25));
    }
    return b;
}

}  // namespace

// From top to bottom: the header bar with the show-chart arrow, the entry grid, then the three
// buttons. The trailing stretch keeps all of them packed at the top of the frame.
StabilityPanel::StabilityPanel(QWidget* parent, InstallationImages& images) : QFrame(parent) {
    setObjectName(QStringLiteral("frame_measurement_stability"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(8);

    auto* header = region_frame(this, QStringLiteral("stability_header"), QStringLiteral("grey30"));
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(6, 2, 6, 2);
    // The stretch before the button pushes the arrow to the right end of the header.
    header_row->addStretch(1);
    button_show_chart = arrow_button(header, images, true);
    header_row->addWidget(button_show_chart);
    column->addWidget(header);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // Each entry is a caption label in column 0 and a 70-pixel line edit in column 1 of the same
    // row, filled with its default text. The edit is returned so the caller can keep it in the
    // public field.
    auto entry = [&](int row, const char* caption, const char* value) {
        grid->addWidget(make_label(QString::fromUtf8(caption), this, 11), row, 0);
        auto* e = new QLineEdit(QString::fromUtf8(value), this);
        e->setFixedWidth(70);
        grid->addWidget(e, row, 1);
        return e;
    };
    entry_step_t = entry(0, "\u27a4  Step t [min]: ", "0.5");
    entry_duration_t = entry(1, "\u27a4  Duration [min]: ", "10");
    entry_n_average = entry(2, "\u27a4  Measure Averaging of: ", "1");
    column->addLayout(grid);

    button_start = make_button(QStringLiteral("START"), this);
    button_save_csv = make_button(QStringLiteral("Save as CSV"), this);
    button_save_png = make_button(QStringLiteral("Save as PNG"), this);
    // The three buttons share the grey30 colour and are stacked in this order under the grid.
    for (auto* b : {button_start, button_save_csv, button_save_png}) {
        set_button_color(b, "grey30");
        column->addWidget(b);
    }
    column->addStretch(1);
}

StabilityChartOverlay::StabilityChartOverlay(QWidget* parent, InstallationImages& images,
                                             const QColor& axis_label_color)
    : QFrame(parent) {
    setObjectName(QStringLiteral("frame_measure_3"));
    // The object-name selector confines the rounded dark background to this frame, so child
    // widgets do not pick up the frame rule.
    setStyleSheet(QStringLiteral("QFrame#frame_measure_3 { background-color: %1; border-radius: 10px; }")
                      .arg(fui::dark::frame.name()));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(6);

    // Row 0 holds the back arrow (pointing left), the centred title and the quantity combo.
    button_back = arrow_button(this, images, false);
    grid->addWidget(button_back, 0, 0, Qt::AlignLeft);
    QLabel* title = make_label(QStringLiteral("Lighting stability in relation to time"), this, 14, true);
    title->setAlignment(Qt::AlignCenter);
    grid->addWidget(title, 0, 1);
    combo_data = new QComboBox(this);
    // The first item is a placeholder prompt, not one of the four quantities.
    combo_data->addItems({"-Data to draw-", "E", "x", "y", "CCT"});
    grid->addWidget(combo_data, 0, 2);

    fig = new fui::Figure(6, 4, 100, this);
    fig->setMinimumSize(200, 150);
    fig->set_face_color(fui::dark::frame);
    fig->set_axes_face_color(QColor("#0c0c0c"));
    fig->set_frame_color(QColor("#ABABAB"));
    fig->set_tight_layout(true);
    QCPAxis* x = fig->axes()->axis(QCPAxis::atBottom);
    QCPAxis* y = fig->axes()->axis(QCPAxis::atLeft);
    x->setLabel(QStringLiteral("Time [min]"));
    y->setLabel(QStringLiteral("Lighting Intensity E [lx]"));
    for (QCPAxis* a : {x, y}) {
        a->setLabelColor(axis_label_color);
        a->grid()->setVisible(true);
        a->grid()->setSubGridVisible(true);
        a->grid()->setPen(QPen(QColor(0x55, 0x55, 0x55), 0.8));
        a->grid()->setSubGridPen(QPen(QColor(0x33, 0x33, 0x33), 0.5, Qt::DotLine));
    }
    // This x range holds only until something else sets the axes.
    x->setRange(-90, 90);
    // The figure spans columns 0 and 1 of row 1, under the back button and the title; column 2
    // holds the statistics.
    grid->addWidget(fig, 1, 0, 1, 2);

    auto* side = new QGridLayout;
    side->setSpacing(6);
    // Puts a caption label in column 0 and an empty bold value label in column 1. The caption
    // pointer is handed back through the reference so set_captions can retitle it later, and the
    // value label is returned.
    auto value = [&](int row, const char* caption, QLabel*& caption_label) {
        caption_label = make_label(QString::fromUtf8(caption), this, 11);
        side->addWidget(caption_label, row, 0);
        QLabel* v = make_label(QString(), this, 11, true);
        side->addWidget(v, row, 1);
        return v;
    };
    value_e_max = value(0, "\u27a4  E_max = ", caption_max);
    value_e_min = value(1, "\u27a4  E_min = ", caption_min);
    value_delta_e = value(2, "\u27a4  \u0394E = ", caption_delta);
    value_e_avg = value(3, "\u27a4 from last N=5 : E_avg = ", caption_avg);
    info_box = new QTextEdit(this);
    info_box->setReadOnly(true);
    info_box->setPlainText(QStringLiteral("INFORMATION:"));
    info_box->setStyleSheet(QStringLiteral("QTextEdit { background-color: #0d0d0d; color: white; }"));
    side->addWidget(info_box, 4, 0, 1, 2);
    // The information box takes all the height the four statistics rows leave.
    side->setRowStretch(4, 1);
    grid->addLayout(side, 1, 2);
    // Column 1 and row 1, where the figure sits, take all spare space when the overlay grows.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    hide();
}

void StabilityChartOverlay::set_captions(const QString& max, const QString& min, const QString& delta,
                                         const QString& avg) {
    caption_max->setText(max);
    caption_min->setText(min);
    caption_delta->setText(delta);
    caption_avg->setText(avg);
}

// Any style other than "important" or "ok" is shown in white, including "info" and unknown names.
// The text is HTML-escaped before it goes into the coloured span, so characters like "<" in a
// message show literally. Each call appends a new paragraph.
void StabilityChartOverlay::add_info(const QString& text, const QString& style) {
    const QString color = style == "important" ? QStringLiteral("yellow")
                          : style == "ok"      ? QStringLiteral("green")
                                               : QStringLiteral("white");
    info_box->append(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color, text.toHtmlEscaped()));
}

}  // namespace q58::app::ui
