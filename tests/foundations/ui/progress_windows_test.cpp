/*
 * Checks the progress dialog, the progress window, safe_gui_call and the per-system window flags
 * without a running event loop. Each test drains queued calls and pending deletions itself through
 * serve_gui, so work queued from worker threads runs only then, in the order it was queued.
 * Several tests hold windows in QPointer to see when a closed window is destroyed. The host module
 * argument selects the main window's, visualiser's or report's copy, which differ in parent,
 * modality and flags.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <thread>
#include <vector>

#include "foundations/ui/popup_window.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "foundations/ui/progress_window.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "mouse_events.hpp"
#include "window_click.hpp"

using namespace q58::foundations::ui;

namespace {

// Runs what the worker queued, then the deletions that it caused.
void serve_gui() {
    // processEvents runs the calls queued from other threads; pending DeferredDelete events are
    // then sent explicitly so windows that closed themselves are gone before the checks.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using q58::test::send_mouse;

// Presses the left button at `from` inside `handle`, moves by `by` and releases.
void drag(QWidget* handle, QPoint from, QPoint by) {
    // The move carries the held button so the handle sees a drag; the release carries none.
    send_mouse(handle, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send_mouse(handle, QEvent::MouseMove, from + by, Qt::LeftButton);
    send_mouse(handle, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

}  // namespace

TEST(WindowFlags, PerSystemAndCopy) {
    const Qt::WindowFlags on_top = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // Only Linux gets a splash-screen keypad, and without the stay-on-top hint.
    EXPECT_EQ(keypad_window_flags("Windows"), on_top);
    EXPECT_EQ(keypad_window_flags("Darwin"), on_top);
    EXPECT_EQ(keypad_window_flags("Linux"), Qt::SplashScreen | Qt::FramelessWindowHint);
    struct Case {
        const char* system;
        HostModule module;
        Qt::WindowFlags flags;
    } cases[] = {
        {"Windows", HostModule::main_window, on_top},
        {"Windows", HostModule::visualiser, on_top},
        {"Windows", HostModule::report, on_top},
        {"Darwin", HostModule::main_window, on_top},
        {"Darwin", HostModule::visualiser, on_top},
        {"Linux", HostModule::main_window, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint},
        {"Linux", HostModule::visualiser, Qt::SplashScreen | Qt::WindowStaysOnTopHint},
        {"Linux", HostModule::report, Qt::SplashScreen | Qt::WindowStaysOnTopHint},
    };
    // On Linux only the main window's copy stays frameless; the visualiser's and report's copies
    // keep a frame but stay on top.
    for (const auto& c : cases) EXPECT_EQ(info_window_flags(c.system, c.module), c.flags) << c.system;
}

TEST(SafeGuiCall, RunsInOrderOnTheGuiThreadAndDropsCallsOfDestroyedTargets) {
    QWidget target;
    std::vector<int> seen;
    std::vector<bool> on_gui;
    const auto gui_thread = QThread::currentThread();
    // A worker queues 100 calls; each lambda records its argument and whether it ran on the GUI
    // thread.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            safe_gui_call(
                &target,
                [&](int k) {
                    seen.push_back(k);
                    on_gui.push_back(QThread::currentThread() == gui_thread);
                },
                i);
        }
    });
    worker.join();
    EXPECT_TRUE(seen.empty());  // nothing runs before the event loop does
    serve_gui();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    for (bool b : on_gui) EXPECT_TRUE(b);

    // A failing call is logged; the calls after it still run.
    int after = 0;
    safe_gui_call(&target, [] { throw std::runtime_error("widget gone"); });
    safe_gui_call(&target, [&] { ++after; });
    serve_gui();
    EXPECT_EQ(after, 1);

    auto* doomed = new QWidget;
    bool ran = false;
    safe_gui_call(doomed, [&] { ran = true; });
    // The target is deleted with its call still queued, so that call is dropped, as is the one
    // aimed at nullptr.
    delete doomed;
    safe_gui_call(nullptr, [&] { ran = true; });
    serve_gui();
    EXPECT_FALSE(ran);

    // Through a guard: calls queued before or after the widget is destroyed are dropped, and
    // they keep their order with the calls queued on a plain pointer.
    auto* gone = new QWidget;
    QPointer<QWidget> guard(gone);
    std::vector<int> order;
    std::thread early([&] {
        safe_gui_call(&target, [&] { order.push_back(1); });
        // The guard's widget is still alive here, so this call runs between 1 and 3.
        safe_gui_call(guard, [&] { order.push_back(2); });
        safe_gui_call(&target, [&] { order.push_back(3); });
    });
    early.join();
    serve_gui();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    std::thread before([&] { safe_gui_call(guard, [&] { ran = true; }); });
    before.join();
    // One guarded call is queued before the deletion and one after; neither runs.
    delete gone;
    std::thread late([&] { safe_gui_call(guard, [&] { ran = true; }); });
    late.join();
    serve_gui();
    EXPECT_FALSE(ran);
}

TEST(ProgressDialog, ClampsAndSwitchesModes) {
    QWidget master;
    master.setGeometry(100, 100, 1000, 600);
    auto* d = new ProgressDialog(&master);
    EXPECT_EQ(d->label->text(), QString("Startuję…"));
    EXPECT_EQ(d->windowTitle(), QString("Przetwarzanie..."));
    EXPECT_EQ(d->size(), QSize(420, 170));
    // Centred on the master: (1000 - 420) / 2 = 290 and (600 - 170) / 2 = 215, added to the
    // master's position (100, 100).
    EXPECT_EQ(d->pos(), QPoint(100 + 290, 100 + 215));
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);

    // Progress is clamped to [0, 1]: 1.7 gives 1.0 and -0.2 gives 0.0; a NaN is ignored and leaves
    // 0.25.
    d->set_progress(1.7);
    EXPECT_DOUBLE_EQ(d->value(), 1.0);
    d->set_progress(-0.2);
    EXPECT_DOUBLE_EQ(d->value(), 0.0);
    d->set_progress(0.25);
    d->set_progress(std::nan(""));
    EXPECT_DOUBLE_EQ(d->value(), 0.25);

    d->set_indeterminate(false);  // already determinate: keeps the value
    EXPECT_DOUBLE_EQ(d->value(), 0.25);
    d->set_indeterminate(true);
    d->set_indeterminate(true);
    EXPECT_TRUE(d->is_indeterminate());
    EXPECT_EQ(d->progress->maximum(), 0);  // a busy bar
    // The 0.8 set while busy is not kept: returning to determinate starts from 0.0.
    d->set_progress(0.8);
    d->set_indeterminate(false);
    EXPECT_FALSE(d->is_indeterminate());
    EXPECT_DOUBLE_EQ(d->value(), 0.0);
    d->close();
    serve_gui();

    // The visualiser's copy does not block other windows.
    auto* v = new ProgressDialog(&master, "Saving", /*indeterminate=*/true, HostModule::visualiser);
    EXPECT_TRUE(v->is_indeterminate());
    EXPECT_EQ(v->windowModality(), Qt::NonModal);
    EXPECT_EQ(v->parentWidget(), &master);
    v->close();
    auto* r = new ProgressDialog(&master, "Report", false, HostModule::report);
    EXPECT_EQ(r->parentWidget(), &master);
    EXPECT_EQ(r->windowModality(), Qt::NonModal);  // it holds its own window by itself
    EXPECT_FALSE(r->btn_row->isHidden());
    r->close();
    serve_gui();
}

TEST(ProgressDialog, CloseControlOnlyCancels) {
    QWidget master;
    QPointer<ProgressDialog> d = new ProgressDialog(&master);
    auto flag = d->cancel_flag();
    EXPECT_FALSE(d->cancelled());
    // Casting to QWidget* calls QWidget::close, as the window's close control would, here twice.
    // That only requests cancellation: the dialog stays up, and its cancel button is disabled and
    // relabelled.
    static_cast<QWidget*>(d.data())->close();
    static_cast<QWidget*>(d.data())->close();
    serve_gui();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->cancelled());
    EXPECT_FALSE(d->cancel_btn->isEnabled());
    EXPECT_EQ(d->cancel_btn->text(), QString("Anuluję…"));
    // The dialog's own close does destroy it, while the flag from cancel_flag stays readable.
    d->close();
    serve_gui();
    EXPECT_FALSE(d);
    EXPECT_TRUE(flag->load());  // still readable by a worker that outlived the window
}

TEST(ProgressDialog, WorkerTextThenCloseArriveInOrder) {
    QWidget master;
    QPointer<ProgressDialog> d = new ProgressDialog(&master);
    std::vector<std::pair<QString, double>> snapshots;
    std::thread worker([&, dlg = d.data()] {
        for (int i = 1; i <= 20; ++i) {
            // Each progress step is followed by a snapshot call, so snapshot i must see the value
            // just set, (i + 1) / 20.
            safe_gui_call(dlg, [dlg, i] { dlg->set_progress(i / 20.0); });
            safe_gui_call(dlg, [&, dlg] { snapshots.emplace_back(dlg->label->text(), dlg->value()); });
        }
        safe_gui_call(dlg, [dlg] { dlg->set_text("Success!"); });
        safe_gui_call(dlg, [&, dlg] { snapshots.emplace_back(dlg->label->text(), dlg->value()); });
        safe_gui_call(dlg, [dlg] { dlg->close(); });
        safe_gui_call(dlg, [dlg] { dlg->set_text("too late"); });  // dropped with the window
    });
    worker.join();
    serve_gui();
    // The closing call destroyed the dialog, so the set_text queued after it was dropped.
    EXPECT_FALSE(d);
    ASSERT_EQ(snapshots.size(), 21u);
    for (int i = 0; i < 20; ++i) EXPECT_DOUBLE_EQ(snapshots[i].second, (i + 1) / 20.0);
    EXPECT_EQ(snapshots.back().first, QString("Success!"));
}

// While the dialog is up a click on the window behind it is held back; once it is closed, the
// next click reaches that window again (the main window's and the report's copies).
TEST(ProgressDialog, ClosingReleasesTheWindowsItBlocked) {
    for (HostModule module : {HostModule::main_window, HostModule::report}) {
        QWidget master;
        master.setGeometry(100, 100, 600, 400);
        auto* button = new QPushButton("Go", &master);
        button->setGeometry(20, 20, 100, 40);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        master.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&master));

        QPointer<ProgressDialog> d = new ProgressDialog(&master, "Busy", true, module);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
        // Short waits let the window system settle before and after the click.
        QTest::qWait(20);
        q58::test::click_through_window(button);
        QTest::qWait(20);
        EXPECT_EQ(clicks, 0) << "the modal dialog holds the input";

        d->close();
        // Waits up to 5 s for the dialog to be destroyed before clicking again; the click then has
        // 2 s to arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d; }, 5000));
        QTest::qWait(20);
        q58::test::click_through_window(button);
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 2000)) << "the window behind stays blocked";
    }
}

TEST(ProgressWindow, LayoutMarkingClosingAndDragging) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    {
        progress_window plain("Line 1", "green", "Line 2");
        auto* grid = static_cast<QGridLayout*>(plain.start_window->layout());
        int row, col, rows, cols;
        // The drag bar spans four grid columns without a close button and three with one, which
        // takes the fourth.
        grid->getItemPosition(grid->indexOf(plain.drag_bar), &row, &col, &rows, &cols);
        EXPECT_EQ(cols, 4);
        EXPECT_FALSE(plain.close_button->isVisible());
        EXPECT_EQ(plain.start_window->windowTitle(), QString("Information"));
        EXPECT_EQ(plain.start_window->size(), QSize(400, 250));
        // Centred on the primary screen: ((screen width - 400) / 2, (screen height - 250) / 2).
        EXPECT_EQ(plain.start_window->pos(), QPoint((screen.width() - 400) / 2, (screen.height() - 250) / 2));
        EXPECT_EQ(plain.drag_bar->text(), QString("  Info"));
        // A "green" frame is drawn as darkgreen.
        EXPECT_EQ(plain.frame_color(), QString("darkgreen"));
    }
    progress_window w("Measuring", "green", "Please wait", "green", /*czy_close_button=*/true);
    auto* grid = static_cast<QGridLayout*>(w.start_window->layout());
    int row, col, rows, cols;
    grid->getItemPosition(grid->indexOf(w.drag_bar), &row, &col, &rows, &cols);
    EXPECT_EQ(cols, 3);
    ASSERT_TRUE(w.close_button->isVisible());
    // The close button only asks to stop: czy_stop is set, the frame turns orange and the window
    // stays open.
    QTest::mouseClick(w.close_button, Qt::LeftButton);
    EXPECT_TRUE(w.czy_stop);
    EXPECT_EQ(w.frame_color(), QString("orange"));
    EXPECT_TRUE(w.start_window->isVisible());

    const QPoint before = w.start_window->pos();
    // Dragging from (20, 10) by (30, 10) moves the window by (30, 10) and clears the drag origin
    // on release.
    drag(w.drag_bar, QPoint(20, 10), QPoint(30, 10));
    EXPECT_EQ(w.start_window->pos(), before + QPoint(30, 10));
    EXPECT_FALSE(w.dragger()->origin().has_value());

    w.update_info("Done", "");
    EXPECT_EQ(w.close_lable->text(), QString("Done"));
    // close_x sets czy_wybrano and closes the window. From then on close_x and update_info throw
    // WindowGoneError, and after serve_gui start_window is null.
    w.close_x();
    EXPECT_TRUE(w.czy_wybrano);
    EXPECT_THROW(w.close_x(), WindowGoneError);
    EXPECT_THROW(w.update_info("a", "b"), WindowGoneError);
    serve_gui();
    EXPECT_FALSE(w.start_window);
}

TEST(ProgressWindow, CopiesDiffer) {
    QWidget parent;
    progress_window vis("a", "green", "b", "green", false, &parent, HostModule::visualiser);
    EXPECT_EQ(vis.start_window->parentWidget(), &parent);
    // The visualiser's copy is parented and has a fixed size.
    EXPECT_EQ(vis.start_window->minimumSize(), vis.start_window->maximumSize());
    progress_window rep("a", "green", "b", "green", false, &parent, HostModule::report);
    // The report's copy has no parent and no title.
    EXPECT_EQ(rep.start_window->parentWidget(), nullptr);
    EXPECT_TRUE(rep.start_window->windowTitle().isEmpty());
    // The owner may destroy the window itself; the object then refuses further changes.
    delete rep.start_window.data();
    EXPECT_THROW(rep.update_info("x", "y"), WindowGoneError);
}
