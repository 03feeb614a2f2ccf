#pragma once
// new_goniometr, the driver of the goniometer's motion controller (an ESP32 behind a USB-UART bridge).
// Every operation only queues a command line; one communication thread alone opens, writes to,
// reads from and closes the port, parses the replies into the status fields and hands status
// texts and log lines to the owning window. No caller ever waits for a reply. The thread also
// watches the answers: a controller that stops answering, answers what cannot be read or leaves
// an axis standing where it was sent is named (`controller_fault`).
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "device/clock.hpp"
#include "device/link.hpp"
#include "device/serial_link.hpp"
#include "goniometer/answer_watch.hpp"
#include "goniometer/command_queue.hpp"
#include "goniometer/command_text.hpp"
#include "goniometer/goniometer_status.hpp"
#include "goniometer/line_reader.hpp"
#include "goniometer/notices.hpp"
#include "goniometer/reply_parser.hpp"

namespace q58::goniometer {

// The window that owns the driver.
class GoniometerHost {
public:
    virtual ~GoniometerHost() = default;
    // A status text of an operation called on the GUI thread; shown at once.
    virtual void show_status(const std::string& text, const std::string& colour) = 0;
    // Called from the communication thread when notices start waiting in the driver's
    // outbox; the host takes them (take_notices) on its GUI thread.
    virtual void notices_ready() = 0;
};

// Settings of the controller's port.
struct LinkSettings {
    int baudrate = 460800;
    double timeout = 0.1;  // read time-out, seconds
};

// Opens the found port; throws device::LinkError when it cannot.
using LinkOpener = std::function<std::shared_ptr<device::Link>(const std::string& device, const LinkSettings&)>;

// The serial port at the settings, 8N1, opened, closed and opened again.
std::shared_ptr<device::Link> open_controller_port(const std::string& device, const LinkSettings& settings);

struct GoniometerOptions {
    std::shared_ptr<device::Clock> clock;           // empty: the steady clock
    std::shared_ptr<device::PortEnumerator> ports;  // empty: the machine's ports
    LinkOpener open_link;                           // empty: open_controller_port
    std::vector<std::string> unit_serial_numbers;   // serial numbers of the units' WCH bridges
    bool start = true;                              // start the communication thread at once
};

class new_goniometr {
public:
    // `app` is the owning window (may be null: notices then only wait in the outbox).
    explicit new_goniometr(GoniometerHost* app, GoniometerOptions options = {});
    ~new_goniometr();
    new_goniometr(const new_goniometr&) = delete;
    new_goniometr& operator=(const new_goniometr&) = delete;

    // ---- link ----
    void check_goniometr_plug_in();
    // Stores the port settings and asks the communication thread to open the port with them at
    // its next pass; the caller's thread never touches the port.
    void connect(int baudrate = 460800, double timeout = 0.1);
    void send_command(const std::string& command);
    void start_thread();
    void stop_thread();
    // One pass of the communication thread (tests drive it by hand with start = false);
    // returns the pause before the next one.
    std::chrono::milliseconds communication_pass();

    // ---- operations (each does nothing unless connected) ----
    void stop_motor();
    // STOP as the operator gives it: STOP ahead of the queue, and the moves still waiting in the
    // queue dropped (also while not connected), so nothing moves again until a new command.
    void stop_all_motion();
    // The program ends: STOP as above and the position stream no longer read. The driver's end
    // (its destructor) writes STOP once more before it closes the port, so that an arm never goes
    // on moving with no program attached, however the program came to its end.
    void stop_for_program_end();
    bool get_grzyb() const { return status.czy_grzyb.load(); }
    void get_position_1();
    void get_position_2();
    void get_position_3();
    void get_position_01();
    void get_position_02();
    void get_position_03();
    void get_position_enkoder();
    void get_speed_1();
    void get_speed_2();
    void get_speed_3();
    void get_time_ax_1();
    void get_time_ax_2();
    void get_time_ax_3();
    void get_limits_1();
    void get_limits_2();
    void get_limits_3();
    void read_krancowka();
    void set_speed_1(CommandNumber speed);
    void set_speed_2(CommandNumber speed);
    void set_speed_3(CommandNumber speed);
    void obrot_w_poziom(CommandNumber krok);
    void przesuniecie_w_poziom(CommandNumber krok);
    void obrot_w_pion(CommandNumber krok);
    void start_live(CommandNumber degrees);
    void go_to_zero_custom_1();
    void go_to_zero_custom_3();
    void go_to_zero_custom_all();
    void go_to_bazowanie_1();
    void go_to_bazowanie_2();
    void go_to_bazowanie_3();
    void set_new_custom_0_1();
    void set_new_custom_0_2();
    void set_new_custom_0_3();
    void odblokuj();

    // Status texts and log lines of the communication thread, in the order they arose.
    std::vector<Notice> take_notices() { return outbox_.take(); }

    // ---- state ----
    GoniometerStatus status;
    // The γ speeds the driver lets through, both ends included; Z and C go out unchecked.
    static constexpr double kMinSpeed1 = 0.05, kMaxSpeed1 = 20.0;

    std::atomic<bool> czy_plug_in{false};
    std::string esp32_port() const;
    bool port_open() const { return port_open_.load(); }
    CommandQueue& command_queue() { return queue_; }
    // Reopen attempts made by the communication thread so far.
    int reconnects() const { return reconnects_.load(); }

    // Field-style access as the window and the sequencer use it.
    bool czy_connected() const { return status.czy_connected.load(); }

    // The custom γ as read in answer to a query written after the last move of γ, when that move
    // was written at or after `queued` (the moment a caller queued its move); nullopt until then.
    std::optional<double> gamma_read_after_move(std::chrono::steady_clock::time_point queued) const;

    // What is wrong with the controller's answers now (none while not connected).
    ControllerFault controller_fault() const { return fault_.load(); }

private:
    bool connected() const { return status.czy_connected.load(); }
    void queue_if_connected(const std::string& command);
    void show_status(const std::string& text, const std::string& colour);
    void post(Notice n);
    void open_port(bool after_loss);
    void _try_connect();
    void _reconnect();
    void discover();  // caller holds connect_mutex_
    void close_port();
    void read_and_parse(device::Link& link);
    void write_line(device::Link& link, const std::string& command);
    // When the query a reply of `key` answers was written (see ReplyParser::asked_at).
    std::chrono::steady_clock::time_point query_answered(std::string_view key, std::chrono::steady_clock::time_point now);
    // Takes the answer watch's verdict and tells the window of a change.
    void update_fault();
    void run(std::stop_token stop);
    // The last line to the controller before the port closes (the thread has ended).
    void write_last_stop();

    GoniometerHost* app_;
    GoniometerOptions options_;
    std::shared_ptr<device::Clock> clock_;
    LinkSettings link_settings_;                   // as `connect` stored them (connect_mutex_)
    std::chrono::milliseconds read_timeout_{100};  // of the open link (the thread's own)
    std::atomic<bool> connect_asked_{false};
    CommandQueue queue_;
    NoticeOutbox outbox_;
    ReplyParser parser_;
    LineReader reader_;

    mutable std::mutex connect_mutex_;  // discovery results and the settings
    mutable std::mutex link_mutex_;     // the handle itself
    std::shared_ptr<device::Link> esp32_ser_;
    std::shared_ptr<device::Link> reader_link_;  // the link the reader's held bytes came from
    std::atomic<bool> port_open_{false};
    std::string esp32_port_;
    std::chrono::steady_clock::time_point last_purge_;
    std::atomic<int> reconnects_{0};
    AnswerWatch answers_;  // the thread's own
    // Per position or speed query ("P10", "getSpeed1", ...), when each one still waiting for its
    // reply was written, oldest first (the thread's own).
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>, std::less<>> stamped_queries_;
    std::atomic<ControllerFault> fault_{ControllerFault::none};
    std::jthread thread_;
};

}  // namespace q58::goniometer
