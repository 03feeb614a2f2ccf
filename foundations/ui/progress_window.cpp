/*
 * Builds the two-line information window as a separate top-level QWidget held in start_window,
 * with a drag bar, an optional close cell, and a frame holding two centred, wrapped labels. The
 * progress_window object is not the window's Qt parent. It keeps plain pointers to the children
 * and a QPointer to the window, so once the window is deleted start_window turns null and
 * ensure_open throws. The "X" button calls close(), which only marks the window. close_x hides and
 * destroys the window, and the destructor schedules its deletion if it still exists.
 */
#include "foundations/ui/progress_window.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::foundations::ui {

namespace {

QString label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent;").arg(css_color(color));
}

}  // namespace

progress_window::progress_window(const QString& info1, const QString& color1, const QString& info2,
                                 const QString& color2, bool czy_close_button, QWidget* parent, HostModule module) {
    czy_wybrano = false;
    czy_stop = false;
    // With no parent the report's copy is an independent window, and the screen lookup below falls
    // back to the primary screen.
    if (module == HostModule::report) parent = nullptr;

    // Qt::Window makes it top-level even with a parent. Deleting that parent deletes the window
    // too, and start_window then reads null.
    auto* window = new QWidget(parent, Qt::Window);
    start_window = window;
    // A window-manager close destroys the window as well; after that every checked operation
    // throws.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (module != HostModule::report) window->setWindowTitle(QStringLiteral("Information"));
    window->setStyleSheet(QStringLiteral("QWidget#info_window { background-color: %1; }").arg(dark::window.name()));
    // The selector matches this object name, so the background colours the window alone, not its
    // child widgets.
    window->setObjectName(QStringLiteral("info_window"));

    auto* grid = new QGridLayout(window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Columns 0 to 2, each at least 80 px wide, carry the drag bar and column 3 the close cell;
    // equal stretch shares the width evenly.
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 80);
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(1, 1);
    window->resize(kWidth, kHeight);
    if (parent && module == HostModule::visualiser) window->setFixedSize(kWidth, kHeight);

    drag_bar = make_drag_bar(window, QStringLiteral("  Info"), /*italic=*/false);
    dragger_ = new WindowDragger(drag_bar);
    close_button = make_bar_close_button(window);
    connect(close_button, &QPushButton::clicked, this, gui_handler([this] { close(); }));

    // Without the button the bar spans all four columns, and the button is still created but
    // hidden, so close_button is never null.
    if (czy_close_button) {
        grid->addWidget(drag_bar, 0, 0, 1, 3);
        auto* cell = new QWidget(window);
        cell->setStyleSheet(QStringLiteral("background-color: %1;").arg(css_color("grey0")));
        auto* cell_layout = new QGridLayout(cell);
        cell_layout->setContentsMargins(2, 0, 5, 0);
        cell_layout->addWidget(close_button, 0, 0, Qt::AlignCenter);
        grid->addWidget(cell, 0, 3);
    } else {
        grid->addWidget(drag_bar, 0, 0, 1, 4);
        close_button->hide();
    }

    frame = new QFrame(window);
    frame->setObjectName(QStringLiteral("info_frame"));
    // paint_frame also records the colour, so frame_color() reads "darkgreen" from the start.
    paint_frame(QStringLiteral("darkgreen"));
    auto* frame_cell = new QGridLayout;
    frame_cell->setContentsMargins(10, 10, 10, 10);
    frame_cell->addWidget(frame, 0, 0);
    grid->addLayout(frame_cell, 1, 0, 1, 4);

    auto* inner = new QGridLayout(frame);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    for (int c = 0; c < 4; ++c) inner->setColumnStretch(c, 1);
    inner->setRowStretch(0, 1);
    inner->setRowStretch(1, 1);
    close_lable = new QLabel(info1, frame);
    close_lable_2 = new QLabel(info2, frame);
    close_lable->setStyleSheet(label_style(color1));
    close_lable_2->setStyleSheet(label_style(color2));
    // The two labels take rows 0 and 1, each across all four columns.
    int line_row = 0;
    for (QLabel* l : {close_lable, close_lable_2}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(20, 20, 20, 10);
        cell->addWidget(l);
        inner->addLayout(cell, line_row++, 0, 1, 4);
    }

    // The flags are set before show(), because setWindowFlags re-parents the widget and would hide
    // it if it were visible.
    window->setWindowFlags(info_window_flags(q58::foundations::system_version(), module));
    window->ensurePolished();
    // Centring uses the whole screen size: a 400 x 250 window on a 1920 x 1080 screen lands at
    // (760, 415).
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize s = screen->size();
        window->move(static_cast<int>((s.width() - window->width()) / 2.0),
                     static_cast<int>((s.height() - window->height()) / 2.0));
    }
    window->show();
    window->raise();
}

// The window is not a Qt child of this object, so it is deleted here, through the event loop.
progress_window::~progress_window() {
    if (start_window) start_window->deleteLater();
}

void progress_window::ensure_open() const {
    // czy_wybrano is needed because close_x defers the deletion, and start_window stays non-null
    // until the event loop runs it.
    if (!start_window || czy_wybrano) throw WindowGoneError("the information window is already closed");
}

void progress_window::set_frame_color(const QString& color) {
    ensure_open();
    paint_frame(color);
}

void progress_window::paint_frame(const QString& color) {
    frame_color_ = color;
    frame->setStyleSheet(
        QStringLiteral("QFrame#info_frame { background-color: %1; border-radius: 6px; }").arg(css_color(color)));
}

void progress_window::set_line_color(int line, const QString& color) {
    ensure_open();
    (line == 1 ? close_lable : close_lable_2)->setStyleSheet(label_style(color));
}

void progress_window::close() {
    ensure_open();
    // The window stays open. repaint draws the orange frame at once, even if the caller keeps the
    // GUI thread busy afterwards.
    paint_frame(QStringLiteral("orange"));
    if (start_window) start_window->repaint();
    czy_stop = true;
}

void progress_window::update_info(const QString& info1, const QString& info2) {
    ensure_open();
    close_lable->setText(info1);
    close_lable_2->setText(info2);
}

void progress_window::close_x() {
    ensure_open();
    QWidget* w = start_window;
    // The window is hidden now and deleted later; the flag makes later calls throw before that
    // deletion runs.
    w->hide();
    w->deleteLater();
    czy_wybrano = true;
}

}  // namespace q58::foundations::ui
