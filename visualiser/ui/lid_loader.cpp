/*
 * Loads an IES file into the visualiser window in two halves. load_ies picks and checks the path,
 * and start disables the load button, opens a progress window and runs compute_lid_load on a
 * worker thread. The worker's progress, result or exception come back through safe_gui_call to
 * progress, publish or fail on the GUI thread. publish splits the window's update into steps run
 * one per event-loop turn: first the new distribution, then each view's redraw, then the report
 * fields. running_ stays true from start until fail or the last step, and any load_ies call in
 * that time is refused.
 */
#include "visualiser/ui/lid_loader.hpp"

#include <spdlog/spdlog.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "foundations/ui/dialog_folder.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/spectrum_colour.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/cartesian_tab.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/lamp_info_frame.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/polar_tab.hpp"
#include "visualiser/ui/spectrum_tab.hpp"
#include "visualiser/ui/spot_tab.hpp"
#include "visualiser/ui/table_tab.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

namespace {
constexpr int kTotalSteps = 10;  // the count the progress text shows, although the last step is 8
}

LidLoader::LidLoader(app_raprot& app) : app_(app) {}

LidLoader::~LidLoader() {
    if (worker_.joinable()) worker_.join();
}

void LidLoader::load_ies(const QString& path_file) {
    // A second request only raises the running load's progress window.
    if (running_) {
        spdlog::info("an IES file is being loaded; {} is not loaded", path_file.toStdString());
        if (dialog_) dialog_->raise();
        return;
    }
    QString path = path_file;
    // An empty path asks with a file dialog; cancelling it leaves the path empty and nothing
    // happens.
    if (path.isEmpty())
        path = fui::remember_chosen_file(QFileDialog::getOpenFileName(
            &app_, QString(), fui::dialog_folder(), QStringLiteral("IES files (*.ies *.IES);;All files (*)")));
    if (path.isEmpty()) return;
    const std::filesystem::path file = path.toStdString();
    if (!has_ies_extension(file)) {
        spdlog::info("{} is not an IES file name; nothing is loaded", file.string());
        return;
    }
    start(file);
}

void LidLoader::start(const std::filesystem::path& path) {
    // This is set before anything else. Only fail and the last publish step clear it, together
    // with re-enabling the load button.
    running_ = true;
    // The error and the failed-view list describe only the newest load.
    last_error_.clear();
    failed_views_.clear();
    app_.button_load_file->setEnabled(false);
    // Shown and brought back from the task bar in the state it had: a maximised window stays
    // maximised (showNormal() made it a small window again at every load).
    app_.setWindowState(app_.windowState() & ~Qt::WindowMinimized);
    app_.show();
    dialog_ = new fui::ProgressDialog(&app_, QStringLiteral("Reading…"), false, fui::HostModule::visualiser);
    // The dialog deletes itself once closed, and dialog_ is a QPointer that reads null after that,
    // which is why every use checks it.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->show();

    // Any earlier worker has already handed back its result, since running_ was false. Joining
    // here keeps the assignment below from replacing a joinable thread.
    if (worker_.joinable()) worker_.join();
    // The worker captures the loader only as a QPointer, which reads null once the loader is
    // destroyed.
    const QPointer<LidLoader> self(this);
    worker_ = std::jthread([self, path] {
        try {
            // compute_lid_load runs on the worker. Each progress step it reports is handed to the
            // GUI thread rather than touching the dialog here.
            auto load = std::make_shared<LidLoad>(compute_lid_load(path, [self](int step, double value) {
                fui::safe_gui_call(self, [self, step, value] { self->progress(step, value); });
            }));
            fui::safe_gui_call(self, [self, load] { self->publish(load); });
        } catch (const std::exception& e) {
            const QString message = QString::fromStdString(e.what());
            fui::safe_gui_call(self, [self, message] { self->fail(message); });
        }
    });
}

void LidLoader::progress(int step, double value) {
    if (!dialog_) return;
    // The text shows, for example, "Step 4/10".
    dialog_->set_text(QStringLiteral("Step %1/%2").arg(step).arg(kTotalSteps));
    dialog_->set_progress(value);
}

void LidLoader::fail(const QString& message) {
    spdlog::error("loading an IES file failed: {}", message.toStdString());
    last_error_ = message;
    if (dialog_) {
        dialog_->set_text(QStringLiteral("Failed!"));
        dialog_->close();
    }
    // The box is non-modal and deletes itself, so the window stays usable while the warning is
    // shown.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reading…"),
                                QStringLiteral("Failed!\n\nThe file could not be loaded:\n%1").arg(message),
                                QMessageBox::Ok, &app_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    running_ = false;
    app_.button_load_file->setEnabled(true);
    emit finished(false);
}

void LidLoader::redraw_view(const QString& name, const std::function<void()>& draw) {
    try {
        draw();
    } catch (const std::exception& e) {
        spdlog::error("the {} view cannot show the loaded distribution: {}", name.toStdString(), e.what());
        // Names collect across the load's steps and end up in the progress window's final text.
        failed_views_ << name;
    }
}

void LidLoader::run_steps(std::shared_ptr<std::vector<std::function<void()>>> steps, std::size_t next) {
    // Step next runs now, and the following one is queued with a zero timeout bound to this, so it
    // runs on a later event-loop turn and not at all if the loader is destroyed. The shared vector
    // lives as long as a queued call holds it. With eight steps, the first runs inside publish and
    // each of the other seven on its own later turn.
    if (next >= steps->size()) return;
    (*steps)[next]();
    if (next + 1 < steps->size()) QTimer::singleShot(0, this, [this, steps, next] { run_steps(steps, next + 1); });
}

void LidLoader::publish(std::shared_ptr<LidLoad> load) {
    auto steps = std::make_shared<std::vector<std::function<void()>>>();
    // The new distribution, its panel and its numbers go in as one, before any view redraws.
    steps->push_back([this, load] {
        app_.max_C = load->max_C;
        if (load->fixture)
            app_.lamp_info_frame->update_data(*load->fixture);
        else
            app_.lamp_info_frame->clear_data();
        // The distribution is moved out of the shared load; later steps only read its plane
        // choices, path and spectrum.
        app_.plane_calculation.replace_distribution(std::move(load->distribution));
        app_.strumien = load->strumien;
        progress(2, 0.4);
    });
    steps->push_back([this, load] {
        progress(3, 0.5);
        QStringList choices;
        for (const auto& c : load->plane_choices) choices << QString::fromStdString(c);
        // Both plane tabs get the same choices before any view redraws.
        app_.cartesian_tab->set_plane_choices(choices);
        app_.polar_tab->set_plane_choices(choices);
    });
    steps->push_back([this] {
        redraw_view("Spot", [this] { app_.spot_tab->update_plot(); });
        progress(4, 0.6);
    });
    steps->push_back([this] {
        redraw_view("Cartesian", [this] { app_.cartesian_tab->radiobaton_kart_draw(); });
        progress(5, 0.7);
    });
    steps->push_back([this] {
        redraw_view("Polar", [this] { app_.polar_tab->radiobaton_polar_draw(); });
        progress(6, 0.8);
    });
    steps->push_back([this] {
        redraw_view("3D LID", [this] { app_.lid3d_tab->radiobaton_3D_LID_draw(); });
        progress(7, 0.9);
    });
    steps->push_back([this] {
        redraw_view("Table", [this] { app_.table_tab->update_treview(); });
        progress(8, 0.95);
    });
    // In the closing step, the polar tab is selected and the report takes the new lamp's
    // electrical values and flux. Colour fields are cleared when the distribution has no XYZ data,
    // and later saves default to the file's folder.
    steps->push_back([this, load] {
        app_.select_tab(tab::polar);
        LidReportInput& r = app_.raport;
        set_electrical_values(r, app_.plane_calculation.lamp_info);
        r.lumen_uotput = app_.strumien;
        r.czy_ies_color = app_.plane_calculation.has_xyz();
        if (!r.czy_ies_color) clear_colour_fields(r);
        redraw_view("Divergence", [this] { app_.divergence_tab->updat_divegence_plot(); });
        app_.path_to_save = load->path.parent_path().string();
        redraw_view("Spectrum", [this, load] { spectrum_beside(load->spectrum); });
        app_.on_tab_change();
        if (dialog_) {
            // When views fail, the text reads, for example, "Success! Not drawn: Spot, Table".
            dialog_->set_text(failed_views_.isEmpty()
                                  ? QStringLiteral("Success!")
                                  : QStringLiteral("Success! Not drawn: %1").arg(failed_views_.join(", ")));
            dialog_->close();
        }
        // running_ goes false before finished is emitted, so a handler of finished may start
        // another load.
        running_ = false;
        app_.button_load_file->setEnabled(true);
        app_.warm_up_report_converter_later();
        emit finished(true);
    });
    run_steps(steps, 0);
}

void LidLoader::spectrum_beside(const SpectrumFolder& folder) {
    // A folder with a spectrum file loads it, one without a file leaves the current spectrum, and
    // an absent folder clears the colour data.
    switch (folder.state) {
        case SpectrumFolder::State::file:
            app_.spectrum_tab->load_file_spectrum_path(QString::fromStdString(folder.first_file.string()));
            break;
        case SpectrumFolder::State::no_file:
            break;  // the spectrum shown stays
        case SpectrumFolder::State::absent:
            app_.spectrum_tab->clear_colour_data();
            break;
    }
}

}  // namespace q58::visualiser::ui
