// The Service tab: the login that guards it, the log view, the maintenance plan, the safety
// self-tests, the log export to a USB stick, the LID speeds, and the due-services panel.
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "goniometer/ui/goniometer_window.hpp"
#include "goniometer/ui/goniometer_progress_window.hpp"
#include "goniometer/ui/service_app.hpp"
#include "goniometer/ui/service_login_window.hpp"
#include "goniometer/service_plan.hpp"
#include "goniometer/window_rules.hpp"

namespace q58::goniometer::ui {

namespace fui = foundations::ui;

namespace {

// One self-test button: its caption, the SelfTest it toggles and the description shown beside it.
struct TestRow {
    const char* caption;
    SelfTest test;
    const char* description;
};

// Index order matters: build_security_view and test_buttons pair entry i with the i-th button
// field, so a reordering here must be matched in both field arrays.
const TestRow kTests[5] = {
    {"STOP test", SelfTest::stop, "Measurement of response time from pressing the safety button."},
    {"Calibration test", SelfTest::calibration, "Testing the status of the limit sensor during calibration."},
    {"Motor time test", SelfTest::motor_time, "Measurement of driving time to a specified position."},
    {"Rotation sensor test", SelfTest::enkoder,
     "Testing changes in rotation sensor readings\n for small position changes."},
    {"Motion control test", SelfTest::motion,
     "Testing the difference in readings between the rotation sensor\n and motors for two axes."},
};

// The idle button fill, shared by the build and by test_buttons when no test owns the button.
QString grey30_fill() { return QStringLiteral("QPushButton { background-color: %1; }").arg(fui::css_color("grey30")); }

}  // namespace

// Builds the tab and adds it to tabs, then loads the logs and the plan. The plan comes last
// because create_plan_service_frame reads plan_frame.
void App_goniometr::build_service_tab() {
    service_tab = new QWidget(tabs);
    auto* column = new QVBoxLayout(service_tab);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(6);

    auto* radios = new QHBoxLayout;
    radio_service = new QButtonGroup(service_tab);
    const char* views[3] = {"Logs", "Service Plan", "Seciurity"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(views[i]), service_tab);
        r->setFont(fui::ui_font("Roboto", 16));
        r->setFocusPolicy(Qt::NoFocus);
        // Ids 1..3 follow the views array in change_view_logs_plans, whose index is id - 1.
        radio_service->addButton(r, i + 1);
        radios->addWidget(r);
    }
    // Logs is checked first, matching log_box as the stack's first page.
    radio_service->button(1)->setChecked(true);
    connect(radio_service, &QButtonGroup::idClicked, this,
            fui::gui_handler([this](int id) { change_view_logs_plans(id); }));
    radios->addStretch(1);
    column->addLayout(radios);

    // The pages must be added in the order log, plan, security to match change_view_logs_plans.
    service_views = new QStackedWidget(service_tab);
    log_box = new QPlainTextEdit(service_views);
    log_box->setReadOnly(true);
    log_box->setFont(fui::ui_font("Roboto", 11));
    // The file keeps the whole day; the view only the newest lines.
    log_box->setMaximumBlockCount(kLogViewLines);
    // Shown for the first time (or again), the view opens at its newest line.
    log_box->installEventFilter(this);
    service_views->addWidget(log_box);

    frame_service_plan = new QWidget(service_views);
    auto* plan_column = new QVBoxLayout(frame_service_plan);
    plan_column->setContentsMargins(0, 0, 0, 0);
    label_service = new QLabel(QStringLiteral("Service Plan"), frame_service_plan);
    label_service->setFont(fui::ui_font("Roboto", 18, false, true));
    plan_column->addWidget(label_service);
    // This scroll area is filled by ServiceApp once it is created below.
    auto* scroll = new QScrollArea(frame_service_plan);
    plan_column->addWidget(scroll, 1);
    service_views->addWidget(frame_service_plan);

    frame_seciurity = build_security_view(service_views);
    service_views->addWidget(frame_seciurity);
    column->addWidget(service_views, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    button_download_logs = make_button(QStringLiteral("Download logs"), service_tab, 14);
    button_refresh_pendrive = make_button(QStringLiteral("Refresh pendrive"), service_tab, 14);
    connect(button_download_logs, &QPushButton::clicked, this, fui::gui_handler([this] { copy_logs_to_usb(); }));
    connect(button_refresh_pendrive, &QPushButton::clicked, this, fui::gui_handler([this] { check_usb(); }));
    for (QPushButton* b : {button_download_logs, button_refresh_pendrive}) {
        b->setFixedHeight(34);
        buttons->addWidget(b, 1);
    }
    column->addLayout(buttons);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    // The lambda captures bar by reference and is used only while this method runs.
    auto lid_entry = [&](const char* caption, double value) {
        auto* label = new QLabel(QString::fromUtf8(caption), service_tab);
        label->setFont(fui::ui_font("Roboto", 14));
        bar->addWidget(label);
        auto* e = new QLineEdit(QString::fromStdString(value_text(value)), service_tab);
        e->setFont(fui::ui_font("Roboto", 14));
        e->setFixedWidth(90);
        bar->addWidget(e);
        bar->addSpacing(10);
        return e;
    };
    // Each entry starts with the current stored speed as text.
    entry_LID_custom_speed = lid_entry("LID Custom Speed:", speed_LID_custom);
    entry_scen1_custom_speed = lid_entry("LID 2 & 3 Speed:", speed_LID_scen_12);
    // Every key release takes the value at once (textEdited follows each typed change).
    connect(entry_LID_custom_speed, &QLineEdit::textEdited, this, [this] { change_sped_custom_LID(); });
    // Enter applies the value too, like each edit.
    connect(entry_LID_custom_speed, &QLineEdit::returnPressed, this, [this] { change_sped_custom_LID(); });
    connect(entry_scen1_custom_speed, &QLineEdit::textEdited, this, [this] { change_sped_scen12_LID(); });
    connect(entry_scen1_custom_speed, &QLineEdit::returnPressed, this, [this] { change_sped_scen12_LID(); });
    bar->addStretch(1);
    column->addLayout(bar);
    tabs->addWidget(service_tab);

    // log_box must exist before this call.
    load_logs();
    plan_frame = new ServiceApp(scroll, std::filesystem::path(main_path_.toStdString()) / "service_plan.json",
                                services_.today ? services_.today : local_today);
    // Problems from loading the plan file go to the error log once here; the due panel shows them
    // as well.
    for (const auto& problem : plan_frame->plan().problems()) log_error(problem);
    plan_frame->on_problem = [this](const std::string& problem) {
        log_error(problem);
        show_status(problem, "red");
    };
    // This either opens the due panel or, with nothing to show, returns to control.
    create_plan_service_frame(plan_frame->get_required_services());
}

QWidget* App_goniometr::build_security_view(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* grid = new QGridLayout(view);
    grid->setVerticalSpacing(10);
    // Pointers to the member fields, so the loop fills each member in kTests order.
    QPushButton** fields[5] = {&button_stop_test, &button_calibration_test, &motor_test_botton, &enkoder_test_bottob,
                               &motion_control_test};
    for (int i = 0; i < 5; ++i) {
        auto* b = make_button(QString::fromUtf8(kTests[i].caption), view, 14);
        b->setFixedSize(200, 40);
        b->setStyleSheet(grey30_fill());
        const SelfTest test = kTests[i].test;
        // The test is captured by value; each button toggles its own test.
        connect(b, &QPushButton::clicked, this, fui::gui_handler([this, test] { self_tests_->toggle(test); }));
        *fields[i] = b;
        grid->addWidget(b, i, 0);
        auto* d = new QLabel(QString::fromUtf8(kTests[i].description), view);
        d->setFont(fui::ui_font("Roboto", 11, /*italic=*/true));
        grid->addWidget(d, i, 1);
    }
    grid->setColumnStretch(1, 1);
    // A stretch row after the five tests keeps them at the top.
    grid->setRowStretch(5, 1);
    return view;
}

// With nothing running, all five buttons are enabled and grey. With a test running, only its
// button stays enabled, in dark green, so it can be pressed again to toggle it. Example: running
// motor_time leaves button 2 enabled and green, and the others disabled and grey.
void App_goniometr::test_buttons(std::optional<SelfTest> running) {
    QPushButton* buttons[5] = {button_stop_test, button_calibration_test, motor_test_botton, enkoder_test_bottob,
                               motion_control_test};
    for (int i = 0; i < 5; ++i) {
        const bool own = running && *running == kTests[i].test;
        buttons[i]->setEnabled(!running || own);
        buttons[i]->setStyleSheet(
            own ? QStringLiteral("QPushButton { background-color: %1; }").arg(fui::css_color("darkgreen"))
                : grey30_fill());
    }
}

void App_goniometr::change_view_logs_plans(int view) {
    const QWidget* views[3] = {log_box, frame_service_plan, frame_seciurity};
    // Ids outside 1..3 are ignored.
    if (view < 1 || view > 3) return;
    service_views->setCurrentWidget(const_cast<QWidget*>(views[view - 1]));
    // Keeps the radios in step when the view is changed from code rather than by a click.
    if (radio_service->checkedId() != view) radio_service->button(view)->setChecked(true);
}

// ---------------------------------------------------------------- login

void App_goniometr::otworz_okno_logowania() {
    // No login while service is already open; a second request raises the existing window instead
    // of making another.
    if (czy_serwice_open) return;
    if (login_window) {
        login_window->raise();
        return;
    }
    // A correct code opens the service view through show_service.
    auto* w = new ServiceLoginWindow(this, *login_guard_, [this] { show_service(); });
    login_window = w;
    w->show();
    w->raise();
}

// ---------------------------------------------------------------- logs and the USB stick

void App_goniometr::load_logs() {
    const auto text = log_.read_all();
    // With nothing read, the view shows "No logs." and does not scroll.
    if (!text) {
        log_box->setPlainText(QStringLiteral("No logs."));
        return;
    }
    QString content = QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
    // One trailing newline is dropped, so the view has no empty last line.
    if (content.endsWith('\n')) content.chop(1);
    log_box->setPlainText(content);
    scroll_log_to_end();
}

bool App_goniometr::check_usb() {
    // The result is logged either way; copy_logs_to_usb_settings uses the return value to decide
    // whether to copy.
    const bool found = usb_->find().has_value();
    log_error(found ? "Pendrive connected!" : "Pendrive not connected!!");
    return found;
}

LogExportResult App_goniometr::copy_logs_to_usb() {
    const auto stick = usb_->find();
    if (!stick) {
        log_error("Copy error: Pendrive not found!");
        // With no stick, a default result is returned.
        return {};
    }
    try {
        // Each line reported by the export goes to the error log.
        return export_logs(*stick, log_.folder(), [this](const std::string& line) { log_error(line); });
    } catch (...) {
        // The stick refused its "LOGS" folder or key file: an unexpected fault for the error log.
        fui::report_gui_call_error(std::current_exception());
        return {};
    }
}

void App_goniometr::copy_logs_to_usb_settings() {
    LogExportResult result;
    // check_usb logs the stick's state first; copy_logs_to_usb then looks for the stick again
    // itself.
    if (check_usb()) result = copy_logs_to_usb();
    // result.ok picks the message: the success window shows last_path, and the error window shows
    // no path.
    info_window = result.ok ? std::make_unique<progress_window_gonio>(
                                  QStringLiteral("LOGS WAS COPIED TO USB!"), QString::fromStdString(result.last_path),
                                  QStringLiteral("white"), QStringLiteral("white"), true, this)
                            : std::make_unique<progress_window_gonio>(QStringLiteral("ERROR TO COPIED LOGS!"),
                                                                      QString(), QStringLiteral("white"),
                                                                      QStringLiteral("white"), true, this);
    // The progress window is centred over this window when it has a start window.
    if (QWidget* w = info_window->start_window) {
        const QRect g = frameGeometry();
        w->move(g.x() + (g.width() - w->width()) / 2, g.y() + (g.height() - w->height()) / 2);
    }
}

// ---------------------------------------------------------------- LID speeds

void App_goniometr::change_lid_speed(QLineEdit* entry, double& field) {
    // When lid_speed rejects the text, the entry is rewritten with the stored speed. Because this
    // also runs on every edit, a rejected keystroke is reverted at once.
    if (const auto v = lid_speed(entry->text().toStdString())) {
        field = *v;
    } else {
        entry->setText(QString::fromStdString(value_text(field)));
    }
}

void App_goniometr::change_sped_custom_LID() { change_lid_speed(entry_LID_custom_speed, speed_LID_custom); }

void App_goniometr::change_sped_scen12_LID() { change_lid_speed(entry_scen1_custom_speed, speed_LID_scen_12); }

// ---------------------------------------------------------------- due services

void App_goniometr::create_plan_service_frame(const std::vector<std::pair<std::string, int>>& due) {
    // What went wrong with the plan's file shows here too, also when nothing is due.
    const std::vector<std::string> problems = plan_frame ? plan_frame->plan().problems() : std::vector<std::string>{};
    // With nothing due and no problems, no panel is built and control is shown.
    if (due.empty() && problems.empty()) {
        show_control();
        return;
    }
    // Each call builds a new frame and adds it to tabs.
    plan_service_tab = new QFrame(tabs);
    plan_service_tab->setObjectName(QStringLiteral("plan_service_tab"));
    plan_service_tab->setStyleSheet(
        QStringLiteral("QFrame#plan_service_tab { background-color: %1; }").arg(fui::css_color("grey10")));
    auto* column = new QVBoxLayout(plan_service_tab);
    // The close button and the title stay in place; the lines scroll below them, however many
    // tasks are due.
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* x = make_button(QStringLiteral(" X "), plan_service_tab, 16);
    x->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(fui::css_color("darkred")));
    connect(x, &QPushButton::clicked, this, fui::gui_handler([this] { show_control(); }));
    top->addWidget(x);
    column->addLayout(top);
    auto* title = new QLabel(QStringLiteral("Required service for:"), plan_service_tab);
    title->setFont(fui::ui_font("Roboto", 20, false, true));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(fui::css_color("orange")));
    column->addWidget(title);

    auto* scroll = new QScrollArea(plan_service_tab);
    scroll->setObjectName(QStringLiteral("due_lines"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* lines = new QWidget(scroll);
    auto* lines_column = new QVBoxLayout(lines);
    lines_column->setContentsMargins(0, 0, 0, 0);
    bool fan_cleaning = false;
    int n = 0;
    for (const auto& [key, days] : due) {
        // Lines are numbered from 1 in the order given in due.
        auto* line = new QLabel(QString::fromStdString(due_panel_line(++n, key, days)), lines);
        line->setObjectName(QStringLiteral("due_line"));
        line->setFont(fui::ui_font("Roboto", 16));
        line->setWordWrap(true);
        lines_column->addWidget(line);
        // Remembers whether fan cleaning is due, which decides whether its button is added.
        fan_cleaning = fan_cleaning || key == "fan_cleaning";
    }
    for (const auto& problem : problems) {
        auto* line = new QLabel(QString::fromStdString(problem), lines);
        line->setObjectName(QStringLiteral("plan_problem"));
        line->setFont(fui::ui_font("Roboto", 13));
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(fui::css_color("red")));
        lines_column->addWidget(line);
    }
    lines_column->addStretch(1);
    scroll->setWidget(lines);
    column->addWidget(scroll, 1);
    // The quick "Done" button appears only when fan_cleaning is among the due tasks.
    if (fan_cleaning) {
        auto* done = make_button(QStringLiteral("Done Fan Cleaning"), plan_service_tab, 16);
        done->setObjectName(QStringLiteral("done_fan_cleaning"));
        connect(done, &QPushButton::clicked, this, fui::gui_handler([this] { update_fun_cleaning(); }));
        column->addWidget(done, 0, Qt::AlignLeft);
    }
    tabs->addWidget(plan_service_tab);
    // A built panel replaces the current tab straight away.
    tabs->setCurrentWidget(plan_service_tab);
}

void App_goniometr::update_fun_cleaning() {
    // mark_done saves and refreshes the plan list. The due panel is left as it is while control is
    // shown.
    plan_frame->mark_done("fan_cleaning");
    show_control();
}

}  // namespace q58::goniometer::ui
