/*
 * Builds the shared widgets of the visualiser's window and tabs from Qt style sheets and chart
 * figures. Buttons keep their fill both in their style sheet and in a "fill" property, so
 * set_icon_button_fill can swap the colour later. Charts are made by make_dark_chart or
 * make_polar_frame and set on a bordered canvas by place_chart. Later they are emptied, redrawn,
 * swapped in place with replace_chart or covered by a centred message.
 */
#include "visualiser/ui/visualiser_widgets.hpp"

#include <spdlog/spdlog.h>

#include <QGridLayout>
#include <QImage>
#include <QPixmap>
#include <QTransform>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

QFrame* rounded_frame(QWidget* parent, const QString& color, int radius, const QString& object_name, int border_px,
                      const QString& border_color) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(object_name);
    // The `#name` selector limits the rule to this frame, so child widgets keep their own
    // backgrounds. The closing brace is added only after the optional border is appended.
    QString style = QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px;")
                        .arg(object_name, fui::css_color(color))
                        .arg(radius);
    // A border width of 0 or less leaves the border rule out entirely, and `border_color` is then
    // ignored.
    if (border_px > 0)
        style += QStringLiteral(" border: %1px solid %2;").arg(border_px).arg(fui::css_color(border_color));
    frame->setStyleSheet(style + " }");
    return frame;
}

namespace {
// Normal and hover share one colour so the button does not light up under the pointer; only the
// pressed state darkens to grey40.
QString fill_style(const QString& fill) {
    const QString c = fui::css_color(fill);
    return QStringLiteral(
               "QPushButton { background-color: %1; } QPushButton:hover { "
               "background-color: %1; } QPushButton:pressed { background-color: %2; }")
        .arg(c, fui::css_color("grey40"));
}
// Starts with a blank because it is appended to an existing style sheet.
const QString kIconButtonStyle = QStringLiteral(" QPushButton { border-radius: 5px; padding: 0px; }");
}  // namespace

QPushButton* make_button(QWidget* parent, const QString& text, const QString& fill, int height) {
    auto* button = new QPushButton(text, parent);
    if (height > 0) button->setFixedHeight(height);
    if (!fill.isEmpty()) button->setStyleSheet(fill_style(fill));
    // The property is set even for an empty fill, so readers of "fill" see "" for theme-coloured
    // buttons.
    button->setProperty("fill", fill);
    return button;
}

QPushButton* make_icon_button(QWidget* parent, const QIcon& icon, const QString& fill) {
    // Goes through make_button so an icon button gets the same fill rules and "fill" property as a
    // text button.
    auto* button = make_button(parent, QString(), fill, 40);
    button->setFixedWidth(40);
    button->setIcon(icon);
    button->setIconSize(QSize(35, 35));
    // Appended rather than replacing the sheet so the fill rules set by make_button stay in force.
    button->setStyleSheet(button->styleSheet() + kIconButtonStyle);
    return button;
}

void set_icon_button_fill(QPushButton* button, const QString& fill) {
    // Rebuilds the whole style sheet, so any other rule added to the button after creation is
    // dropped here.
    button->setStyleSheet(fill_style(fill) + kIconButtonStyle);
    button->setProperty("fill", fill);
}

QIcon load_icon(const std::filesystem::path& images_dir, const QString& name, int quarter_turns_ccw) {
    const QString path = QString::fromStdString((images_dir / name.toStdString()).string());
    QImage image(path);
    if (image.isNull()) {
        spdlog::warn("visualiser icon {} cannot be read", path.toStdString());
        return QIcon();
    }
    // Scaling ignores the aspect ratio, so a non-square picture is stretched to fill the 35 × 35
    // square.
    image =
        image.convertToFormat(QImage::Format_RGBA8888).scaled(35, 35, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Qt's y axis points down, so a negative angle turns the picture anticlockwise on screen; one
    // quarter turn gives −90°.
    if (quarter_turns_ccw != 0) image = image.transformed(QTransform().rotate(-90.0 * quarter_turns_ccw));
    return QIcon(QPixmap::fromImage(image));
}

QLineEdit* make_value_entry(QWidget* parent, const QString& text) {
    auto* entry = new QLineEdit(text, parent);
    entry->setFixedSize(40, 35);
    entry->setStyleSheet(
        QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 4px; }").arg(fui::css_color("grey30")));
    return entry;
}

QString entry_value_text(double value) {
    // NaN and infinities fail the first test and fall through to repr. The 1e15 bound keeps the
    // cast well inside the range of long long. Example: 4.0 gives "4", and 1.5 fails the trunc
    // test.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    // Non-whole values and values at or beyond 1e15 use the shortest round-trip form, e.g. 1.5
    // gives "1.5".
    return QString::fromStdString(q58::foundations::repr(value));
}

std::unique_ptr<fui::Figure> make_dark_chart(double width_in, double height_in, double dpi) {
    auto fig = std::make_unique<fui::Figure>(width_in, height_in, dpi);
    QColor face(kChartBackground);
    // Only the face is slightly transparent; the axes area below uses the opaque background.
    face.setAlphaF(0.95f);
    fig->set_face_color(face);
    fig->set_axes_face_color(QColor(kChartBackground));
    // The bottom and left axes carry the labels and grid. Tick marks are zero length on both
    // sides, so only the grid lines mark positions.
    for (QCPAxis* axis : {fig->xAxis, fig->yAxis}) {
        axis->setBasePen(fig->pen(QColor(kChartBackground), 0.25));
        axis->setTickLength(0, 0);
        axis->setSubTickLength(0, 0);
        axis->setTickLabelColor(Qt::white);
        axis->setTickLabelFont(fig->font(7));
        axis->grid()->setVisible(true);
        axis->grid()->setPen(fig->pen(QColor("grey"), 0.75));
        axis->grid()->setSubGridVisible(true);
        axis->grid()->setSubGridPen(fig->pen(QColor("grey"), 0.5, Qt::DotLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    // The top and right axes are shown only to close the frame, with no ticks.
    for (QCPAxis* axis : {fig->xAxis2, fig->yAxis2}) {
        axis->setVisible(true);
        axis->setBasePen(fig->pen(QColor(kChartBackground), 0.25));
        axis->setTicks(false);
    }
    fig->xAxis->setRange(-90, 90);
    fig->yAxis->setRange(0, 1);
    // Ignored size policies let the layout shrink the figure freely instead of honouring its size
    // in inches.
    fig->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return fig;
}

std::unique_ptr<fui::Figure> make_polar_frame() {
    auto fig = std::make_unique<fui::Figure>(6, 6, 300);
    fig->set_face_color(Qt::white);
    fig->set_axes_face_color(Qt::white);
    // Every axis of the axes rectangle gets the same black frame and grid.
    for (QCPAxis* axis : fig->axes()->axes()) {
        axis->setBasePen(fig->pen(Qt::black, 0.25));
        axis->setTickLabels(false);  // the polar picture brings its own angle labels
        axis->grid()->setVisible(true);
        axis->grid()->setPen(fig->pen(QColor(176, 176, 176), 0.8));
        axis->grid()->setSubGridVisible(true);
        axis->grid()->setSubGridPen(fig->pen(QColor("grey"), 0.5, Qt::DotLine));
    }
    fig->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return fig;
}

void place_chart(QGridLayout* grid, fui::Figure* figure, int row, int column, int column_span) {
    // The canvas is parented to the widget that owns the grid, and the figure is reparented onto
    // the canvas, so Qt deletes both with that widget.
    auto* canvas = new QFrame(grid->parentWidget());
    canvas->setObjectName("chart_canvas");
    canvas->setStyleSheet(QStringLiteral("QFrame#chart_canvas { background-color: %1; border: 2px solid %2; }")
                              .arg(kChartBackground, fui::css_color("grey")));
    canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* inner = new QGridLayout(canvas);
    // The 2 px inner margin matches the 2 px border, so the figure does not paint over the ring.
    inner->setContentsMargins(2, 2, 2, 2);
    figure->setParent(canvas);
    inner->addWidget(figure, 0, 0);
    grid->addWidget(canvas, row, column, 1, column_span);
}

QGridLayout* make_content_grid(QWidget* frame) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(3, 3, 3, 3);
    // Row 1 is where place_chart puts the chart by default, so the chart takes the spare height.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(6, 1);
    return grid;
}

void refit_figure(fui::Figure* figure) {
    if (figure) figure->redraw();
}

void clear_figure(fui::Figure& fig) {
    fig.clearPlottables();
    fig.clearItems();
    if (fig.legend) fig.legend->clearItems();
}

void draw_now(fui::Figure& fig) { fig.redraw(true); }

// Takes ownership from `next`; from here the figure is owned through Qt parenting, and `current`
// is only a raw pointer to it.
void replace_chart(fui::Figure*& current, std::unique_ptr<fui::Figure> next) {
    fui::Figure* fresh = next.release();
    // The old figure's parent is the canvas made by place_chart, whose layout holds the figure.
    QWidget* canvas = current ? current->parentWidget() : nullptr;
    fresh->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (canvas && canvas->layout()) {
        fresh->setParent(canvas);
        // replaceWidget returns the layout item that wrapped the old figure, and only that wrapper
        // is deleted here. The old widget itself is left for the deleteLater below.
        delete canvas->layout()->replaceWidget(current, fresh);
        fresh->show();
    }
    // deleteLater waits for the event loop, so events already queued for the old figure are
    // handled before it goes.
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = fresh;
}

void show_chart_message(fui::Figure& fig, const QString& text, const QColor& color) {
    // Clearing first means earlier curves and items never show through the message.
    clear_figure(fig);
    // The message stands for the whole chart: no empty legend box of the chart before it.
    if (fig.legend) fig.legend->setVisible(false);
    // Axes coordinates (0.5, 0.5) put the text in the centre of the plot area, whatever the data
    // ranges are.
    fig.add_text(0.5, 0.5, text, 8, Qt::AlignCenter, color, fui::Coords::axes);
    draw_now(fig);
}

}  // namespace q58::visualiser::ui
