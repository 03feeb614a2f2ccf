/*
 * Keeps a note file for each PDF working folder in use, so that a later start can remove the
 * folders left behind by a program that ended without cleaning up. Each PdfWorkFolderNote writes
 * one note named "<process id>-<counter>.note" holding the folder's absolute path, and its
 * destructor deletes that note. remove_abandoned_pdf_work_folders reads every note whose process
 * is gone. It deletes the folder it names only if that folder is absolute, carries
 * kPdfWorkFolderPrefix and is a real directory, then drops the note unless the removal failed.
 */
#include "reports/pdf_work_folders.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "foundations/storage/file_replace.hpp"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace q58::reports {

namespace fs = std::filesystem;

namespace {

long own_process_id() {
#ifndef _WIN32
    return static_cast<long>(::getpid());
#else
    return 0;
#endif
}

// A process of that number exists (ours included). Where that cannot be asked, every note
// counts as a running program's: nothing is removed on a guess.
bool process_exists(long pid) {
#ifndef _WIN32
    // kill() with 0 or a negative number addresses process groups, not one process, so such an
    // owner counts as running and its note is kept.
    if (pid <= 0) return true;
    // Signal 0 sends nothing and only checks that the process exists; EPERM means it exists but
    // belongs to another user, so it still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
    static_cast<void>(pid);
    return true;
#endif
}

// "<process id>-<number>.note"
std::optional<long> note_owner(const fs::path& note) {
    const std::string name = note.filename().string();
    // The extension is checked first, which also guarantees characters after the leading digits,
    // so the read of *end below stays inside the name.
    if (note.extension() != ".note") return std::nullopt;
    long pid = 0;
    // Parses only the leading digits: "1234-7.note" gives 1234 with end on '-'; "1234.note" or
    // "x-1.note" give no owner and are skipped by the scan.
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc{} || end == name.data() || *end != '-') return std::nullopt;
    return pid;
}

std::string path_text(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

PdfWorkFolderNote::PdfWorkFolderNote(const fs::path& notes_dir, const fs::path& folder) {
    // Shared by every note of this process, so two folders noted at the same time get different
    // file names.
    static std::atomic<unsigned> next{0};
    const fs::path note =
        notes_dir / (std::to_string(own_process_id()) + "-" + std::to_string(next.fetch_add(1)) + ".note");
    try {
        fs::create_directories(notes_dir);
        // Stored absolute because the scan removes only absolute paths; note_ is set only after
        // the write succeeds, so a failed note leaves nothing for the destructor to delete.
        foundations::replace_file_contents(note, path_text(fs::absolute(folder)));
        note_ = note;
    } catch (const std::exception& e) {
        spdlog::warn("the PDF's working folder {} is not noted: {}", path_text(folder), e.what());
    }
}

PdfWorkFolderNote::~PdfWorkFolderNote() {
    if (note_.empty()) return;
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when the note is already gone.
    fs::remove(note_, ec);
}

std::vector<fs::path> remove_abandoned_pdf_work_folders(const fs::path& notes_dir) {
    std::vector<fs::path> removed;
    std::error_code ec;
    // No notes folder yet means nothing was ever noted: the list comes back empty.
    if (!fs::is_directory(notes_dir, ec)) return removed;
    for (const auto& entry : fs::directory_iterator(notes_dir, ec)) {
        const fs::path note = entry.path();
        const auto owner = note_owner(note);
        // Files that do not match the note name pattern, and notes of live processes, are left
        // untouched.
        if (!owner || process_exists(*owner)) continue;
        std::ifstream in(note, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const fs::path folder(std::u8string(text.begin(), text.end()));
        std::error_code gone;
        // Only a folder of ours: never a link, never anything a damaged note might name. A folder
        // that is no longer there (it was inside another one removed) leaves only its note.
        const fs::file_status status = fs::symlink_status(folder, gone);
        if (status.type() == fs::file_type::not_found) gone.clear();
        if (folder.is_absolute() && folder.filename().string().starts_with(kPdfWorkFolderPrefix) &&
            fs::is_directory(status)) {
            fs::remove_all(folder, gone);
            if (gone)
                spdlog::warn("the PDF working folder {} left by an ended program cannot be removed: {}",
                             path_text(folder), gone.message());
            else {
                spdlog::info("removed the PDF working folder {} left by an ended program", path_text(folder));
                removed.push_back(folder);
            }
        }
        // A note is dropped after its folder is removed, is absent or is not eligible; it stays
        // when the removal or the status query failed, so a later start tries again.
        if (!gone) fs::remove(note, gone);
    }
    return removed;
}

}  // namespace q58::reports
