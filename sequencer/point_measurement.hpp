#pragma once
// The point measurement of the LID run over the spectrometer driver: on a worker (the run
// polls for the answer) or on the calling thread. A reading is the selected channel's spectrum
// averaged as the run asks, and its Y (lx), X, Z, x, y and CCT over 380..780 nm. Each worker's
// answer carries the spectrum it read: taking the answer makes that spectrum the current one,
// and a worker that finishes after a newer reading was started is dropped whole, so a late
// spectrum never stands for another point.
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/spectrometer_driver.hpp"
#include "sequencer/point_port.hpp"

namespace q58::sequencer {

// (Y, X, Z, x, y, CCT) of a calibrated spectrum of 350..849 nm at 1 nm; failed when it has
// another length; without light (Y not above 0) x, y and CCT are kNoValue, as is a CCT the
// engine cannot find.
PointResult evaluate_spectrum(const std::vector<double>& spectrum_350_849);

class DriverPointMeasurement : public LidSpectrometer {
public:
    explicit DriverPointMeasurement(device::spectrometr_new& driver);
    ~DriverPointMeasurement() override;
    DriverPointMeasurement(const DriverPointMeasurement&) = delete;
    DriverPointMeasurement& operator=(const DriverPointMeasurement&) = delete;

    // Called on the measuring thread with each successful spectrum (wavelengths, values) that
    // is not late, and whether its light gives a colour.
    std::function<void(const std::vector<double>&, const std::vector<double>&, bool gives_colour)> on_spectrum;

    bool connected() override { return driver_.czy_connected(); }
    int time_2() override { return driver_.time_2(); }
    void set_averaging(int n) override;
    void start_point(long id, int last_time_us) override;
    std::optional<std::pair<long, PointResult>> take_result() override;
    void cancel_wait() override {}
    std::optional<std::chrono::steady_clock::time_point> taken_exposure_middle() override;
    PointResult measure_blocking(int last_time_us) override;
    CurrentSpectrum current() override;
    FlickerShot flicker_auto() override;
    FlickerShot flicker_fixed(int time_us, bool set_time) override;
    double y_of_spectrum(const std::vector<double>& values_380_780) override;

    // Worker readings that have ended, their answer kept or dropped as late.
    long readings_ended() const { return readings_ended_.load(); }

protected:
    // The device exchange of one reading: the calibrated spectrum of 350..849 nm averaged over
    // `averaging` shots, empty when the device gives none. Runs on the measuring thread.
    virtual std::vector<double> read_spectrum(int last_time_us, int averaging);

private:
    struct Reading {
        PointResult result;
        std::optional<CurrentSpectrum> spectrum;  // none for a failed reading
        std::optional<std::chrono::steady_clock::time_point> exposure_middle;
    };
    struct Answer {
        long id;
        Reading reading;
    };
    Reading measure(int last_time_us);
    FlickerShot flicker_shot(const std::vector<double>& calibrated, int time_us);

    device::spectrometr_new& driver_;
    std::mutex m_;
    int averaging_ = 1;
    CurrentSpectrum current_;
    std::optional<std::chrono::steady_clock::time_point> taken_middle_;  // of the answer taken last
    long latest_id_ = 0;  // the reading started last; a worker of another id is late
    std::deque<Answer> answers_;
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::atomic<long> readings_ended_{0};
    std::vector<Worker> workers_;
};

}  // namespace q58::sequencer
