#pragma once
// progress_window_gonio, the goniometer window's information window: a borderless 600 x 350 window on top with an
// "Info!" header that drags it, an optional red "X" that closes it, and two lines of text on
// an orange panel.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "foundations/ui/popup_window.hpp"

namespace q58::goniometer::ui {

class progress_window_gonio : public QObject {
    Q_OBJECT
public:
    progress_window_gonio(const QString& info1 = {}, const QString& info2 = {},
                          const QString& color1 = QStringLiteral("white"),
                          const QString& color2 = QStringLiteral("white"), bool czy_close_button = false,
                          QWidget* root = nullptr);
    ~progress_window_gonio() override;

    static constexpr int kWidth = 600;
    static constexpr int kHeight = 350;

    QPointer<QWidget> start_window;
    QLabel* header = nullptr;
    QLabel* close_lable = nullptr;
    QLabel* close_lable_2 = nullptr;
    QPushButton* close_button = nullptr;  // null without the close button

    // "X": destroys the window.
    void close();
};

}  // namespace q58::goniometer::ui
