#pragma once
// Replacing a file whole or not at all: the new content goes into a temporary file beside it,
// which then takes the file's name. A write that fails half-way (disk full, file size limit,
// I/O error) leaves the previous file as it was and no temporary file behind.
#include <filesystem>
#include <string_view>

namespace q58::foundations {

// Who may read the written file.
enum class FileAccess {
    usual,       // a new file gets the usual mode (0666 less the umask), a replaced one keeps its mode
    owner_only,  // readable and writable by its owner only (0600), also while it is being written
};

// Writes `content` to `path`, replacing any file there, with the mode `access` gives.
// std::filesystem::filesystem_error on failure.
void replace_file_contents(const std::filesystem::path& path, std::string_view content,
                           FileAccess access = FileAccess::usual);

// A fresh name beside `path`, hidden (a leading "."), for a file being written before it takes
// `path`'s name; no other writer of this process or another one uses it.
std::filesystem::path temporary_beside(const std::filesystem::path& path);

// Makes the entries of `folder` (files created or renamed in it) durable: one sync of the folder
// after a batch of files. std::filesystem::filesystem_error on failure.
void sync_folder(const std::filesystem::path& folder);

// Copies `src` over `dst` the same way; `dst` takes the modification time of `src` and, with
// FileAccess::usual, its permission bits; with FileAccess::owner_only it is 0600 from the start.
void replace_file_with_copy(const std::filesystem::path& src, const std::filesystem::path& dst,
                            FileAccess access = FileAccess::usual);

}  // namespace q58::foundations
