/*
 * Builds the colour views frame: a row of checkable buttons, one per name in view_names(), over a
 * QStackedWidget whose pages are added in the same order. A button's position, a name's index and
 * a page index therefore all coincide. The pages are the CRI tree, the gamut chart wrapped in an
 * AspectHolder, and the four TM-30-18 charts, whose pointers are also copied into tm30_host. A
 * click is routed through aktualizujview_frame_6, which looks up the name's index, raises that
 * page and checks its button. raised_view maps the current page back to its name, and the CRI tree
 * is refilled through show_cri_rows, with clear_cri_values as its blank state.
 */
#include "app/ui/colour_views.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/ui/installation_images.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;
namespace cui = q58::colorimetry::ui;

namespace {

// Background of the CRI list's rows: Ra, then R1..R15.
const char* cri_row_color(int row) {
    // Sixteen entries: index 0 is the Ra row and index n the Rn row, in the order show_cri_rows
    // paints them.
    static const char* colors[] = {"grey15",  "#F2B99E", "#CEB152", "#80BA4C", "#00A8A6", "#009FDE",
                                   "#0086CD", "#A594C6", "#E99BC1", "#E60036", "#FFFF00", "#00895E",
                                   "#003C95", "#F4E8DB", "#006044", "#F5CCA5"};
    // A row past the table, as when more than 16 rows are given, takes the same grey15 as Ra
    // instead of reading past the array.
    return row >= 0 && row < 16 ? colors[row] : "grey15";
}

// Each TM-30 chart gets an object name so that the ID selector in the style sheet matches only
// this frame and not the widgets inside it.
template <class Chart>
Chart* tm30_view(QWidget* parent) {
    auto* chart = new Chart(parent, 3, 3);
    chart->setObjectName(QStringLiteral("tm30_view"));
    chart->setStyleSheet(
        QStringLiteral("QFrame#tm30_view { background-color: %1; border-radius: 0px; }").arg(fui::css_color("grey15")));
    return chart;
}

// The chart is 1.2 × 1.4 inches: fewer ticks and small type keep the numbers apart.
void fit_gamut_text(cui::PlanckianLocusHost& gamut) {
    fui::Figure* fig = gamut.canvas_gamut;
    // Builds ticks from 0 in steps of 0.2 up to top, with 1e-9 of slack for accumulated rounding.
    // For 0.75 this gives 0, 0.2, 0.4, 0.6, and for 0.9 it gives 0 to 0.8.
    const auto ticks = [](double top) {
        std::vector<double> t;
        for (double v = 0; v <= top + 1e-9; v += 0.2) t.push_back(v);
        return t;
    };
    const auto format = [](double v) { return QString::number(v, 'f', 1); };
    fig->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new fui::FormattedTicker(format, ticks(0.75))));
    fig->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new fui::FormattedTicker(format, ticks(0.9))));
    // Ticks are 2 px long, pointing inward only, and sub-ticks are off, so the small axes carry
    // only the labelled ticks.
    for (QCPAxis* a : {fig->xAxis, fig->yAxis}) {
        a->setTickLabelFont(fig->font(5));
        a->setTickLength(2, 0);
        a->setSubTicks(false);
    }
    // Upright along the isotherms, alternately above and below the locus, so that neighbouring
    // temperatures stand apart.
    std::vector<QCPItemLine*> isotherms;
    // Only the QCPItemLine entries of the collection are isotherm candidates; any other layerable
    // is skipped.
    for (QCPLayerable* l : gamut.planckian_locus_lines_collection)
        if (auto* line = qobject_cast<QCPItemLine*>(l)) isotherms.push_back(line);
    // Counts labels so that every label at an odd index is the one moved.
    int i = 0;
    for (QCPItemText* label : gamut.planckian_locus_labels_collection) {
        label->setFont(fig->font(5.5));
        label->setRotation(-90);
        label->setPositionAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        // An odd-indexed label moves from its anchor to the far end of the isotherm that starts at
        // exactly that point, and is right-aligned there. A label with no isotherm starting at its
        // exact coordinates stays where it is.
        if (i++ % 2 == 1) {
            const QPointF at = label->position->coords();
            for (QCPItemLine* line : isotherms) {
                if (line->start->coords() != at) continue;
                label->position->setCoords(line->end->coords());
                label->setPositionAlignment(Qt::AlignVCenter | Qt::AlignRight);
                break;
            }
        }
    }
}

// Holds one child at a fixed width-to-height ratio, as large as fits and centred: the gamut
// chart keeps the horseshoe's shape whatever the cell's shape.
class AspectHolder : public QWidget {
public:
    // Reparents the child so the holder owns it; with no layout, the child is placed only by
    // resizeEvent.
    AspectHolder(QWidget* parent, QWidget* child, double ratio) : QWidget(parent), child_(child), ratio_(ratio) {
        child_->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        int w = width(), h = height();
        // With a ratio of about 0.857 and a 300 × 300 cell, 300 > 257, so the child is 257 × 300
        // at x 21. In a 200 × 400 cell the child is instead 200 × 233 at y 83.
        if (w > ratio_ * h)
            w = int(std::lround(ratio_ * h));
        else
            h = int(std::lround(w / ratio_));
        child_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

private:
    QWidget* child_;
    double ratio_;
};

}  // namespace

// This order is what ties the buttons, the stacked pages and raised_view together; the static list
// is built once.
const QStringList& ColourViews::view_names() {
    static const QStringList names{"CRI", "Gamut", "TM30 1", "TM30 2", "TM30 3", "TM30 4"};
    return names;
}

ColourViews::ColourViews(QWidget* parent, InstallationImages& images) : QFrame(parent) {
    setObjectName(QStringLiteral("FRAME_6"));
    setStyleSheet(QStringLiteral("QFrame#FRAME_6 { background-color: %1; border-radius: 10px; border: 1px solid %2; }")
                      .arg(fui::dark::frame.name(), fui::css_color("grey20")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    selector = new QButtonGroup(this);
    selector->setExclusive(true);
    for (const QString& name : view_names()) {
        auto* b = new QPushButton(name, this);
        b->setCheckable(true);
        b->setFont(fui::ui_font("Roboto", 9));
        // A small minimum width and a stretch of 1 let the six buttons share the bar evenly and
        // shrink with it.
        b->setMinimumWidth(10);
        b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 0px; padding: 3px 1px; background-color: %1; }"
                                        "QPushButton:checked { background-color: %2; }")
                             .arg(fui::css_color("grey30"), fui::dark::accent.name()));
        selector->addButton(b);
        bar->addWidget(b, 1);
    }
    column->addLayout(bar);

    views = new QStackedWidget(this);
    column->addWidget(views, 1);

    CRI_tree = new QTreeWidget(views);
    CRI_tree->setColumnCount(2);
    CRI_tree->setHeaderLabels({QStringLiteral(" CRI  "), QStringLiteral("Value")});
    CRI_tree->setRootIsDecorated(false);
    CRI_tree->setFont(fui::ui_font("Roboto", 12));
    CRI_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CRI_tree->setStyleSheet(QStringLiteral("QTreeWidget::item { height: 30px; }"));
    // On this fresh tree the row count is not 16, so the blank rows are built here.
    clear_cri_values();
    views->addWidget(CRI_tree);

    auto gamut_figure = cui::make_gamut_chart(gamut, 1.2, 1.4, images.path(QStringLiteral("gamut.png")));
    // Noted among the missing pictures; the chart itself is drawn without it.
    if (!QFileInfo::exists(images.path(QStringLiteral("gamut.png")))) images.image(QStringLiteral("gamut.png"));
    cui::create_planckian_locus(gamut);
    fit_gamut_text(gamut);
    // A graph with no line, only a black plus marker, holding one point that starts at (0, 0) on
    // the gamut chart's axes.
    gammut_point =
        gamut_figure->addGraph(gamut.plot1_gammut->axis(QCPAxis::atBottom), gamut.plot1_gammut->axis(QCPAxis::atLeft));
    gammut_point->setLineStyle(QCPGraph::lsNone);
    gammut_point->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssPlus, QPen(Qt::black, 1.5), Qt::NoBrush, 8));
    gammut_point->setData(QVector<double>{0.0}, QVector<double>{0.0});
    // The ratio comes from the figure's width and height in inches, so the holder keeps the chart
    // at its drawn proportions. release() hands the figure over to the holder, which reparents it.
    const double ratio = gamut_figure->width_in() / gamut_figure->height_in();
    auto* holder = new AspectHolder(views, gamut_figure.release(), ratio);
    holder->setMinimumSize(100, 150);
    views->addWidget(holder);

    // The four charts take pages 2 to 5, right after Gamut, as in view_names.
    TM_30_18_HuePlot = tm30_view<cui::TM_30_18_HuePlot>(views);
    TM_30_18_LocalColorFidelityPlot = tm30_view<cui::TM_30_18_LocalColorFidelityPlot>(views);
    TM_30_18_LocalHueShiftPlot = tm30_view<cui::TM_30_18_LocalHueShiftPlot>(views);
    TM_30_18_LocalChromaShiftPlot = tm30_view<cui::TM_30_18_LocalChromaShiftPlot>(views);
    for (QWidget* w : std::initializer_list<QWidget*>{TM_30_18_HuePlot, TM_30_18_LocalColorFidelityPlot,
                                                      TM_30_18_LocalHueShiftPlot, TM_30_18_LocalChromaShiftPlot})
        views->addWidget(w);
    tm30_host.hue_plot = TM_30_18_HuePlot;
    tm30_host.local_fidelity_plot = TM_30_18_LocalColorFidelityPlot;
    tm30_host.hue_shift_plot = TM_30_18_LocalHueShiftPlot;
    tm30_host.chroma_shift_plot = TM_30_18_LocalChromaShiftPlot;

    // The button's text is used as the view name, which works because each button was labelled
    // from view_names.
    connect(selector, &QButtonGroup::buttonClicked, this,
            fui::gui_handler([this](QAbstractButton* b) { aktualizujview_frame_6(b->text()); }));
    // The CRI list is raised last, so it is the view shown at start.
    aktualizujview_frame_6(QStringLiteral("CRI"));
}

// indexOf yields -1 for an unknown name, and the method returns before anything changes.
void ColourViews::aktualizujview_frame_6(const QString& value) {
    const int index = static_cast<int>(view_names().indexOf(value));
    if (index < 0) return;
    views->setCurrentIndex(index);
    const auto buttons = selector->buttons();
    // Checking the button matters when the call does not come from a click, as at start. The size
    // check guards against there being fewer buttons than names.
    if (index < buttons.size()) buttons[index]->setChecked(true);
}

// QStringList::value returns an empty string for an index out of range, such as -1 when the stack
// has no current page.
QString ColourViews::raised_view() const { return view_names().value(views->currentIndex()); }

void ColourViews::clear_cri_values() {
    // Skips the rebuild when the tree already holds 16 rows with every value empty. One filled
    // value, or any other row count, leads to a full rebuild.
    if (CRI_tree->topLevelItemCount() == 16) {
        bool blank = true;
        for (int i = 0; i < 16 && blank; ++i) blank = CRI_tree->topLevelItem(i)->text(1).isEmpty();
        if (blank) return;
    }
    // Gives 16 rows in all: Ra, then R1 to R15.
    std::vector<std::pair<QString, QString>> rows{{QStringLiteral("  Ra: "), QString()}};
    for (int i = 1; i <= 15; ++i) rows.emplace_back(QStringLiteral("  R%1: ").arg(i), QString());
    show_cri_rows(rows);
}

void ColourViews::show_cri_rows(const std::vector<std::pair<QString, QString>>& rows) {
    // clear() deletes the old items, so every call rebuilds the list from the given rows.
    CRI_tree->clear();
    int i = 0;
    for (const auto& [name, value] : rows) {
        auto* item = new QTreeWidgetItem(CRI_tree, {name, value});
        const QColor bg = fui::named_color(QString::fromLatin1(cri_row_color(i)));
        // Only the Ra row, on grey15, gets white text; the coloured R rows get black.
        const QColor fg = i == 0 ? Qt::white : Qt::black;
        for (int c = 0; c < 2; ++c) {
            item->setBackground(c, bg);
            item->setForeground(c, fg);
        }
        ++i;
    }
}

}  // namespace q58::app::ui
