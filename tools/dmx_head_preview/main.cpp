// Shows the DMX head's windows filled with sample data: a 20-byte head mode at address 10 with
// its channel editor over a dark chart area, the store browser with three records (one
// written by hand without its numbers) and the help window.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include "app/app_state.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/ui/calibration_browser.hpp"
#include "sequencer/ui/dmx_channel_editor.hpp"
#include "sequencer/ui/dmx_fixture_controls.hpp"
#include "sequencer/ui/head_help_window.hpp"
#include "sequencer/ui/head_measurement_overlay.hpp"
#include "sequencer/ui/moving_head_panel.hpp"

namespace {

// A GDTF description with one 20-channel mode (16-bit PAN, TILT, dimmer, focus and zoom among
// 8-bit channels) and an empty second mode, parsed into the head below.
const char* kDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<GDTF DataVersion="1.1"><FixtureType Name="Spot 540 Ż"><DMXModes>
<DMXMode Name="Extended 20ch"><DMXChannels>
<DMXChannel Offset="1,2" Geometry="Yoke"><LogicalChannel Attribute="Pan"><ChannelFunction Name="Pan" PhysicalFrom="-270" PhysicalTo="270" Default="32768/2"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="3,4" Geometry="Head"><LogicalChannel Attribute="Tilt"><ChannelFunction Name="Tilt" PhysicalFrom="-115" PhysicalTo="115" Default="32768/2"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="5" Geometry="Yoke"><LogicalChannel Attribute="PanTiltSpeed"><ChannelFunction Name="Pan/Tilt Speed" PhysicalFrom="0" PhysicalTo="1" Default="0/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="6" Geometry="Beam"><LogicalChannel Attribute="Shutter1"><ChannelFunction Name="Shutter" Default="255/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="7,8" Geometry="Beam"><LogicalChannel Attribute="Dimmer"><ChannelFunction Name="Dimmer" Default="0/2"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="9" Geometry="Wheel"><LogicalChannel Attribute="Color1"><ChannelFunction Name="Color" Default="0/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="10" Geometry="Wheel"><LogicalChannel Attribute="Gobo1"><ChannelFunction Name="Gobo" Default="0/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="11" Geometry="Wheel"><LogicalChannel Attribute="Gobo1Pos"><ChannelFunction Name="Gobo Rot" Default="128/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="12" Geometry="Beam"><LogicalChannel Attribute="Prism1"><ChannelFunction Name="Prism" Default="0/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="13,14" Geometry="Beam"><LogicalChannel Attribute="Focus1"><ChannelFunction Name="Focus" Default="32768/2"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="15,16" Geometry="Beam"><LogicalChannel Attribute="Zoom"><ChannelFunction Name="Zoom" Default="0/2"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="17" Geometry="Beam"><LogicalChannel Attribute="Iris"><ChannelFunction Name="Iris" Default="0/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="18" Geometry="Beam"><LogicalChannel Attribute="Frost1"><ChannelFunction Name="Frost" Default="0/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="19" Geometry="Base"><LogicalChannel Attribute="Control1"><ChannelFunction Name="Control" Default="0/1"/></LogicalChannel></DMXChannel>
<DMXChannel Offset="20" Geometry="Base"><LogicalChannel Attribute="Function"><ChannelFunction Name="Function" Default="0/1"/></LogicalChannel></DMXChannel>
</DMXChannels></DMXMode>
<DMXMode Name="Basic 16ch"><DMXChannels/></DMXMode>
</DMXModes></FixtureType></GDTF>)";

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    q58::foundations::ui::apply_dark_appearance(app);
    // The driver's files go to a temporary directory that is removed when main's locals are
    // destroyed.
    QTemporaryDir files;
    q58::sequencer::DmxDriverOptions options;
    options.files_dir = files.path().toStdString();
    q58::sequencer::ruchoma_glowa glowa(options);
    glowa.sciezka = "/heads/spot540.gdtf";
    // The head gets a parsed description directly instead of a file loaded through the panel.
    glowa.plik = q58::sequencer::parse_gdtf_description(kDescription);

    // The driver's part of the panel beside the chart area.
    QWidget window;
    window.setWindowTitle("DMX head");
    window.resize(1280, 640);
    auto* layout = new QGridLayout(&window);
    auto* panel = new QWidget(&window);
    panel->setFixedWidth(320);
    auto* p = new QGridLayout(panel);
    // The panel's widgets are built by hand and handed to DmxFixtureControls through these fields;
    // widgets not stored here stay unwired.
    q58::sequencer::ui::DmxFixtureWidgets w;
    p->addWidget(new QLabel("Fixture Control", panel), 0, 0, 1, 2, Qt::AlignCenter);
    w.button_load = new QPushButton("Load GDTF", panel);
    p->addWidget(w.button_load, 1, 0);
    // This button is not stored in w, so nothing handles it in the preview.
    p->addWidget(new QPushButton("Select Cal. Fix.", panel), 1, 1);
    w.name_head = new QLabel("  Name:             ", panel);
    p->addWidget(w.name_head, 2, 0, 1, 2);
    p->addWidget(new QLabel("Select Mode: ", panel), 3, 0);
    w.modes_spinbox = new QComboBox(panel);
    p->addWidget(w.modes_spinbox, 3, 1);
    p->addWidget(new QLabel("DMX start:", panel), 4, 0);
    w.entry_dmx_channel = new QLineEdit(panel);
    p->addWidget(w.entry_dmx_channel, 4, 1);
    w.frame_head_param = new QWidget(panel);
    p->addWidget(w.frame_head_param, 5, 0, 1, 2);
    w.button_connect_glowa = new QPushButton("Connect", panel);
    p->addWidget(w.button_connect_glowa, 6, 0);
    w.speed_spinbox = new QComboBox(panel);
    // Baud choices in the combo's order, led by a placeholder entry.
    w.speed_spinbox->addItems({"--choose--", "250000", "241500", "230400", "9600", "115200"});
    p->addWidget(w.speed_spinbox, 6, 1);
    auto* info = new QLabel("Information:", panel);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info->setWordWrap(true);
    p->addWidget(info, 7, 0, 1, 2);
    // The information label takes the panel's spare height.
    p->setRowStretch(7, 1);
    layout->addWidget(panel, 0, 0);
    auto* chart = new QWidget(&window);
    chart->setObjectName("chart");
    // The id selector keeps the dark background on the chart widget alone.
    chart->setStyleSheet("#chart { background-color: #0c0c0c; }");
    // An empty layout, so widgets put into the chart area later have a layout to join.
    new QGridLayout(chart);
    layout->addWidget(chart, 0, 1);
    layout->setColumnStretch(1, 1);
    w.chart_area = chart;
    q58::sequencer::ui::DmxFixtureControls::Callbacks cb;
    // Each message is appended to the information label on a new line.
    cb.add_message = [info](const QString& m) { info->setText(info->text() + "\n" + m); };
    // Images directory under the source files' Calibration_data folder.
    const QString images =
        QString::fromStdString((q58::foundations::source_files_dir() / "Calibration_data" / "Images").string());
    q58::sequencer::ui::DmxFixtureControls controls(glowa, w, images, cb);
    // As after "Load GDTF" and a mode choice at address 10.
    glowa.map.head_name = glowa.plik->name;
    glowa.map.csv_modes = {"Extended 20ch", "Basic 16ch"};
    w.entry_dmx_channel->setText("10");
    w.modes_spinbox->addItems({"Extended 20ch", "Basic 16ch"});
    w.name_head->setText("  Name: " + QString::fromStdString(glowa.plik->name));
    controls.change_mode("Extended 20ch");
    // Runs the editor's focus-in handling for channel index 0, as a user entering the first
    // channel would.
    controls.editor()->on_focus_in_dmx(0);
    window.show();

    // The store browser with three records.
    glowa.add_calibrated_fixture("/heads/spot540.gdtf", "Spot 540 Ż", std::string("2026-03-14 09:05:31"), 536.0, 226.0,
                                 0.14);
    // A second record of the same fixture with different numbers; the third one below carries
    // none.
    glowa.add_calibrated_fixture("/heads/spot540.gdtf", "Spot 540 Ż", std::string("2026-03-15 11:20:02"), 537.3, 225.8,
                                 0.12);
    glowa.add_calibrated_fixture("/heads/wash.gdtf", "Wash 19 Zoom", std::string("2026-03-16 08:00:00"));
    // The browser's selection callback does nothing here.
    q58::sequencer::ui::CalibrationBrowser browser(&window, glowa.db, [](const auto&) {});
    browser.show_again();
    // Selects the second row.
    browser.table()->setCurrentItem(browser.table()->topLevelItem(1));

    QDialog* help = q58::sequencer::ui::show_info_lid_dmx(&window);

    // The whole moving-head panel beside its measurement overlay, as during a run.
    q58::sequencer::ruchoma_glowa glowa_mh(options);
    q58::app::AppState state;
    state.sciezka_do_dokumentow_dmx = "/home/lab/Documents";
    QWidget mh_window;
    mh_window.setWindowTitle("Moving head");
    mh_window.resize(1280, 760);
    auto* mh_layout = new QGridLayout(&mh_window);
    auto* mh_chart = new QWidget(&mh_window);
    mh_chart->setObjectName("chart");
    mh_chart->setStyleSheet("#chart { background-color: #0c0c0c; }");
    new QGridLayout(mh_chart);
    q58::sequencer::ui::MovingHeadPanel::Services services;
    services.chart_area = mh_chart;
    services.images_dir = images;
    // Overlays the panel shows are put into the chart's layout created just above.
    services.show_overlay = [mh_chart](QWidget* w) {
        mh_chart->layout()->addWidget(w);
        w->show();
    };
    // Reports a spectrometer as connected so the panel's checks for one pass.
    services.spectrometer_connected = [] { return true; };
    auto* mh_panel = new q58::sequencer::ui::MovingHeadPanel(glowa_mh, state, services, &mh_window);
    mh_panel->setFixedWidth(340);
    mh_layout->addWidget(mh_panel, 0, 0);
    mh_layout->addWidget(mh_chart, 0, 1);
    mh_layout->setColumnStretch(1, 1);
    // Shows the measuring frame and fills its info lines as during a run.
    mh_panel->show_frame_channel_dmx_measure();
    mh_panel->add_info_dmx("Calibration mode: center");
    mh_panel->add_info_dmx("Waiting for the head", 2);
    mh_panel->add_info_dmx("Plane C 0 done", 3);
    mh_panel->append_text("\nProperly connected with moving head!");
    // Four measured planes as a run draws them: C 0 and 90 to the right, their opposites left.
    const struct {
        const char* colour;
        const char* label;
        double side, scale;
    } planes[] = {{"yellow", "C 0-180", 1, 1.0}, {"yellow", "", -1, 0.9}, {"green", "C 90.0-270.0", 1, 0.8},
                  {"green", "", -1, 0.7}};
    for (const auto& p : planes) {
        // Each plane opens its curve with a colour and label, then gets its angle and intensity
        // lists.
        mh_panel->frame_measure_2()->begin_plane_curves(p.colour, p.label);
        std::vector<double> g, i;
        // 19 points from 0 to 90 degrees in 5-degree steps; e.g. at 60 degrees with scale 1 the
        // intensity is round(1000 · 0.5) = 500.
        for (int a = 0; a <= 90; a += 5) {
            g.push_back(p.side * a);
            i.push_back(std::round(1000 * p.scale * std::cos(a * std::numbers::pi / 180)));
        }
        mh_panel->frame_measure_2()->update_plane_curves(g, i);
    }
    mh_window.show();

    // With a directory argument the windows are saved as images there and the program quits;
    // without one it stays interactive.
    if (argc > 1) {
        const QString out = QString::fromLocal8Bit(argv[1]);
        // The 200 ms delay lets the windows be laid out and painted before grab(); capturing by
        // reference holds because exec keeps main's locals alive.
        QTimer::singleShot(200, &window, [&, out] {
            window.grab().save(QDir(out).filePath("dmx_fixture_controls.png"));
            browser.grab().save(QDir(out).filePath("calibration_browser.png"));
            help->grab().save(QDir(out).filePath("head_help_window.png"));
            mh_window.grab().save(QDir(out).filePath("moving_head_panel.png"));
            QApplication::quit();
        });
    }
    return app.exec();
}
