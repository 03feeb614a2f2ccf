#pragma once
// The DMX channel editor: one label and one entry per byte of the head's mode, showing and
// setting the frame's slots from the start address on, and a slider that sets the active
// entry's slot. It lies over the main window's spectrum chart.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QLineEdit;
class QSlider;
class QPushButton;

namespace q58::sequencer {
class ruchoma_glowa;
}

namespace q58::sequencer::ui {

class DmxChannelEditor : public QFrame {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> hide;                   // the hide button
        std::function<void(const QString&)> message;  // a line for the panel's information box
        std::function<void()> settings_changed;       // a slot value was set by the operator
    };

    // Builds one entry per name of the driver's channel map. `images_dir` holds
    // "left-arrow.png"; without it the hide button draws its own arrow.
    DmxChannelEditor(ruchoma_glowa& glowa, const QString& images_dir, Callbacks callbacks, QWidget* parent = nullptr);

    const std::vector<QLineEdit*>& channels_entry() const { return entries_; }
    // Index of the entry that has the focus, -1 for none.
    int active_entry_dmx() const { return active_; }
    QSlider* slider() const { return slider_; }
    QPushButton* hide_button() const { return hide_button_; }

    // The handlers.
    void on_focus_in_dmx(int index);
    void set_dmx_channels_slidrr(int value);
    void set_dmx_channels();

    // Every entry shows its slot's value again (after the runs moved the head).
    void refresh_from_frame();
    void set_entries_enabled(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mark_active();
    int slot_of(int index) const;

    ruchoma_glowa& glowa_;
    Callbacks callbacks_;
    std::vector<QLineEdit*> entries_;
    QSlider* slider_ = nullptr;
    QPushButton* hide_button_ = nullptr;
    int active_ = -1;
    bool moving_slider_ = false;  // the slider follows an entry; that is no operator's setting
};

// A left-pointing arrow of `size` pixels: the picture in `images_dir`, or a drawn one.
QIcon left_arrow_icon(const QString& images_dir, int size);

}  // namespace q58::sequencer::ui
