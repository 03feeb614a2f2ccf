/*
 * Runs the program's point measurement, over its spectrometer driver, against a spectrometer
 * emulator served over local TCP and lit by the lab's source. The constructor builds the pieces in
 * dependency order: emulator and server first (for the port), then the driver on a manual clock,
 * then the point measurement over the driver and the AwaitedMeter over that. AwaitedMeter only
 * forwards calls and counts answers, except that it waits in real time for a result it knows is
 * owed. reset() swaps the emulator for a fresh one on the same port, while the driver stays up.
 */
#include "spectrometer_chain.hpp"

#include <chrono>
#include <thread>

#include "truth.hpp"

namespace q58::fault_campaign {

using namespace std::chrono_literals;

void AwaitedMeter::start_point(long id, int last_time_us) {
    owed_ = true;
    inner_.start_point(id, last_time_us);
}

// Polls the inner measurement every 1 ms. It returns at once with nothing when no point was
// started (owed_ false), and gives up after 30 s of real time without an answer; owed_ then stays
// set.
std::optional<std::pair<long, sequencer::PointResult>> AwaitedMeter::take_result() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (true) {
        if (auto a = inner_.take_result()) {
            owed_ = false;
            ++readings;
            return a;
        }
        if (!owed_ || std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

sequencer::PointResult AwaitedMeter::measure_blocking(int last_time_us) {
    ++readings;
    return inner_.measure_blocking(last_time_us);
}

SpectrometerChain::SpectrometerChain(virtual_lab::VirtualLab& lab, const std::filesystem::path& data_folder,
                                     bool fixed_time)
    : lab_(lab) {
    // Port 0 lets the server pick a free port; port_ then carries it into test_options so the
    // driver dials that emulator.
    start_emulator(0);
    device::test::copy_installation_calibration(data_folder);
    clock_ = std::make_shared<device::test::ManualClock>();
    auto o = device::test::test_options(data_folder, clock_, std::make_shared<device::test::FakePorts>(), port_);
    o.tcp_timeout = 2.0;
    driver_ = std::make_unique<device::spectrometr_new>(o);
    // Connected, and kept so by the keep-alive, as the program starts it.
    driver_->start();
    // The operator's time (the device's own default is another).
    if (driver_->czy_connected()) driver_->change_TIME_2(kChainTimeUs);
    driver_->set_czy_auto_time(!fixed_time);
    measurement_ = std::make_unique<sequencer::DriverPointMeasurement>(*driver_);
    meter_ = std::make_unique<AwaitedMeter>(*measurement_);
}

// Tears down the users before what they use: the meter and measurement hold references to the
// driver, and the driver's link ends at the server.
SpectrometerChain::~SpectrometerChain() {
    meter_.reset();
    measurement_.reset();
    driver_.reset();
    server_.reset();
}

void SpectrometerChain::start_emulator(int port) {
    emulator::EmulatorOptions options;
    // Noise is also set to zero, so a frame follows the lab's source alone.
    options.exposure_scale = 0;
    emulator_ = std::make_shared<emulator::SpectrometerEmulator>(options);
    emulator_->set_noise(0.0);
    emulator_->set_source(lab_.source());
    server_ = std::make_unique<emulator::TcpServer>(emulator_, port);
    port_ = server_->port();
}

void SpectrometerChain::reset() {
    // The old server goes first so that its port is free when the new server binds the same port_.
    server_.reset();
    start_emulator(port_);
}

}  // namespace q58::fault_campaign
