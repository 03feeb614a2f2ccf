/*
 * Builds the device settings dialog and keeps fields_, a DeviceSettingsFields record, in step with
 * its controls. show_fields pushes a whole record into the controls and then adopts it. After
 * that, each toggled box, changed combo text and accepted time entry writes into fields_, which
 * the owner reads back through fields() once on_close fires. The close box and Escape never close
 * the dialog themselves; they only call on_close, leaving hiding to the owner. Outside service
 * mode the sensor combos and most boxes are hidden, yet they still hold and report their values.
 */
#include "app/ui/device_settings_window.hpp"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

namespace {

// Each combo's placeholder is its first item and the starting sensor text in fields_; the two
// placeholders differ.
const QString kPlaceholder1 = QStringLiteral("--Select SENSOR 1--");
const QString kPlaceholder2 = QStringLiteral("--Select SENSOR 2--");
const QString kNone = QStringLiteral("----");

QComboBox* sensor_combo(QWidget* parent, const QString& placeholder) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);  // a typed name counts only when it is one of the table
    // NoInsert keeps a typed name out of the list.
    c->setInsertPolicy(QComboBox::NoInsert);
    // Until set_sensor_names fills in real names, each combo holds its placeholder and three kNone
    // entries.
    c->addItems({placeholder, kNone, kNone, kNone});
    return c;
}

QLabel* title_label(const QString& text, QWidget* parent) {
    QLabel* l = make_label(text, parent, 13, true);
    l->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 6px; padding: 4px;")
                         .arg(fui::css_color(QStringLiteral("grey30"))));
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return l;
}

// Selects the matching item when the text is in the list. Otherwise the text goes into the edit
// field, which works only because the combos are editable.
void show_text(QComboBox* c, const std::string& text) {
    const QString t = QString::fromStdString(text);
    const int i = c->findText(t);
    if (i >= 0)
        c->setCurrentIndex(i);
    else
        c->setEditText(t);
}

}  // namespace

DeviceSettingsWindow::DeviceSettingsWindow(QWidget* parent, bool service, int kanal)
    : QDialog(parent), czy_service(service) {
    setObjectName(QStringLiteral("settings_window"));
    setWindowTitle(QStringLiteral("Device Settings"));
    // Application modal, so the other windows take no input while the dialog is shown.
    setWindowModality(Qt::ApplicationModal);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Four equal columns, so two widgets spanning two columns each split a row evenly.
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
    int row = 0;

    combo_sensor_1 = sensor_combo(this, kPlaceholder1);
    combo_sensor_2 = sensor_combo(this, kPlaceholder2);
    // The row advances only when the combos are placed, so non-service dialogs have no empty first
    // row.
    if (czy_service) {
        grid->addWidget(combo_sensor_1, row, 0, 1, 2);
        grid->addWidget(combo_sensor_2, row, 2, 1, 2);
        ++row;
    } else {
        combo_sensor_1->hide();
        combo_sensor_2->hide();
    }

    auto* info = new QFrame(this);
    info->setObjectName(QStringLiteral("frame_device_info"));
    info->setStyleSheet(QStringLiteral("QFrame#frame_device_info { border: 1px solid %1; border-radius: 8px; }")
                            .arg(fui::css_color(QStringLiteral("grey50"))));
    auto* info_column = new QVBoxLayout(info);
    label_device = title_label(QStringLiteral("Quorvane Spectrometer v 1.0.1"), info);
    label_serial = make_label(QStringLiteral("Serial Number:       "), info, 12);
    label_legalization = make_label(QStringLiteral("Legalization:       "), info, 12);
    for (QLabel* l : {label_device, label_serial, label_legalization}) info_column->addWidget(l);
    grid->addWidget(info, row++, 0, 1, 4);

    auto* settings = new QFrame(this);
    settings->setObjectName(QStringLiteral("frame_settings"));
    settings->setStyleSheet(QStringLiteral("QFrame#frame_settings { border: 1px solid %1; border-radius: 8px; }")
                                .arg(fui::css_color(QStringLiteral("grey50"))));
    auto* s = new QGridLayout(settings);
    for (int c = 0; c < 4; ++c) s->setColumnStretch(c, 1);
    s->addWidget(title_label(QStringLiteral("Settings of Measurements"), settings), 0, 0, 1, 4);
    check_autotime = new QCheckBox(QStringLiteral("Autotime"), settings);
    check_delete_dark = new QCheckBox(QStringLiteral("Delete Dark"), settings);
    check_denoising = new QCheckBox(QStringLiteral("Denoising"), settings);
    check_calibration = new QCheckBox(QStringLiteral("Calibration"), settings);
    check_channel_1 = new QCheckBox(QStringLiteral("Measure Channel 1"), settings);
    check_channel_2 = new QCheckBox(QStringLiteral("Measure Channel 2"), settings);
    // kanal 1 gives "Time 1" and any other value "Time 2"; the entry is entry_time_2 either way.
    QLabel* time_label =
        make_label(kanal == 1 ? QStringLiteral("Time 1 [us]: ") : QStringLiteral("Time 2 [us]: "), settings, 12);
    entry_time_2 = new QLineEdit(settings);
    entry_time_2->setFixedWidth(120);
    if (czy_service) {
        s->addWidget(check_autotime, 1, 0, 1, 2);
        s->addWidget(check_delete_dark, 1, 2, 1, 2);
        s->addWidget(check_denoising, 2, 0, 1, 2);
        s->addWidget(check_calibration, 2, 2, 1, 2);
        s->addWidget(check_channel_1, 3, 0, 1, 2);
        s->addWidget(check_channel_2, 4, 0, 1, 2);
        s->addWidget(time_label, 4, 2, Qt::AlignRight);
        s->addWidget(entry_time_2, 4, 3);
    } else {
        // The other boxes exist and keep the filled values, so closing re-applies them as they were.
        for (QCheckBox* b : {check_delete_dark, check_denoising, check_calibration, check_channel_1, check_channel_2})
            b->hide();
        s->addWidget(check_autotime, 1, 0, 1, 2);
        s->addWidget(time_label, 1, 2, Qt::AlignRight);
        s->addWidget(entry_time_2, 1, 3);
    }
    s->setRowStretch(s->rowCount(), 1);  // the room the minimum size leaves stays below the rows
    // The settings frame's row takes the spare height of the dialog.
    grid->setRowStretch(row, 1);
    grid->addWidget(settings, row++, 0, 1, 4);

    // setChecked in show_fields also emits toggled, so these writes happen there too. show_fields
    // then replaces fields_ as a whole, which leaves the record as given.
    connect(check_autotime, &QCheckBox::toggled, this, [this](bool on) { fields_.czy_autotime = on; });
    connect(check_delete_dark, &QCheckBox::toggled, this, [this](bool on) { fields_.czy_delete_dark = on; });
    connect(check_denoising, &QCheckBox::toggled, this, [this](bool on) { fields_.czy_denosing = on; });
    connect(check_calibration, &QCheckBox::toggled, this, [this](bool on) { fields_.czy_calibration = on; });
    connect(check_channel_1, &QCheckBox::toggled, this, [this](bool on) { fields_.czy_channel_1 = on; });
    connect(check_channel_2, &QCheckBox::toggled, this, [this](bool on) { fields_.czy_channel_2 = on; });
    connect(combo_sensor_1, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { fields_.sensor_1_text = t.toStdString(); });
    connect(combo_sensor_2, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { fields_.sensor_2_text = t.toStdString(); });
    // A time typed without pressing Return never reaches fields_.
    connect(entry_time_2, &QLineEdit::returnPressed, this, [this] { time_entry_returned(); });
    // The connections were made after the placeholders were added, so no signal has set these
    // texts yet.
    fields_.sensor_1_text = kPlaceholder1.toStdString();
    fields_.sensor_2_text = kPlaceholder2.toStdString();

    adjustSize();
    // Fixed at no less than 600 × 300, so the dialog cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(600, 300)));
}

void DeviceSettingsWindow::set_sensor_names(const std::vector<std::string>& names) {
    for (auto [combo, placeholder] :
         {std::pair{combo_sensor_1, kPlaceholder1}, std::pair{combo_sensor_2, kPlaceholder2}}) {
        // Blocking signals stops clear and addItem from writing intermediate texts into fields_;
        // the texts are set explicitly below.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItem(placeholder);
        for (const auto& n : names) combo->addItem(QString::fromStdString(n));
    }
    fields_.sensor_1_text = kPlaceholder1.toStdString();
    fields_.sensor_2_text = kPlaceholder2.toStdString();
}

void DeviceSettingsWindow::set_device_labels(const QString& name, const QString& serial) {
    label_device->setText(QStringLiteral("Tarvek ") + name);
    label_serial->setText(QStringLiteral("Serial Number: ") + serial);
}

// The combos are set first and the record is assigned after, so the signal writes during filling
// are overwritten by f.
void DeviceSettingsWindow::show_fields(const DeviceSettingsFields& f) {
    show_text(combo_sensor_1, f.sensor_1_text);
    show_text(combo_sensor_2, f.sensor_2_text);
    check_autotime->setChecked(f.czy_autotime);
    check_delete_dark->setChecked(f.czy_delete_dark);
    check_denoising->setChecked(f.czy_denosing);
    check_calibration->setChecked(f.czy_calibration);
    check_channel_1->setChecked(f.czy_channel_1);
    check_channel_2->setChecked(f.czy_channel_2);
    entry_time_2->setText(QString::number(f.time_2));
    fields_ = f;
    // The sensor texts are read back from the combos, so fields_ holds what they actually display.
    fields_.sensor_1_text = combo_sensor_1->currentText().toStdString();
    fields_.sensor_2_text = combo_sensor_2->currentText().toStdString();
}

// When parse_time_entry yields a value within the record's exposure bounds, take_time_2 stores it.
// In every case the entry is rewritten from fields_.time_2, so a rejected text snaps back to the
// last accepted time.
void DeviceSettingsWindow::time_entry_returned() {
    if (const auto t =
            parse_time_entry(entry_time_2->text().toStdString(), fields_.min_exprosure, fields_.max_exprosure))
        take_time_2(fields_, *t);
    entry_time_2->setText(QString::number(fields_.time_2));
}

void DeviceSettingsWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the dialog from closing itself; the owner's handler hides it.
    event->ignore();
    if (on_close) on_close();
}

// Escape calls reject. Not calling QDialog::reject leaves hiding and the result to on_close.
void DeviceSettingsWindow::reject() {
    if (on_close) on_close();
}

}  // namespace q58::app::ui
