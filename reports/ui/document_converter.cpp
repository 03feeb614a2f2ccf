#include "reports/ui/document_converter.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <spdlog/spdlog.h>

#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "foundations/platform/data_folders.hpp"
#include "foundations/platform/guarded_child.hpp"
#include "foundations/ui/path_text.hpp"
#include "reports/pdf_work_folders.hpp"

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

#ifndef _WIN32
// Office programs kept running, one per settings folder. Each holds a small document of our own
// open ("warm/keep-warm.txt" of the settings' home): the office program ends as soon as it has no
// document left, and the lock file it makes beside that document tells that it is ready. A
// conversion started with the same settings hands its document to the running program.
class WarmOffices {
public:
    static WarmOffices& instance() {
        static WarmOffices offices;
        return offices;
    }
    ~WarmOffices() { stop_all(); }

    void start(const QString& program, const fs::path& home, const fs::path& profile) {
        std::lock_guard lock(mutex_);
        if (auto it = running_.find(home); it != running_.end()) {
            if (it->second.process.running()) return;
            running_.erase(it);
        }
        const fs::path warm = home / "warm";
        std::error_code ec;
        fs::create_directories(warm, ec);
        const fs::path document = warm / "keep-warm.txt";
        const fs::path ready = warm / ".~lock.keep-warm.txt#";
        fs::remove(ready, ec);  // left by an office program that did not end cleanly
        { std::ofstream(document, std::ios::trunc); }
        // Left by an office program that was not stopped (the program ended abruptly).
        const fs::path temp = office_temp_home(home) / "warm";
        fs::remove_all(temp, ec);
        fs::create_directories(temp, ec);
        // Under a guard of ours, so that it ends with us however we end.
        foundations::GuardedChild office;
        if (!office.start(program.toStdString(),
                          {user_installation_argument(profile).toStdString(), "--headless", "--norestore",
                           document.string()},
                          {"TMPDIR=" + temp.string()})) {
            spdlog::warn("the office program could not be started ahead: {}", office.error());
            return;
        }
        running_[home] = Office{std::move(office), ready, profile, temp};
        // Stopped when the program closes (and, should it not close normally, at its exit, or by
        // its guard when the program is killed).
        static std::once_flag on_quit;
        std::call_once(on_quit, [] {
            if (auto* app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { WarmOffices::instance().stop_all(); });
        });
    }

    enum class Readiness { ready, none, starting };

    // Waits until the office program of `home` is ready, at most `limit`, not past a
    // cancellation: `none` when none runs for it (or it ended meanwhile), `starting` when it
    // runs but was not ready in time.
    Readiness wait_ready(const fs::path& home, std::chrono::milliseconds limit, const std::function<bool()>& cancelled) {
        const auto end = Clock::now() + limit;
        while (true) {
            {
                std::lock_guard lock(mutex_);
                auto it = running_.find(home);
                if (it == running_.end()) return Readiness::none;
                if (!it->second.process.running()) {
                    running_.erase(it);
                    return Readiness::none;
                }
                std::error_code ec;
                if (fs::exists(it->second.ready, ec)) return Readiness::ready;
            }
            if (Clock::now() > end || (cancelled && cancelled())) return Readiness::starting;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    bool running(const fs::path& home) {
        std::lock_guard lock(mutex_);
        auto it = running_.find(home);
        return it != running_.end() && it->second.process.running();
    }

    void stop(const fs::path& home) {
        std::lock_guard lock(mutex_);
        if (auto it = running_.find(home); it != running_.end()) {
            end_office(it->second);
            running_.erase(it);
        }
    }

    // Side by side: a document laid out in parts leaves several running, and each takes a
    // moment to end.
    void stop_all() {
        std::lock_guard lock(mutex_);
        std::vector<std::thread> ending;
        for (auto& [home, office] : running_) ending.emplace_back([&office = office] { end_office(office); });
        for (std::thread& t : ending) t.join();
        running_.clear();
    }

private:
    struct Office {
        foundations::GuardedChild process;
        fs::path ready;
        fs::path profile;
        fs::path temp;
    };

    // Asks the office program to end, then stops it with whatever it started; its lock of its
    // settings goes with it.
    static void end_office(Office& office) {
        office.process.stop(std::chrono::seconds(5));
        std::error_code ec;
        fs::remove(office.ready, ec);
        fs::remove(office.profile / ".lock", ec);
        remove_office_pipe(office.profile);
        fs::remove_all(office.temp, ec);
    }

    std::mutex mutex_;
    std::map<fs::path, Office> running_;
};
#endif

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
                               const fs::path& pdf, std::chrono::milliseconds limit, const std::function<bool()>& cancelled,
                               const fs::path& temp_folder) {
    ConversionResult r;
    const auto start = Clock::now();
    if (cancelled && cancelled()) return {.message = "the conversion was cancelled", .cancelled = true};
    bool finished = false, stopped = false;
#ifndef _WIN32
    // Under a guard of ours: it ends with us, and a stop takes its children (the office suite's
    // real program under its launcher) with it.
    foundations::GuardedChild p;
    std::vector<std::string> args;
    for (const QString& a : arguments) args.push_back(a.toStdString());
    std::vector<std::string> environment;
    if (!temp_folder.empty()) environment.push_back("TMPDIR=" + temp_folder.string());
    if (!p.start(program.toStdString(), args, environment, true)) {
        r.message = p.error();
        r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return r;
    }
    // Waited for in short steps, so that a cancellation is seen soon.
    while (!finished && !stopped && Clock::now() - start < limit) {
        finished = p.wait(std::chrono::milliseconds(200)).has_value();
        stopped = cancelled && cancelled();
    }
    if (!finished) p.stop(std::chrono::milliseconds(0));
    const QString output = tail_of(QByteArray::fromStdString(p.output()));
    if (!finished) {
        r.timed_out = !stopped;
        r.cancelled = stopped;
        r.message = stopped ? "the conversion was cancelled"
                            : "the converter did not finish within " + std::to_string(limit.count() / 1000) + " s";
    } else {
        // A signal shows as 128 + the signal, as a shell reports it (below).
        r.exit_code = *p.status();
    }
#else
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!temp_folder.empty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", qpath(temp_folder));
        p.setProcessEnvironment(environment);
    }
    p.start();
    if (!p.waitForStarted(10000)) {
        r.message = "cannot start " + program.toStdString() + ": " + p.errorString().toStdString();
        r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return r;
    }
    while (!finished && !stopped && Clock::now() - start < limit) {
        finished = p.waitForFinished(200) || p.state() == QProcess::NotRunning;
        stopped = cancelled && cancelled();
    }
    const QString output = tail_of(p.readAll());
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
        r.timed_out = !stopped;
        r.cancelled = stopped;
        r.message = stopped ? "the conversion was cancelled"
                            : "the converter did not finish within " + std::to_string(limit.count() / 1000) + " s";
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.exit_code = p.exitCode();
    } else {
        r.crashed = true;
        r.message = "the converter crashed";
    }
#endif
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

fs::path office_pipe(const fs::path& profile) {
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(qpath(profile)).toEncoded());
    QByteArray utf16;
    for (const QChar c : url) {
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    std::string hex;
    for (const char b : QCryptographicHash::hash(utf16, QCryptographicHash::Md5))
        hex += QString::number(static_cast<unsigned char>(b), 16).toStdString();
#ifdef _WIN32
    const std::string user = "0";
#else
    const std::string user = std::to_string(::getuid());
#endif
    return fs::path("/tmp") / ("OSL_PIPE_" + user + "_SingleOfficeIPC_" + hex);
}

fs::path office_temp_home(const fs::path& profile_home) { return profile_home / "tmp"; }

fs::path pdf_work_notes(const fs::path& profile_home) { return profile_home / "pdf-work"; }

std::vector<fs::path> remove_abandoned_pdf_work_folders_of(const fs::path& profile_home) {
    std::vector<fs::path> removed = remove_abandoned_pdf_work_folders(pdf_work_notes(profile_home));
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(profile_home, ec))
        if (e.path().filename().string().starts_with("parallel-")) {
            const auto more = remove_abandoned_pdf_work_folders(pdf_work_notes(e.path()));
            removed.insert(removed.end(), more.begin(), more.end());
        }
    return removed;
}

void remove_abandoned_pdf_work_folders_at_start(const foundations::DataFolder& folder) {
    try {
        // Prepared for each data folder; the notes live in the main one.
        if (fs::path(folder.LOCAL_DIR) != foundations::get_local_dir(foundations::kMainAppName)) return;
        remove_abandoned_pdf_work_folders_of(default_office_profile_home());
    } catch (const std::exception& e) {
        spdlog::warn("the PDF working folders left by ended programs are not looked for: {}", e.what());
    }
}

void remove_office_pipe(const fs::path& profile) {
#ifndef _WIN32
    // Where /tmp cannot be written the office program falls back to /var/tmp.
    const fs::path name = office_pipe(profile).filename();
    for (const char* folder : {"/tmp", "/var/tmp"}) {
        std::error_code ec;
        if (fs::is_socket(folder / name, ec)) fs::remove(folder / name, ec);
    }
#else
    static_cast<void>(profile);
#endif
}

SofficeConverter::SofficeConverter(QString program, ConversionLimits limits, fs::path profile_home)
    : program_(std::move(program)), limits_(limits), profile_home_(std::move(profile_home)) {}

std::optional<std::string> SofficeConverter::prepare_profile() {
    if (profile_home_.empty()) {
        try {
            profile_home_ = default_office_profile_home();
        } catch (const std::exception& e) {
            spdlog::warn("no folder for the office program's settings: {}", e.what());
            return std::string("there is no folder for the office program's settings");
        }
    }
    std::error_code ec;
    fs::create_directories(profile_home_, ec);
    if (ec) {
        spdlog::warn("cannot make {}: {}", profile_home_.string(), ec.message());
        return "the folder for the office program's settings cannot be made";
    }
    // Settings left marked for safe mode by an earlier run are never used: made afresh instead.
    if (office_wants_safe_mode(profile())) renew_office();
    return std::nullopt;
}

void SofficeConverter::warm_up() {
    std::lock_guard lock(mutex_);
    keep_warm_ = true;
    start_warm_office();
}

void SofficeConverter::start_warm_office() {
#ifndef _WIN32
    const std::optional<QString> program = program_.isEmpty() ? find_soffice() : std::optional<QString>(program_);
    if (!program || prepare_profile()) return;
    WarmOffices::instance().start(*program, profile_home_, profile());
#endif
}

void SofficeConverter::renew_office() {
    stop_warm_office();
    remove_office_pipe(profile());
    discard_office_profile(profile());
}

void SofficeConverter::stop_warm_office() {
#ifndef _WIN32
    if (!profile_home_.empty()) WarmOffices::instance().stop(profile_home_);
#endif
}

bool SofficeConverter::warm_office_running() {
    std::lock_guard lock(mutex_);
#ifndef _WIN32
    return !profile_home_.empty() && WarmOffices::instance().running(profile_home_);
#else
    return false;
#endif
}

ConversionResult SofficeConverter::convert(const fs::path& docx, const fs::path& pdf) {
    std::lock_guard lock(mutex_);
    const std::optional<QString> program = program_.isEmpty() ? find_soffice() : std::optional<QString>(program_);
    if (!program) return {.message = "LibreOffice (soffice) is not installed", .converter_missing = true};
    if (stopped()) return {.message = "the conversion was cancelled", .cancelled = true};
    if (const auto problem = prepare_profile()) return {.message = *problem};
    const std::function<bool()> stop = [this] { return stopped(); };
    // A document handed to an office program still starting would start a second one on the
    // same settings: the conversion waits for the running one to be ready. Without one ready the
    // conversion starts the office program itself: a cold start, with the longer limit.
#ifndef _WIN32
    const auto start = Clock::now();
    const auto readiness = WarmOffices::instance().wait_ready(profile_home_, limits_.cold_start, stop);
    const bool warm = readiness == WarmOffices::Readiness::ready;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (readiness == WarmOffices::Readiness::starting) {
        ConversionResult r;
        if (stopped()) {
            r.message = "the conversion was cancelled";
            r.cancelled = true;
            spdlog::warn("the wait for the office program to start was cancelled after {} ms", waited.count());
        } else {
            r.timed_out = true;
            r.message = "the office program did not start within " +
                        std::to_string(limits_.cold_start.count() / 1000) + " s";
            spdlog::warn("{}", r.message);
        }
        // Hung while starting, or given up on by the operator: its settings are not trusted
        // again. It is not started again now (it would keep the next report waiting as long):
        // the next conversion starts it.
        renew_office();
        r.elapsed = waited;
        return r;
    }
#else
    const bool warm = false;
    const std::chrono::milliseconds waited{0};
#endif
    const std::chrono::milliseconds limit = limit_for_pages(warm ? limits_.conversion : limits_.cold_start);
    // The PDF is made in a fresh folder beside its place, then moved there: an older PDF of that
    // name is replaced only by a finished one, and is never taken for the new one.
    QTemporaryDir out(qpath(pdf.parent_path() / (std::string(kPdfWorkFolderPrefix) + "XXXXXX")));
    if (!out.isValid()) return {.message = "cannot write in " + pdf.parent_path().string()};
    const fs::path out_dir = out.path().toStdString();
    const PdfWorkFolderNote note(pdf_work_notes(profile_home_), out_dir);
    const QStringList args = {user_installation_argument(profile()),
                              "--headless",
                              "--convert-to",
                              kPdfExport,
                              "--outdir",
                              qpath(out_dir),
                              qpath(docx)};
    fs::path produced = out_dir / docx.filename();
    produced.replace_extension(".pdf");
    // Its temporary files in a folder of ours, removed with whatever a stopped converter left.
    std::error_code ec;
    fs::create_directories(office_temp_home(profile_home_), ec);
    QTemporaryDir temp(qpath(office_temp_home(profile_home_) / "conversion-XXXXXX"));
    ConversionResult r = run_converter(*program, args, produced, pdf, limit, stop,
                                       temp.isValid() ? fs::path(temp.path().toStdString()) : fs::path());
    r.elapsed += waited;
    const bool safe_mode = office_wants_safe_mode(profile());
    if (r.crashed || r.timed_out || safe_mode) {
        if (r.timed_out)
            r.message =
                "the office program did not finish the PDF within " + std::to_string(limit.count() / 1000) + " s";
        else
            r.message = "the office program crashed";
        // Not ok, even when a PDF came out of it.
        r.exit_code.reset();
        renew_office();
    } else if (!r.ok() && !r.pdf_made && r.message == "the converter made no PDF") {
        r.message = "the office program made no PDF of " + docx.filename().string();
    } else if (r.cancelled) {
        // The office program kept running may be stuck on this document: stopped with it. A
        // conversion's own office program was stopped already.
        if (warm) stop_warm_office();
        remove_office_pipe(profile());
    }
    // Ready again for the next report (the office program may have ended with this one), unless
    // this one hung or was stopped: the next conversion starts it then.
    if (keep_warm_ && !r.timed_out && !r.cancelled && !stopped()) start_warm_office();
    return r;
}

namespace {

// An outside tool's run: its status and what it wrote, or why it did not end.
struct ToolRun {
    std::optional<int> status;
    std::string output;
    std::string problem;
};

ToolRun run_tool(const QString& program, const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                 const std::function<bool()>& cancelled) {
    ToolRun run;
#ifndef _WIN32
    foundations::GuardedChild p;
    if (!p.start(program.toStdString(), arguments, {}, true)) {
        run.problem = p.error();
        return run;
    }
    const auto start = Clock::now();
    while (Clock::now() - start < limit && !(cancelled && cancelled())) {
        if (const auto status = p.wait(std::chrono::milliseconds(100))) {
            run.status = status;
            run.output = p.output();
            return run;
        }
    }
    p.stop(std::chrono::milliseconds(0));
    run.problem = program.toStdString() + (cancelled && cancelled() ? " was stopped" : " did not end in time");
#else
    static_cast<void>(program), static_cast<void>(arguments), static_cast<void>(limit), static_cast<void>(cancelled);
    run.problem = "not on this system";
#endif
    return run;
}

// The pages of a PDF as the PDF tools' pdfinfo counts them.
std::optional<int> pdf_pages(const QString& pdfinfo, const fs::path& pdf, const std::function<bool()>& cancelled) {
    const ToolRun run = run_tool(pdfinfo, {pdf.string()}, std::chrono::seconds(30), cancelled);
    if (run.status != 0) return std::nullopt;
    std::size_t at = run.output.find("\nPages:");
    if (at == std::string::npos && run.output.rfind("Pages:", 0) == 0) at = 0;
    if (at == std::string::npos) return std::nullopt;
    at = run.output.find(':', at) + 1;
    try {
        const int pages = std::stoi(run.output.substr(at));
        return pages > 0 ? std::optional<int>(pages) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> pdf_tool(const char* name) {
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

}  // namespace

void SofficeConverter::cancel() {
    cancelled_ = true;
    std::lock_guard lock(helpers_mutex_);
    for (auto& h : helpers_) h->cancel();
}

int SofficeConverter::parts_at_once() const {
    if (parts_at_once_ > 0) return parts_at_once_;
#ifdef _WIN32
    return 1;
#else
    if (!pdf_tool("pdfinfo") || !pdf_tool("pdfunite")) return 1;
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostPartsAtOnce);
#endif
}

SofficeConverter& SofficeConverter::helper(int k) {
    std::lock_guard lock(helpers_mutex_);
    while (static_cast<int>(helpers_.size()) < k) {
        const int n = static_cast<int>(helpers_.size()) + 2;
        helpers_.push_back(std::make_unique<SofficeConverter>(program_, limits_,
                                                              profile_home_ / ("parallel-" + std::to_string(n))));
        if (cancelled_) helpers_.back()->cancel();
    }
    return *helpers_[static_cast<std::size_t>(k - 1)];
}

void SofficeConverter::start_ahead() {
    std::lock_guard lock(mutex_);
    start_warm_office();
}

void SofficeConverter::prepare_parts(int parts) {
    {
        std::lock_guard lock(mutex_);
        if (prepare_profile()) return;
    }
    for (int k = 1; k < std::min(parts, kMostPartsAtOnce); ++k) helper(k).start_ahead();
}

ConversionResult SofficeConverter::convert_parts(const fs::path& docx, const DocumentParts& parts, const fs::path& pdf) {
    const int n = parts.count();
    const std::optional<QString> pdfinfo = pdf_tool("pdfinfo"), pdfunite = pdf_tool("pdfunite");
    if (n < 2 || n > kMostPartsAtOnce || !pdfinfo || !pdfunite) return convert(docx, pdf);
    if (stopped()) return {.message = "the conversion was cancelled", .cancelled = true};
    {
        std::lock_guard lock(mutex_);
        if (const auto problem = prepare_profile()) return {.message = *problem};
    }
    const auto start = Clock::now();
    const auto since_start = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start); };
    const std::function<bool()> stop = [this] { return stopped(); };
    const int whole_pages = expected_pages();
    // The whole at once, after the parts could not make it.
    const auto whole = [&](const std::string& why) {
        spdlog::warn("{} is converted as a whole: {}", docx.filename().string(), why);
        set_expected_pages(whole_pages);
        ConversionResult r = convert(docx, pdf);
        r.elapsed = since_start();
        return r;
    };
    QTemporaryDir work(qpath(pdf.parent_path() / (std::string(kPdfWorkFolderPrefix) + "XXXXXX")));
    if (!work.isValid()) return {.message = "cannot write in " + pdf.parent_path().string()};
    const fs::path folder = work.path().toStdString();
    const PdfWorkFolderNote note(pdf_work_notes(profile_home_), folder);
    for (int k = 1; k < n; ++k) helper(k).set_report_cancel(report_cancel());

    std::vector<int> pages(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) pages[static_cast<std::size_t>(k)] = parts.pages(k);
    std::vector<fs::path> pdfs;
    for (int k = 0; k < n; ++k) pdfs.push_back(folder / ("part " + std::to_string(k + 1) + ".pdf"));
    // Laid out once with the pages foreseen, and once more with the pages counted if they differ.
    for (int round = 0; round < 2; ++round) {
        int total = 0;
        std::vector<int> first_page;
        for (const int p : pages) {
            first_page.push_back(total + 1);
            total += p;
        }
        std::vector<ConversionResult> results(static_cast<std::size_t>(n));
        // Each part is written here, then laid out on a thread of its own while the next is
        // written (the first, the shortest, last and here). Not written on those threads: what a
        // thread takes for the writing would stay with the program after the thread has ended.
        const auto write = [&](int k) {
            const auto i = static_cast<std::size_t>(k);
            try {
                parts.write(k, first_page[i], total, folder / ("part " + std::to_string(k + 1) + ".docx"));
                return true;
            } catch (const std::exception& e) {
                results[i].message = std::string("its part could not be written: ") + e.what();
                return false;
            }
        };
        const auto lay_out = [&](int k) {
            const auto i = static_cast<std::size_t>(k);
            SofficeConverter& c = k == 0 ? *this : helper(k);
            c.set_expected_pages(pages[i]);
            results[i] = c.convert(folder / ("part " + std::to_string(k + 1) + ".docx"), pdfs[i]);
        };
        std::vector<std::thread> threads;
        for (int k = 1; k < n; ++k)
            if (write(k)) threads.emplace_back(lay_out, k);
        if (write(0)) lay_out(0);
        for (std::thread& t : threads) t.join();
        set_expected_pages(whole_pages);
        std::string times;
        for (const ConversionResult& r : results) times += (times.empty() ? "" : ", ") + std::to_string(r.elapsed.count());
        spdlog::info("the {} parts of {} laid out in {} ms", n, docx.filename().string(), times);
        // Helpers' office programs are started from here, a thread that lasts (see GuardedChild).
        for (int k = 1; k < n; ++k) helper(k).start_ahead();
        if (stopped() || std::any_of(results.begin(), results.end(), [](const auto& r) { return r.cancelled; }))
            return {.message = "the conversion was cancelled", .cancelled = true, .elapsed = since_start()};
        for (int k = 0; k < n; ++k) {
            ConversionResult r = results[static_cast<std::size_t>(k)];
            if (r.ok()) continue;
            // An office program that hangs or is missing would do no better with the whole.
            if (r.timed_out || r.converter_missing) {
                r.elapsed = since_start();
                return r;
            }
            return whole("part " + std::to_string(k + 1) + " of " + std::to_string(n) + " failed: " +
                         (r.message.empty() ? "the converter failed" : r.message));
        }
        std::vector<int> counted;
        for (const fs::path& p : pdfs) {
            const std::optional<int> c = pdf_pages(*pdfinfo, p, stop);
            if (!c) return whole("the pages of " + p.filename().string() + " cannot be counted");
            counted.push_back(*c);
        }
        if (counted == pages) {
            QStringList args;
            for (const fs::path& p : pdfs) args << qpath(p);
            args << qpath(folder / "joined.pdf");
            ConversionResult r = run_converter(*pdfunite, args, folder / "joined.pdf", pdf, limits_.conversion, stop);
            r.elapsed = since_start();
            if (r.ok() || r.cancelled) return r;
            return whole("its parts could not be joined: " + r.message);
        }
        std::string seen;
        for (int k = 0; k < n; ++k)
            seen += (k ? ", " : "") + std::to_string(counted[static_cast<std::size_t>(k)]) + " for " +
                    std::to_string(pages[static_cast<std::size_t>(k)]);
        spdlog::info("the parts of {} came out with {} pages: numbered again", docx.filename().string(), seen);
        pages = counted;
    }
    return whole("its parts' pages did not come out as counted");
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
    QTemporaryDir out(qpath(pdf.parent_path() / (std::string(kPdfWorkFolderPrefix) + "XXXXXX")));
    if (!out.isValid()) return {.message = "cannot write in " + pdf.parent_path().string()};
    std::optional<PdfWorkFolderNote> note;
    try {
        note.emplace(pdf_work_notes(default_office_profile_home()), fs::path(out.path().toStdString()));
    } catch (const std::exception& e) {
        spdlog::warn("the PDF's working folder is not noted: {}", e.what());
    }
    const fs::path produced = fs::path(out.path().toStdString()) / pdf.filename();
    fs::path script;
    if (!mac) {
        script = fs::path(out.path().toStdString()) / "word_to_pdf.ps1";
        QFile f(qpath(script));
        if (!f.open(QIODevice::WriteOnly) || f.write(word_powershell_script().toUtf8()) < 0)
            return {.message = "cannot write the conversion script"};
    }
    const WordCommand c = word_command(mac, docx, produced, script);
    // The first conversion waits for Word to start.
    ConversionResult r = run_converter(c.program, c.arguments, produced, pdf,
                                       limit_for_pages(started_ ? limits_.conversion : limits_.cold_start),
                                       [this] { return cancelled_ || report_cancelled(); });
    if (r.ok()) started_ = true;
    return r;
}

void stop_warm_offices() {
#ifndef _WIN32
    WarmOffices::instance().stop_all();
#endif
}

std::unique_ptr<DocumentConverter> make_default_converter() {
#if defined(__APPLE__) || defined(_WIN32)
    return std::make_unique<WordConverter>();
#else
    return std::make_unique<SofficeConverter>();
#endif
}

}  // namespace q58::reports::ui
