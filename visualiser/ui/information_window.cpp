/*
 * Builds the visualiser's fixed-size information windows and its non-blocking warning boxes.
 * show_over constructs a window, centres it on the frame of `over` and gives it the focus, while
 * show_failure opens a modeless warning; both kinds delete themselves when closed.
 */
#include "visualiser/ui/information_window.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace q58::visualiser::ui {

InformationWindow::InformationWindow(QWidget* over, const QString& text) : QDialog(over) {
    // Because the window deletes itself on close, the pointer show_over returns is not valid after
    // the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("  Information"));
    setFixedSize(400, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 20);
    label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(label);
}

InformationWindow* InformationWindow::show_over(QWidget* over, const QString& text) {
    auto* w = new InformationWindow(over, text);
    const QRect r = over->frameGeometry();
    // Centring uses the outer frame: for a 1000 × 600 frame at (100, 50), the 400 × 200 window
    // lands at (400, 250).
    w->move(r.left() + (r.width() - w->width()) / 2, r.top() + (r.height() - w->height()) / 2);
    w->show();
    w->raise();
    w->activateWindow();
    w->setFocus();
    return w;
}

void show_failure(QWidget* over, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

}  // namespace q58::visualiser::ui
