/*
 * Builds the fixture-information panel and fills it. The constructor creates one bold label and
 * one read-only line edit for each entry of kFixtureFieldLabels, and records each edit in
 * value_entries under its label. update_data clears every edit first, then writes the values of
 * matching pairs, so a field missing from the pairs shows empty. value_text reads a field back by
 * the same label key.
 */
#include "visualiser/ui/lamp_info_frame.hpp"

#include <QGridLayout>
#include <QLabel>

#include "foundations/ui/appearance.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

QString lamp_value_display(const foundations::LampValue& value) {
    return QString::fromStdString(foundations::lamp_value_text(value));
}

LampInfoFrame::LampInfoFrame(QWidget* master, const QString& color) : QFrame(master) {
    setObjectName("lamp_info_frame");
    setStyleSheet(QStringLiteral("QFrame#lamp_info_frame { background-color: %1; border-radius: 3px; }")
                      .arg(fui::css_color(color)));
    // The order of kFixtureFieldLabels fixes the layout: the labels at indices 0–9 go to the left
    // column and those at 10–15 to the right.
    for (const char* label : kFixtureFieldLabels) fields.push_back(QString::fromUtf8(label));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* title = new QLabel(QStringLiteral("Lamp Information"), this);
    QFont title_font = title->font();
    title_font.setPixelSize(18);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setContentsMargins(15, 15, 0, 10);
    grid->addWidget(title, 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);

    auto column = [&](int first, int last, QMargins margins, int grid_column) {
        auto* frame = new QWidget(this);
        auto* inner = new QGridLayout(frame);
        inner->setContentsMargins(margins);
        inner->setHorizontalSpacing(10);
        inner->setVerticalSpacing(12);  // 6 px above and below each row
        inner->setColumnStretch(1, 1);
        for (int i = first; i <= last; ++i) {
            // Fields are indexed up to `last`, which is 15 in the second call, so
            // kFixtureFieldLabels must hold at least sixteen labels.
            const QString& label = fields[std::size_t(i)];
            auto* text = new QLabel(label, frame);
            QFont f = text->font();
            f.setPixelSize(13);
            f.setBold(true);
            text->setFont(f);
            auto* entry = new QLineEdit(frame);
            entry->setReadOnly(true);
            entry->setMinimumWidth(180);
            inner->addWidget(text, i - first, 0, Qt::AlignLeft);
            inner->addWidget(entry, i - first, 1);
            // If a label appeared twice in the list, only its later edit would stay reachable
            // through value_entries.
            value_entries[label] = entry;
        }
        // The stretched row below the last field keeps the rows packed at the top. For example,
        // the left column fills rows 0–9 and stretches row 10.
        inner->setRowStretch(last - first + 1, 1);
        grid->addWidget(frame, 1, grid_column);
    };
    column(0, 9, QMargins(15, 5, 8, 15), 0);
    column(10, 15, QMargins(8, 5, 15, 15), 1);
    grid->setRowStretch(1, 1);
}

void LampInfoFrame::update_data(const FixturePairs& pairs) {
    clear_data();
    for (const auto& [label, value] : pairs) {
        const auto it = value_entries.find(QString::fromStdString(label));
        // Pairs whose label has no field are skipped without an error.
        if (it == value_entries.end()) continue;
        it->second->setText(value ? lamp_value_display(*value) : QString());
    }
}

void LampInfoFrame::clear_data() {
    for (auto& [label, entry] : value_entries) entry->clear();
}

QString LampInfoFrame::value_text(const QString& label) const {
    const auto it = value_entries.find(label);
    // An unknown label reads as an empty string, the same as an empty field.
    return it == value_entries.end() ? QString() : it->second->text();
}

}  // namespace q58::visualiser::ui
