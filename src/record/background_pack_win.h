// The recording file's archive packed on a worker thread while the calling GUI thread keeps
// dispatching its messages, so the windows paint and answer (RunInBackground).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "format/zip_packer.h"

namespace glimwell {

// Runs ZipPacker::PackFolder on a worker and returns its result (empty on success). `progress` is called on the
// calling thread with the file bytes packed and their total, at most every few tens of
// milliseconds. A WM_QUIT met meanwhile is posted again and the wait goes on without dispatching.
Failure PackFolderInBackground(const std::filesystem::path& source, const std::filesystem::path& archive,
                                  const std::function<void(std::uint64_t done, std::uint64_t total)>& progress);

// The same for ZipPacker::PackFiles: only the named files of `folder`, into the new file `archive`.
Failure PackFolderInBackground(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names,
                               const std::filesystem::path& archive,
                               const std::function<void(std::uint64_t done, std::uint64_t total)>& progress);

}  // namespace glimwell
