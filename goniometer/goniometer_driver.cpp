/*
 * new_goniometr owns the link to the goniometer's controller and a communication thread that alone
 * opens and reopens the port. Most operations only push command lines onto the queue or set flags
 * in status. Each pass of the thread purges the queue and writes at most one command, then reads
 * and parses replies. It feeds both directions to an AnswerWatch, whose changes of verdict become
 * notices for the host. connect_mutex_ guards discovery and the link settings, and link_mutex_
 * guards the shared link pointer and port_open_. Stamped queries are matched to their replies in
 * order, so a reply knows when it was asked.
 */
#include "goniometer/goniometer_driver.hpp"

#include "goniometer/port_discovery.hpp"

namespace q58::goniometer {

namespace {

// Passes follow each other after 1 ms; after a missing or lost link the thread waits a second; the
// queue is purged at most every 500 ms.
constexpr auto kPassPause = std::chrono::milliseconds(1);
constexpr auto kReconnectPause = std::chrono::milliseconds(1000);
constexpr auto kPurgeInterval = std::chrono::milliseconds(500);

// For example "M " with 2.5 gives "M 2.5", and "speed1 " with the integer 12 gives "speed1 12".
std::string with_number(const char* command, CommandNumber n) { return command + number_text(n); }

// Both bounds are inclusive.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Commands after which γ stands somewhere else: relative and live moves, homing, moves to the
// custom zero.
bool moves_gamma(std::string_view word) {
    return word == "M" || word.starts_with("LIVE") || word == "H" || word == "H2" || word == "T";
}

// The queries whose replies carry when they were asked.
bool is_stamped_query(std::string_view word) {
    return word == "P1" || word == "P2" || word == "P3" || word == "P10" || word == "P20" || word == "P30" ||
           word == "PE" || word == "getSpeed1" || word == "getSpeed2" || word == "getSpeed3";
}

// A query older than this without its reply is taken as never answered: a later reply
// answers a later query.
constexpr auto kQueryForgotten = 2 * AnswerWatch::kNoAnswer;
// The most write times kept per stamped query key, so a silent controller cannot grow the lists
// without bound.
constexpr std::size_t kMaxQueriesKept = 1000;

}  // namespace

std::shared_ptr<device::Link> open_controller_port(const std::string& device, const LinkSettings& settings) {
    device::SerialSettings s;
    s.baudrate = settings.baudrate;
    s.read_timeout = settings.timeout;
    // The read timeout comes from the caller's settings; the write timeout is fixed at one second.
    s.write_timeout = 1.0;
    auto link = std::make_shared<device::SerialLink>(device, s);
    link->open();
    link->close();
    link->open();
    return link;
}

new_goniometr::new_goniometr(GoniometerHost* app, GoniometerOptions options)
    : app_(app),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : device::steady_clock()),
      parser_(status, clock_->now()) {
    if (!options_.ports) options_.ports = std::make_shared<GoniometerPortEnumerator>();
    if (!options_.open_link) options_.open_link = open_controller_port;
    // The parser asks, for each reply key, when its query was written; the answer comes from
    // stamped_queries_.
    parser_.asked_at = [this](std::string_view key, std::chrono::steady_clock::time_point now) {
        return query_answered(key, now);
    };
    last_purge_ = clock_->now();
    // Without options_.start no thread runs yet; start_thread can start it later.
    if (options_.start) start_thread();
}

new_goniometr::~new_goniometr() {
    // The live flag is cleared and the thread stopped before the final STOP, so that no pass uses
    // the link while it is written and then closed.
    status.czy_live_p10 = false;
    stop_thread();
    write_last_stop();
    close_port();
}

// ---------------------------------------------------------------- link

std::string new_goniometr::esp32_port() const {
    std::lock_guard lock(connect_mutex_);
    return esp32_port_;
}

void new_goniometr::check_goniometr_plug_in() {
    std::lock_guard lock(connect_mutex_);
    discover();
}

void new_goniometr::discover() {
    // The flags are cleared first, so a failed enumeration or no matching port reports the unit as
    // not plugged in; esp32_port_ then keeps its last value.
    czy_plug_in = false;
    status.czy_connected = false;
    std::vector<device::PortInfo> ports;
    try {
        ports = options_.ports->comports();
    } catch (const std::exception&) {
        return;
    }
    if (auto found = find_goniometer_port(ports, options_.unit_serial_numbers)) {
        czy_plug_in = true;
        esp32_port_ = *found;
    }
}

void new_goniometr::close_port() {
    std::shared_ptr<device::Link> old;
    {
        std::lock_guard lock(link_mutex_);
        // The link is taken out under the lock but closed outside it, so a slow close does not
        // hold up other threads; close errors are swallowed.
        old.swap(esp32_ser_);
        port_open_ = false;
    }
    if (old) {
        try {
            old->close();
        } catch (const std::exception&) {
        }
    }
}

// The communication thread's own: no other thread opens or closes the port.
void new_goniometr::open_port(bool after_loss) {
    std::lock_guard lock(connect_mutex_);
    discover();
    if (!czy_plug_in) return;
    close_port();
    std::shared_ptr<device::Link> link;
    try {
        // A throwing or null opener leaves the port closed, and a later pass tries again.
        link = options_.open_link(esp32_port_, link_settings_);
    } catch (const std::exception&) {
        return;
    }
    if (!link) return;
    // The timeout in seconds becomes whole milliseconds: 0.5 gives 500 ms, and fractions of a
    // millisecond are cut off.
    read_timeout_ = std::chrono::milliseconds(static_cast<int>(link_settings_.timeout * 1000));
    // A fresh watch on a new link starts its opening grace now and forgets queries written on the
    // old link.
    answers_.reset(clock_->now());
    stamped_queries_.clear();
    fault_ = ControllerFault::none;
    {
        std::lock_guard l(link_mutex_);
        esp32_ser_ = link;
        port_open_ = link->is_open();
    }
    // Queued although not yet connected: the thread sets that at its next pass.
    if (after_loss) {
        for (const char* q : {"limits1", "limits2", "limits3", "runtime1", "runtime2", "runtime3", "P10", "P20", "P30",
                              "P1", "P2", "P3"}) {
            queue_.push(q);
        }
    } else {
        for (const char* q : {"runtime1", "runtime2", "runtime3"}) queue_.push(q);
    }
}

void new_goniometr::_try_connect() { open_port(false); }

void new_goniometr::_reconnect() {
    // Counts every reconnect attempt, whether it succeeds or not.
    ++reconnects_;
    open_port(true);
}

void new_goniometr::connect(int baudrate, double timeout) {
    {
        std::lock_guard lock(connect_mutex_);
        link_settings_.baudrate = baudrate;
        link_settings_.timeout = timeout;
    }
    // The thread may be inside a read on the link this would replace: it opens the port itself.
    connect_asked_ = true;
}

void new_goniometr::send_command(const std::string& command) {
    // Nothing is queued while the port is closed, and the command is dropped without notice.
    if (port_open_) queue_.push(command);
}

void new_goniometr::start_thread() {
    // A second call while the thread runs does nothing.
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

void new_goniometr::write_last_stop() {
    std::shared_ptr<device::Link> link;
    {
        std::lock_guard lock(link_mutex_);
        if (port_open_) link = esp32_ser_;
    }
    if (!link) return;
    // Whatever the controller was told last (a live sweep, a long move, a homing) ends here; the
    // controller ends its position stream with the move.
    try {
        // Written straight to the link, past the queue and the answer watch; write errors are
        // ignored.
        link->write("STOP\n");
    } catch (const std::exception&) {
    }
}

void new_goniometr::stop_thread() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void new_goniometr::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        const auto pause = communication_pass();
        clock_->sleep_for(pause, stop);
    }
}

std::chrono::milliseconds new_goniometr::communication_pass() {
    // The request is consumed here. A pass that has just tried to connect does not also reconnect,
    // so each pass makes at most one attempt.
    const bool asked = connect_asked_.exchange(false);
    if (asked) _try_connect();
    std::shared_ptr<device::Link> link;
    {
        std::lock_guard lock(link_mutex_);
        if (port_open_) link = esp32_ser_;
    }
    if (!link) {
        status.czy_connected = false;
        fault_ = ControllerFault::none;
        if (!asked) _reconnect();
        // With no open link, the state and fault are cleared before the second's pause, so no
        // stale fault outlives the link.
        return kReconnectPause;
    }
    // A new link gets a fresh reader, so no partial line from the old link is joined to new input.
    if (link != reader_link_) {
        reader_.reset();
        reader_link_ = link;
    }
    try {
        if (status.czy_do_stop) {
            write_line(*link, "STOP");
            write_line(*link, "STOP");
            // The flag is cleared only after both writes succeed; if a write throws, the STOP pair
            // goes out again on the next link.
            status.czy_do_stop = false;
        }
        const auto now = clock_->now();
        if (now - last_purge_ > kPurgeInterval) {
            queue_.purge_selected_duplicates();
            last_purge_ = now;
        }
        // At most one queued command is written in each pass.
        if (auto command = queue_.pop()) write_line(*link, *command);
        read_and_parse(*link);
        // During a live sweep, two lines are read in each pass to keep up with the position
        // stream.
        if (status.czy_live_p10) read_and_parse(*link);
        status.czy_connected = true;
        update_fault();
    } catch (const std::exception&) {
        close_port();
        status.czy_connected = false;
        fault_ = ControllerFault::none;
        // Any link error closes the port and reconnects at once, then waits a second before the
        // next pass.
        _reconnect();
        return kReconnectPause;
    }
    return kPassPause;
}

void new_goniometr::write_line(device::Link& link, const std::string& command) {
    link.write(command + "\n");
    const auto now = clock_->now();
    // The watch learns of the command only after the write succeeds; a line that failed to go out
    // is not counted as waiting for a reply.
    answers_.written(command, now);
    const std::string_view word = command_word(command);
    if (is_stamped_query(word)) {
        auto& asked = stamped_queries_[std::string(word)];
        asked.push_back(now);
        if (asked.size() > kMaxQueriesKept) asked.pop_front();
    } else if (moves_gamma(word)) {
        status.gamma_move_written.set(now);
    } else if (word == "speed1" || word == "speed2" || word == "speed3") {
        // The digit picks the slot: "speed2" gives index 1.
        status.speed_written[static_cast<std::size_t>(word.back() - '1')].set(now);
    }
}

std::chrono::steady_clock::time_point new_goniometr::query_answered(std::string_view key,
                                                                   std::chrono::steady_clock::time_point now) {
    const auto it = stamped_queries_.find(key);
    // A key with no recorded writes counts as asked now.
    if (it == stamped_queries_.end()) return now;
    auto& asked = it->second;
    while (!asked.empty() && now - asked.front() > kQueryForgotten) asked.pop_front();
    // The controller answers in order; a reply nobody asked for (the live stream) is as new as
    // its reading.
    if (asked.empty()) return now;
    // The oldest write still waiting is the one this reply answers.
    const auto t = asked.front();
    asked.pop_front();
    return t;
}

std::optional<double> new_goniometr::gamma_read_after_move(std::chrono::steady_clock::time_point queued) const {
    return read_after(status.position_1_custom, status.gamma_move_written, queued);
}

void new_goniometr::read_and_parse(device::Link& link) {
    // Reading is skipped when no input waits, so a pass does not block on a quiet link.
    if (!reader_.has_input(link)) return;
    const auto raw = reader_.read_line(link, *clock_, read_timeout_);
    if (!raw) return;
    const std::string text = decode_utf8_replacing(*raw);
    // A reply counts from when it arrived: a line that waited in the reader for a later pass
    // would otherwise stamp an old position as new.
    const auto now = reader_.arrived_at().value_or(clock_->now());
    auto fx = parser_.handle_response(strip_blanks(text), now);
    answers_.read(fx, now);
    for (auto& n : fx.notices) post(std::move(n));
    // The parser's request to back C off is carried out as a relative C move of -4.1; it is queued
    // only while connected.
    if (fx.back_off_c) obrot_w_pion(-4.1);
}

void new_goniometr::update_fault() {
    const ControllerFault now = answers_.evaluate(clock_->now(), status.czy_grzyb.load());
    // Only a change of verdict posts anything; the same fault over many passes stays silent.
    const ControllerFault before = fault_.exchange(now);
    if (now == before) return;
    if (now != ControllerFault::none) {
        // Once for each time it begins: the log does not fill while it lasts.
        post(Notice::log(fault_text(now)));
        post(Notice::status(fault_text(now), "red"));
    } else if (is_answer_fault(before) || is_axis_silence(before)) {
        post(Notice::log("The controller answers again"));
        post(Notice::status("The controller answers again", "white"));
    }
}

void new_goniometr::post(Notice n) {
    // The host is notified only when outbox_.post returns true.
    if (outbox_.post(std::move(n)) && app_) app_->notices_ready();
}

void new_goniometr::show_status(const std::string& text, const std::string& colour) {
    if (app_) {
        // With a host, the status goes to it directly; without one, it waits in the outbox as a
        // notice.
        app_->show_status(text, colour);
    } else {
        post(Notice::status(text, colour));
    }
}

// ---------------------------------------------------------------- operations

void new_goniometr::queue_if_connected(const std::string& command) {
    if (connected()) send_command(command);
}

void new_goniometr::stop_motor() {
    // The thread writes the STOP pair at its next pass, ahead of any queued command.
    if (connected()) status.czy_do_stop = true;
}

void new_goniometr::stop_all_motion() {
    // Queued moves are dropped first, so none of them is written after the STOP.
    queue_.drop_motion();
    stop_motor();
}

void new_goniometr::stop_for_program_end() {
    stop_all_motion();
    // Clearing the live flag ends the double reads in each pass.
    status.czy_live_p10 = false;
}

void new_goniometr::get_position_1() { queue_if_connected("P1"); }
void new_goniometr::get_position_2() { queue_if_connected("P2"); }
void new_goniometr::get_position_3() { queue_if_connected("P3"); }
void new_goniometr::get_position_01() { queue_if_connected("P10"); }
void new_goniometr::get_position_02() { queue_if_connected("P20"); }
void new_goniometr::get_position_03() { queue_if_connected("P30"); }
void new_goniometr::get_position_enkoder() { queue_if_connected("PE"); }
void new_goniometr::get_speed_1() { queue_if_connected("getSpeed1"); }
void new_goniometr::get_speed_2() { queue_if_connected("getSpeed2"); }
void new_goniometr::get_speed_3() { queue_if_connected("getSpeed3"); }
void new_goniometr::get_time_ax_1() { queue_if_connected("runtime1"); }
void new_goniometr::get_time_ax_2() { queue_if_connected("runtime2"); }
void new_goniometr::get_time_ax_3() { queue_if_connected("runtime3"); }
void new_goniometr::get_limits_1() { queue_if_connected("limits1"); }
void new_goniometr::get_limits_2() { queue_if_connected("limits2"); }
void new_goniometr::get_limits_3() { queue_if_connected("limits3"); }
void new_goniometr::read_krancowka() { queue_if_connected("LS1"); }

void new_goniometr::set_speed_1(CommandNumber speed) {
    if (!connected()) return;
    // A γ speed outside kMinSpeed1 to kMaxSpeed1, bounds included, is not sent; the window is told
    // instead.
    if (within(speed.value, kMinSpeed1, kMaxSpeed1)) {
        send_command(with_number("speed1 ", speed));
    } else {
        show_status(" Incorrect speed for y axis!", "orange");
    }
}

// Z and C speeds go out as given: their ranges are kept where they are typed (the Settings
// tab), and a LID run turns C faster than the Settings sliders reach.
void new_goniometr::set_speed_2(CommandNumber speed) { queue_if_connected(with_number("speed2 ", speed)); }

void new_goniometr::set_speed_3(CommandNumber speed) { queue_if_connected(with_number("speed3 ", speed)); }

void new_goniometr::obrot_w_poziom(CommandNumber krok) {
    // γ moves are refused while a calibration is flagged.
    if (connected() && !status.czy_kalibracja) send_command(with_number("M ", krok));
}

void new_goniometr::przesuniecie_w_poziom(CommandNumber krok) { queue_if_connected(with_number("N ", krok)); }

void new_goniometr::obrot_w_pion(CommandNumber krok) { queue_if_connected(with_number("L ", krok)); }

void new_goniometr::start_live(CommandNumber degrees) {
    if (!connected()) return;
    // The flag is set before the command is queued, so the double reads begin in time for the
    // stream; the degrees follow "LIVE" with no blank.
    status.czy_live_p10 = true;
    send_command(with_number("LIVE", degrees));
}

void new_goniometr::go_to_zero_custom_1() { queue_if_connected("H2"); }
void new_goniometr::go_to_zero_custom_3() { queue_if_connected("G2"); }
void new_goniometr::go_to_zero_custom_all() { queue_if_connected("T"); }

void new_goniometr::go_to_bazowanie_1() {
    // A second calibration request is ignored while one is flagged; this code sets the flag and
    // does not clear it.
    if (!connected() || status.czy_kalibracja) return;
    show_status("Start y axis calibration", "white");
    send_command("H");
    status.czy_kalibracja = true;
}

void new_goniometr::go_to_bazowanie_2() {
    if (!connected() || status.czy_kalibracja) return;
    show_status("Start Z axis calibration", "white");
    send_command("JS");
    status.czy_kalibracja = true;
}

void new_goniometr::go_to_bazowanie_3() {
    if (!connected() || status.czy_kalibracja) return;
    show_status("Start C axis calibration", "white");
    send_command("G");
    status.czy_kalibracja = true;
}

void new_goniometr::set_new_custom_0_1() { queue_if_connected("A"); }
void new_goniometr::set_new_custom_0_2() { queue_if_connected("S"); }

void new_goniometr::set_new_custom_0_3() {
    if (!connected()) return;
    // The status appears after the command is queued, which set_new_custom_0_1 and
    // set_new_custom_0_2 do not do.
    send_command("D");
    show_status("Set a new custom 0", "white");
}

void new_goniometr::odblokuj() { queue_if_connected("Odblokuj"); }

}  // namespace q58::goniometer
