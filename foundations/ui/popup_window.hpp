#pragma once
// What the small borderless windows (keypads, progress and information windows) share: their
// window flags per operating system and the drag bar that moves them.
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace q58::foundations::ui {

// The modules that carry their own copy of the progress and information windows; the copies
// differ in modality and window decoration.
enum class HostModule { main_window, visualiser, report };

// Keypads: borderless and on top on Windows and macOS; borderless splash-type windows elsewhere.
Qt::WindowFlags keypad_window_flags(const std::string& system);

// The information window (progress_window) of a module on a system.
Qt::WindowFlags info_window_flags(const std::string& system, HostModule module);

// The black drag bar of a borderless window: `text` in white Roboto 14, 35 px high.
QLabel* make_drag_bar(QWidget* parent, const QString& text, bool italic);

// The red "X" button of a borderless window's bar: 50 x 26 px, Roboto 18, white under the pointer.
QPushButton* make_bar_close_button(QWidget* parent);

// Moves the top-level window of `handle` while the left button drags `handle`: the press
// keeps the pointer position inside the handle, each move shifts the window by the pointer's
// displacement from it, the release forgets it.
class WindowDragger : public QObject {
    Q_OBJECT
public:
    explicit WindowDragger(QWidget* handle);

    // The pointer position inside the handle while a drag is under way.
    std::optional<QPoint> origin() const { return origin_; }

    void start_move(QPoint pos_in_handle);
    void do_move(QPoint pos_in_handle);
    void stop_move();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* handle_;
    std::optional<QPoint> origin_;
};

}  // namespace q58::foundations::ui
