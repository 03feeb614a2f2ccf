#pragma once
// Reading written DOCX packages back in tests: one part as an XML tree, queried with XPath
// (pugixml matches the prefixed names of the parts literally, "//w:p").
#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "reports/docx/docx_document.hpp"

namespace q58::test {

inline pugi::xml_document docx_part(const std::filesystem::path& docx, const std::string& part) {
    pugi::xml_document d;
    const std::string text = reports::docx::read_package_entry(docx, part);
    EXPECT_TRUE(d.load_string(text.c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) << part;
    return d;
}

// The texts of the nodes an XPath selects (element: its w:t descendants with line breaks as "\n";
// attribute or text node: its value).
inline std::vector<std::string> xpath_texts(const pugi::xml_node& root, const std::string& query) {
    std::vector<std::string> out;
    for (const pugi::xpath_node& n : root.select_nodes(query.c_str())) {
        if (n.attribute()) {
            out.emplace_back(n.attribute().value());
            continue;
        }
        if (n.node().type() == pugi::node_pcdata) {
            out.emplace_back(n.node().value());
            continue;
        }
        std::string text;
        struct Collect : pugi::xml_tree_walker {
            std::string* text;
            bool for_each(pugi::xml_node& node) override {
                const std::string_view name = node.name();
                if (name == "w:t") *text += node.text().get();
                if (name == "w:br") *text += "\n";
                return true;
            }
        } walker;
        walker.text = &text;
        pugi::xml_node(n.node()).traverse(walker);
        out.push_back(text);
    }
    return out;
}

inline std::string xpath_text(const pugi::xml_node& root, const std::string& query) {
    const auto all = xpath_texts(root, query);
    return all.empty() ? std::string("<none>") : all.front();
}

inline std::size_t xpath_count(const pugi::xml_node& root, const std::string& query) {
    return root.select_nodes(query.c_str()).size();
}

}  // namespace q58::test
