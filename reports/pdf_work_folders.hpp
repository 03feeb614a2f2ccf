#pragma once
// PdfWorkFolderNote: a report's PDF is made in a hidden folder beside its place (".q58-pdf-…")
// and moved out when finished. A program killed meanwhile leaves that folder in the operator's
// report folder; a note of every such folder in use, kept in the program's data folder, lets the
// next start remove it.
#include <filesystem>
#include <vector>

namespace q58::reports {

inline constexpr const char* kPdfWorkFolderPrefix = ".q58-pdf-";

// The note of one folder in use, written into `notes_dir` (made when missing) for the life of the
// object and named after this process. A note that cannot be written is logged; the conversion
// goes on without it.
class PdfWorkFolderNote {
public:
    PdfWorkFolderNote(const std::filesystem::path& notes_dir, const std::filesystem::path& folder);
    ~PdfWorkFolderNote();
    PdfWorkFolderNote(const PdfWorkFolderNote&) = delete;
    PdfWorkFolderNote& operator=(const PdfWorkFolderNote&) = delete;

private:
    std::filesystem::path note_;
};

// Takes away the notes in `notes_dir` of programs that have ended and, with each, the folder it
// names, whatever is in it; only a folder whose name begins with kPdfWorkFolderPrefix is ever
// removed. The notes of programs still running stay. Gives the folders removed.
std::vector<std::filesystem::path> remove_abandoned_pdf_work_folders(const std::filesystem::path& notes_dir);

}  // namespace q58::reports
