#pragma once
// Converting word-processing documents to PDF with outside programs, each started with an
// argument list (never through a shell, never with a path inside script text) and stopped at a
// time limit: the office suite's headless converter, and on macOS and Windows an installed
// Microsoft Word driven by the system's automation. Conversions block their thread: run them off
// the GUI thread.
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundations/platform/data_folders.hpp"
#include "reports/report_output.hpp"

namespace q58::reports::ui {

// A conversion handed to an office program that is already running.
inline constexpr std::chrono::milliseconds kConversionLimit{60000};
// A conversion that has to start the office program first: its first start after boot on a busy
// machine reads hundreds of megabytes and can take minutes. A converter that hangs still fails
// within this time.
inline constexpr std::chrono::milliseconds kColdStartLimit{240000};

struct ConversionLimits {
    std::chrono::milliseconds conversion = kConversionLimit;
    std::chrono::milliseconds cold_start = kColdStartLimit;
};

// The office suite's converter: the first of "soffice", "libreoffice", the usual install places
// on Windows and macOS, "/usr/bin/libreoffice" and "/usr/local/bin/libreoffice" that the
// program search path finds or that names an existing file.
std::optional<QString> find_soffice();

// Runs `program` with `arguments`, waits at most `limit` and takes the PDF it leaves at
// `produced` as the result at `pdf` (moved there, replacing any older file only on success).
// The program runs under a guard of ours (foundations::GuardedChild): stopped with its children
// at the limit or as soon as `cancelled` is set, and ended with us however we end. `temp_folder`, when given, is its temporary folder (TMPDIR).
ConversionResult run_converter(const QString& program, const QStringList& arguments,
                               const std::filesystem::path& produced, const std::filesystem::path& pdf,
                               std::chrono::milliseconds limit, const std::function<bool()>& cancelled = {},
                               const std::filesystem::path& temp_folder = {});

// The folder that holds the office suite's settings for our conversions: "office-profile" in the
// main data folder, made once and kept across conversions and runs.
std::filesystem::path default_office_profile_home();

// The office suite's option naming its settings folder, "-env:UserInstallation=<file URL>", with
// the URL fully encoded (a blank or a "%" in the path would otherwise make the office suite fail
// and, on its next start, move the neighbours of the folder away).
QString user_installation_argument(const std::filesystem::path& profile);

// The office program's pipe for that settings folder, which it makes in the shared temporary
// folder: "/tmp/OSL_PIPE_<user id>_SingleOfficeIPC_<MD5>", the MD5 of the settings URL's UTF-16
// text, each byte in hex without a leading zero. The office program removes it when it ends by
// itself, not when it is stopped; remove_office_pipe takes it away after a stop.
std::filesystem::path office_pipe(const std::filesystem::path& profile);
void remove_office_pipe(const std::filesystem::path& profile);

// The temporary files of the office programs started for the settings in `profile_home` go to
// folders of ours below "tmp" there, not to the shared temporary folder: an office program that
// is stopped leaves them behind. The one kept running has "tmp/warm", emptied when it is started
// and removed when it is stopped; each conversion a folder of its own, removed after it.
std::filesystem::path office_temp_home(const std::filesystem::path& profile_home);

// The notes of the hidden folders in which PDFs are being made beside their reports ("pdf-work"
// in the profile home): a program killed during a conversion leaves its folder behind, and the
// next start removes it (remove_abandoned_pdf_work_folders_at_start, a preparation step of the
// data folders that the program registers).
std::filesystem::path pdf_work_notes(const std::filesystem::path& profile_home);
void remove_abandoned_pdf_work_folders_at_start(const foundations::DataFolder& folder);
// Those noted in `profile_home` and in the homes of the office programs that lay out the parts of
// long documents ("parallel-<n>" in it).
std::vector<std::filesystem::path> remove_abandoned_pdf_work_folders_of(const std::filesystem::path& profile_home);

// The office suite's PDF export with the pictures kept as they are: the export's default resamples
// every picture to 300 pixels per inch on the page, which takes time and would blur the LID
// report's charts (about 490 pixels per inch on the page; at 1200 dpi, the resampling took longer
// than the rest of the conversion: 7.3 s against 4.9 s). The options are written in the form the
// office suite reads from its version 7.4 on.
inline constexpr const char* kPdfExport =
    R"(pdf:writer_pdf_Export:{"ReduceImageResolution":{"type":"boolean","value":"false"}})";

// LibreOffice headless: "--headless --convert-to <kPdfExport> --outdir <folder> <docx>" with a settings
// folder of its own (so a running office suite does not take the job). The settings live in
// "profile" inside `profile_home`, a folder that holds nothing else: whatever the office suite
// does around its settings folder stays inside ours. A conversion that crashes, runs out of time
// or leaves the office suite's safe-mode mark fails, and the settings are made afresh for the
// next one.
class SofficeConverter : public DocumentConverter {
public:
    // `program` empty: found with find_soffice at each conversion. `profile_home` empty:
    // default_office_profile_home(). A conversion that finds no office program of ours ready
    // (the first of a run, or one after the office program ended) is a cold start: it gets
    // `limits.cold_start` for the office program to start and the conversion together; once the
    // office program is ready, a conversion gets `limits.conversion`.
    explicit SofficeConverter(QString program = {}, ConversionLimits limits = {},
                              std::filesystem::path profile_home = {});
    // One limit for both.
    SofficeConverter(QString program, std::chrono::milliseconds limit, std::filesystem::path profile_home = {})
        : SofficeConverter(std::move(program), ConversionLimits{limit, limit}, std::move(profile_home)) {}
    ConversionResult convert(const std::filesystem::path& docx, const std::filesystem::path& pdf) override;
    void cancel() override;
    // Starts the office program headless with these settings and keeps it running until the
    // program ends (started again after a conversion that ended it): every conversion is handed
    // to it and does not wait for the office program to start. One runs per settings folder,
    // shared by every converter using it.
    void warm_up() override;
    bool warm_office_running();

    // The office suite's settings folder (inside the profile home).
    std::filesystem::path profile() const { return profile_home_ / "profile"; }

    // A document in parts is laid out by as many office programs side by side, each with
    // settings of its own ("parallel-2", "parallel-3", ... in the profile home, kept running
    // once started, as the first is), and the parts' PDFs joined by the PDF tools' pdfunite.
    // Every part's pages are counted (pdfinfo); parts whose pages came out other than foreseen
    // are numbered again and laid out once more, and a part that fails, or pages that still do
    // not match, leave the whole document to be converted at once (but an office program that
    // hangs or is missing ends the conversion as it would the whole's). Without the PDF tools:
    // the whole at once. At most kMostPartsAtOnce, and no more than the processor's threads.
    static constexpr int kMostPartsAtOnce = 4;
    int parts_at_once() const override;
    void prepare_parts(int parts) override;
    ConversionResult convert_parts(const std::filesystem::path& docx, const DocumentParts& parts,
                                   const std::filesystem::path& pdf) override;
    // In place of the machine's figure (tests, benchmarks); 0 goes back to it.
    void set_parts_at_once(int parts) { parts_at_once_ = parts; }

private:
    // The converter of part `k` (from 1) of a document in parts, made at its first use.
    SofficeConverter& helper(int k);
    // Starts the office program kept running, as warm_up does, without keeping it so after
    // conversions of its own (a helper's conversions run on threads that end).
    void start_ahead();
    // Makes the profile home; settings marked for safe mode are removed. What went wrong, if so.
    std::optional<std::string> prepare_profile();
    void start_warm_office();
    void stop_warm_office();
    // Stopped by cancel() or by the operator's cancel of the report.
    bool stopped() const { return cancelled_ || report_cancelled(); }
    // After a crash or a hang: the office program stopped, its pipe removed, its settings made
    // afresh on the next start.
    void renew_office();

    QString program_;
    ConversionLimits limits_;
    std::filesystem::path profile_home_;
    std::mutex mutex_;
    std::atomic<bool> cancelled_{false};
    bool keep_warm_ = false;
    std::atomic<int> parts_at_once_{0};
    std::mutex helpers_mutex_;
    std::vector<std::unique_ptr<SofficeConverter>> helpers_;
};

// Stops every office program kept running by warm_up (the program is closing; done at exit too).
void stop_warm_offices();

// The program and arguments that make Microsoft Word save `docx` as `pdf`: on macOS osascript
// with a fixed script that takes the two paths as its arguments, on Windows PowerShell running
// the fixed script file `script` with the two paths as its parameters.
struct WordCommand {
    QString program;
    QStringList arguments;
};
WordCommand word_command(bool mac, const std::filesystem::path& docx, const std::filesystem::path& pdf,
                         const std::filesystem::path& script = {});
// The fixed PowerShell script (parameters: source and target path).
QString word_powershell_script();

class WordConverter : public DocumentConverter {
public:
    // The first conversion starts Word: it gets `limits.cold_start`, the next ones
    // `limits.conversion`.
    explicit WordConverter(ConversionLimits limits = {}) : limits_(limits) {}
    ConversionResult convert(const std::filesystem::path& docx, const std::filesystem::path& pdf) override;
    void cancel() override { cancelled_ = true; }

private:
    ConversionLimits limits_;
    bool started_ = false;
    std::mutex mutex_;
    std::atomic<bool> cancelled_{false};
};

// Word on macOS and Windows, LibreOffice elsewhere.
std::unique_ptr<DocumentConverter> make_default_converter();

}  // namespace q58::reports::ui
