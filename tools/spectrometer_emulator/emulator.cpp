/*
 * Emulates the spectrometer's line protocol. process() collects bytes into CR/LF lines under
 * mutex_. handle_line() dispatches each line on its first letter and answers in the frame "letter
 * + 4 hex digits of the little-endian payload length + payload + CRLF". apply_faults() then may
 * mangle, delay or drop the reply. An 'M' trigger starts an exposure that a background jthread
 * gathers by sampling the light source, and a later 'Q' develops it into a frame. After '[' every
 * line goes to the Wi-Fi module until a 0x1A byte. The EEPROM is preloaded with offsets and
 * calibration floats, and each public accessor takes mutex_.
 */
#include "emulator.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>

namespace q58::emulator {

namespace {

// Two lowercase hex digits of the low byte only; for example 0x1ab gives "ab".
std::string hex2(unsigned v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", v & 0xFFu);
    return b;
}

// Low byte first: 300 (0x012c) becomes "2c01".
std::string le16(unsigned v) { return hex2(v) + hex2(v >> 8); }

// Returns -1 for any character that is not a hex digit, and callers treat that as a malformed
// line.
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Payload bytes of a framed command line ("X" + 4 length digits + payload digits).
std::optional<std::vector<unsigned>> payload_bytes(const std::string& line) {
    // The payload starts at index 5 and must have an even number of digits. For example "K" +
    // "0100" + "01" gives {1}. The four length digits are not checked against the payload, and a
    // bare "I" yields nullopt.
    if (line.size() < 5 || (line.size() - 5) % 2 != 0) return std::nullopt;
    std::vector<unsigned> bytes;
    for (std::size_t i = 5; i + 1 < line.size(); i += 2) {
        const int hi = hexval(line[i]);
        const int lo = hexval(line[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned>(hi * 16 + lo));
    }
    return bytes;
}

}  // namespace

// For example, code 0 gives 9.6 µs and code 100 gives 29.6 µs.
double code_to_time_us(std::uint32_t code) { return code * 0.2 + 9.6; }

// An erased EEPROM reads 0xFF everywhere; otherwise the calibration image is written. No lock is
// taken because the object is still under construction.
SpectrometerEmulator::SpectrometerEmulator(EmulatorOptions options)
    : options_(std::move(options)), instrument_(options_.instrument), wifi_(options_.wifi) {
    if (options_.erased_eeprom) {
        eeprom_.fill(0xFF);
    } else {
        preload_locked();
    }
}

std::string SpectrometerEmulator::reply(char letter, const std::string& payload_hex) const {
    // The length counts bytes, which is half the hex digits: reply('k', "01") gives "k010001\r\n".
    return std::string(1, letter) + le16(static_cast<unsigned>(payload_hex.size() / 2)) + payload_hex + "\r\n";
}

std::string SpectrometerEmulator::text_reply(char letter, const std::string& text) const {
    // The text goes out raw, and its length counts characters rather than hex pairs.
    return std::string(1, letter) + le16(static_cast<unsigned>(text.size())) + text + "\r\n";
}

bool SpectrometerEmulator::ready_now() const {
    // The never_ready fault keeps the device busy whatever the clock says.
    return !faults_.never_ready && std::chrono::steady_clock::now() >= exposure_end_;
}

void SpectrometerEmulator::start_exposure(double time_us, double level, std::chrono::microseconds real) {
    // An exposure still gathering is given up for the new one.
    if (sampler_.joinable()) {
        sampler_.request_stop();
        sampler_.join();
    }
    // Any frames left over from the last exposure are dropped, so a 'Q' can only read light from
    // this trigger.
    exposure_.reset();
    last_frames_ = {};
    // Light taken at once: an exposure that takes (next to) no real time.
    if (real < std::chrono::milliseconds(2) || !instrument_.source()) {
        for (int ch = 0; ch < 2; ++ch)
            last_frames_[static_cast<std::size_t>(ch)] = instrument_.frame(ch, time_us, faults_.saturate, level);
        return;
    }
    // The sensor gathers over the exposure's real time: the source is sampled about every 5 ms,
    // each sample standing for the time from halfway after the sample before to halfway before
    // the next (the moments it was really taken: a sampler woken late on a busy machine still
    // weighs its samples right), and the frames take the mean.
    auto gathering = std::make_shared<Gathering>();
    // One slice per 5 ms, clamped to 2..400: 100 ms gives 20 slices, 3 ms gives 2 and 5 s gives
    // 400.
    gathering->slices = std::clamp<long>(real / std::chrono::milliseconds(5), 2, 400);
    gathering->length_s = std::chrono::duration<double>(real).count();
    for (int ch = 0; ch < 2; ++ch) {
        gathering->nm[static_cast<std::size_t>(ch)] = instrument_.pixel_wavelengths(ch);
        gathering->sum[static_cast<std::size_t>(ch)].assign(kPixels, 0.0);
    }
    // exposure_ and the thread share `gathering`, so the data outlives whichever of them finishes
    // first.
    exposure_ = Exposure{gathering, time_us, level};
    const auto start = std::chrono::steady_clock::now();
    // The source is captured by value, so a later set_source does not change an exposure that is
    // already gathering.
    sampler_ = std::jthread([source = instrument_.source(), gathering, start, real](std::stop_token stop) {
        Gathering& g = *gathering;
        std::mutex m;
        std::condition_variable_any wake;
        for (long k = 0; k < g.slices; ++k) {
            // Slice k is sampled at its midpoint: with 20 slices over 100 ms, that is 2.5 ms, 7.5
            // ms, and so on.
            const auto at = start + real * (2 * k + 1) / (2 * g.slices);
            {
                std::unique_lock lock(m);
                // The predicate never holds, so the wait ends only at `at` or on a stop request;
                // the local mutex exists just for this timed wait.
                wake.wait_until(lock, stop, at, [] { return false; });
            }
            if (stop.stop_requested()) return;
            // The time is clamped to the exposure length, so a late wake-up cannot give weight
            // beyond the exposure's end.
            const double t = std::min(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                                      g.length_s);
            std::array<std::vector<double>, 2> now;
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (const double nm : g.nm[ch]) now[ch].push_back(source(nm));
            // For samples at 2.5 ms and 7.5 ms, the first sample's light is weighted from g.from
            // up to 5 ms. g.from then moves to 5 ms.
            if (g.sampled) {
                // The sample before stands for the time up to halfway to this one.
                const double middle = (g.last_t + t) / 2;
                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (std::size_t p = 0; p < now[ch].size(); ++p) g.sum[ch][p] += g.last[ch][p] * (middle - g.from);
                g.from = middle;
            }
            g.last = std::move(now);
            g.last_t = t;
            g.sampled = true;
        }
        // Set only after every slice has been sampled. It is read in develop_exposure, after join.
        g.complete = true;
    });
}

void SpectrometerEmulator::develop_exposure() {
    if (!exposure_) return;
    // Stopping and joining first means no sample can still be writing to g while the sums are
    // read.
    if (sampler_.joinable()) {
        sampler_.request_stop();
        sampler_.join();
    }
    Gathering& g = *exposure_->gathering;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        std::vector<double> light = g.sum[ch];
        for (std::size_t p = 0; p < light.size(); ++p) {
            // The last sample stands for the rest of the exposure; a frame read before its
            // exposure has ended takes the light of the moment for the rest of it.
            const double rest = g.complete && g.sampled ? g.last[ch][p] : instrument_.source()(g.nm[ch][p]);
            // For example, with a length of 0.1 s and g.from at 0.095 s, the last 0.005 s gets
            // `rest` and the total is divided by 0.1 to give the mean light.
            light[p] = (light[p] + rest * (g.length_s - g.from)) / g.length_s;
        }
        last_frames_[ch] = instrument_.frame_of(static_cast<int>(ch), exposure_->time_us, faults_.saturate,
                                                exposure_->level, light);
    }
    // Cleared so the exposure is developed only once; later reads use last_frames_.
    exposure_.reset();
}

std::string SpectrometerEmulator::spectrum(int channel) {
    develop_exposure();
    auto& frame = last_frames_[static_cast<std::size_t>(channel)];
    // A channel with no frame left, because it was already read or never exposed, gets a fresh
    // frame at the current time code with no flicker level.
    if (frame.empty()) frame = instrument_.frame(channel, code_to_time_us(time_code_), faults_.saturate);
    // The payload is the channel byte, a zero byte, then each signed sample as two's-complement
    // LE16 (-1 is "ffff").
    std::string payload = hex2(static_cast<unsigned>(channel)) + hex2(0);
    payload.reserve(2 + 4 + frame.size() * 4);
    for (const std::int16_t s : frame) payload += le16(static_cast<std::uint16_t>(s));
    // Cleared so a second 'Q' without a new 'M' builds a fresh frame rather than repeating this
    // one.
    frame.clear();
    return reply('q', payload);
}

std::optional<std::string> SpectrometerEmulator::handle_line(const std::string& raw) {
    std::string line = raw;
    // Strips one trailing LF and then one CR, so lines ending in either "\r\n" or "\n" are
    // accepted.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (pass_through_) {
        // The Wi-Fi module answers its AT commands; stray blank lines get nothing.
        if (line.empty()) return std::nullopt;
        return wifi_.answer(line, wifi_delay_);
    }
    if (line.empty()) return std::nullopt;
    const char letter = line[0];
    const auto bytes = payload_bytes(line);
    // True only for a well-formed payload of exactly n bytes; otherwise the case breaks to the 'e'
    // reply.
    auto need = [&](std::size_t n) { return bytes && bytes->size() == n; };
    switch (letter) {
        case 'I':
            return text_reply('i', options_.name);
        case 'N':
            return text_reply('n', options_.serial_number);
        case 'K':
            // The channel byte is stored and echoed without a range check.
            if (!need(1)) break;
            channel_ = static_cast<int>((*bytes)[0]);
            return reply('k', hex2((*bytes)[0]));
        case 'O':
            // The channel must be 0 or 1, and the offset is an LE16 built from bytes 1 and 2.
            if (!need(3) || (*bytes)[0] > 1) break;
            offsets_[(*bytes)[0]] = static_cast<int>((*bytes)[1] | ((*bytes)[2] << 8));
            return reply('o', "");
        case 'T':
            if (!need(3)) break;
            // A 24-bit little-endian code, so bytes {0x10, 0x27, 0} give 10000, which is 2009.6
            // µs.
            time_code_ = (*bytes)[0] | ((*bytes)[1] << 8) | ((*bytes)[2] << 16);
            return reply('t', "");
        case 'X':
            // Echoes the stored code as three bytes, low byte first, in the same order 'T' takes
            // them.
            return reply('x', hex2(time_code_) + hex2(time_code_ >> 8) + hex2(time_code_ >> 16));
        case 'M': {
            // Counted before flicker_ is called, so the first trigger passes 1.
            ++triggers_;
            const double t = code_to_time_us(time_code_);
            const double light = flicker_ ? flicker_(triggers_) : 1.0;
            // The exposure time is scaled to real time and truncated to whole microseconds. For
            // example, code 200 is 49.6 µs, and with a scale of 1000 that is 49,600 µs.
            const std::chrono::microseconds real(static_cast<long long>(t * options_.exposure_scale));
            exposure_end_ = std::chrono::steady_clock::now() + real;
            start_exposure(t, light, real);
            return reply('m', "");
        }
        case 'R':
            // "80" means the frame is ready; "00" means the exposure is still running.
            return reply('r', ready_now() ? "80" : "00");
        case 'Q':
            if (!need(1) || (*bytes)[0] > 1) break;
            return spectrum(static_cast<int>((*bytes)[0]));
        case 'G': {
            if (!need(2)) break;
            const unsigned address = (*bytes)[0] | ((*bytes)[1] << 8);
            // Addresses beyond the EEPROM read as 0xFF; the value byte is followed by a "00" byte.
            const unsigned value = address < kEepromSize ? eeprom_[address] : 0xFF;
            return reply('g', hex2(value) + "00");
        }
        case 'H': {
            if (!need(3)) break;
            const unsigned address = (*bytes)[0] | ((*bytes)[1] << 8);
            // An out-of-range write changes nothing and is answered with status "01" instead of
            // "00".
            if (address < kEepromSize) eeprom_[address] = static_cast<std::uint8_t>((*bytes)[2]);
            return reply('h', address < kEepromSize ? "00" : "01");
        }
        case '|':
            if (!need(1)) break;
            wifi_mode_ = (*bytes)[0] != 0;
            // Switching the Wi-Fi off is not answered; switching it on is.
            if (!wifi_mode_) return std::nullopt;
            return reply('|', "01");
        case '[':
            // Entering pass-through sends no reply; from now on lines go to the Wi-Fi module until
            // a 0x1A byte.
            pass_through_ = true;
            return std::nullopt;
        default:
            break;
    }
    // Unknown letters and malformed payloads both get an 'e' reply with an empty payload.
    return reply('e', "");
}

// Zero means the fault is off, a negative count means it fires every time, and a positive count
// fires that many times: 2 gives true, true, then false.
bool SpectrometerEmulator::take(int& counter) {
    if (counter == 0) return false;
    if (counter > 0) --counter;
    return true;
}

void SpectrometerEmulator::apply_faults(char letter, std::string& r, ProcessResult& result) {
    // The reply letter is matched in upper case, so the lowercase 'k' reply is checked against 'K'
    // in faults_.letters.
    const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    const bool applies = faults_.letters.empty() || faults_.letters.find(upper) != std::string::npos;
    if (!applies) {
        result.replies.push_back({r, {}});
        return;
    }
    // The first `pass` matching replies go out unchanged before any fault is applied.
    if (faults_.pass > 0) {
        --faults_.pass;
        result.replies.push_back({r, {}});
        return;
    }
    // A silent fault drops the reply entirely.
    if (take(faults_.silent)) return;
    if (take(faults_.wrong_letter) && !r.empty()) r[0] = 'z';
    if (take(faults_.wrong_length) && r.size() >= 5) {
        // Decodes the LE16 length from digits 1..4 and writes it back one larger: "k0100…" becomes
        // "k0200…".
        unsigned n = static_cast<unsigned>(hexval(r[1]) * 16 + hexval(r[2]) + (hexval(r[3]) * 16 + hexval(r[4])) * 256);
        r.replace(1, 4, le16(n + 1));
    }
    // Removes the last payload digit just before "\r\n", leaving an odd number of hex digits.
    if (take(faults_.short_payload) && r.size() >= 8) r.erase(r.size() - 3, 1);
    // Overwrites the last two payload digits, just before "\r\n", with "zz".
    if (take(faults_.non_hex) && r.size() >= 9) r.replace(r.size() - 4, 2, "zz");
    // Keeps the first half of the frame, which also cuts off the CRLF; a 10-character reply keeps
    // 5.
    if (take(faults_.partial)) r = r.substr(0, r.size() / 2);
    // Because of short-circuiting, the slow counter is used up only when a delay is actually
    // configured.
    result.replies.push_back(
        {r, faults_.delay.count() > 0 && take(faults_.slow) ? faults_.delay : std::chrono::milliseconds{}});
}

ProcessResult SpectrometerEmulator::process(std::string_view bytes) {
    // One lock covers the whole chunk, and input_ carries a partial line over to the next call.
    std::lock_guard lock(mutex_);
    ProcessResult result;
    for (const char c : bytes) {
        // 0x1A acts without a newline, so it also discards a partial line in input_.
        if (c == 0x1A) {
            // Leaves the pass-through; pending partial text goes with it.
            input_.clear();
            pass_through_ = false;
            log_.emplace_back("\x1a");
            if (options_.on_line) options_.on_line("\x1a");
            continue;
        }
        input_.push_back(c);
        if (c != '\n') continue;
        std::string line;
        line.swap(input_);
        log_.push_back(line);
        if (options_.on_line) options_.on_line(line);
        const char first = line.empty() ? '\0' : line[0];
        // Only lines whose raw first character is in faults_.letters count toward drop_after; -1
        // turns the drop off.
        const bool counts = faults_.letters.empty() || (first != '\0' && faults_.letters.find(first) != std::string::npos);
        if (faults_.drop_after >= 0 && counts) {
            if (faults_.drop_after == 0) {
                faults_.drop_after = -1;
                // The rest of the chunk is discarded, but replies already collected from it are
                // returned along with the drop.
                result.drop_connection = true;
                return result;
            }
            --faults_.drop_after;
        }
        // Read before handle_line, because a '[' line switches the mode during the call.
        const bool was_pass_through = pass_through_;
        auto r = handle_line(line);
        if (!r) continue;
        if (was_pass_through) {
            // Wi-Fi replies skip apply_faults and carry whatever wifi_delay_ holds after the
            // answer; it is then cleared.
            result.replies.push_back({*r, wifi_delay_});
            wifi_delay_ = {};
        } else {
            apply_faults(line[0], *r, result);
        }
    }
    return result;
}

std::vector<std::string> SpectrometerEmulator::received_lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can iterate it while process() keeps appending.
    return log_;
}

void SpectrometerEmulator::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void SpectrometerEmulator::set_faults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

Faults SpectrometerEmulator::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

// A default Faults is installed under the same lock as set_faults.
void SpectrometerEmulator::clear_faults() { set_faults(Faults{}); }

void SpectrometerEmulator::set_source(SourceSpectrum source) {
    std::lock_guard lock(mutex_);
    instrument_.set_source(std::move(source));
}

void SpectrometerEmulator::set_flicker(std::function<double(int)> level) {
    std::lock_guard lock(mutex_);
    flicker_ = std::move(level);
}

void SpectrometerEmulator::set_noise(double sigma) {
    std::lock_guard lock(mutex_);
    instrument_.set_noise(sigma);
}

void SpectrometerEmulator::set_serial_number(const std::string& serial) {
    std::lock_guard lock(mutex_);
    options_.serial_number = serial;
}

std::uint8_t SpectrometerEmulator::eeprom(std::size_t address) const {
    std::lock_guard lock(mutex_);
    // at() throws for an address past the end, whereas the 'G' command answers 0xFF.
    return eeprom_.at(address);
}

void SpectrometerEmulator::set_eeprom(std::size_t address, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    eeprom_.at(address) = value;
}

void SpectrometerEmulator::erase_eeprom() {
    std::lock_guard lock(mutex_);
    eeprom_.fill(0xFF);
}

void SpectrometerEmulator::preload_eeprom() {
    std::lock_guard lock(mutex_);
    // Public entry point that takes the lock; the constructor calls preload_locked directly.
    preload_locked();
}

// Layout: bytes 0..20 are zero; polynomials start at 21 and 45; the dark pair at 69 and 77; the
// tables at 85 and 2089. Each table is 501 floats, or 2004 bytes, so the second table starts where
// the first ends.
void SpectrometerEmulator::preload_locked() {
    // Device data below 21 (offsets), then the calibration areas as big-endian floats.
    auto put = [this](std::size_t start, const std::vector<double>& values) {
        for (std::size_t j = 0; j < values.size(); ++j) {
            // Each float is stored most significant byte first: 1.0f (0x3F800000) becomes 3F 80 00
            // 00.
            const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(values[j]));
            for (std::size_t k = 0; k < 4; ++k)
                eeprom_[start + 4 * j + k] = static_cast<std::uint8_t>(bits >> (24 - 8 * k));
        }
    };
    eeprom_.fill(0xFF);
    for (std::size_t a = 0; a < 21; ++a) eeprom_[a] = 0;
    const auto& m = instrument_.model();
    const double t_ref = 40000.0;
    const std::size_t poly_start[2] = {21, 45};
    const std::size_t dark_start[2] = {69, 77};
    const std::size_t table_start[2] = {85, 2089};
    for (int ch = 0; ch < 2; ++ch) {
        const auto& c = m.channels[static_cast<std::size_t>(ch)];
        put(poly_start[ch], std::vector<double>(c.polynomial.begin(), c.polynomial.end()));
        put(dark_start[ch], {c.dark_a, c.dark_b});
        std::vector<double> table{t_ref};
        // The table holds t_ref and then one factor per nanometre from 350 to 849 nm, all at
        // t_ref.
        for (int i = 0; i < 500; ++i) table.push_back(instrument_.calibration_factor(ch, 350.0 + i, t_ref));
        put(table_start[ch], table);
    }
}

std::string SpectrometerEmulator::wifi_joined_ssid() const {
    // Each Wi-Fi and state getter reads under mutex_, so it never sees a half-processed line.
    std::lock_guard lock(mutex_);
    return wifi_.joined_ssid();
}
std::string SpectrometerEmulator::wifi_received_password() const {
    std::lock_guard lock(mutex_);
    return wifi_.received_password();
}

int SpectrometerEmulator::channel_value() const {
    std::lock_guard lock(mutex_);
    return channel_;
}
std::uint32_t SpectrometerEmulator::time_code() const {
    std::lock_guard lock(mutex_);
    return time_code_;
}
std::array<int, 2> SpectrometerEmulator::offsets() const {
    std::lock_guard lock(mutex_);
    return offsets_;
}
bool SpectrometerEmulator::wifi_mode() const {
    std::lock_guard lock(mutex_);
    return wifi_mode_;
}
bool SpectrometerEmulator::pass_through() const {
    std::lock_guard lock(mutex_);
    return pass_through_;
}
int SpectrometerEmulator::triggers() const {
    std::lock_guard lock(mutex_);
    return triggers_;
}

}  // namespace q58::emulator
