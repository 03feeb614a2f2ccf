#pragma once
// The moving-head panel's handlers that concern the DMX driver, bound to the panel's widgets:
// connecting the adapter with its status display, loading a GDTF file, the mode and start
// address, the head information box, the baud rate, and the channel editor over the chart.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace q58::sequencer {
class ruchoma_glowa;
}

namespace q58::sequencer::ui {

class DmxChannelEditor;

// The panel's widgets the handlers read and write (owned by the panel).
struct DmxFixtureWidgets {
    QPushButton* button_load = nullptr;
    QLabel* name_head = nullptr;
    QComboBox* modes_spinbox = nullptr;
    QLineEdit* entry_dmx_channel = nullptr;
    QWidget* frame_head_param = nullptr;
    QPushButton* button_connect_glowa = nullptr;
    QComboBox* speed_spinbox = nullptr;
    // Where the channel editor lies: the chart area; a grid layout there takes it in rows 1-6
    // and columns 0-4.
    QWidget* chart_area = nullptr;
};

class DmxFixtureControls : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString&)> add_message;  // a line for the information box
        std::function<void()> settings_changed;           // czy_zmiana_ustawien
        std::function<void()> gdtf_travels_changed;       // the range boxes showing "From GDTF"
        std::function<void()> head_loaded;                // a GDTF file was loaded (another head)
        std::function<QString()> choose_gdtf_file;        // empty: a file dialog
        // Places the channel editor over the chart and takes it away (the main window's chart
        // area); empty: the editor is laid into chart_area's grid and shown or hidden there.
        std::function<void(QWidget*)> show_overlay;
        std::function<void(QWidget*)> hide_overlay;
    };

    DmxFixtureControls(ruchoma_glowa& glowa, DmxFixtureWidgets widgets, QString images_dir, Callbacks callbacks,
                       QObject* parent = nullptr);

    // The handlers.
    void connect_glowa();
    void check_connect_glowa();
    void load_file_gdtf();
    void load_gdtf_path(const QString& path);
    void change_mode(const QString& mode);
    void change_dmx_channel();
    void update_info_glowa_in_treeview();
    void change_speed_dmx(const QString& text);
    void show_frame_channel_dmx();
    void hide_frame_channel_dmx();

    DmxChannelEditor* editor() const { return editor_; }
    bool status_display_running() const { return status_timer_.isActive(); }

private:
    void message(const QString& text);
    void build_editor();
    void remove_editor();

    ruchoma_glowa& glowa_;
    DmxFixtureWidgets w_;
    QString images_dir_;
    Callbacks callbacks_;
    QPointer<DmxChannelEditor> editor_;
    QTimer status_timer_;
    int errors_seen_ = 0;
};

}  // namespace q58::sequencer::ui
