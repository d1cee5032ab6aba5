// A ByteSupply over an archive entry: raw inflate over reads of its compressed data.
#include "format/entry_supply.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace glimwell {

namespace {

// Compressed bytes read from the archive per refill of the inflate input. Together with the
// reader's other state, this keeps a supply's memory fixed whatever the entry's length.
constexpr std::size_t kCompressedChunk = 64 * 1024;

// Holds the read position of one entry. `produced_` counts bytes handed out (for a stored entry it
// is also the read offset), `consumed_` counts compressed bytes read, and `crc_` runs over every
// handed-out byte. Once `ended_` is set, Read gives 0; once `failed_` is set, it gives nothing.
class EntryReader {
public:
    EntryReader(std::shared_ptr<const RecordingArchive> archive, const FramesEntryInfo& entry, ArchiveStatus* status)
        : archive_(std::move(archive)), info_(entry), status_(status) {
        // A stored entry needs no inflate state and no input buffer, so `zsReady_` stays false for
        // it.
        if (!info_.deflated) return;
        in_.resize(kCompressedChunk);
        // A negative window size asks zlib for raw deflate data, with no zlib header or trailer.
        // When init fails, `zsReady_` stays false, so the destructor skips inflateEnd.
        if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) Stop(ArchiveProblem::OutOfMemory);
        else zsReady_ = true;
    }
    ~EntryReader() {
        if (zsReady_) inflateEnd(&zs_);
    }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    std::optional<std::size_t> Read(std::uint8_t* out, std::size_t size) {
        if (failed_) return std::nullopt;
        if (ended_ || size == 0) return 0;
        const std::size_t done = info_.deflated ? Inflate(out, size) : ReadStored(out, size);
        // The CRC runs only over bytes actually delivered, in delivery order.
        if (done > 0) crc_ = crc32_z(crc_, out, done);
        // The CRC is compared only when the entry ended at exactly its claimed size. A cut entry
        // (ended with fewer bytes) is not checked. Once `failed_` is set, the test does not
        // repeat.
        if (ended_ && !failed_ && produced_ == info_.size && crc_ != info_.crc) Stop(ArchiveProblem::CrcMismatch);
        // Bytes produced before a failure are still handed out. The failure then shows on the next
        // call, through the `failed_` test at the top.
        if (failed_ && done == 0) return std::nullopt;
        return done;
    }

private:
    // Always ends the reading. `status_` is written only while it holds no problem, so the first
    // problem reported is the one kept.
    void Stop(ArchiveProblem problem, std::error_code system = {}) {
        ended_ = true;
        // A cut file ends the bytes; every other problem fails the read.
        if (problem != ArchiveProblem::Truncated) failed_ = true;
        if (status_ && !*status_) *status_ = ArchiveStatus{problem, system};
    }

    std::size_t ReadStored(std::uint8_t* out, std::size_t size) {
        // Bounded by what the entry has left. Example: size 100, produced 90, request 64 → want
        // 10.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, info_.size - produced_));
        std::error_code error;
        const std::size_t got = archive_->Source().ReadAt(info_.dataOffset + produced_, std::span(out, want), error);
        produced_ += got;
        if (error) Stop(ArchiveProblem::ReadFailed, error);
        else if (got < want) Stop(ArchiveProblem::Truncated);
        else if (produced_ == info_.size) ended_ = true;
        return got;
    }

    std::size_t Inflate(std::uint8_t* out, std::size_t size) {
        zs_.next_out = out;
        // `avail_out` is a uInt, so a larger request is capped and the caller simply gets fewer
        // bytes than it asked for.
        zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
        const uInt start = zs_.avail_out;
        while (zs_.avail_out > 0 && !ended_) {
            const std::uint64_t left = info_.compressedSize - consumed_;
            // Refills only once zlib has used all buffered input and compressed bytes remain.
            // `consumed_` doubles as the offset of the next refill.
            if (zs_.avail_in == 0 && left > 0) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in_.size(), left));
                std::error_code error;
                const std::size_t got =
                    archive_->Source().ReadAt(info_.dataOffset + consumed_, std::span(in_).first(want), error);
                if (got == 0) {
                    // Nothing read: an error means a failed read, and no error means the file ends
                    // here.
                    Stop(error ? ArchiveProblem::ReadFailed : ArchiveProblem::Truncated, error);
                    break;
                }
                zs_.next_in = in_.data();
                zs_.avail_in = static_cast<uInt>(got);
                consumed_ += got;
            }
            const uInt inBefore = zs_.avail_in;
            const uInt outBefore = zs_.avail_out;
            const int result = inflate(&zs_, Z_NO_FLUSH);
            produced_ += outBefore - zs_.avail_out;
            // Inflating past the entry's claimed size is treated as damage.
            if (produced_ > info_.size) {
                Stop(ArchiveProblem::Damaged);
                break;
            }
            if (result == Z_STREAM_END) {
                // A stream that ends at any size other than the claimed one is damaged. At the
                // right size, Read then checks the CRC.
                if (produced_ != info_.size) Stop(ArchiveProblem::Damaged);
                ended_ = true;
                break;
            }
            if (result == Z_MEM_ERROR) {
                Stop(ArchiveProblem::OutOfMemory);
                break;
            }
            // Z_BUF_ERROR only means no progress was possible this call. It is left to the
            // no-progress test below.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                Stop(ArchiveProblem::Damaged);
                break;
            }
            if (inBefore == zs_.avail_in && outBefore == zs_.avail_out) {
                // No progress: the compressed data ended inside the deflate stream.
                Stop(zs_.avail_in == 0 && consumed_ == info_.compressedSize ? ArchiveProblem::Truncated
                                                                             : ArchiveProblem::Damaged);
            }
        }
        return start - zs_.avail_out;
    }

    std::shared_ptr<const RecordingArchive> archive_;
    FramesEntryInfo info_;
    ArchiveStatus* status_;
    z_stream zs_{};
    bool zsReady_ = false;
    std::vector<std::uint8_t> in_;
    std::uint64_t consumed_ = 0;
    std::uint64_t produced_ = 0;
    // Zero is the starting value crc32_z expects.
    std::uint32_t crc_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace

ByteSupply OpenEntrySupply(std::shared_ptr<const RecordingArchive> archive, const FramesEntryInfo& entry,
                           ArchiveStatus* status) {
    // The reader lives behind a shared_ptr captured by the lambda. Every copy of the supply
    // therefore shares one read position and one z_stream, and inflateEnd runs when the last copy
    // goes. The reader also keeps the archive alive.
    auto reader = std::make_shared<EntryReader>(std::move(archive), entry, status);
    return [reader](std::uint8_t* out, std::size_t size) { return reader->Read(out, size); };
}

}  // namespace glimwell
