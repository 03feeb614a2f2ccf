/*
 * Connects the results table's toolbar buttons to model changes. Each handler reads the selected
 * row identifiers from the view, changes the model, and redraws the view from it. File dialogs and
 * error boxes go through the replaceable ask_save_path, ask_open_path and show_error functions set
 * here. Changes that save as they go run through save_guarded. Open visibility editors are tracked
 * so that a reset can rebuild them.
 */
#include "colorimetry/ui/results_table_controller.hpp"

#include <spdlog/spdlog.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace q58::colorimetry::ui {

namespace {
const QString kSaveErrorTitle = QStringLiteral("Błąd zapisu");
const QString kLoadErrorTitle = QStringLiteral("Błąd wczytywania");
const QString kJsonFilter = QStringLiteral("JSON Files (*.json)");

// Both conversions go through UTF-16, so non-ASCII characters pass between QString and
// std::filesystem::path without depending on the system's narrow encoding.
std::filesystem::path to_path(const QString& s) { return std::filesystem::path(s.toStdU16String()); }
QString path_text(const std::filesystem::path& p) { return QString::fromStdU16String(p.u16string()); }
}  // namespace

ResultsTableController::ResultsTableController(ResultsTableModel& model, ResultsTableView* view, QWidget* master)
    : QObject(view), model_(model), view_(view), master_(master) {
    ask_save_path = [this] {
        QString path = QFileDialog::getSaveFileName(master_, QString(), QString(), kJsonFilter);
        // A cancelled dialog returns an empty text, which stays empty so the caller stops; any
        // other name without the extension gets it, e.g. "layout" becomes "layout.json".
        if (!path.isEmpty() && !path.endsWith(QStringLiteral(".json"))) path += QStringLiteral(".json");
        return path;
    };
    ask_open_path = [this] { return QFileDialog::getOpenFileName(master_, QString(), QString(), kJsonFilter); };
    show_error = [this](const QString& title, const QString& text) { QMessageBox::critical(master_, title, text); };

    view_->render(model_);
    connect(view_->btn_up, &QPushButton::clicked, this, [this] { move_up(); });
    connect(view_->btn_down, &QPushButton::clicked, this, [this] { move_down(); });
    connect(view_->btn_hide, &QPushButton::clicked, this, [this] { hide_selected(); });
    connect(view_->btn_visibility, &QPushButton::clicked, this, [this] { show_visibility_dialog(); });
    connect(view_->btn_save, &QPushButton::clicked, this, [this] { save_config(); });
    connect(view_->btn_load, &QPushButton::clicked, this, [this] { load_config(); });
    connect(view_->btn_reset, &QPushButton::clicked, this, [this] { reset_defaults(); });
}

void ResultsTableController::report_save_error(const std::exception& e) {
    spdlog::error("Results table layout not saved: {}", e.what());
    show_error(kSaveErrorTitle, QString::fromStdString(e.what()));
}

void ResultsTableController::save_guarded(const std::function<void()>& change) {
    try {
        change();
    } catch (const std::exception& e) {
        // Model changes such as moves are applied before their save, so the table is redrawn here
        // too, to show a change that stands even though its save threw.
        view_->render(model_);
        report_save_error(e);
        return;
    }
    view_->render(model_);
}

void ResultsTableController::move_up() {
    const auto sel = view_->selected_uids();
    // With nothing selected the handler returns before any save or redraw.
    if (sel.empty()) return;
    save_guarded([&] { model_.move_up(sel); });
}

void ResultsTableController::move_down() {
    const auto sel = view_->selected_uids();
    if (sel.empty()) return;
    save_guarded([&] { model_.move_down(sel); });
}

void ResultsTableController::hide_selected() {
    const auto sel = view_->selected_uids();
    // Rows are hidden straight in the model. The save and redraw still run with an empty
    // selection, and the redraw leaves hidden rows out.
    for (const auto& uid : sel) {
        for (auto& row : model_.rows)
            if (row.uid == uid) row.visible = false;
    }
    save_guarded([&] { model_.save_if_bound(); });
}

VisibilityDialog* ResultsTableController::show_visibility_dialog() {
    auto* dialog = new VisibilityDialog(
        master_, model_, [this] { view_->render(model_); }, [this](const std::exception& e) { report_save_error(e); });
    // A QPointer turns null when its dialog is destroyed, so dead entries are pruned before the
    // new one is added and the list does not keep growing.
    std::erase_if(dialogs_, [](const QPointer<VisibilityDialog>& d) { return d.isNull(); });
    dialogs_.emplace_back(dialog);
    dialog->show();
    return dialog;
}

void ResultsTableController::reset_defaults() {
    // The default rows carry new identifiers, so the redraw drops the current selection. Nothing
    // is saved, so a bound file keeps the old layout until the next saving change.
    model_.rows = ResultsTableModel::default_rows();
    view_->render(model_);
    for (auto& d : dialogs_)
        if (d) d->reload();
}

void ResultsTableController::save_config() {
    const QString path = ask_save_path();
    if (path.isEmpty()) return;
    try {
        // Writing does not bind the model to this path, and a failure is shown but not logged.
        model_.save_config(to_path(path));
    } catch (const std::exception& e) {
        show_error(kSaveErrorTitle, QString::fromStdString(e.what()));
    }
}

void ResultsTableController::load_config(const QString& given) {
    const QString path = given.isEmpty() ? ask_open_path() : given;
    if (path.isEmpty()) return;
    try {
        // The model keeps its rows when loading throws, so the view is redrawn only after a
        // success.
        model_.load_config(to_path(path));
        view_->render(model_);
    } catch (const std::exception& e) {
        show_error(kLoadErrorTitle, QString::fromStdString(e.what()));
    }
}

void ResultsTableController::start_with_layout(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        load_config(path_text(path));
        return;
    }
    try {
        // filepath is set only after the first write succeeds. When it fails, or when the load
        // above fails, the model stays unbound and this run's changes are not saved.
        model_.save_config(path);
        model_.filepath = path;
    } catch (const std::exception& e) {
        report_save_error(e);
    }
}

}  // namespace q58::colorimetry::ui
