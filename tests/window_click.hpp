#pragma once
// A click as a person makes it: delivered through the window system to the widget's top-level
// window, so that a window blocked by a modal one does not receive it.
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

namespace q58::test {

inline void click_through_window(QWidget* w) {
    QWidget* top = w->window();
    QWindow* handle = top->windowHandle();
    if (!handle) return;
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, w->mapTo(top, w->rect().center()));
}

}  // namespace q58::test
