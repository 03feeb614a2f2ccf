#pragma once
// A two-line information window with a drag bar and an optional "X" button. Its owner drives
// it on the GUI thread: creates it, changes the texts between steps of its work and closes it.
// The "X" button only marks the window (orange frame, czy_stop); it never closes it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <stdexcept>

#include "foundations/ui/popup_window.hpp"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace q58::foundations::ui {

// close_x on a window that is already gone.
class WindowGoneError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class progress_window : public QObject {
    Q_OBJECT
public:
    // A 400 x 250 window centred on the screen. With a parent it is tied to it (and, in the
    // visualiser's copy, not resizable). The report's copy takes no parent and has no title.
    explicit progress_window(const QString& info1 = {}, const QString& color1 = QStringLiteral("green"),
                             const QString& info2 = {}, const QString& color2 = QStringLiteral("green"),
                             bool czy_close_button = false, QWidget* parent = nullptr,
                             HostModule module = HostModule::main_window);
    ~progress_window() override;

    QPointer<QWidget> start_window;
    QFrame* frame = nullptr;
    QLabel* close_lable = nullptr;
    QLabel* close_lable_2 = nullptr;
    QLabel* drag_bar = nullptr;
    QPushButton* close_button = nullptr;
    bool czy_stop = false;
    bool czy_wybrano = false;

    // Each operation below throws WindowGoneError once the window is gone (closed by close_x
    // or destroyed by its owner).
    // Command of the "X" button: frame orange, redrawn at once, czy_stop set.
    void close();
    void update_info(const QString& info1, const QString& info2);
    // Destroys the window and sets czy_wybrano; throws WindowGoneError when it is gone already.
    void close_x();

    // Frame colour by name ("darkgreen", "orange").
    void set_frame_color(const QString& color);
    QString frame_color() const { return frame_color_; }
    // Text colour of a line (1 or 2) by name.
    void set_line_color(int line, const QString& color);

    WindowDragger* dragger() const { return dragger_; }

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 250;

private:
    // Throws WindowGoneError once the window is destroyed or closed.
    void ensure_open() const;
    void paint_frame(const QString& color);

    WindowDragger* dragger_ = nullptr;
    QString frame_color_;
};

}  // namespace q58::foundations::ui
