#include "foundations/ui/gui_application.hpp"

#include <spdlog/spdlog.h>

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <atomic>
#include <clocale>
#include <mutex>
#include <set>
#include <string>

#include "foundations/platform/error_hooks.hpp"

namespace q58::foundations::ui {

namespace {

std::atomic<bool> g_hook_installed{false};

void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    std::string text = message.toStdString();
    auto logger = spdlog::get("root");
    switch (type) {
        case QtDebugMsg:
        case QtInfoMsg:
            return;  // below the log's level
        case QtWarningMsg: {
            static std::mutex mutex;
            static std::set<std::string> seen;
            std::string origin =
                std::string(context.file ? context.file : "") + ":" + std::to_string(context.line) + ":" + text;
            {
                std::lock_guard lock(mutex);
                if (!seen.insert(origin).second) return;
            }
            if (logger) logger->warn("{}", text);
            return;
        }
        case QtCriticalMsg:
        case QtFatalMsg:
            q58::foundations::report_loop_error("QT", text);
            q58::foundations::write_unhandled("QT EXCEPTION", text + "\n");
            return;  // Qt aborts after a fatal message itself
    }
}

}  // namespace

GuiApplication::GuiApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // QApplication adopts the user's locale for the C library; numbers in files and device
    // replies always use ".", so the C library's number conversions stay in the "C" form.
    std::setlocale(LC_NUMERIC, "C");
}

bool GuiApplication::notify(QObject* receiver, QEvent* event) {
    if (!g_hook_installed) return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        q58::foundations::report_callback_exception("QT", std::current_exception());
        return false;
    }
}

void install_gui_exception_hook(QWidget*) {
    if (!g_hook_installed.exchange(true)) qInstallMessageHandler(qt_message_handler);
}

bool gui_exception_hook_installed() { return g_hook_installed; }

void maximize_window(QWidget* window) {
    if (!window) return;
    // Pending layout is completed without serving events: a caller in the middle of a timer
    // callback (the start-up, the tick) must not be entered again. The window manager applies
    // the new state by itself.
    if (QLayout* layout = window->layout()) layout->activate();
    // Resizable up to the screen; a minimum size the window asked for stays.
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A window not shown yet keeps waiting for its owner to show it, then shows maximised.
    if (window->isVisible())
        window->showMaximized();
    else
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    if (!window->isMaximized()) {
        if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
            window->setGeometry(QRect(QPoint(0, 0), screen->size()));
    }
}

}  // namespace q58::foundations::ui
