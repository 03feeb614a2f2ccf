// The Control tab: custom and global position entries, jog buttons and the custom zero.
#include <QDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "goniometer/ui/goniometer_keypad.hpp"
#include "goniometer/ui/goniometer_window.hpp"
#include "goniometer/window_rules.hpp"

namespace q58::goniometer::ui {

namespace fui = foundations::ui;

namespace {

// Rows and entry arrays are indexed by axis in this order. The display updates read index 0 from
// the *_3_* status values, 1 from *_1_* and 2 from *_2_*.
const char* const kAxisLabels[3] = {"C [°] :", "γ [°] :", "Z [mm] :"};

QLabel* header(const QString& text, QWidget* parent) {
    auto* h = new QLabel(text, parent);
    h->setFont(fui::ui_font("Roboto", 18, false, true));
    h->setFixedHeight(34);
    h->setStyleSheet(
        QStringLiteral("background-color: %1; color: white; border-radius: 4px;").arg(fui::css_color("grey20")));
    return h;
}

QLineEdit* position_entry(QWidget* parent) {
    // Shows "0" until the first poll writes the reported position.
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    e->setFont(fui::ui_font("Roboto", 18));
    e->setFixedSize(120, 40);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

}  // namespace

void App_goniometr::build_control_tab() {
    control_tab = new QWidget(tabs);
    auto* column = new QVBoxLayout(control_tab);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(8);

    column->addWidget(header(QStringLiteral("  Custom Control"), control_tab));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Even button indexes jog with k 0.1 and odd ones with k 1.0, and indexes 0 and 1 jog plus.
    // For example, b = 3 is minus with k 1.0.
    const char* captions[4] = {" ➕ ", " ➕➕ ", " – ", " –– "};
    for (int axis = 0; axis < 3; ++axis) {
        auto* label = new QLabel(QString::fromUtf8(kAxisLabels[axis]), control_tab);
        label->setFont(fui::ui_font("Roboto", 18));
        grid->addWidget(label, axis, 0);
        custom_entries[axis] = position_entry(control_tab);
        watch_entry(custom_entries[axis]);
        // Return moves the axis to the typed custom position.
        connect(custom_entries[axis], &QLineEdit::returnPressed, this, [this, axis] { move_positions(axis); });
        grid->addWidget(custom_entries[axis], axis, 1);
        for (int b = 0; b < 4; ++b) {
            auto* button = make_button(QString::fromUtf8(captions[b]), control_tab, 18);
            button->setFixedSize(90, 40);
            const double k = (b % 2 == 0) ? 0.1 : 1.0;
            const bool plus = b < 2;
            connect(button, &QPushButton::pressed, this, fui::gui_handler([this, axis, k, plus] {
                        plus ? move_plus_press(axis, k) : move_minus_press(axis, k);
                    }));
            // The release handler ignores the axis and the step size; both directions end in
            // jog_->release().
            connect(button, &QPushButton::released, this,
                    fui::gui_handler([this, plus] { plus ? move_plus_release() : move_minus_release(); }));
            // Kept so move_plus_press and move_minus_press can find the button whose held state
            // keeps the jog going.
            jog_buttons[axis][b] = button;
            grid->addWidget(button, axis, 2 + b);
        }
    }
    // Columns 0 to 5 hold the label, entry and four buttons; the empty column 6 takes the spare
    // width, so the controls stay left.
    grid->setColumnStretch(6, 1);
    column->addLayout(grid);

    auto* zero_row = new QHBoxLayout;
    button_set_custom_zero = make_button(QStringLiteral("Set New Custom 0"), control_tab, 18);
    button_go_custom_zero = make_button(QStringLiteral("Go to Custom 0"), control_tab, 18);
    for (QPushButton* b : {button_set_custom_zero, button_go_custom_zero}) {
        b->setFixedHeight(44);
        zero_row->addWidget(b, 1);
    }
    // Setting the zero goes through the confirmation dialog, never straight to set_custom_zero.
    connect(button_set_custom_zero, &QPushButton::clicked, this, fui::gui_handler([this] { show_lid_custom_info(); }));
    connect(button_go_custom_zero, &QPushButton::clicked, this, fui::gui_handler([this] { move_to_custom_zero(); }));
    column->addLayout(zero_row);

    column->addWidget(header(QStringLiteral("  Global Positions"), control_tab));
    auto* global_row = new QHBoxLayout;
    global_row->setSpacing(6);
    for (int axis = 0; axis < 3; ++axis) {
        auto* label = new QLabel(QString::fromUtf8(kAxisLabels[axis]), control_tab);
        label->setFont(fui::ui_font("Roboto", 16));
        global_row->addWidget(label);
        globa_entries[axis] = position_entry(control_tab);
        globa_entries[axis]->setFixedWidth(110);
        watch_entry(globa_entries[axis]);
        connect(globa_entries[axis], &QLineEdit::returnPressed, this,
                [this, axis] { update_position_entry_global(axis); });
        global_row->addWidget(globa_entries[axis]);
    }
    global_row->addStretch(1);
    column->addLayout(global_row);
    column->addStretch(1);
    tabs->addWidget(control_tab);

    // The window's one keypad, bound to the custom C entry with the custom C position.
    keyboard = new OnScreenKeyboardNumber_gonio(this, custom_entries[kAxisC]);
    // Seeded so the keypad has a value in force for the custom C entry before anyone opens it.
    keyboard->last_value = QString::fromStdString(goniometr->status.position_3_custom.text());
    keyboard->close();
    // A key of the keypad is a touch of its entry, as a key of a keyboard is.
    connect(keyboard, &foundations::ui::KeypadWindow::keyTyped, this, [this] { update_czas_oswiezenia_pozycji(); });
}

void App_goniometr::watch_entry(QLineEdit* entry) {
    // Entries take the focus only when tapped, never as the window's first focus, so the poll
    // does not hold an entry nobody touched.
    entry->setFocusPolicy(Qt::ClickFocus);
    // Routes the entry's focus, key and mouse events through eventFilter below.
    entry->installEventFilter(this);
}

bool App_goniometr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == log_box && event->type() == QEvent::Show) {
        // The view's scroll range is known once it is laid out: scroll then too.
        scroll_log_to_end();
        QPointer<App_goniometr> self(this);
        // The zero-delay timer scrolls again after the layout has run. QPointer makes it do
        // nothing if the window was deleted before it fires.
        QTimer::singleShot(0, this, [self] {
            if (self) self->scroll_log_to_end();
        });
        return QWidget::eventFilter(watched, event);
    }
    auto* entry = qobject_cast<QLineEdit*>(watched);
    if (entry) {
        // Every touch of an entry renews its hold: the focus, a tap, a key of a keyboard. The
        // focus coming back with its window (the keypad hidden after "Set value") is no touch.
        const bool focused_by_operator =
            event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason;
        if (focused_by_operator || event->type() == QEvent::KeyPress) {
            update_czas_oswiezenia_pozycji();
        } else if (event->type() == QEvent::MouseButtonPress) {
            update_czas_oswiezenia_pozycji();
            // A tap also opens the keypad on the tapped entry.
            open_keyboard(entry);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void App_goniometr::open_keyboard(QLineEdit* entry) { keyboard->open_keyboard(entry); }

void App_goniometr::update_czas_oswiezenia_pozycji() { t_fokus_entry = clock_->now(); }

bool App_goniometr::entry_held(const QLineEdit* entry, device::Clock::time_point now) const {
    const bool keypad_bound = keyboard && keyboard->isVisible() && keyboard->entry == entry;
    // focusWidget still names the entry while its window is inactive, for example while the keypad
    // window is active, so the entry keeps counting as focused then.
    const bool focused = entry->hasFocus() || entry->window()->focusWidget() == entry;
    // While an entry is held, the poll does not overwrite its text, so a value being typed is not
    // replaced.
    return !entry_follows_driver(keypad_bound, focused, now, t_fokus_entry);
}

double App_goniometr::value_in_force(QLineEdit* entry, double fallback) const {
    // The keypad remembers the value its entry held when it was opened there; an entry typed
    // into without the keypad falls back to what the driver reports for it.
    return keyboard->entry == entry ? keyboard->last_number() : fallback;
}

void App_goniometr::take_entry_value(QLineEdit* entry, TargetDecision d, double in_force,
                                     const std::function<bool(double)>& send) {
    // A refused value is put back and sends nothing; so is a move the encoder guard refuses.
    if (d.accepted && !send(d.target)) d.target = in_force;
    // The entry ends up showing the target that was sent, or the value in force when sending
    // failed.
    entry->setText(QString::fromStdString(value_text(d.target)));
    // The value is taken: the entry shows where the axis stands (or what the controller set)
    // from the next poll on, though it keeps the focus for the next value.
    t_fokus_entry.reset();
    // Rebinding the keypad to this entry with the taken value makes the next value_in_force for it
    // return this target.
    keyboard->entry = entry;
    keyboard->set_last_value(d.target);
    keyboard->close();
}

void App_goniometr::move_positions(int axis) {
    QLineEdit* entry = custom_entries[axis];
    const auto& s = goniometr->status;
    const double in_force = value_in_force(entry, custom_position(s, axis));
    take_entry_value(
        entry, decide_target(entry->text().toStdString(), in_force, custom_target_range(s, axis)), in_force,
        [&](double target) { return move_axis(*goniometr, axis, target - custom_position(s, axis)); });
}

void App_goniometr::update_position_entry_global(int axis) {
    QLineEdit* entry = globa_entries[axis];
    const auto& s = goniometr->status;
    const double in_force = value_in_force(entry, global_position(s, axis));
    take_entry_value(
        entry, decide_target(entry->text().toStdString(), in_force, global_entry_range(s, axis)), in_force,
        [&](double target) { return move_axis(*goniometr, axis, target - global_position(s, axis)); });
}

void App_goniometr::jog_press(int axis, int sign, double k, QPushButton* button) {
    QPointer<QPushButton> held(button);
    QPointer<App_goniometr> self(this);
    // The jog is given a condition that stays true only while the button is pressed and the window
    // still exists and is visible. QPointer turns it false once either object is deleted.
    jog_->press(axis, sign, k, [held, self] { return held && held->isDown() && self && self->isVisible(); });
}

// k 1.0 selects the large-step button (index 1 for plus, 3 for minus), and any other k selects the
// small one.
void App_goniometr::move_plus_press(int axis, double k) { jog_press(axis, +1, k, jog_buttons[axis][k == 1.0 ? 1 : 0]); }

void App_goniometr::move_minus_press(int axis, double k) {
    jog_press(axis, -1, k, jog_buttons[axis][k == 1.0 ? 3 : 2]);
}

void App_goniometr::move_plus_release() { jog_->release(); }

void App_goniometr::move_minus_release() { jog_->release(); }

void App_goniometr::set_custom_zero() {
    // Without a connection, nothing is sent or logged.
    if (!goniometr->czy_connected()) return;
    // A refusal sets none of the three zeros.
    if (const auto refusal = custom_zero_refusal(goniometr->status)) {
        log_error(*refusal);
        // The operator confirmed the new zero: the refusal is said where it is looked for.
        show_status(*refusal, "orange");
        return;
    }
    goniometr->set_new_custom_0_1();
    goniometr->set_new_custom_0_2();
    goniometr->set_new_custom_0_3();
    log_error("Set Custom New 0");
}

void App_goniometr::move_to_custom_zero() {
    if (!goniometr->czy_connected()) return;
    jog_->send_jog_speeds();
    goniometr->go_to_zero_custom_all();
    log_error("Movment do Custom 0");
}

void App_goniometr::set_custom_variable(int axis, const QString& text) { custom_entries[axis]->setText(text); }

void App_goniometr::show_lid_custom_info() {
    // The flag stops a second dialog while one is open; close_lid_custom clears it.
    if (czy_otoworzono_okno) return;
    auto* dialog = new QDialog(this);
    custom_zero_dialog = dialog;
    // The dialog deletes itself when closed, and custom_zero_dialog is reset in close_lid_custom.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Information"));
    dialog->setFixedSize(400, 200);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    auto* text = new QLabel(QStringLiteral("Are you sure you want to set a new custom 0?"), dialog);
    text->setFont(fui::ui_font("Roboto", 14));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    auto* yes = make_button(QStringLiteral("Yes"), dialog, 14);
    auto* no = make_button(QStringLiteral("No"), dialog, 14);
    row->addWidget(yes);
    row->addWidget(no);
    column->addLayout(row);
    connect(yes, &QPushButton::clicked, this, fui::gui_handler([this] { _handle(true); }));
    connect(no, &QPushButton::clicked, this, fui::gui_handler([this] { _handle(false); }));
    // Closing the dialog by Escape or the window frame also goes through close_lid_custom, so the
    // flag is cleared.
    connect(dialog, &QDialog::rejected, this, [this] { close_lid_custom(); });
    const QRect g = geometry();
    // Centres the 400 by 200 dialog over the main window.
    dialog->move(g.x() + (g.width() - 400) / 2, g.y() + (g.height() - 200) / 2);
    czy_otoworzono_okno = true;
    dialog->open();
    dialog->setFocus();
}

void App_goniometr::close_lid_custom() {
    czy_otoworzono_okno = false;
    if (custom_zero_dialog) {
        QDialog* d = custom_zero_dialog;
        // The pointer is cleared before hiding, so a repeated call finds no dialog. deleteLater is
        // used because this runs from the dialog's own button handler.
        custom_zero_dialog = nullptr;
        d->hide();
        d->deleteLater();
    }
}

void App_goniometr::_handle(bool yes) {
    // The dialog is gone before set_custom_zero runs, so a refusal shown in the status line is not
    // hidden behind it.
    close_lid_custom();
    if (yes) set_custom_zero();
}

// ---------------------------------------------------------------- displays

void App_goniometr::set_entry_warning(QLineEdit* entry, bool warning) {
    // A warning shows yellow text with an orange border; otherwise white text with a grey30
    // border.
    entry->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; border: 2px solid %2; }")
            .arg(fui::css_color(warning ? "yellow" : "white"), fui::css_color(warning ? "orange" : "grey30")));
}

void App_goniometr::update_custom_position() {
    const auto& s = goniometr->status;
    const auto now = clock_->now();
    const Reported* values[3] = {&s.position_3_custom, &s.position_1_custom, &s.position_2_custom};
    for (int axis = 0; axis < 3; ++axis) {
        if (!entry_held(custom_entries[axis], now)) {
            custom_entries[axis]->setText(QString::fromStdString(values[axis]->text()));
        }
    }
    // Warnings are set on every poll, even for entries that are held.
    set_entry_warning(custom_entries[kAxisGamma], gamma_custom_warning(s));
    set_entry_warning(custom_entries[kAxisC], c_custom_warning(s));
}

void App_goniometr::update_global_position() {
    const auto& s = goniometr->status;
    const auto now = clock_->now();
    const Reported* values[3] = {&s.position_3_wzg_kran, &s.position_1_wzg_kran, &s.position_2_wzg_kran};
    for (int axis = 0; axis < 3; ++axis) {
        // Global entries follow the *_wzg_kran values in the same axis order, and held ones are
        // skipped as for the custom entries.
        if (!entry_held(globa_entries[axis], now)) {
            globa_entries[axis]->setText(QString::fromStdString(values[axis]->text()));
        }
    }
}

}  // namespace q58::goniometer::ui
