/*
 * Builds the dark look on Qt: apply_dark_appearance sets the Fusion style, a palette and a style
 * sheet on the application, and the colour constants from the dark namespace feed both the palette
 * and the sheet. named_color resolves colour names, including the X11 greys looked up in a
 * 101-entry table, and css_color turns them into "#rrggbb" for style sheets. ui_font adds a
 * metric-compatible substitute when a family is not installed.
 */
#include "foundations/ui/appearance.hpp"

#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>
#include <array>

namespace q58::foundations::ui {

namespace {

// The X11 greys, grey0 .. grey100.
constexpr std::array<int, 101> kGreys = {
    0,   3,   5,   8,   10,  13,  15,  18,  20,  23,  26,  28,  31,  33,  36,  38,  41,  43,  46,  48,  51,
    54,  56,  59,  61,  64,  66,  69,  71,  74,  77,  79,  82,  84,  87,  89,  92,  94,  97,  99,  102, 105,
    107, 110, 112, 115, 117, 120, 122, 125, 127, 130, 133, 135, 138, 140, 143, 145, 148, 150, 153, 156, 158,
    161, 163, 166, 168, 171, 173, 176, 179, 181, 184, 186, 189, 191, 194, 196, 199, 201, 204, 207, 209, 212,
    214, 217, 219, 222, 224, 227, 229, 232, 235, 237, 240, 242, 245, 247, 250, 252, 255};

// HexRgb drops the alpha channel, giving "#rrggbb".
QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

}  // namespace

QColor named_color(const QString& name) {
    const QString n = name.trimmed().toLower();
    for (const char* prefix : {"grey", "gray"}) {
        // Both prefixes are four characters long, so mid(4) gives the level for either spelling: "
        // Gray50" becomes "gray50", which gives level 50.
        if (n.startsWith(prefix) && n.size() > 4) {
            bool ok = false;
            // A suffix that is not a number (as in "greyish") or a level outside 0..100 fails here
            // and falls through to Qt's own names.
            const int level = n.mid(4).toInt(&ok);
            if (ok && level >= 0 && level <= 100) return QColor(kGreys[level], kGreys[level], kGreys[level]);
        }
    }
    // Qt parses "#RRGGBB" and its named colours; an unknown name gives an invalid QColor.
    return QColor(n);
}

QString css_color(const QString& name) { return hex(named_color(name)); }

QFont ui_font(const QString& family, int point_size, bool italic, bool bold) {
    QFont f(family, point_size);
    f.setItalic(italic);
    f.setBold(bold);
    // Families that may be missing map to their metric-compatible free fonts.
    if (!QFontDatabase::hasFamily(family)) {
        if (family == "Helvetica" || family == "Arial")
            f.setFamilies({family, "Liberation Sans"});
        else if (family == "Times New Roman")
            f.setFamilies({family, "Liberation Serif"});
        else if (family == "Calibri")
            f.setFamilies({family, "Carlito"});
    }
    return f;
}

QString dark_style_sheet() {
    // %1 (accent) and %2 (text) each appear twice. A single arg call with several strings fills
    // all placeholders in one pass, so no colour text is scanned again.
    return QString(
               "QPushButton { background-color: %1; color: %2; border: none; border-radius: 6px;"
               " padding: 4px 10px; }"
               "QPushButton:hover { background-color: %3; }"
               "QPushButton:disabled { color: %4; }"
               "QLineEdit { background-color: %5; color: %2; border: 2px solid %6; border-radius: 6px;"
               " padding: 2px 4px; }"
               "QProgressBar { background-color: %7; border: none; border-radius: 4px; }"
               "QProgressBar::chunk { background-color: %1; border-radius: 4px; }")
        .arg(hex(dark::accent), hex(dark::text), hex(dark::accent_hover), hex(dark::disabled_text), hex(dark::entry),
             hex(dark::border), hex(dark::trough));
}

void apply_dark_appearance(QApplication& app) {
    // Fusion draws with the application palette, so the colours below take effect on every
    // platform.
    app.setStyle(QStyleFactory::create("Fusion"));
    // setColor without a group sets every group, so the three Disabled entries must come after the
    // general ones.
    QPalette p;
    p.setColor(QPalette::Window, dark::window);
    p.setColor(QPalette::WindowText, dark::text);
    p.setColor(QPalette::Base, dark::base);
    p.setColor(QPalette::AlternateBase, dark::window);
    p.setColor(QPalette::ToolTipBase, dark::frame);
    p.setColor(QPalette::ToolTipText, dark::text);
    p.setColor(QPalette::PlaceholderText, dark::disabled_text);
    p.setColor(QPalette::Text, dark::text);
    p.setColor(QPalette::Button, dark::entry);
    p.setColor(QPalette::ButtonText, dark::text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, dark::accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x3b, 0x8e, 0xd0));
    p.setColor(QPalette::Mid, dark::border);
    p.setColor(QPalette::Dark, dark::base);
    p.setColor(QPalette::Disabled, QPalette::Text, dark::disabled_text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dark::disabled_text);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dark::disabled_text);
    app.setPalette(p);
    // The style sheet is set after the palette and overrides it for the buttons, entries and
    // progress bars that it names.
    app.setStyleSheet(dark_style_sheet());
}

}  // namespace q58::foundations::ui
