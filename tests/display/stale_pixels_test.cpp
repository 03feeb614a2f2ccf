// Views stacked in one place must each paint all of their area: whatever was shown there before
// must not show through (a figure with a see-through face that promises an opaque paint leaves
// the previous view's pixels on the screen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/ui/colour_views.hpp"
#include "app/ui/installation_images.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/charts/chart_figure.hpp"
#include "screen_pixels.hpp"
#include "test_support.hpp"
#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace {

namespace dt = q58::display_test;

// Shows each target view after each of the views `before` in turn (itself left out): its pixels
// must be the same every time. Returns a description of the first difference, or an empty text.
std::string stale_pixels_after_switching(const std::vector<int>& targets, const std::vector<int>& before,
                                         const std::function<void(int)>& show,
                                         const std::function<QImage(int)>& capture, const QString& name,
                                         int wait_ms = 350) {
    for (int target : targets) {
        QImage first;
        int first_before = -1;
        for (int b : before) {
            if (b == target) continue;
            show(b);
            dt::settle(wait_ms);
            show(target);
            dt::settle(wait_ms);
            const QImage now = capture(target);
            if (first.isNull()) {
                first = now;
                first_before = b;
                continue;
            }
            const int n = dt::differing_pixels(first, now);
            if (n > 0) {
                const QString pa = dt::keep_image(first, QStringLiteral("%1_%2_after_%3").arg(name).arg(target).arg(first_before));
                const QString pb = dt::keep_image(now, QStringLiteral("%1_%2_after_%3").arg(name).arg(target).arg(b));
                return QStringLiteral("view %1 differs in %2 pixels after view %3 and after view %4 (%5, %6)")
                    .arg(target)
                    .arg(n)
                    .arg(first_before)
                    .arg(b)
                    .arg(pa, pb)
                    .toStdString();
            }
        }
    }
    return {};
}

std::vector<int> all_views(int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(i);
    return v;
}

std::filesystem::path installation_files() { return std::filesystem::path(Q58_SOURCE_DIR) / "files"; }

}  // namespace

TEST(StalePixels, MainWindowColourViewsPaintAllOfTheirArea) {
    q58::foundations::ui::apply_dark_appearance(*qApp);
    q58::app::ui::InstallationImages images(installation_files());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* views = new q58::app::ui::ColourViews(&window, images);
    layout->addWidget(views);
    dt::show_and_settle(window, QSize(420, 520));
    const auto names = q58::app::ui::ColourViews::view_names();
    const auto every = all_views(int(names.size()));
    const std::string fault = stale_pixels_after_switching(
        every, every, [&](int i) { views->aktualizujview_frame_6(names[i]); },
        [&](int i) { return dt::screen_pixels(*views->views->widget(i)); }, QStringLiteral("colour_views"));
    EXPECT_EQ(fault, "");
}

// The visualiser's chart tabs, after a file is loaded: each chart of a tab looks the same
// whichever tab was shown before it.
TEST(StalePixels, VisualiserChartTabsPaintAllOfTheirArea) {
    namespace fs = std::filesystem;
    namespace vui = q58::visualiser::ui;
    q58::foundations::ui::apply_dark_appearance(*qApp);
    q58::test::TempDir dir;
    const fs::path files = dir / "files";
    fs::copy(installation_files(), files, fs::copy_options::recursive);
    vui::app_raprot window(dir.path().string(), nullptr, files);
    dt::show_and_settle(window, QSize(1280, 720));
    QSignalSpy done(window.loader(), &vui::LidLoader::finished);
    window.load_ies(QString::fromStdString((q58::test::data_dir() / "visualiser" / "asymmetric_spot_xyz.ies").string()));
    ASSERT_TRUE(window.loader()->running() && done.wait(120000) && done.front().front().toBool());
    dt::settle(500);

    const auto index = [&](const QString& name) { return int(window.tabview_frames.indexOf(name)); };
    namespace tab = vui::tab;
    const std::vector<int> targets{index(tab::polar), index(tab::cartesian), index(tab::spot),
                                   index(tab::lid_3d), index(tab::spectrum), index(tab::divergence)};
    const std::vector<int> before{index(tab::table), index(tab::lid_360), index(tab::spot), index(tab::lid_3d)};
    // The charts of the shown tab, one under the other (the entries' blinking cursors left out).
    const auto charts = [&](int i) {
        std::vector<QImage> parts;
        int w = 0, h = 0;
        for (auto* fig : window.tabview_all->widget(i)->findChildren<q58::foundations::ui::Figure*>()) {
            if (!fig->isVisible()) continue;
            parts.push_back(dt::screen_pixels(*fig));
            w = std::max(w, parts.back().width());
            h += parts.back().height();
        }
        QImage all(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
        all.fill(Qt::black);
        QPainter p(&all);
        int y = 0;
        for (const QImage& part : parts) {
            p.drawImage(0, y, part);
            y += part.height();
        }
        return all;
    };
    const std::string fault = stale_pixels_after_switching(
        targets, before, [&](int i) { window.tabview_all->setCurrentIndex(i); }, charts, QStringLiteral("visualiser"),
        900);
    EXPECT_EQ(fault, "");
}
