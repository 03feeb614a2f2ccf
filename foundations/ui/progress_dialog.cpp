#include "foundations/ui/progress_dialog.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/ui/safe_gui_call.hpp"

namespace q58::foundations::ui {

namespace {

// Holds the input of one window, the widgets in it and its close box while it lives, as a modal
// window over it alone would. Qt's window modality cannot be asked for that: it holds every window
// that the held one belongs to as well, and the report window belongs to the main window, which
// must go on while a report is made.
class WindowInputHold : public QObject {
public:
    WindowInputHold(QWidget* held, QObject* owner) : QObject(owner), held_(held) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowInputHold() override {
        if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!held_ || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != held_) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // The close box is held; the program closing its windows is not.
            if (watched != held_ || !event->spontaneous()) return false;
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> held_;
};

}  // namespace

ProgressDialog::ProgressDialog(QWidget* master, const QString& title, bool indeterminate, HostModule module)
    : QDialog(master) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(kWidth, kHeight);
    // The report's copy holds its own window only: the main window goes on meanwhile.
    setWindowModality(module == HostModule::main_window ? Qt::ApplicationModal : Qt::NonModal);
    if (module == HostModule::report && master) input_hold_ = new WindowInputHold(master->window(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    label = new QLabel(QStringLiteral("Startuję…"), this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* label_row = new QHBoxLayout;
    label_row->setContentsMargins(20, 20, 20, 10);
    label_row->addWidget(label);
    layout->addLayout(label_row);

    progress = new QProgressBar(this);
    progress->setRange(0, kSteps);
    progress->setValue(0);
    progress->setTextVisible(false);
    auto* bar_row = new QHBoxLayout;
    bar_row->setContentsMargins(20, 0, 20, 10);
    bar_row->addWidget(progress);
    layout->addLayout(bar_row);
    layout->addStretch(1);

    btn_row = new QWidget(this);
    auto* buttons = new QHBoxLayout(btn_row);
    cancel_btn = new QPushButton(QStringLiteral("Anuluj"), btn_row);
    connect(cancel_btn, &QPushButton::clicked, this, gui_handler([this] { _on_cancel(); }));
    buttons->addWidget(cancel_btn);
    layout->addWidget(btn_row);
    // The report's wait (an outside program) is cancelled with the button; the others through
    // the close control.
    btn_row->setVisible(module == HostModule::report);

    if (master) {
        const QRect m = master->window()->geometry();
        move(m.x() + static_cast<int>((m.width() - kWidth) / 2.0),
             m.y() + static_cast<int>((m.height() - kHeight) / 2.0));
    }
    if (indeterminate) set_indeterminate(true);
    show();
    raise();
    activateWindow();
}

void ProgressDialog::set_text(const QString& text) { label->setText(text); }

void ProgressDialog::set_progress(double value) {
    if (indeterminate_ || std::isnan(value)) return;
    value = std::clamp(value, 0.0, 1.0);
    progress->setValue(static_cast<int>(std::lround(value * kSteps)));
}

void ProgressDialog::set_indeterminate(bool on) {
    if (on && !indeterminate_) {
        indeterminate_ = true;
        progress->setRange(0, 0);  // a busy bar
    } else if (!on && indeterminate_) {
        indeterminate_ = false;
        progress->setRange(0, kSteps);
        progress->setValue(0);
    }
}

double ProgressDialog::value() const {
    if (indeterminate_) return 0.0;
    return static_cast<double>(progress->value()) / kSteps;
}

void ProgressDialog::_on_cancel() {
    const bool first = !cancel_flag_->exchange(true);
    cancel_btn->setEnabled(false);
    cancel_btn->setText(QStringLiteral("Anuluję…"));
    if (first) emit cancel_requested();
}

void ProgressDialog::close() {
    if (closing_) return;
    closing_ = true;
    // Hiding a modal window is what releases the windows it blocks; changing its modality
    // first would make the hide skip that, and the other windows would stay blocked.
    hide();
    delete input_hold_;  // the held window takes the next click, not only after the deletion
    input_hold_ = nullptr;
    deleteLater();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    _on_cancel();
}

void ProgressDialog::reject() { _on_cancel(); }

}  // namespace q58::foundations::ui
