#pragma once
// Loading an IES file into the visualiser window. A worker reads, completes, re-grids and sums
// the file behind a progress window; the window then takes the new distribution whole, on the
// GUI thread, and redraws its views one after another. A load that fails changes nothing;
// a view that cannot draw the new distribution is logged and leaves the others and the load
// in place. One load runs at a time.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "foundations/ui/progress_dialog.hpp"
#include "visualiser/lid_loading.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class LidLoader : public QObject {
    Q_OBJECT
public:
    explicit LidLoader(app_raprot& app);
    ~LidLoader() override;

    // Loads `path_file`, or asks for a file when it is empty. A name that does not end in
    // ".ies" (any letter case) does nothing; so does a call while a load runs.
    void load_ies(const QString& path_file = {});

    bool running() const { return running_; }
    // The progress window of the running load.
    foundations::ui::ProgressDialog* dialog() const { return dialog_; }
    // The message of the last failed load, and the views that the last load could not draw.
    const QString& last_error() const { return last_error_; }
    const QStringList& failed_views() const { return failed_views_; }

signals:
    // The load has ended, with or without success.
    void finished(bool ok);

private:
    void start(const std::filesystem::path& path);
    void publish(std::shared_ptr<LidLoad> load);
    void fail(const QString& message);
    void progress(int step, double value);
    // Runs the steps one per turn of the event loop, so the progress window is redrawn between them.
    void run_steps(std::shared_ptr<std::vector<std::function<void()>>> steps, std::size_t next);
    // A view's redraw: an error there is logged and remembered, and the load goes on.
    void redraw_view(const QString& name, const std::function<void()>& draw);
    void spectrum_beside(const SpectrumFolder& folder);

    app_raprot& app_;
    QPointer<foundations::ui::ProgressDialog> dialog_;
    bool running_ = false;
    QString last_error_;
    QStringList failed_views_;
    std::jthread worker_;
};

}  // namespace q58::visualiser::ui
