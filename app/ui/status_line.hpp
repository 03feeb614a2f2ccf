#pragma once
// The status line under the main window (`log_label`): the latest message only, time-stamped,
// in the colour of its kind: "white" information, "yellow" running, "green"/"darkgreen" done,
// "orange" refused or failed, "red" communication lost or a safety stop. A message longer than
// the line is cut with an ellipsis and shown whole as the tool tip: the line never widens the
// window's columns.
#include <QLabel>
#include <chrono>
#include <string>

namespace q58::app::ui {

// "[LOG] [YYYY-MM-DD HH:MM:SS] " + text, in local time.
std::string log_label_text(const std::string& text, std::chrono::system_clock::time_point now);

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent);
    void update_log_label(const std::string& text, const std::string& color = "white");
    // The colour of the current message, as given.
    const std::string& color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string color_ = "white";
};

}  // namespace q58::app::ui
