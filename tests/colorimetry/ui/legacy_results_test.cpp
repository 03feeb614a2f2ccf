// The compact three-column results panel: moving rows, its layout file, the value texts of a
// record, and the panel itself rendered offscreen.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

#include "colorimetry/ui/legacy_results_panel.hpp"
#include "test_support.hpp"

using namespace q58::colorimetry;
using namespace q58::colorimetry::ui;

namespace {

Colorimetry sample_record() {
    Colorimetry c;
    c.x = 0.44757;
    c.y = 0.40745;
    c.X = 0.125;
    c.Y = 100.0;
    c.Z = 35.585;
    c.u = 0.2560;
    c.v = 0.3495;
    c.CCT = 2856.3;
    c.Ra = 99.96;
    c.Rn = std::array<double, 14>{99.9, 99.8, 99.7, 99.6, 99.5, 99.4, 99.3, 99.2, 98.1, 97, 96, 95, 94, 93};
    c.L = c.a = c.b = c.an = c.bn = 1.23456;
    c.S = 12.345;
    return c;
}

TEST(LegacyResultsModel, MovesSwapNeighboursAndStopAtTheEnds) {
    LegacyResultsModel m;
    EXPECT_FALSE(m.move_up());  // nothing selected
    m.select(1);                // "y"
    EXPECT_TRUE(m.move_up());
    EXPECT_EQ(m.order[1], 0);
    EXPECT_EQ(m.order[0], 1);
    m.move_up();  // already first
    EXPECT_EQ(m.order[1], 0);
    m.select(29);
    m.move_down();  // already last
    EXPECT_EQ(m.order[29], 29);
}

TEST(LegacyResultsModel, LayoutFileRoundTripsAndBadFilesAreRefused) {
    q58::test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "results_config.xml").string());
    LegacyResultsModel m;
    m.load(path);  // missing file: the defaults
    m.save(path);
    const std::string text = q58::test::read_text(dir.path() / "results_config.xml");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 33);
    EXPECT_EQ(text.substr(0, 33), "<?xml version=\"1.0\" ?>\n<results>\n");
    EXPECT_NE(text.find("\t<parameter name=\"R9\" order=\"18\" fg_color=\"#E60036\" bg_color=\"#000000\" "
                        "text_color=\"#FFFFFF\"/>\n"),
              std::string::npos);

    m.select(1);
    m.move_up();
    m.save(path);
    LegacyResultsModel back;
    back.load(path);
    EXPECT_EQ(back.order, m.order);
    EXPECT_EQ(back.fg_colors, m.fg_colors);

    for (const char* bad : {"<results><parameter name=\"x\" order=\"first\"/></results>", "<results><para"}) {
        q58::test::write_text(dir.path() / "results_config.xml", bad);
        LegacyResultsModel broken;
        EXPECT_THROW(broken.load(path), std::runtime_error) << bad;
    }
}

TEST(LegacyResultsModel, ValuesRoundHalfToEven) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    } cases[] = {{0.125, 2, "0.12"}, {2856.3, 0, "2856.0"}, {99.96, 1, "100.0"}, {0.44757, 4, "0.4476"},
                 {97, 1, "97.0"}};
    for (const auto& c : cases) EXPECT_EQ(LegacyResultsModel::rounded_text(c.v, c.decimals), c.text) << c.v;

    auto record = sample_record();
    const auto texts = LegacyResultsModel::values(record);
    EXPECT_EQ(texts[2], "0.12");
    EXPECT_EQ(texts[7], "-");  // no Duv
    EXPECT_EQ(texts[8], "2856.0");
    EXPECT_EQ(texts[18], "98.1");
    record.Ra.reset();
    EXPECT_THROW(LegacyResultsModel::values(record), std::runtime_error);
}

TEST(LegacyResultsPanel, ShowsValuesAndMovesRowsOffscreen) {
    q58::test::TempDir dir;
    Results panel(nullptr, QString::fromStdString((dir.path() / "results_config.xml").string()));
    panel.update_labels(sample_record(), 2);
    panel.update_labels(sample_record(), 4);  // refused: column 2 keeps its values, 1 stays empty
    EXPECT_EQ(panel.value_label(8, 2)->text(), "2856.0");
    EXPECT_EQ(panel.value_label(8, 1)->text(), "");

    panel.radio_command(1);
    panel.move_up();
    int row = -1, col = -1, span = 0;
    panel.grid()->getItemPosition(panel.grid()->indexOf(panel.radio(1)), &row, &col, &span, &span);
    EXPECT_EQ(row, 1);
    panel.grid()->getItemPosition(panel.grid()->indexOf(panel.value_label(0, 3)), &row, &col, &span, &span);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 3);

    panel.resize(320, 830);
    const auto image = panel.grab().toImage();
    ASSERT_FALSE(image.isNull());
    if (const char* out = std::getenv("Q58_PANEL_PNG")) image.save(QString::fromLocal8Bit(out));
    // The title row's fills show: red above the first value column.
    const QPoint targ = panel.grid()->itemAtPosition(0, 1)->widget()->mapTo(&panel, QPoint(5, 5));
    EXPECT_EQ(image.pixelColor(targ), QColor(Qt::red));
}

}  // namespace
