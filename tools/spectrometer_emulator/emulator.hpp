#pragma once
// An emulated two-channel spectrometer speaking the device's line protocol. The transport
// (TCP, pseudo-terminal, or a test calling `process` directly) feeds it the bytes it
// receives and sends back the replies it returns.
//
// Protocol: command lines end in LF (a CR before it is ignored). Replies are the command
// letter in lower case, the payload length as four hexadecimal digits (low byte first), the
// payload and CR LF. The byte 0x1A leaves the Wi-Fi pass-through.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "virtual_instrument.hpp"
#include "wifi_module.hpp"

namespace q58::emulator {

inline constexpr std::size_t kEepromSize = 4096;

// Faults to inject. Counters apply to the next N replies (-1: for good) of the commands whose
// letters are in `letters` (upper case; empty: every command), after `pass` of them have gone
// out unchanged.
struct Faults {
    std::string letters;
    int pass = 0;                        // matching replies left alone before the faults apply
    int silent = 0;                      // no reply at all
    int wrong_letter = 0;                // the reply's first letter replaced by 'z'
    int partial = 0;                     // only the first half of the reply, no line end
    int wrong_length = 0;                // the length field of the reply is off by one
    int short_payload = 0;               // the payload loses its last hexadecimal digit
    int non_hex = 0;                     // payload digits replaced by "zz"
    int drop_after = -1;                 // drop the connection after this many further lines (0: at the next),
                                         // counting only the lines of `letters` when it is not empty
    std::chrono::milliseconds down_for{0};  // after a drop the TCP port refuses connections this long
    bool never_ready = false;            // the ready poll never reports ready
    bool saturate = false;               // every frame at 65535 counts
    std::chrono::milliseconds delay{0};  // slow replies: the matching reply waits this long, and the
    int slow = -1;                       // device answers nothing else meanwhile (-1: every reply)
};

struct Reply {
    std::string bytes;
    std::chrono::milliseconds delay{0};
};

struct ProcessResult {
    std::vector<Reply> replies;
    bool drop_connection = false;
};

struct EmulatorOptions {
    std::string name = "Q58-G1 Spectrometer v1.40";
    std::string serial_number = "Q58EMU000000000000000000000001";  // 30 characters
    bool erased_eeprom = false;
    // Real time an exposure takes, as a fraction of the integration time (0: ready at once).
    // While it runs the sensor gathers the light as it comes: the source is sampled over the
    // exposure's real time and the frame holds its mean (a light taken at once when the exposure
    // takes no real time).
    double exposure_scale = 1.0;
    InstrumentModel instrument = default_instrument();
    WifiModuleOptions wifi;
    // Called with every line received (under the emulator's lock: keep it short).
    std::function<void(const std::string&)> on_line;
};

class SpectrometerEmulator {
public:
    explicit SpectrometerEmulator(EmulatorOptions options = {});

    // Feeds received bytes; returns the replies to send, in order.
    ProcessResult process(std::string_view bytes);

    // Every line received, terminator included; a pass-through exit is logged as "\x1a".
    std::vector<std::string> received_lines() const;
    void clear_log();

    void set_faults(const Faults& faults);
    Faults faults() const;
    void clear_faults();

    void set_source(SourceSpectrum source);
    // A light that changes from one exposure to the next (a flickering or drifting lamp): the
    // exposure started by the n-th trigger (counted from 1, as triggers() counts) sees the
    // source at level(n) times its level. Empty: a steady light.
    void set_flicker(std::function<double(int trigger)> level);
    void set_noise(double sigma);
    void set_serial_number(const std::string& serial);

    // EEPROM access for tests and for preloading.
    std::uint8_t eeprom(std::size_t address) const;
    void set_eeprom(std::size_t address, std::uint8_t value);
    void erase_eeprom();
    void preload_eeprom();  // the instrument's own calibration at the device's addresses

    // State as the device holds it.
    int channel_value() const;
    std::uint32_t time_code() const;
    std::array<int, 2> offsets() const;
    bool wifi_mode() const;
    bool pass_through() const;
    int triggers() const;

    const InstrumentModel& instrument() const { return instrument_.model(); }
    // The Wi-Fi module's last join: the network and the pass phrase as it received them.
    std::string wifi_joined_ssid() const;
    std::string wifi_received_password() const;

private:
    std::optional<std::string> handle_line(const std::string& line);
    std::string reply(char letter, const std::string& payload_hex) const;
    std::string text_reply(char letter, const std::string& text) const;
    std::string spectrum(int channel);
    bool ready_now() const;
    void apply_faults(char letter, std::string& reply, ProcessResult& result);
    bool take(int& counter);
    void preload_locked();

    mutable std::mutex mutex_;
    EmulatorOptions options_;
    VirtualInstrument instrument_;
    Faults faults_;
    std::string input_;
    std::vector<std::string> log_;
    std::array<std::uint8_t, kEepromSize> eeprom_{};
    int channel_ = 2;
    std::uint32_t time_code_ = 199952;  // 40000 µs
    std::array<int, 2> offsets_{0, 0};
    bool wifi_mode_ = false;
    bool pass_through_ = false;
    int triggers_ = 0;
    std::function<double(int)> flicker_;
    std::chrono::steady_clock::time_point exposure_end_{};
    std::array<std::vector<std::int16_t>, 2> last_frames_;
    // The exposure gathering its light (written by `sampler_`, read once it has been joined): at
    // each channel's pixels the source's samples weighed by the seconds each stands for, up to
    // `from`, and the last sample, taken at `last_t`; and what its frames are made with.
    struct Gathering {
        std::array<std::vector<double>, 2> nm, sum, last;
        long slices = 1;
        double length_s = 0, from = 0, last_t = 0;
        bool sampled = false, complete = false;
    };
    struct Exposure {
        std::shared_ptr<Gathering> gathering;
        double time_us = 0;
        double level = 1;
    };
    std::optional<Exposure> exposure_;
    void start_exposure(double time_us, double level, std::chrono::microseconds real);
    void develop_exposure();
    WifiModule wifi_;
    std::chrono::milliseconds wifi_delay_{0};
    std::jthread sampler_;  // last: stopped and joined first
};

// The integration time in µs the device uses for a time code.
double code_to_time_us(std::uint32_t code);

}  // namespace q58::emulator
