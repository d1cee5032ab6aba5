// Checkpoints of the rebuilt picture, compressed with libdeflate and read back with zlib, and
// the replay from them.
#include "play/picture_checkpoints.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace glimwell {

namespace {

// Fast enough for a 1080p screen in a few tens of milliseconds; screens compress well anyway.
constexpr int kCheckpointLevel = 1;

struct Compressor {
    libdeflate_compressor* handle = libdeflate_alloc_compressor(kCheckpointLevel);
    ~Compressor() {
        if (handle) libdeflate_free_compressor(handle);
    }
};


}  // namespace

bool PictureCheckpoints::Add(std::int64_t index, const PictureView& picture) {
    Compressor compressor;
    if (!compressor.handle || !picture.pixels) return true;
    glimwell::Bytes packed(libdeflate_deflate_compress_bound(compressor.handle, picture.Bytes()));
    const std::size_t size =
        libdeflate_deflate_compress(compressor.handle, picture.pixels, picture.Bytes(), packed.data(), packed.size());
    if (size == 0) return true;
    packed.resize(size);

    std::shared_ptr<ScratchFile> file;
    {
        std::lock_guard lock(mutex_);
        if (!fileMade_ && makeFile_) file_ = makeFile_();
        fileMade_ = true;
        file = file_;
    }
    Kept kept;
    kept.size = size;
    if (file) {
        if (const std::optional<std::uint64_t> at = file->Append(packed)) {
            kept.file = file;
            kept.offset = *at;
        }
    }
    if (!kept.file) {
        packed.shrink_to_fit();
        kept.packed = std::make_shared<const glimwell::Bytes>(std::move(packed));
    }

    std::lock_guard lock(mutex_);
    // A file that took no more (a full disk) takes none later either.
    if (file && !kept.file && file_ == file) file_.reset();
    if (const auto old = entries_.find(index); old != entries_.end()) {
        Forget(old->second);
        entries_.erase(old);
    }
    (kept.file ? fileBytes_ : bytes_) += size;
    entries_[index] = std::move(kept);
    if (bytes_ <= maxBytes_ && fileBytes_ <= maxFileBytes_) return true;
    // Every other checkpoint goes, the first one stays, until they fit.
    while ((bytes_ > maxBytes_ || fileBytes_ > maxFileBytes_) && entries_.size() > 1) {
        bool drop = false;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (drop) {
                Forget(it->second);
                it = entries_.erase(it);
            } else {
                ++it;
            }
            drop = !drop;
        }
    }
    return false;
}

void PictureCheckpoints::Forget(const Kept& kept) { (kept.file ? fileBytes_ : bytes_) -= kept.size; }

std::int64_t PictureCheckpoints::Nearest(std::int64_t index) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.upper_bound(index);
    if (it == entries_.begin()) return -1;
    return std::prev(it)->first;
}

bool PictureCheckpoints::Restore(std::int64_t index, const PictureView& picture) const {
    Kept kept;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(index);
        if (it == entries_.end()) return false;
        kept = it->second;
    }
    glimwell::Bytes read;
    ByteView packed;
    if (kept.file) {
        read.resize(kept.size);
        if (!kept.file->ReadAt(kept.offset, read)) return false;
        packed = read;
    } else {
        packed = *kept.packed;
    }
    // Our libdeflate is built for compressing only; zlib reads the raw deflate stream.
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = picture.pixels;
    stream.avail_out = static_cast<uInt>(picture.Bytes());
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == picture.Bytes();
    inflateEnd(&stream);
    return whole;
}

std::size_t PictureCheckpoints::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t PictureCheckpoints::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::uint64_t PictureCheckpoints::FileBytes() const {
    std::lock_guard lock(mutex_);
    return fileBytes_;
}

void PictureCheckpoints::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
    fileBytes_ = 0;
    file_.reset();
    fileMade_ = false;
}

bool ReplayTo(const FrameSource& source, const PictureCheckpoints* checkpoints, std::int64_t target,
              const PictureView& picture, const std::function<bool()>& cancelled) {
    target = std::min(target, source.Count() - 1);
    std::int64_t from = checkpoints ? checkpoints->Nearest(target) : -1;
    if (from >= 0 && !checkpoints->Restore(from, picture)) from = -1;
    if (from < 0) std::memset(picture.pixels, 0, picture.Bytes());
    PatchBufferPool pool(kReplayBufferBytes);
    for (std::int64_t index = from + 1; index <= target; ++index) {
        if (cancelled && cancelled()) return false;
        DecodedFrame decoded = DecodeFrame(source.Frame(index), index, picture.width, picture.height, &pool);
        ApplyDecodedFrame(decoded, picture);
        pool.Give(std::move(decoded));
    }
    return true;
}

DecodedFrame WholePictureFrame(std::int64_t index, glimwell::Bytes pixels, std::int32_t width, std::int32_t height) {
    DecodedFrame frame;
    frame.index = index;
    frame.wholePicture = true;
    frame.patches.push_back(PicturePatch{PixelRect{0, 0, width, height}, std::move(pixels)});
    return frame;
}

namespace {

// True once frame `index` exists; false when the source is complete without it or on `stop`.
bool FrameArrives(const FrameSource& source, std::int64_t index, const std::atomic<bool>& stop) {
    while (!stop) {
        const bool complete = source.Complete();  // before Count: then that count is final
        if (index < source.Count()) return true;
        if (complete) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

void CheckpointBuilder::Start(std::shared_ptr<const FrameSource> source, std::shared_ptr<PictureCheckpoints> checkpoints,
                              std::int32_t pictureWidth, std::int32_t pictureHeight, std::function<void()> onStart,
                              std::function<bool()> mayRun) {
    Stop();
    checkpoints->Clear();
    stop_ = false;
    done_ = 0;
    finished_ = false;
    worker_ = std::thread([this, source = std::move(source), checkpoints = std::move(checkpoints), pictureWidth,
                           pictureHeight, onStart = std::move(onStart), mayRun = std::move(mayRun)] {
        try {
            if (onStart) onStart();
            glimwell::Bytes pixels(static_cast<std::size_t>(pictureWidth) * pictureHeight * kPictureBytesPerPixel);
            const PictureView picture{pixels.data(), pictureWidth, pictureHeight,
                                      static_cast<std::size_t>(pictureWidth) * kPictureBytesPerPixel};
            const std::uint64_t picturePixels = static_cast<std::uint64_t>(pictureWidth) * pictureHeight;
            PatchBufferPool pool(kReplayBufferBytes);
            std::uint64_t spacing = 1;  // doubles whenever memory runs short
            std::uint64_t cost = 0;
            std::int64_t frames = 0;
            for (std::int64_t index = 0; !stop_; ++index) {
                // The recording may still be being counted: wait for its next frame or its end.
                if (!FrameArrives(*source, index, stop_)) break;
                while (mayRun && !stop_ && !mayRun()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                DecodedFrame decoded = DecodeFrame(source->Frame(index), index, pictureWidth, pictureHeight, &pool);
                ApplyDecodedFrame(decoded, picture);
                cost += decoded.PixelBytes() / kPictureBytesPerPixel;
                pool.Give(std::move(decoded));
                ++frames;
                done_ = index + 1;
                if (index + 1 < source->Count() &&
                    (cost >= kCheckpointPictures * picturePixels * spacing ||
                     frames >= kCheckpointFrames * static_cast<std::int64_t>(spacing))) {
                    if (!checkpoints->Add(index, picture)) spacing *= 2;
                    cost = 0;
                    frames = 0;
                }
            }
        } catch (const std::exception&) {
            // Out of memory: seeks replay from what was kept.
        }
        finished_ = true;
    });
}

void CheckpointBuilder::Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

}  // namespace glimwell
