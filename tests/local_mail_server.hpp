#pragma once
// Local servers for the mail tests: outside programs run with an argument list, self-signed
// certificates for 127.0.0.1 and the SMTPS sink of tests/data/mail, each on a port the system
// chooses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <filesystem>
#include <sstream>
#include <string>

namespace q58::test {

// Runs a program with an argument list; stopped by its process id when the object goes.
class Child {
public:
    Child(const QString& program, const QStringList& args, const QString& workdir = {}) {
        proc_.setProgram(program);
        proc_.setArguments(args);
        if (!workdir.isEmpty()) proc_.setWorkingDirectory(workdir);
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start();
    }
    ~Child() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();  // SIGTERM to its pid
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
    // The first output line that starts with `prefix`, waiting at most `ms` in total.
    std::string line_starting_with(const std::string& prefix, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        std::string seen;
        while (t.elapsed() < ms) {
            while (proc_.canReadLine()) {
                std::string line = proc_.readLine().trimmed().toStdString();
                seen += line + "\n";
                if (line.rfind(prefix, 0) == 0) return line;
            }
            if (proc_.state() == QProcess::NotRunning) break;
            proc_.waitForReadyRead(200);
        }
        ADD_FAILURE() << "no line \"" << prefix << "\" from " << proc_.program().toStdString() << ": " << seen
                      << proc_.readAll().toStdString();
        return {};
    }
    bool finish(int ms) { return proc_.waitForFinished(ms) && proc_.exitCode() == 0; }

private:
    QProcess proc_;
};

inline void make_cert(const std::filesystem::path& dir, const std::string& name, const std::string& ip) {
    Child c("openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             QString::fromStdString((dir / (name + ".key")).string()), "-out",
             QString::fromStdString((dir / (name + ".pem")).string()), "-days", "2", "-subj",
             QString::fromStdString("/CN=" + ip), "-addext", QString::fromStdString("subjectAltName=IP:" + ip)});
    ASSERT_TRUE(c.finish(20000)) << "openssl req failed";
}

inline int closed_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline std::string port_of(const std::string& line, int field) {
    std::istringstream in(line);
    std::string w;
    for (int i = 0; i <= field; ++i) in >> w;
    return w;
}

}  // namespace q58::test
