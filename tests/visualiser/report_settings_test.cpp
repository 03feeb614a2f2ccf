/*
 * Tests the report settings file: the defaults serialise to one exact JSON text, any settings
 * survive a write then a parse unchanged, a file with only some keys loads them without inventing
 * the rest, and saving writes every member. Loading reports whether the file was missing, damaged
 * or read, and falls back to the defaults in the first two cases.
 */
#include "visualiser/report_settings.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

using namespace q58::visualiser;

namespace {

// The exact default text: four-space indent, members in this order, logo_path null while every
// other text is empty, six table fields, and no final newline.
const char* const kDefaultFile = R"({
    "logo_path": null,
    "lab_name": "",
    "address": "",
    "phone": "",
    "email": "",
    "report_number": "",
    "project_name": "",
    "fixture_name": "",
    "epic": "",
    "executor": "",
    "show_table": false,
    "table_fields": {
        "lab_id": "",
        "date_received": "",
        "date_start": "",
        "date_end": "",
        "method": "",
        "env_conditions": ""
    },
    "info_fixture": false,
    "photo_fixture": false,
    "info_measurement": false,
    "summary_table": false,
    "photometric_table": false,
    "polar_chart": false,
    "cartesian_chart": false,
    "solid_3d": false,
    "vis_e_plane": false,
    "vis_grey_plane": false,
    "vis_false_plane": false,
    "vis_cct_3d": false,
    "vis_beam_divergence": false,
    "table_e_distance": false,
    "spectrum_tm30": false,
    "colorimetry_table": false,
    "gamut_chart": false,
    "flux_table": false,
    "luminance_table": false
})";

}  // namespace

TEST(ReportSettings, DefaultsWriteAll31MembersInTheirOrder) {
    // Comparing the whole text pins member order and spacing as well as values.
    EXPECT_EQ(report_settings_text(default_report_settings()), kDefaultFile);
    EXPECT_EQ(parse_report_settings(kDefaultFile), default_report_settings());
}

TEST(ReportSettings, TextsAreStoredAsTypedInUtf8) {
    ReportSettings s = default_report_settings();
    s.logo_path = "/lab/logo.png";
    // The spaces at both ends and the embedded quotes must survive; the check below looks for the
    // literal Łódź, so the writer keeps UTF-8 rather than escaping it.
    s.set_text("lab_name", " Laboratorium Łódź \"Nord\" ");
    s.set_table_field("method", "PN-EN 13032");
    s.show_table = true;
    s.set_switch("vis_false_plane", true);
    const std::string text = report_settings_text(s);
    EXPECT_NE(text.find(R"("lab_name": " Laboratorium Łódź \"Nord\" ",)"), std::string::npos);
    EXPECT_NE(text.find(R"("logo_path": "/lab/logo.png",)"), std::string::npos);
    EXPECT_NE(text.find(R"("vis_grey_plane": false,
    "vis_false_plane": true,)"),
              std::string::npos);
    EXPECT_EQ(parse_report_settings(text), s);
}

TEST(ReportSettings, AFileWithSomeKeysLoadsThemAndIsCompletedOnSave) {
    // solid_3d is a string and lab_id is a number, so both test how values of an unexpected type
    // are read.
    const ReportSettings s = parse_report_settings(R"({"phone": "123", "polar_chart": true, "solid_3d": "yes",
        "table_fields": {"method": "M", "lab_id": 7}, "logo_path": ""})");
    EXPECT_EQ(s.text("phone"), "123");
    EXPECT_FALSE(s.text("lab_name").has_value());  // absent, not empty: the template has its own text
    EXPECT_TRUE(s.switch_on("polar_chart"));
    EXPECT_FALSE(s.switch_on("solid_3d"));  // only true switches on
    ASSERT_TRUE(s.table_fields.has_value());
    // Stored order is kept for readers that go by position.
    EXPECT_EQ((*s.table_fields)[0], (std::pair<std::string, std::string>{"method", "M"}));
    // The number 7 comes back as the text "7".
    EXPECT_EQ(s.table_field("lab_id"), "7");
    EXPECT_EQ(s.logo_path, "");

    // Saving completes the file: lab_name comes back as an empty string rather than absent, and
    // table_fields grows to the default six.
    const std::string text = report_settings_text(s);
    const ReportSettings back = parse_report_settings(text);
    EXPECT_EQ(back.text("lab_name"), "");
    ASSERT_EQ(back.table_fields->size(), 6u);
    // method moves from index 0 to index 4, its place in the default order lab_id, date_received,
    // date_start, date_end, method, env_conditions.
    EXPECT_EQ((*back.table_fields)[0].first, "lab_id");  // written in key order
    EXPECT_EQ((*back.table_fields)[4], (std::pair<std::string, std::string>{"method", "M"}));
}

TEST(ReportSettings, MissingOrDamagedFilesStartWithTheDefaults) {
    q58::test::TempDir dir;
    const auto path = dir / "settings.json";
    auto loaded = load_report_settings(path);
    EXPECT_EQ(loaded.state, SettingsFileState::missing);
    EXPECT_EQ(loaded.settings, default_report_settings());

    // The four bad inputs are truncated JSON, an array instead of an object, an empty file, and
    // bytes that are not UTF-8.
    for (const char* bad : {"{\"lab_name\": ", "[1, 2]", "", "\xFF\xFE"}) {
        q58::test::write_text(path, bad);
        loaded = load_report_settings(path);
        EXPECT_EQ(loaded.state, SettingsFileState::damaged) << bad;
        EXPECT_EQ(loaded.settings, default_report_settings());
        EXPECT_FALSE(loaded.problem.empty());
    }

    ReportSettings s = default_report_settings();
    s.set_text("epic", "E-1");
    save_report_settings(path, s);
    EXPECT_EQ(q58::test::read_text(path), report_settings_text(s));  // no final newline
    loaded = load_report_settings(path);
    EXPECT_EQ(loaded.state, SettingsFileState::read);
    EXPECT_EQ(loaded.settings, s);
}
