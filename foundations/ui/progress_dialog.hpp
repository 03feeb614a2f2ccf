#pragma once
// The progress window of a worker job: one text line and a bar (0 to 1, or running while the
// end is unknown). Closing it through the window manager only asks the worker to stop; the
// owner, normally the worker through safe_gui_call, closes it.
#include <QDialog>
#include <QPointer>
#include <atomic>
#include <memory>

#include "foundations/ui/popup_window.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace q58::foundations::ui {

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    // A 420 x 170 window centred over `master`. The main window's copy is modal; the report's
    // holds the input and the close box of `master`'s window and of no other window (not those
    // that window belongs to) and shows a cancel button; the visualiser's takes no input grab.
    explicit ProgressDialog(QWidget* master, const QString& title = QStringLiteral("Przetwarzanie..."),
                            bool indeterminate = false, HostModule module = HostModule::main_window);

    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
    QWidget* btn_row = nullptr;  // holds cancel_btn; shown in the report's copy, elsewhere the close control cancels
    QPushButton* cancel_btn = nullptr;

    void set_text(const QString& text);
    // In determinate mode: the bar shows `value` clamped to [0, 1] (not-a-number leaves it
    // as it is). In indeterminate mode: nothing.
    void set_progress(double value);
    void set_indeterminate(bool on);

    // True once cancellation was asked for. Any thread may call it.
    bool cancelled() const { return cancel_flag_->load(); }
    // The cancel flag itself, for a worker that may outlive the window.
    std::shared_ptr<const std::atomic<bool>> cancel_flag() const { return cancel_flag_; }

    // The bar's value in [0, 1] (0 while indeterminate) and the mode.
    double value() const;
    bool is_indeterminate() const { return indeterminate_; }

    // Sets the cancel flag, disables cancel_btn and relabels it "Anuluję…"; the window stays.
    // The first time, cancel_requested follows.
    void _on_cancel();
    // Releases the input grab and destroys the window.
    void close();

    static constexpr int kWidth = 420;
    static constexpr int kHeight = 170;
    static constexpr int kSteps = 1000;  // resolution of the bar

signals:
    // The operator asked to cancel (once).
    void cancel_requested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape asks for cancellation too

private:
    std::shared_ptr<std::atomic<bool>> cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    bool indeterminate_ = false;
    bool closing_ = false;
    QObject* input_hold_ = nullptr;  // the report's copy: what holds its window
};

}  // namespace q58::foundations::ui
