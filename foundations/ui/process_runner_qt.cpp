/*
 * Runs one program through QProcess, writes the given text to its standard input, waits up to
 * limit_ and returns its standard output and exit code.
 */
#include "foundations/ui/process_runner_qt.hpp"

#include <QProcess>
#include <QStringList>

namespace q58::foundations::ui {

ProcessResult QProcessRunner::run(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& standard_input) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    ProcessResult r;
    // A cancel before the start returns the default result, with started left unset.
    if (cancelled_) return r;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QString::fromStdString(program), args);
    if (!p.waitForStarted(5000)) return r;
    r.started = true;
    if (!standard_input.empty()) p.write(standard_input.data(), static_cast<qint64>(standard_input.size()));
    // Closing the write channel gives the program end-of-file on its input.
    p.closeWriteChannel();
    // Waited for in short slices, so that a cancel ends the wait soon.
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    bool finished = false;
    while (!(finished = p.waitForFinished(100)) && !cancelled_ && p.state() != QProcess::NotRunning &&
           std::chrono::steady_clock::now() < deadline) {
    }
    // On a timeout or a cancel the program is killed and its output is dropped; exit_code is -1.
    if (!finished && p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        r.exit_code = -1;
        return r;
    }
    r.output = p.readAllStandardOutput().toStdString();
    // A crash also gives -1.
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

}  // namespace q58::foundations::ui
