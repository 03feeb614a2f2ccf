#pragma once
// A mouse event sent straight to a widget, at a position of its own.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace q58::test {

inline void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace q58::test
