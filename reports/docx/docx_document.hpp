#pragma once
// A small word-processing (DOCX) writer: the parts the program's reports use and nothing more.
// Paragraphs and runs with direct formatting, named paragraph styles, tables (column spans,
// shading, exact or minimum row heights, cell borders), inline pictures, sections with their own
// headers and footers, page borders and the PAGE / NUMPAGES fields. The document is kept as
// XML trees in memory and written as one zip package by `save`.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace q58::reports::docx {

class DocxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lengths of the format: twentieths of a point (twips) and English metric units.
inline constexpr double kTwipsPerCm = 1440.0 / 2.54;
inline constexpr double kEmuPerCm = 360000.0;
inline constexpr double kEmuPerInch = 914400.0;
int cm_to_twips(double cm);
int pt_to_twips(double pt);

enum class Align { left, center, right, justify };
enum class VAlign { top, center, bottom };
enum class Side { top, left, bottom, right };
enum class HeightRule { exact, at_least };

// One border line: style, width in eighths of a point, distance from the text in points and
// colour as six hexadecimal digits.
struct Border {
    std::string style = "single";
    int size = 4;
    int space = 0;
    std::string color = "000000";
};

// Character formatting; unset members are inherited from the paragraph's style.
struct RunFormat {
    std::optional<std::string> font{};
    std::optional<double> size_pt{};
    std::optional<bool> bold{};
    std::optional<bool> italic{};
    std::optional<bool> underline{};
    std::optional<std::string> color{};  // six hexadecimal digits, "808080"
};

// Paragraph formatting written on the paragraph itself; unset members are left out.
struct ParagraphFormat {
    std::optional<Align> align{};
    std::optional<double> space_before_pt{};
    std::optional<double> space_after_pt{};
    std::optional<double> line_exact_pt{};
    std::optional<bool> keep_lines{};
    std::optional<bool> keep_next{};
    std::optional<bool> page_break_before{};
    std::optional<bool> widow_control{};
    bool zero_indent = false;
};

class Document;
struct Part;

// A handle on one paragraph (w:p) of a part; cheap to copy, valid while the document lives.
class Paragraph {
public:
    Paragraph(Document* doc, Part* part, pugi::xml_node node) : doc_(doc), part_(part), node_(node) {}

    // Appends a run of text; "\n" becomes a line break, other control characters are dropped.
    Paragraph& add_text(std::string_view text, const RunFormat& format = {});
    // Appends an inline picture read from `path` (PNG, JPEG or GIF). With one dimension given
    // the other follows the picture's proportions; with none, its size at its own resolution.
    // A picture that would come out wider than `max_width_cm` is made that wide, its
    // proportions kept. `on_white`: a PNG with transparency is put on white (png_on_white), for a
    // picture the office suite paints on every page. DocxError when the file cannot be read or is
    // no picture of those kinds.
    Paragraph& add_picture(const std::filesystem::path& path, std::optional<double> width_cm = {},
                           std::optional<double> height_cm = {}, std::optional<double> max_width_cm = {},
                           bool on_white = false);
    // Appends one run holding a complex field (begin, instruction, separator, end) with no stored
    // result: the word processor fills it in when it lays the page out.
    Paragraph& add_field(std::string_view instruction, const RunFormat& format = {});
    // Appends a run holding a page break.
    Paragraph& add_page_break();

    Paragraph& format(const ParagraphFormat& f);
    Paragraph& align(Align a);
    Paragraph& spacing(double before_pt, double after_pt);
    // The paragraph's named style (see Document::paragraph_style).
    Paragraph& style(const std::string& style_id);
    Paragraph& border(Side side, const Border& b);

    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node new_run(const RunFormat& format);
    Document* doc_;
    Part* part_;
    pugi::xml_node node_;
};

class Table;

// Where paragraphs and tables are appended: the document body, a header, a footer or a cell.
class Blocks {
public:
    Blocks(Document* doc, Part* part, pugi::xml_node node) : doc_(doc), part_(part), node_(node) {}
    Paragraph add_paragraph(std::string_view text = {}, const RunFormat& format = {});
    // A table of rows × cols with columns of equal width over `width_cm` (the text width of the
    // current section when not given).
    Table add_table(int rows, int cols, std::optional<double> width_cm = {});
    // The paragraphs directly in this container, in order.
    std::vector<Paragraph> paragraphs() const;

protected:
    pugi::xml_node insert_block(const char* name);
    Document* doc_;
    Part* part_;
    pugi::xml_node node_;
};

class Cell : public Blocks {
public:
    using Blocks::Blocks;
    // The cell's first paragraph (every cell has one).
    Paragraph paragraph() const;
    // Writes text into the first paragraph.
    Cell& set_text(std::string_view text, const RunFormat& format = {});
    Cell& shade(const std::string& fill);
    Cell& valign(VAlign v);
    Cell& border(Side side, const Border& b);
    Cell& width(double cm);
    pugi::xml_node node() const { return node_; }
};

class Table {
public:
    Table(Document* doc, Part* part, pugi::xml_node node) : doc_(doc), part_(part), node_(node) {}
    int rows() const;
    int cols() const;
    // The cell that covers grid column `col` of row `row` (a spanning cell covers several).
    Cell cell(int row, int col) const;
    // Joins the cells of `row` from grid column `first` to `last` into one spanning cell, which
    // keeps the first cell's content.
    Table& merge(int row, int first, int last);
    Table& style(const std::string& style_id);
    Table& align(Align a);
    // Off: the widths are fixed as given (the word processor does not fit them to the content).
    Table& autofit(bool on);
    Table& column_widths(const std::vector<double>& cm);
    Table& row_height(int row, double cm, HeightRule rule);
    // The first `rows` rows are the table's header, repeated at the top of every page the table
    // continues on.
    Table& repeat_header(int rows);
    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node row_node(int row) const;
    Document* doc_;
    Part* part_;
    pugi::xml_node node_;
};

// Page set-up of one section.
class Section {
public:
    Section(Document* doc, pugi::xml_node sect) : doc_(doc), node_(sect) {}
    Section& page_size(double width_cm, double height_cm);
    // Margins; header and footer are the distances of the header and footer from the page edge.
    Section& margins(double top_cm, double bottom_cm, double left_cm, double right_cm, double header_cm = 1.25,
                     double footer_cm = 1.25);
    // A border on all four sides, `space_pt` (0..31) from the page edge.
    Section& page_border(const Border& b, int space_pt);
    // Starts on a new page (true) or continues on the same one.
    Section& new_page(bool on);
    // The section's own header or footer, made on first use; a section without one shows the
    // previous section's.
    Blocks header();
    Blocks footer();
    double text_width_cm() const;
    pugi::xml_node node() const { return node_; }

private:
    Blocks header_footer(bool header);
    Document* doc_;
    pugi::xml_node node_;
};

// One XML part of the package with its relationships.
struct Part {
    std::string name;          // "word/document.xml"
    std::string content_type;  // its media type
    std::string rel_type;      // relationship type from the document (empty for the document)
    pugi::xml_document xml;
    struct Rel {
        std::string id, type, target;
    };
    std::vector<Rel> rels;
    std::string add_rel(const std::string& type, const std::string& target);
};

class Document {
public:
    // A blank A4 document with the default styles ("Normal", "Table Grid").
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    Blocks body();
    // The last section (where the body grows) and all sections in order.
    Section section();
    std::vector<Section> sections();
    // Ends the current section here; what follows is a new section with the same page set-up,
    // starting on a new page, showing the previous headers and footers until it gets its own.
    Section add_section();

    // The style id of the paragraph style named `name`, created (based on "Normal", marked as
    // custom) when the document has none of that name. DocxError for an empty name.
    std::string paragraph_style(const std::string& name);
    // Sets character formatting on a style, replacing what was set before for those members.
    void set_style_font(const std::string& style_id, const RunFormat& format);
    // Default font and size of the document.
    void set_default_font(const std::string& font, double size_pt);

    // Writes the package; replaces `path` only once the whole package is written.
    void save(const std::filesystem::path& path) const;

    // The body's blocks (paragraphs and tables; the last section's properties are no block).
    std::size_t body_blocks() const;
    // A run of the body's blocks written as a document of its own, numbered as in the whole: a
    // long document laid out in pieces side by side reads, joined, as the whole does.
    struct Excerpt {
        std::size_t first_block = 0;  // [first_block, end_block) of the body
        std::size_t end_block = 0;
        int first_page_number = 1;  // the PAGE fields count from here
        int total_pages = 0;        // the NUMPAGES fields of headers and footers show this number
    };
    // The blocks after the excerpt's last section break take the whole's last section (its
    // headers and footers, inherited ones included); the pictures, styles and settings go with
    // every excerpt. DocxError for a range outside the body.
    void save_excerpt(const std::filesystem::path& path, const Excerpt& excerpt) const;

    // Internals used by the handles.
    Part& main_part();
    Part& styles_part();
    Part& new_part(const std::string& kind);  // "header" or "footer"
    Part* part_named(const std::string& name);
    // Registers a picture's bytes once per package and returns the media part's name.
    std::string add_media(const std::string& bytes, const std::string& extension);
    int next_drawing_id() { return ++drawing_id_; }

private:
    // Writes the package with the parts named in `replaced` written as the texts given there.
    void save_package(const std::filesystem::path& path, const std::map<std::string, std::string>& replaced) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int drawing_id_ = 0;
};

// Reads one entry of a zip package (for checking written documents). DocxError when missing.
std::string read_package_entry(const std::filesystem::path& package, const std::string& entry);
std::vector<std::string> package_entries(const std::filesystem::path& package);

}  // namespace q58::reports::docx
