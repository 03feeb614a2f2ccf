/*
 * Builds the moving-head panel's help: a fixed block of text and a dialog that shows it.
 * head_help_text joins a list of lines into one string, and show_info_lid_dmx puts that string
 * into a word-wrapped label inside a new modal dialog, centred over the main window or else over
 * the screen.
 */
#include "sequencer/ui/head_help_window.hpp"

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

namespace q58::sequencer::ui {

QString head_help_text() {
    // The static list is built on the first call only; each empty string gives a blank line in the
    // window.
    static const QStringList lines = {
        "1. Fixture Calibration consists of:",
        "   ᐅ estimating the real range in PAN,",
        "   ᐅ estimating the real range in TILT,",
        "   ᐅ determining the time step needed to stabilize the head position,",
        "   ᐅ and determining the center of the light spot.  ",
        "",
        "2. It is possible to set the calibration range by selecting the calibration mode.  ",
        "",
        "3. When calibrating the PAN and TILT ranges, the calibration result is saved to the database. You can "
        "select a specific calibration before starting LID measurements using the button. ",
        "",
        "4. Calibration is always performed with the PAN and TILT ranges loaded from the GDTF file. You can only set "
        "the number of N from which each measurement in the calibration procedure is to be averaged.",
        "",
        "",
        "5. LID measurements can be performed in one of four possible modes. In CUSTOM mode, the solid divergence is "
        "not verified before the target measurements are performed. ",
        "",
        "6. For LID measurements, it is possible to set the PAN and TILT range to be included, ",
        "   ᐅ the time step, and",
        "   ᐅ the N from which each measurement is to be averaged. ",
        "",
        "7. If the PAN and TILT ranges are to be taken from calibration, it is necessary to load the appropriate "
        "calibration from the database before starting measurements.",
        "",
        "8. LID measurement results are automatically saved to the LID_DMX/Date...../Time_...... directory.",
    };
    // join puts a line end between lines, and the added one ends the last line as well.
    return lines.join('\n') + '\n';
}

QDialog* show_info_lid_dmx(QWidget* main_window) {
    auto* window = new QDialog(main_window);
    // The dialog deletes itself when closed, so the returned pointer is only usable while it is
    // open.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("  Information");
    window->setWindowModality(Qt::ApplicationModal);
    window->setSizeGripEnabled(true);
    // The 600 x 500 size is also what the centring below subtracts half of.
    window->resize(600, 500);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(10, 20, 10, 20);
    auto* label = new QLabel(head_help_text(), window);
    label->setObjectName("help_text");
    label->setWordWrap(true);
    // The fixed 500-pixel label, centred in the 600-pixel-wide dialog, leaves 50 pixels on each
    // side.
    label->setFixedWidth(500);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label, 1, Qt::AlignHCenter | Qt::AlignTop);
    // The main window's frame is used when there is one; otherwise the screen's free area. With
    // neither valid, the dialog keeps the place the window system gives it.
    QRect over = main_window ? main_window->frameGeometry() : QRect();
    if (!over.isValid() && window->screen()) over = window->screen()->availableGeometry();
    // Subtracting half the size, 300 and 250, puts the dialog's centre on the area's centre.
    if (over.isValid()) window->move(over.center() - QPoint(300, 250));
    window->show();
    // Raising, activating and focusing bring the new window to the front above the main window.
    window->raise();
    window->activateWindow();
    window->setFocus();
    return window;
}

}  // namespace q58::sequencer::ui
