/*
 * Keeps the DOCX writer's property elements in schema order while callers add children in any
 * order. Each Order list gives a property element's child sequence, and rank turns a name into its
 * position in that list. child reuses an existing child or inserts a new one before the first
 * element that ranks later. on_off and val build on child, and set writes or overwrites
 * attributes. clean_text filters text before it enters a tree, and to_string writes the finished
 * tree with a fixed declaration.
 */
#include "reports/docx/docx_xml.hpp"

#include <cstdint>
#include <cstring>
#include <sstream>

namespace q58::reports::docx::xml {

// A name's position in this list is its rank for child. w:rPr, w:sectPr and w:pPrChange rank last,
// so they stay behind every formatting child of w:pPr.
const Order kParagraphProps = {"w:pStyle",
                               "w:keepNext",
                               "w:keepLines",
                               "w:pageBreakBefore",
                               "w:framePr",
                               "w:widowControl",
                               "w:numPr",
                               "w:suppressLineNumbers",
                               "w:pBdr",
                               "w:shd",
                               "w:tabs",
                               "w:suppressAutoHyphens",
                               "w:kinsoku",
                               "w:wordWrap",
                               "w:overflowPunct",
                               "w:topLinePunct",
                               "w:autoSpaceDE",
                               "w:autoSpaceDN",
                               "w:bidi",
                               "w:adjustRightInd",
                               "w:snapToGrid",
                               "w:spacing",
                               "w:ind",
                               "w:contextualSpacing",
                               "w:mirrorIndents",
                               "w:suppressOverlap",
                               "w:jc",
                               "w:textDirection",
                               "w:textAlignment",
                               "w:textboxTightWrap",
                               "w:outlineLvl",
                               "w:divId",
                               "w:cnfStyle",
                               "w:rPr",
                               "w:sectPr",
                               "w:pPrChange"};

// w:snapToGrid, w:spacing and w:shd also appear in the paragraph list at other positions, so the
// Order passed must match the actual parent element or a child lands out of place.
const Order kRunProps = {"w:rStyle",
                         "w:rFonts",
                         "w:b",
                         "w:bCs",
                         "w:i",
                         "w:iCs",
                         "w:caps",
                         "w:smallCaps",
                         "w:strike",
                         "w:dstrike",
                         "w:outline",
                         "w:shadow",
                         "w:emboss",
                         "w:imprint",
                         "w:noProof",
                         "w:snapToGrid",
                         "w:vanish",
                         "w:webHidden",
                         "w:color",
                         "w:spacing",
                         "w:w",
                         "w:kern",
                         "w:position",
                         "w:sz",
                         "w:szCs",
                         "w:highlight",
                         "w:u",
                         "w:effect",
                         "w:bdr",
                         "w:shd",
                         "w:fitText",
                         "w:vertAlign",
                         "w:rtl",
                         "w:cs",
                         "w:em",
                         "w:lang",
                         "w:eastAsianLayout",
                         "w:specVanish",
                         "w:oMath"};

const Order kSectionProps = {
    "w:headerReference", "w:footerReference", "w:footnotePr",      "w:endnotePr",   "w:type",          "w:pgSz",
    "w:pgMar",           "w:paperSrc",        "w:pgBorders",       "w:lnNumType",   "w:pgNumType",     "w:cols",
    "w:formProt",        "w:vAlign",          "w:noEndnote",       "w:titlePg",     "w:textDirection", "w:bidi",
    "w:rtlGutter",       "w:docGrid",         "w:printerSettings", "w:sectPrChange"};

const Order kTableProps = {
    "w:tblStyle",  "w:tblpPr",     "w:tblOverlap",     "w:bidiVisual", "w:tblStyleRowBandSize", "w:tblStyleColBandSize",
    "w:tblW",      "w:jc",         "w:tblCellSpacing", "w:tblInd",     "w:tblBorders",          "w:shd",
    "w:tblLayout", "w:tblCellMar", "w:tblLook",        "w:tblCaption", "w:tblDescription"};

const Order kCellProps = {"w:cnfStyle", "w:tcW",   "w:gridSpan",      "w:hMerge",    "w:vMerge", "w:tcBorders", "w:shd",
                          "w:noWrap",   "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};

// The style's metadata children rank before the nested property elements (w:pPr, w:rPr, w:tblPr,
// ...), which follow in the order listed.
const Order kStyle = {"w:name",          "w:aliases",
                      "w:basedOn",       "w:next",
                      "w:link",          "w:autoRedefine",
                      "w:hidden",        "w:uiPriority",
                      "w:semiHidden",    "w:unhideWhenUsed",
                      "w:qFormat",       "w:locked",
                      "w:personal",      "w:personalCompose",
                      "w:personalReply", "w:rsid",
                      "w:pPr",           "w:rPr",
                      "w:tblPr",         "w:trPr",
                      "w:tcPr",          "w:tblStylePr"};

// Shared by every border container, so one list serves w:pBdr, w:pgBorders and w:tcBorders.
const Order kBorders = {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV", "w:between", "w:bar"};

namespace {

// Compares with strcmp because the names pugixml returns are other pointers than the list's
// literals, so a pointer comparison would never match. The first match wins, e.g. rank(kBorders,
// "w:bottom") is 2 and an unknown name gets 8, the list's size.
int rank(Order order, const char* name) {
    int i = 0;
    for (const char* n : order) {
        if (std::strcmp(n, name) == 0) return i;
        ++i;
    }
    return i;  // unlisted: after every listed child
}

}  // namespace

// An existing child is returned where it stands, without being moved. A new child goes before the
// first element child of strictly higher rank, skipping text and other non-element nodes. Example
// with kRunProps under w:rPr holding w:b (2) and w:sz (23): adding w:color (18) inserts it before
// w:sz. An unlisted name ties with unlisted children and no listed child outranks it, so it is
// appended.
pugi::xml_node child(pugi::xml_node parent, const char* name, Order order) {
    if (pugi::xml_node found = parent.child(name)) return found;
    const int r = rank(order, name);
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && rank(order, c.name()) > r) return parent.insert_child_before(name, c);
    }
    return parent.append_child(name);
}

// Prepended because the properties element must be the first child of its element; an existing one
// is returned unchanged.
pugi::xml_node props(pugi::xml_node element, const char* name) {
    if (pugi::xml_node found = element.child(name)) return found;
    return element.prepend_child(name);
}

// An existing attribute keeps its place and only its value changes. The copy into std::string
// gives pugixml a NUL-terminated string, which a string_view need not be.
void set(pugi::xml_node node, const char* attribute, std::string_view value) {
    pugi::xml_attribute a = node.attribute(attribute);
    if (!a) a = node.append_attribute(attribute);
    a.set_value(std::string(value).c_str());
}

// Written in decimal through std::to_string, e.g. -720 becomes "-720".
void set(pugi::xml_node node, const char* attribute, long long value) { set(node, attribute, std::to_string(value)); }

// w:val is removed first, so switching an element from off to on leaves the bare element rather
// than a stale "0".
void on_off(pugi::xml_node parent, const char* name, Order order, bool on) {
    pugi::xml_node n = child(parent, name, order);
    n.remove_attribute("w:val");
    if (!on) set(n, "w:val", "0");
}

// The node is returned so callers can add further attributes to it.
pugi::xml_node val(pugi::xml_node parent, const char* name, Order order, std::string_view value) {
    pugi::xml_node n = child(parent, name, order);
    set(n, "w:val", value);
    return n;
}

// Control bytes below 0x20 other than tab and LF are dropped without replacement, so a CR
// disappears. Bytes of 0x80 and above start a multi-byte sequence that is either copied whole or
// replaced.
std::string clean_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n') out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Length and validity of a UTF-8 sequence.
        int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // A sequence cut off by the end of the text is invalid. Bytes 0x80–0xC1 get length 0 and
        // are always rejected as lead bytes.
        bool ok = len > 0 && i + len <= text.size();
        // Every continuation byte must have the form 10xxxxxx.
        for (int k = 1; ok && k < len; ++k) ok = (static_cast<std::uint8_t>(text[i + k]) & 0xC0) == 0x80;
        if (ok && len == 3) {
            const auto c1 = static_cast<std::uint8_t>(text[i + 1]);
            // An E0 lead needs a second byte of at least A0 to rule out overlong forms. ED with A0
            // or more would encode a surrogate (U+D800–U+DFFF).
            ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);  // overlong, surrogates
            // U+FFFE and U+FFFF are not characters of XML.
            ok = ok && !(c == 0xEF && c1 == 0xBF && static_cast<std::uint8_t>(text[i + 2]) >= 0xBE);
        }
        // F0 below 90 would be overlong, and F4 with 90 or more would lie above U+10FFFF.
        if (ok && len == 4) {
            const auto c1 = static_cast<std::uint8_t>(text[i + 1]);
            ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        // On failure only the lead byte is consumed and replaced by U+FFFD, so the following bytes
        // are examined again. Example: C3 followed by '(' gives EF BF BD and then '('.
        if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

// The declaration is written by hand and pugixml's own is suppressed. format_raw adds no
// indentation or line breaks, so no whitespace enters the text content.
std::string to_string(const pugi::xml_document& doc) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace q58::reports::docx::xml
