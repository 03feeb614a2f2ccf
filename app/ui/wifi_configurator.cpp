/*
 * Builds and drives the USB Wi-Fi provisioning window. The button handlers pass work to `start`,
 * which checks that a link exists and that no exchange is running, joins the previous worker
 * thread and runs the work on a new one over an AT session opened on the held link. Anything the
 * worker wants shown, such as log lines, table rows, information windows or a found IP, goes back
 * through `post` and `safe_gui_call` with a QPointer to this window. `busy_` is set in `start` and
 * cleared only by the last callback the worker posts, so exchanges run one at a time.
 */
#include "app/ui/wifi_configurator.hpp"

#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>

#include "foundations/ui/safe_gui_call.hpp"

namespace q58::app::ui {

namespace wifi = q58::device::wifi;

namespace {

// Roboto at the given point size, 10 unless asked otherwise.
QLabel* label(const QString& text, QWidget* parent, int size = 10, bool bold = false) {
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Roboto"));
    f.setPointSize(size);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

}  // namespace

WifiConfigurator::WifiConfigurator(wifi::LinkProvider link, QWidget* parent, std::shared_ptr<device::Clock> clock)
    : QWidget(parent, parent ? Qt::Window : Qt::WindowFlags()), ser(std::move(link)), clock_(std::move(clock)) {
    setWindowTitle(QStringLiteral("Wifi configurator via USB"));
    setFixedSize(1000, 650);
    build();
    // With an empty provider all five command buttons start disabled.
    _set_connected_state(static_cast<bool>(ser));
}

WifiConfigurator::~WifiConfigurator() = default;

void WifiConfigurator::build() {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    root->addLayout(top, 1);

    auto* instruction = new QVBoxLayout;
    instruction->addWidget(label(QString(), this));
    instruction->addWidget(label(QStringLiteral("INSTRUCTION:"), this, 12, true));
    instruction->addWidget(label(QString(), this));
    // The last three strings are one sentence split over three labels.
    for (const char* step :
         {"1. Check Wifi Network Name on PC.", "2. Set this Wifi as PRIVATE.", "3. Connect the  Spectrometer to PC by USB.",
          "4. Scan Wifi - Press button.", "5. Select Network and enter password.",
          "6. Try connect device to wifi network.", "7. Turn on Wifi Mode od device.",
          "8. The power button  be light-blue.", "9. Disconnect the USB cable within 6 seconds.",
          "10. At that time, Wi-Fi will be automatically ", "turned off and communication will switch ", "to USB."})
        instruction->addWidget(label(QString::fromUtf8(step), this, 9));
    instruction->addStretch(1);
    top->addLayout(instruction);

    auto* network = new QVBoxLayout;
    button_scan = new QPushButton(QStringLiteral("Scan"), this);
    button_scan->setFixedSize(100, 35);
    network->addWidget(button_scan);
    table = new QTableWidget(0, 5, this);
    table->setHorizontalHeaderLabels({"Signal", "WiFi Name", "RSSI", "Channel", "MAC"});
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The side columns as wide as their heading (Roboto 12) or their widest entry (Roboto 10, a
    // MAC address for "MAC") needs, no wider: at 70 and 150 px the stretching
    // "WiFi Name" column kept too little of the fixed window's width for its own heading.
    QFont heading_font(QStringLiteral("Roboto"));
    heading_font.setPointSize(12);
    QFont cell_font(QStringLiteral("Roboto"));
    cell_font.setPointSize(10);
    const QFontMetrics heading(heading_font), cell(cell_font);
    // The widest text expected in each column; empty for "WiFi Name", which stretches to fill the
    // remaining width instead.
    const QString widest[] = {QStringLiteral("100%"), QString(), QStringLiteral("-100 dBm"), QStringLiteral("13"),
                              QStringLiteral("00:00:00:00:00:00")};
    for (int c = 0; c < 5; ++c) {
        const int text = std::max(heading.horizontalAdvance(table->horizontalHeaderItem(c)->text()),
                                  cell.horizontalAdvance(widest[c]));
        // 12 px on top of the text leaves room for the cell's padding.
        table->setColumnWidth(c, text + 12);
    }
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Ten rows at the 20 px section size set above, plus 26 px for the header.
    table->setFixedHeight(10 * 20 + 26);
    table->setStyleSheet(QStringLiteral(
        "QTableWidget { background: #262626; color: white; font: 10pt 'Roboto'; }"
        "QTableWidget::item:selected { background: lightblue; color: #4d4d4d; }"
        "QHeaderView::section { background: #1a1a1a; color: white; font: 12pt 'Roboto'; }"));
    network->addWidget(table);
    auto* entries = new QGridLayout;
    entries->addWidget(label(QStringLiteral("WiFi Name:"), this), 0, 0);
    entry_ssid = new QLineEdit(this);
    entry_ssid->setFixedWidth(200);
    entries->addWidget(entry_ssid, 0, 1);
    entries->addWidget(label(QStringLiteral("Password:"), this), 1, 0);
    entry_password = new QLineEdit(this);
    entry_password->setFixedWidth(200);
    entry_password->setEchoMode(QLineEdit::Password);
    entry_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    entries->addWidget(entry_password, 1, 1);
    button_connect = new QPushButton(QStringLiteral("Connect to Wi-Fi"), this);
    button_connect->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    button_connect->setMinimumWidth(130);
    // The button spans both entry rows in the third column.
    entries->addWidget(button_connect, 0, 2, 2, 1);
    network->addLayout(entries);
    network->addStretch(1);
    top->addLayout(network, 1);

    auto* comm_box = new QWidget(this);
    comm_box->setFixedWidth(300);
    auto* comm = new QVBoxLayout(comm_box);
    comm->addWidget(label(QStringLiteral("Communication Mode:"), comm_box, 12, true));
    button_wifi_on = new QPushButton(QStringLiteral("Turn ON Wi-Fi Mode"), comm_box);
    button_wifi_off = new QPushButton(QStringLiteral("Turn OFF Wi-Fi Mode"), comm_box);
    button_show_ip = new QPushButton(QStringLiteral("Show IP"), comm_box);
    for (auto* b : {button_wifi_on, button_wifi_off, button_show_ip}) {
        b->setFixedHeight(35);
        comm->addWidget(b);
    }
    comm->addStretch(1);
    top->addWidget(comm_box);

    root->addWidget(label(QStringLiteral("Logs"), this, 12, true));
    log_box = new QTextEdit(this);
    log_box->setReadOnly(true);
    log_box->setLineWrapMode(QTextEdit::WidgetWidth);
    log_box->setStyleSheet(QStringLiteral("background: #1a1a1a; color: white;"));
    root->addWidget(log_box, 1);

    connect(button_scan, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { scan(); }));
    connect(button_connect, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { connect_to_wifi(); }));
    connect(button_show_ip, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { show_ip(); }));
    connect(button_wifi_on, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { wifi_on(); }));
    connect(button_wifi_off, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { wifi_off(); }));
    // Every cell of a row carries the SSID as UserRole data (set in `scan`), so any selected row
    // gives the name; an empty name leaves the entry unchanged.
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = table->selectionModel()->selectedRows(1);
        if (rows.isEmpty()) return;
        const QString ssid = rows.front().data(Qt::UserRole).toString();
        if (!ssid.isEmpty()) entry_ssid->setText(ssid);
    });
}

void WifiConfigurator::closeEvent(QCloseEvent* event) {
    // Closing only hides the window, so its widgets, log and any running worker remain for the
    // next time it is shown.
    hide();
    event->ignore();
}

void WifiConfigurator::_set_connected_state(bool connected) {
    for (auto* b : {button_scan, button_connect, button_wifi_on, button_wifi_off, button_show_ip})
        b->setEnabled(connected);
}

void WifiConfigurator::log_write(const QString& text) {
    QString t = text;
    while (!t.isEmpty() && (t.back().isSpace())) t.chop(1);
    // Moving to the end first appends even if the operator clicked elsewhere in the log; moving
    // again scrolls to the new line.
    log_box->moveCursor(QTextCursor::End);
    log_box->insertPlainText(t + QStringLiteral("\n"));
    log_box->moveCursor(QTextCursor::End);
}

QDialog* WifiConfigurator::show__info(const QString& text) {
    auto* w = new QDialog(this);
    // Deleted on close; `info_window` is a QPointer, so it becomes null once that happens.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("  Information"));
    w->setFixedSize(400, 200);
    w->setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(w);
    auto* l = label(text, w, 12);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    column->addWidget(l);
    const QRect g = geometry();
    // Centred over this window's current geometry.
    w->move(g.x() + (g.width() - w->width()) / 2, g.y() + (g.height() - w->height()) / 2);
    info_window = w;
    w->show();
    w->setFocus();
    return w;
}

void WifiConfigurator::post(std::function<void()> fn) {
    foundations::ui::safe_gui_call(QPointer<WifiConfigurator>(this), std::move(fn));
}

bool WifiConfigurator::start(Work work, const QString& error_prefix, std::function<void()> after) {
    // Refuses when there is no link or an exchange is running; a caller that has already disabled
    // a button must restore it itself, since `after` will not run.
    if (!ser || busy_) return false;
    busy_ = true;
    // `busy_` is false only after the previous worker's final callback has run, so this join waits
    // at most for that thread to return.
    if (worker_.joinable()) worker_.join();
    // The provider is captured by value, so the running exchange keeps the provider it started
    // with.
    worker_ = std::jthread([this, provider = ser, work = std::move(work), error_prefix, after = std::move(after)] {
        try {
            // `hold` keeps the link lent for the whole session and releases it at the end of the
            // try block.
            const auto hold = provider();
            device::Link* link = hold ? hold->link() : nullptr;
            if (!link) throw device::LinkError("the spectrometer's link is closed");
            wifi::AtSession session(*link, *clock_);
            work(session);
        } catch (const std::exception& e) {
            // Any failure, including a closed link, becomes one log line prefixed with the
            // operation's name.
            post([this, t = error_prefix + QString::fromUtf8(e.what())] { log_write(t); });
        }
        // Posted on both the success and the failure path, so `busy_` is cleared and `after` runs
        // either way.
        post([this, after] {
            busy_ = false;
            if (after) after();
        });
    });
    return true;
}

void WifiConfigurator::scan() {
    // Checked here as well because the table is cleared and the button disabled before `start` is
    // called.
    if (!ser || busy_) return;
    button_scan->setEnabled(false);
    table->setRowCount(0);
    start(
        [this](wifi::AtSession& s) {
            const auto networks = wifi::provisioning_scan(
                s, [this](const std::string& line) { post([this, t = QString::fromStdString(line)] { log_write(t); }); });
            post([this, networks] {
                for (const auto& n : networks) {
                    const int row = table->rowCount();
                    table->insertRow(row);
                    const QString ssid = QString::fromStdString(n.ssid);
                    const QString cells[] = {QString::fromUtf8(wifi::wifi_signal_icon(n.rssi)), ssid,
                                             QString::number(n.rssi) + " dBm", QString::number(n.channel),
                                             QString::fromStdString(n.mac)};
                    for (int c = 0; c < 5; ++c) {
                        auto* item = new QTableWidgetItem(cells[c]);
                        // Stored on each cell so the selection handler can read the name from any
                        // column.
                        item->setData(Qt::UserRole, ssid);
                        item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
                        table->setItem(row, c, item);
                    }
                }
            });
        },
        QStringLiteral("[ERR] Scan: "), [this] { button_scan->setEnabled(static_cast<bool>(ser)); });
}

void WifiConfigurator::connect_to_wifi() {
    if (!ser || busy_) return;
    // Only the name is trimmed; the password is used as typed.
    const std::string ssid = entry_ssid->text().trimmed().toStdString();
    const std::string pass = entry_password->text().toStdString();
    if (ssid.empty()) {
        show__info(QStringLiteral("Insert SSID (or select from list)."));
        return;
    }
    // Escaping is run here only to reject unusable text on the GUI thread before a worker starts;
    // its results are not kept.
    try {
        wifi::escape_at_text(ssid);
        wifi::escape_at_text(pass);
    } catch (const wifi::AtTextError& e) {
        show__info(QStringLiteral("The network name and the password may not hold control characters."));
        log_write(QStringLiteral("[ERR] Join: ") + e.what());
        return;
    }
    button_connect->setEnabled(false);
    const bool started = start(
        [this, ssid, pass](wifi::AtSession& s) {
            try {
                const auto log = [this](const std::string& line) {
                    post([this, t = QString::fromStdString(line)] { log_write(t); });
                };
                const wifi::JoinResult r = wifi::provisioning_join(s, ssid, pass, log);
                if (r.ok) {
                    // `r.ip` is read only when the join reports success.
                    post([this, address = *r.ip] {
                        log_write(QStringLiteral("[OK] Connected. Device IP: ") + QString::fromStdString(address));
                        show__info(QStringLiteral("Connected!\n\nDevice IP: ") + QString::fromStdString(address));
                        ip = address;
                        nowe_ip = true;
                    });
                } else {
                    // Masking happens on the worker before posting, so the password reaches
                    // neither the log nor the window; the window shows at most 800 characters.
                    const QString masked = QString::fromStdString(wifi::mask_secret(r.raw, pass));
                    post([this, masked] {
                        log_write(QStringLiteral("[ERR] Comuniaction Error:\n\n") + masked);
                        show__info(QStringLiteral("Comuniaction Error:!\n\n") + masked.left(800));
                    });
                }
            } catch (const std::exception& e) {
                // Exceptions are caught inside the work so the message can be masked; otherwise
                // `start`'s own handler would log `what()` unmasked.
                const QString text = QString::fromStdString(wifi::mask_secret(e.what(), pass));
                post([this, text] {
                    log_write(QStringLiteral("[ERR] Join: ") + text);
                    // Opened non-modally and deleted when closed.
                    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Błąd"), text, QMessageBox::Ok, this);
                    box->setAttribute(Qt::WA_DeleteOnClose);
                    box->open();
                });
            }
        },
        QStringLiteral("[ERR] Join: "), [this] { button_connect->setEnabled(static_cast<bool>(ser)); });
    // When `start` refuses, `after` never runs, so the button is restored here.
    if (!started) button_connect->setEnabled(static_cast<bool>(ser));
}

void WifiConfigurator::show_ip() {
    // No guard of its own: `start` refuses when there is no link or an exchange is running.
    start(
        [this](wifi::AtSession& s) {
            const auto found = wifi::provisioning_show_ip(
                s, [this](const std::string& line) { post([this, t = QString::fromStdString(line)] { log_write(t); }); });
            // When no address is found, only the exchange's log lines remain.
            if (!found) return;
            post([this, address = *found] {
                show__info(QStringLiteral("IP  Address:\n\n") + QString::fromStdString(address));
                ip = address;
                nowe_ip = true;
            });
        },
        QStringLiteral("[ERR] CIPSTA: "));
}

void WifiConfigurator::wifi_on() {
    if (!ser || busy_) return;
    // A QPointer because the progress window deletes itself on close; if the operator closes it
    // first, the worker's callback sees null.
    QPointer<QDialog> progress =
        show__info(QStringLiteral("Turning on Wi-Fi in progress.\n\n Please wait 5-10 seconds."));
    start(
        [this, progress](wifi::AtSession& s) {
            wifi::provisioning_wifi_on(
                s, [this](const std::string& line) { post([this, t = QString::fromStdString(line)] { log_write(t); }); });
            post([this, progress] {
                if (progress) progress->close();
                show__info(QStringLiteral("Check the color of the button on the device. \n\n"
                                          "If it is light blue, you can disconnect the USB. "));
            });
        },
        QStringLiteral("[ERR] Wi-Fi ON: "));
}

void WifiConfigurator::wifi_off() {
    // Reports only through the log lines; no window opens when it ends.
    start(
        [this](wifi::AtSession& s) {
            wifi::provisioning_wifi_off(
                s, [this](const std::string& line) { post([this, t = QString::fromStdString(line)] { log_write(t); }); });
        },
        QStringLiteral("[ERR] Wi-Fi OFF: "));
}

}  // namespace q58::app::ui
