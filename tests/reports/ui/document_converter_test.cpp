#include "reports/ui/document_converter.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "reports/docx/docx_document.hpp"
#include "reports/pdf_work_folders.hpp"
#include "reports/ui/open_file.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using q58::reports::ui::SofficeConverter;

namespace {

// A stand-in converter: a shell script taking the converter's arguments.
QString fake_converter(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    q58::test::write_text(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
    return QString::fromStdString(p.string());
}

// Writes "<outdir>/<docx stem>.pdf" as the office suite does ($6 is the output folder, $7 the
// document, after the profile argument and four options).
// The hidden folders PDFs are made in, in `folder`.
std::vector<fs::path> pdf_work_folders_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(q58::reports::kPdfWorkFolderPrefix)) found.push_back(e.path());
    return found;
}

constexpr const char* kWritesPdf = R"(stem=$(basename "$7" .docx); printf '%%PDF-1.4 fake' > "$6/$stem.pdf")";

}  // namespace

TEST(DocumentConverter, FakeConvertersThatSucceedFailAndHang) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "Raport 1.docx", "docx");
    const fs::path pdf = dir / "Raport 1.pdf";
    struct Case {
        const char* name;
        std::string body;
        bool made, ok, timed_out;
        std::optional<int> exit_code;
    };
    const Case cases[] = {
        {"succeeds", kWritesPdf, true, true, false, 0},
        {"fails", "echo 'source file could not be loaded' >&2; exit 1", false, false, false, 1},
        {"exits 0 without a PDF", "exit 0", false, false, false, 0},
        {"writes a PDF and fails", std::string(kWritesPdf) + "; exit 3", true, false, false, 3},
        {"hangs", "sleep 30", false, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        fs::remove(pdf);
        SofficeConverter conv(fake_converter(dir.path(), "conv.sh", c.body), 1500ms, dir / "office-profile");
        const auto start = std::chrono::steady_clock::now();
        const auto r = conv.convert(dir / "Raport 1.docx", pdf);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
        EXPECT_EQ(r.pdf_made, c.made) << c.name;
        EXPECT_EQ(fs::exists(pdf), c.made) << c.name;
        EXPECT_EQ(r.ok(), c.ok) << c.name;
        EXPECT_EQ(r.timed_out, c.timed_out) << c.name;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.message.empty(), c.ok) << c.name << ": " << r.message;
    }
    // No scratch folder is left beside the report.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".q58-pdf", 0), std::string::npos) << e.path();
}

// Killed while the parts of a long document are laid out, the program leaves the folder of the
// parts beside the report (and the parts' own folders in it); the next start removes it and the
// notes of every office program that laid out a part.
TEST(DocumentConverter, TheFoldersOfAConversionInPartsKilledMidwayGoAtTheNextStart) {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() || QStandardPaths::findExecutable("pdfunite").isEmpty())
        GTEST_SKIP() << "the PDF tools are not installed";
    q58::test::TempDir dir;
    const fs::path reports = dir / "Q58 Spectrometer reports";
    fs::create_directories(reports);
    q58::test::write_text(reports / "Raport 1.docx", "docx");
    const fs::path profile_home = dir / "office-profile";
    const QString hangs = fake_converter(dir.path(), "conv.sh", "sleep 600");
    const auto work_folders = [&] { return pdf_work_folders_in(reports); };
    const auto notes = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(profile_home))
            n += e.path().extension() == ".note";
        return n;
    };
    {
        q58::test::ChildProcess child((fs::path(Q58_BIN_DIR) / "q58_pdf_conversion_child").string(),
                                      {hangs.toStdString(), profile_home.string(), (reports / "Raport 1.docx").string(),
                                       (reports / "Raport 1.pdf").string(), "parts"});
        ASSERT_EQ(child.line_starting_with("converting"), "converting") << child.seen();
        // The parts' folder, and a note for it and for each part's conversion.
        for (int i = 0; i < 200 && (work_folders().empty() || notes() < 4); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_EQ(work_folders().size(), 1u);
        ASSERT_EQ(notes(), 4u);
        ::kill(child.pid(), SIGKILL);
        EXPECT_EQ(child.exit_code(10000), -1);
    }
    const std::vector<fs::path> left = work_folders();
    ASSERT_EQ(left.size(), 1u);
    const auto removed = q58::reports::ui::remove_abandoned_pdf_work_folders_of(profile_home);
    EXPECT_FALSE(removed.empty());
    EXPECT_TRUE(work_folders().empty());
    EXPECT_EQ(notes(), 0u);
    EXPECT_TRUE(fs::exists(reports / "Raport 1.docx"));
}

// A program killed while the office program makes a report's PDF leaves the hidden folder the
// PDF was being made in beside the report; the next start removes it (and only what an ended
// program's note names: a running program's folder and anything not of ours stay).
TEST(DocumentConverter, TheFolderOfAConversionKilledMidwayGoesAtTheNextStart) {
    q58::test::TempDir dir;
    const fs::path reports = dir / "Q58 Spectrometer reports";
    fs::create_directories(reports);
    q58::test::write_text(reports / "Raport 1.docx", "docx");
    const fs::path profile_home = dir / "office-profile";
    const QString hangs = fake_converter(dir.path(), "conv.sh", "sleep 600");
    const auto work_folders = [&] { return pdf_work_folders_in(reports); };
    {
        q58::test::ChildProcess child((fs::path(Q58_BIN_DIR) / "q58_pdf_conversion_child").string(),
                                      {hangs.toStdString(), profile_home.string(), (reports / "Raport 1.docx").string(),
                                       (reports / "Raport 1.pdf").string()});
        ASSERT_EQ(child.line_starting_with("converting"), "converting") << child.seen();
        for (int i = 0; i < 200 && work_folders().empty(); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_EQ(work_folders().size(), 1u);
        std::this_thread::sleep_for(200ms);
        ::kill(child.pid(), SIGKILL);
        EXPECT_EQ(child.exit_code(10000), -1);
    }
    const std::vector<fs::path> left = work_folders();
    ASSERT_EQ(left.size(), 1u) << "the killed program left no folder: nothing to show";

    // A running program's folder (ours) and a note naming a folder not of ours.
    const fs::path ours = reports / ".q58-pdf-running";
    fs::create_directories(ours);
    const q58::reports::PdfWorkFolderNote running(q58::reports::ui::pdf_work_notes(profile_home), ours);
    const fs::path foreign = reports / "Measurements";
    fs::create_directories(foreign);
    q58::test::write_text(q58::reports::ui::pdf_work_notes(profile_home) / "999999999-0.note", foreign.string());

    const auto removed =
        q58::reports::remove_abandoned_pdf_work_folders(q58::reports::ui::pdf_work_notes(profile_home));
    EXPECT_EQ(removed, left);
    EXPECT_FALSE(fs::exists(left.front()));
    EXPECT_TRUE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(reports / "Raport 1.docx"));
    EXPECT_FALSE(fs::exists(reports / "Raport 1.pdf"));
    std::size_t notes = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(q58::reports::ui::pdf_work_notes(profile_home)))
        ++notes;
    EXPECT_EQ(notes, 1u) << "only the running program's note stays";
}

TEST(DocumentConverter, ACancelledConversionStopsAtOnce) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "r.docx", "docx");
    SofficeConverter conv(fake_converter(dir.path(), "conv.sh", "sleep 30"), 60s, dir / "office-profile");
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        conv.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto r = conv.convert(dir / "r.docx", dir / "r.pdf");
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(r.pdf_made);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.message, "the conversion was cancelled");
    EXPECT_EQ(conv.convert(dir / "r.docx", dir / "r.pdf").message, "the conversion was cancelled");
}

TEST(DocumentConverter, AFailedConversionKeepsAnOlderPdfOfThatName) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "r.docx", "docx");
    q58::test::write_text(dir / "r.pdf", "older");
    SofficeConverter conv(fake_converter(dir.path(), "conv.sh", "exit 1"), 5s, dir / "office-profile");
    EXPECT_FALSE(conv.convert(dir / "r.docx", dir / "r.pdf").pdf_made);
    EXPECT_EQ(q58::test::read_text(dir / "r.pdf"), "older");
}

TEST(DocumentConverter, PathsReachTheConverterAsArgumentsUntouched) {
    q58::test::TempDir dir;
    // A name a shell would act on.
    const std::string name = "a;b $(touch pwned) 'c'.docx";
    q58::test::write_text(dir / name, "docx");
    SofficeConverter conv(
        fake_converter(dir.path(), "conv.sh",
                       std::string("printf '%s\\n' \"$@\" > \"") + (dir / "args").string() + "\"; " + kWritesPdf),
        5s, dir / "office-profile");
    fs::path pdf = dir / name;
    pdf.replace_extension(".pdf");
    EXPECT_TRUE(conv.convert(dir / name, pdf).ok());
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    const std::string args = q58::test::read_text(dir / "args");
    EXPECT_NE(args.find(std::string("--headless\n--convert-to\n") + q58::reports::ui::kPdfExport + "\n--outdir\n"),
              std::string::npos)
        << args;
    EXPECT_NE(args.find("\n" + (dir / name).string() + "\n"), std::string::npos) << args;
    EXPECT_EQ(args.rfind("-env:UserInstallation=file://", 0), 0u) << args;
}

TEST(DocumentConverter, MissingConverterIsReported) {
    q58::test::TempDir dir;
    SofficeConverter conv("/no/such/soffice", 5s, dir / "office-profile");
    const auto r = conv.convert(dir / "r.docx", dir / "r.pdf");
    EXPECT_FALSE(r.pdf_made);
    EXPECT_FALSE(r.exit_code);
    EXPECT_NE(r.message.find("cannot start"), std::string::npos) << r.message;
}

TEST(DocumentConverter, TheSettingsFolderReachesTheOfficeSuiteAsAFullyEncodedUrl) {
    struct Case {
        const char* path;
        const char* argument;
    };
    const Case cases[] = {
        {"/tmp/Q58 Spectrometer-abc/office-profile/profile",
         "-env:UserInstallation=file:///tmp/Q58%20Spectrometer-abc/office-profile/profile"},
        {"/home/u/100% light/p", "-env:UserInstallation=file:///home/u/100%25%20light/p"},
        {"/home/u/a#b?c/p", "-env:UserInstallation=file:///home/u/a%23b%3Fc/p"},
        {"/home/u/Łódź/p", "-env:UserInstallation=file:///home/u/%C5%81%C3%B3d%C5%BA/p"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(q58::reports::ui::user_installation_argument(fs::path(c.path)).toStdString(), c.argument) << c.path;
}

// The names the installed office suite gave its pipe for these settings folders (a byte below 16
// has no leading zero, so a name may be shorter than 32 digits).
TEST(DocumentConverter, TheOfficeProgramsPipeIsNamedAfterItsSettingsUrl) {
    const std::string user = std::to_string(::getuid());
    const struct {
        const char* profile;
        const char* md5;
    } cases[] = {
        {"/tmp/lead2/prof", "9c3efe9dfd36791d8318fdda9a979778"},
        {"/tmp/lead2/pr of", "184ba6f1f903ce6be4da6d17271e3d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q58::reports::ui::office_pipe(c.profile),
                  fs::path("/tmp") / ("OSL_PIPE_" + user + "_SingleOfficeIPC_" + c.md5))
            << c.profile;
}

// A converter that crashes, runs out of time or leaves the office suite's safe-mode mark fails with
// one plain sentence, its settings are made afresh, and nothing beside them is touched.
TEST(DocumentConverter, CrashesAndSafeModeFailPlainlyAndRenewTheSettings) {
    q58::test::TempDir dir;
    const fs::path app = dir / "Q58 Spectrometer 100%";
    const fs::path home = app / "office-profile";
    const fs::path profile = home / "profile";
    fs::create_directories(app / "neighbour");
    q58::test::write_text(app / "neighbour" / "keep.txt", "keep");
    q58::test::write_text(app / "sentinel.txt", "sentinel");
    q58::test::write_text(dir / "r.docx", "docx");
    const std::string mark = "mkdir -p '" + profile.string() + "'; touch '" + (profile / "safemode").string() + "'";
    struct Case {
        const char* name;
        std::string body;
        bool earlier_mark;  // an earlier run left the mark
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"aborts", "echo 'terminate called after throwing' >&2; kill -ABRT $$", false, false,
         "the office program crashed"},
        {"child aborts", "echo 'terminate called' >&2; exit 134", false, false, "the office program crashed"},
        {"leaves the safe-mode mark", mark + "; exit 0", false, false, "the office program crashed"},
        {"hangs", "sleep 30", false, false, "the office program did not finish the PDF within 1 s"},
        {"earlier mark", "[ -e '" + (profile / "safemode").string() + "' ] && exit 1; " + kWritesPdf, true, true, ""},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "r.pdf");
        if (c.earlier_mark) {
            fs::create_directories(profile / "user");
            q58::test::write_text(profile / "safemode", "");
        }
        SofficeConverter conv(fake_converter(dir.path(), "conv.sh", c.body), 1500ms, home);
        const auto r = conv.convert(dir / "r.docx", dir / "r.pdf");
        EXPECT_EQ(r.ok(), c.ok) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(fs::exists(dir / "r.pdf"), c.ok) << c.name;
        EXPECT_FALSE(fs::exists(profile / "safemode")) << c.name;
        EXPECT_EQ(q58::test::read_text(app / "sentinel.txt"), "sentinel") << c.name;
        EXPECT_EQ(q58::test::read_text(app / "neighbour" / "keep.txt"), "keep") << c.name;
    }
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(app)) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"neighbour", "office-profile", "sentinel.txt"}));
}

// The office program started ahead stays running, conversions go after it is ready, and it is
// stopped with the program. The stand-in, started without "--convert-to", opens its document as
// the office program does (the lock file beside it) and waits.
TEST(DocumentConverter, TheOfficeProgramStartedAheadRunsUntilStopped) {
    q58::test::TempDir dir;
    const fs::path home = dir / "Q58 Spectrometer" / "office-profile";
    q58::test::write_text(dir / "r.docx", "docx");
    const std::string pid_file = (dir / "warm.pid").string();
    const std::string body = std::string("case \"$*\" in *--convert-to*) ") + kWritesPdf +
                             "; echo converted >> '" + (dir / "log").string() + "'; exit 0;; esac\n" +
                             "echo $$ > '" + pid_file + "'; doc=\"$4\"; sleep 0.5; " +
                             "touch \"$(dirname \"$doc\")/.~lock.$(basename \"$doc\")#\"; exec sleep 60";
    SofficeConverter conv(fake_converter(dir.path(), "office.sh", body), 10s, home);
    conv.warm_up();
    EXPECT_TRUE(conv.warm_office_running());
    for (int i = 0; i < 2; ++i) {
        fs::remove(dir / "r.pdf");
        const auto r = conv.convert(dir / "r.docx", dir / "r.pdf");
        EXPECT_TRUE(r.ok()) << r.message;
        EXPECT_GE(r.elapsed, i == 0 ? 400ms : 0ms);  // the first waited for it to be ready
    }
    EXPECT_TRUE(conv.warm_office_running());
    EXPECT_TRUE(fs::exists(home / "warm" / "keep-warm.txt"));
    const pid_t pid = std::stoi(q58::test::read_text(pid_file));
    q58::reports::ui::stop_warm_offices();
    EXPECT_FALSE(conv.warm_office_running());
    EXPECT_NE(::kill(pid, 0), 0);  // gone, with its group
    EXPECT_FALSE(fs::exists(home / "warm" / ".~lock.keep-warm.txt#"));
}

// A conversion that has to start the office program gets the cold-start limit, one handed to the
// office program kept running gets the conversion limit; a converter that hangs, or an office
// program that never gets ready, still fails within the cold-start limit.
TEST(DocumentConverter, AColdStartGetsTheLongerLimitAndAHangStillEndsInTime) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "r.docx", "docx");
    const q58::reports::ui::ConversionLimits limits{1s, 4s};
    const std::string ready_after = R"(doc="$4"; sleep %s; touch "$(dirname "$doc")/.~lock.$(basename "$doc")#"; exec sleep 60)";
    auto warm_ready_after = [&](const char* seconds) {
        std::string s = ready_after;
        return s.replace(s.find("%s"), 2, seconds);
    };
    struct Case {
        const char* name;
        std::string warm;  // how the office program started ahead behaves; empty: none is started
        std::string convert;
        const char* message;  // empty: the PDF is made
        bool warm_after;      // an office program runs for the next report
    };
    // One that hung is not started again at once: the next report would wait as long again.
    const Case cases[] = {
        {"cold start slower than the conversion limit", "", std::string("sleep 2; ") + kWritesPdf, "", false},
        {"cold start that hangs", "", "sleep 60", "the office program did not finish the PDF within 4 s", false},
        {"started ahead, ready after 2 s", warm_ready_after("2"), kWritesPdf, "", true},
        {"started ahead, the conversion hangs", warm_ready_after("0.2"), "sleep 60",
         "the office program did not finish the PDF within 1 s", false},
        {"started ahead, never ready", "exec sleep 60", kWritesPdf, "the office program did not start within 4 s",
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path home = dir / ("office-profile " + std::to_string(++n));
        const std::string body = "case \"$*\" in *--convert-to*) " + c.convert + "; exit 0;; esac\n" + c.warm;
        SofficeConverter conv(fake_converter(dir.path(), "office" + std::to_string(n) + ".sh", body), limits, home);
        fs::create_directories(conv.profile() / "user");
        if (!c.warm.empty()) conv.warm_up();
        fs::remove(dir / "r.pdf");
        const auto start = std::chrono::steady_clock::now();
        const auto r = conv.convert(dir / "r.docx", dir / "r.pdf");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.ok(), std::string(c.message).empty()) << c.name;
        EXPECT_EQ(fs::exists(dir / "r.pdf"), r.ok()) << c.name;
        EXPECT_LT(took, 9s) << c.name;
        // The settings of an office program that hung are made afresh.
        EXPECT_EQ(fs::exists(conv.profile() / "user"), r.ok()) << c.name;
        EXPECT_EQ(conv.warm_office_running(), c.warm_after) << c.name;
    }
    q58::reports::ui::stop_warm_offices();
}

// The operator's cancel while the office program started ahead is still starting (it hangs)
// ends it as the time-out does: the next report does not wait for it again but starts its own.
TEST(DocumentConverter, ACancelledStartRenewsTheOfficeProgram) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "r.docx", "docx");
    const fs::path home = dir / "office profile";
    const std::string pid_file = (dir / "warm.pid").string();
    const std::string body = std::string("case \"$*\" in *--convert-to*) ") + kWritesPdf + "; exit 0;; esac\n" +
                             "echo $$ > '" + pid_file + "'; exec sleep 60";
    SofficeConverter conv(fake_converter(dir.path(), "office.sh", body), q58::reports::ui::ConversionLimits{2s, 6s},
                          home);
    fs::create_directories(conv.profile() / "user");
    conv.warm_up();
    ASSERT_TRUE(conv.warm_office_running());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    conv.set_report_cancel(cancel);
    std::thread operator_cancels([&] {
        std::this_thread::sleep_for(300ms);
        cancel->store(true);
    });
    auto start = std::chrono::steady_clock::now();
    const auto cancelled = conv.convert(dir / "r.docx", dir / "r.pdf");
    operator_cancels.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.message, "the conversion was cancelled");
    EXPECT_FALSE(conv.warm_office_running());
    const pid_t pid = std::stoi(q58::test::read_text(pid_file));
    EXPECT_NE(::kill(pid, 0), 0) << "the office program that hung still runs";
    EXPECT_FALSE(fs::exists(conv.profile() / "user"));  // made afresh, as after a hang

    // The next report: its own cancel flag, converted by an office program of its own at once.
    conv.set_report_cancel(std::make_shared<std::atomic<bool>>(false));
    start = std::chrono::steady_clock::now();
    const auto next = conv.convert(dir / "r.docx", dir / "r.pdf");
    EXPECT_TRUE(next.ok()) << next.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "the next report waited for the hung office program";
    q58::reports::ui::stop_warm_offices();
}

// Run by the test below in a process of its own (skipped otherwise): keeps an office program
// running for the settings home it is given, as the report windows do, until it is killed.
TEST(OfficeChild, KeepsAnOfficeProgramRunningUntilKilled) {
    const char* home = std::getenv("Q58_OFFICE_CHILD_HOME");
    const char* program = std::getenv("Q58_OFFICE_CHILD_PROGRAM");
    if (!home || !program) GTEST_SKIP() << "started only by OfficeProgram.EndsWithTheProgramEvenKilled";
    SofficeConverter conv(program, 60s, home);
    conv.warm_up();
    std::printf("office started\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(120s);
}

// However the program ends, kill -9 included, the office program it keeps running ends with it,
// and so does what the office program started (its real program under the launcher).
TEST(OfficeProgram, EndsWithTheProgramEvenKilled) {
    q58::test::TempDir dir;
    const fs::path pids = dir / "office.pids";
    const QString office = fake_converter(dir.path(), "office.sh",
                                          "sleep 600 &\necho \"$$ $!\" > '" + pids.string() + "'\nwait");
    ::setenv("Q58_OFFICE_CHILD_HOME", (dir / "office-profile").c_str(), 1);
    ::setenv("Q58_OFFICE_CHILD_PROGRAM", office.toStdString().c_str(), 1);
    q58::test::ChildProcess program("/proc/self/exe", {"--gtest_filter=OfficeChild.*"});
    ::unsetenv("Q58_OFFICE_CHILD_HOME");
    ::unsetenv("Q58_OFFICE_CHILD_PROGRAM");
    ASSERT_NE(program.line_starting_with("office started", 20000), "") << program.seen();
    const auto text = [](const fs::path& p) {
        try {
            return q58::test::read_text(p);
        } catch (const std::exception&) {
            return std::string();  // not (or no longer) there
        }
    };
    for (int i = 0; i < 200 && text(pids).find('\n') == std::string::npos; ++i) std::this_thread::sleep_for(50ms);
    pid_t launcher = 0, child = 0;
    ASSERT_EQ(std::sscanf(text(pids).c_str(), "%d %d", &launcher, &child), 2);
    // Running: neither gone nor a zombie waiting for its parent.
    const auto running = [&text](pid_t pid) {
        const std::string stat = text(fs::path("/proc") / std::to_string(pid) / "stat");
        const std::size_t paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
    };
    ASSERT_TRUE(running(launcher));
    ASSERT_TRUE(running(child));

    ::kill(program.pid(), SIGKILL);
    program.exit_code(5000);
    for (int i = 0; i < 100 && (running(launcher) || running(child)); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(running(launcher)) << "the office launcher outlived the program";
    EXPECT_FALSE(running(child)) << "the office program under the launcher outlived the program";
    for (pid_t pid : {launcher, child})
        if (running(pid)) ::kill(pid, SIGKILL);  // not left behind by a failing run
}

TEST(DocumentConverter, WordIsDrivenByAFixedScriptWithThePathsAsArguments) {
    const fs::path docx = "/tmp/x\" & quit & \"/Raport.docx", pdf = "/tmp/x/Raport.pdf";
    const auto mac = q58::reports::ui::word_command(true, docx, pdf);
    EXPECT_EQ(mac.program, "osascript");
    ASSERT_GE(mac.arguments.size(), 2);
    EXPECT_EQ(mac.arguments[mac.arguments.size() - 2].toStdString(), docx.string());
    EXPECT_EQ(mac.arguments.last().toStdString(), pdf.string());
    for (int i = 0; i + 2 < mac.arguments.size(); ++i) EXPECT_FALSE(mac.arguments[i].contains("Raport"));

    const auto win = q58::reports::ui::word_command(false, docx, pdf, "/tmp/s.ps1");
    EXPECT_EQ(win.program, "powershell");
    EXPECT_EQ(win.arguments.mid(win.arguments.size() - 3),
              (QStringList{"/tmp/s.ps1", QString::fromStdString(docx.string()), QString::fromStdString(pdf.string())}));
    EXPECT_TRUE(q58::reports::ui::word_powershell_script().startsWith("param("));
}

TEST(OpenFile, RunsTheOpenerWithThePathAndReportsItsFailures) {
    q58::test::TempDir dir;
    q58::test::write_text(dir / "r.docx", "docx");
    const QString ok =
        fake_converter(dir.path(), "ok.sh", "printf '%s' \"$1\" > \"" + (dir / "opened").string() + "\"");
    q58::reports::ui::open_file(dir / "r.docx", ok);
    EXPECT_EQ(q58::test::read_text(dir / "opened"), (dir / "r.docx").string());

    try {
        q58::reports::ui::open_file(dir / "gone.docx", ok);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "gone.docx").string() + " nie istnieje");
    }
    EXPECT_THROW(q58::reports::ui::open_file(dir / "r.docx", fake_converter(dir.path(), "bad.sh", "exit 4")),
                 std::runtime_error);
    EXPECT_THROW(q58::reports::ui::open_file(dir / "r.docx", fake_converter(dir.path(), "slow.sh", "sleep 30"),
                                             std::chrono::milliseconds(500)),
                 std::runtime_error);
}

namespace {

// Parts of a document of one page each, written as the text "part k".
class SmallParts : public q58::reports::DocumentParts {
public:
    int count() const override { return 3; }
    int pages(int) const override { return 1; }
    void write(int k, int, int, const fs::path& path) const override {
        q58::test::write_text(path, "part " + std::to_string(k));
    }
};

}  // namespace

// A document in parts: an office program that hangs ends the conversion once, at the parts'
// limit (not again for the whole); PDFs whose pages cannot be counted leave the whole to be
// converted at once, its own PDF the result; neither leaves a working folder behind.
TEST(DocumentConverter, APartConversionThatHangsOrCannotBeCountedFailsOnceOrFallsBackToTheWhole) {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() || QStandardPaths::findExecutable("pdfunite").isEmpty())
        GTEST_SKIP() << "the PDF tools are not installed";
    q58::test::TempDir dir;
    q58::test::write_text(dir / "whole report.docx", "docx");
    const q58::reports::ui::ConversionLimits limits{2s, 2s};
    struct Case {
        const char* name;
        std::string convert;
        const char* message;  // empty: the PDF is made
        const char* pdf;      // what it holds
    };
    const Case cases[] = {
        {"hangs", "sleep 60", "the office program did not finish the PDF within 2 s", ""},
        {"PDFs of no pages", R"(stem=$(basename "$7" .docx); printf '%%PDF-1.4 %s' "$stem" > "$6/$stem.pdf")", "",
         "%PDF-1.4 whole report"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string number = std::to_string(++n);
        SofficeConverter conv(fake_converter(dir.path(), "office" + number + ".sh", c.convert), limits,
                              dir / ("office-profile " + number));
        conv.set_parts_at_once(3);
        fs::remove(dir / "whole report.pdf");
        const auto start = std::chrono::steady_clock::now();
        const auto r = conv.convert_parts(dir / "whole report.docx", SmallParts(), dir / "whole report.pdf");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.ok(), std::string(c.message).empty()) << c.name;
        if (std::string(c.pdf).empty())
            EXPECT_FALSE(fs::exists(dir / "whole report.pdf")) << c.name;
        else
            EXPECT_EQ(q58::test::read_text(dir / "whole report.pdf"), c.pdf) << c.name;
        // The parts side by side within one limit, and no second round for the whole.
        EXPECT_LT(took, 3900ms) << c.name;
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string().rfind(q58::reports::kPdfWorkFolderPrefix, 0), 0u) << e.path();
    }
    q58::reports::ui::stop_warm_offices();
}
