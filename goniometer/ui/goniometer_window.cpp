/*
 * Builds and runs the goniometer control window. The constructor reads the settings from main_path
 * and makes the driver, then the supervisor, jog, self-test machine and login guard around it, all
 * sharing one clock and one scheduler. It then lays out the top row, tabs, picture and bottom bar,
 * and connects the driver last. The driver reports through notices_ready, which posts
 * take_driver_notices to the GUI thread, where status notices go to the status line and all others
 * to the log with repeats coalesced. Closing only hides the window; the destructor stops the
 * driver's thread and joins the internet-check worker.
 */
#include "goniometer/ui/goniometer_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "foundations/net/mail.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "goniometer/ui/goniometer_keypad.hpp"
#include "goniometer/ui/goniometer_progress_window.hpp"
#include "goniometer/ui/qt_scheduler.hpp"
#include "goniometer/ui/service_login_window.hpp"
#include "goniometer/ui/wifi_manager.hpp"
#include "goniometer/window_rules.hpp"

namespace q58::goniometer::ui {

namespace fui = foundations::ui;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Goes through std::string, so the path gets the QString's UTF-8 bytes.
std::filesystem::path to_path(const QString& s) { return std::filesystem::path(s.toStdString()); }

}  // namespace

// Member initialisers run in declaration order: services_ is moved in first, so clock_ and log_
// read the moved services_, not the parameter.
App_goniometr::App_goniometr(const QString& main_path, QWidget* parent, WindowServices services)
    : QWidget(parent, Qt::Window),
      services_(std::move(services)),
      clock_(services_.clock ? services_.clock : device::steady_clock()),
      settings_(read_goniometer_settings(to_path(main_path))),
      log_(to_path(main_path), services_.wall_clock ? services_.wall_clock() : std::chrono::system_clock::now()),
      main_path_(main_path) {
    // 1. The driver first: its communication thread starts at once.
    if (!services_.driver.clock) services_.driver.clock = clock_;
    // A driver configuration with no serial numbers of its own takes the ones from the settings;
    // serial numbers that are given are kept.
    if (services_.driver.unit_serial_numbers.empty()) {
        services_.driver.unit_serial_numbers = settings_.unit_serial_numbers;
    }
    // The driver gets services_.driver only after its clock and serial numbers are filled in, so
    // those defaults reach it.
    goniometr = std::make_unique<new_goniometr>(this, services_.driver);
    timers_ = services_.timers ? services_.timers : std::make_shared<QtScheduler>(this);
    // The supervisor, jog and self-test machine hold references to the driver, scheduler and
    // clock; those members are declared before them, so they are destroyed after them.
    supervisor_ = std::make_unique<GoniometerSupervisor>(*goniometr, *this, *timers_, *clock_);
    jog_ = std::make_unique<Jog>(*goniometr, *timers_, *clock_);
    supervisor_->set_jog(jog_.get());
    // A seed from the services makes the self-test machine's choices repeatable; with none given,
    // the other constructor is used.
    self_tests_ = services_.self_test_seed ? std::make_unique<SelfTestMachine>(*goniometr, *this, *timers_, *clock_,
                                                                               *services_.self_test_seed)
                                           : std::make_unique<SelfTestMachine>(*goniometr, *this, *timers_, *clock_);
    login_guard_ = std::make_unique<ServiceLoginGuard>(
        settings_.service_code, *clock_, settings_.login_attempts_before_wait,
        std::chrono::milliseconds(static_cast<long>(settings_.login_first_wait_s * 1000)));
    usb_ = services_.usb ? services_.usb : std::shared_ptr<UsbStickFinder>(system_usb_finder());
    t_fokus_entry = clock_->now();

    // 3. The window: title, fixed size, background, the top row, the tabs beside the picture,
    // the bottom bar.
    setWindowTitle(QStringLiteral("Control Goniometer "));
    setFixedSize(kWidth, kHeight);
    setObjectName(QStringLiteral("goniometer_window"));
    setStyleSheet(QStringLiteral("QWidget#goniometer_window { background-color: %1; }").arg(fui::css_color("grey13")));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 0);
    column->setSpacing(5);
    build_top_row(column);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(5);
    tabs = new QStackedWidget(this);
    tabs->setMinimumWidth(500);
    middle->addWidget(tabs, 1);
    auto* picture_panel = new QWidget(this);
    picture_panel->setFixedWidth(350);
    auto* picture_column = new QVBoxLayout(picture_panel);
    picture_column->setContentsMargins(8, 0, 8, 0);
    picture = new QLabel(picture_panel);
    picture->setAlignment(Qt::AlignCenter);
    const QPixmap gonio(main_path + QStringLiteral("libs/gonio/gonio_app.png"));
    // A missing or unreadable picture leaves the label empty; otherwise the image is stretched to
    // 334 x 400 whatever its aspect.
    if (!gonio.isNull()) picture->setPixmap(gonio.scaled(334, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture_column->addWidget(picture, 0, Qt::AlignCenter);
    middle->addWidget(picture_panel);
    column->addLayout(middle, 1);

    build_bottom_bar(column);
    // The tabs go into the stack only after the bottom bar exists, so the status line and the
    // Connect button are already there for the tabs' builders.
    build_control_tab();
    build_settings_tab();
    show_control();
    // The service tab raises the due-services panel over the others when a task is due.
    build_service_tab();

    // 4. Windowed; F11 toggles full screen.
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    // The shortcut is a child of the window, so the captured this cannot outlive it.
    connect(f11, &QShortcut::activated, this, [this] { czy_fullscreen(); });

    // 5. Connect, then the connection check.
    goniometr->connect();
    supervisor_->after_plug_in();
}

App_goniometr::~App_goniometr() {
    // No call from the driver's thread may reach a window being taken down.
    goniometr->stop_thread();
    // Joining here, before the other members are destroyed, waits out a check still under way, up
    // to its whole time-out.
    if (internet_worker_.joinable()) internet_worker_.join();
}

void App_goniometr::stop_motor() {
    // The self-test is stopped first, then the motor through the supervisor, and only then are
    // listeners told through stopPressed.
    self_tests_->stop_running();
    supervisor_->stop_motor();
    emit stopPressed();
}

QPushButton* App_goniometr::make_button(const QString& text, QWidget* parent, int font_size) {
    auto* b = new QPushButton(text, parent);
    b->setFont(fui::ui_font("Roboto", font_size));
    // Without focus, pressing a button leaves the focus on the entry that had it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// ---------------------------------------------------------------- top row and bottom bar

void App_goniometr::build_top_row(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    control_button = make_button(QStringLiteral("Control"), this);
    settings_button = make_button(QStringLiteral("Settings"), this);
    service_button = make_button(QStringLiteral("Service"), this);
    for (QPushButton* b : {control_button, settings_button, service_button}) {
        b->setFixedHeight(45);
        row->addWidget(b, 1);
    }
    connect(control_button, &QPushButton::clicked, this, fui::gui_handler([this] { show_control(); }));
    connect(settings_button, &QPushButton::clicked, this, fui::gui_handler([this] { show_settings(); }));
    // The Service button opens the login window instead of raising the Service tab.
    connect(service_button, &QPushButton::clicked, this, fui::gui_handler([this] { otworz_okno_logowania(); }));
    column->addLayout(row);
}

void App_goniometr::build_bottom_bar(QVBoxLayout* column) {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(5);

    button_connect = make_button(QStringLiteral("Connect"), bar);
    button_connect->setFixedWidth(205);
    // The fill stays dark red until show_connection restyles the button.
    button_connect->setStyleSheet(QStringLiteral("QPushButton { background-color: #aa0000; }"));
    connect(button_connect, &QPushButton::clicked, this, fui::gui_handler([this] { connect_goniometr(); }));
    row->addWidget(button_connect);

    log_label = new QLabel(QStringLiteral("   LOG info: "), bar);
    log_label->setFont(fui::ui_font("Roboto", 20));
    log_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    log_label->setMinimumWidth(0);
    // An ignored width policy lets a long status text be cut off instead of widening the bar.
    log_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    show_status("   LOG info: ", "orange");
    row->addWidget(log_label, 1);

    button_stop = make_button(QStringLiteral("STOP"), bar);
    button_stop->setFixedWidth(140);
    button_stop->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(fui::css_color("orange")));
    connect(button_stop, &QPushButton::clicked, this, fui::gui_handler([this] { stop_motor(); }));
    row->addWidget(button_stop);

    button_odblokuj = make_button(QStringLiteral("Unlock"), bar);
    button_odblokuj->setFixedWidth(140);
    button_odblokuj->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; }").arg(fui::css_color("grey30")));
    connect(button_odblokuj, &QPushButton::clicked, this, fui::gui_handler([this] { do_odblokuj_goniometr(); }));
    row->addWidget(button_odblokuj);

    button_wifi = new QPushButton(bar);
    button_wifi->setFixedSize(40, 40);
    button_wifi->setFocusPolicy(Qt::NoFocus);
    button_wifi->setIcon(QIcon(main_path_ + QStringLiteral("libs/gonio/wifi.png")));
    button_wifi->setIconSize(QSize(32, 32));
    // The border starts red and internet_ok_ starts false, before any check has answered.
    set_wifi_border(false);
    connect(button_wifi, &QPushButton::clicked, this, fui::gui_handler([this] {
                emit wifiRequested();
                open_wifi_menager();
            }));
    row->addWidget(button_wifi);
    column->addWidget(bar);
    // One check runs at start-up; wifi_chain_ is still false, so checks do not repeat until the
    // Wi-Fi window is first opened.
    chech_wifi();
}

namespace {
// The scheduler id under which the next internet check is armed; the log flush uses 21.
constexpr int kWifiCheckTimer = 20;

// The Wi-Fi window: its close box only hides it.
class WifiWindow : public QWidget {
public:
    WifiWindow(QWidget* parent, std::function<void()> on_close)
        : QWidget(parent, Qt::Window), on_close_(std::move(on_close)) {}

protected:
    // The close is refused, so the window stays alive; on_close_ hides it, and the next
    // open_wifi_menager only shows it again.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        on_close_();
    }

private:
    std::function<void()> on_close_;
};
}  // namespace

void App_goniometr::open_wifi_menager() {
    // wifi_window_ is a QPointer, null before the first opening and after the window is destroyed;
    // in both cases a new window is built.
    if (wifi_window_) {
        wifi_window_->show();
        wifi_window_->raise();
        return;
    }
    auto* window = new WifiWindow(this, [this] { close_wifi(); });
    window->setWindowTitle(QStringLiteral("Wifi Manager"));
    window->resize(400, 200);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 20);
    // An empty system name in the services means this machine's own.
    layout->addWidget(new WiFiManager(window, services_.wifi_system.empty() ? current_system_name()
                                                                            : services_.wifi_system,
                                      services_.wifi_tools));
    // Offsets by half the 400 x 200 start size, which centres the Wi-Fi window on this window.
    window->move(geometry().center() - QPoint(200, 100));
    wifi_window_ = window;
    window->show();
    // Only the first opening starts the chain, and nothing here clears wifi_chain_, so from then
    // on a check follows each answer.
    if (!wifi_chain_) {
        wifi_chain_ = true;
        chech_wifi();
    }
}

void App_goniometr::close_wifi() {
    if (wifi_window_) {
        // Closed means done: a scan or join still under way is ended, not left to run on.
        if (auto* panel = wifi_window_->findChild<WiFiManager*>()) panel->stop_tools();
        wifi_window_->hide();
    }
    // Checks right away, unless a check is already under way, in which case this call does
    // nothing.
    chech_wifi();
}

void App_goniometr::chech_wifi() {
    // check_running_ is cleared only on the GUI thread when the answer arrives, so at most one
    // worker runs at a time.
    if (check_running_) return;
    check_running_ = true;
    // The internet check may take its whole time-out: a worker runs it and the answer colours
    // the Wi-Fi border when it comes. The previous worker has answered already.
    if (internet_worker_.joinable()) internet_worker_.join();
    // A check given in the services replaces the installation's check.
    auto check =
        services_.internet_check ? services_.internet_check : [] { return foundations::czy_dziala_internet(); };
    // The worker holds a guarded pointer, so an answer that arrives after the window is gone is
    // dropped.
    QPointer<App_goniometr> self(this);
    internet_worker_ = std::jthread([self, check] {
        bool ok = false;
        // Any exception from the check counts as no internet.
        try {
            ok = check();
        } catch (...) {
            ok = false;
        }
        // The answer is applied on the GUI thread, the only thread that touches check_running_,
        // the border and the scheduler.
        fui::safe_gui_call(self, [self, ok] {
            if (!self) return;
            self->check_running_ = false;
            self->set_wifi_border(ok);
            // The next check is armed 1 s after this answer, not 1 s after this check started, so
            // a slow check stretches the period.
            if (self->wifi_chain_)
                self->timers_->arm(kWifiCheckTimer, std::chrono::seconds(1), [self] {
                    if (self) self->chech_wifi();
                });
        });
    });
}

void App_goniometr::set_wifi_border(bool ok) {
    internet_ok_ = ok;
    button_wifi->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 4px; padding: 0px; }")
                                   .arg(fui::css_color(ok ? "darkgreen" : "red")));
}

// ---------------------------------------------------------------- tabs

void App_goniometr::raise_tab(QWidget* tab, QPushButton* button) {
    tabs->setCurrentWidget(tab);
    // Only the raised tab's button gets the grey fill; the others get an empty style sheet, which
    // drops any earlier highlight.
    for (QPushButton* b : {control_button, settings_button, service_button}) {
        b->setStyleSheet(b == button ? QStringLiteral("QPushButton, QPushButton:hover { background-color: %1; }")
                                           .arg(fui::css_color("grey30"))
                                     : QString());
    }
}

void App_goniometr::show_control() {
    raise_tab(control_tab, control_button);
    // czy_serwice_open is true only while the Service tab is the one shown.
    czy_serwice_open = false;
}

void App_goniometr::show_settings() {
    raise_tab(settings_tab, settings_button);
    czy_serwice_open = false;
}

void App_goniometr::show_service() {
    raise_tab(service_tab, service_button);
    czy_serwice_open = true;
}

void App_goniometr::czy_fullscreen() {
    screen_full = !screen_full;
    if (screen_full) {
        showFullScreen();
    } else {
        showNormal();
    }
}

// ---------------------------------------------------------------- status and log

void App_goniometr::show_status(const std::string& text, const std::string& colour) {
    // status_colour_ keeps the colour name as given, before css_color translates it.
    status_colour_ = q(colour);
    log_label->setText(q(text));
    log_label->setStyleSheet(QStringLiteral("color: %1;").arg(fui::css_color(status_colour_)));
}

namespace {
constexpr int kLogFlushTimer = 21;
}  // namespace

void App_goniometr::log_error(const std::string& message) {
    // add returns the lines to write now, which may be none; pending() tells whether something is
    // held back for a later flush.
    for (const auto& m : log_repeats_.add(message, clock_->now())) write_log_line(m);
    if (log_repeats_.pending()) {
        // The count of a run of repeats goes out a second after the last of them at the latest.
        QPointer<App_goniometr> self(this);
        // The flush runs through a guarded pointer, so it is skipped once the window is gone.
        timers_->arm(kLogFlushTimer, std::chrono::seconds(1), [self] {
            if (!self) return;
            for (const auto& m : self->log_repeats_.flush()) self->write_log_line(m);
        });
    }
}

void App_goniometr::write_log_line(const std::string& message) {
    // The line goes to the day's file first; the view shows the line that append returns, without
    // its trailing newline.
    std::string line =
        log_.append(message, services_.wall_clock ? services_.wall_clock() : std::chrono::system_clock::now());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // Before the log view exists, lines reach only the file.
    if (!log_box) return;
    // "No logs." stands for an empty day, not for a line of it.
    if (log_box->toPlainText() == QStringLiteral("No logs.")) log_box->clear();
    log_box->appendPlainText(q(line));
    scroll_log_to_end();
}

void App_goniometr::scroll_log_to_end() {
    if (!log_box) return;
    log_box->moveCursor(QTextCursor::End);
    // The scroll bar is also set to its maximum after the cursor move, to keep the last line in
    // view.
    log_box->verticalScrollBar()->setValue(log_box->verticalScrollBar()->maximum());
}

void App_goniometr::redraw() { repaint(); }

void App_goniometr::notices_ready() {
    // notices_ready is called from the driver's thread; the work is posted to the window's thread,
    // so widgets are touched only there.
    fui::detail::post_to_thread_of(this, [this] { take_driver_notices(); });
}

void App_goniometr::take_driver_notices() {
    // Each notice that is not of the status kind goes to the log.
    for (const auto& n : goniometr->take_notices()) {
        if (n.kind == Notice::Kind::status) {
            show_status(n.text, n.colour);
        } else {
            log_error(n.text);
        }
    }
}

// ---------------------------------------------------------------- connection and homing display

void App_goniometr::show_connection(bool connected) {
    // Not connected: grey fill with a dark red border.
    if (!connected) {
        button_connect->setText(QStringLiteral("Not Connected"));
        button_connect->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px solid %2; }")
                                          .arg(fui::css_color("grey20"), fui::css_color("darkred")));
        return;
    }
    button_connect->setText(QStringLiteral("Connected"));
    // The fill stays as it was; only the border turns green.
    QString fill = QStringLiteral("#aa0000");
    // The fill is read back from the current style sheet. It is grey once Not Connected has been
    // shown, else the dark red of start-up, so after Not Connected and then Connected the button
    // stays grey with a green border.
    if (button_connect->styleSheet().contains(fui::css_color("grey20"))) fill = fui::css_color("grey20");
    button_connect->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px solid %2; }")
                                      .arg(fill, fui::css_color("darkgreen")));
}

void App_goniometr::enable_calibration() {
    for (QPushButton* b : {button_calibr_C, button_calibr_y, button_calibr_Z}) {
        b->setEnabled(true);
        // Empty style sheets drop the green fill that homing_started gave.
        b->setStyleSheet(QString());
    }
}

void App_goniometr::homing_started(HomedAxis axis) {
    // Any axis other than gamma and z falls through to the C button.
    QPushButton* own = axis == HomedAxis::gamma ? button_calibr_y
                       : axis == HomedAxis::z   ? button_calibr_Z
                                                : button_calibr_C;
    for (QPushButton* b : {button_calibr_C, button_calibr_y, button_calibr_Z}) {
        // Only the homing axis's button stays enabled and turns green; the others keep their
        // style.
        b->setEnabled(b == own);
        if (b == own) {
            b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(fui::css_color("darkgreen")));
        }
    }
}

// ---------------------------------------------------------------- hiding

void App_goniometr::closeEvent(QCloseEvent* event) {
    // Closing never destroys the window; hiding it runs hideEvent, which releases the jog and
    // stops any self-test.
    event->ignore();
    hide();
}

void App_goniometr::hideEvent(QHideEvent* event) {
    // A held jog button gets no release while the window is gone, and no one watches a
    // self-test moving the goniometer.
    jog_->release();
    self_tests_->stop_running();
    QWidget::hideEvent(event);
}

}  // namespace q58::goniometer::ui
