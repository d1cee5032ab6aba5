// The file an export writes, written then committed: the bytes go to a temporary file beside the
// target (written in order, with a few seeks back to patch sizes), and only Commit, after the
// last byte is on the disk, renames it over the target. An export that fails or is cancelled
// (or an OutputFile destroyed without Commit) deletes the temporary file, so an existing target
// survives every failure; but a finished file whose only failure is the final rename (the
// target open in a media player, read-only) stays under its temporary name, so the work is not
// lost. One implementation per system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/byte_buffer.h"
#include "platform/file_moves.h"

namespace glimwell {

class OutputFile {
public:
    // `moves` makes the final rename; tests give one that fails.
    explicit OutputFile(const FileMoves& moves = SystemFileMoves()) : moves_(moves) {}
    // Discards the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates a new temporary file beside `target` (the target itself is not touched); false with
    // Error() set when it cannot.
    bool Open(const std::filesystem::path& target);
    // Writes at the current position; after the first failure every call does nothing.
    bool Write(ByteView bytes);
    bool Seek(std::uint64_t position);
    std::uint64_t Position() const { return position_; }
    // Writes the file through to the disk, closes it and renames it over the target. False with
    // Error() set when any step failed, and the target is as it was. When only the rename failed
    // the complete file stays under its temporary name (KeptPath); otherwise the temporary file
    // is deleted by Discard or the destructor.
    bool Commit();
    // Closes and deletes the temporary file, keeping the first error; the target is untouched.
    void Discard();
    // The names used before the commit step existed: Close commits, Remove discards.
    bool Close() { return Commit(); }
    void Remove() { Discard(); }

    const std::error_code& Error() const { return error_; }
    bool Failed() const { return static_cast<bool>(error_); }
    // The target given to Open.
    const std::filesystem::path& Path() const { return path_; }
    // Where the bytes are written until Commit; empty before Open and after Commit or Discard.
    const std::filesystem::path& TemporaryPath() const { return temporary_; }
    bool Committed() const { return committed_; }
    // The complete file that a failed rename left under its temporary name; empty otherwise.
    const std::filesystem::path& KeptPath() const { return kept_; }

private:
    // Platform steps: create `path` (failing if it exists), flush to disk, close.
    bool CreateNew(const std::filesystem::path& path, bool& exists);
    bool FlushToDisk();
    bool CloseHandleOnly();
    void DeleteTemporary();

    const FileMoves& moves_;
    void* handle_ = nullptr;
    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::filesystem::path kept_;
    std::uint64_t position_ = 0;
    std::error_code error_;
    bool committed_ = false;
};

// The n-th name tried for the temporary file of `target` (n from 1): the target's name with
// ".partial" (then ".partial2", ...) added, in the same folder so the rename stays on one volume.
std::filesystem::path OutputTemporaryName(const std::filesystem::path& target, int n);

}  // namespace glimwell
