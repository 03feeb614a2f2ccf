// The DMX channel editor: entries per slot, Return, focus and the slider.
#include "sequencer/ui/dmx_channel_editor.hpp"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLineEdit>
#include <QSlider>

#include "dmx_test_support.hpp"
#include "foundations/ui/appearance.hpp"
#include "gdtf_fixture.hpp"
#include "sequencer/dmx_head_handlers.hpp"
#include "test_support.hpp"

namespace q58::sequencer::ui {
namespace {

// Editor rig on the driver bench: reads the mode and channels of mh.gdtf at the given start
// address (10 by default), then builds the editor with callbacks that collect messages and count
// settings changes.
struct EditorRig : test::DriverBench {
    std::vector<QString> messages;
    int changes = 0;
    std::unique_ptr<DmxChannelEditor> editor;

    explicit EditorRig(int start = 10) {
        glowa->read_gdtf_mode(dir / "mh.gdtf");
        // The start is set between reading the mode and reading the channels. With start 10, the
        // six entries stand for frame slots 10 to 15, as the Return test checks slot by slot.
        glowa->map.dmx_start = start;
        glowa->read_gdtf_channel();
        DmxChannelEditor::Callbacks cb;
        cb.message = [this](const QString& m) { messages.push_back(m); };
        cb.settings_changed = [this] { ++changes; };
        editor = std::make_unique<DmxChannelEditor>(*glowa, QString(), cb);
    }
    // The editor's i-th channel entry, entry 0 being the slot at the start address.
    QLineEdit* entry(int i) { return editor->channels_entry().at(static_cast<std::size_t>(i)); }
};

TEST(DmxChannelEditor, OneEntryPerSlotShowingTheFrame) {
    EditorRig r;
    ASSERT_EQ(r.editor->channels_entry().size(), 6u);
    const QString shown[] = {"128", "0", "128", "127", "0", "0"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.entry(i)->text(), shown[i]) << i;
    // -1 means no entry has focus, so the slider has no slot to drive.
    EXPECT_EQ(r.editor->active_entry_dmx(), -1);
    // Six bytes: columns of three rows, the slider after the last pair.
    auto* grid = qobject_cast<QGridLayout*>(r.entry(0)->parentWidget()->layout());
    ASSERT_TRUE(grid);
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(r.entry(4)), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 3);
    grid->getItemPosition(grid->indexOf(r.editor->slider()), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(rs, 3);
}

TEST(DmxChannelEditor, ReturnTakesWholeNumbersOfAByteAndRestoresTheRest) {
    EditorRig r;
    r.entry(0)->setText("255");
    r.entry(1)->setText("0");
    r.entry(2)->setText("300");
    r.entry(3)->setText("abc");
    r.entry(4)->setText(" 17 ");
    // Each slot is checked alone. 255 and 0 are the byte's edges and are taken, 300 and "abc"
    // leave their slots at 128 and 127 and put that text back into the entry, and " 17 " is
    // trimmed and taken.
    r.editor->set_dmx_channels();
    EXPECT_EQ(r.glowa->frame.get(10), 255);
    EXPECT_EQ(r.glowa->frame.get(11), 0);
    EXPECT_EQ(r.glowa->frame.get(12), 128);
    EXPECT_EQ(r.glowa->frame.get(13), 127);
    EXPECT_EQ(r.glowa->frame.get(14), 17);
    EXPECT_EQ(r.entry(2)->text(), "128");
    EXPECT_EQ(r.entry(3)->text(), "127");
    EXPECT_EQ(r.entry(4)->text(), "17");
    EXPECT_GT(r.changes, 0);
    // A single message for the whole frame, even though two entries were refused.
    EXPECT_EQ(r.messages, std::vector<QString>{"New FRAME was sent."});
}

TEST(DmxChannelEditor, SliderSetsTheActiveEntrysSlot) {
    EditorRig r;
    r.editor->slider()->setValue(200);  // no entry active: nothing happens
    EXPECT_EQ(r.changes, 0);
    // Focus on entry 3 makes it active (slot 13 at start 10) and highlights it in yellow. The
    // slider takes the entry's value without counting a settings change.
    r.editor->on_focus_in_dmx(3);
    EXPECT_EQ(r.editor->active_entry_dmx(), 3);
    EXPECT_EQ(r.editor->slider()->value(), 127);  // follows the entry, sets nothing
    EXPECT_EQ(r.changes, 0);
    EXPECT_TRUE(r.entry(3)->styleSheet().contains(foundations::ui::css_color("yellow")));
    EXPECT_FALSE(r.entry(2)->styleSheet().contains(foundations::ui::css_color("yellow")));
    // With entry 3 active, the slider writes slot 10 + 3 = 13, updates the entry's text and counts
    // exactly one change.
    r.editor->slider()->setValue(42);
    EXPECT_EQ(r.glowa->frame.get(13), 42);
    EXPECT_EQ(r.entry(3)->text(), "42");
    EXPECT_EQ(r.changes, 1);
    // After the runs moved the head, the entries show the frame again.
    r.glowa->frame.set(10, 3);
    // The frame was changed behind the editor, so the entries are re-read from it explicitly.
    r.editor->refresh_from_frame();
    EXPECT_EQ(r.entry(0)->text(), "3");
}

}  // namespace
}  // namespace q58::sequencer::ui
