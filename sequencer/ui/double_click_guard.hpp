#pragma once
// DoubleClickGuard: for a button that starts a run and, while it runs, stops it. A double click
// is one click: its second click lands on the button that has just turned from START into STOP
// (or back) and must not undo the first. Two clicks of their own, however quick, are both taken.
#include <QAbstractButton>
#include <QEvent>
#include <QObject>

namespace q58::sequencer::ui {

class DoubleClickGuard : public QObject {
public:
    // Watches the mouse on `button` (which owns the guard).
    explicit DoubleClickGuard(QAbstractButton* button) : QObject(button) { button->installEventFilter(this); }

    // Runs `action`, the button's own, for a click of it unless the click is a double click's
    // second.
    template <typename Action>
    void click(Action&& action) {
        if (second_click_) {
            second_click_ = false;
            return;
        }
        action();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonDblClick:
                double_pressed_ = true;
                break;
            case QEvent::MouseButtonRelease:
                // The button gives its click after this release.
                second_click_ = double_pressed_;
                double_pressed_ = false;
                break;
            case QEvent::KeyPress:
                second_click_ = false;
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool double_pressed_ = false;  // a double click's second press, not yet released
    bool second_click_ = false;    // the click now given comes from that press
};

}  // namespace q58::sequencer::ui
