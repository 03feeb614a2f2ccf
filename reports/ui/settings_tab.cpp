/*
 * Builds and runs the report settings page: the constructor lays out the widgets, fills them from
 * the settings file and writes the file back when it was missing or damaged or had no usable logo.
 * User edits call _save_settings, which restarts a single-shot timer, so a burst of edits ends in
 * one write_now that saves get_settings(). The _loading flag blocks save requests while the
 * widgets are being filled. Load and save problems go to set_problem, which shows them below the
 * scroll area and emits problem_changed.
 */
#include "reports/ui/settings_tab.hpp"

#include <spdlog/spdlog.h>

#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QPixmap>

#include "foundations/platform/data_folders.hpp"
#include "foundations/storage/file_replace.hpp"
#include "foundations/ui/path_text.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::reports::ui {

namespace fs = std::filesystem;
namespace vis = q58::visualiser;

// Each label pairs by index with the key at the same index in vis::kReportTextKeys,
// kOrderTableKeys or kReportSwitchKeys, because build walks both arrays with one index; reordering
// one array without the other puts the wrong label on a field.
const std::array<const char*, 9> kTextLabels = {
    "Laboratory Name", "Company Address",     "Phone", "Email",   "Report Number",
    "Project Name",    "Fixture/Source Name", "EPIC",  "Executor"};
const std::array<const char*, 6> kOrderTableLabels = {"Order Number", "Date Received",  "Start Date",
                                                      "End Date",     "Testing Method", "Environmental Conditions"};
const std::array<const char*, 19> kSwitchLabels = {"Fixture Info",
                                                   "Fixture Photo",
                                                   "Measurement Info",
                                                   "Summary Table",
                                                   "Photometric Summary Table",
                                                   "Polar Plot",
                                                   "Cartesian Plot",
                                                   "3D LID Plot",
                                                   "E Distribution [lx] on the Plane",
                                                   "Gray plane visualisation",
                                                   "False color plane visualisation",
                                                   "3D CCT Distribution on the Plane",
                                                   "Beam Divergence vs Distance",
                                                   "Table for E vs Distance",
                                                   "Spectral & TM-30",
                                                   "Colorimetric Values Table",
                                                   "xy Gamut Plot",
                                                   "Luminous Flux Table",
                                                   "Luminance for All Directions"};

namespace {

using foundations::ui::qpath;

}  // namespace

SettingsTab::SettingsTab(QWidget* master, fs::path path) : QWidget(master), config_path(std::move(path)) {
    save_timer_.setSingleShot(true);
    save_timer_.setInterval(kSaveDelayMs);
    // Every write goes through write_now, which stops this timer first, so a direct write also
    // cancels any pending delayed one.
    connect(&save_timer_, &QTimer::timeout, this, [this] { write_now(); });
    build();

    // While this is set, a save request made during filling does not start a write of partly
    // filled widgets.
    _loading = true;
    const vis::LoadedReportSettings loaded = vis::load_report_settings(config_path);
    _load_settings();
    _loading = false;

    // A file that was not read cleanly, whether missing or damaged, is rewritten with the defaults
    // the widgets now hold.
    bool write = loaded.state != vis::SettingsFileState::read;
    if (loaded.state == vis::SettingsFileState::damaged) {
        // The damaged file is kept beside the new one for the operator to look at.
        std::error_code ec;
        fs::path backup = config_path;
        backup += ".damaged";
        try {
            // The copy is made before write_now below overwrites config_path, so the unreadable
            // contents survive; a failed copy is only logged, and the defaults are still written.
            foundations::replace_file_with_copy(config_path, backup);
        } catch (const std::exception& e) {
            spdlog::error("cannot keep a copy of the damaged report settings: {}", e.what());
        }
        set_problem(QString::fromStdString("The report settings could not be read (" + loaded.problem +
                                           "); the defaults are used and the old file is kept as " +
                                           backup.filename().string() + "."));
    }
    // A stored logo whose file exists is kept; otherwise the default logo is taken.
    std::error_code ec;
    // _load_settings sets logo_path only for a stored file that exists and decodes, so an unset
    // value here also covers a stored picture that cannot be read.
    if (!logo_path || logo_path->empty() || !fs::is_regular_file(*logo_path, ec)) {
        _set_logo(default_logo());
        write = true;
    }
    // write_now stops the timer that _set_logo has just started, so this results in a single
    // immediate write.
    if (write) write_now();
}

SettingsTab::~SettingsTab() {
    // A pending delayed write is flushed, so edits made within kSaveDelayMs of closing are not
    // lost.
    if (save_timer_.isActive()) write_now();
}

void SettingsTab::build() {
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::Box);
    scroll_->setLineWidth(2);
    outer->addWidget(scroll_, 0, 0);
    outer->setRowStretch(0, 1);
    outer->setColumnStretch(0, 1);

    auto* page = new QWidget;
    scroll_->setWidget(page);
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // The problem label sits in the outer layout below the scroll area, so it stays in view
    // however far the page is scrolled.
    problem_label = new QLabel(this);
    problem_label->setWordWrap(true);
    problem_label->setStyleSheet("color: orange;");
    problem_label->hide();
    outer->addWidget(problem_label, 1, 0);

    auto* top = new QFrame(page);
    top->setFrameShape(QFrame::StyledPanel);
    auto* tg = new QGridLayout(top);
    tg->setColumnStretch(1, 1);
    grid->addWidget(top, 0, 0, 1, 2);
    grid->setContentsMargins(10, 10, 10, 10);

    load_logo_button = new QPushButton("Load Logo", top);
    connect(load_logo_button, &QPushButton::clicked, this,
            foundations::ui::gui_handler([this] { _open_logo_dialog(); }));
    tg->addWidget(load_logo_button, 0, 0);
    logo_display = new QLabel("No logo", top);
    logo_display->setMinimumSize(200, 100);
    logo_display->setAlignment(Qt::AlignCenter);
    logo_display->setStyleSheet("background-color: #303030;");
    tg->addWidget(logo_display, 0, 1, Qt::AlignLeft);

    // Registers a labelled line edit under `key` so that entry() can find it. textEdited fires
    // only for user edits and not for the setText calls in _load_settings, so loading requests no
    // save.
    auto add_entry = [this](QGridLayout* g, QWidget* parent, int row, const char* label, const std::string& key) {
        g->addWidget(new QLabel(label, parent), row, 0);
        auto* e = new QLineEdit(parent);
        g->addWidget(e, row, 1);
        entries_[key] = e;
        connect(e, &QLineEdit::textEdited, this, [this] { _save_settings(); });
    };
    // Text rows start at 1 because row 0 holds the logo button and its preview.
    for (std::size_t i = 0; i < vis::kReportTextKeys.size(); ++i)
        add_entry(tg, top, static_cast<int>(i) + 1, kTextLabels[i], vis::kReportTextKeys[i]);

    show_table = new QCheckBox("Table on First Page", page);
    grid->addWidget(show_table, 1, 0, 1, 2);
    // The checkbox row is kept 15 pixels taller than the checkbox itself.
    grid->setRowMinimumHeight(1, 15 + show_table->sizeHint().height());
    // clicked is not emitted by setChecked, so _load_settings can set the box without toggling the
    // frame or requesting a save.
    connect(show_table, &QCheckBox::clicked, this, foundations::ui::gui_handler([this] { _toggle_table_options(); }));

    table_frame = new QFrame(page);
    table_frame->setFrameShape(QFrame::StyledPanel);
    auto* og = new QGridLayout(table_frame);
    og->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < vis::kOrderTableKeys.size(); ++i)
        add_entry(og, table_frame, static_cast<int>(i), kOrderTableLabels[i], vis::kOrderTableKeys[i]);
    grid->addWidget(table_frame, 2, 0, 1, 2);
    table_frame->setContentsMargins(20, 0, 20, 0);
    // The frame stays hidden until the checkbox, or a loaded show_table value, shows it.
    table_frame->hide();

    for (std::size_t n = 0; n < vis::kReportSwitchKeys.size(); ++n) {
        auto* box = new QCheckBox(kSwitchLabels[n], page);
        // Two switches go on each row, starting at row 3: switch 0 lands at row 3 column 0, switch
        // 1 at row 3 column 1, and switch 18 at row 12 column 0.
        grid->addWidget(box, 3 + static_cast<int>(n) / 2, static_cast<int>(n) % 2);
        switches_[vis::kReportSwitchKeys[n]] = box;
        connect(box, &QCheckBox::clicked, this, foundations::ui::gui_handler([this] { _save_settings(); }));
    }
    // With 19 switches the stretch goes to row 3 + 20 / 2 = 13, the first row after them, so spare
    // height gathers below the switches instead of spreading the rows apart.
    grid->setRowStretch(3 + static_cast<int>(vis::kReportSwitchKeys.size() + 1) / 2, 1);
}

// Returns nullptr for a key that build did not register. get_settings and _load_settings
// dereference the result, so they rely on every key in the vis key arrays having a widget.
QLineEdit* SettingsTab::entry(const std::string& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

QCheckBox* SettingsTab::switch_box(const std::string& key) const {
    const auto it = switches_.find(key);
    return it == switches_.end() ? nullptr : it->second;
}

fs::path SettingsTab::default_logo() const {
    // With the default config_path "settings.json" the parent path is empty, so this looks for
    // img/logo.png under the working directory.
    const fs::path beside = config_path.parent_path() / "img" / "logo.png";
    std::error_code ec;
    if (fs::is_regular_file(beside, ec)) return beside;
    // This path is returned without checking that it exists; _set_logo shows "No logo" when it
    // cannot be displayed.
    return foundations::source_files_dir() / "libs" / "pliki_ies_raport" / "img" / "logo.png";
}

vis::ReportSettings SettingsTab::get_settings() const {
    vis::ReportSettings s;
    s.logo_path = logo_path;
    // Reads the widgets rather than the file, so the result matches what the operator sees even
    // while a delayed write is pending.
    for (const char* key : vis::kReportTextKeys) s.set_text(key, entry(key)->text().toStdString());
    s.show_table = show_table->isChecked();
    for (const char* key : vis::kOrderTableKeys) s.set_table_field(key, entry(key)->text().toStdString());
    for (const char* key : vis::kReportSwitchKeys) s.set_switch(key, switch_box(key)->isChecked());
    return s;
}

void SettingsTab::_save_settings() {
    // Only restarts the timer; write_now runs kSaveDelayMs after the last request, so five quick
    // keystrokes give one write.
    if (_loading) return;
    save_timer_.start();
}

void SettingsTab::_save_settings_close() { write_now(); }

void SettingsTab::write_now() {
    save_timer_.stop();
    try {
        vis::save_report_settings(config_path, get_settings());
        // A successful save clears only a save-failure notice; a damaged-file notice set by the
        // constructor stays.
        if (!problem_.isEmpty() && problem_.startsWith("Cannot save")) set_problem({});
    } catch (const std::exception& e) {
        spdlog::error("cannot save the report settings: {}", e.what());
        set_problem(QString::fromStdString(std::string("Cannot save the report settings: ") + e.what()));
    }
}

void SettingsTab::set_problem(const QString& text) {
    // Unchanged text does nothing, so problem_changed fires only when the message actually
    // changes.
    if (text == problem_) return;
    problem_ = text;
    problem_label->setText(text);
    problem_label->setVisible(!text.isEmpty());
    emit problem_changed(text);
}

void SettingsTab::_load_settings() {
    const vis::LoadedReportSettings loaded = vis::load_report_settings(config_path);
    // A missing or damaged file leaves every widget as build made it; the constructor then writes
    // those defaults.
    if (loaded.state != vis::SettingsFileState::read) return;
    const vis::ReportSettings& s = loaded.settings;
    std::error_code ec;
    // The stored logo is taken only when its file exists and decodes; otherwise logo_path and the
    // preview keep their earlier state.
    if (s.logo_path && !s.logo_path->empty() && fs::is_regular_file(*s.logo_path, ec) && show_logo(*s.logo_path))
        logo_path = s.logo_path;
    for (const char* key : vis::kReportTextKeys) entry(key)->setText(QString::fromStdString(s.text(key).value_or("")));
    show_table->setChecked(s.show_table);
    table_frame->setVisible(s.show_table);
    for (const char* key : vis::kOrderTableKeys)
        entry(key)->setText(QString::fromStdString(s.table_field(key).value_or("")));
    for (const char* key : vis::kReportSwitchKeys) switch_box(key)->setChecked(s.switch_on(key));
}

bool SettingsTab::show_logo(const fs::path& path) {
    QImageReader reader(qpath(path));
    const QImage image = reader.read();
    // Returns false for a missing or undecodable file and leaves the label untouched.
    if (image.isNull()) return false;
    // Shrunk to fit 200 × 200 keeping its proportions, never enlarged, at least one pixel.
    QImage thumb = image;
    // Only pictures larger than 200 in some dimension are scaled: an 800 × 400 logo becomes 200 ×
    // 100, while a 150 × 80 one is shown as it is.
    if (image.width() > 200 || image.height() > 200)
        thumb = image.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // When scaling gives a null image, a strip one pixel high and at most 200 wide is shown
    // instead.
    if (thumb.isNull()) thumb = image.scaled(std::max(1, std::min(200, image.width())), 1);
    logo_display->setPixmap(QPixmap::fromImage(thumb));
    logo_display->setText({});
    // The label never shrinks below 200 × 100 and grows to fit a taller thumbnail, such as 200 ×
    // 200.
    logo_display->setMinimumSize(std::max(200, thumb.width()), std::max(100, thumb.height()));
    return true;
}

void SettingsTab::_set_logo(const fs::path& path) {
    // A picture that cannot be read is replaced by the default logo. The default path is stored
    // even when it cannot be shown either, and the label then reads "No logo".
    if (show_logo(path)) {
        logo_path = path.string();
    } else {
        const fs::path fallback = default_logo();
        logo_path = fallback.string();
        if (!show_logo(fallback)) {
            logo_display->setPixmap({});
            logo_display->setText("No logo");
            logo_display->setMinimumSize(200, 100);
        }
    }
    // The change is saved in every branch, including the fallback.
    _save_settings();
}

void SettingsTab::_open_logo_dialog() {
    const QString file = QFileDialog::getOpenFileName(this, "Load Logo", {}, "Image Files (*.png *.jpg *.jpeg *.gif)");
    // An empty name means the dialog was cancelled, and the logo stays as it was.
    if (file.isEmpty()) return;
    _set_logo(file.toStdString());
}

void SettingsTab::_toggle_table_options() {
    // Visibility follows the checkbox state right after the click, and the new show_table value is
    // saved with the rest of the settings.
    table_frame->setVisible(show_table->isChecked());
    _save_settings();
}

}  // namespace q58::reports::ui
