#pragma once
// The File mode's panel (`frame7_left_file`): "Load", "Save", "Export CSV" and, at its bottom,
// "Generate Report".
#include <QFrame>
#include <QPushButton>

namespace q58::app::ui {

class FilePanel : public QFrame {
    Q_OBJECT
public:
    // `report_available`: the colorimetric report is part of the program.
    FilePanel(QWidget* parent, bool report_available);

    QPushButton* button_load = nullptr;
    QPushButton* button_save = nullptr;
    QPushButton* button_export_csv = nullptr;
    QPushButton* button_generate_report = nullptr;  // null without the report
};

}  // namespace q58::app::ui
