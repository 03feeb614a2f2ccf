// Paragraphs, runs, pictures, tables and sections of the DOCX writer.
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "reports/docx/docx_document.hpp"
#include "reports/docx/docx_xml.hpp"
#include "reports/docx/opaque_png.hpp"
#include "reports/docx/picture_info.hpp"

namespace q58::reports::docx {

namespace detail {

// Only the fields that are set are written. A format with none of them leaves the run's properties
// as they were, so a style's values still show through.
void apply_run_format(pugi::xml_node rpr, const RunFormat& f) {
    using xml::kRunProps;
    if (f.font) {
        // All four font slots get the same name, so the font holds whichever script class a
        // character falls into.
        pugi::xml_node fonts = xml::child(rpr, "w:rFonts", kRunProps);
        for (const char* a : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) xml::set(fonts, a, *f.font);
    }
    if (f.bold) xml::on_off(rpr, "w:b", kRunProps, *f.bold);
    if (f.italic) xml::on_off(rpr, "w:i", kRunProps, *f.italic);
    if (f.color) xml::val(rpr, "w:color", kRunProps, *f.color);
    if (f.size_pt) {
        // Run sizes are counted in half-points, rounded with halves away from zero: 10.5 pt gives
        // 21 and 10.25 pt gives 21 as well.
        const std::string half_points = std::to_string(std::lround(*f.size_pt * 2));
        xml::val(rpr, "w:sz", kRunProps, half_points);
        // The complex-script size is set to the same value, so right-to-left or complex text is
        // not left at another size.
        xml::val(rpr, "w:szCs", kRunProps, half_points);
    }
    // A false underline is written as "none" rather than left out, so it can switch off an
    // underline that a style would add.
    if (f.underline) xml::val(rpr, "w:u", kRunProps, *f.underline ? "single" : "none");
}

}  // namespace detail

namespace {

// Justified text is called "both" in the markup. Left alignment, and any value outside the enum,
// give "left".
const char* align_text(Align a) {
    switch (a) {
        case Align::center:
            return "center";
        case Align::right:
            return "right";
        case Align::justify:
            return "both";
        case Align::left:
            break;
    }
    return "left";
}

const char* side_name(Side s) {
    switch (s) {
        case Side::top:
            return "w:top";
        case Side::left:
            return "w:left";
        case Side::bottom:
            return "w:bottom";
        case Side::right:
            return "w:right";
    }
    // This is reached only by a value outside the four sides, which is then treated as the top.
    return "w:top";
}

// The element for the side is taken through xml::child with the border order. The style, size,
// space and colour are copied from the Border exactly as given, with no checking or conversion.
void write_border(pugi::xml_node parent, Side side, const Border& b) {
    pugi::xml_node n = xml::child(parent, side_name(side), xml::kBorders);
    xml::set(n, "w:val", b.style);
    xml::set(n, "w:sz", b.size);
    xml::set(n, "w:space", b.space);
    xml::set(n, "w:color", b.color);
}

// Reads the whole file in binary mode. Both a file that cannot be opened and a stream that fails
// while reading give DocxError, while an empty file gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DocxError("cannot read the picture " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw DocxError("cannot read the picture " + path.string());
    return s.str();
}

// Always appends at the end, with no ordering by schema. The drawing tree below is built element
// by element in the order the reader expects, so appending is enough.
pugi::xml_node add(pugi::xml_node parent, const char* name,
                   std::initializer_list<std::pair<const char*, std::string>> attributes = {}) {
    pugi::xml_node n = parent.append_child(name);
    for (const auto& [k, v] : attributes) xml::set(n, k, v);
    return n;
}

// Appends the inline drawing of a picture of cx × cy EMU bound by relationship `rel`.
void inline_picture(pugi::xml_node run, long long cx, long long cy, int id, const std::string& name,
                    const std::string& rel) {
    // The extent and the shape's a:ext carry the same size, so the frame and the picture agree.
    // The docPr id is the one the caller took from the document's counter.
    const std::string w = std::to_string(cx), h = std::to_string(cy);
    pugi::xml_node in =
        add(add(run, "w:drawing"), "wp:inline", {{"distT", "0"}, {"distB", "0"}, {"distL", "0"}, {"distR", "0"}});
    add(in, "wp:extent", {{"cx", w}, {"cy", h}});
    add(in, "wp:effectExtent", {{"l", "0"}, {"t", "0"}, {"r", "0"}, {"b", "0"}});
    add(in, "wp:docPr", {{"id", std::to_string(id)}, {"name", "Picture " + std::to_string(id)}});
    // noChangeAspect asks the reader to keep the proportions when the picture is resized in the
    // office suite.
    add(add(in, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks", {{"noChangeAspect", "1"}});
    pugi::xml_node data = add(add(in, "a:graphic"), "a:graphicData",
                              {{"uri", "http://schemas.openxmlformats.org/drawingml/2006/picture"}});
    pugi::xml_node pic = add(data, "pic:pic");
    pugi::xml_node nv = add(pic, "pic:nvPicPr");
    add(nv, "pic:cNvPr", {{"id", "0"}, {"name", name}});
    add(nv, "pic:cNvPicPr");
    pugi::xml_node fill = add(pic, "pic:blipFill");
    add(fill, "a:blip", {{"r:embed", rel}});
    add(add(fill, "a:stretch"), "a:fillRect");
    pugi::xml_node sp = add(pic, "pic:spPr");
    pugi::xml_node xfrm = add(sp, "a:xfrm");
    add(xfrm, "a:off", {{"x", "0"}, {"y", "0"}});
    add(xfrm, "a:ext", {{"cx", w}, {"cy", h}});
    add(add(sp, "a:prstGeom", {{"prst", "rect"}}), "a:avLst");
}

// A text whose blanks a reader may drop without xml:space="preserve": blanks at either end, a run
// of them, or a tab.
bool needs_preserve(const std::string& text) {
    // Precondition: the text is not empty, since its first and last characters are read. add_text
    // calls this only for non-empty pieces.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return blank(text.front()) || blank(text.back()) || text.find("  ") != std::string::npos ||
           text.find('\t') != std::string::npos;
}

int span_of(pugi::xml_node tc) {
    // A cell without gridSpan spans 1 column, and a zero or negative span is also counted as 1.
    const int s = tc.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1);
    return s > 0 ? s : 1;
}

}  // namespace

// ---- Paragraph

pugi::xml_node Paragraph::new_run(const RunFormat& format) {
    pugi::xml_node r = node_.append_child("w:r");
    // A w:rPr is created only when some field is set, so a plain run carries no empty properties
    // element.
    if (format.font || format.size_pt || format.bold || format.italic || format.underline || format.color)
        detail::apply_run_format(r.append_child("w:rPr"), format);
    return r;
}

Paragraph& Paragraph::add_text(std::string_view text, const RunFormat& format) {
    pugi::xml_node r = new_run(format);
    const std::string clean = xml::clean_text(text);
    // Each newline becomes a w:br inside the same run, and empty pieces write no w:t. So "a\n\nb"
    // gives a, br, br, b, and a trailing "\n" ends the run with a break.
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = clean.find('\n', start);
        const std::string piece = clean.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!piece.empty()) {
            pugi::xml_node t = r.append_child("w:t");
            // Only where blanks would be lost: the attribute on each of the many short pieces of
            // a long table costs the office suite's reading time.
            if (needs_preserve(piece)) xml::set(t, "xml:space", "preserve");
            t.text().set(piece.c_str());
        }
        if (nl == std::string::npos) break;
        r.append_child("w:br");
        start = nl + 1;
    }
    return *this;
}

Paragraph& Paragraph::add_picture(const std::filesystem::path& path, std::optional<double> width_cm,
                                  std::optional<double> height_cm, std::optional<double> max_width_cm, bool on_white) {
    // picture_info reads the format and size from the bytes. A file it cannot recognise gives
    // DocxError instead of an empty drawing.
    std::string bytes = read_file(path);
    const std::optional<PictureInfo> info = picture_info(bytes);
    if (!info) throw DocxError("not a picture: " + path.string());
    // The same pixels: the size stays the one worked out from the file's own header.
    if (on_white && info->extension == "png")
        if (std::optional<std::string> opaque = png_on_white(bytes)) bytes = std::move(*opaque);
    // The natural size comes from pixels over dots per inch: 1200 px at 300 dpi is 4 inches wide.
    double cx = info->width_px / info->dpi_x * kEmuPerInch;
    double cy = info->height_px / info->dpi_y * kEmuPerInch;
    // With both sizes given the picture is stretched to them and its proportions are not kept.
    // With one size given, the other is scaled to keep the proportions: a natural 10 × 5 cm
    // picture with width 8 becomes 8 × 4.
    if (width_cm && height_cm) {
        cx = *width_cm * kEmuPerCm;
        cy = *height_cm * kEmuPerCm;
    } else if (width_cm) {
        cy = cy * (*width_cm * kEmuPerCm) / cx;
        cx = *width_cm * kEmuPerCm;
    } else if (height_cm) {
        cx = cx * (*height_cm * kEmuPerCm) / cy;
        cy = *height_cm * kEmuPerCm;
    }
    // The cap comes after the requested size and only ever shrinks the picture, keeping its
    // proportions: 20 × 10 cm with a 16 cm cap gives 16 × 8.
    if (max_width_cm && cx > *max_width_cm * kEmuPerCm) {
        cy = cy * (*max_width_cm * kEmuPerCm) / cx;
        cx = *max_width_cm * kEmuPerCm;
    }
    const std::string media = doc_->add_media(bytes, info->extension);
    // Relationship targets are relative to the part's folder ("word/").
    const std::string rel =
        part_->add_rel("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", media.substr(5));
    const int id = doc_->next_drawing_id();
    // The picture sits in a run of its own without formatting. The file's name becomes the
    // picture's name inside the package.
    inline_picture(new_run({}), std::llround(cx), std::llround(cy), id, path.filename().string(), rel);
    return *this;
}

// The whole field is one run: begin, the instruction, separate and end. No result text is stored
// between separate and end, so what shows depends on the reader working out the field.
Paragraph& Paragraph::add_field(std::string_view instruction, const RunFormat& format) {
    pugi::xml_node r = new_run(format);
    xml::set(r.append_child("w:fldChar"), "w:fldCharType", "begin");
    pugi::xml_node instr = r.append_child("w:instrText");
    // Blanks around the instruction are kept as they are.
    xml::set(instr, "xml:space", "preserve");
    instr.text().set(xml::clean_text(instruction).c_str());
    xml::set(r.append_child("w:fldChar"), "w:fldCharType", "separate");
    xml::set(r.append_child("w:fldChar"), "w:fldCharType", "end");
    return *this;
}

Paragraph& Paragraph::add_page_break() {
    // The break is a run holding a page-type w:br, which stays inside the current paragraph.
    xml::set(new_run({}).append_child("w:br"), "w:type", "page");
    return *this;
}

Paragraph& Paragraph::format(const ParagraphFormat& f) {
    using xml::kParagraphProps;
    // Each optional is applied only when it is set, so a partial format changes only those
    // properties and keeps the rest of the paragraph's settings.
    pugi::xml_node ppr = xml::props(node_, "w:pPr");
    if (f.keep_next) xml::on_off(ppr, "w:keepNext", kParagraphProps, *f.keep_next);
    if (f.keep_lines) xml::on_off(ppr, "w:keepLines", kParagraphProps, *f.keep_lines);
    if (f.page_break_before) xml::on_off(ppr, "w:pageBreakBefore", kParagraphProps, *f.page_break_before);
    if (f.widow_control) xml::on_off(ppr, "w:widowControl", kParagraphProps, *f.widow_control);
    if (f.space_before_pt || f.space_after_pt || f.line_exact_pt) {
        pugi::xml_node sp = xml::child(ppr, "w:spacing", kParagraphProps);
        if (f.space_before_pt) xml::set(sp, "w:before", pt_to_twips(*f.space_before_pt));
        if (f.space_after_pt) xml::set(sp, "w:after", pt_to_twips(*f.space_after_pt));
        // An exact line height fixes each line's height whatever the size of its text, so a larger
        // run can be clipped.
        if (f.line_exact_pt) {
            xml::set(sp, "w:line", pt_to_twips(*f.line_exact_pt));
            xml::set(sp, "w:lineRule", "exact");
        }
    }
    if (f.zero_indent) {
        pugi::xml_node ind = xml::child(ppr, "w:ind", kParagraphProps);
        xml::set(ind, "w:left", 0);
        xml::set(ind, "w:right", 0);
        xml::set(ind, "w:firstLine", 0);
    }
    if (f.align) xml::val(ppr, "w:jc", kParagraphProps, align_text(*f.align));
    return *this;
}

// Both shortcuts go through format with every other field empty, so they touch only alignment or
// spacing.
Paragraph& Paragraph::align(Align a) { return format({.align = a}); }

Paragraph& Paragraph::spacing(double before_pt, double after_pt) {
    return format({.space_before_pt = before_pt, .space_after_pt = after_pt});
}

Paragraph& Paragraph::style(const std::string& style_id) {
    // This takes a style id, which is written into w:pStyle unchanged.
    xml::val(xml::props(node_, "w:pPr"), "w:pStyle", xml::kParagraphProps, style_id);
    return *this;
}

Paragraph& Paragraph::border(Side side, const Border& b) {
    write_border(xml::child(xml::props(node_, "w:pPr"), "w:pBdr", xml::kParagraphProps), side, b);
    return *this;
}

// ---- Blocks

pugi::xml_node Blocks::insert_block(const char* name) {
    // In the body the last section's properties stay the last child.
    if (std::string_view(node_.name()) == "w:body") {
        // The body's section properties must stay its last child, so new blocks go in front of
        // them. A header or footer has none and appends.
        pugi::xml_node last = node_.last_child();
        if (last && std::string_view(last.name()) == "w:sectPr") return node_.insert_child_before(name, last);
    }
    return node_.append_child(name);
}

Paragraph Blocks::add_paragraph(std::string_view text, const RunFormat& format) {
    Paragraph p(doc_, part_, insert_block("w:p"));
    // An empty text gives a paragraph with no run.
    if (!text.empty()) p.add_text(text, format);
    return p;
}

std::vector<Paragraph> Blocks::paragraphs() const {
    std::vector<Paragraph> out;
    // Only direct w:p children are listed: paragraphs inside table cells are not.
    for (pugi::xml_node p = node_.child("w:p"); p; p = p.next_sibling("w:p")) out.emplace_back(doc_, part_, p);
    return out;
}

Table Blocks::add_table(int rows, int cols, std::optional<double> width_cm) {
    // Rows or columns below 1 are refused before anything is inserted.
    if (rows < 1 || cols < 1) throw DocxError("a table needs at least one row and one column");
    const double width = width_cm ? *width_cm : doc_->section().text_width_cm();
    // The width is split into equal columns: 16 cm over 4 columns gives 4 cm each, turned into
    // twips once and used for both the grid and every cell.
    const int col_w = cm_to_twips(width / cols);
    pugi::xml_node tbl = insert_block("w:tbl");
    pugi::xml_node pr = tbl.append_child("w:tblPr");
    pugi::xml_node tw = xml::child(pr, "w:tblW", xml::kTableProps);
    // An automatic table width lets the grid and cell widths decide the table's size.
    xml::set(tw, "w:w", 0);
    xml::set(tw, "w:type", "auto");
    pugi::xml_node look = xml::child(pr, "w:tblLook", xml::kTableProps);
    for (const auto& [k, v] : {std::pair{"w:val", "04A0"},
                               {"w:firstRow", "1"},
                               {"w:lastRow", "0"},
                               {"w:firstColumn", "1"},
                               {"w:lastColumn", "0"},
                               {"w:noHBand", "0"},
                               {"w:noVBand", "1"}})
        xml::set(look, k, v);
    pugi::xml_node grid = tbl.append_child("w:tblGrid");
    for (int c = 0; c < cols; ++c) xml::set(grid.append_child("w:gridCol"), "w:w", col_w);
    for (int r = 0; r < rows; ++r) {
        pugi::xml_node tr = tbl.append_child("w:tr");
        for (int c = 0; c < cols; ++c) {
            pugi::xml_node tc = tr.append_child("w:tc");
            pugi::xml_node w = xml::child(tc.append_child("w:tcPr"), "w:tcW", xml::kCellProps);
            xml::set(w, "w:w", col_w);
            xml::set(w, "w:type", "dxa");
            // Each new cell gets one empty paragraph, since a cell must hold at least one block.
            tc.append_child("w:p");
        }
    }
    return Table(doc_, part_, tbl);
}

// ---- Cell

Paragraph Cell::paragraph() const {
    pugi::xml_node cell = node_;
    // This gives the cell's first paragraph, creating one only if the cell has none. So set_text
    // called twice adds its runs to the same paragraph.
    pugi::xml_node p = cell.child("w:p");
    if (!p) p = cell.append_child("w:p");
    return Paragraph(doc_, part_, p);
}

Cell& Cell::set_text(std::string_view text, const RunFormat& format) {
    paragraph().add_text(text, format);
    return *this;
}

Cell& Cell::shade(const std::string& fill) {
    // A "clear" pattern with an automatic colour makes the fill show as a plain background. The
    // fill value is written as given.
    pugi::xml_node shd = xml::child(xml::props(node_, "w:tcPr"), "w:shd", xml::kCellProps);
    xml::set(shd, "w:val", "clear");
    xml::set(shd, "w:color", "auto");
    xml::set(shd, "w:fill", fill);
    return *this;
}

Cell& Cell::valign(VAlign v) {
    // Any value other than center or bottom gives top.
    const char* t = v == VAlign::center ? "center" : v == VAlign::bottom ? "bottom" : "top";
    xml::val(xml::props(node_, "w:tcPr"), "w:vAlign", xml::kCellProps, t);
    return *this;
}

Cell& Cell::border(Side side, const Border& b) {
    write_border(xml::child(xml::props(node_, "w:tcPr"), "w:tcBorders", xml::kCellProps), side, b);
    return *this;
}

Cell& Cell::width(double cm) {
    // Only this cell's width changes: the grid and the other cells in the column keep theirs.
    pugi::xml_node w = xml::child(xml::props(node_, "w:tcPr"), "w:tcW", xml::kCellProps);
    xml::set(w, "w:w", cm_to_twips(cm));
    xml::set(w, "w:type", "dxa");
    return *this;
}

// ---- Table

pugi::xml_node Table::row_node(int row) const {
    // Rows are found by walking from the first one. A negative or too large index gives DocxError.
    int i = 0;
    for (pugi::xml_node tr = node_.child("w:tr"); tr; tr = tr.next_sibling("w:tr"), ++i)
        if (i == row) return tr;
    throw DocxError("no table row " + std::to_string(row));
}

int Table::rows() const {
    int n = 0;
    for (pugi::xml_node tr = node_.child("w:tr"); tr; tr = tr.next_sibling("w:tr")) ++n;
    return n;
}

int Table::cols() const {
    int n = 0;
    // This counts grid columns, not cells: merged cells do not lower the count.
    for (pugi::xml_node g = node_.child("w:tblGrid").child("w:gridCol"); g; g = g.next_sibling("w:gridCol")) ++n;
    return n;
}

Cell Table::cell(int row, int col) const {
    int at = 0;
    // Columns are grid positions, and a merged cell answers for each column it spans. In a row
    // with spans 2, 1, 1, columns 0 and 1 give the first cell, 2 the second, 3 the third, and 4
    // throws.
    for (pugi::xml_node tc = row_node(row).child("w:tc"); tc; tc = tc.next_sibling("w:tc")) {
        const int span = span_of(tc);
        if (col >= at && col < at + span) return Cell(doc_, part_, tc);
        at += span;
    }
    throw DocxError("no table cell " + std::to_string(row) + ", " + std::to_string(col));
}

Table& Table::merge(int row, int first, int last) {
    // A range whose last column is not after the first changes nothing.
    if (last <= first) return *this;
    pugi::xml_node keep = cell(row, first).node();
    const pugi::xml_node end = cell(row, last).node();
    int span = span_of(keep);
    long long width = keep.child("w:tcPr").child("w:tcW").attribute("w:w").as_llong();
    // The cells after the kept one, up to and including the end cell, are removed, and their
    // content is dropped rather than moved. Their spans and widths are added to the kept cell:
    // merging columns 1 to 3 of a row with equal 2268-twip cells gives gridSpan 3 and width 6804.
    for (pugi::xml_node tc = keep.next_sibling("w:tc"); tc;) {
        pugi::xml_node next = tc.next_sibling("w:tc");
        const bool stop = tc == end;
        span += span_of(tc);
        width += tc.child("w:tcPr").child("w:tcW").attribute("w:w").as_llong();
        keep.parent().remove_child(tc);
        if (stop) break;
        tc = next;
    }
    pugi::xml_node pr = xml::props(keep, "w:tcPr");
    xml::val(pr, "w:gridSpan", xml::kCellProps, std::to_string(span));
    xml::set(xml::child(pr, "w:tcW", xml::kCellProps), "w:w", width);
    return *this;
}

Table& Table::style(const std::string& style_id) {
    xml::val(node_.child("w:tblPr"), "w:tblStyle", xml::kTableProps, style_id);
    return *this;
}

Table& Table::align(Align a) {
    xml::val(node_.child("w:tblPr"), "w:jc", xml::kTableProps, align_text(a));
    return *this;
}

Table& Table::autofit(bool on) {
    // Fixed layout keeps the given widths, while autofit lets the reader resize columns to their
    // content.
    xml::set(xml::child(node_.child("w:tblPr"), "w:tblLayout", xml::kTableProps), "w:type", on ? "autofit" : "fixed");
    return *this;
}

Table& Table::column_widths(const std::vector<double>& cm) {
    int c = 0;
    std::vector<int> tw;
    // Only as many grid columns as widths given are changed, and columns past the list keep their
    // old grid width.
    for (double w : cm) tw.push_back(cm_to_twips(w));
    for (pugi::xml_node g = node_.child("w:tblGrid").child("w:gridCol"); g && c < static_cast<int>(tw.size());
         g = g.next_sibling("w:gridCol"), ++c)
        xml::set(g, "w:w", tw[c]);
    for (pugi::xml_node tr = node_.child("w:tr"); tr; tr = tr.next_sibling("w:tr")) {
        int at = 0;
        for (pugi::xml_node tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) {
            long long w = 0;
            const int span = span_of(tc);
            // Each cell gets the sum of the widths of the columns its span covers. With {3, 5} a
            // cell spanning both gets the twips of 3 cm plus those of 5 cm, and columns past the
            // list add 0.
            for (int k = at; k < at + span && k < static_cast<int>(tw.size()); ++k) w += tw[k];
            at += span;
            pugi::xml_node tcw = xml::child(xml::props(tc, "w:tcPr"), "w:tcW", xml::kCellProps);
            xml::set(tcw, "w:w", w);
            xml::set(tcw, "w:type", "dxa");
        }
    }
    return *this;
}

Table& Table::row_height(int row, double cm, HeightRule rule) {
    pugi::xml_node tr = row_node(row);
    pugi::xml_node pr = tr.child("w:trPr");
    // The row properties are prepended because they come before the row's cells in the markup.
    if (!pr) pr = tr.prepend_child("w:trPr");
    pugi::xml_node h = pr.child("w:trHeight");
    if (!h) h = pr.append_child("w:trHeight");
    xml::set(h, "w:val", cm_to_twips(cm));
    // Any rule other than exact is written as "atLeast", which lets the row grow past the height.
    xml::set(h, "w:hRule", rule == HeightRule::exact ? "exact" : "atLeast");
    return *this;
}

Table& Table::repeat_header(int rows) {
    // Rows beyond the table are ignored. A row already marked is not marked twice, so repeated
    // calls leave one w:tblHeader per row.
    for (int row = 0; row < rows && row < this->rows(); ++row) {
        pugi::xml_node tr = row_node(row);
        pugi::xml_node pr = tr.child("w:trPr");
        if (!pr) pr = tr.prepend_child("w:trPr");
        if (!pr.child("w:tblHeader")) pr.append_child("w:tblHeader");
    }
    return *this;
}

// ---- Section

Section& Section::page_size(double width_cm, double height_cm) {
    pugi::xml_node sz = xml::child(node_, "w:pgSz", xml::kSectionProps);
    xml::set(sz, "w:w", cm_to_twips(width_cm));
    xml::set(sz, "w:h", cm_to_twips(height_cm));
    // A page wider than it is tall is marked landscape. A later portrait size does not clear that
    // mark.
    if (width_cm > height_cm) xml::set(sz, "w:orient", "landscape");
    return *this;
}

Section& Section::margins(double top_cm, double bottom_cm, double left_cm, double right_cm, double header_cm,
                          double footer_cm) {
    pugi::xml_node m = xml::child(node_, "w:pgMar", xml::kSectionProps);
    xml::set(m, "w:top", cm_to_twips(top_cm));
    xml::set(m, "w:right", cm_to_twips(right_cm));
    xml::set(m, "w:bottom", cm_to_twips(bottom_cm));
    xml::set(m, "w:left", cm_to_twips(left_cm));
    xml::set(m, "w:header", cm_to_twips(header_cm));
    xml::set(m, "w:footer", cm_to_twips(footer_cm));
    // The gutter is always set to 0, so the left margin alone decides the binding side.
    xml::set(m, "w:gutter", 0);
    return *this;
}

Section& Section::page_border(const Border& b, int space_pt) {
    pugi::xml_node pb = xml::child(node_, "w:pgBorders", xml::kSectionProps);
    xml::set(pb, "w:offsetFrom", "page");
    // The same border is drawn on all four sides, with its space replaced by space_pt and measured
    // from the page edge.
    Border with_space = b;
    with_space.space = space_pt;
    for (Side s : {Side::top, Side::left, Side::bottom, Side::right}) write_border(pb, s, with_space);
    return *this;
}

Section& Section::new_page(bool on) {
    // "nextPage" starts the section on a new page, while "continuous" runs it on from the previous
    // one.
    xml::val(node_, "w:type", xml::kSectionProps, on ? "nextPage" : "continuous");
    return *this;
}

Blocks Section::header_footer(bool header) {
    const char* ref_name = header ? "w:headerReference" : "w:footerReference";
    const char* root = header ? "w:hdr" : "w:ftr";
    Part& main = doc_->main_part();
    // Only the default reference is followed. Its id is looked up in the main part's
    // relationships, and the target gets "word/" put back to find the part. Calling header() twice
    // therefore edits the same part.
    for (pugi::xml_node r = node_.child(ref_name); r; r = r.next_sibling(ref_name)) {
        if (std::string_view(r.attribute("w:type").as_string()) != "default") continue;
        const std::string id = r.attribute("r:id").as_string();
        for (const Part::Rel& rel : main.rels)
            if (rel.id == id)
                if (Part* p = doc_->part_named("word/" + rel.target)) return Blocks(doc_, p, p->xml.child(root));
    }
    const std::string kind = header ? "header" : "footer";
    // With no default reference, a new part is made. Its relationship target leaves out "word/",
    // and its reference is added to the section.
    Part& p = doc_->new_part(kind);
    const std::string id =
        main.add_rel("http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + kind, p.name.substr(5));
    pugi::xml_node ref = xml::child(node_, ref_name, xml::kSectionProps);
    xml::set(ref, "w:type", "default");
    xml::set(ref, "r:id", id);
    return Blocks(doc_, &p, p.xml.child(root));
}

Blocks Section::header() { return header_footer(true); }
Blocks Section::footer() { return header_footer(false); }

double Section::text_width_cm() const {
    // Missing page size or margins fall back to 11906 and 1440 twips. With neither element
    // present, the width comes from 11906 − 1440 − 1440 = 9026 twips.
    const double page = node_.child("w:pgSz").attribute("w:w").as_double(11906);
    pugi::xml_node m = node_.child("w:pgMar");
    const double left = m.attribute("w:left").as_double(1440), right = m.attribute("w:right").as_double(1440);
    return (page - left - right) / kTwipsPerCm;
}

}  // namespace q58::reports::docx
