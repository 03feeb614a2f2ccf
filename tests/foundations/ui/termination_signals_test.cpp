#include "foundations/ui/termination_signals.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QObject>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "qt_wait.hpp"

namespace fui = q58::foundations::ui;

// Each signal that closes the program is named as itself in the log: a closed terminal's
// SIGHUP was logged as "SIGINT". The signal is sent to this process, as the terminal sends it.
TEST(TerminationSignals, TheLogNamesTheSignalThatCame) {
    for (const auto& [sig, name] : {std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        std::ostringstream log;
        struct Capture {
            std::shared_ptr<spdlog::logger> before = spdlog::default_logger();
            ~Capture() { spdlog::set_default_logger(before); }
        } capture;
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
        QObject context;
        int received = 0;
        ASSERT_TRUE(fui::handle_termination_signals(&context, [&](int s) { received = s; }));
        ::raise(sig);
        Q58_ASSERT_WAIT(received != 0, 5000);
        EXPECT_EQ(received, sig);
        EXPECT_NE(log.str().find(std::string("Signal ") + name + " received"), std::string::npos) << log.str();
    }
}
