#pragma once
// Symmetrising the loaded distribution in the visualiser window: a worker runs both passes on
// its own copy behind a progress window that can be cancelled, and the window then installs the
// result whole. The symmetrisation icon is disabled while a run goes on.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <thread>

#include "foundations/ui/progress_dialog.hpp"
#include "visualiser/lid_loading.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class Symmetriser : public QObject {
    Q_OBJECT
public:
    explicit Symmetriser(app_raprot& app);
    ~Symmetriser() override;

    // Starts a run on the loaded distribution; nothing happens while none is loaded.
    void start();
    bool running() const { return running_; }
    foundations::ui::ProgressDialog* dialog() const { return dialog_; }
    const QString& last_error() const { return last_error_; }

signals:
    // The run has ended: installed, cancelled or failed.
    void finished(bool installed);

private:
    void progress(int step, int total);
    void install(const std::shared_ptr<DistributionUpdate>& tables);
    void end(const QString& text, bool installed);

    app_raprot& app_;
    QPointer<foundations::ui::ProgressDialog> dialog_;
    bool running_ = false;
    QString last_error_;
    std::shared_ptr<const LoadedDistribution> source_;  // what the running job works on
    std::jthread worker_;
};

}  // namespace q58::visualiser::ui
