// ZipPacker: packs every file and sub-folder of a folder into one ZIP archive, the container of a
// recording. Entry names are GBK bytes, entries are deflated at level 8 and carry the
// extended-timestamp field; ZIP64 records appear only when an entry or an offset needs them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/failure.h"
#include "platform/file_moves.h"

namespace glimwell {

class ZipPacker {
public:
    // Raised after each item (file or folder) with the integer part of items done * 100 / items counted.
    using PackProgress = std::function<void(int percent)>;

    // Raised after each step of reading a file with the file bytes done and the total of all files,
    // so a bar moves evenly through one large entry. Runs on the thread that packs.
    using ByteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

    void SetPackProgress(PackProgress handler) { progress_ = std::move(handler); }
    void SetByteProgress(ByteProgress handler) { byteProgress_ = std::move(handler); }

    // Packs `source` into `archive`, replacing a file of that name. The archive is written under a
    // temporary name beside it and moved into place only when it is complete, so a failed pack
    // leaves an earlier file of the same name untouched. The failure names the file or folder
    // that it concerns.
    Failure PackFolder(const std::filesystem::path& source, const std::filesystem::path& archive);

    // Packs only the named files of `folder` (those that exist, in the order given) into a new
    // file `archive`, which must not exist yet; nothing else in the folder is read. The archive
    // is written through to the disk before this returns; moving it into place is the caller's.
    // On failure the new file is deleted.
    Failure PackFiles(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names,
                      const std::filesystem::path& archive);

    // The final move of PackFolder; tests give one that fails.
    void SetFileMoves(const FileMoves& moves) { moves_ = &moves; }

private:
    PackProgress progress_;
    ByteProgress byteProgress_;
    const FileMoves* moves_ = &SystemFileMoves();
};

// Entry names that are stored without compression: the usual extensions of files that are
// compressed already, compared without regard to case.
bool IsStoredName(std::string_view nameBytes);

// True when an entry of this size may need ZIP64 sizes: deflate can grow incompressible data a
// little, so the compressed size is bounded before the header is written.
bool EntryNeedsZip64(std::uint64_t size);

}  // namespace glimwell
