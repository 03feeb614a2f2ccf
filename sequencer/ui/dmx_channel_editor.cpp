/*
 * Edits the DMX slots of the head's frame: one label and entry per channel name of the map, in a
 * grid of label and entry pairs, plus a 0–255 vertical slider and a hide button. Entry i stands
 * for slot dmx_start + i of glowa_.frame. Focusing an entry, caught by the event filter, makes it
 * active, marks it yellow and moves the slider to its value. The slider then writes the active
 * slot, and Return in any entry writes every entry that parses. moving_slider_ marks slider moves
 * made by code, so they never write back to the frame.
 */
#include "sequencer/ui/dmx_channel_editor.hpp"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <algorithm>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/dmx_head_handlers.hpp"

namespace q58::sequencer::ui {

namespace {

// The border colour name goes through css_color: "grey30" for an idle entry, "yellow" for the
// active one.
QString entry_style(const char* border) {
    return QString("QLineEdit { border: 2px solid %1; border-radius: 6px; padding: 2px 4px; }")
        .arg(foundations::ui::css_color(border));
}

}  // namespace

// A picture that exists and loads is scaled to size, keeping its aspect ratio; an empty dir, a
// missing file or a failed load falls through to the drawn arrow.
QIcon left_arrow_icon(const QString& images_dir, int size) {
    const QString file = images_dir + "/left-arrow.png";
    if (!images_dir.isEmpty() && QFile::exists(file)) {
        QPixmap picture(file);
        if (!picture.isNull()) return QIcon(picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    QPixmap drawn(size, size);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen width grows with size but never drops below 2 px: at 35 px it is 35/9 ≈ 3.9.
    QPen pen(foundations::ui::dark::text, std::max(2.0, size / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // A 22% margin: at 35 px, m = 7.7, so the shaft runs from x 7.7 to 27.3 at y 17.5.
    const double m = size * 0.22;
    p.drawLine(QPointF(m, size / 2.0), QPointF(size - m, size / 2.0));
    QPainterPath head;
    // The head is an open V, from top-middle to the left tip at mid-height and on to
    // bottom-middle.
    head.moveTo(size / 2.0, m);
    head.lineTo(m, size / 2.0);
    head.lineTo(size / 2.0, size - m);
    p.drawPath(head);
    return QIcon(drawn);
}

DmxChannelEditor::DmxChannelEditor(ruchoma_glowa& glowa, const QString& images_dir, Callbacks callbacks,
                                   QWidget* parent)
    : QFrame(parent), glowa_(glowa), callbacks_(std::move(callbacks)) {
    setObjectName("frame_channel_dmx");
    // The #frame_channel_dmx selector limits the border and background to this frame, not its
    // child widgets.
    setStyleSheet(QString("#frame_channel_dmx { background-color: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(foundations::ui::dark::frame.name(), foundations::ui::css_color("grey40")));
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    outer->addWidget(scroll, 0, 0);
    auto* inner = new QWidget(scroll);
    inner->setObjectName("channel_grid");
    inner->setStyleSheet("#channel_grid { background: transparent; }");
    scroll->setWidget(inner);
    auto* grid = new QGridLayout(inner);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    hide_button_ = new QPushButton(inner);
    hide_button_->setIcon(left_arrow_icon(images_dir, 35));
    hide_button_->setIconSize(QSize(35, 35));
    hide_button_->setFixedSize(41, 41);
    hide_button_->setStyleSheet("QPushButton { background: transparent; padding: 0; }");
    hide_button_->setToolTip("Hide");
    connect(hide_button_, &QPushButton::clicked, this, foundations::ui::gui_handler([this] {
                if (callbacks_.hide) callbacks_.hide();
            }));
    grid->addWidget(hide_button_, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    const auto& names = glowa_.map.csv_kanaly;
    const int n = static_cast<int>(names.size());
    // pairs = ceil(n / rows): for n = 20 and rows = 8, (19) / 8 + 1 = 3 pairs, so six grid columns
    // for labels and entries. No channels gives zero pairs.
    const int rows = editor_rows(n);
    const int pairs = n == 0 ? 0 : (n - 1) / rows + 1;
    for (int i = 0; i < n; ++i) {
        const EditorCell cell = editor_cell(i, n);
        auto* label = new QLabel(QString::fromStdString(names[static_cast<std::size_t>(i)]), inner);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each entry starts with the slot's current value in the frame.
        auto* entry = new QLineEdit(QString::number(glowa_.frame.get(slot_of(i))), inner);
        entry->setFixedWidth(60);
        entry->setAlignment(Qt::AlignCenter);
        entry->setStyleSheet(entry_style("grey30"));
        // The filter lets eventFilter see when this entry gains focus.
        entry->installEventFilter(this);
        // Return in any entry applies all the entries, not only this one.
        connect(entry, &QLineEdit::returnPressed, this, [this] { set_dmx_channels(); });
        grid->addWidget(label, cell.row, 2 * cell.pair);
        grid->addWidget(entry, cell.row, 2 * cell.pair + 1);
        entries_.push_back(entry);
    }

    slider_ = new QSlider(Qt::Vertical, inner);
    slider_->setRange(0, 255);
    slider_->setSingleStep(1);
    slider_->setInvertedAppearance(true);  // 0 at the top, as the slot numbers run
    slider_->setValue(0);
    slider_->setMinimumHeight(120);
    slider_->setStyleSheet(
        QString("QSlider::groove:vertical { background: %1; width: 8px; border-radius: 4px; }"
                "QSlider::handle:vertical { background: %2; height: 18px; margin: 0 -6px; border-radius: 9px; }")
            .arg(foundations::ui::dark::trough.name(), foundations::ui::css_color("yellow")));
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        if (!moving_slider_) set_dmx_channels_slidrr(v);
    });
    // The slider goes in the column after the last pair, from row 1 and over at most 10 rows. The
    // stretch column and row soak up extra space, which keeps the grid packed at the top left.
    grid->addWidget(slider_, 1, 2 * pairs, std::min(rows, 10), 1, Qt::AlignHCenter);
    grid->setColumnStretch(2 * pairs + 1, 1);
    grid->setRowStretch(rows + 1, 1);
}

// With dmx_start 101, entry 3 is slot 104.
int DmxChannelEditor::slot_of(int index) const { return glowa_.map.dmx_start + index; }

bool DmxChannelEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const auto it = std::find(entries_.begin(), entries_.end(), watched);
        if (it != entries_.end()) on_focus_in_dmx(static_cast<int>(it - entries_.begin()));
    }
    // The base result is returned, so the focus event still reaches the entry as usual.
    return QFrame::eventFilter(watched, event);
}

// Every entry is restyled, which clears the yellow border from the one that was active before.
void DmxChannelEditor::mark_active() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        entries_[i]->setStyleSheet(entry_style(static_cast<int>(i) == active_ ? "yellow" : "grey30"));
    }
}

// An out-of-range index is ignored. Text that is not a whole number leaves the slider where it is.
// Other values are clamped: "300" sets it to 255.
void DmxChannelEditor::on_focus_in_dmx(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    active_ = index;
    mark_active();
    if (const auto v = parse_whole_number(entries_[static_cast<std::size_t>(index)]->text().toStdString())) {
        moving_slider_ = true;
        slider_->setValue(static_cast<int>(std::clamp<long long>(*v, 0, 255)));
        moving_slider_ = false;
    }
}

// Only runs with a valid active entry. The entry then shows the value read back from the frame,
// which is what the frame actually stored.
void DmxChannelEditor::set_dmx_channels_slidrr(int value) {
    if (active_ < 0 || active_ >= static_cast<int>(entries_.size())) return;
    glowa_.frame.set(slot_of(active_), value);
    if (callbacks_.settings_changed) callbacks_.settings_changed();
    entries_[static_cast<std::size_t>(active_)]->setText(QString::number(glowa_.frame.get(slot_of(active_))));
}

// Every entry whose text parse_slot_value accepts is written, and settings_changed fires once per
// accepted entry. Each entry is then rewritten from the frame, so rejected text falls back to the
// slot's current value.
void DmxChannelEditor::set_dmx_channels() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        QLineEdit* entry = entries_[i];
        const int slot = slot_of(static_cast<int>(i));
        if (const auto v = parse_slot_value(entry->text().toStdString())) {
            glowa_.frame.set(slot, *v);
            if (callbacks_.settings_changed) callbacks_.settings_changed();
            if (static_cast<int>(i) == active_) {
                moving_slider_ = true;
                // Only the active entry moves the slider, under the flag, so the slider does not
                // write its slot a second time.
                slider_->setValue(*v);
                moving_slider_ = false;
            }
        }
        entry->setText(QString::number(glowa_.frame.get(slot)));
    }
    // The message is sent even when no entry was accepted.
    if (callbacks_.message) callbacks_.message("New FRAME was sent.");
}

// This only redraws the text; it neither moves the slider nor fires callbacks.
void DmxChannelEditor::refresh_from_frame() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        entries_[i]->setText(QString::number(glowa_.frame.get(slot_of(static_cast<int>(i)))));
    }
}

void DmxChannelEditor::set_entries_enabled(bool enabled) {
    for (QLineEdit* e : entries_) e->setEnabled(enabled);
}

}  // namespace q58::sequencer::ui
