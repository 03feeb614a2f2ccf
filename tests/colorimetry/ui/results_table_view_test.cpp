/*
 * Tests the Qt side of the results table: ResultsTableView draws the model's visible rows into a
 * QTreeWidget, and ResultsTableController connects the view's buttons to model moves, hiding,
 * reset, the visibility dialog and config load and save. TableRig builds all three on a parent
 * widget and replaces the controller's error and file-path callbacks with lambdas, so errors are
 * collected in a list and paths come from next_path. Buttons are pressed with simulated mouse
 * clicks, and each test reads the tree widget back to see what was drawn.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "colorimetry/ui/results_table_controller.hpp"
#include "test_support.hpp"

using namespace q58::colorimetry::ui;
namespace fs = std::filesystem;

namespace {

// A view and controller on a model, with the dialogs answered by the test.
struct TableRig {
    // Members are initialised in declaration order: master must exist before the view it parents,
    // and model and view before the controller that takes both.
    QWidget master;
    ResultsTableModel model;
    // master is the view's Qt parent and deletes it, so the rig never deletes the view itself.
    ResultsTableView* view = new ResultsTableView(&master);
    ResultsTableController controller{model, view, &master};
    std::vector<std::pair<QString, QString>> errors;
    QString next_path;

    TableRig() {
        // Dialog callbacks are replaced so tests need no user; an empty next_path stands for a
        // cancelled file dialog.
        controller.show_error = [this](const QString& t, const QString& m) { errors.emplace_back(t, m); };
        controller.ask_save_path = [this] { return next_path; };
        controller.ask_open_path = [this] { return next_path; };
    }

    std::string uid(const std::string& name) const {
        for (const auto& r : model.rows)
            if (r.name == name) return r.uid;
        return {};
    }
    // Names shown in the table, in order.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        // Column 0 holds the row names, so this reads the order as drawn.
        for (int i = 0; i < view->tree->topLevelItemCount(); ++i)
            out.push_back(view->tree->topLevelItem(i)->text(0).toStdString());
        return out;
    }
    void select(std::initializer_list<const char*> names) {
        std::vector<std::string> uids;
        for (const char* n : names) uids.push_back(uid(n));
        view->select(uids);
    }
    // QTest::mouseClick sends a real click, so the button's connected controller slot runs.
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

}  // namespace

TEST(ResultsTableView, RendersVisibleRowsInTheirColours) {
    TableRig t;
    ASSERT_EQ(t.shown().size(), 28u);
    t.model.update_column(1, {{"x", 0.3127}, {"CCT", std::int64_t{6500}}, {"Duv", std::string("-")}});
    t.model.rows[2].visible = false;
    t.select({"x", "CCT"});
    // render is called explicitly here, since the model was changed directly rather than through
    // the controller.
    t.view->render(t.model);
    // Rendering clears the changed flag that update_column set.
    EXPECT_FALSE(t.model.changed);
    const auto* tree = t.view->tree;
    ASSERT_EQ(tree->topLevelItemCount(), 27);
    EXPECT_EQ(tree->topLevelItem(0)->text(1), QString("0.3127"));
    // With X (row 2) hidden, every later row is drawn one place up: CCT at 10 and R9 at 21.
    EXPECT_EQ(tree->topLevelItem(10)->text(1), QString("6500"));  // CCT, one place up without X
    EXPECT_EQ(tree->topLevelItem(9)->text(1), QString("-"));
    // Row 1's grey17 background from the model comes out as RGB 43, 43, 43.
    EXPECT_EQ(tree->topLevelItem(1)->background(0).color(), QColor(43, 43, 43));
    const auto* r9 = tree->topLevelItem(21);
    EXPECT_EQ(r9->text(0), QString("R9"));
    EXPECT_EQ(r9->background(1).color(), QColor("#E60036"));
    EXPECT_EQ(r9->foreground(1).color(), QColor("#FFFFFF"));
    // The selection survives rendering, in the order x then CCT.
    EXPECT_EQ(t.view->selected_uids(), (std::vector<std::string>{t.uid("x"), t.uid("CCT")}));
    // The tree is sized to 30 px per shown row plus its frame; with no rows it keeps one row's
    // height.
    EXPECT_EQ(tree->height(), 27 * 30 + 2 * tree->frameWidth());

    for (auto& r : t.model.rows) r.visible = false;
    t.view->render(t.model);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->height(), 30 + 2 * tree->frameWidth());
    // With no rows btn_save is hidden while btn_reset stays visible.
    EXPECT_FALSE(t.view->btn_save->isVisibleTo(t.view));
    EXPECT_TRUE(t.view->btn_reset->isVisibleTo(t.view));
}

TEST(ResultsTableController, MovesKeepTheSelection) {
    TableRig t;
    t.click(t.view->btn_up);  // nothing selected: nothing happens
    t.select({"x"});
    // x is already first, so the table order stays the same.
    t.click(t.view->btn_up);
    EXPECT_EQ(t.shown()[0], "x");
    t.select({"y", "Duv"});
    t.click(t.view->btn_up);
    const auto names = t.shown();
    EXPECT_EQ(names[0], "y");
    EXPECT_EQ(names[9], "Duv");
    // After the move the same two rows stay selected, so a second click moves them again.
    EXPECT_EQ(t.view->selected_uids(), (std::vector<std::string>{t.uid("y"), t.uid("Duv")}));
    t.click(t.view->btn_down);
    EXPECT_EQ(t.shown()[1], "y");
    EXPECT_TRUE(t.errors.empty());
}

TEST(ResultsTableController, HideThenShowAllAgain) {
    TableRig t;
    t.select({"X", "R9"});
    t.click(t.view->btn_hide);
    // Hiding X and R9 leaves 26 of the 28 rows.
    EXPECT_EQ(t.shown().size(), 26u);
    VisibilityDialog* d = t.controller.show_visibility_dialog();
    EXPECT_EQ(d->windowTitle(), QString("Widoczność parametrów"));
    EXPECT_EQ(d->size(), QSize(350, 500));
    ASSERT_EQ(d->boxes.size(), 28u);
    EXPECT_FALSE(d->boxes[2].second->isChecked());
    EXPECT_FALSE(d->boxes[22].second->isChecked());
    EXPECT_TRUE(d->boxes[0].second->isChecked());
    // select_all starts unchecked because not every box is checked.
    EXPECT_FALSE(d->select_all->isChecked());
    d->select_all->setChecked(true);
    t.click(d->ok_button);
    EXPECT_EQ(t.shown().size(), 28u);

    // Closing without OK discards.
    d = t.controller.show_visibility_dialog();
    d->boxes[0].second->setChecked(false);
    // Closing the dialog without OK discards its edits.
    d->close();
    EXPECT_EQ(t.shown().size(), 28u);
}

TEST(ResultsTableController, ResetLeavesTheFileAndOpenEditorsWork) {
    q58::test::TempDir dir;
    TableRig t;
    // start_with_layout binds the model to the file, so the move that follows is saved there.
    t.controller.start_with_layout(dir / "layout.json");
    t.select({"y"});
    t.click(t.view->btn_up);
    t.model.update_column(1, {{"x", 0.31}});
    const std::string stored = q58::test::read_text(dir / "layout.json");
    VisibilityDialog* d = t.controller.show_visibility_dialog();
    t.click(t.view->btn_reset);
    EXPECT_EQ(t.shown()[0], "x");
    EXPECT_EQ(t.view->tree->topLevelItem(0)->text(1), QString());
    // Reset restores the default order and empties the values without writing the bound file.
    EXPECT_EQ(q58::test::read_text(dir / "layout.json"), stored);
    // The editor opened before the reset now lists the new rows; OK applies them.
    d->boxes[1].second->setChecked(false);
    t.click(d->ok_button);
    EXPECT_EQ(t.shown().size(), 27u);
    EXPECT_EQ(t.shown()[1], "X");
    EXPECT_TRUE(t.errors.empty());
}

TEST(ResultsTableController, FirstStartWritesDefaultsAndKeepsLaterChanges) {
    q58::test::TempDir dir;
    const fs::path path = dir / "colorimetry_treview_config.json";
    {
        TableRig t;
        t.controller.start_with_layout(path);
        // A first start with no file writes the defaults; the hide that follows is saved before
        // the rig is destroyed.
        EXPECT_EQ(q58::test::read_text(path), ResultsTableModel().config_text());
        t.select({"Peak Wav."});
        t.click(t.view->btn_hide);
    }
    TableRig next;
    next.controller.start_with_layout(path);
    EXPECT_TRUE(next.errors.empty());
    EXPECT_EQ(next.shown().size(), 27u);
    EXPECT_EQ(next.model.filepath, path);
}

TEST(ResultsTableController, FailedSavesAndLoadsAreShown) {
    q58::test::TempDir dir;
    TableRig t;
    // Bound to a folder, every save fails: each change is still applied and drawn, and an error is
    // shown.
    t.model.filepath = dir.path();  // a folder: every save fails
    t.select({"y"});
    t.click(t.view->btn_hide);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0].first, QString("Błąd zapisu"));
    EXPECT_EQ(t.shown().size(), 27u);  // the change stands and is drawn
    t.select({"Z"});
    t.click(t.view->btn_up);
    EXPECT_EQ(t.errors.size(), 2u);
    EXPECT_EQ(t.shown()[2], "Z");

    t.errors.clear();
    t.next_path = QString::fromStdString((dir / "missing.json").string());
    t.controller.load_config();
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0].first, QString("Błąd wczytywania"));
    // The load error for a missing file names the path as its message.
    EXPECT_EQ(t.errors[0].second, t.next_path);

    q58::test::write_text(dir / "v2.json", "{\"tag\": \"RESULTS_TABLE_CONFIG_v2\", \"rows\": []}");
    t.controller.load_config(QString::fromStdString((dir / "v2.json").string()));
    ASSERT_EQ(t.errors.size(), 2u);
    EXPECT_EQ(t.errors[1].second, QString("Niepoprawny lub niekompatybilny plik configu."));
    // A file with another tag is refused and the table keeps its 27 rows.
    EXPECT_EQ(t.shown().size(), 27u);

    // The Save button: cancelled does nothing; a path gets the file, the binding stays.
    t.next_path.clear();
    t.controller.save_config();
    t.next_path = QString::fromStdString((dir / "copy.json").string());
    t.controller.save_config();
    EXPECT_EQ(q58::test::read_text(dir / "copy.json"), t.model.config_text());
    // Saving a copy writes the file, but the binding stays on the old path.
    EXPECT_EQ(t.model.filepath, dir.path());
}
