/*
 * Connects the main window's head widgets to the head driver: the connect button, GDTF loading,
 * the mode and speed boxes, the start address entry and the head-info frame. It also owns the
 * DmxChannelEditor, which is rebuilt whenever the mode or start address changes. The code checks
 * each widget pointer in w_ before use. The usual order is: loading a GDTF file fills the modes
 * and drops the editor, choosing a mode builds the editor, and then the head is connected. After a
 * connect attempt, a one-second timer shows connection_status on the button and reports connection
 * errors that errors_seen_ does not yet count.
 */
#include "sequencer/ui/dmx_fixture_controls.hpp"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPushButton>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/dmx_head_handlers.hpp"
#include "sequencer/ui/dmx_channel_editor.hpp"

namespace q58::sequencer::ui {

namespace {

// Items are taken from the front until the layout is empty. Widgets are scheduled with
// deleteLater, which defers their deletion to the event loop. Nested layouts are emptied
// recursively, then each item is deleted.
void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clear_layout(inner);
        delete item;
    }
}

QString button_colour_style(const QString& colour) {
    return QString("QPushButton { background-color: %1; }").arg(foundations::ui::css_color(colour));
}

}  // namespace

DmxFixtureControls::DmxFixtureControls(ruchoma_glowa& glowa, DmxFixtureWidgets widgets, QString images_dir,
                                       Callbacks callbacks, QObject* parent)
    : QObject(parent),
      glowa_(glowa),
      w_(widgets),
      images_dir_(std::move(images_dir)),
      callbacks_(std::move(callbacks)) {
    status_timer_.setInterval(1000);
    connect(&status_timer_, &QTimer::timeout, this, [this] { check_connect_glowa(); });
    // Starting from the driver's current count keeps errors from before this object existed from
    // being reported.
    errors_seen_ = glowa_.connect_error_count();
    if (w_.button_connect_glowa) {
        connect(w_.button_connect_glowa, &QPushButton::clicked, this,
                foundations::ui::gui_handler([this] { connect_glowa(); }));
    }
    if (w_.button_load)
        connect(w_.button_load, &QPushButton::clicked, this,
                foundations::ui::gui_handler([this] { load_file_gdtf(); }));
    if (w_.modes_spinbox) {
        // textActivated fires only on the operator's choice, so the clear and refill in
        // load_gdtf_path do not call change_mode.
        connect(w_.modes_spinbox, &QComboBox::textActivated, this, [this](const QString& t) { change_mode(t); });
    }
    // The start address is applied on Return only: every application re-zeroes the live frame.
    if (w_.entry_dmx_channel) {
        connect(w_.entry_dmx_channel, &QLineEdit::returnPressed, this, [this] { change_dmx_channel(); });
    }
    if (w_.speed_spinbox) {
        connect(w_.speed_spinbox, &QComboBox::textActivated, this, [this](const QString& t) { change_speed_dmx(t); });
    }
}

void DmxFixtureControls::message(const QString& text) {
    if (callbacks_.add_message) callbacks_.add_message(text);
}

void DmxFixtureControls::connect_glowa() {
    // The state before the toggle picks the branch. After a connect attempt the timer starts and
    // the status is checked at once, whether or not the connection came up.
    const bool was_connected = glowa_.czy_connected;
    const ConnectOutcome outcome = toggle_connection(glowa_);
    // Resetting the count here leaves the timer only errors counted after this toggle.
    errors_seen_ = glowa_.connect_error_count();
    for (const auto& m : outcome.messages) message(QString::fromStdString(m));
    if (!was_connected) {
        if (outcome.connected) {
            if (w_.button_load) w_.button_load->setEnabled(false);
            if (w_.speed_spinbox) w_.speed_spinbox->setEnabled(false);
        }
        status_timer_.start();
        check_connect_glowa();
        return;
    }
    // Disconnect: polling stops, the button goes back to "Connect" with no colour, and loading and
    // speed are enabled again.
    status_timer_.stop();
    if (w_.button_connect_glowa) {
        w_.button_connect_glowa->setText("Connect");
        w_.button_connect_glowa->setStyleSheet(QString());
    }
    if (w_.button_load) w_.button_load->setEnabled(true);
    if (w_.speed_spinbox) w_.speed_spinbox->setEnabled(true);
}

void DmxFixtureControls::check_connect_glowa() {
    const ConnectionStatus status = connection_status(glowa_);
    if (w_.button_connect_glowa) {
        w_.button_connect_glowa->setText(status.text);
        w_.button_connect_glowa->setStyleSheet(button_colour_style(status.colour));
    }
    if (const auto error = new_connection_error(glowa_, errors_seen_)) message(QString::fromStdString(*error));
}

void DmxFixtureControls::load_file_gdtf() {
    // A choose_gdtf_file callback, when set, replaces the file dialog; an empty path, as on
    // cancel, does nothing.
    const QString path = callbacks_.choose_gdtf_file
                             ? callbacks_.choose_gdtf_file()
                             : QFileDialog::getOpenFileName(nullptr, "Load GDTF", QString(), "GDTF files (*.gdtf)");
    if (path.isEmpty()) return;
    load_gdtf_path(path);
}

void DmxFixtureControls::load_gdtf_path(const QString& path) {
    const GdtfLoadOutcome outcome = load_gdtf(glowa_, path.toStdString());
    // On success the name, modes and address entry are refreshed first; the driver's messages are
    // shown either way, and the rest runs only on success.
    if (outcome.ok) {
        if (w_.name_head) w_.name_head->setText("  Name: " + QString::fromStdString(glowa_.map.head_name));
        if (w_.modes_spinbox) {
            w_.modes_spinbox->clear();
            for (const auto& m : glowa_.map.csv_modes) w_.modes_spinbox->addItem(QString::fromStdString(m));
            // With index -1 the box shows its placeholder, so the operator must pick a mode before
            // any editor is built.
            w_.modes_spinbox->setPlaceholderText("--choose--");
            w_.modes_spinbox->setCurrentIndex(-1);
        }
        if (w_.entry_dmx_channel) {
            w_.entry_dmx_channel->setEnabled(true);
            w_.entry_dmx_channel->setText(QString::number(glowa_.map.dmx_start));
        }
    }
    for (const auto& m : outcome.messages) message(QString::fromStdString(m));
    if (!outcome.ok) return;
    if (callbacks_.head_loaded) callbacks_.head_loaded();
    update_info_glowa_in_treeview();
    // The old editor belongs to the previous map, so it is removed; a mode choice builds the next
    // one.
    remove_editor();
}

void DmxFixtureControls::change_mode(const QString& mode) {
    // The address now in the entry goes with the mode; if the driver refuses, nothing else
    // changes.
    const std::string start = w_.entry_dmx_channel ? w_.entry_dmx_channel->text().toStdString() : std::string();
    if (!sequencer::change_mode(glowa_, mode.toStdString(), start)) return;
    if (w_.entry_dmx_channel) w_.entry_dmx_channel->setText(QString::number(glowa_.map.dmx_start));
    build_editor();
    update_info_glowa_in_treeview();
}

void DmxFixtureControls::change_dmx_channel() {
    if (!w_.entry_dmx_channel) return;
    // A refusal comes back as text: the entry reverts to the start address still in force, and the
    // text is shown as a message.
    if (const auto refused = sequencer::change_dmx_channel(glowa_, w_.entry_dmx_channel->text().toStdString())) {
        w_.entry_dmx_channel->setText(QString::number(glowa_.map.dmx_start));
        message(QString::fromStdString(*refused));
        return;
    }
    // The map moved: the editor lists the slots from the new address.
    if (editor_) {
        // build_editor always shows the new editor, so one that was hidden is hidden again.
        const bool visible = editor_->isVisible();
        build_editor();
        if (!visible) hide_frame_channel_dmx();
    }
    update_info_glowa_in_treeview();
}

void DmxFixtureControls::update_info_glowa_in_treeview() {
    if (callbacks_.gdtf_travels_changed) callbacks_.gdtf_travels_changed();
    if (!w_.frame_head_param) return;
    auto* grid = qobject_cast<QGridLayout*>(w_.frame_head_param->layout());
    // An existing grid is reused; any other layout is deleted and replaced with a new grid.
    if (!grid) {
        delete w_.frame_head_param->layout();
        grid = new QGridLayout(w_.frame_head_param);
        grid->setContentsMargins(4, 2, 4, 2);
    }
    clear_layout(grid);
    int row = 0;
    for (const auto& [name, value] : head_info_rows(glowa_)) {
        auto* label = new QLabel("ᐅ " + QString::fromStdString(name), w_.frame_head_param);
        auto* shown = new QLabel(QString::fromStdString(value), w_.frame_head_param);
        // Only the row whose name matches this exact text gets its value in bold orange.
        if (name == "Preffered Pan:") {
            shown->setStyleSheet(QString("color: %1; font-weight: bold;").arg(foundations::ui::css_color("orange")));
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(shown, row, 1);
        ++row;
    }
}

void DmxFixtureControls::change_speed_dmx(const QString& text) {
    // Nothing is shown here, whatever the driver makes of the text.
    sequencer::change_speed_dmx(glowa_, text.toStdString());
}

void DmxFixtureControls::remove_editor() {
    if (editor_) {
        // The editor is hidden first, through the overlay callback when set. The pointer is
        // cleared at once, so later calls find no editor even before the deferred delete.
        hide_frame_channel_dmx();
        editor_->deleteLater();
        editor_ = nullptr;
    }
}

// A new editor always replaces the old one. With show_overlay set, placing it is left to that
// callback; otherwise it goes into the chart's grid at row 1, over six rows and five columns, or
// covers the chart area.
void DmxFixtureControls::build_editor() {
    remove_editor();
    QWidget* host = w_.chart_area;
    DmxChannelEditor::Callbacks cb;
    cb.hide = [this] { hide_frame_channel_dmx(); };
    cb.message = [this](const QString& t) { message(t); };
    cb.settings_changed = [this] {
        if (callbacks_.settings_changed) callbacks_.settings_changed();
    };
    editor_ = new DmxChannelEditor(glowa_, images_dir_, std::move(cb), host);
    if (host && !callbacks_.show_overlay) {
        if (auto* grid = qobject_cast<QGridLayout*>(host->layout())) {
            grid->addWidget(editor_, 1, 0, 6, 5);
        } else {
            editor_->setGeometry(host->rect());
        }
    }
    // The connect button is enabled only when the new mode gives the editor at least one entry.
    if (!editor_->channels_entry().empty() && w_.button_connect_glowa) w_.button_connect_glowa->setEnabled(true);
    show_frame_channel_dmx();
}

void DmxFixtureControls::show_frame_channel_dmx() {
    if (!editor_) return;
    // When overlay callbacks are set they take over showing and hiding entirely.
    if (callbacks_.show_overlay) {
        callbacks_.show_overlay(editor_);
        return;
    }
    editor_->show();
    editor_->raise();
}

void DmxFixtureControls::hide_frame_channel_dmx() {
    if (!editor_) return;
    if (callbacks_.hide_overlay) {
        callbacks_.hide_overlay(editor_);
        return;
    }
    editor_->hide();
}

}  // namespace q58::sequencer::ui
