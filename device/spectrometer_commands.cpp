// The device's commands: one exchange each, under the driver lock, with the busy flag set.
#include <spdlog/spdlog.h>

#include "device/spectrometer_driver.hpp"

namespace q58::device {

namespace {

// Leaving the Wi-Fi pass-through takes the device this long.
constexpr std::chrono::milliseconds kPassThroughExitPause{500};

// The device answers a command with the command's letter in lower case.
char reply_letter(std::string_view command) {
    // An empty command maps to '\0', and only ASCII capitals are lowered: 'R' gives 'r', while a
    // digit or a lower-case letter passes through unchanged.
    const char c = command.empty() ? '\0' : command.front();
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A reply line as text: the device speaks UTF-8; anything else is a protocol error.
const std::string& checked_text(const std::string& line) {
    // The throw reaches the caller: read_nazwa_i_seria and read_time_code catch it and give an
    // empty result, while read_serial_number and read_infor_eproomm pass it on.
    if (!valid_utf8(line)) throw ProtocolError("reply is not UTF-8 text");
    return line;
}

}  // namespace

// An out-of-range enum value falls through the switch to the channel-2 name, as
// set_measure_channel also treats any value other than One or Both as channel 2.
const char* channel_name(Channel c) {
    switch (c) {
        case Channel::One:
            return "Channel 1";
        case Channel::Two:
            return "Channel 2";
        case Channel::Both:
            return "Both";
    }
    return "Channel 2";
}

// Copies the session, keep-alive, sensor and acquisition fields under one hold of state_mutex_, so
// the snapshot is consistent and can be read without any lock.
DriverStatus spectrometr_new::status() const {
    std::lock_guard lock(state_mutex_);
    DriverStatus s;
    s.czy_connected = session_.czy_connected;
    s.czy_cnnected_by_wifi = session_.czy_cnnected_by_wifi;
    s.czy_plug_in = session_.czy_plug_in;
    s.czy_first_connect = session_.czy_first_connect;
    s.czy_zgodnosc_wsp_kalibracyjnych = session_.czy_zgodnosc_wsp_kalibracyjnych;
    s.czy_jest_port_serial = session_.czy_jest_port_serial;
    s.czy_wifi_version = session_.czy_wifi_version;
    s.host = session_.host;
    s.port = session_.port;
    s.SERIAL_NUMBER = session_.SERIAL_NUMBER;
    s.seria_i_nazwa = session_.seria_i_nazwa;
    s.czy_trwa_pomiar = session_.czy_trwa_pomiar;
    s.kanal = session_.kanal;
    s.time_1 = session_.time_1;
    s.time_2 = session_.time_2;
    s.connections = session_.connections;
    s.last_connection_first = session_.last_connection_first;
    s.set_up_time_us = session_.set_up_time_us;
    s.setting_up = session_.setting_up;
    s.czy_loop = keep_alive_.czy_loop;
    s.keep_alive_running = keep_alive_.running;
    s.SENSOR_1 = calibration_.channel_1.sensor;
    s.SENSOR_2 = calibration_.channel_2.sensor;
    s.ret = acquisition_.ret;
    s.ret_mulitple = acquisition_.ret_mulitple;
    s.czy_break = acquisition_.czy_break;
    s.czy_auto_time = acquisition_.czy_auto_time;
    s.capture = acquisition_.capture;
    s.live_running = acquisition_.live_running;
    s.N_live = acquisition_.N_live;
    s.czy_delete_dark = acquisition_.czy_delete_dark;
    s.czy_kalibracja = acquisition_.czy_kalibracja;
    s.czy_denosiing = acquisition_.czy_denosiing;
    s.old_dark_method = acquisition_.old_dark_method;
    return s;
}

// Returns the flag's previous value so the caller can restore it afterwards, instead of clearing a
// flag that an outer section still needs.
bool spectrometr_new::raise_busy() {
    std::lock_guard lock(state_mutex_);
    return std::exchange(session_.czy_trwa_pomiar, true);
}

// Call with _lock held: the returned reference is valid only while nothing replaces session_.ser,
// and replace_link_locked may drop the last owner.
Link& spectrometr_new::link_locked() const {
    if (!session_.ser) throw LinkError("no link to the spectrometer");
    return *session_.ser;
}

// Reads and throws away whatever bytes are already buffered, so a stale line cannot pass for the
// reply to the next command; with nothing waiting it reads nothing.
void spectrometr_new::discard_pending(Link& link) {
    const std::size_t n = link.in_waiting();
    if (n > 0) link.read(n);
}

std::uint64_t spectrometr_new::astray_replies() const { return get(session_.astray_replies); }

// Makes the next exchange drain the link first, and counts the event; read_channel_locked compares
// this counter before and after its exchanges to tell whether its own reply was out of step.
void spectrometr_new::note_astray_reply() {
    session_.resync = true;
    std::lock_guard lock(state_mutex_);
    ++session_.astray_replies;
}

// Runs once per note_astray_reply, since it clears the flag. It then reads everything that arrives
// until kQuietTime passes without bytes, or gives up at kDrainLimit. It sleeps only after a poll
// that found nothing, so a steady stream is read without pauses.
void spectrometr_new::resync_if_needed(Link& link) {
    if (!session_.resync) return;
    session_.resync = false;
    // A late reply may still be on its way: wait until the link has been quiet for a while.
    const auto start = clock_->now();
    auto last_bytes = start;
    for (;;) {
        const auto now = clock_->now();
        const std::size_t n = link.in_waiting();
        if (n > 0) {
            link.read(n);
            last_bytes = now;
        } else if (now - last_bytes >= kQuietTime) {
            return;
        }
        if (now - start >= kDrainLimit) {
            spdlog::warn("The spectrometer link did not fall quiet within {} ms", kDrainLimit.count());
            return;
        }
        if (n == 0) clock_->sleep_for(kDrainPoll);
    }
}

// Reads up to kMaxForeignLines + 1 lines, looking for one that starts with letter. An empty read
// ends the search, a complete foreign line is dropped and counted, and a partial foreign line ends
// the search. Any search that finds no reply marks the link for resync and returns an empty
// string, which callers take as no answer.
std::string spectrometr_new::own_reply(Link& link, char letter, bool* heard) {
    for (int line_no = 0; line_no <= kMaxForeignLines; ++line_no) {
        const std::string line = link.readline();
        if (line.empty()) break;
        if (heard) *heard = true;
        // A line without its newline was cut off by the read time-out.
        const bool complete = line.back() == '\n';
        if (line[0] == letter) {
            // Cut off by the read time-out: the rest comes later and must not pass for a reply.
            if (!complete) note_astray_reply();
            return line;
        }
        // Logs at most the first 8 characters before any CR or LF, so "x1234\r\n" is shown as
        // "x1234".
        spdlog::warn("Spectrometer reply '{}' is not the answer to a '{}' command; dropped",
                     line.substr(0, std::min(line.find_first_of("\r\n"), std::size_t{8})),
                     static_cast<char>(letter - 'a' + 'A'));
        if (!complete) break;
        note_astray_reply();
    }
    note_astray_reply();
    return {};
}

// Holds _lock across the write and the read so no other command interleaves. The order is resync
// first, so late replies are drained, then the optional buffer reset or discard, then the write.
std::string spectrometr_new::exchange_line(std::string_view command, bool reset_first, bool discard_first) {
    std::lock_guard lock(_lock);
    Link& link = link_locked();
    resync_if_needed(link);
    if (reset_first) link.reset_input_buffer();
    if (discard_first) discard_pending(link);
    link.write(command);
    return own_reply(link, reply_letter(command));
}

// True whenever some line starting with the command's lower-case letter came back; the rest of the
// reply is not inspected.
bool spectrometr_new::answered_command(std::string_view command, bool discard_first) {
    return !exchange_line(command, false, discard_first).empty();
}

// Any failure, even a missing link or a non-UTF-8 reply, stores and returns an empty name instead
// of throwing, so a connection set-up goes on without a name.
std::string spectrometr_new::read_nazwa_i_seria() {
    Busy busy(*this);
    std::string text;
    try {
        const std::string line = checked_text(exchange_line(cmd::kName, true, false));
        if (!line.empty() && line[0] == 'i') text = reply_text(line);
    } catch (const std::exception& e) {
        spdlog::warn("Name query failed: {}", e.what());
        text.clear();
    }
    set(session_.seria_i_nazwa, text);
    return text;
}

// Unlike the name query, errors propagate, so the caller decides whether to retry; connect_ser
// tries up to kSerialNumberAttempts times.
std::string spectrometr_new::read_serial_number() {
    Busy busy(*this);
    const std::string line = checked_text(exchange_line(cmd::kSerial, true, false));
    if (line.empty() || line[0] != 'n') return {};
    return reply_text(line);
}

bool spectrometr_new::set_measure_channel_A_single() {
    Busy busy(*this);
    if (!answered_command(cmd::kChannelA, false)) return false;
    set_kanal(Channel::One);
    return true;
}

bool spectrometr_new::set_measure_channel_B_single() {
    Busy busy(*this);
    if (!answered_command(cmd::kChannelB, false)) return false;
    set_kanal(Channel::Two);
    return true;
}

bool spectrometr_new::set_measure_channel_AB_single() {
    Busy busy(*this);
    if (!answered_command(cmd::kChannelAB, false)) return false;
    set_kanal(Channel::Both);
    return true;
}

bool spectrometr_new::set_measure_channel(Channel c) {
    switch (c) {
        case Channel::One:
            return set_measure_channel_A_single();
        case Channel::Both:
            return set_measure_channel_AB_single();
        case Channel::Two:
            break;
    }
    return set_measure_channel_B_single();
}

void spectrometr_new::change_offset_A(unsigned offset) {
    Busy busy(*this);
    exchange_line(cmd::offset(false, offset), false, false);
}

void spectrometr_new::change_offset_B(unsigned offset) {
    Busy busy(*this);
    exchange_line(cmd::offset(true, offset), false, false);
}

// The busy flag is left to the caller. discard_first drops a stale waiting line so it cannot pass
// for the reply, and errors are logged and reported as false.
bool spectrometr_new::change_time_locked(double t) {
    try {
        return answered_command(cmd::set_time(t), true);
    } catch (const std::exception& e) {
        spdlog::warn("Integration time change failed: {}", e.what());
        return false;
    }
}

bool spectrometr_new::change_time(double t) {
    Busy busy(*this);
    return change_time_locked(t);
}

// exposure_us runs before the lock is taken. Both the requested value and its derived exposure are
// stored together, so exposure() always pairs with time_1.
void spectrometr_new::set_time_1(int t) {
    const double real = exposure_us(t);
    std::lock_guard lock(state_mutex_);
    session_.time_1 = t;
    session_.exposure_1 = real;
}

void spectrometr_new::set_time_2(int t) {
    const double real = exposure_us(t);
    std::lock_guard lock(state_mutex_);
    session_.time_2 = t;
    session_.exposure_2 = real;
}

double spectrometr_new::exposure(int channel) const {
    std::lock_guard lock(state_mutex_);
    return channel == 1 ? session_.exposure_1 : session_.exposure_2;
}

// Disconnected or out-of-range requests are ignored silently; the stored time changes only when
// the device answered the command.
void spectrometr_new::change_TIME_1(int t) {
    if (!czy_connected() || t < min_exprosure || t > max_exporsure) return;
    if (change_time(t)) set_time_1(t);
}

void spectrometr_new::change_TIME_2(int t) {
    if (!czy_connected() || t < min_exprosure || t > max_exporsure) return;
    change_time(t);
    set_time_2(t);
}

// Needs a reply that starts with 'x' and has at least 8 characters, and parses the 6 characters
// before the last two. For "xAABBCC\r\n" (9 characters) it takes positions 1 to 6, "AABBCC".
std::optional<std::uint32_t> spectrometr_new::read_time_code() {
    Busy busy(*this);
    try {
        const std::string line = checked_text(exchange_line(cmd::kGetTime, false, true));
        if (line.empty() || line[0] != 'x' || line.size() < 8) return std::nullopt;
        return parse_hex_le(std::string_view(line).substr(line.size() - 8, 6));
    } catch (const std::exception& e) {
        spdlog::warn("Integration time query failed: {}", e.what());
        return std::nullopt;
    }
}

// Falls back to the stored channel-2 time when the query fails; a time read from the device is not
// stored here.
int spectrometr_new::get_time() {
    const auto code = read_time_code();
    return code ? code_to_time(*code) : time_2();
}

// When connected, a successful read replaces channel 2's time and exposure, and in either case
// channel 1 is then copied from channel 2, since the device holds one integration time. When
// disconnected, it returns the stored value untouched.
int spectrometr_new::get_TIME_2() {
    if (!czy_connected()) return time_2();
    const auto code = read_time_code();
    std::lock_guard lock(state_mutex_);
    if (code) {
        session_.time_2 = code_to_time(*code);
        session_.exposure_2 = code_exposure_us(*code);
    }
    session_.time_1 = session_.time_2;
    session_.exposure_1 = session_.exposure_2;
    return session_.time_2;
}

// Shared by the busy-flagged trigger and the loop variant, which runs without a Busy guard.
bool spectrometr_new::trigger_locked() {
    try {
        return answered_command(cmd::kTrigger, false);
    } catch (const std::exception& e) {
        spdlog::warn("Trigger failed: {}", e.what());
        return false;
    }
}

bool spectrometr_new::wyzol_pomiar_dla_ustalonego_trybu() {
    Busy busy(*this);
    return trigger_locked();
}

bool spectrometr_new::wyzol_pomiar_dla_ustalonego_trybu_dla_loop() { return trigger_locked(); }

// Holds _lock for the whole ready poll and frame read, and takes a snapshot of the astray counter
// first. If any own_reply inside fails, the counter moves and an empty frame is returned rather
// than a possibly stale one. Exceptions also give an empty frame.
RawFrame spectrometr_new::read_channel_locked(bool channel_b) {
    try {
        std::lock_guard lock(_lock);
        Link& link = link_locked();
        const std::uint64_t astray = astray_replies();
        resync_if_needed(link);
        if (channel_b) {
            // Ready poll: "R" back to back until the device reports ready or 1 s has passed;
            // the frame is fetched either way, unless a poll went unanswered: then the link is out
            // of step and a frame read now could be an earlier one.
            const auto start = clock_->now();
            link.write(cmd::kReadyPoll);
            std::string line = own_reply(link, 'r');
            // Stops on a ready reply, on any astray reply, or after kReadyPollLimit. The time is
            // checked only after a poll, so a first reply that is not ready always leads to at
            // least a second poll.
            while (!ready_reply(line) && astray_replies() == astray) {
                link.write(cmd::kReadyPoll);
                line = own_reply(link, 'r');
                if (clock_->now() - start > kReadyPollLimit) break;
            }
            if (astray_replies() != astray) return {};
            if (!ready_reply(line)) {
                spdlog::warn("Channel B frame read although the spectrometer had not reported it ready within {} ms",
                             std::chrono::duration_cast<std::chrono::milliseconds>(kReadyPollLimit).count());
                std::lock_guard state(state_mutex_);
                ++session_.unready_frames;
            }
        }
        // Clears what is left over from the polls, so the 'q' reply is read from an empty buffer.
        discard_pending(link);
        link.write(channel_b ? cmd::kReadB : cmd::kReadA);
        const std::string reply = own_reply(link, 'q');
        if (astray_replies() != astray) return {};
        RawFrame frame = decode_spectrum_reply(reply);
        // Only a full kPixels frame is counted as read; a shorter decode is still returned to the
        // caller.
        if (frame.size() == static_cast<std::size_t>(kPixels)) {
            std::lock_guard state(state_mutex_);
            ++session_.frames_read;
        }
        return frame;
    } catch (const std::exception& e) {
        spdlog::warn("Reading channel {} failed: {}", channel_b ? "B" : "A", e.what());
        return {};
    }
}

RawFrame spectrometr_new::read_channel_A() {
    Busy busy(*this);
    return read_channel_locked(false);
}

RawFrame spectrometr_new::read_channel_B() {
    Busy busy(*this);
    return read_channel_locked(true);
}

RawFrame spectrometr_new::read_channel_B_dla_loop() { return read_channel_locked(true); }

std::string spectrometr_new::read_infor_eproomm(unsigned address) {
    Busy busy(*this);
    // Only the low 16 bits of the address are sent: 0x12345 reads 0x2345.
    const std::string line = checked_text(exchange_line(cmd::eeprom_read(address & 0xFFFF), false, true));
    return eeprom_reply_byte(line);
}

void spectrometr_new::write_to_eproom(unsigned address, int value_0_255) {
    // The range is checked before the busy flag is raised, so a bad value throws without any
    // exchange with the device.
    if (value_0_255 < 0 || value_0_255 > 255) {
        throw std::invalid_argument("EEPROM byte out of range: " + std::to_string(value_0_255));
    }
    Busy busy(*this);
    exchange_line(cmd::eeprom_write(address & 0xFFFF, static_cast<unsigned>(value_0_255)), false, false);
}

// Sends the pass-through exit character and waits for the device to leave pass-through, then sends
// the Wi-Fi-off command. Replies are drained, not matched, and no busy flag is raised here.
void spectrometr_new::off_wifi_mode() {
    std::lock_guard lock(_lock);
    Link& link = link_locked();
    link.write(std::string(1, cmd::kPassThroughExit));
    clock_->sleep_for(kPassThroughExitPause);
    discard_pending(link);
    link.write(cmd::kWifiOff);
    discard_pending(link);
}

}  // namespace q58::device
