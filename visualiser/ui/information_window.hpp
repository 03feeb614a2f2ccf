#pragma once
// The visualiser's small information windows: 400 × 200 px, not resizable, titled
// "  Information", kept above the visualiser and centred over it, holding one text.
#include <QDialog>
#include <QString>

class QLabel;

namespace q58::visualiser::ui {

class InformationWindow : public QDialog {
    Q_OBJECT
public:
    // Opens a new window over `over` (each call its own) and gives it the focus.
    static InformationWindow* show_over(QWidget* over, const QString& text);

    QLabel* label = nullptr;

private:
    InformationWindow(QWidget* over, const QString& text);
};

// A failure the operator has to know of (a file not written): a warning box over `over` that
// does not block the window.
void show_failure(QWidget* over, const QString& title, const QString& text);

}  // namespace q58::visualiser::ui
