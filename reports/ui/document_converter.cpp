#include "reports/ui/document_converter.hpp"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <spdlog/spdlog.h>

#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/path_text.hpp"

namespace q58::reports::ui {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using foundations::ui::qpath;

// The last lines a converter wrote, for the log of a failure.
QString tail_of(const QByteArray& output) {
    QString text = QString::fromLocal8Bit(output).trimmed();
    if (text.size() > 2000) text = "..." + text.right(2000);
    return text;
}

// The office suite leaves this file in its settings folder when it wants its next start to be in
// safe mode (after a crash or a failed start).
constexpr const char* kSafeModeMark = "safemode";

bool office_wants_safe_mode(const fs::path& profile) {
    std::error_code ec;
    return fs::exists(profile / kSafeModeMark, ec);
}

// Removes the office suite's settings folder so that the next start makes it afresh.
void discard_office_profile(const fs::path& profile) {
    std::error_code ec;
    fs::remove_all(profile, ec);
    if (ec) spdlog::warn("the office program's settings {} could not be removed: {}", profile.string(), ec.message());
}

}  // namespace

std::optional<QString> find_soffice() {
    const QStringList candidates = {"soffice",
                                    "libreoffice",
                                    "C:\\Program Files\\LibreOffice\\program\\soffice.exe",
                                    "C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe",
                                    "/Applications/LibreOffice.app/Contents/MacOS/soffice",
                                    "/usr/bin/libreoffice",
                                    "/usr/local/bin/libreoffice"};
    for (const QString& c : candidates) {
        // The search path answers first (an absolute name counts when it is an executable file),
        // then any existing file of that name.
        if (QFileInfo(c).isAbsolute()) {
            const QFileInfo info(c);
            if (info.isFile() && info.isExecutable()) return c;
        } else if (const QString found = QStandardPaths::findExecutable(c); !found.isEmpty()) {
            return found;
        }
        if (QFileInfo::exists(c)) return c;
    }
    return std::nullopt;
}

ConversionResult run_converter(const QString& program, const QStringList& arguments, const fs::path& produced,
                               const fs::path& pdf, std::chrono::milliseconds limit,
                               const std::atomic<bool>* cancelled) {
    ConversionResult r;
    const auto start = Clock::now();
    if (cancelled && *cancelled) return {.message = "the conversion was cancelled"};
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
#ifndef _WIN32
    // Its own process group, so that the limit stops the converter's children too.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    p.start();
    if (!p.waitForStarted(10000)) {
        r.message = "cannot start " + program.toStdString() + ": " + p.errorString().toStdString();
        r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return r;
    }
    // Waited for in short steps, so that a cancellation is seen soon.
    bool finished = false, stopped = false;
    while (!finished && !stopped && Clock::now() - start < limit) {
        finished = p.waitForFinished(200) || p.state() == QProcess::NotRunning;
        stopped = cancelled && *cancelled;
    }
    const QString output = tail_of(p.readAll());
    if (!finished) {
#ifndef _WIN32
        if (const qint64 pid = p.processId(); pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
        p.kill();
        p.waitForFinished(5000);
        r.timed_out = !stopped;
        r.message = stopped ? "the conversion was cancelled"
                            : "the converter did not finish within " + std::to_string(limit.count() / 1000) + " s";
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.exit_code = p.exitCode();
    } else {
        r.crashed = true;
        r.message = "the converter crashed";
    }
    std::error_code ec;
    if (!r.timed_out && fs::is_regular_file(produced, ec)) {
        fs::rename(produced, pdf, ec);
        if (ec) {
            fs::copy_file(produced, pdf, fs::copy_options::overwrite_existing, ec);
            if (!ec) fs::remove(produced, ec);
        }
        if (ec)
            r.message = "cannot move the PDF to " + pdf.string() + ": " + ec.message();
        else
            r.pdf_made = true;
    } else if (r.message.empty()) {
        r.message = "the converter made no PDF";
    }
    if (r.pdf_made && r.exit_code && *r.exit_code != 0)
        r.message = "the converter ended with status " + std::to_string(*r.exit_code);
    // A shell reports a program killed by a signal as 128 + the signal.
    if (r.exit_code && *r.exit_code > 128) {
        r.crashed = true;
        r.message = "the converter crashed";
    }
    // The operator gets the plain sentence; what the converter said goes to the log.
    if (!r.ok() && !output.isEmpty()) spdlog::warn("{} {}: {}", program.toStdString(), r.message, output.toStdString());
    r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return r;
}

fs::path default_office_profile_home() {
    return foundations::get_local_dir(foundations::kMainAppName) / "office-profile";
}

QString user_installation_argument(const fs::path& profile) {
    return "-env:UserInstallation=" + QString::fromUtf8(QUrl::fromLocalFile(qpath(profile)).toEncoded());
}

SofficeConverter::SofficeConverter(QString program, std::chrono::milliseconds limit, fs::path profile_home)
    : program_(std::move(program)), limit_(limit), profile_home_(std::move(profile_home)) {}

ConversionResult SofficeConverter::convert(const fs::path& docx, const fs::path& pdf) {
    std::lock_guard lock(mutex_);
    const std::optional<QString> program = program_.isEmpty() ? find_soffice() : std::optional<QString>(program_);
    if (!program) return {.message = "LibreOffice (soffice) is not installed"};
    if (profile_home_.empty()) {
        try {
            profile_home_ = default_office_profile_home();
        } catch (const std::exception& e) {
            spdlog::warn("no folder for the office program's settings: {}", e.what());
            return {.message = "there is no folder for the office program's settings"};
        }
    }
    std::error_code ec;
    fs::create_directories(profile_home_, ec);
    if (ec) {
        spdlog::warn("cannot make {}: {}", profile_home_.string(), ec.message());
        return {.message = "the folder for the office program's settings cannot be made"};
    }
    // Settings left marked for safe mode by an earlier run are never used: made afresh instead.
    if (office_wants_safe_mode(profile())) discard_office_profile(profile());
    // The PDF is made in a fresh folder beside its place, then moved there: an older PDF of that
    // name is replaced only by a finished one, and is never taken for the new one.
    QTemporaryDir out(qpath(pdf.parent_path() / ".q58-pdf-XXXXXX"));
    if (!out.isValid()) return {.message = "cannot write in " + pdf.parent_path().string()};
    const fs::path out_dir = out.path().toStdString();
    const QStringList args = {user_installation_argument(profile()),
                              "--headless",
                              "--convert-to",
                              "pdf",
                              "--outdir",
                              qpath(out_dir),
                              qpath(docx)};
    fs::path produced = out_dir / docx.filename();
    produced.replace_extension(".pdf");
    ConversionResult r = run_converter(*program, args, produced, pdf, limit_, &cancelled_);
    const bool safe_mode = office_wants_safe_mode(profile());
    if (r.crashed || r.timed_out || safe_mode) {
        if (r.timed_out)
            r.message = "the office program did not finish the PDF within " + std::to_string(limit_.count() / 1000) +
                        " s";
        else
            r.message = "the office program crashed";
        // Not ok, even when a PDF came out of it.
        r.exit_code.reset();
        discard_office_profile(profile());
    } else if (!r.ok() && !r.pdf_made && r.message == "the converter made no PDF") {
        r.message = "the office program made no PDF of " + docx.filename().string();
    }
    return r;
}

QString word_powershell_script() {
    return QStringLiteral(
        "param([string]$Source, [string]$Target)\n"
        "$ErrorActionPreference = 'Stop'\n"
        "$word = New-Object -ComObject Word.Application\n"
        "$word.Visible = $false\n"
        "try {\n"
        "  $doc = $word.Documents.Open($Source, $false, $true)\n"
        "  $doc.SaveAs([ref]$Target, [ref]17)\n"
        "  $doc.Close($false)\n"
        "} finally {\n"
        "  $word.Quit()\n"
        "}\n");
}

WordCommand word_command(bool mac, const fs::path& docx, const fs::path& pdf, const fs::path& script) {
    if (mac) {
        const QStringList lines = {"on run argv",
                                   "set docPath to item 1 of argv",
                                   "set pdfPath to item 2 of argv",
                                   "tell application \"Microsoft Word\"",
                                   "open (POSIX file docPath)",
                                   "set theDoc to active document",
                                   "save as theDoc file name pdfPath file format format PDF",
                                   "close theDoc saving no",
                                   "end tell",
                                   "end run"};
        QStringList args;
        for (const QString& l : lines) args << "-e" << l;
        args << qpath(docx) << qpath(pdf);
        return {"osascript", args};
    }
    return {"powershell",
            {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", qpath(script), qpath(docx),
             qpath(pdf)}};
}

ConversionResult WordConverter::convert(const fs::path& docx, const fs::path& pdf) {
    std::lock_guard lock(mutex_);
#if defined(__APPLE__)
    const bool mac = true;
#else
    const bool mac = false;
#endif
    // Word writes the PDF itself; it goes to a fresh name first and replaces the target only when
    // finished.
    QTemporaryDir out(qpath(pdf.parent_path() / ".q58-pdf-XXXXXX"));
    if (!out.isValid()) return {.message = "cannot write in " + pdf.parent_path().string()};
    const fs::path produced = fs::path(out.path().toStdString()) / pdf.filename();
    fs::path script;
    if (!mac) {
        script = fs::path(out.path().toStdString()) / "word_to_pdf.ps1";
        QFile f(qpath(script));
        if (!f.open(QIODevice::WriteOnly) || f.write(word_powershell_script().toUtf8()) < 0)
            return {.message = "cannot write the conversion script"};
    }
    const WordCommand c = word_command(mac, docx, produced, script);
    return run_converter(c.program, c.arguments, produced, pdf, limit_, &cancelled_);
}

std::unique_ptr<DocumentConverter> make_default_converter() {
#if defined(__APPLE__) || defined(_WIN32)
    return std::make_unique<WordConverter>();
#else
    return std::make_unique<SofficeConverter>();
#endif
}

}  // namespace q58::reports::ui
