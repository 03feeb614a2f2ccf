#pragma once
// Helpers of the DOCX writer for the XML trees: the format's schema fixes the order of the
// children of most property elements, so a property is always put at its schema place whatever
// order the callers set them in.
#include <initializer_list>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace q58::reports::docx::xml {

using Order = std::initializer_list<const char*>;

// Child orders of the property elements the writer fills.
extern const Order kParagraphProps;  // w:pPr
extern const Order kRunProps;        // w:rPr
extern const Order kSectionProps;    // w:sectPr
extern const Order kTableProps;      // w:tblPr
extern const Order kCellProps;       // w:tcPr
extern const Order kStyle;           // w:style
extern const Order kBorders;         // w:pBdr, w:pgBorders, w:tcBorders

// The child `name` of `parent`, inserted at its schema place when missing. Children whose names
// the order does not list count as standing after every listed one.
pugi::xml_node child(pugi::xml_node parent, const char* name, Order order);
// The same for the first-child properties element (w:pPr of w:p, w:rPr of w:r, ...).
pugi::xml_node props(pugi::xml_node element, const char* name);

// Sets (or replaces) an attribute.
void set(pugi::xml_node node, const char* attribute, std::string_view value);
void set(pugi::xml_node node, const char* attribute, long long value);
// An on/off property: <w:b/> for on, <w:b w:val="0"/> for off.
void on_off(pugi::xml_node parent, const char* name, Order order, bool on);
// A single-valued property <name w:val="value"/>.
pugi::xml_node val(pugi::xml_node parent, const char* name, Order order, std::string_view value);

// Text with the characters XML 1.0 cannot hold removed (control characters other than tab and
// line ends, and broken UTF-8 sequences replaced by U+FFFD).
std::string clean_text(std::string_view text);

// Serialises with the declaration the packages use.
std::string to_string(const pugi::xml_document& doc);

}  // namespace q58::reports::docx::xml
