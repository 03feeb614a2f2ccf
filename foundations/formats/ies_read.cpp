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

// The order must match the lamp_info positions, since the reader fills this list by index; labels
// are kept exactly as they stand.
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

// Chosen from the first field of the first line; it decides which keywords are taken and how
// strictly numbers are read.
enum class Layout { lm63_2002, lm63_2019, iesna91, other };  // other: 1986 and 1995 files, 2002 rules

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool is_break_char(char c) { return c == '\n' || c == '\r'; }
// Numbers are separated by blanks or commas (LM-63 allows both), text fields by blanks only.
bool is_value_end(char c) { return is_blank_char(c) || is_break_char(c) || c == ','; }

// Each char goes through unsigned char so that bytes above 127 reach toupper as valid values.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::string& haystack_upper, std::string_view needle) {
    return haystack_upper.find(needle) != std::string::npos;
}

// "[Number_of_y]" ends like a Y row once letter case is ignored: count lines are no value rows.
bool is_count_key(const std::string& key_upper) { return contains(key_upper, "NUMBER_OF"); }

// Count keys count as colour keys through NUMBER_OF_C and NUMBER_OF_Y but are kept out of the
// value-row tests, so "[NUMBER_OF_Y]" is not taken for a Y row.
bool is_colour_key(const std::string& key_upper) {
    return contains(key_upper, "NUMBER_OF_C") || contains(key_upper, "NUMBER_OF_Y") ||
           (!is_count_key(key_upper) &&
            (contains(key_upper, "_X]") || contains(key_upper, "_Y]") || contains(key_upper, "_Z]")));
}

bool parse_decimal(std::string_view s, double& value) { return parse_decimal_token(s, value); }
std::optional<double> decimal_of(std::string_view s) { return foundations::parse_decimal(s); }
std::optional<std::int64_t> integer_of(std::string_view s) { return parse_integer(s); }

// A single-use parser over the whole text. pos_ and line_ form one cursor that parse_record,
// next_token and read_list all advance, while apply_keywords fills info_ and the colour rows as
// keyword lines pass. read() must be called only once, because it moves its result out.
class Reader {
public:
    // The text and the source name are held as a view and a reference, not copies, so both must
    // outlive the reader; read_ies_text uses the reader within one expression.
    Reader(std::string_view text, const std::string& source, IesNameSource name_source)
        : t_(text), source_(source), name_source_(name_source) {}

    IesReadResult read();

private:
    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        throw IesReadError(source_ + ": line " + std::to_string(line) + ": " + what);
    }

    // One keyword-part line: its fields, and where its second field begins in the text.
    struct Record {
        IesFields fields;
        std::string_view rest;  // the line after the first field and one blank
        // Whether the second field began with a quote; if so, text_value takes that field instead
        // of the raw rest of the line.
        bool second_quoted = false;
    };
    Record parse_record();
    void apply_keywords(const Record& record, std::size_t line);
    std::string text_value(const Record& record) const;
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
    // Zero means no such count line was read, since real lines start at 1.
    std::size_t ext_c_line_ = 0, ext_y_line_ = 0;
    double ext_c_ = 0, ext_y_ = 0;
    // The line of each colour row, parallel to r_.x_rows, r_.y_rows and r_.z_rows, so that
    // messages can name it.
    std::vector<std::size_t> x_lines_, y_lines_, z_lines_;
};

// One record of the keyword part: blank-separated fields, quoted fields may hold blanks,
// doubled quotes and line breaks. Leaves pos_ at the start of the next line.
Reader::Record Reader::parse_record() {
    // start means no character of the field yet; plain is inside an unquoted field; quoted is
    // inside quotes; after_quote means the closing quote has passed and later characters still
    // join the same field.
    enum class St { start, plain, quoted, after_quote } st = St::start;
    const std::size_t first_line = line_;
    Record record;
    IesFields& fields = record.fields;
    std::string field;
    bool any = false;
    std::size_t second_start = std::string_view::npos, end = t_.size();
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
            // Line breaks inside quotes stay in the field but are counted, CR LF once at its LF,
            // so later messages name the right line.
            if (c == '\n' || (c == '\r' && !(pos_ + 1 < n && t_[pos_ + 1] == '\n'))) ++line_;
            field += c;
            ++pos_;
            continue;
        }
        // Outside quotes a line break ends the record; end marks where the line's text stops, for
        // rest.
        if (is_break_char(c)) {
            end = pos_;
            ++pos_;
            if (c == '\r' && pos_ < n && t_[pos_] == '\n') ++pos_;
            ++line_;
            break;
        }
        any = true;
        ++pos_;
        // Only a space separates fields, and each space ends one: tabs stay inside a field, and "A
        // B" gives "A", "", "B".
        if (c == ' ') {
            fields.push_back(std::move(field));
            field.clear();
            st = St::start;
            if (fields.size() == 1) second_start = pos_;
        } else if (st == St::start && c == '"') {
            st = St::quoted;
            if (fields.size() == 1) record.second_quoted = true;
        } else {
            field += c;
            if (st == St::start) st = St::plain;
        }
    }
    // A quote still open at the end of the text fails at the line where the record began.
    if (st == St::quoted) fail(first_line, "a quoted field is not closed");
    // An empty line gives no fields; a line ending in a space gets an empty last field.
    if (any) fields.push_back(std::move(field));
    // rest runs from after the first space to the line's end, with later fields and their quotes
    // included as raw text.
    if (second_start != std::string_view::npos && second_start <= end)
        record.rest = t_.substr(second_start, end - second_start);
    return record;
}

// Values after the key are split on blanks and commas, and each is checked as a number but kept as
// text: the fields "[a_X]", "1.0,2.0" and "3" give "1.0", "2.0", "3".
std::vector<std::string> Reader::value_row(const IesFields& fields, std::size_t line) {
    std::vector<std::string> row;
    if (fields.size() > 1) row.reserve(fields.size() - 1);  // one value a field, unless commas join several
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::string_view f = fields[i];
        std::size_t p = 0;
        while (p < f.size()) {
            while (p < f.size() && is_value_end(f[p])) ++p;
            std::size_t b = p;
            while (p < f.size() && !is_value_end(f[p])) ++p;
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

// A text value of a keyword line: a quoted value as it stands, an unquoted one whole (files
// from other programs do not quote names with blanks).
std::string Reader::text_value(const Record& record) const {
    if (record.fields.size() < 2) return {};
    if (record.second_quoted) return record.fields[1];
    // Unquoted, the whole rest of the line is the value: "[LUMINAIRE] Big Lamp 2" gives "Big Lamp
    // 2".
    return std::string(record.rest);
}

// An electrical value of an LM-63-2002 file without its unit, whatever the unit's length:
// "230.0_V", "230V", "12VDC" and the quoted "0.0 V" give 230.0, 230, 12 and 0.0.
std::string_view without_unit(std::string_view s) {
    // Trailing letters, underscores and blanks are stripped; a value of letters only becomes empty
    // and then does not parse.
    while (!s.empty() &&
           (std::isalpha(static_cast<unsigned char>(s.back())) || s.back() == '_' || is_blank_char(s.back())))
        s.remove_suffix(1);
    return s;
}

void Reader::apply_keywords(const Record& record, std::size_t line) {
    const IesFields& fields = record.fields;
    if (fields.empty()) return;
    const std::string key = upper(fields[0]);
    const bool has_value = fields.size() >= 2;
    // The 1991-style layout takes only the luminaire name, and only when names come from
    // [LUMINAIRE].
    if (layout_ == Layout::iesna91) {
        if (has_value && name_source_ == IesNameSource::luminaire && contains(key, "[LUMINAIRE]"))
            info_[lamp_info::name].value = text_value(record);
        return;
    }
    const bool v2019 = layout_ == Layout::lm63_2019;
    // Outside 2019 a keyword line without a value is skipped. In 2019 it goes on, so any key below
    // that needs a value fails. second falls back to the key only so that the reference is bound;
    // each use calls need_value first.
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

    // These are substring tests on the upper-cased key and are not exclusive, so one key may set
    // several items.
    if (contains(key, "NUMBER_OF_PIXELS_C0Y0")) info_[lamp_info::number_of_pixels].value = need_decimal(second);
    if (contains(key, "NUMBER_OF_C")) {
        // The count is kept with its line so check_extension can compare it with the file's plane
        // count.
        ext_c_ = need_decimal(second);
        ext_c_line_ = line;
        info_[lamp_info::extension_c].value = ext_c_;
    }
    if (contains(key, "NUMBER_OF_Y")) {
        ext_y_ = need_decimal(second);
        ext_y_line_ = line;
        info_[lamp_info::extension_y].value = ext_y_;
    }
    // Count keys are kept out because "[NUMBER_OF_Y]" also contains "_Y]".
    const bool count_line = is_count_key(key);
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
        std::string_view s = second;
        // In 2019 files exactly one last character is dropped as the unit ("230V" gives 230), and
        // the rest must be a number. Other layouts strip the unit and store 0.0 for a value that
        // still does not parse.
        if (v2019)
            s = s.empty() ? s : s.substr(0, s.size() - 1);
        else
            s = without_unit(s);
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
        // Outside 2019 a factor that does not parse is stored as the integer 1.
        info_[lamp_info::power_factor].value = v ? LampValue{*v} : LampValue{std::int64_t{1}};
    }
    // With [LUMINAIRE] as the source a value is required; with [LAMP] only non-2019 lines that
    // carry a value count.
    if (name_source_ == IesNameSource::luminaire) {
        if (contains(key, "[LUMINAIRE]")) {
            need_value();
            info_[lamp_info::name].value = text_value(record);
        }
    } else if (!v2019 && has_value && contains(key, "[LAMP]")) {
        info_[lamp_info::name].value = text_value(record);
    }
}

bool Reader::next_token(std::string_view& tok, std::size_t& line, std::size_t& pos) {
    const std::size_t n = t_.size();
    // Separators before a token are skipped. A second comma before a value fails even across a
    // line break, so "1,,2" is refused.
    bool comma = false;
    while (pos_ < n) {
        char c = t_[pos_];
        if (is_blank_char(c)) {
            ++pos_;
        } else if (c == ',') {
            if (comma) fail(line_, "two commas stand with no value between them");
            comma = true;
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
    // Returns false only at the end of the text, after blank lines and trailing separators have
    // been skipped.
    if (pos_ >= n) return false;
    // A token ends at a blank, a line break or a comma; pos is its offset in the text.
    const std::size_t b = pos_;
    while (pos_ < n && !is_value_end(t_[pos_])) ++pos_;
    tok = t_.substr(b, pos_ - b);
    line = last_line_ = line_;
    pos = b;
    return true;
}

double Reader::number(const char* what, std::size_t& line, std::string_view* text) {
    std::string_view tok;
    std::size_t pos;
    // At the end of the text, the message names the line of the last value read, not a line past
    // it.
    if (!next_token(tok, line, pos)) fail(last_line_, std::string("the file ends before ") + what);
    double v;
    if (!parse_decimal(tok, v)) fail(line, std::string("\"") + std::string(tok) + "\" (" + what + ") is not a number");
    // The view points into the reader's text.
    if (text) *text = tok;
    return v;
}

void Reader::check_extension(std::size_t n_c, std::size_t n_y) const {
    // The checks run only when the file has some colour line.
    const bool present = ext_c_line_ || ext_y_line_ || !x_lines_.empty() || !y_lines_.empty() || !z_lines_.empty();
    if (!present) return;
    // Counts are compared exactly as doubles: 36.0 matches 36 planes, and 36.5 does not.
    if (ext_c_line_ && ext_c_ != static_cast<double>(n_c))
        fail(ext_c_line_, "the colour block has " + repr(ext_c_) + " C planes but the file has " + std::to_string(n_c));
    if (ext_y_line_ && ext_y_ != static_cast<double>(n_y))
        fail(ext_y_line_, "the colour block has " + repr(ext_y_) + " γ angles but the file has " + std::to_string(n_y));
    auto rows = [&](const IesTextRows& table, const std::vector<std::size_t>& lines, const char* key) {
        // Each table needs one row per C plane, even when only a count line was given; zero rows
        // then fail at that count line.
        if (table.size() != n_c) {
            std::size_t at = lines.empty() ? (ext_c_line_ ? ext_c_line_ : ext_y_line_) : lines.back();
            fail(at, "the colour block has " + std::to_string(table.size()) + " " + key + " lines for " +
                         std::to_string(n_c) + " C planes");
        }
        // Rows are checked in file order, so the message names the first row of the wrong length.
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
    // Errors throw, so any result that is returned has ok = true.
    r_.ok = true;
    // Keyword part, up to and including the TILT line.
    std::size_t tilt_line = 0;
    bool tilt_data = false;
    while (true) {
        // The text ran out before a TILT line; if nothing at all was read, the first line counts
        // as blank.
        if (pos_ >= t_.size()) {
            if (r_.header_rows.empty()) fail(1, "the first line is blank");
            fail(line_ > 1 ? line_ - 1 : 1, "the file ends without a TILT= line");
        }
        const std::size_t line = line_;
        Record record = parse_record();
        const IesFields& fields = record.fields;
        // The layout comes from the first line's first field. "2002" is looked for before "2019"
        // and "IESNA91", and anything else stays other.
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
        // The TILT row is kept as a header row but is not passed to apply_keywords.
        r_.header_rows.push_back(fields);
        if (ies_is_tilt_row(fields)) {
            // last_line_ starts here, so a file that ends right after TILT names that line.
            tilt_line = last_line_ = line;
            tilt_data = ies_tilt_includes_data(fields);
            break;
        }
        apply_keywords(record, line);
    }
    // The start of the numeric part, used later to split the header rows that come before the γ
    // list.
    const std::size_t after_tilt = pos_;

    // Tilt data, only when the file says it carries it.
    std::size_t line = tilt_line;
    // Tilt data are read only to step over them: the geometry, the count, then count angles and
    // count factors.
    if (tilt_data) {
        number("the lamp-to-luminaire geometry", line);
        const double pairs = number("the number of tilt angles", line);
        const auto count = ies_tilt_count(pairs);
        if (!count) fail(line, "the number of tilt angles " + repr(pairs) + " is not a count");
        for (std::size_t k = 0; k < 2 * *count; ++k)
            number(k < *count ? "a tilt angle" : "a tilt multiplying factor", line);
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
    // Each of the ten numbers keeps its text and line for the integer checks and the messages.
    for (int k = 0; k < 10; ++k) ten[k] = number(ten_names[k], ten_line[k], &ten_text[k]);
    double ballast[3];
    std::size_t ballast_line[3];
    static const char* const ballast_names[3] = {"the ballast factor", "the second factor", "the input watts"};
    for (int k = 0; k < 3; ++k) ballast[k] = number(ballast_names[k], ballast_line[k]);

    // A count is cut toward zero and must lie between 1 and 1e7: "36.9" gives 36 and "0.5" fails.
    // 1991-style files also need integer text.
    auto count = [&](int k) -> std::size_t {
        double v = ten[k];
        if (layout_ == Layout::iesna91 && !integer_of(ten_text[k]))
            fail(ten_line[k], std::string(ten_names[k]) + " \"" + std::string(ten_text[k]) + "\" is not an integer");
        double whole = std::trunc(v);
        if (!(whole >= 1) || whole > 1e7)
            fail(ten_line[k], std::string(ten_names[k]) + " " + std::string(ten_text[k]) + " is not a usable count");
        return static_cast<std::size_t>(whole);
    };
    r_.photometric_type = ten[5];
    const std::size_t n_y = count(3);
    const std::size_t n_c = count(4);
    info_[lamp_info::number_of_y].value = static_cast<std::int64_t>(n_y);
    info_[lamp_info::number_of_c].value = static_cast<std::int64_t>(n_c);
    info_[lamp_info::x_dimension].value = ten[7];
    info_[lamp_info::y_dimension].value = ten[8];
    info_[lamp_info::z_dimension].value = ten[9];
    // The shape is round when the height is 0 and the width equals the length; the word for it
    // depends on the layout.
    const bool circular = ten[9] == 0.0 && ten[7] == ten[8];
    const bool lm2002_names = layout_ == Layout::lm63_2002 || layout_ == Layout::other;
    info_[lamp_info::shape].value = std::string(circular ? (lm2002_names ? "round" : "circle") : "rectangle");
    // The 1991-style layout leaves these items at their defaults.
    if (layout_ != Layout::iesna91) {
        auto as_integer = [&](int k) -> LampValue {
            // Only 2019 files require integer text here; other layouts store the double as read.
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
        // Power is the input watts, the third value of the ballast line.
        info_[lamp_info::power].value = ballast[2];
    }

    // The angle lists and the candela values.
    std::string_view tok;
    std::size_t tok_pos = 0;
    // `plane` is 0 for the angle lists and the plane's number for candela values; the
    // description is made only for a message.
    auto describe = [&](const char* what, std::size_t plane) {
        if (plane == 0) return std::string(what);
        // Planes are numbered from 1 in messages. The C angles are read before any candela row, so
        // the index is valid.
        return std::string(what) + " of C plane " + std::to_string(plane) + " (" + repr(r_.c_angles[plane - 1]) + ")";
    };
    auto read_list = [&](std::size_t n, const char* what, std::size_t plane, std::vector<double>& values,
                         IesFields* text, std::size_t* first_pos) {
        values.reserve(n);
        if (text) text->reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            // Fast path for candela rows. It accepts only digits, points and signs, ended by a
            // blank, a line break, a comma or the end, and parses them directly. Only spaces and
            // tabs are skipped, so line breaks are left to next_token and line_ stays right.
            // Anything else, such as an exponent or a leading comma, falls back to next_token.
            if (!text && !first_pos) {
                // Plain values straight from the text: one pass over each, no token copies.
                const char* p = t_.data() + pos_;
                const char* const e = t_.data() + t_.size();
                while (p != e && (*p == ' ' || *p == '\t')) ++p;
                const char* b = p;
                while (p != e && ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+')) ++p;
                double v;
                if (p != b && (p == e || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ',') &&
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
            // The position of the first γ value marks where the header rows end.
            if (k == 0 && first_pos) *first_pos = tok_pos;
            values.push_back(v);
            if (text) text->emplace_back(tok);
        }
    };
    // Every value but the last takes at least a digit and a separator: counts the rest of the
    // file cannot hold are refused before anything is set aside for them.
    const std::size_t needed = n_y + n_c + n_c * n_y;
    // k values need at least 2k - 1 characters, so the rest of the file holds at most (rest + 1) /
    // 2 values. With 9 characters left, 5 values fit: enough for 2 γ angles, 1 C angle and 2
    // candela values.
    const std::size_t room = (t_.size() - pos_ + 1) / 2;
    if (needed > room)
        fail(ten_line[4], "the counts " + std::to_string(n_y) + " × " + std::to_string(n_c) + " need " +
                              std::to_string(needed) + " values but the rest of the file holds at most " +
                              std::to_string(room));
    IesFields gamma_row, c_row;
    std::size_t gamma_pos = 0;
    // The γ and C lists keep their text for the header rows; only the γ list records its position.
    read_list(n_y, "vertical angles", 0, r_.gamma_angles, &gamma_row, &gamma_pos);
    read_list(n_c, "horizontal angles", 0, r_.c_angles, &c_row, nullptr);
    r_.candela.resize(n_c);
    for (std::size_t i = 0; i < n_c; ++i) read_list(n_y, "candela values", i + 1, r_.candela[i], nullptr, nullptr);
    std::size_t extra_line;
    // Any token after the last candela value fails; trailing blank lines have already been skipped
    // by next_token.
    if (next_token(tok, extra_line, tok_pos))
        fail(extra_line, "\"" + std::string(tok) + "\" follows the last candela value; the file's counts give " +
                             std::to_string(n_c) + " planes of " + std::to_string(n_y) + " values");

    // Header rows between the TILT line and the γ values, line by line, each split into its
    // values by the rule the values were read with.
    std::size_t p = after_tilt;
    // Each line from the end of TILT to the γ list becomes a row: tilt data, the ten numbers and
    // the ballast line, with blank lines as empty rows.
    while (p < gamma_pos) {
        std::size_t e = p;
        while (e < gamma_pos && !is_break_char(t_[e])) ++e;
        IesFields row = ies_value_fields(t_.substr(p, e - p));
        if (e == gamma_pos) {  // values before the γ list on the γ list's own line
            // That part becomes a row only when it holds values.
            if (!row.empty()) r_.header_rows.push_back(std::move(row));
            break;
        }
        r_.header_rows.push_back(std::move(row));
        p = e + 1;
        // CR LF counts as one line break; a lone CR or LF also ends a line.
        if (t_[e] == '\r' && p < t_.size() && t_[p] == '\n') ++p;
    }
    // The γ and C lines come last, as IesHeaderRows requires, however many lines the lists were
    // wrapped over.
    r_.header_rows.push_back(std::move(gamma_row));
    r_.header_rows.push_back(std::move(c_row));

    check_extension(n_c, n_y);
    r_.lamp_info = std::move(info_);
    // r_ is moved out, so the reader holds nothing usable afterwards.
    return std::move(r_);
}

bool has_ies_ending(const std::filesystem::path& path) {
    const std::string s = path.string();
    auto ends = [&](std::string_view suffix) {
        return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // Only these two spellings match; ".Ies" does not.
    return ends(".ies") || ends(".IES");
}

}  // namespace

// Runs of blanks and commas give no empty fields: "1, 2  3" gives "1", "2", "3".
IesFields ies_value_fields(std::string_view line) {
    IesFields fields;
    std::size_t q = 0;
    while (q < line.size()) {
        while (q < line.size() && is_value_end(line[q])) ++q;
        const std::size_t b = q;
        while (q < line.size() && !is_value_end(line[q])) ++q;
        if (q > b) fields.emplace_back(line.substr(b, q - b));
    }
    return fields;
}

bool ies_is_colour_row(const IesFields& row) { return !row.empty() && is_colour_key(upper(row[0])); }

bool ies_is_tilt_row(const IesFields& row) {
    // Only the first four characters are compared, with letter case ignored, so "tilt=none"
    // matches.
    return !row.empty() && upper(std::string_view(row[0]).substr(0, 4)) == "TILT";
}

bool ies_tilt_includes_data(const IesFields& tilt_row) {
    if (tilt_row.empty()) return false;
    std::string_view f = tilt_row[0];
    const auto eq = f.find('=');
    // The kind is whatever follows '=' in the first field; when that is empty, as in "TILT=
    // INCLUDE", the second field is taken instead.
    std::string kind = upper(trim_blanks(eq == std::string_view::npos ? std::string_view{} : f.substr(eq + 1)));
    if (kind.empty() && tilt_row.size() > 1) kind = upper(trim_blanks(tilt_row[1]));
    return kind == "INCLUDE";
}

std::optional<std::size_t> ies_tilt_count(double value) {
    // !(value >= 0) also rejects NaN. 3.0 gives 3, while 2.5 and 2e6 give nothing.
    if (!(value >= 0) || value != std::floor(value) || value > 1e6) return std::nullopt;
    return static_cast<std::size_t>(value);
}

IesReadResult read_ies_text(std::string_view text, const std::string& source, IesNameSource name_source) {
    return Reader(text, source, name_source).read();
}

IesReadResult read_file(const std::filesystem::path& path, IesNameSource name_source) {
    if (!has_ies_ending(path)) return IesReadResult{};
    // Binary mode keeps CR LF as it stands, for the reader's own line counting.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IesReadError(path.string() + ": the file cannot be opened");
    std::string text;
    // The size comes from seeking to the end. An empty file leaves the text empty, and it then
    // fails as a blank first line.
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), size);
    }
    // The stream is checked after the read, so a short read throws.
    if (!in) throw IesReadError(path.string() + ": the file cannot be read");
    return read_ies_text(text, path.string(), name_source);
}

}  // namespace q58::foundations
