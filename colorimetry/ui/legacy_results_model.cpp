/*
 * Holds the results panel's 30 rows as plain data: names, display positions and colours, each
 * indexed by a fixed parameter number. The constructor sets the defaults, load overwrites them
 * from an XML layout file in document order, and save writes them back. move swaps the selected
 * parameter's position with its neighbour's. values and rounded_text turn a Colorimetry record
 * into the 30 display strings in the same parameter order.
 */
#include "colorimetry/ui/legacy_results_model.hpp"

#include <spdlog/spdlog.h>

#include <QFile>
#include <QXmlStreamReader>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace q58::colorimetry::ui {

namespace {

// Default names; the array index is the parameter number that values uses and that order maps to a
// display row.
constexpr std::array<const char*, kLegacyRows> kNames = {
    "x",  "y",  "X",  "Y",  "Z",   "u",   "v",   "Duv", "CCT", "CRI", "R1", "R2", "R3", "R4", "R5",
    "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "L",   "a",  "b",  "an", "bn", "S"};

// Fill and text colours of R1 .. R14.
constexpr std::array<std::pair<const char*, const char*>, 14> kRColours = {{
    {"#F2B99E", "#000000"}, {"#CEB152", "#000000"}, {"#80BA4C", "#000000"}, {"#00A8A6", "#000000"},
    {"#009FDE", "#000000"}, {"#0086CD", "#FFFFFF"}, {"#A594C6", "#000000"}, {"#E99BC1", "#000000"},
    {"#E60036", "#FFFFFF"}, {"#FFFF00", "#000000"}, {"#00895E", "#FFFFFF"}, {"#003C95", "#FFFFFF"},
    {"#F4E8DB", "#000000"}, {"#006044", "#FFFFFF"},
}};

// to_chars without a precision gives the shortest text that reads back to the same double; whole
// numbers get ".0" appended (3.0 becomes "3.0"), while an exponent or the n of inf or nan
// suppresses that.
std::string shortest(double v) {
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ptr);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Escapes the four characters that would break a double-quoted attribute; a single pass means an
// added & is never escaped again.
std::string xml_attr(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace

LegacyResultsModel::LegacyResultsModel() {
    for (int p = 0; p < kLegacyRows; ++p) {
        names[p] = kNames[p];
        order[p] = p;
        bg_colors[p] = "#000000";
        // Parameters 10 to 23 are R1 to R14 and take their colours from kRColours; the rest are
        // black with white text.
        if (p >= 10 && p < 24) {
            fg_colors[p] = kRColours[p - 10].first;
            text_colors[p] = kRColours[p - 10].second;
        } else {
            fg_colors[p] = "#000000";
            text_colors[p] = "#FFFFFF";
        }
    }
}

void LegacyResultsModel::load(const QString& path) {
    QFile file(path);
    // A missing file is not an error: the current rows stay.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QXmlStreamReader xml(&file);
    // Parsed into a copy and assigned only at the end, so an exception midway leaves this model
    // unchanged.
    LegacyResultsModel loaded = *this;
    int p = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("parameter")) continue;
        // Past this point the rest of the file is neither read nor checked for errors.
        if (p >= kLegacyRows) break;  // the panel knows its 30 rows only
        const auto a = xml.attributes();
        bool ok = false;
        const int ord = a.value(QLatin1String("order")).toInt(&ok);
        if (!ok) throw std::runtime_error(path.toStdString() + ": a parameter without an integer order");
        // Missing attributes read as empty strings; a file with fewer than 30 parameters keeps the
        // current values for the later rows.
        loaded.names[p] = a.value(QLatin1String("name")).toString().toStdString();
        loaded.order[p] = ord;
        loaded.fg_colors[p] = a.value(QLatin1String("fg_color")).toString().toStdString();
        loaded.bg_colors[p] = a.value(QLatin1String("bg_color")).toString().toStdString();
        loaded.text_colors[p] = a.value(QLatin1String("text_color")).toString().toStdString();
        ++p;
    }
    if (xml.hasError())
        throw std::runtime_error(path.toStdString() + ": " + xml.errorString().toStdString());
    *this = loaded;
}

std::string LegacyResultsModel::xml_text(const LegacyResultsModel& m) {
    std::string s = "<?xml version=\"1.0\" ?>\n<results>\n";
    for (int p = 0; p < kLegacyRows; ++p)
        s += "\t<parameter name=\"" + xml_attr(m.names[p]) + "\" order=\"" + std::to_string(m.order[p]) +
             "\" fg_color=\"" + xml_attr(m.fg_colors[p]) + "\" bg_color=\"" + xml_attr(m.bg_colors[p]) +
             "\" text_color=\"" + xml_attr(m.text_colors[p]) + "\"/>\n";
    return s + "</results>\n";
}

void LegacyResultsModel::save(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("cannot write " + path.toStdString());
    const std::string text = xml_text(*this);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

bool LegacyResultsModel::move(int step) {
    if (!selected_) {
        spdlog::debug("Choose object first");
        return false;
    }
    // order maps a parameter to its display position; moving swaps positions with whichever
    // parameter holds the target one. Example: selected parameter 5 at position 5, step −1: the
    // parameter at position 4 gets 5 and parameter 5 gets 4.
    const int from = order[*selected_];
    const int to = from + step;
    // At either edge nothing changes, yet true is returned, so the caller still redoes the layout.
    if (to < 0 || to >= kLegacyRows) return true;
    for (int p = 0; p < kLegacyRows; ++p)
        if (order[p] == to) {
            order[p] = from;
            break;
        }
    order[*selected_] = to;
    return true;
}

bool LegacyResultsModel::move_up() { return move(-1); }
bool LegacyResultsModel::move_down() { return move(+1); }

std::string LegacyResultsModel::rounded_text(double v, int decimals) {
    // printf rounds the exact binary value, ties to even, as the display wants.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    double r = 0;
    // Parsing the rounded text back and reprinting it in shortest form drops trailing zeros and
    // keeps a decimal point: CCT 3456.7 at 0 decimals gives "3457", then 3457.0 and finally
    // "3457.0".
    std::from_chars(buf, buf + std::char_traits<char>::length(buf), r);
    return shortest(r);
}

std::array<std::string, kLegacyRows> LegacyResultsModel::values(const Colorimetry& c) {
    // Required fields throw std::runtime_error naming the field; only Duv and CCT may be missing,
    // and they then show "-".
    auto need = [](const std::optional<double>& v, const char* name) {
        if (!v) throw std::runtime_error(std::string("the record has no ") + name);
        return *v;
    };
    std::array<std::string, kLegacyRows> out;
    out[0] = rounded_text(need(c.x, "x"), 4);
    out[1] = rounded_text(need(c.y, "y"), 4);
    out[2] = rounded_text(need(c.X, "X"), 2);
    out[3] = rounded_text(need(c.Y, "Y"), 2);
    out[4] = rounded_text(need(c.Z, "Z"), 2);
    out[5] = rounded_text(need(c.u, "u"), 4);
    out[6] = rounded_text(need(c.v, "v"), 4);
    out[7] = c.Duv ? rounded_text(*c.Duv, 4) : "-";
    out[8] = c.CCT ? rounded_text(*c.CCT, 0) : "-";
    out[9] = rounded_text(need(c.Ra, "Ra"), 1);
    if (!c.Rn) throw std::runtime_error("the record has no R1 .. R14");
    for (int i = 0; i < 14; ++i) out[10 + i] = rounded_text((*c.Rn)[i], 1);
    out[24] = rounded_text(need(c.L, "L"), 4);
    out[25] = rounded_text(need(c.a, "a"), 4);
    out[26] = rounded_text(need(c.b, "b"), 4);
    out[27] = rounded_text(need(c.an, "an"), 4);
    out[28] = rounded_text(need(c.bn, "bn"), 4);
    out[29] = rounded_text(need(c.S, "S"), 2);
    return out;
}

}  // namespace q58::colorimetry::ui
