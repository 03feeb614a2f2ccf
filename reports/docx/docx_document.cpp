/*
 * Builds a word-processing package in memory as pugixml trees (the main document, styles and
 * settings, plus headers and footers added on demand) and writes them as one zip archive with
 * libzip. The constructor parses three built-in XML texts and links styles and settings to the
 * main part; new_part and add_media grow the package, and the handle classes edit the trees
 * through main_part, styles_part and part_named. Section and add_section treat the body's last
 * child as the final section's properties. save_package writes content types, the package
 * relationship, each part with its rels and the media; save_excerpt builds trimmed texts and hands
 * them to save_package as replacements.
 */
#include "reports/docx/docx_document.hpp"

#include <zip.h>

#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>

#include "reports/docx/docx_xml.hpp"

namespace q58::reports::docx {

namespace {

constexpr const char* kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// A relationship type is this prefix plus a part's rel_type, e.g. ".../relationships/styles".
constexpr const char* kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// An empty body holding only the final section: an A4 page in twips (11906 × 16838) with margins
// of 1440 twips, which is 2.54 cm, on each side.
constexpr const char* kDocumentXml =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
    R"(<w:body><w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>)"
    R"(<w:cols w:space="708"/></w:sectPr></w:body></w:document>)";

// Run sizes are in half-points, so 22 gives an 11 pt default; "Table Grid" is based on
// "TableNormal" and adds single 4-eighth-point borders on every edge.
constexpr const char* kStylesXml =
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
    R"(<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/>)"
    R"(<w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
    R"(</w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">)"
    R"(<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
    R"(<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>)"
    R"(<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
    R"(<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
    R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>)"
    R"(<w:uiPriority w:val="59"/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr></w:style>)"
    R"(</w:styles>)";

// The default tab stop of 708 twips is about 1.25 cm.
constexpr const char* kSettingsXml =
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:defaultTabStop w:val="708"/><w:characterSpacingControl w:val="doNotCompress"/>)"
    R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" )"
    R"(w:val="15"/></w:compat></w:settings>)";

// A failed parse throws DocxError with the parser's description instead of leaving an empty tree.
void parse_into(pugi::xml_document& doc, const char* text) {
    const pugi::xml_parse_result r = doc.load_string(text);
    if (!r) throw DocxError(std::string("bad built-in XML: ") + r.description());
}

// Keeps only ASCII letters and digits: "Heading 1 (body)" gives "Heading1body"; a name with none
// of them gives an empty id, which the caller replaces.
std::string style_id_from(const std::string& name) {
    std::string id;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) id.push_back(c);
    return id;
}

}  // namespace

int cm_to_twips(double cm) { return static_cast<int>(std::lround(cm * kTwipsPerCm)); }
int pt_to_twips(double pt) { return static_cast<int>(std::lround(pt * 20.0)); }

// An existing relationship with the same type and target is reused, so repeated calls add nothing;
// a new one is numbered from the count, so the third becomes "rId3".
std::string Part::add_rel(const std::string& type, const std::string& target) {
    for (const Rel& r : rels)
        if (r.type == type && r.target == target) return r.id;
    rels.push_back({"rId" + std::to_string(rels.size() + 1), type, target});
    return rels.back().id;
}

// The parts are held through unique_ptr, so a Part reference handed out stays valid when the
// vector grows.
struct Document::Impl {
    std::vector<std::unique_ptr<Part>> parts;      // document, styles, settings, then headers and footers
    std::map<std::string, std::string> style_ids;  // paragraph style name -> id
    struct Media {
        std::string name, bytes;
    };
    std::vector<Media> media;
    // Picture hash to index into media; a multimap because different byte strings can share a
    // hash.
    std::unordered_multimap<std::size_t, std::size_t> media_by_hash;
    // Counters that number header and footer parts separately.
    int headers = 0, footers = 0;
};

Document::Document() : impl_(std::make_unique<Impl>()) {
    auto add = [&](const char* name, const char* type, const char* rel, const char* text) {
        auto p = std::make_unique<Part>();
        p->name = name;
        p->content_type = type;
        p->rel_type = rel;
        parse_into(p->xml, text);
        impl_->parts.push_back(std::move(p));
    };
    add("word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", "",
        kDocumentXml);
    add("word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml", "styles",
        kStylesXml);
    add("word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml", "settings",
        kSettingsXml);
    // Index 0 is the main part itself and is skipped; substr(5) drops "word/", as the main part's
    // targets resolve relative to its folder, so the target becomes "styles.xml".
    for (std::size_t i = 1; i < impl_->parts.size(); ++i) {
        const Part& p = *impl_->parts[i];
        main_part().add_rel(kRelBase + p.rel_type, p.name.substr(5));
    }
    // Seeding "Normal" makes paragraph_style return the built-in style for that name instead of
    // creating a second one.
    impl_->style_ids["Normal"] = "Normal";
}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

// These indices depend on the constructor's order: document first, styles second.
Part& Document::main_part() { return *impl_->parts[0]; }
Part& Document::styles_part() { return *impl_->parts[1]; }

// Any kind other than "header" is numbered as a footer and gets a w:ftr root; the second header
// becomes "word/header2.xml". The part starts with one empty paragraph.
Part& Document::new_part(const std::string& kind) {
    const bool header = kind == "header";
    const int n = header ? ++impl_->headers : ++impl_->footers;
    auto p = std::make_unique<Part>();
    p->name = "word/" + kind + std::to_string(n) + ".xml";
    p->content_type = "application/vnd.openxmlformats-officedocument.wordprocessingml." + kind + "+xml";
    p->rel_type = kind;
    const std::string root = header ? "w:hdr" : "w:ftr";
    const std::string text = "<" + root + " xmlns:w=\"" + kNsW + "\" xmlns:r=\"" + kNsR +
                             "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                             " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                             " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:p/></" +
                             root + ">";
    parse_into(p->xml, text.c_str());
    impl_->parts.push_back(std::move(p));
    return *impl_->parts.back();
}

// Linear search by full part name; nullptr when none matches.
Part* Document::part_named(const std::string& name) {
    for (auto& p : impl_->parts)
        if (p->name == name) return p.get();
    return nullptr;
}

// The hash narrows the search and the byte comparison settles it, so identical bytes always return
// the first name, even when a different extension is passed.
std::string Document::add_media(const std::string& bytes, const std::string& extension) {
    const std::size_t h = std::hash<std::string>{}(bytes);
    auto [lo, hi] = impl_->media_by_hash.equal_range(h);
    for (auto it = lo; it != hi; ++it)
        if (impl_->media[it->second].bytes == bytes) return impl_->media[it->second].name;
    // Numbered from the count of stored pictures: the first is "word/media/image1.png" for
    // extension "png".
    const std::string name = "word/media/image" + std::to_string(impl_->media.size() + 1) + "." + extension;
    impl_->media.push_back({name, bytes});
    impl_->media_by_hash.emplace(h, impl_->media.size() - 1);
    return name;
}

Blocks Document::body() { return Blocks(this, &main_part(), main_part().xml.child("w:document").child("w:body")); }

Section Document::section() { return Section(this, main_part().xml.child("w:document").child("w:body").last_child()); }

// Every section but the last keeps its properties in the pPr of the paragraph that ends it; those
// come in body order and the final one is added last.
std::vector<Section> Document::sections() {
    std::vector<Section> out;
    pugi::xml_node body = main_part().xml.child("w:document").child("w:body");
    for (pugi::xml_node p = body.child("w:p"); p; p = p.next_sibling("w:p"))
        if (pugi::xml_node s = p.child("w:pPr").child("w:sectPr")) out.emplace_back(this, s);
    out.push_back(section());
    return out;
}

Section Document::add_section() {
    pugi::xml_node body = main_part().xml.child("w:document").child("w:body");
    pugi::xml_node current = body.last_child();
    // The current section's properties move into a paragraph that ends it; the body keeps a copy
    // without header and footer references for the new section.
    pugi::xml_node copy = body.append_copy(current);
    // The next sibling is taken before removing, since a removed node cannot lead to the rest of
    // the list.
    for (pugi::xml_node c = copy.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (std::string_view(c.name()) == "w:headerReference" || std::string_view(c.name()) == "w:footerReference")
            copy.remove_child(c);
        c = next;
    }
    // The new paragraph goes before the old properties, which then move into its pPr, leaving the
    // copy as the body's last child.
    pugi::xml_node p = body.insert_child_before("w:p", current);
    xml::props(p, "w:pPr").append_move(current);
    Section s(this, copy);
    // The new section starts on a new page.
    s.new_page(true);
    return s;
}

std::string Document::paragraph_style(const std::string& name) {
    // Names already seen return their cached id, so one name always maps to one style.
    if (auto it = impl_->style_ids.find(name); it != impl_->style_ids.end()) return it->second;
    // The office suite drops a style without a name, and its paragraphs lose their font.
    if (name.empty()) throw DocxError("a paragraph style needs a name");
    pugi::xml_node styles = styles_part().xml.child("w:styles");
    auto id_taken = [&](const std::string& id) {
        return static_cast<bool>(styles.find_child_by_attribute("w:style", "w:styleId", id.c_str()));
    };
    std::string base = style_id_from(name);
    if (base.empty()) base = "Style";
    std::string id = base;
    // A taken id gets a number from 2 up: if "Heading1" exists, the next tried is "Heading12",
    // then "Heading13".
    for (int n = 2; id_taken(id); ++n) id = base + std::to_string(n);
    pugi::xml_node s = styles.append_child("w:style");
    xml::set(s, "w:type", "paragraph");
    xml::set(s, "w:customStyle", "1");
    xml::set(s, "w:styleId", id);
    xml::val(s, "w:name", xml::kStyle, name);
    xml::val(s, "w:basedOn", xml::kStyle, "Normal");
    xml::child(s, "w:qFormat", xml::kStyle);
    // Cached under the name, not the id, so later lookups by name find it.
    impl_->style_ids[name] = id;
    return id;
}

namespace detail {
void apply_run_format(pugi::xml_node rpr, const RunFormat& f);
}

// The style is found by its w:styleId attribute, so pass the id returned by paragraph_style, not
// the display name.
void Document::set_style_font(const std::string& style_id, const RunFormat& format) {
    pugi::xml_node s =
        styles_part().xml.child("w:styles").find_child_by_attribute("w:style", "w:styleId", style_id.c_str());
    if (!s) throw DocxError("no style " + style_id);
    detail::apply_run_format(xml::child(s, "w:rPr", xml::kStyle), format);
}

// Edits the docDefaults run properties of the built-in styles, which a run without its own font or
// size falls back to.
void Document::set_default_font(const std::string& font, double size_pt) {
    pugi::xml_node rpr =
        styles_part().xml.child("w:styles").child("w:docDefaults").child("w:rPrDefault").child("w:rPr");
    RunFormat f;
    f.font = font;
    f.size_pt = size_pt;
    detail::apply_run_format(rpr, f);
}

namespace {

// Pictures rely on the Default entries by extension, so only "png", "jpeg" and "gif" get a type;
// each XML part gets an Override with a leading slash.
std::string content_types(const std::vector<std::unique_ptr<Part>>& parts) {
    pugi::xml_document d;
    pugi::xml_node t = d.append_child("Types");
    xml::set(t, "xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    auto def = [&](const char* ext, const char* type) {
        pugi::xml_node n = t.append_child("Default");
        xml::set(n, "Extension", ext);
        xml::set(n, "ContentType", type);
    };
    def("rels", "application/vnd.openxmlformats-package.relationships+xml");
    def("xml", "application/xml");
    def("png", "image/png");
    def("jpeg", "image/jpeg");
    def("gif", "image/gif");
    for (const auto& p : parts) {
        pugi::xml_node n = t.append_child("Override");
        xml::set(n, "PartName", "/" + p->name);
        xml::set(n, "ContentType", p->content_type);
    }
    return xml::to_string(d);
}

std::string relationships(const std::vector<Part::Rel>& rels) {
    pugi::xml_document d;
    pugi::xml_node root = d.append_child("Relationships");
    xml::set(root, "xmlns", "http://schemas.openxmlformats.org/package/2006/relationships");
    for (const Part::Rel& r : rels) {
        pugi::xml_node n = root.append_child("Relationship");
        xml::set(n, "Id", r.id);
        xml::set(n, "Type", r.type);
        xml::set(n, "Target", r.target);
    }
    return xml::to_string(d);
}

// "word/document.xml" gives "word/_rels/document.xml.rels"; with no slash, npos + 1 wraps to 0 and
// "x.xml" gives "_rels/x.xml.rels".
std::string rels_name(const std::string& part) {
    const auto slash = part.rfind('/');
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// With no archive there is no error state to ask, so a fixed text is returned.
std::string zip_message(zip_t* za) { return za ? zip_error_strerror(zip_get_error(za)) : "cannot open"; }

}  // namespace

void Document::save(const std::filesystem::path& path) const { save_package(path, {}); }

void Document::save_package(const std::filesystem::path& path,
                            const std::map<std::string, std::string>& replaced) const {
    // Every buffer must outlive zip_close; a list keeps their addresses.
    std::list<std::string> buffers;
    int err = 0;
    // libzip writes the archive only at zip_close, so the file at `path` is replaced only when the
    // whole package is written.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        zip_error_t ze;
        // zip_open reports only an error code; it is turned into a message through a temporary
        // zip_error_t.
        zip_error_init_with_code(&ze, err);
        const std::string msg = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw DocxError("cannot write " + path.string() + ": " + msg);
    }
    auto add = [&](const std::string& name, std::string bytes, bool compress) {
        buffers.push_back(std::move(bytes));
        // A buffer source with no free flag borrows the bytes, which is why they stay in the list
        // until zip_close.
        zip_source_t* src = zip_source_buffer(za, buffers.back().data(), buffers.back().size(), 0);
        zip_int64_t idx = src ? zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // A source not taken by the archive has to be freed here; discarding the archive
            // leaves no half-written file.
            if (src) zip_source_free(src);
            const std::string msg = zip_message(za);
            zip_discard(za);
            throw DocxError("cannot write " + path.string() + ": " + msg);
        }
        // Pictures are compressed already; storing them saves time and no space is lost. The
        // parts get the fastest compression: a 361-plane report's 5 MB of XML 40 ms sooner, the
        // package 14 % larger.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? 1 : 0);
    };
    const auto& parts = impl_->parts;
    // The content types and the package relationship to word/document.xml come first, then each
    // part followed by its own rels.
    add("[Content_Types].xml", content_types(parts), true);
    add("_rels/.rels", relationships({{"rId1", std::string(kRelBase) + "officeDocument", "word/document.xml"}}), true);
    for (const auto& p : parts) {
        const auto r = replaced.find(p->name);
        // A replaced text is written instead of the part's tree; the tree itself is left as it is.
        add(p->name, r != replaced.end() ? r->second : xml::to_string(p->xml), true);
        // A part with no relationships gets no rels entry.
        if (!p->rels.empty()) add(rels_name(p->name), relationships(p->rels), true);
    }
    // Pictures are stored, not compressed.
    for (const auto& m : impl_->media) add(m.name, m.bytes, false);
    if (zip_close(za) != 0) {
        const std::string msg = zip_message(za);
        zip_discard(za);
        throw DocxError("cannot write " + path.string() + ": " + msg);
    }
}


// Counts only direct paragraphs and tables of the body; paragraphs inside tables and the final
// section's properties do not count.
std::size_t Document::body_blocks() const {
    std::size_t n = 0;
    for (pugi::xml_node c : impl_->parts[0]->xml.child("w:document").child("w:body").children()) {
        const std::string_view name = c.name();
        n += name == "w:p" || name == "w:tbl";
    }
    return n;
}

namespace {

// The children of a section's properties that come after its page number type, in their order.
bool follows_page_numbering(std::string_view name) {
    // Used to insert a page number type before the first of these, keeping the schema's child
    // order.
    for (const char* n : {"w:cols", "w:formProt", "w:vAlign", "w:noEndnote", "w:titlePg", "w:textDirection", "w:bidi",
                          "w:rtlGutter", "w:docGrid", "w:printerSettings", "w:sectPrChange"})
        if (name == n) return true;
    return false;
}

bool is_reference(std::string_view name) { return name == "w:headerReference" || name == "w:footerReference"; }

// The complex fields of `root` with the instruction `instruction` replaced by `text`: a run of a
// whole field (begin, instruction, separator, end), as Paragraph::add_field writes it, becomes a
// plain run. It takes the document's default font, in which the office suite shows a field's
// result, so that the number looks as the field did.
bool replace_field_runs(pugi::xml_node root, std::string_view instruction, const std::string& text) {
    bool replaced = false;
    std::vector<pugi::xml_node> runs;
    // The matching runs are gathered before the tree is changed.
    for (const pugi::xpath_node& n : root.select_nodes(".//w:r[w:instrText]")) runs.push_back(n.node());
    for (pugi::xml_node run : runs) {
        std::string_view instr = run.child("w:instrText").text().get();
        while (!instr.empty() && instr.front() == ' ') instr.remove_prefix(1);
        while (!instr.empty() && instr.back() == ' ') instr.remove_suffix(1);
        // Only an exact match after trimming spaces counts: " NUMPAGES " matches "NUMPAGES", while
        // "NUMPAGES \* MERGEFORMAT" does not.
        if (instr != instruction) continue;
        // The new run gets no run properties, so it takes the document's default font.
        pugi::xml_node plain = run.parent().insert_child_before("w:r", run);
        plain.append_child("w:t").text().set(text.c_str());
        run.parent().remove_child(run);
        replaced = true;
    }
    return replaced;
}

}  // namespace

void Document::save_excerpt(const std::filesystem::path& path, const Excerpt& e) const {
    const pugi::xml_node whole = impl_->parts[0]->xml.child("w:document");
    const pugi::xml_node body = whole.child("w:body");
    std::vector<pugi::xml_node> blocks;
    pugi::xml_node last_section;
    // Blocks are the direct paragraphs and tables; the direct w:sectPr is the final section's
    // properties.
    for (pugi::xml_node c : body.children()) {
        const std::string_view name = c.name();
        if (name == "w:p" || name == "w:tbl") blocks.push_back(c);
        if (name == "w:sectPr") last_section = c;
    }
    // For a body of 10 blocks, {3, 3} and {3, 11} both throw, as does a body with no final
    // section.
    if (e.first_block >= e.end_block || e.end_block > blocks.size() || !last_section)
        throw DocxError("no blocks " + std::to_string(e.first_block) + " to " + std::to_string(e.end_block) +
                        " in a body of " + std::to_string(blocks.size()));
    // The headers and footers in force in the last section: its own, or those of the sections
    // before it that it inherits.
    std::map<std::pair<std::string, std::string>, pugi::xml_node> in_force;
    // Keyed by element name and w:type, so a later section's reference of the same kind and type
    // replaces an earlier one and the final section's own win.
    const auto take = [&](pugi::xml_node section) {
        for (pugi::xml_node c : section.children())
            if (is_reference(c.name())) in_force[{c.name(), c.attribute("w:type").value()}] = c;
    };
    for (pugi::xml_node b : blocks)
        if (pugi::xml_node s = b.child("w:pPr").child("w:sectPr")) take(s);
    take(last_section);

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(whole.name());
    for (pugi::xml_attribute a : whole.attributes()) root.append_attribute(a.name()) = a.value();
    pugi::xml_node out = root.append_child("w:body");
    // Section breaks inside the range come along inside their paragraphs.
    for (std::size_t i = e.first_block; i < e.end_block; ++i) out.append_copy(blocks[i]);
    pugi::xml_node section = out.append_copy(last_section);
    for (pugi::xml_node c = section.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (is_reference(c.name())) section.remove_child(c);
        c = next;
    }
    // Prepending in reverse leaves the references at the start of the section in the map's key
    // order.
    for (auto it = in_force.rbegin(); it != in_force.rend(); ++it) section.prepend_copy(it->second);
    if (e.first_page_number != 1) {
        // On the excerpt's first section: its first page is the whole's page of that number.
        pugi::xml_node first = section;
        // The excerpt's first section is the first section break it copies, or the final section
        // when it copies none.
        for (pugi::xml_node b : out.children("w:p"))
            if (pugi::xml_node s = b.child("w:pPr").child("w:sectPr")) {
                first = s;
                break;
            }
        // An existing start is removed so the new one is the only one.
        first.remove_child("w:pgNumType");
        pugi::xml_node before;
        for (pugi::xml_node c : first.children())
            if (follows_page_numbering(c.name())) {
                before = c;
                break;
            }
        // Inserted before the first child that must follow it, or appended when there is none.
        pugi::xml_node numbering = before ? first.insert_child_before("w:pgNumType", before) : first.append_child("w:pgNumType");
        xml::set(numbering, "w:start", e.first_page_number);
    }
    // The main part is written as the excerpt; every other part is written from the whole
    // document.
    std::map<std::string, std::string> replaced{{impl_->parts[0]->name, xml::to_string(doc)}};
    for (const auto& p : impl_->parts) {
        const std::string_view root_name = p->xml.first_child().name();
        if (root_name != "w:hdr" && root_name != "w:ftr") continue;
        pugi::xml_document copy;
        // The edit goes on a copy so the document's own header and footer trees stay unchanged.
        copy.reset(p->xml);
        // Only headers and footers holding a NUMPAGES field are replaced; the others are written
        // as they are.
        if (replace_field_runs(copy.first_child(), "NUMPAGES", std::to_string(e.total_pages)))
            replaced[p->name] = xml::to_string(copy);
    }
    save_package(path, replaced);
}

// Lists entry names in archive index order, opening read-only and discarding the handle
// afterwards.
std::vector<std::string> package_entries(const std::filesystem::path& package) {
    int err = 0;
    zip_t* za = zip_open(package.c_str(), ZIP_RDONLY, &err);
    if (!za) throw DocxError("cannot open " + package.string());
    std::vector<std::string> out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) out.emplace_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
    zip_discard(za);
    return out;
}

// The entry's size comes from its stat and the whole entry is read at once; a missing entry, a
// failed open or a short read all end in the same DocxError.
std::string read_package_entry(const std::filesystem::path& package, const std::string& entry) {
    int err = 0;
    zip_t* za = zip_open(package.c_str(), ZIP_RDONLY, &err);
    if (!za) throw DocxError("cannot open " + package.string());
    zip_stat_t st;
    std::string out;
    bool ok = false;
    if (zip_stat(za, entry.c_str(), 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(za, entry.c_str(), 0)) {
            out.resize(st.size);
            ok = zip_fread(f, out.data(), st.size) == static_cast<zip_int64_t>(st.size);
            zip_fclose(f);
        }
    }
    zip_discard(za);
    if (!ok) throw DocxError("no entry " + entry + " in " + package.string());
    return out;
}

}  // namespace q58::reports::docx
