#include "reports/lid_report.hpp"

#include <exception>
#include <stdexcept>

#include "foundations/formats/number_text.hpp"
#include "reports/lid_tables.hpp"
#include "reports/lid_template.hpp"
#include "visualiser/report_settings.hpp"
#include "visualiser/spectrum_colour.hpp"

namespace q58::reports {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
using docx::Align;

namespace {

// The width between the margins of the report's A4 pages: no picture is wider.
constexpr double kTextWidthCm = kReportPageWidthCm - 2 * kReportSideMarginCm;

// Why an angle cannot be formed, at its threshold ("50 %", "10 %").
std::string no_angle_cause(visualiser::NoSpread why, const char* percent) {
    switch (why) {
        case visualiser::NoSpread::few_planes:
            return "rozkład ma mniej niż dwie płaszczyzny C";
        case visualiser::NoSpread::past_90:
            return std::string("światło oprawy utrzymuje się powyżej ") + percent +
                   " maksymalnej światłości poza γ 90° (ku górze)";
        case visualiser::NoSpread::no_edge:
            break;
    }
    return std::string("w jednej z płaszczyzn światłość nie sięga ") + percent +
           " maksymalnej albo nie spada do tej wartości przed ostatnim kątem γ";
}

// In place of the flux table: which angle cannot be formed and why, naming only that one (a spot
// with an uplight between 10 % and 50 % has its beam angle, only the field angle is missing).
std::string no_flux_reason(const PhotometricValues& v) {
    std::string why;
    const bool both = !v.mean_beam && !v.mean_field;
    // Light above 50 % beyond γ 90 is above 10 % there too; fewer than two planes take both.
    if (both && v.no_beam && v.no_beam == v.no_field && *v.no_beam != visualiser::NoSpread::no_edge) {
        why = no_angle_cause(*v.no_beam, "50 %") + ", więc nie da się wyznaczyć kątów beam i field";
    } else {
        if (!v.mean_beam)
            why = no_angle_cause(v.no_beam.value_or(visualiser::NoSpread::no_edge), "50 %") +
                  ", więc nie da się wyznaczyć kąta beam";
        if (!v.mean_field)
            why += (why.empty() ? "" : "; ") +
                   no_angle_cause(v.no_field.value_or(visualiser::NoSpread::no_edge), "10 %") +
                   ", więc nie da się wyznaczyć kąta field";
    }
    return "Strumieni beam i field nie wyznaczono: " + why + ".";
}

// Writes the body of one report: numbering of tables and figures from 1, the picture blocks
// with their placeholders, and the notes for the operator.
class BodyWriter {
public:
    BodyWriter(docx::Document& doc, std::vector<std::string>& notes) : doc_(doc), notes_(notes) {}

    void table_caption(const std::string& text) {
        nowy_akapit(doc_, "Tabela " + std::to_string(++tables_) + text, {.size_pt = 10, .alignment = "left"});
    }
    void figure_caption(const std::string& text) {
        nowy_akapit(doc_, "Rys, " + std::to_string(++figures_) + text,
                    {.size_pt = 10, .space_after_pt = 16, .alignment = "center"});
    }
    int tables() const { return tables_; }

    // A centred paragraph holding one picture and its caption; a picture that cannot be read
    // gives a placeholder and a note instead, without a caption.
    void picture_block(const std::string& path, std::optional<double> width_cm, std::optional<double> height_cm,
                       const std::string& caption, const char* what) {
        docx::Paragraph p = doc_.body().add_paragraph();
        p.align(Align::center);
        if (!add_picture(p, path, width_cm, height_cm, what)) return;
        if (caption.empty()) return;
        p.format({.keep_next = true});  // never a page break between a picture and its caption
        figure_caption(caption);
    }

    // Adds a picture to a paragraph; false (with a placeholder text and a note) when it cannot.
    bool add_picture(docx::Paragraph& p, const std::string& path, std::optional<double> width_cm,
                     std::optional<double> height_cm, const char* what) {
        try {
            if (path.empty()) throw docx::DocxError("no picture was given");
            p.add_picture(path, width_cm, height_cm, kTextWidthCm);
            return true;
        } catch (const docx::DocxError& e) {
            const std::string file = path.empty() ? "nie wskazano pliku" : fs::path(path).filename().string();
            p.add_text("[Brak rysunku: " + file + "]",
                       {.font = "Times New Roman", .size_pt = 10, .italic = true, .color = "808080"});
            notes_.push_back(std::string(what) + " left out: " + e.what());
            return false;
        }
    }

    void placeholder(const std::string& text, const std::string& note) {
        doc_.body()
            .add_paragraph()
            .align(Align::center)
            .add_text(text, {.font = "Times New Roman", .size_pt = 10, .italic = true, .color = "808080"});
        notes_.push_back(note);
    }

    // Runs one table block; an error ends the block where it happened, the report goes on.
    template <typename F>
    void guarded(const char* what, F&& block) {
        try {
            block();
        } catch (const std::exception& e) {
            notes_.push_back(std::string(what) + " incomplete: " + e.what());
        }
    }

private:
    docx::Document& doc_;
    std::vector<std::string>& notes_;
    int tables_ = 0;
    int figures_ = 0;
};

// A value of the luminaire data as a number, when it is one.
std::optional<double> number_of(const fnd::LampValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

void page_break(docx::Document& doc) { doc.body().add_paragraph().add_page_break(); }

}  // namespace

wor_temple::wor_temple(fs::path report_folder, fs::path settings_file)
    : visualiser::LidReportInput(visualiser::default_lid_report_input(report_folder.string())),
      path_temple(std::move(report_folder)),
      settingd_path(settings_file.empty() ? path_temple / "settings.json" : std::move(settings_file)),
      document_(generate_template(settingd_path, template_path(), &messages_)) {}

void wor_temple::generuj_raport(const std::vector<double>& c_angles, const std::vector<double>& gamma_angles,
                                const std::vector<std::vector<double>>& rows, double i_max) {
    const LidTable t{c_angles, gamma_angles, rows, i_max};
    check_lid_table(t);
    std::vector<std::string> notes;
    docx::Document doc = generate_template(settingd_path, template_path(), &notes);
    const visualiser::ReportSettings settings = visualiser::load_report_settings(settingd_path).settings;
    auto on = [&](const char* key) { return settings.switch_on(key); };
    const fs::path images = path_temple / "images";
    std::error_code ec;
    fs::create_directories(images, ec);

    BodyWriter w(doc, notes);
    const int planes = t.planes();

    if (on("info_measurement"))
        nowy_akapit(doc, informacja_o_pomiarze,
                    {.space_before_pt = 8, .space_after_pt = 8, .style = "informacje_1", .alignment = "center"});
    else
        nowy_akapit(doc, "", {.space_after_pt = 168, .style = "informacje_2", .alignment = "center"});
    // The installation's default photo is not shipped: without a chosen photo the block stays
    // empty, as when it is switched off.
    const bool photo_chosen = !luminaire_picture.empty() &&
                              luminaire_picture != visualiser::default_lid_report_input(path_temple.string()).luminaire_picture;
    if (on("photo_fixture") && (photo_chosen || fs::exists(luminaire_picture, ec)))
        w.picture_block(luminaire_picture, {}, 6.53, "", "Fixture photo");
    else
        nowy_akapit(doc, "", {.space_after_pt = 196, .style = "informacje_2", .alignment = "center"});
    if (on("info_fixture"))
        nowy_akapit(doc, informacja_o_oprawie, {.space_after_pt = 8, .style = "informacje_2", .alignment = "center"});
    else
        nowy_akapit(doc, "", {.space_after_pt = 168, .style = "informacje_2", .alignment = "center"});

    const PhotometricValues pv = photometric_values(t, max_distance_diver);
    const auto& el = parametry_elekrryczne;
    const double lumen = lumen_uotput;

    if (on("summary_table")) {
        w.table_caption(". Zestawienie podstawowych danych elektrycznych i fotometrycznych oprawy.");
        SummaryTable s{.lumen = lumen, .i_max = i_max, .c_max = pv.c_max, .gamma_max = pv.gamma_max};
        for (std::size_t i = 0; i < 5; ++i) s.electrical[i] = fnd::lamp_value_text(el[i].value);
        summary_table(doc, s);
    }

    page_break(doc);
    nowy_akapit(doc, "SPRAWOZDANIE Z BADAŃ",
                {.size_pt = 14, .space_before_pt = 8, .space_after_pt = 8, .style = "akapit0", .alignment = "center"});

    if (on("photometric_table"))
        w.guarded("Photometric table", [&] {
            w.table_caption(". Parametry fotometryczne oprawy.");
            const fnd::LampValue& power = el[visualiser::electrical::power].value;
            const fnd::LampValue& pf = el[visualiser::electrical::power_factor].value;
            photometric_table(doc, {.mean_beam = pv.mean_beam,
                                    .mean_field = pv.mean_field,
                                    .lumen = lumen,
                                    .i_max = i_max,
                                    .power = number_of(power),
                                    .power_text = fnd::lamp_value_text(power),
                                    .power_factor = number_of(pf),
                                    .power_factor_text = fnd::lamp_value_text(pf)});
        });

    // The polar and Cartesian charts are drawn for every report, shown or not.
    std::optional<ReportChartFiles> charts;
    const std::optional<ChartCurves> curves = chart_curves(t, pv.gamma_max);
    std::string chart_problem, chart_problem_pl = "nie udało się narysować wykresu";
    if (!curves) {
        chart_problem = "the distribution has no C0 or no C180 plane";
        chart_problem_pl = "rozkład nie ma płaszczyzny C0 lub C180";
    } else if (!charts_) {
        chart_problem = "no chart renderer";
    } else {
        try {
            charts = charts_->render(*curves, images);
        } catch (const std::exception& e) {
            chart_problem = e.what();
        }
    }
    for (const bool polar : {true, false}) {
        if (!on(polar ? "polar_chart" : "cartesian_chart")) continue;
        const char* what = polar ? "Polar chart" : "Cartesian chart";
        if (!charts) {
            w.placeholder("[Brak wykresu: " + chart_problem_pl + "]",
                          std::string(what) + " left out: " + chart_problem);
            continue;
        }
        if (polar) {
            doc.body().add_paragraph();
            w.picture_block(charts->polar.string(), {}, 8.5, ". Wykres światłości w układzie biegunowym.", what);
        } else {
            w.picture_block(charts->cartesian.string(), {}, 8.0, ". Wykres światłości w układzie kartezjańskim.", what);
        }
    }

    const std::string plane = fnd::repr(odleglosc_dla_plaszczyzny);
    struct Picture {
        const char* key;
        const std::string& path;
        std::optional<double> width, height;
        std::string caption;
        const char* what;
        bool allowed;
    };
    const Picture pictures[] = {
        {"solid_3d", image_3D_LID, {}, 9, ". Wizualizacja 3D wykres światłości.", "3-D view", true},
        {"vis_e_plane",
         image_surface,
         {},
         9,
         ". Wykres rozkładu natężenia oświetlenia na płaszczyźnie oddalonej o " + plane + " m.",
         "Isolines",
         true},
        {"vis_grey_plane",
         image_spot_grey,
         {},
         9,
         ". Wizualizacja oświetlenia w skali szarości na płaszczyźnie oddalonej o " + plane + " m.",
         "Grey spot",
         true},
        {"vis_false_plane",
         image_spot_false,
         {},
         9,
         ". Wizualizacja oświetlenia w false color na płaszczyźnie oddalonej o " + plane + " m.",
         "False-colour spot",
         true},
        {"vis_cct_3d",
         image_CCT_3D,
         {},
         9,
         ". Wykres rozkładu temperatury barwowej CCT [K] na płaszczyźnie oddalonej o " + plane + " m.",
         "CCT on the plane",
         czy_ies_color},
        {"vis_beam_divergence",
         image_rozbierznosc,
         16,
         {},
         ". Wizualizacja rozbieżności plamy w funkcji odległości dla światłości kierunkowej C0γ0.",
         "Beam divergence",
         true},
    };
    for (const Picture& p : pictures)
        if (on(p.key) && p.allowed) w.picture_block(p.path, p.width, p.height, p.caption, p.what);

    if (on("table_e_distance")) {
        w.table_caption(
            ". Wartości natężenia oświetlenia E [lx] w funkcji odległości dla światłości kierunkowej C0γ0.");
        distance_table(doc, pv.at_distance, lumen);
    }

    doc.body().add_paragraph();

    if (colour_data) {
        if (on("spectrum_tm30")) {
            docx::Paragraph p = doc.body().add_paragraph();
            bool any = w.add_picture(p, image_spectrum, 7.0, 4.0, "Spectrum");
            any = w.add_picture(p, image_Rf, 6.6, 4.0, "TM-30 local fidelity") || any;
            p.add_text("  ");
            any = w.add_picture(p, image_TM, 4.7, 4.7, "TM-30 colour vector graphic") || any;
            if (any) {
                p.format({.keep_next = true});
                w.figure_caption(". Rozkład widmowy oprawy oraz oddawnie barw zgodnie z TM-30.");
            }
        }
        if (on("colorimetry_table")) {
            w.table_caption(". Parametry kolorymetryczne oprawy.");
            using visualiser::value_text;
            colorimetric_table(doc, {value_text(CCT), value_text(Duv), value_text(CIE_x), value_text(CIE_y),
                                     value_text(CIE_u), value_text(CIE_v), value_text(CRI_Ra), value_text(CRI_R9),
                                     value_text(TM30_Rf), value_text(TM30_Rg)});
        }
        if (on("gamut_chart")) {
            nowy_akapit(doc, "", {.size_pt = 10, .space_after_pt = 6, .alignment = "center"});
            docx::Paragraph p = doc.body().add_paragraph();
            p.align(Align::center);
            bool any = w.add_picture(p, image_gammut, 7.0, {}, "Gamut");
            p.add_text(" ");
            any = w.add_picture(p, image_gammut_zoom, 7.0, {}, "Gamut zoom") || any;
            p.add_text(" ");
            if (any) {
                p.format({.keep_next = true});
                w.figure_caption(".Wizualizacja współrzędnych barwy xy na gamucie.");
            }
            doc.body().add_paragraph();
        }
    }

    if (on("flux_table"))
        w.guarded("Flux table", [&] {
            w.table_caption(". Strumień świetlny oprawy.");
            if (pv.total_flux && pv.beam_flux && pv.field_flux)
                flux_table(doc, *pv.total_flux, *pv.beam_flux, *pv.field_flux);
            else
                nowy_akapit(doc, no_flux_reason(pv), {.size_pt = 10, .style = "opis_beam/field0"});
        });

    if (on("luminance_table")) {
        page_break(doc);
        w.table_caption(". Wartości śwaitłości I [cd] dla wszystkich badanych kierunków.");
        for (int first = 0, k = 0; first < planes; first += 4, ++k)
            tabela_LID(doc, t, first, planes, "akapit_" + std::to_string(11 + k) + "0", first + 4 >= planes);
    }

    document_ = std::move(doc);
    messages_ = std::move(notes);
}

SaveResult wor_temple::save_and_open_document(const fs::path& folder) {
    SaveResult r = save_document(folder);
    convert_and_open(r);
    return r;
}

SaveResult wor_temple::save_document(const fs::path& folder) {
    SaveResult r;
    r.docx = abspath(next_report_name(folder).string());
    r.pdf = pdf_name_for(r.docx);
    try {
        document_.save(r.docx);
        r.saved = true;
        path_raport_ = r.docx;
    } catch (const std::exception& e) {
        r.messages.push_back(std::string("The report was not saved: ") + e.what());
    }
    return r;
}

void wor_temple::convert_and_open(SaveResult& r) const {
    if (!r.saved) return;
    if (!converter_) {
        r.messages.push_back("No PDF converter: the report was saved as DOCX only");
        return;
    }
    try {
        r.conversion = converter_->convert(r.docx, r.pdf);
    } catch (const std::exception& e) {
        r.conversion = ConversionResult{.message = e.what()};
    }
    if (!r.conversion->ok()) {
        r.messages.push_back("The PDF was not made: " + (r.conversion->message.empty()
                                                             ? std::string("the converter failed")
                                                             : r.conversion->message));
        return;
    }
    if (!opener_) return;
    try {
        opener_->open(r.docx);
        r.opened = true;
    } catch (const std::exception& e) {
        r.messages.push_back(std::string("The report could not be opened: ") + e.what());
    }
}

void wor_temple::open_pdf_raport(const fs::path& path) {
    fs::path target = path;
    if (target.empty()) {
        if (!path_raport_) throw std::runtime_error("No report has been saved yet");
        target = *path_raport_;
    }
    if (!opener_) throw std::runtime_error("No program to open " + target.string());
    opener_->open(target);
}

}  // namespace q58::reports
