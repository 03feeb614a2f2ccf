#pragma once
// The top menu bar (`FRAME_1`): "File", "Measure", "Settings", "Custom" and "Connect", five
// buttons of equal width on a grey10 strip.
#include <QFrame>
#include <QPushButton>

namespace q58::app::ui {

class TopBar : public QFrame {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent);

    QPushButton* button_file = nullptr;
    QPushButton* button_measure = nullptr;
    QPushButton* button_settings = nullptr;
    QPushButton* button_custom = nullptr;
    QPushButton* button_connect = nullptr;

    // "Connect"/"Connected"/"Not Connected" with its colour (the same when hovered).
    void show_connection(const QString& text, const QString& color);
};

}  // namespace q58::app::ui
