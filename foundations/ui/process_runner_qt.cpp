#include "foundations/ui/process_runner_qt.hpp"

#include <QProcess>
#include <QStringList>

namespace q58::foundations::ui {

ProcessResult QProcessRunner::run(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& standard_input) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QString::fromStdString(program), args);
    ProcessResult r;
    if (!p.waitForStarted(5000)) return r;
    r.started = true;
    if (!standard_input.empty()) p.write(standard_input.data(), static_cast<qint64>(standard_input.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(static_cast<int>(limit_.count()))) {
        p.kill();
        p.waitForFinished(2000);
        r.exit_code = -1;
        return r;
    }
    r.output = p.readAllStandardOutput().toStdString();
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

}  // namespace q58::foundations::ui
