/*
 * Lays out the dark-current sub-panel as one column: the Measure Dark button, the wrapped
 * instructions text aligned to the top left, and a stretch that keeps both at the top.
 */
#include "app/ui/dark_current_panel.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"

namespace q58::app::ui {

// The text is UTF-8, so callers must decode it with fromUtf8 for the arrow characters to survive.
const char* DarkCurrentPanel::instructions() {
    return "  \u27a4 1. Go to a completely darkened room.\n\n"
           "  \u27a4 2. Cover the sensor on the spectrometer.\n\n"
           "  \u27a4 3. Start the dark current measurement\nusing the 'Measure Dark' button.\n\n"
           "  \u27a4 4. Wait until the measurement is complete.\n";
}

DarkCurrentPanel::DarkCurrentPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frame_dark_measurement_spin"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(10);
    button_measure_dark = make_button(QStringLiteral("Measure Dark"), this);
    column->addWidget(button_measure_dark);
    QLabel* text = make_label(QString::fromUtf8(instructions()), this, 11);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    text->setMaximumWidth(380);
    column->addWidget(text);
    column->addStretch(1);
}

}  // namespace q58::app::ui
