#pragma once
// The Fixture Info tab: what the loaded IES file says about the luminaire, sixteen read-only
// fields in two columns under "Lamp Information".
#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "visualiser/lid_loading.hpp"

namespace q58::visualiser::ui {

class LampInfoFrame : public QFrame {
    Q_OBJECT
public:
    explicit LampInfoFrame(QWidget* master, const QString& color = QStringLiteral("grey13"));

    // The sixteen labels in panel order; a label is also its field's key.
    std::vector<QString> fields;
    std::map<QString, QLineEdit*> value_entries;

    // Empties every field, then shows each pair whose label is a field (the later one when a
    // label comes twice); an absent value shows an empty field.
    void update_data(const FixturePairs& pairs);
    void clear_data();

    // The text a field shows now.
    QString value_text(const QString& label) const;
};

// The text form of a luminaire value: text unchanged, a whole number without a point, a
// decimal in its shortest form with at least one decimal ("1250.0").
QString lamp_value_display(const foundations::LampValue& value);

}  // namespace q58::visualiser::ui
