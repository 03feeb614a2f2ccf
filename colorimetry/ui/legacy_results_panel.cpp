/*
 * Builds the widget side of the results panel around a LegacyResultsModel: a black toolbar with
 * move and save buttons above a scrolling grid of one radio button and three value labels per
 * parameter. Grid row 0 holds the column titles and each parameter sits at row order + 1, so
 * regrid must run after any change of order; the constructor loads the layout and then calls it.
 * Clicking a radio selects that parameter in the model and recolours the rows, the move buttons
 * change the model's order and regrid, and update_labels fills one value column from a record.
 */
#include "colorimetry/ui/legacy_results_panel.hpp"

#include <spdlog/spdlog.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

namespace q58::colorimetry::ui {

namespace {

const QColor kIconGreen(0, 200, 0);

// Icons start as a 32 by 32 fully transparent canvas, so only the drawn strokes show on the black
// toolbar.
QImage blank_icon() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

void draw_lines(QImage& img, std::initializer_list<QLine> lines, int width) {
    // The painter ends when this function returns, so the strokes are in the image before the
    // caller uses it.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kIconGreen, width));
    for (const auto& l : lines) p.drawLine(l);
}

QFont title_font() {
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(17);
    f.setBold(true);
    return f;
}

}  // namespace

QImage Results::draw_move_up() {
    QImage img = blank_icon();
    // A vertical shaft with two strokes meeting at its top end forms an upward arrow;
    // draw_move_down mirrors it with the head at the bottom.
    draw_lines(img, {{17, 30, 17, 2}, {16, 2, 4, 16}, {16, 2, 28, 16}}, 4);
    return img;
}

QImage Results::draw_move_down() {
    QImage img = blank_icon();
    draw_lines(img, {{16, 30, 16, 2}, {16, 30, 4, 16}, {16, 30, 28, 16}}, 4);
    return img;
}

QImage Results::draw_save() {
    QImage img = blank_icon();
    draw_lines(img, {{16, 24, 16, 2}, {16, 24, 7, 14}, {16, 24, 25, 14}, {4, 30, 28, 30}, {4, 30, 4, 26},
                     {28, 30, 28, 26}},
               4);
    return img;
}

QImage Results::draw_save2() {
    QImage img = blank_icon();
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(kIconGreen);
    p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(2, 30), QPoint(30, 30), QPoint(30, 8), QPoint(24, 2)}));
    // The cut-outs replace pixels with full transparency.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setBrush(Qt::transparent);
    p.drawRect(QRect(QPoint(7, 4), QPoint(21, 12)));
    p.drawRect(QRect(QPoint(7, 16), QPoint(26, 28)));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(kIconGreen);
    p.drawRect(QRect(QPoint(17, 6), QPoint(19, 10)));
    p.setPen(QPen(kIconGreen, 2));
    p.drawLine(9, 20, 24, 20);
    p.drawLine(9, 24, 24, 24);
    return img;
}

QImage Results::fit_img(const QImage& image) {
    // 32 / 1.8 is 17.8, truncated to 17 pixels, the same side as the buttons' icon size.
    const int side = static_cast<int>(32 / 1.8);
    return image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Results::Results(QWidget* parent, QString config_path) : QWidget(parent), config_path_(std::move(config_path)) {
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setFixedHeight(30);
    toolbar->setAutoFillBackground(true);
    toolbar->setStyleSheet(QStringLiteral("background: black;"));
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(5, 0, 5, 0);
    tools->setSpacing(5);
    // Creates a flat 30 by 30 toolbar button wired to a parameterless member slot.
    auto tool = [&](const QImage& icon, void (Results::*slot)()) {
        auto* b = new QPushButton(toolbar);
        b->setFixedSize(30, 30);
        b->setIcon(QIcon(QPixmap::fromImage(fit_img(icon))));
        b->setIconSize(QSize(17, 17));
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, slot);
        tools->addWidget(b);
    };
    tool(draw_move_up(), &Results::move_up);
    tool(draw_move_down(), &Results::move_down);
    // save is wired through a lambda because its default bool parameter makes &Results::save a
    // pointer to a one-argument member, which the tool helper does not accept.
    auto* save_button = new QPushButton(toolbar);
    save_button->setFixedSize(30, 30);
    save_button->setIcon(QIcon(QPixmap::fromImage(fit_img(draw_save2()))));
    save_button->setIconSize(QSize(17, 17));
    save_button->setFlat(true);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    tools->addWidget(save_button);
    tools->addStretch(1);
    outer->addWidget(toolbar, 0, 0);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(800);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: black; border: none; }"));
    auto* rows = new QWidget;
    rows->setStyleSheet(QStringLiteral("background: black;"));
    grid_ = new QGridLayout(rows);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(0);
    grid_->setVerticalSpacing(2);  // one pixel above and below every cell
    // Each column is titled with the first four letters of its role, in capitals.
    const char* roles[] = {"target", "follower", "spectrum"};
    const char* fills[] = {"red", "green", "yellow"};
    for (int c = 0; c < 3; ++c) {
        // The titles read TARG, FOLL and SPEC.
        auto* t = new QLabel(QString::fromLatin1(roles[c]).left(4).toUpper(), rows);
        t->setFont(title_font());
        t->setFixedWidth(70);
        t->setAlignment(Qt::AlignCenter);
        t->setStyleSheet(QStringLiteral("background: %1; color: black;").arg(QLatin1String(fills[c])));
        grid_->addWidget(t, 0, c + 1);
    }
    // Rows 1 to 30 hold parameters, so row 31 takes up the stretch.
    grid_->setRowStretch(kLegacyRows + 1, 1);  // spare height below the rows, not inside them
    group_ = new QButtonGroup(this);
    for (int p = 0; p < kLegacyRows; ++p) {
        radios_[p] = new QRadioButton(rows);
        radios_[p]->setFont(title_font());
        // The button id is the parameter number, which idClicked hands to radio_command.
        group_->addButton(radios_[p], p);
        for (int c = 0; c < 3; ++c) {
            values_[p][c] = new QLabel(rows);
            values_[p][c]->setFixedWidth(70);
            values_[p][c]->setAlignment(Qt::AlignCenter);
            values_[p][c]->setFont(title_font());
        }
    }
    connect(group_, &QButtonGroup::idClicked, this, &Results::radio_command);
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1, 0);

    // The widgets exist but are not in the grid until regrid places them by the loaded order; if
    // load throws, the exception leaves the constructor.
    load();
    regrid();
}

void Results::load() {
    model_.load(config_path_);
    colour_rows();
}

void Results::colour_rows() {
    for (int p = 0; p < kLegacyRows; ++p) {
        const auto fill = QString::fromStdString(model_.fg_colors[p]);
        const auto back = QString::fromStdString(model_.bg_colors[p]);
        const auto text = QString::fromStdString(model_.text_colors[p]);
        // Compares the model's selected parameter with p; an empty selection matches no row.
        const bool selected = model_.selected() == p;
        radios_[p]->setText(QString::fromStdString(model_.names[p]));
        radios_[p]->setStyleSheet(
            QStringLiteral("QRadioButton { background: %1; color: %2; border: %3px solid %4; }"
                           "QRadioButton::indicator { width: 12px; height: 12px; }")
                .arg(fill, text)
                .arg(selected ? 7 : 1)
                .arg(back));
        for (auto* label : values_[p])
            label->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3;").arg(fill, text, back));
    }
}

void Results::save(bool /*printing*/) { model_.save(config_path_); }

void Results::update_labels(const Colorimetry& record, int column) {
    if (column < 1 || column > 3) {
        spdlog::debug("Choose column 1, 2 or 3");
        return;
    }
    // values throws on a record with a missing required field before any label is touched, so the
    // column keeps its old texts.
    const auto texts = LegacyResultsModel::values(record);
    for (int p = 0; p < kLegacyRows; ++p) values_[p][column - 1]->setText(QString::fromStdString(texts[p]));
}

void Results::radio_command(int parameter) {
    model_.select(parameter);
    radios_[parameter]->setChecked(true);
    colour_rows();
}

void Results::move_up() {
    // The model returns false only when nothing is selected; then the layout stays as it is.
    if (model_.move_up()) regrid();
}

void Results::move_down() {
    if (model_.move_down()) regrid();
}

void Results::regrid() {
    for (int p = 0; p < kLegacyRows; ++p) {
        // Plus one for the title row.
        const int row = model_.order[p] + 1;
        grid_->removeWidget(radios_[p]);
        for (auto* label : values_[p]) grid_->removeWidget(label);
        grid_->addWidget(radios_[p], row, 0);
        for (int c = 0; c < 3; ++c) grid_->addWidget(values_[p][c], row, c + 1);
    }
}

}  // namespace q58::colorimetry::ui
