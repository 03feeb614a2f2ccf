#pragma once
// SpectrometerChain: a LID run's readings through the program's own spectrum chain (its point
// measurement over the real spectrometer driver, over TCP to the spectrometer emulator), the
// emulator's light following the lab's luminaire. Its exposures are ready at once: the lab runs on
// virtual time, the worker's exchanges on real time, which the run's polls wait for.
//
// reset() power-cycles the device behind its link: the emulator goes down and comes back on the
// same port with its settings at their defaults. The driver's keep-alive runs on the lab's time
// (advance() moves it on): it finds a device gone and connects again, as in the program.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "device/spectrometer_driver.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "sequencer/point_measurement.hpp"
#include "tests/device/device_test_support.hpp"
#include "virtual_lab.hpp"

namespace q58::fault_campaign {

// The run's port to the chain: a reading the worker still owes is waited for in real time.
class AwaitedMeter : public sequencer::LidSpectrometer {
public:
    explicit AwaitedMeter(sequencer::DriverPointMeasurement& inner) : inner_(inner) {}
    bool connected() override { return inner_.connected(); }
    int time_2() override { return inner_.time_2(); }
    void set_averaging(int n) override { inner_.set_averaging(n); }
    void start_point(long id, int last_time_us) override;
    std::optional<std::pair<long, sequencer::PointResult>> take_result() override;
    void cancel_wait() override { inner_.cancel_wait(); }
    sequencer::PointResult measure_blocking(int last_time_us) override;
    sequencer::CurrentSpectrum current() override { return inner_.current(); }
    sequencer::FlickerShot flicker_auto() override { return inner_.flicker_auto(); }
    sequencer::FlickerShot flicker_fixed(int time_us, bool set_time) override {
        return inner_.flicker_fixed(time_us, set_time);
    }
    double y_of_spectrum(const std::vector<double>& values) override { return inner_.y_of_spectrum(values); }
    int readings = 0;  // answers given (worker and blocking)
    bool owed() const { return owed_; }

private:
    sequencer::DriverPointMeasurement& inner_;
    bool owed_ = false;
};

class SpectrometerChain {
public:
    // `data_folder`: where the driver's installation files are put. `fixed_time`: the device's
    // automatic exposure is off, its integration time the operator's.
    SpectrometerChain(virtual_lab::VirtualLab& lab, const std::filesystem::path& data_folder, bool fixed_time);
    ~SpectrometerChain();
    SpectrometerChain(const SpectrometerChain&) = delete;
    SpectrometerChain& operator=(const SpectrometerChain&) = delete;

    bool connected() const { return driver_ && driver_->czy_connected(); }
    AwaitedMeter& meter() { return *meter_; }
    // The device power-cycled behind its link: it comes back at once with its defaults.
    void reset();
    // The lab's time goes on for the driver's keep-alive.
    void advance(std::chrono::milliseconds d) { clock_->advance(d); }

private:
    void start_emulator(int port);
    virtual_lab::VirtualLab& lab_;
    std::shared_ptr<emulator::SpectrometerEmulator> emulator_;
    std::unique_ptr<emulator::TcpServer> server_;
    int port_ = 0;
    std::shared_ptr<device::test::ManualClock> clock_;
    std::unique_ptr<device::spectrometr_new> driver_;
    std::unique_ptr<sequencer::DriverPointMeasurement> measurement_;
    std::unique_ptr<AwaitedMeter> meter_;
};

}  // namespace q58::fault_campaign
