/*
 * Symmetrises the window's loaded distribution on a std::jthread while the GUI thread shows a
 * progress dialog. start takes a shared const copy of the distribution, and the worker reports
 * back through safe_gui_call on a QPointer to this object. These reports are progress, installing
 * the result, cancellation and failure, and each runs on the GUI thread. install hands the tables
 * to the window only if it still holds the distribution the copy was taken from. end clears the
 * run's state, re-enables the button and emits finished.
 */
#include "visualiser/ui/symmetriser.hpp"

#include <spdlog/spdlog.h>

#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/symmetrisation.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/information_window.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

Symmetriser::Symmetriser(app_raprot& app) : app_(app) {}

// The worker's cancelled hook reads the stop token, so requesting a stop lets symmetrise_lid
// return early and the join does not wait out a whole run.
Symmetriser::~Symmetriser() {
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void Symmetriser::start() {
    // A start while a run is going, or with nothing loaded, is ignored.
    if (running_ || !app_.plane_calculation.loaded()) return;
    running_ = true;
    last_error_.clear();
    app_.button_symetrize->setEnabled(false);
    // The step count depends on the number of C angles; progress divides each step by it.
    const int total = symmetrisation_total_steps(app_.plane_calculation.tablica_katow_C_unchnge.size());
    // The dialog deletes itself on close; dialog_ is a QPointer, so it turns null then, and
    // progress and end skip it.
    dialog_ = new fui::ProgressDialog(&app_, QStringLiteral("Processing…"), false, fui::HostModule::visualiser);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->show();
    progress(0, total);

    // The worker reads only its own copy: the window may load another file meanwhile.
    auto copy = std::make_shared<const LoadedDistribution>(app_.plane_calculation.distribution());
    // source_ keeps the snapshot so install can compare it with whatever the window holds when the
    // result arrives.
    source_ = copy;
    auto cancel = dialog_->cancel_flag();
    // A previous run has already passed end here, so this join only waits for its thread to return
    // before worker_ is reassigned.
    if (worker_.joinable()) worker_.join();
    const QPointer<Symmetriser> self(this);
    // Everything the worker uses is captured by value: the QPointer, the shared copy, the cancel
    // flag and the step total.
    worker_ = std::jthread([self, copy, cancel, total](std::stop_token stop) {
        try {
            const SymmetrisationInput input = symmetrisation_input(*copy);
            SymmetrisationHooks hooks;
            hooks.cancelled = [&] { return cancel->load() || stop.stop_requested(); };
            hooks.step = [&](int k) { fui::safe_gui_call(self, [self, k, total] { self->progress(k, total); }); };
            auto result = symmetrise_lid(input, hooks);
            // An empty result means the run was cancelled; it ends without installing anything.
            if (!result) {
                fui::safe_gui_call(self, [self] { self->end(QStringLiteral("Anulowano."), false); });
                return;
            }
            std::optional<TristimulusRows> xyz;
            // Tristimulus rows go into the update only when the result carries X values; otherwise
            // the update carries intensities alone.
            if (!result->x.empty())
                xyz = TristimulusRows{std::move(result->x), std::move(result->y), std::move(result->z)};
            auto tables = std::make_shared<DistributionUpdate>(prepare_distribution_update(
                std::move(result->c), std::move(result->gamma), std::move(result->candela), std::move(xyz)));
            keep_whole_number_marks(*tables, std::move(result->c_whole));
            // The tables sit in a shared_ptr so the lambda posted to the GUI thread can be copied.
            fui::safe_gui_call(self, [self, tables] { self->install(tables); });
        } catch (const std::exception& e) {
            // The message is copied out of the exception before posting, because the exception
            // does not outlive this catch block.
            const QString message = QString::fromStdString(e.what());
            fui::safe_gui_call(self, [self, message] {
                spdlog::error("the symmetrisation failed: {}", message.toStdString());
                self->last_error_ = message;
                show_failure(&self->app_, QStringLiteral("Processing…"),
                             QStringLiteral("Failed!\n\nThe distribution could not be symmetrised:\n%1").arg(message));
                self->end(QStringLiteral("Failed!"), false);
            });
        }
    });
}

void Symmetriser::progress(int step, int total) {
    if (!dialog_) return;
    dialog_->set_text(QString::fromStdString(symmetrisation_step_text(step, total)));
    // The bar shows step over total; for example, step 3 of 12 gives 0.25.
    dialog_->set_progress(double(step) / double(total));
}

void Symmetriser::install(const std::shared_ptr<DistributionUpdate>& tables) {
    const LoadedDistribution& held = app_.plane_calculation;
    // The header and both angle tables are compared with the snapshot; any difference drops the
    // result.
    if (held.info_wstepne != source_->info_wstepne ||
        held.tablica_katow_C_unchnge != source_->tablica_katow_C_unchnge ||
        held.tablica_katow_y_unchnge != source_->tablica_katow_y_unchnge) {
        // Another file was loaded meanwhile: its header must not go out with these tables.
        last_error_ = QStringLiteral("another distribution was loaded while this one was symmetrised");
        spdlog::warn("the symmetrisation result is dropped: {}", last_error_.toStdString());
        end(QStringLiteral("Failed!"), false);
        return;
    }
    // The window receives the tables by move, leaving the shared object empty.
    app_.install_update(std::move(*tables));
    end(QStringLiteral("Success!"), true);
}

void Symmetriser::end(const QString& text, bool installed) {
    if (dialog_) {
        dialog_->set_text(text);
        dialog_->close();
    }
    // These run on every ending, whether installed, cancelled, failed or dropped, so the next
    // start is accepted.
    running_ = false;
    source_.reset();
    app_.button_symetrize->setEnabled(true);
    emit finished(installed);
}

}  // namespace q58::visualiser::ui
