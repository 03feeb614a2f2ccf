// Reading IES files. The keyword lines are read line by line; everything after the TILT line
// is read as one stream of values whose structure the counts in the file give, so files that
// wrap long lists over several lines, carry tilt data or end with blank lines read correctly,
// and a file whose values run short, are not numbers or exceed the counts is refused with the
// line where the trouble is.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "foundations/formats/ies_file.hpp"
#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::foundations {

std::string lamp_value_text(const LampValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return repr(*i);
    return repr(std::get<double>(value));
}

LampInfoList default_lamp_info() {
    return {
        {"Name:", std::string{}},
        {"Shape:", std::string{"rectangle"}},
        {"Luminous Flux:", std::int64_t{-1}},
        {"X dimension:", 0.0},
        {"Y dimension:", 0.0},
        {"Z dimension:", 0.0},
        {"Number of C", std::int64_t{-1}},
        {"Number of y:", std::int64_t{-1}},
        {"Number o pixels:", std::int64_t{0}},
        {"Number o C_L:", std::int64_t{0}},
        {"Number o C_y:", std::int64_t{0}},
        {"Number of luminaires", std::int64_t{1}},
        {"Candela factor", std::int64_t{1}},
        {"Type of measurement", std::int64_t{1}},
        {"Unit", std::int64_t{1}},
        {"Power", std::int64_t{0}},
        {"Voltage", std::int64_t{0}},
        {"Current", std::int64_t{0}},
        {"factor", 1.0},
    };
}

namespace {

enum class Layout { lm63_2002, lm63_2019, iesna91, other };  // other: 1986 and 1995 files, 2002 rules

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool is_break_char(char c) { return c == '\n' || c == '\r'; }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::string& haystack_upper, std::string_view needle) {
    return haystack_upper.find(needle) != std::string::npos;
}

bool parse_decimal(std::string_view s, double& value) { return parse_decimal_token(s, value); }
std::optional<double> decimal_of(std::string_view s) { return foundations::parse_decimal(s); }
std::optional<std::int64_t> integer_of(std::string_view s) { return parse_integer(s); }
std::string_view trim(std::string_view s) { return trim_blanks(s); }

class Reader {
public:
    Reader(std::string_view text, const std::string& source, IesNameSource name_source)
        : t_(text), source_(source), name_source_(name_source) {}

    IesReadResult read();

private:
    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        throw IesReadError(source_ + ": line " + std::to_string(line) + ": " + what);
    }

    IesFields parse_record();
    void apply_keywords(const IesFields& fields, std::size_t line);
    bool next_token(std::string_view& tok, std::size_t& line, std::size_t& pos);
    double number(const char* what, std::size_t& line, std::string_view* text = nullptr);
    std::vector<std::string> value_row(const IesFields& fields, std::size_t line);
    void check_extension(std::size_t n_c, std::size_t n_y) const;

    std::string_view t_;
    const std::string& source_;
    IesNameSource name_source_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;       // line of pos_
    std::size_t last_line_ = 1;  // line of the last value read
    Layout layout_ = Layout::other;
    IesReadResult r_;
    LampInfoList info_ = default_lamp_info();
    std::size_t ext_c_line_ = 0, ext_y_line_ = 0;
    double ext_c_ = 0, ext_y_ = 0;
    std::vector<std::size_t> x_lines_, y_lines_, z_lines_;
};

// One record of the keyword part: blank-separated fields, quoted fields may hold blanks,
// doubled quotes and line breaks. Leaves pos_ at the start of the next line.
IesFields Reader::parse_record() {
    enum class St { start, plain, quoted, after_quote } st = St::start;
    const std::size_t first_line = line_;
    IesFields fields;
    std::string field;
    bool any = false;
    const std::size_t n = t_.size();
    while (pos_ < n) {
        char c = t_[pos_];
        if (st == St::quoted) {
            if (c == '"') {
                if (pos_ + 1 < n && t_[pos_ + 1] == '"') {
                    field += '"';
                    pos_ += 2;
                } else {
                    st = St::after_quote;
                    ++pos_;
                }
                continue;
            }
            if (c == '\n' || (c == '\r' && !(pos_ + 1 < n && t_[pos_ + 1] == '\n'))) ++line_;
            field += c;
            ++pos_;
            continue;
        }
        if (is_break_char(c)) {
            ++pos_;
            if (c == '\r' && pos_ < n && t_[pos_] == '\n') ++pos_;
            ++line_;
            break;
        }
        any = true;
        ++pos_;
        if (c == ' ') {
            fields.push_back(std::move(field));
            field.clear();
            st = St::start;
        } else if (st == St::start && c == '"') {
            st = St::quoted;
        } else {
            field += c;
            if (st == St::start) st = St::plain;
        }
    }
    if (st == St::quoted) fail(first_line, "a quoted field is not closed");
    if (any) fields.push_back(std::move(field));
    return fields;
}

std::vector<std::string> Reader::value_row(const IesFields& fields, std::size_t line) {
    std::vector<std::string> row;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::string_view f = fields[i];
        std::size_t p = 0;
        while (p < f.size()) {
            while (p < f.size() && (is_blank_char(f[p]) || is_break_char(f[p]))) ++p;
            std::size_t b = p;
            while (p < f.size() && !is_blank_char(f[p]) && !is_break_char(f[p])) ++p;
            if (p > b) {
                std::string_view tok = f.substr(b, p - b);
                double v;
                if (!parse_decimal(tok, v))
                    fail(line, "\"" + std::string(tok) + "\" in the " + fields[0] + " line is not a number");
                row.emplace_back(tok);
            }
        }
    }
    return row;
}

void Reader::apply_keywords(const IesFields& fields, std::size_t line) {
    if (fields.empty()) return;
    const std::string key = upper(fields[0]);
    const bool has_value = fields.size() >= 2;
    if (layout_ == Layout::iesna91) {
        if (has_value && name_source_ == IesNameSource::luminaire && contains(key, "[LUMINAIRE]"))
            info_[lamp_info::name].value = fields[1];
        return;
    }
    const bool v2019 = layout_ == Layout::lm63_2019;
    if (!has_value && !v2019) return;
    const std::string& second = has_value ? fields[1] : fields[0];
    auto need_value = [&] {
        if (!has_value) fail(line, "the keyword line " + fields[0] + " has no value");
    };
    auto need_decimal = [&](const std::string& s) {
        need_value();
        auto v = decimal_of(s);
        if (!v) fail(line, "the value \"" + s + "\" of " + fields[0] + " is not a number");
        return *v;
    };

    if (contains(key, "NUMBER_OF_PIXELS_C0Y0")) info_[lamp_info::number_of_pixels].value = need_decimal(second);
    if (contains(key, "NUMBER_OF_C")) {
        ext_c_ = need_decimal(second);
        ext_c_line_ = line;
        info_[lamp_info::extension_c].value = ext_c_;
    }
    if (contains(key, "NUMBER_OF_Y")) {
        ext_y_ = need_decimal(second);
        ext_y_line_ = line;
        info_[lamp_info::extension_y].value = ext_y_;
    }
    // "[Number_of_y]" ends like a Y row once letter case is ignored.
    const bool count_line = contains(key, "NUMBER_OF");
    if (!count_line && contains(key, "_X]")) {
        r_.x_rows.push_back(value_row(fields, line));
        x_lines_.push_back(line);
    }
    if (!count_line && contains(key, "_Y]")) {
        r_.y_rows.push_back(value_row(fields, line));
        y_lines_.push_back(line);
    }
    if (!count_line && contains(key, "_Z]")) {
        r_.z_rows.push_back(value_row(fields, line));
        z_lines_.push_back(line);
    }
    // Electrical values carry their unit: "230.0_V" in the program's 2002 files, "230V" in 2019.
    auto electrical = [&](std::size_t at) {
        need_value();
        const std::size_t cut = v2019 ? 1 : 2;
        std::string_view s = second;
        s = s.size() >= cut ? s.substr(0, s.size() - cut) : std::string_view{};
        auto v = decimal_of(s);
        if (!v && v2019) fail(line, "the value \"" + second + "\" of " + fields[0] + " is not a number");
        info_[at].value = v ? *v : 0.0;
    };
    if (contains(key, "CURRENT")) electrical(lamp_info::current);
    if (contains(key, "VOLTAGE")) electrical(lamp_info::voltage);
    if (contains(key, "FACTOR")) {
        need_value();
        auto v = decimal_of(second);
        if (!v && v2019) fail(line, "the value \"" + second + "\" of " + fields[0] + " is not a number");
        info_[lamp_info::power_factor].value = v ? LampValue{*v} : LampValue{std::int64_t{1}};
    }
    if (name_source_ == IesNameSource::luminaire) {
        if (contains(key, "[LUMINAIRE]")) {
            need_value();
            info_[lamp_info::name].value = second;
        }
    } else if (!v2019 && has_value && contains(key, "[LAMP]")) {
        info_[lamp_info::name].value = second;
    }
}

bool Reader::next_token(std::string_view& tok, std::size_t& line, std::size_t& pos) {
    const std::size_t n = t_.size();
    while (pos_ < n) {
        char c = t_[pos_];
        if (is_blank_char(c)) {
            ++pos_;
        } else if (c == '\n') {
            ++pos_;
            ++line_;
        } else if (c == '\r') {
            ++pos_;
            if (pos_ < n && t_[pos_] == '\n') ++pos_;
            ++line_;
        } else {
            break;
        }
    }
    if (pos_ >= n) return false;
    const std::size_t b = pos_;
    while (pos_ < n && !is_blank_char(t_[pos_]) && !is_break_char(t_[pos_])) ++pos_;
    tok = t_.substr(b, pos_ - b);
    line = last_line_ = line_;
    pos = b;
    return true;
}

double Reader::number(const char* what, std::size_t& line, std::string_view* text) {
    std::string_view tok;
    std::size_t pos;
    if (!next_token(tok, line, pos)) fail(last_line_, std::string("the file ends before ") + what);
    double v;
    if (!parse_decimal(tok, v)) fail(line, std::string("\"") + std::string(tok) + "\" (" + what + ") is not a number");
    if (text) *text = tok;
    return v;
}

void Reader::check_extension(std::size_t n_c, std::size_t n_y) const {
    const bool present = ext_c_line_ || ext_y_line_ || !x_lines_.empty() || !y_lines_.empty() || !z_lines_.empty();
    if (!present) return;
    if (ext_c_line_ && ext_c_ != static_cast<double>(n_c))
        fail(ext_c_line_, "the colour block has " + repr(ext_c_) + " C planes but the file has " + std::to_string(n_c));
    if (ext_y_line_ && ext_y_ != static_cast<double>(n_y))
        fail(ext_y_line_, "the colour block has " + repr(ext_y_) + " γ angles but the file has " + std::to_string(n_y));
    auto rows = [&](const IesTextRows& table, const std::vector<std::size_t>& lines, const char* key) {
        if (table.size() != n_c) {
            std::size_t at = lines.empty() ? (ext_c_line_ ? ext_c_line_ : ext_y_line_) : lines.back();
            fail(at, "the colour block has " + std::to_string(table.size()) + " " + key + " lines for " +
                         std::to_string(n_c) + " C planes");
        }
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].size() != n_y)
                fail(lines[i], std::string("the ") + key + " line has " + std::to_string(table[i].size()) +
                                   " values for " + std::to_string(n_y) + " γ angles");
    };
    rows(r_.x_rows, x_lines_, "[_X]");
    rows(r_.y_rows, y_lines_, "[_Y]");
    rows(r_.z_rows, z_lines_, "[_Z]");
}

IesReadResult Reader::read() {
    r_.ok = true;
    // Keyword part, up to and including the TILT line.
    std::size_t tilt_line = 0;
    std::string tilt;
    while (true) {
        if (pos_ >= t_.size()) {
            if (r_.header_rows.empty()) fail(1, "the first line is blank");
            fail(line_ > 1 ? line_ - 1 : 1, "the file ends without a TILT= line");
        }
        const std::size_t line = line_;
        IesFields fields = parse_record();
        if (r_.header_rows.empty()) {
            if (fields.empty()) fail(1, "the first line is blank");
            const std::string& id = fields[0];
            if (id.find("2002") != std::string::npos)
                layout_ = Layout::lm63_2002;
            else if (id.find("2019") != std::string::npos)
                layout_ = Layout::lm63_2019;
            else if (id.find("IESNA91") != std::string::npos)
                layout_ = Layout::iesna91;
        }
        r_.header_rows.push_back(fields);
        if (!fields.empty() && upper(std::string_view(fields[0]).substr(0, 4)) == "TILT") {
            tilt_line = last_line_ = line;
            std::string_view f = fields[0];
            auto eq = f.find('=');
            tilt = upper(trim(eq == std::string_view::npos ? std::string_view{} : f.substr(eq + 1)));
            if (tilt.empty() && fields.size() > 1) tilt = upper(trim(fields[1]));
            break;
        }
        apply_keywords(fields, line);
    }
    const std::size_t after_tilt = pos_;

    // Tilt data, only when the file says it carries it.
    std::size_t line = tilt_line;
    if (tilt == "INCLUDE") {
        number("the lamp-to-luminaire geometry", line);
        double pairs = number("the number of tilt angles", line);
        if (!(pairs >= 0) || pairs != std::floor(pairs) || pairs > 1e6)
            fail(line, "the number of tilt angles " + repr(pairs) + " is not a count");
        for (int k = 0; k < 2 * static_cast<int>(pairs); ++k)
            number(k < pairs ? "a tilt angle" : "a tilt multiplying factor", line);
    }

    // The ten numbers and the ballast line.
    static const char* const ten_names[10] = {"the number of lamps",
                                              "the lumens per lamp",
                                              "the candela multiplier",
                                              "the number of vertical angles",
                                              "the number of horizontal angles",
                                              "the photometric type",
                                              "the units type",
                                              "the width",
                                              "the length",
                                              "the height"};
    double ten[10];
    std::string_view ten_text[10];
    std::size_t ten_line[10];
    for (int k = 0; k < 10; ++k) ten[k] = number(ten_names[k], ten_line[k], &ten_text[k]);
    double ballast[3];
    std::size_t ballast_line[3];
    static const char* const ballast_names[3] = {"the ballast factor", "the second factor", "the input watts"};
    for (int k = 0; k < 3; ++k) ballast[k] = number(ballast_names[k], ballast_line[k]);

    auto count = [&](int k) -> std::size_t {
        double v = ten[k];
        if (layout_ == Layout::iesna91 && !integer_of(ten_text[k]))
            fail(ten_line[k], std::string(ten_names[k]) + " \"" + std::string(ten_text[k]) + "\" is not an integer");
        double whole = std::trunc(v);
        if (!(whole >= 1) || whole > 1e7)
            fail(ten_line[k], std::string(ten_names[k]) + " " + std::string(ten_text[k]) + " is not a usable count");
        return static_cast<std::size_t>(whole);
    };
    const std::size_t n_y = count(3);
    const std::size_t n_c = count(4);
    info_[lamp_info::number_of_y].value = static_cast<std::int64_t>(n_y);
    info_[lamp_info::number_of_c].value = static_cast<std::int64_t>(n_c);
    info_[lamp_info::x_dimension].value = ten[7];
    info_[lamp_info::y_dimension].value = ten[8];
    info_[lamp_info::z_dimension].value = ten[9];
    const bool circular = ten[9] == 0.0 && ten[7] == ten[8];
    const bool lm2002_names = layout_ == Layout::lm63_2002 || layout_ == Layout::other;
    info_[lamp_info::shape].value = std::string(circular ? (lm2002_names ? "round" : "circle") : "rectangle");
    if (layout_ != Layout::iesna91) {
        auto as_integer = [&](int k) -> LampValue {
            if (layout_ != Layout::lm63_2019) return ten[k];
            auto i = integer_of(ten_text[k]);
            if (!i)
                fail(ten_line[k],
                     std::string(ten_names[k]) + " \"" + std::string(ten_text[k]) + "\" is not an integer");
            return *i;
        };
        info_[lamp_info::luminaires].value = as_integer(0);
        info_[lamp_info::luminous_flux].value = ten[1];
        info_[lamp_info::candela_factor].value = ten[2];
        info_[lamp_info::measurement_type].value = as_integer(5);
        info_[lamp_info::unit].value = as_integer(6);
        info_[lamp_info::power].value = ballast[2];
    }

    // The angle lists and the candela values.
    std::string_view tok;
    std::size_t tok_pos = 0;
    // `plane` is 0 for the angle lists and the plane's number for candela values; the
    // description is made only for a message.
    auto describe = [&](const char* what, std::size_t plane) {
        if (plane == 0) return std::string(what);
        return std::string(what) + " of C plane " + std::to_string(plane) + " (" + repr(r_.c_angles[plane - 1]) + ")";
    };
    auto read_list = [&](std::size_t n, const char* what, std::size_t plane, std::vector<double>& values,
                         IesFields* text, std::size_t* first_pos) {
        values.reserve(std::min(n, t_.size() / 2 + 1));
        if (text) text->reserve(values.capacity());
        for (std::size_t k = 0; k < n; ++k) {
            if (!text && !first_pos) {
                // Plain values straight from the text: one pass over each, no token copies.
                const char* p = t_.data() + pos_;
                const char* const e = t_.data() + t_.size();
                while (p != e && (*p == ' ' || *p == '\t')) ++p;
                const char* b = p;
                while (p != e && ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+')) ++p;
                double v;
                if (p != b && (p == e || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') &&
                    parse_plain_decimal(b, p, v)) {
                    pos_ = static_cast<std::size_t>(p - t_.data());
                    last_line_ = line_;
                    values.push_back(v);
                    continue;
                }
            }
            std::size_t l;
            if (!next_token(tok, l, tok_pos))
                fail(last_line_, std::string("the file ends after ") + std::to_string(k) + " of the " +
                                     std::to_string(n) + " " + describe(what, plane));
            double v;
            if (!parse_decimal(tok, v))
                fail(l, "\"" + std::string(tok) + "\" among the " + describe(what, plane) + " is not a number");
            if (k == 0 && first_pos) *first_pos = tok_pos;
            values.push_back(v);
            if (text) text->emplace_back(tok);
        }
    };
    IesFields gamma_row, c_row;
    std::size_t gamma_pos = 0;
    read_list(n_y, "vertical angles", 0, r_.gamma_angles, &gamma_row, &gamma_pos);
    read_list(n_c, "horizontal angles", 0, r_.c_angles, &c_row, nullptr);
    r_.candela.resize(n_c);
    for (std::size_t i = 0; i < n_c; ++i) read_list(n_y, "candela values", i + 1, r_.candela[i], nullptr, nullptr);
    std::size_t extra_line;
    if (next_token(tok, extra_line, tok_pos))
        fail(extra_line, "\"" + std::string(tok) + "\" follows the last candela value; the file's counts give " +
                             std::to_string(n_c) + " planes of " + std::to_string(n_y) + " values");

    // Header rows between the TILT line and the γ values, line by line.
    std::size_t p = after_tilt;
    while (p < gamma_pos) {
        std::size_t e = p;
        while (e < gamma_pos && !is_break_char(t_[e])) ++e;
        std::string_view seg = t_.substr(p, e - p);
        IesFields row;
        if (e == gamma_pos) {  // values before the γ list on the γ list's own line
            std::size_t q = 0;
            while (q < seg.size()) {
                while (q < seg.size() && is_blank_char(seg[q])) ++q;
                std::size_t b = q;
                while (q < seg.size() && !is_blank_char(seg[q])) ++q;
                if (q > b) row.emplace_back(seg.substr(b, q - b));
            }
            if (!row.empty()) r_.header_rows.push_back(std::move(row));
            break;
        }
        if (!seg.empty()) {
            std::size_t b = 0;
            for (std::size_t q = 0; q <= seg.size(); ++q)
                if (q == seg.size() || seg[q] == ' ') {
                    row.emplace_back(seg.substr(b, q - b));
                    b = q + 1;
                }
        }
        r_.header_rows.push_back(std::move(row));
        p = e + 1;
        if (t_[e] == '\r' && p < t_.size() && t_[p] == '\n') ++p;
    }
    r_.header_rows.push_back(std::move(gamma_row));
    r_.header_rows.push_back(std::move(c_row));

    check_extension(n_c, n_y);
    r_.lamp_info = std::move(info_);
    return std::move(r_);
}

bool has_ies_ending(const std::filesystem::path& path) {
    const std::string s = path.string();
    auto ends = [&](std::string_view suffix) {
        return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return ends(".ies") || ends(".IES");
}

}  // namespace

IesReadResult read_ies_text(std::string_view text, const std::string& source, IesNameSource name_source) {
    return Reader(text, source, name_source).read();
}

IesReadResult read_file(const std::filesystem::path& path, IesNameSource name_source) {
    if (!has_ies_ending(path)) return IesReadResult{};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IesReadError(path.string() + ": the file cannot be opened");
    std::string text;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), size);
    }
    if (!in) throw IesReadError(path.string() + ": the file cannot be read");
    return read_ies_text(text, path.string(), name_source);
}

}  // namespace q58::foundations
