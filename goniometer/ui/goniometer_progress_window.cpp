/*
 * Builds and shows an information window at once, in the constructor. It has a black title bar
 * whose label drags the window, an optional close button, and two centred, wrapped text lines on
 * an orange panel, each in its own colour. The QObject only holds a guarded pointer to the window,
 * and close() and the destructor both schedule the window's deletion.
 */
#include "goniometer/ui/goniometer_progress_window.hpp"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::goniometer::ui {

namespace fui = foundations::ui;

progress_window_gonio::progress_window_gonio(const QString& info1, const QString& info2, const QString& color1,
                                             const QString& color2, bool czy_close_button, QWidget* root) {
    // The window is a separate top-level widget, not this QObject; start_window is a QPointer, so
    // it turns null once Qt deletes the window, which the checks in close() and the destructor
    // rely on.
    auto* window = new QWidget(root, Qt::Window);
    start_window = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Information"));
    window->setObjectName(QStringLiteral("gonio_info"));
    window->setStyleSheet(QStringLiteral("QWidget#gonio_info { background-color: %1; }").arg(fui::css_color("grey13")));
    window->setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(window);
    bar->setStyleSheet(QStringLiteral("background-color: black;"));
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(0, 0, 5, 0);
    header = new QLabel(QStringLiteral("   Info!"), bar);
    header->setFont(fui::ui_font("Roboto", 30));
    header->setStyleSheet(QStringLiteral("color: white; background-color: black;"));
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar_row->addWidget(header, 1);
    new fui::WindowDragger(header);
    if (czy_close_button) {
        close_button = fui::make_bar_close_button(bar);
        // The handler calls this object's close(), which hides and deletes the window but leaves
        // this object alive.
        connect(close_button, &QPushButton::clicked, this, fui::gui_handler([this] { close(); }));
        bar_row->addWidget(close_button, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addWidget(bar);

    auto* panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("gonio_info_panel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#gonio_info_panel { background-color: %1; }").arg(fui::css_color("orange")));
    auto* lines = new QVBoxLayout(panel);
    lines->setContentsMargins(20, 20, 20, 20);
    close_lable = new QLabel(info1, panel);
    close_lable->setFont(fui::ui_font("Roboto", 25, false, true));
    close_lable_2 = new QLabel(info2, panel);
    close_lable_2->setFont(fui::ui_font("Roboto", 20));
    // Both labels get the same alignment, wrapping and stretch; only the text colour differs,
    // color1 for the first line and color2 for the second.
    for (auto [label, colour] : {std::pair{close_lable, color1}, std::pair{close_lable_2, color2}}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fui::css_color(colour)));
        lines->addWidget(label, 1);
    }
    column->addWidget(panel, 1);

    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // On Linux the splash-screen flag is added to the frameless, stay-on-top flags.
    if (foundations::system_version() == "Linux") flags |= Qt::SplashScreen;
    window->setWindowFlags(flags);
    // Centres on root's screen when there is one, else on the primary screen; with no screen at
    // all the window keeps its default position.
    QScreen* screen = root && root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        // On a 1920 x 1080 screen at the origin this gives (660, 365).
        window->move(s.x() + (s.width() - kWidth) / 2, s.y() + (s.height() - kHeight) / 2);
    }
    window->show();
    window->raise();
}

progress_window_gonio::~progress_window_gonio() {
    if (start_window) start_window->deleteLater();
}

void progress_window_gonio::close() {
    if (!start_window) return;
    start_window->hide();
    // hide() takes the window off screen at once, while deleteLater frees it only when control
    // returns to the event loop.
    start_window->deleteLater();
}

}  // namespace q58::goniometer::ui
