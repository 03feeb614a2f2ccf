#pragma once
// Saving a report beside its data under the next free name of the series Raport.docx,
// Raport2.docx, Raport_3.docx, ..., converting it to a PDF of the same base name and opening it.
// The outside programs that convert and open sit behind two small interfaces, so the report
// logic runs and is tested without them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace q58::reports {

// The first free name of the report series in `folder`: "Raport.docx" unless it or "Raport.pdf"
// exists, then "Raport2.docx", then "Raport_3.docx", "Raport_4.docx", ... (the first whose DOCX
// and PDF both do not exist), so that no earlier report is replaced.
std::filesystem::path next_report_name(const std::filesystem::path& folder);

// The PDF beside a report: the same name with ".pdf" in place of ".docx".
std::filesystem::path pdf_name_for(const std::filesystem::path& docx);

struct ConversionResult {
    bool pdf_made = false;           // the PDF exists at the path asked for, written by this conversion
    bool timed_out = false;          // the converter was stopped at its time limit
    bool crashed = false;            // the converter died of a signal (itself or, as a shell reports it, its child)
    std::optional<int> exit_code{};  // none when the converter did not start or was stopped
    std::string message{};           // what went wrong, empty on success
    bool converter_missing = false;  // no converter is installed
    bool cancelled = false;          // the operator or the program's end stopped it
    std::chrono::milliseconds elapsed{0};

    // Converted and the converter ended normally with status 0.
    bool ok() const { return pdf_made && exit_code == 0; }
};

// A long document cut into parts that are laid out side by side, each a document of its own
// holding a run of the whole's pages numbered as in the whole; their PDFs joined read as the
// whole's.
class DocumentParts {
public:
    virtual ~DocumentParts() = default;
    virtual int count() const = 0;
    // The pages part `k` is foreseen to have.
    virtual int pages(int k) const = 0;
    // Writes part `k`, its pages numbered from `first_page` of `total`. Safe to call for
    // different parts at once.
    virtual void write(int k, int first_page, int total, const std::filesystem::path& path) const = 0;
};

// Converts a word-processing document to PDF. Implementations run an outside program with the
// paths as arguments (never through a shell) and must stop it at their time limit. Called off the
// GUI thread; one conversion at a time per converter.
class DocumentConverter {
public:
    virtual ~DocumentConverter() = default;
    virtual ConversionResult convert(const std::filesystem::path& docx, const std::filesystem::path& pdf) = 0;
    // Stops a conversion running on another thread, and every later one, at once (its owner is
    // going away). Safe from any thread.
    virtual void cancel() {}
    // Gets ready for conversions to come (an office program started ahead), on the caller's
    // thread; conversions work without it.
    virtual void warm_up() {}

    // How many parts of one document it lays out side by side (1: the whole at once).
    virtual int parts_at_once() const { return 1; }
    // Gets ready for a document of `parts` parts to come (called on the thread that converts).
    virtual void prepare_parts(int parts) { static_cast<void>(parts); }
    // Converts the document `docx`, made of `parts`, to one PDF at `pdf`; by default the whole
    // at once.
    virtual ConversionResult convert_parts(const std::filesystem::path& docx, const DocumentParts& parts,
                                           const std::filesystem::path& pdf) {
        static_cast<void>(parts);
        return convert(docx, pdf);
    }

    // The operator's cancel of the report being made: the conversions that follow on the same
    // thread stop as soon as it is set (its owner sets the next report's before converting).
    void set_report_cancel(std::shared_ptr<const std::atomic<bool>> flag) { report_cancel_ = std::move(flag); }
    // About how many pages the next documents have (0: not known). A long document gets more time
    // than the converter's limits, which are set for reports of a few dozen pages.
    void set_expected_pages(int pages) { expected_pages_ = pages; }

protected:
    bool report_cancelled() const { return report_cancel_ && report_cancel_->load(); }
    const std::shared_ptr<const std::atomic<bool>>& report_cancel() const { return report_cancel_; }
    int expected_pages() const { return expected_pages_; }
    // `limit` with half a second more for each page beyond the 50th: a busy machine's office
    // suite takes up to that for the pages of the longest reports.
    std::chrono::milliseconds limit_for_pages(std::chrono::milliseconds limit) const {
        return limit + std::chrono::milliseconds(500) * std::max(0, expected_pages_.load() - 50);
    }

private:
    std::shared_ptr<const std::atomic<bool>> report_cancel_;
    std::atomic<int> expected_pages_{0};
};

// Opens a file with the desktop's default application. Throws std::runtime_error with a message
// for the operator when it cannot.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void open(const std::filesystem::path& path) = 0;
};

}  // namespace q58::reports
