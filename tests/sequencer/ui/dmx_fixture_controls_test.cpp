// The panel's driver handlers on real widgets: GDTF loading, mode, start address, Connect.
#include "sequencer/ui/dmx_fixture_controls.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dmx_test_support.hpp"
#include "gdtf_fixture.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/ui/dmx_channel_editor.hpp"
#include "sequencer/ui/head_help_window.hpp"
#include "test_support.hpp"

namespace q58::sequencer::ui {
namespace {

// Builds by hand the panel widgets that DmxFixtureControls drives, in their initial states: a mode
// box holding two placeholder items, a disabled start entry and Connect button, and a speed box of
// rates. Messages are collected, and the file dialog is replaced by `next_file`.
struct FixturePanelRig : test::DriverBench {
    // Widgets are parented to `panel`. `controls` is declared last, so it is destroyed before the
    // widgets it refers to.
    QWidget panel;
    QWidget chart;
    DmxFixtureWidgets w;
    QStringList messages;
    QString next_file;
    std::unique_ptr<DmxFixtureControls> controls;

    FixturePanelRig() {
        w.button_load = new QPushButton("Load GDTF", &panel);
        w.name_head = new QLabel("  Name:             ", &panel);
        w.modes_spinbox = new QComboBox(&panel);
        w.modes_spinbox->addItems({"--choose--", "--------"});
        w.entry_dmx_channel = new QLineEdit(&panel);
        w.entry_dmx_channel->setEnabled(false);
        w.frame_head_param = new QWidget(&panel);
        w.button_connect_glowa = new QPushButton("Connect", &panel);
        w.button_connect_glowa->setEnabled(false);
        w.speed_spinbox = new QComboBox(&panel);
        w.speed_spinbox->addItems({"--choose--", "250000", "241500", "230400", "9600", "115200"});
        // The chart area needs a layout; the QGridLayout is owned by `chart`.
        new QGridLayout(&chart);
        w.chart_area = &chart;
        DmxFixtureControls::Callbacks cb;
        cb.add_message = [this](const QString& m) { messages << m; };
        // An empty `next_file` stands for a cancelled dialog.
        cb.choose_gdtf_file = [this] { return next_file; };
        controls = std::make_unique<DmxFixtureControls>(*glowa, w, QString(), cb);
    }
    void load(const QString& path) {
        next_file = path;
        // Clicking Load asks `choose_gdtf_file` for the path, so the next file must be set first.
        w.button_load->click();
    }
};

TEST(DmxFixtureControls, LoadingAGdtfFileAndChoosingAMode) {
    FixturePanelRig r;
    r.load("");  // dialog cancelled
    EXPECT_TRUE(r.messages.isEmpty());
    // A file whose content is not GDTF yields exactly one message with the read-error prefix. The
    // start entry stays disabled and the mode box keeps its two items.
    q58::test::write_text(r.dir / "bad.gdtf", "nope");
    r.load(QString::fromStdString((r.dir / "bad.gdtf").string()));
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].startsWith("The GDTF file cannot be read: "));
    EXPECT_FALSE(r.w.entry_dmx_channel->isEnabled());
    EXPECT_EQ(r.w.modes_spinbox->count(), 2);

    r.messages.clear();
    r.load(QString::fromStdString((r.dir / "mh.gdtf").string()));
    EXPECT_EQ(r.messages,
              (QStringList{"Properly read GDTF file!", "Moving Head: MH 5", "Choose MODE and set DMX Channel! "}));
    EXPECT_EQ(r.w.name_head->text(), "  Name: MH 5");
    EXPECT_EQ(r.w.modes_spinbox->count(), 2);
    // After a good load no mode is current; the box shows "--choose--" only as placeholder text.
    EXPECT_EQ(r.w.modes_spinbox->currentIndex(), -1);
    EXPECT_EQ(r.w.modes_spinbox->placeholderText(), "--choose--");
    EXPECT_TRUE(r.w.entry_dmx_channel->isEnabled());
    EXPECT_EQ(r.w.entry_dmx_channel->text(), "1");
    // No channel editor exists until a mode is chosen.
    EXPECT_EQ(r.controls->editor(), nullptr);

    // The start is typed before the mode is chosen, and the editor is then built at 10: the pan
    // coarse channel becomes 10, six entries appear, and Connect is enabled.
    r.w.entry_dmx_channel->setText("10");
    r.controls->change_mode("Standard 6ch");
    ASSERT_NE(r.controls->editor(), nullptr);
    EXPECT_EQ(r.controls->editor()->channels_entry().size(), 6u);
    EXPECT_EQ(r.glowa->map.nr_pan1, 10);
    EXPECT_TRUE(r.w.button_connect_glowa->isEnabled());
    QStringList info;
    // The head's parameters appear as labels inside `frame_head_param`, for example the pan range
    // "540.0".
    for (QLabel* l : r.w.frame_head_param->findChildren<QLabel*>()) info << l->text();
    EXPECT_TRUE(info.contains("ᐅ Preffered Pan:"));
    EXPECT_TRUE(info.contains("80 - 85"));
    EXPECT_TRUE(info.contains("540.0"));
}

TEST(DmxFixtureControls, StartAddressIsAppliedOnReturnOnly) {
    FixturePanelRig r;
    r.load(QString::fromStdString((r.dir / "mh.gdtf").string()));
    r.controls->change_mode("Standard 6ch");
    // Slot 1 is changed by hand. Typing alone must change neither the start address nor this slot.
    r.glowa->frame.set(1, 200);  // the operator has moved the head
    r.w.entry_dmx_channel->setFocus();
    r.w.entry_dmx_channel->clear();
    QTest::keyClicks(r.w.entry_dmx_channel, "12");
    EXPECT_EQ(r.glowa->map.dmx_start, 1);
    EXPECT_EQ(r.glowa->frame.get(1), 200);
    QTest::keyClick(r.w.entry_dmx_channel, Qt::Key_Return);
    EXPECT_EQ(r.glowa->map.dmx_start, 12);
    // On Return the start becomes 12 and the frame is laid out again from there: slot 12 holds
    // 128, which the editor's first entry shows.
    EXPECT_EQ(r.glowa->frame.get(12), 128);
    EXPECT_EQ(r.controls->editor()->channels_entry().at(0)->text(), "128");
    r.w.entry_dmx_channel->clear();
    // Return on an empty entry puts back the last accepted start, "12", and reports the allowed
    // range 1 to 500.
    QTest::keyClick(r.w.entry_dmx_channel, Qt::Key_Return);
    EXPECT_EQ(r.w.entry_dmx_channel->text(), "12");
    EXPECT_EQ(r.messages.back(), "Incorrect DMX Channel! Set 1-500.");
}

TEST(DmxFixtureControls, ConnectButtonAndStatusDisplay) {
    FixturePanelRig r;
    // A single fake serial port for the connection to find. Connect is enabled by hand because no
    // GDTF file was loaded.
    r.ports->set({test::port("/dev/dmx", 0x0403, 0x6001)});
    r.w.button_connect_glowa->setEnabled(true);
    r.w.button_connect_glowa->click();
    EXPECT_EQ(r.messages.back(), "Properly connected with moving head!");
    EXPECT_TRUE(r.controls->status_display_running());
    EXPECT_EQ(r.w.button_connect_glowa->text(), "Connected");
    EXPECT_FALSE(r.w.speed_spinbox->isEnabled());
    // While connected the speed box is disabled, and a speed change is ignored: the rate stays
    // 250000.
    r.controls->change_speed_dmx("9600");
    EXPECT_EQ(r.glowa->speed(), 250000);
    // A second click disconnects. The status display stops, the button text and the speed and Load
    // controls are restored, and the sender no longer runs.
    r.w.button_connect_glowa->click();
    EXPECT_EQ(r.messages.back(), "Properly disconnected with moving head!");
    EXPECT_FALSE(r.controls->status_display_running());
    EXPECT_EQ(r.w.button_connect_glowa->text(), "Connect");
    EXPECT_TRUE(r.w.speed_spinbox->isEnabled());
    EXPECT_TRUE(r.w.button_load->isEnabled());
    EXPECT_FALSE(r.glowa->sender_running());
}

TEST(HeadHelpWindow, OpensANewWindowEachTime) {
    QWidget main;
    main.resize(1200, 800);
    // Each call opens a new modal dialog of 600 by 500, so two calls give two distinct windows.
    QDialog* a = show_info_lid_dmx(&main);
    QDialog* b = show_info_lid_dmx(&main);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->windowTitle(), "  Information");
    EXPECT_EQ(a->size(), QSize(600, 500));
    EXPECT_TRUE(a->isModal());
    EXPECT_TRUE(head_help_text().endsWith("directory.\n"));
    // The help text has 22 line breaks and ends with "directory.\n".
    EXPECT_EQ(head_help_text().count('\n'), 22);
    a->close();
    b->close();
}

}  // namespace
}  // namespace q58::sequencer::ui
