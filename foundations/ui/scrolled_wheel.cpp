/*
 * Keeps the mouse wheel from changing an unfocused combo box that is marked for it or sits in a
 * scroll area. One application-wide event filter does this, installed once and found again by its
 * object name. Polish and show events turn a wheel focus policy into a strong one, so combo boxes
 * made later are covered too; a wheel event on such a combo box without focus is withheld from it
 * and left unaccepted.
 */
#include "foundations/ui/scrolled_wheel.hpp"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>

namespace q58::foundations::ui {

namespace {

// The object name marks the installed filter, so a second install finds it among the application's
// direct children.
constexpr const char* kGuardName = "q58_combo_wheel_guard";
constexpr const char* kWheelNeedsFocus = "q58_wheel_needs_focus";

class ComboWheelGuard : public QObject {
public:
    explicit ComboWheelGuard(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kGuardName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish && type != QEvent::Show) return false;
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (!combo || !(combo->property(kWheelNeedsFocus).toBool() || in_scroll_area(combo))) return false;
        if (type != QEvent::Wheel) {
            // The wheel gives no focus: a panel scrolled past a combo box leaves it as it was.
            if (combo->focusPolicy() == Qt::WheelFocus) combo->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (combo->hasFocus()) return false;
        // Not taken: the wheel goes on to the parent (a scroll area scrolls).
        event->ignore();
        return true;
    }
};

}  // namespace

bool in_scroll_area(const QWidget* widget) {
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(w)) return true;
        // The search stops at the first window, so a popup or dialog opened from a widget in a
        // scroll area is not counted as inside it.
        if (w->isWindow()) break;
    }
    return false;
}

void guard_combo_wheel_in_scroll_areas() {
    if (!qApp || qApp->findChild<QObject*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly)) return;
    qApp->installEventFilter(new ComboWheelGuard(qApp));
}

void wheel_only_with_focus(QComboBox* combo) {
    if (!combo) return;
    combo->setProperty(kWheelNeedsFocus, true);
    if (combo->focusPolicy() == Qt::WheelFocus) combo->setFocusPolicy(Qt::StrongFocus);
    guard_combo_wheel_in_scroll_areas();
}

}  // namespace q58::foundations::ui
