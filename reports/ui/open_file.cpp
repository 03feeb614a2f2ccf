/*
 * Opens a file with the desktop's handler and turns every failure into a std::runtime_error whose
 * text the caller can show. On Windows with no program given, the shell's open action is used and
 * returns at once. Otherwise the program (the platform's opener or the given one) is started with
 * the path as its only argument and waited for, so a non-zero exit is reported as a failure.
 */
#include "reports/ui/open_file.hpp"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <stdexcept>

namespace q58::reports::ui {

namespace fs = std::filesystem;

void open_file(const fs::path& path, const QString& opener, std::chrono::milliseconds limit) {
    std::error_code ec;
    // With an error code given, a path whose existence cannot be checked counts as missing instead
    // of raising a filesystem error.
    if (!fs::exists(path, ec)) throw std::runtime_error(path.string() + " nie istnieje");
    const QString file = QString::fromStdString(path.string());
    QString program = opener;
    if (program.isEmpty()) {
#if defined(_WIN32)
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
            throw std::runtime_error("Cannot open " + path.string());
        return;
#elif defined(__APPLE__)
        program = "open";
#elif defined(__linux__)
        program = "xdg-open";
#else
        throw std::runtime_error("Nie obsugiwany system");
#endif
    }
    QProcess p;
    p.setProgram(program);
    p.setArguments({file});
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // Worst case the call blocks 10 s waiting for the start, then `limit` waiting for the end,
    // then 5 s after the kill.
    if (!p.waitForStarted(10000))
        throw std::runtime_error("Cannot start " + program.toStdString() + ": " + p.errorString().toStdString());
    if (!p.waitForFinished(static_cast<int>(limit.count()))) {
        // Only the opener itself is stopped: an application it started in the foreground stays.
        p.kill();
        p.waitForFinished(5000);
        throw std::runtime_error(program.toStdString() + " did not finish opening " + path.string());
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " could not open " + path.string() + " (status " +
                                 std::to_string(p.exitCode()) + ")");
}

}  // namespace q58::reports::ui
