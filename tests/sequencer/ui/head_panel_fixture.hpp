#pragma once
// The moving-head panel on the virtual lab's wired head: its point measurement is the lab's and
// its runs share the lab's virtual clock. A test sets its own services before open().
#include "head_lab_fixture.hpp"

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "app/app_state.hpp"
#include "sequencer/ui/moving_head_panel.hpp"

namespace q58::sequencer::test {

struct HeadPanelRig : HeadLabRig {
    app::AppState state;
    QWidget chart;
    ui::MovingHeadPanel::Services services;
    std::unique_ptr<ui::MovingHeadPanel> panel;

    explicit HeadPanelRig(virtual_lab::HeadLabOptions options = {}) : HeadLabRig(true, options) {
        state.sciezka_do_dokumentow_dmx = (dir / "results").string();
        services.chart_area = &chart;
        services.spectrometer_connected = [] { return true; };
        services.point_measurement = std::shared_ptr<LidSpectrometer>(spectrometer.get(), [](LidSpectrometer*) {});
        services.clock = run_clock;
    }

    // The panel on the services as they stand now, shown.
    ui::MovingHeadPanel& open() {
        panel = std::make_unique<ui::MovingHeadPanel>(*glowa, state, services);
        chart.show();
        panel->show();
        return *panel;
    }

    // Steps a run with the tick's `block` while `running` holds, at most `max_ticks` times, the
    // head following each step and 50 ms of virtual time after it; false if the head did not.
    bool run_while(const bool& running, const std::function<void()>& block, int max_ticks) {
        using namespace std::chrono_literals;
        for (int tick = 0; tick < max_ticks && running; ++tick) {
            block();
            if (!sync()) return false;
            advance(50ms);
        }
        return true;
    }
};

}  // namespace q58::sequencer::test
