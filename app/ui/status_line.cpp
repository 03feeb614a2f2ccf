/*
 * Formats and paints the one-line status label. log_label_text stamps each message, and its colour
 * goes into the style sheet. paintEvent draws the text elided to the visible width, while both
 * size hints report zero width, so a long message never forces the layout wider.
 */
#include "app/ui/status_line.hpp"

#include <QPainter>
#include <QPaintEvent>
#include <QSizePolicy>
#include <QStyle>
#include <algorithm>
#include <ctime>

#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

std::string log_label_text(const std::string& text, std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r gives local time. The 19-character stamp fits easily in the 32-byte buffer.
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return std::string("[LOG] [") + stamp + "] " + text;
}

StatusLine::StatusLine(QWidget* parent) : QLabel(QStringLiteral("LOGS: "), parent) {
    setObjectName(QStringLiteral("log_label"));
    setFont(fui::ui_font("Roboto", 20));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("color: white; background: transparent; padding-left: 6px;"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The width is 0 and only the height is kept; together with the Ignored horizontal policy, the
// layout alone sets the width.
QSize StatusLine::sizeHint() const { return {0, QLabel::sizeHint().height()}; }

QSize StatusLine::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(6, 0, 0, 0);
    // Elides to the width left after the 6-pixel left padding. The width is clamped at 0, so a
    // collapsed label draws nothing instead of passing a negative width.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, area.width()));
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

void StatusLine::update_log_label(const std::string& text, const std::string& color) {
    color_ = color;
    setText(QString::fromStdString(log_label_text(text, std::chrono::system_clock::now())));
    // The tool tip carries the whole stamped text, because painting may cut it.
    setToolTip(this->text());
    const QString sheet = QStringLiteral("color: %1; background: transparent; padding-left: 6px;")
                              .arg(fui::css_color(QString::fromStdString(color)));
    if (styleSheet() != sheet) setStyleSheet(sheet);  // the same sheet again would only re-polish
}

}  // namespace q58::app::ui
