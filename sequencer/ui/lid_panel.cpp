/*
 * Builds the LID measurement panel and acts as the view for its run. The constructor binds a
 * LidRun to the panel's settings, the shared or own state fields and a spectrometer, then build
 * lays out the fixture fields, scan plan, folder chooser, start button and result table. The run
 * reports back through the view methods, which update the status line, information windows,
 * Continue/Stop dialogs and result rows; dialog answers return to the run through
 * custom_zero_answer and c_direction_answer. The goniometer window is made on first use and linked
 * to the run through an adapter, and the destructor unlinks them in reverse order.
 */
#include "sequencer/ui/lid_panel.hpp"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/progress_window.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "goniometer/ui/goniometer_window.hpp"

namespace q58::sequencer::ui {

namespace {

// Fifteen significant digits give a stored value back in the box as typed, e.g. 5.66.
QString number_text(double v) { return QString::number(v, 'g', 15); }

// Stands in while the program has no spectrometer driver: never connected.
class NoSpectrometer : public LidSpectrometer {
public:
    // Every call does nothing or returns an empty result; time_2 reports 1000.
    bool connected() override { return false; }
    int time_2() override { return 1000; }
    void set_averaging(int) override {}
    void start_point(long, int) override {}
    std::optional<std::pair<long, PointResult>> take_result() override { return std::nullopt; }
    void cancel_wait() override {}
    PointResult measure_blocking(int) override { return {}; }
    CurrentSpectrum current() override { return {}; }
    FlickerShot flicker_auto() override { return {}; }
    FlickerShot flicker_fixed(int t, bool) override { return {t, {}, 0}; }
    double y_of_spectrum(const std::vector<double>&) override { return 0; }
};
// One instance at namespace scope outlives every panel, so a run may keep its reference to it.
NoSpectrometer no_spectrometer;

}  // namespace

class LidPanel::GoniometerWindowAdapter : public LidGoniometerWindow {
public:
    // Each call is forwarded to the window, which must outlive the adapter; the destructor keeps
    // that order.
    explicit GoniometerWindowAdapter(goniometer::ui::App_goniometr& w) : w_(w) {}
    goniometer::new_goniometr& driver() override { return *w_.goniometr; }
    void move_to_custom_zero() override { w_.move_to_custom_zero(); }
    void read_goniometr_positions() override { w_.read_goniometr_positions(); }
    int speed_1_move() override { return w_.speed_1_move(); }
    double speed_LID_custom() override { return w_.speed_LID_custom; }
    double speed_LID_scen_12() override { return w_.speed_LID_scen_12; }
    // The gamma text goes to the window's custom variable 1.
    void set_custom_gamma(const std::string& text) override { w_.set_custom_variable(1, QString::fromStdString(text)); }
    void update() override { w_.update(); }

private:
    goniometer::ui::App_goniometr& w_;
};

LidPanel::LidPanel(LidServices services, QWidget* parent)
    : QFrame(parent), services_(std::move(services)), clock_(services_.clock ? services_.clock : device::steady_clock()) {
    setObjectName(QStringLiteral("frame_measurement_LID"));
    // The panel starts with the app state's save path when the services point to one.
    if (services_.sciezka_to_save_LID) settings_.sciezka_to_save_LID = *services_.sciezka_to_save_LID;
    if (!services_.spectrometer) services_.spectrometer = services_.own_spectrometer.get();
    // Where the services point to state fields they are shared; otherwise the panel's own fields
    // stand in, so a panel without app state still runs.
    SharedRunState shared{services_.zmiana_stanu ? *services_.zmiana_stanu : own_state_,
                          services_.N_do_usredniana ? *services_.N_do_usredniana : own_n_, services_.may_start};
    run_ = std::make_unique<LidRun>(shared, settings_, *this,
                                    services_.spectrometer ? *services_.spectrometer : no_spectrometer, *clock_);
    // The widgets are built after the run exists, because their handlers call into run_.
    build();
}

LidPanel::~LidPanel() {
    // The run refers to the adapter, the adapter to the window.
    run_->set_goniometer_window(nullptr);
    // The adapter goes before the window it refers to. The window is deleted here explicitly, as
    // it is created under the main window rather than under this panel.
    adapter_.reset();
    delete window_goniometr_.data();
}

QLineEdit* LidPanel::entry(const QString& placeholder, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setPlaceholderText(placeholder);
    e->setMinimumHeight(30);
    return e;
}

void LidPanel::watch(QLineEdit* e, LidEntry which, double* field, bool on_release) {
    // On Return the text is checked as final input: a valid value is stored, and an invalid one
    // brings the last stored value back into the box.
    connect(e, &QLineEdit::returnPressed, this, [this, e, which, field] {
        if (which == LidEntry::from_c) {
            const auto v = validated(which, e->text().toStdString(), true);
            if (v) *field = *v;
            else e->setText(number_text(*field));
            return;
        }
        if (const auto v = validated(which, e->text().toStdString(), true)) {
            *field = *v;
        } else {
            e->setText(number_text(*field));
        }
    });
    // With on_release each edit is also checked in its partial form, and a rejected keystroke puts
    // the stored value's text back at once.
    if (!on_release) return;
    connect(e, &QLineEdit::textEdited, this, [e, which, field](const QString& text) {
        if (const auto v = validated(which, text.toStdString(), false)) {
            *field = *v;
        } else {
            e->setText(number_text(*field));
        }
    });
}

void LidPanel::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(6);
    const QFont label_font(QStringLiteral("Arial"), 11, QFont::Bold);
    // All labels share one bold 11-point Arial font.
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(label_font);
        return l;
    };

    button_conect_goniometer = new QPushButton(QStringLiteral("Control \nGoniometer"), this);
    button_conect_goniometer->setMinimumHeight(56);
    connect(button_conect_goniometer, &QPushButton::clicked, this,
            foundations::ui::gui_handler([this] { open_goniometr_window(); }));
    column->addWidget(button_conect_goniometer);

    // Luminaire data.
    auto* fixture = new QFrame(this);
    fixture->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(fixture);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(4);
    // Items spanning both columns take a row each; paired items share one, so row advances only
    // after the second.
    int row = 0;
    grid->addWidget(label(QStringLiteral("➤ Fixture Name:")), row++, 0, 1, 2);
    entry_nazwa = entry(QStringLiteral("Insert Name"));
    grid->addWidget(entry_nazwa, row++, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("➤ Round Fixture")), row, 0);
    oprawa_okragla = new QCheckBox(QStringLiteral("Yes"), this);
    grid->addWidget(oprawa_okragla, row++, 1);
    grid->addWidget(label(QStringLiteral("➤ Dimension [m]:")), row++, 0, 1, 2);
    entry_szerokosc = entry(QStringLiteral("Width"));
    entry_dlugosc = entry(QStringLiteral("Lenght"));
    entry_wysokosc = entry(QStringLiteral("Height"));
    grid->addWidget(entry_szerokosc, row++, 0, 1, 2);
    grid->addWidget(entry_dlugosc, row++, 0, 1, 2);
    grid->addWidget(entry_wysokosc, row++, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("➤ Lamps number:")), row++, 0, 1, 2);
    entry_liczba_lamp = entry(QStringLiteral("1"));
    grid->addWidget(entry_liczba_lamp, row++, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("➤ Lamp output [lm]:")), row++, 0, 1, 2);
    entry_source_lm = entry(QStringLiteral("Luminous flux"));
    grid->addWidget(entry_source_lm, row++, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("➤ Parameters:")), row++, 0, 1, 2);
    entry_fixture_moc = entry(QStringLiteral("Power [W]"));
    entry_fixture_volt = entry(QStringLiteral("Voltage [V]"));
    entry_amper_fixture = entry(QStringLiteral("Current [A]"));
    entry_faktor_fixture = entry(QStringLiteral("Power Factor [-]"));
    // Power and voltage share one row, current and power factor the next.
    grid->addWidget(entry_fixture_moc, row, 0);
    grid->addWidget(entry_fixture_volt, row++, 1);
    grid->addWidget(entry_amper_fixture, row, 0);
    grid->addWidget(entry_faktor_fixture, row++, 1);
    column->addWidget(fixture);

    // Mode and plan.
    live_mode_LID_checkbox = new QCheckBox(QStringLiteral("Live mode"), this);
    // The live-mode box shows and writes the setting directly; the stability box is only read in
    // panel().
    live_mode_LID_checkbox->setChecked(settings_.czy_mesure_LID_online);
    connect(live_mode_LID_checkbox, &QCheckBox::toggled, this,
            [this](bool on) { settings_.czy_mesure_LID_online = on; });
    fliker_LID_checkbox = new QCheckBox(QStringLiteral("Check fixture stability"), this);
    column->addWidget(live_mode_LID_checkbox);
    column->addWidget(fliker_LID_checkbox);

    auto* plan = new QGridLayout();
    plan->setVerticalSpacing(4);
    row = 0;
    plan->addWidget(label(QStringLiteral("➤ Distance [m]:")), row, 0);
    entry_R_LID = entry({}, QStringLiteral("5.66"));
    plan->addWidget(entry_R_LID, row++, 1);
    // The group makes the three radios exclusive, and their ids 1 to 3 are the scenario numbers
    // panel() reads.
    scenarios_ = new QButtonGroup(this);
    scenario_1 = new QRadioButton(QStringLiteral("Custom: "), this);
    scenario_1->setChecked(true);
    plan->addWidget(scenario_1, row++, 0, 1, 2);
    plan->addWidget(label(QStringLiteral("➤ Step y [°]:   ")), row, 0);
    entry_y_LID = entry({}, QStringLiteral("1"));
    plan->addWidget(entry_y_LID, row++, 1);
    plan->addWidget(label(QStringLiteral("➤ Step C [°]:   ")), row, 0);
    entry_C_LID = entry({}, QStringLiteral("180"));
    plan->addWidget(entry_C_LID, row++, 1);
    plan->addWidget(label(QStringLiteral("➤ From C0 to C:   ")), row, 0);
    entry_C_from = entry({}, QStringLiteral("360"));
    plan->addWidget(entry_C_from, row++, 1);
    scenario_2 = new QRadioButton(QStringLiteral("C0-C90 ΔC15    /   γ0-γ90 Δγ2.5 "), this);
    scenario_3 = new QRadioButton(QStringLiteral("C0-C180 ΔC15   /   γ0-γ90 Δγ2.5 "), this);
    plan->addWidget(scenario_2, row++, 0, 1, 2);
    plan->addWidget(scenario_3, row++, 0, 1, 2);
    scenarios_->addButton(scenario_1, 1);
    scenarios_->addButton(scenario_2, 2);
    scenarios_->addButton(scenario_3, 3);
    column->addLayout(plan);
    // Distance, step y and step C are checked on every edit as well as on Return; the C range only
    // on Return.
    watch(entry_R_LID, LidEntry::distance, &settings_.R_LID, true);
    watch(entry_y_LID, LidEntry::step_y, &settings_.step_y_LID, true);
    watch(entry_C_LID, LidEntry::step_c, &settings_.step_C_LID, true);
    watch(entry_C_from, LidEntry::from_c, &settings_.from_C_LID, false);

    // Result folder.
    auto* folder = new QHBoxLayout();
    button_choos_dir_LID = new QPushButton(this);
    button_choos_dir_LID->setFixedSize(40, 40);
    // The icon is looked for under the files folder; if it is missing, the button shows an
    // ellipsis instead.
    const auto icon = services_.files_dir / "Calibration_data" / "Images" / "folder_to_save.png";
    if (std::filesystem::exists(icon)) {
        button_choos_dir_LID->setIcon(QIcon(QString::fromStdString(icon.string())));
        button_choos_dir_LID->setIconSize(QSize(36, 36));
    } else {
        button_choos_dir_LID->setText(QStringLiteral("…"));
    }
    connect(button_choos_dir_LID, &QPushButton::clicked, this, foundations::ui::gui_handler([this] {
                const QString chosen = QFileDialog::getExistingDirectory(
                    this, QString(), QString::fromStdString(settings_.sciezka_to_save_LID));
                // A cancelled dialog returns an empty string and leaves the folder as it was.
                if (!chosen.isEmpty()) choose_dir_LID_to_save(chosen);
            }));
    label_choose_dir = new QLabel(QStringLiteral("Path to Save:\n") + QString::fromStdString(settings_.sciezka_to_save_LID), this);
    QFont italic(QStringLiteral("Arial"), 10);
    italic.setItalic(true);
    label_choose_dir->setFont(italic);
    label_choose_dir->setWordWrap(true);
    label_choose_dir->setMaximumWidth(180);
    folder->addWidget(button_choos_dir_LID);
    folder->addWidget(label_choose_dir, 1);
    column->addLayout(folder);

    button_start_LID_measure = new QPushButton(QStringLiteral("START"), this);
    button_start_LID_measure->setMinimumHeight(44);
    button_start_LID_measure->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    // A double click on STOP must not start a new run (and a new result folder), nor one on
    // START stop the run it has just started.
    start_clicks_ = new DoubleClickGuard(button_start_LID_measure);
    // The guard swallows a double click's second click, so the run sees one click for it.
    connect(button_start_LID_measure, &QPushButton::clicked, this,
            foundations::ui::gui_handler([this] { start_clicks_->click([this] { run_->do_measure_bryla(); }); }));
    column->addWidget(button_start_LID_measure);

    tree_parameter_lid = new QTreeWidget(this);
    tree_parameter_lid->setColumnCount(3);
    tree_parameter_lid->setHeaderLabels({QStringLiteral(" C [ ° ] "), QStringLiteral(" y [ ° ] "), QStringLiteral(" I [ cd ] ")});
    tree_parameter_lid->setRootIsDecorated(false);
    tree_parameter_lid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_parameter_lid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are 40 pixels high.
    tree_parameter_lid->setStyleSheet(QStringLiteral("QTreeView::item { height: 40px; }"));
    tree_parameter_lid->header()->setSectionResizeMode(QHeaderView::Stretch);
    tree_parameter_lid->setMinimumHeight(200);
    column->addWidget(tree_parameter_lid, 1);

    auto* files = new QHBoxLayout();
    button_load_ies_data = new QPushButton(QStringLiteral("Load IES"), this);
    button_show_ies = new QPushButton(QStringLiteral("Show Data"), this);
    connect(button_load_ies_data, &QPushButton::clicked, this, foundations::ui::gui_handler([this] {
                // Both IES buttons do nothing when the services have no callback for them.
                if (services_.load_ies_file) services_.load_ies_file();
            }));
    connect(button_show_ies, &QPushButton::clicked, this, foundations::ui::gui_handler([this] {
                if (services_.show_solid_results_window_show) services_.show_solid_results_window_show();
            }));
    files->addWidget(button_load_ies_data);
    files->addWidget(button_show_ies);
    column->addLayout(files);
}

void LidPanel::open_goniometr_window() {
    // While a run is running the window is not opened.
    if (run_->running()) return;
    // The window is made only once; later calls show the same one.
    if (!window_goniometr_) {
        if (services_.create_goniometer_window) {
            window_goniometr_ = services_.create_goniometer_window(services_.main_window).release();
        } else {
            // The default window gets the files folder with a trailing slash.
            const QString main_path = QString::fromStdString(services_.files_dir.string()) + QStringLiteral("/");
            window_goniometr_ = new goniometer::ui::App_goniometr(main_path, services_.main_window);
        }
        // A factory may return null; nothing is then linked or shown.
        if (!window_goniometr_) return;
        adapter_ = std::make_unique<GoniometerWindowAdapter>(*window_goniometr_);
        // From here on the run can drive the arm through the adapter.
        run_->set_goniometer_window(adapter_.get());
        // The window's STOP, pressed by the operator beside the arm, ends the run as well.
        connect(window_goniometr_, &goniometer::ui::App_goniometr::stopPressed, this, [this] {
            run_->stop_with("Measurement stopped with STOP in the goniometer window.");
            emit goniometerStopPressed();
        });
    }
    // Shown and raised on every call, also after close_window_goniometr hid it.
    window_goniometr_->show();
    window_goniometr_->raise();
}

void LidPanel::stop_arm() {
    // Both stop calls do nothing until a window with a driver exists.
    if (window_goniometr_ && window_goniometr_->goniometr) window_goniometr_->goniometr->stop_all_motion();
}

void LidPanel::stop_for_program_end() {
    if (window_goniometr_ && window_goniometr_->goniometr) window_goniometr_->goniometr->stop_for_program_end();
}

// The window's close box only hides it; the window and its driver live on for the runs.
void LidPanel::close_window_goniometr() {
    if (window_goniometr_) window_goniometr_->hide();
}

void LidPanel::choose_dir_LID_to_save(const QString& chosen) {
    // The choice goes to the panel's settings and to both state paths, so the next run saves
    // there.
    settings_.sciezka_to_save_LID = chosen.toStdString();
    if (services_.sciezka_to_save_LID) *services_.sciezka_to_save_LID = settings_.sciezka_to_save_LID;
    if (services_.sciezka_do_dokumentow) *services_.sciezka_do_dokumentow = settings_.sciezka_to_save_LID;
    label_choose_dir->setText(QStringLiteral("Path to Save: \n") + chosen);
    const auto file = services_.setting_path_file;
    std::error_code ec;
    // The path is written only when the setting file's folder exists; the error code keeps
    // is_directory from throwing. The file's content is replaced by the UTF-8 path, and a file
    // that won't open is skipped.
    if (!file.empty() && std::filesystem::is_directory(file.parent_path(), ec)) {
        QFile out(QString::fromStdString(file.string()));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(chosen.toUtf8());
    }
}

std::vector<std::string> LidPanel::get_oprawa_parame_texts() const {
    // panel() is not const but only reads the widgets, hence the cast.
    const auto input = const_cast<LidPanel*>(this)->panel();
    const auto d = get_oprawa_parame(input.fixture);
    // Five texts, in this order, from the fixture data: width, length, height, power, voltage.
    return {d.width, d.length, d.height, d.power, d.voltage};
}

// ---- LidView ----

void LidPanel::update_log_label(const std::string& text, const std::string& colour) {
    if (services_.update_log_label) services_.update_log_label(text, colour);
}

void LidPanel::information(const std::string& line1, const std::string& line2) {
    // The timer has the window as its context, so if the window goes first the timer never fires.
    auto* w = show_information(line1, line2);
    // It goes by itself; the program is not held meanwhile.
    QTimer::singleShot(services_.information_ms, w, [w] {
        // The holder window is deleted at once and the progress window later, from the event loop.
        if (w->start_window) delete w->start_window.data();
        w->deleteLater();
    });
}

void LidPanel::lasting_information(const std::string& line1, const std::string& line2) {
    auto* w = show_information(line1, line2);
    // It stays until its close button closes it; the window takes its holder along.
    connect(w->close_button, &QPushButton::clicked, w, foundations::ui::gui_handler([w] {
                // close_x closes the holder, whose destroyed signal then deletes the progress
                // window through the connection below.
                if (w->start_window) w->close_x();
            }));
    if (w->start_window) connect(w->start_window.data(), &QObject::destroyed, w, &QObject::deleteLater);
}

foundations::ui::progress_window* LidPanel::show_information(const std::string& line1, const std::string& line2) {
    // One at a time: a new refusal takes the place of the one still shown (its holder follows
    // the window it held).
    if (information_window) delete information_window.data();
    // A folder path is one long word: it may break after each of its slashes.
    QString second = QString::fromStdString(line2);
    // A zero-width space after each slash lets the word wrap break a long path there.
    second.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    auto* w = new foundations::ui::progress_window(QString::fromStdString(line1), QStringLiteral("white"), second,
                                                    QStringLiteral("white"), true, services_.main_window);
    w->set_frame_color(QStringLiteral("orange"));
    const QFont big(QStringLiteral("Arial"), 16);
    if (w->close_lable) w->close_lable->setFont(big);
    if (w->close_lable_2) w->close_lable_2->setFont(big);
    // The window grows downwards until its lines fit (within the screen), so a long folder path
    // is not cut at its lower edge.
    if (QWidget* win = w->start_window.data(); win && win->layout()) {
        // Activating the layout first makes the height it reports match the current contents.
        win->layout()->activate();
        const int need = win->layout()->hasHeightForWidth() ? win->layout()->totalHeightForWidth(win->width())
                                                           : win->layout()->totalSizeHint().height();
        const QScreen* screen = win->screen();
        const int room = screen ? screen->availableGeometry().height() - 40 : need;
        // The window never shrinks and grows at most to the screen's free height less 40: at
        // height 200, need 350 and room 1000 it becomes 350; without a screen, room equals need.
        const int height = std::min(std::max(win->height(), need), std::max(win->height(), room));
        if (height > win->height()) {
            const int grown = height - win->height();
            win->resize(win->width(), height);
            // It moves up by half the growth, 75 pixels in that example, to stay centred, but
            // never above the screen's top.
            win->move(win->x(), std::max(screen ? screen->availableGeometry().top() : 0, win->y() - grown / 2));
        }
    }
    // Keeping the holder lets the next call replace this window.
    information_window = w->start_window;
    return w;
}

void LidPanel::open_dialog(const QString& title, const QString& text, std::function<void(bool)> answer) {
    // The dialog sits over the main window when there is one, else over this panel.
    auto* dialog = new QDialog(services_.main_window ? services_.main_window : this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!title.isEmpty()) dialog->setWindowTitle(title);
    dialog->setFixedSize(400, 200);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    auto* l = new QLabel(text, dialog);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l, 1);
    auto* buttons = new QHBoxLayout();
    auto* go_on = new QPushButton(QStringLiteral("Continue"), dialog);
    auto* stop = new QPushButton(QStringLiteral("Stop Measurement"), dialog);
    buttons->addWidget(go_on);
    buttons->addWidget(stop);
    column->addLayout(buttons);
    connect(go_on, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(stop, &QPushButton::clicked, dialog, &QDialog::reject);
    // The close box rejects too: a dialog closed without an answer stops the run.
    connect(dialog, &QDialog::finished, this, [answer](int result) { answer(result == QDialog::Accepted); });
    // lid_dialog keeps the dialog while it is open.
    lid_dialog = dialog;
    // open() shows it modally without blocking; the answer comes later through finished.
    dialog->open();
}

void LidPanel::open_custom_zero_dialog() {
    // The operator's answer goes to the run, which decides whether to set a new custom zero and go
    // on.
    open_dialog(QStringLiteral("Information"),
                QStringLiteral("The Custom position of the goniometer is different from 0.\n Do you want to set a new "
                               "Custom 0\n and continue the measurement?"),
                [this](bool go_on) { run_->custom_zero_answer(go_on); });
}

void LidPanel::open_c_direction_dialog(double percent) {
    // The discrepancy is shown rounded to one decimal.
    open_dialog({},
                QStringLiteral("Inncorect configuration spectrometer- goniometer.\nError discrepancy [%]: ") +
                    QString::fromStdString(foundations::rounded_text(percent, 1)) + QStringLiteral(".\nnContinue meauserements?"),
                [this](bool go_on) { run_->c_direction_answer(go_on); });
}

void LidPanel::set_live_mode_enabled(bool enabled) { live_mode_LID_checkbox->setEnabled(enabled); }

void LidPanel::set_running(bool running) {
    // The state flag mirrors the run, so the rest of the program can see a LID run is going.
    if (services_.czy_pomiar_bryly) *services_.czy_pomiar_bryly = running;
    button_start_LID_measure->setText(running ? QStringLiteral("STOP") : QStringLiteral("START"));
    // START goes back to the default style by clearing the style sheet.
    button_start_LID_measure->setStyleSheet(running ? QStringLiteral("background-color: darkgreen; color: white;")
                                                    : QString());
}

void LidPanel::clear_results() { tree_parameter_lid->clear(); }

void LidPanel::add_result_row(const std::string& c, const std::string& gamma, const std::string& intensity, bool odd) {
    auto* item = new QTreeWidgetItem(
        {QString::fromStdString(c), QString::fromStdString(gamma), QString::fromStdString(intensity)});
    // Odd rows are darker, so neighbouring rows alternate.
    const QColor background = odd ? QColor(0x26, 0x26, 0x26) : QColor(0x40, 0x40, 0x40);  // grey15, grey25
    for (int i = 0; i < 3; ++i) {
        item->setBackground(i, background);
        item->setForeground(i, Qt::white);
        item->setTextAlignment(i, Qt::AlignCenter);
    }
    tree_parameter_lid->addTopLevelItem(item);
    // Each new row is scrolled into view.
    tree_parameter_lid->scrollToItem(item);
}

// The widgets' texts are taken raw; the run checks and parses them.
LidPanelInput LidPanel::panel() {
    LidPanelInput in;
    in.fixture.name = entry_nazwa->text().toStdString();
    in.fixture.round = oprawa_okragla->isChecked();
    in.fixture.width = entry_szerokosc->text().toStdString();
    in.fixture.length = entry_dlugosc->text().toStdString();
    in.fixture.height = entry_wysokosc->text().toStdString();
    in.fixture.lamps = entry_liczba_lamp->text().toStdString();
    in.fixture.source_lm = entry_source_lm->text().toStdString();
    in.fixture.power = entry_fixture_moc->text().toStdString();
    in.fixture.voltage = entry_fixture_volt->text().toStdString();
    in.fixture.current = entry_amper_fixture->text().toStdString();
    in.fixture.power_factor = entry_faktor_fixture->text().toStdString();
    // checkedId is -1 with no radio checked; anything below 1 counts as scenario 1.
    in.scenario = scenarios_->checkedId() < 1 ? 1 : scenarios_->checkedId();
    in.from_c_text = entry_C_from->text().toStdString();
    in.flicker = fliker_LID_checkbox->isChecked();
    return in;
}

void LidPanel::load_ies_file_path(const std::string& path) {
    // Without a callback in the services this does nothing.
    if (services_.load_ies_file_path) services_.load_ies_file_path(path);
}

}  // namespace q58::sequencer::ui
