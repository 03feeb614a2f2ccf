/*
 * Lets the user choose which rows of a results-table model are visible: reload builds one check
 * box per model row, keyed by the row's uid, and apply copies the boxes back into the rows, runs
 * the owner's callback, saves the model and closes.
 */
#include "colorimetry/ui/visibility_dialog.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace q58::colorimetry::ui {

VisibilityDialog::VisibilityDialog(QWidget* master, ResultsTableModel& model, std::function<void()> callback,
                                   std::function<void(const std::exception&)> on_save_error)
    : QWidget(master, Qt::Window),
      model_(model),
      callback_(std::move(callback)),
      on_save_error_(std::move(on_save_error)) {
    // Once closed, the window deletes itself, so an owner's pointer to it goes stale after apply.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Widoczność parametrów"));
    resize(350, 500);

    auto* layout = new QVBoxLayout(this);
    select_all = new QCheckBox(QStringLiteral("Zaznacz wszystkie"), this);
    connect(select_all, &QCheckBox::toggled, this, [this](bool on) {
        for (auto& [uid, box] : boxes) box->setChecked(on);
    });
    layout->addWidget(select_all);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list_widget = new QWidget;
    list_ = new QVBoxLayout(list_widget);
    list_->addStretch(1);
    scroll->setWidget(list_widget);
    layout->addWidget(scroll, 1);

    auto* strip = new QHBoxLayout;
    strip->addStretch(1);
    ok_button = new QPushButton(QStringLiteral("OK"), this);
    connect(ok_button, &QPushButton::clicked, this, [this] { apply(); });
    strip->addWidget(ok_button);
    layout->addLayout(strip);

    reload();
}

void VisibilityDialog::reload() {
    for (auto& [uid, box] : boxes) delete box;
    boxes.clear();
    QWidget* holder = list_->parentWidget();
    int at = 0;
    for (const auto& row : model_.rows) {
        auto* box = new QCheckBox(QString::fromStdString(row.name), holder);
        box->setChecked(row.visible);
        // Inserting at `at` puts each box before the trailing stretch, in model order, so the
        // boxes stay packed at the top.
        list_->insertWidget(at++, box);
        boxes.emplace_back(row.uid, box);
    }
}

void VisibilityDialog::apply() {
    for (const auto& [uid, box] : boxes) {
        for (auto& row : model_.rows) {
            // Matching by uid rather than by position: a box whose uid no longer has a row changes
            // nothing, and a row without a box keeps its visibility.
            if (row.uid == uid) row.visible = box->isChecked();
        }
    }
    // The callback runs before the save, so the owner re-renders even when saving throws; a
    // std::exception from the save goes to on_save_error_ if one is set and is otherwise dropped,
    // and the dialog closes either way.
    if (callback_) callback_();
    try {
        model_.save_if_bound();
    } catch (const std::exception& e) {
        if (on_save_error_) on_save_error_(e);
    }
    close();
}

}  // namespace q58::colorimetry::ui
