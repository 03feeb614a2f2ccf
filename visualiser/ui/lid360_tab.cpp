/*
 * Drives the tab that joins two half-space IES measurements into one 360° distribution. Each half
 * space has a Pane that holds its entry, load button, polar figure, progress dialog and worker
 * thread. Loading reads and converts a file on a jthread and hands the result back through
 * safe_gui_call to publish_half_space, which stores it in the app's lower or upper LidTableSet and
 * discards any earlier merge. Merging, scaling and rotating all re-run do_360_lid_form_two_spaes,
 * which combines both sets with the app's rotation angle and scale flag. Saving writes the merged
 * rows, and the C-plane combo box redraws every chart that has data.
 */
#include "visualiser/ui/lid360_tab.hpp"

#include <spdlog/spdlog.h>

#include <QFileDialog>
#include <QGridLayout>
#include <QSignalBlocker>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/dialog_folder.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/information_window.hpp"
#include "visualiser/ui/polar_renderer.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

namespace {

// This is the denominator shown as "Step n/5"; the code here reports only steps 1 to 4.
constexpr int kLoadSteps = 5;

// The instruction labels are limited to 250 px wide, so their text wraps inside the panel.
QLabel* step_label(QWidget* parent, const QString& text, int height) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setMinimumHeight(height);
    label->setMaximumWidth(250);
    QFont f = fui::ui_font("Roboto", 12, false, true);
    label->setFont(f);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(fui::css_color("grey20")));
    return label;
}

QLineEdit* read_only_entry(QWidget* parent, int width, int height) {
    auto* entry = new QLineEdit(parent);
    entry->setReadOnly(true);
    // A width of 0 leaves the width free, so the entry stretches with its grid cell, as the file
    // entries do.
    if (width > 0) entry->setFixedWidth(width);
    entry->setFixedHeight(height);
    entry->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; }").arg(fui::css_color("grey30")));
    return entry;
}

}  // namespace

// Lays out a six-column grid. Row 0 holds the C-plane chooser. Row 1 holds the two load panels and
// the merge panel, two columns each. Row 2 holds the three polar charts. The Panes are wired after
// the figures exist because each Pane keeps its figure.
Lid360Tab::Lid360Tab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(3, 3, 3, 3);
    for (int c = 0; c <= 5; ++c) grid->setColumnStretch(c, 1);
    grid->setRowMinimumHeight(1, 120);
    grid->setRowStretch(2, 1);

    cheklist_C_all = new QComboBox(frame);
    cheklist_C_all->addItem(QStringLiteral("Select C plane"));
    cheklist_C_all->setFixedSize(150, 35);
    grid->addWidget(cheklist_C_all, 0, 0);
    // publish_half_space blocks this signal while it refills the list, so a redraw here comes from
    // a choice made in the box and not from the rebuild.
    connect(cheklist_C_all, &QComboBox::currentIndexChanged, this, [this] { change_C_all_to_draw(); });

    grid->addWidget(half_space_panel(frame,
                                     "\n1. Load the .ies file representing the measurement for the LOWER half-space "
                                     "of the luminaire.\n",
                                     180, entry_file_180, button_load_180),
                    1, 0, 1, 2);
    grid->addWidget(half_space_panel(frame,
                                     "\n2. Load the .ies file representing the measurement for the UPPER half-space "
                                     "of the luminaire.\n",
                                     360, entry_file_360, button_load_360),
                    1, 2, 1, 2);
    grid->addWidget(merge_panel(frame), 1, 4, 1, 2);

    // The lower chart is placed in column 0, the upper in column 2 and the merged in column 4,
    // each two columns wide, under its panel.
    for (auto [figure, column] :
         {std::pair{&fig_polar_180, 0}, std::pair{&fig_polar_360, 2}, std::pair{&fig_polar_all, 4}}) {
        *figure = make_polar_frame().release();
        place_chart(grid, *figure, 2, column, 2);
    }
    lower_.entry = entry_file_180;
    lower_.button = button_load_180;
    lower_.figure = fig_polar_180;
    upper_.entry = entry_file_360;
    upper_.button = button_load_360;
    upper_.figure = fig_polar_360;
    draw_placeholder(fig_polar_180, -90, 90);
    draw_placeholder(fig_polar_360, 90, 270);
    draw_placeholder(fig_polar_all, 0, 360);
}

// Joining in the destructor body makes each worker finish before any member is destroyed.
// Otherwise a std::jthread would join only when its own Pane member is destroyed.
Lid360Tab::~Lid360Tab() {
    for (Pane* p : {&lower_, &upper_})
        if (p->worker.joinable()) p->worker.join();
}

// `entry` and `button` are out-parameters, so the member pointers the constructor copies into the
// Panes are set here.
QFrame* Lid360Tab::half_space_panel(QFrame* frame, const QString& text, int half_space, QLineEdit*& entry,
                                    QPushButton*& button) {
    QFrame* panel = rounded_frame(frame, "grey17", 0, QStringLiteral("half_space_%1").arg(half_space), 1, "grey50");
    auto* grid = new QGridLayout(panel);
    for (int c = 1; c <= 3; ++c) grid->setColumnStretch(c, 1);
    grid->addWidget(step_label(panel, text, 40), 0, 0, 1, 4);
    button = make_icon_button(panel, load_icon(app_.images_dir(), "icon_open_file.png"), {});
    grid->addWidget(button, 1, 0);
    entry = read_only_entry(panel, 0, 35);
    grid->addWidget(entry, 1, 1, 1, 3);
    // Only the upper (360) panel gets stretched rows of at least 50 px; the lower panel keeps its
    // natural row heights.
    if (half_space == 360)
        for (int r = 0; r <= 1; ++r) {
            grid->setRowStretch(r, 1);
            grid->setRowMinimumHeight(r, 50);
        }
    connect(button, &QPushButton::clicked, this,
            fui::gui_handler([this, half_space] { load_180_ies_file(half_space); }));
    return panel;
}

QFrame* Lid360Tab::merge_panel(QFrame* frame) {
    QFrame* panel = rounded_frame(frame, "grey17", 0, "merge_panel", 1, "grey50");
    auto* grid = new QGridLayout(panel);
    for (int c = 1; c <= 3; ++c) grid->setColumnStretch(c, 1);
    grid->setRowStretch(0, 1);
    grid->addWidget(step_label(panel, QStringLiteral("\n3. Press the button to connect both LID.\n"), 60), 0, 0, 1, 6);
    const auto images = app_.images_dir();
    button_merge = make_icon_button(panel, load_icon(images, "merge.png", 1), {});
    button_scale_lid_all = make_icon_button(panel, load_icon(images, "resize.png"), "grey30");
    button_rotate_left = make_icon_button(panel, load_icon(images, "rotate-left.png"), "grey30");
    entry_krok = read_only_entry(panel, 40, 40);
    // entry_krok shows the rotation angle in repr form; rotate_to and publish_half_space keep it
    // in step with app_.rotate_angle_lid_all.
    entry_krok->setText(QString::fromStdString(foundations::repr(app_.rotate_angle_lid_all)));
    button_rotate_right = make_icon_button(panel, load_icon(images, "rotate-right.png"), "grey30");
    button_save_lid_360 = make_icon_button(panel, load_icon(images, "save.png"), "grey30");
    int column = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{button_merge, button_scale_lid_all, button_rotate_left,
                                                      entry_krok, button_rotate_right, button_save_lid_360})
        grid->addWidget(w, 1, column++);
    connect(button_merge, &QPushButton::clicked, this, fui::gui_handler([this] { do_360_lid_form_two_spaes(); }));
    connect(button_scale_lid_all, &QPushButton::clicked, this,
            fui::gui_handler([this] { scale_lid_360(button_scale_lid_all); }));
    connect(button_rotate_left, &QPushButton::clicked, this, fui::gui_handler([this] { rotate_lid_360_left(); }));
    connect(button_rotate_right, &QPushButton::clicked, this, fui::gui_handler([this] { rotate_lid_360_right(); }));
    connect(button_save_lid_360, &QPushButton::clicked, this, fui::gui_handler([this] { save_lid_360(); }));
    return panel;
}

// 360 selects the upper set; any other value, 180 here, selects the lower set.
LidTableSet& Lid360Tab::half_space_set(int half_space) {
    return half_space == 360 ? app_.lid_360_to_make_all : app_.lid_180_to_make_all;
}

// The polar picture of the chosen plane.
void Lid360Tab::draw_chart(fui::Figure* figure, const LidTableSet& set) {
    ChartState& state = state_of(figure);
    // On failure the chart keeps its old picture and its ChartState is untouched, so the state
    // still records the previous plane or the placeholder.
    if (!update_polar_plot_fig_ax_canvas(set.wart_I_unch, set.katy_y_unch, *figure, set.katy_C_unch, app_.draw_C_lid)) {
        spdlog::info("the 360 LID tab cannot draw C{}", fnd::repr(app_.draw_C_lid));
        return;
    }
    state.placeholder = false;
    state.c = app_.draw_C_lid;
}

// Until data arrive: an empty chart (a sample curve there would read as a result).
void Lid360Tab::draw_placeholder(fui::Figure* figure, double, double) {
    ChartState& state = state_of(figure);
    state.placeholder = true;
    draw_empty_polar(*figure);
}

void Lid360Tab::load_180_ies_file(int half_space) {
    // A click is ignored while this pane is reading, so no second file dialog opens over a running
    // load.
    if (pane(half_space).loading) return;
    const QString path =
        fui::remember_chosen_file(QFileDialog::getOpenFileName(&app_, QString(), fui::dialog_folder(), QString()));
    // A cancelled dialog returns an empty path, so nothing happens.
    if (path.isEmpty()) return;
    load_half_space_file(half_space, path);
}

void Lid360Tab::load_half_space_file(int half_space, const QString& path) {
    Pane& p = pane(half_space);
    if (p.loading || path.isEmpty()) return;
    p.loading = true;
    p.button->setEnabled(false);
    p.dialog = new fui::ProgressDialog(&app_, QStringLiteral("Reading…"), false, fui::HostModule::visualiser);
    p.dialog->setAttribute(Qt::WA_DeleteOnClose);
    p.dialog->show();

    // The previous worker has at most its last queued GUI call left. Joining it here keeps the
    // assignment below from replacing a thread that is still running.
    if (p.worker.joinable()) p.worker.join();
    // The worker holds a QPointer instead of `this` and passes it to safe_gui_call with each GUI
    // step.
    const QPointer<Lid360Tab> self(this);
    const std::filesystem::path file = path.toStdString();
    p.worker = std::jthread([self, half_space, file, path] {
        auto gui = [&](auto f) { fui::safe_gui_call(self, std::move(f)); };
        try {
            // The file is read only when its name ends in ".ies". Otherwise steps 1 and 2 still
            // run and put the path in the entry, and the error is thrown after them, so the failed
            // pane shows which file was chosen.
            const bool ies_name = has_ies_extension(file);
            fnd::IesReadResult read;
            if (ies_name) read = read_ies_file(file);
            gui([self, half_space] { self->load_progress(half_space, 1, 0.1); });
            gui([self, half_space, path] {
                self->pane(half_space).entry->setText(path);
                self->load_progress(half_space, 2, 0.2);
            });
            if (!ies_name) throw LidLoadError(file.string() + ": the name does not end in \".ies\"");
            // The tables are held by a shared_ptr so a copyable lambda can carry them to the GUI
            // thread. The flag half_space == 360 marks the upper half.
            auto load = std::make_shared<HalfSpaceLoad>(half_space_tables(std::move(read), half_space == 360));
            gui([self, half_space, load] { self->publish_half_space(half_space, load); });
        } catch (const std::exception& e) {
            const QString message = QString::fromStdString(e.what());
            gui([self, half_space, message] { self->load_failed(half_space, message); });
        }
    });
}

void Lid360Tab::load_progress(int half_space, int step, double value) {
    // Once the dialog has gone, progress calls that arrive later do nothing.
    if (auto* dialog = pane(half_space).dialog.data()) {
        dialog->set_text(QStringLiteral("Step %1/%2").arg(step).arg(kLoadSteps));
        dialog->set_progress(value);
    }
}

void Lid360Tab::load_failed(int half_space, const QString& message) {
    Pane& p = pane(half_space);
    spdlog::error("loading a half-space IES file failed: {}", message.toStdString());
    if (p.dialog) {
        p.dialog->set_text(QStringLiteral("Failed!"));
        p.dialog->close();
    }
    show_failure(&app_, QStringLiteral("Reading…"),
                 QStringLiteral("Failed!\n\nThe file could not be loaded:\n%1").arg(message));
    p.loading = false;
    p.button->setEnabled(true);
    // This half space's earlier tables stay as they were, because publish_half_space never ran.
    emit half_space_loaded(half_space, false);
}

void Lid360Tab::publish_half_space(int half_space, std::shared_ptr<HalfSpaceLoad> load) {
    Pane& p = pane(half_space);
    {
        const QSignalBlocker block(cheklist_C_all);
        cheklist_C_all->clear();
        for (const auto& choice : load->plane_choices) cheklist_C_all->addItem(QString::fromStdString(choice));
        cheklist_C_all->setCurrentIndex(cheklist_C_all->count() > 1 ? 1 : 0);
    }
    // The blocked signal did not parse the combo text, so the plane to draw is set here from the
    // load.
    app_.draw_C_lid = load->first_c;
    // The last merge belongs to the files before this one: it is neither shown nor saved any more.
    draw_placeholder(fig_polar_all, 0, 360);
    // A new half space invalidates the old merge, its saved rows, the rotation and the scale flag.
    // The next merge therefore starts unrotated and unscaled.
    app_.lid_360_maked = LidTableSet{};
    app_.data_to_save_lid_all.clear();
    load_progress(half_space, 3, 0.4);
    app_.rotate_angle_lid_all = 0.0;
    entry_krok->setText(QString::fromStdString(fnd::repr(app_.rotate_angle_lid_all)));
    app_.czy_scle_lid_360 = false;
    set_icon_button_fill(button_scale_lid_all, QStringLiteral("grey30"));
    load_progress(half_space, 4, 0.7);
    LidTableSet& set = half_space_set(half_space);
    // Only this half space's set is replaced, so reloading one side keeps the other ready for
    // merging.
    set = std::move(load->set);
    draw_chart(p.figure, set);
    if (p.dialog) {
        p.dialog->set_text(QStringLiteral("Success!"));
        p.dialog->close();
    }
    p.loading = false;
    p.button->setEnabled(true);
    emit half_space_loaded(half_space, true);
}

void Lid360Tab::do_360_lid_form_two_spaes() {
    const LidTableSet& lower = app_.lid_180_to_make_all;
    const LidTableSet& upper = app_.lid_360_to_make_all;
    // Nothing happens until both halves are loaded.
    if (lower.empty() || upper.empty()) return;
    // Every merge starts again from the two loaded sets with the current angle and scale flag, so
    // repeated rotations never build on an earlier merged result.
    auto result = merge_half_spaces(lower, upper, app_.rotate_angle_lid_all, app_.czy_scle_lid_360);
    if (const auto* refused = std::get_if<MergeRefusal>(&result)) {
        // On a refusal the previous merge, its rows and its chart stay as they were.
        show_lid_360_info(QString::fromStdString(refused->message));
        return;
    }
    auto& merged = std::get<MergedLid>(result);
    app_.data_to_save_lid_all = std::move(merged.rows);
    app_.lid_360_maked = std::move(merged.set);
    draw_chart(fig_polar_all, app_.lid_360_maked);
}

// Toggles the scale flag and its button colour, then merges again. When either half is missing,
// only the flag and the colour change.
void Lid360Tab::scale_lid_360(QPushButton* button) {
    app_.czy_scle_lid_360 = !app_.czy_scle_lid_360;
    set_icon_button_fill(button, app_.czy_scle_lid_360 ? app_.main_color : QStringLiteral("grey20"));
    do_360_lid_form_two_spaes();
}

// rotated_right and rotated_left return no value when they refuse a step. The angle then stays
// unchanged and the refusal text is shown in an information window.
void Lid360Tab::rotate_to(std::optional<double> next, const char* refusal) {
    if (!next) {
        show_lid_360_info(QString::fromUtf8(refusal));
        return;
    }
    // The angle is stored even when the merge below cannot run yet, so the next merge uses it.
    app_.rotate_angle_lid_all = *next;
    entry_krok->setText(QString::fromStdString(fnd::repr(*next)));
    do_360_lid_form_two_spaes();
}

void Lid360Tab::rotate_lid_360_right() { rotate_to(rotated_right(app_.rotate_angle_lid_all), kRotateRightLimit); }

void Lid360Tab::rotate_lid_360_left() { rotate_to(rotated_left(app_.rotate_angle_lid_all), kRotateLeftLimit); }

void Lid360Tab::change_C_all_to_draw() {
    // Every 'C' is removed before parsing, so "C90" becomes "90" and draws plane 90. Text that
    // parse_decimal rejects changes nothing.
    const auto angle = fnd::parse_decimal(cheklist_C_all->currentText().remove(QLatin1Char('C')).toStdString());
    if (!angle) return;
    app_.draw_C_lid = *angle;
    for (auto [figure, set] :
         {std::pair{fig_polar_180, &app_.lid_180_to_make_all}, std::pair{fig_polar_360, &app_.lid_360_to_make_all},
          std::pair{fig_polar_all, &app_.lid_360_maked}})
        if (!set->empty()) draw_chart(figure, *set);
}

void Lid360Tab::save_lid_360() {
    // publish_half_space clears these rows, so saving is only possible after a successful merge of
    // the current files.
    if (app_.data_to_save_lid_all.empty()) return;
    const QString name = app_.ask_ies_file_name();
    if (!name.isEmpty()) save_lid_360_to(name);
}

// Returns false without writing when no merged rows are held; otherwise it returns the result of
// write_ies_file.
bool Lid360Tab::save_lid_360_to(const QString& typed_name) {
    return !app_.data_to_save_lid_all.empty() && app_.write_ies_file(typed_name, app_.data_to_save_lid_all);
}

// Each call opens a new window over the main window.
InformationWindow* Lid360Tab::show_lid_360_info(const QString& text) {
    return InformationWindow::show_over(&app_, text);
}

}  // namespace q58::visualiser::ui
