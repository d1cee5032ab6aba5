// Checkpoints of the rebuilt picture, compressed with libdeflate and read back with zlib, and
// the replay from them.
#include "play/picture_checkpoints.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "play/replay_plan.h"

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

namespace {

// Frames kept to be applied together (the frames since the last checkpoint in the checkpoint
// pass, the frames after the checkpoint in a seek's replay): a record that a later record of the run wholly paints over is not decoded at all, so
// a video area or a scroll costs about one decode per checkpoint rather than one per frame. The
// picture comes out as plain replay makes it; should a record of the run fail to decode (a
// damaged payload, which then covers nothing), the run is applied again from its start, every
// record decoded.
class FrameRun {
public:
    FrameRun(std::int32_t pictureWidth, std::int32_t pictureHeight) : width_(pictureWidth), height_(pictureHeight) {}

    // Keeps the frame; returns the pixels of its records, what decoding them all would cost.
    std::uint64_t Add(ByteView frame) {
        RunFrame kept;
        kept.bytes.assign(frame.begin(), frame.end());
        // The records view the kept bytes, whose buffer stays where it is when the frame moves.
        kept.records = SelectRecordsToDraw(kept.bytes, width_, height_);
        std::uint64_t pixels = 0;
        for (const RecordToDraw& record : kept.records) {
            kept.places.push_back(RecordPlace(record, width_, height_));
            pixels += static_cast<std::uint64_t>(kept.places.back().Width()) * kept.places.back().Height();
        }
        bytes_ += kept.bytes.size();
        frames_.push_back(std::move(kept));
        return pixels;
    }
    std::size_t Bytes() const { return bytes_; }
    // The pixels of the records decoded since the last call.
    std::uint64_t TakeDecodedPixels() { return std::exchange(decodedPixels_, 0); }

    // Applies the run to `picture` and empties it. False when a record did not decode.
    bool ApplyTo(const PictureView& picture, PatchBufferPool& pool) {
        const std::vector<std::vector<bool>> wanted = UncoveredRecords();
        bool skips = false;
        for (const std::vector<bool>& frame : wanted)
            skips = skips || std::find(frame.begin(), frame.end(), false) != frame.end();
        bool allDecoded = true;
        Apply(picture, pool, skips ? &wanted : nullptr, allDecoded);
        // Applying every record after some of them leaves each pixel as applying every record
        // alone does: the last record that decodes there paints it last either way.
        if (skips && !allDecoded) Apply(picture, pool, nullptr, allDecoded);
        frames_.clear();
        bytes_ = 0;
        return allDecoded;
    }

private:
    struct RunFrame {
        glimwell::Bytes bytes;
        std::vector<RecordToDraw> records;
        std::vector<PixelRect> places;  // of the records, in their order
    };
    // Later records that cover earlier ones are looked for among this many places.
    static constexpr std::size_t kMaxCovers = 64;

    // For each frame, which of its records no single later record of the run wholly covers.
    std::vector<std::vector<bool>> UncoveredRecords() const {
        std::vector<std::vector<bool>> wanted(frames_.size());
        std::vector<PixelRect> covers;
        for (std::size_t f = frames_.size(); f-- > 0;) {
            const std::vector<PixelRect>& places = frames_[f].places;
            wanted[f].assign(places.size(), true);
            for (std::size_t r = places.size(); r-- > 0;) {
                const PixelRect& place = places[r];
                if (std::any_of(covers.begin(), covers.end(), [&](const PixelRect& c) { return Contains(c, place); }))
                    wanted[f][r] = false;
                else if (covers.size() < kMaxCovers)
                    covers.push_back(place);
            }
        }
        return wanted;
    }

    // Decodes and applies the records `wanted` marks (all without it), frame by frame.
    void Apply(const PictureView& picture, PatchBufferPool& pool, const std::vector<std::vector<bool>>* wanted,
               bool& allDecoded) {
        std::vector<RecordToDraw> chosen;
        for (std::size_t f = 0; f < frames_.size(); ++f) {
            const std::vector<RecordToDraw>& records = frames_[f].records;
            chosen.clear();
            for (std::size_t r = 0; r < records.size(); ++r)
                if (!wanted || (*wanted)[f][r]) {
                    chosen.push_back(records[r]);
                    const PixelRect& place = frames_[f].places[r];
                    decodedPixels_ += static_cast<std::uint64_t>(place.Width()) * place.Height();
                }
            if (chosen.empty()) continue;
            DecodedFrame decoded =
                DecodeRecords(chosen, static_cast<std::int64_t>(f), width_, height_, &pool, &allDecoded);
            ApplyDecodedFrame(decoded, picture);
            pool.Give(std::move(decoded));
        }
    }

    std::int32_t width_, height_;
    std::vector<RunFrame> frames_;
    std::size_t bytes_ = 0;
    std::uint64_t decodedPixels_ = 0;
};

// A run is applied at the latest when it holds this many bytes of frames: two whole 1080p
// pictures as BMP records.
constexpr std::size_t kMaxRunBytes = 16u << 20;

// Applies the frames of `spans` to `picture`. False when cancelled; `allDecoded` says whether
// every record read decoded.
bool ReplaySpans(const FrameSource& source, const std::vector<FrameSpan>& spans, const PictureView& picture,
                 const std::function<bool()>& cancelled, bool& allDecoded) {
    PatchBufferPool pool(kReplayBufferBytes);
    FrameRun run(picture.width, picture.height);
    allDecoded = true;
    for (const FrameSpan& span : spans)
        for (std::int64_t index = span.first; index <= span.last; ++index) {
            if (cancelled && cancelled()) return false;
            run.Add(source.Frame(index));
            if (run.Bytes() >= kMaxRunBytes) allDecoded = run.ApplyTo(picture, pool) && allDecoded;
        }
    allDecoded = run.ApplyTo(picture, pool) && allDecoded;
    return true;
}

}  // namespace

bool ReplayTo(const FrameSource& source, const PictureCheckpoints* checkpoints, std::int64_t target,
              const PictureView& picture, const std::function<bool()>& cancelled) {
    target = std::min(target, source.Count() - 1);
    std::int64_t from = checkpoints ? checkpoints->Nearest(target) : -1;
    // From the checkpoint, or from black when there is none or it cannot be read.
    const auto start = [&] {
        if (from >= 0 && checkpoints->Restore(from, picture)) return;
        from = -1;
        std::memset(picture.pixels, 0, picture.Bytes());
    };
    start();
    const std::vector<FrameSpan> planned = PlanReplay(source.Stretches(), from, target, picture.width, picture.height);
    bool allDecoded = true;
    if (!ReplaySpans(source, planned, picture, cancelled, allDecoded)) return false;
    // Records that did not decode paint nothing, so what the plan left out under them may show.
    const std::vector<FrameSpan> everything =
        target > from ? std::vector<FrameSpan>{{from + 1, target}} : std::vector<FrameSpan>{};
    if (allDecoded || planned == everything) return true;
    start();
    return ReplaySpans(source, everything, picture, cancelled, allDecoded);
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
                              std::function<bool()> mayRun, std::shared_ptr<FrameHandOff> handOff) {
    Stop();
    checkpoints->Clear();
    stop_ = false;
    done_ = 0;
    finished_ = false;
    if (handOff) handOff->Follow();
    worker_ = std::thread([this, source = std::move(source), checkpoints = std::move(checkpoints), pictureWidth,
                           pictureHeight, onStart = std::move(onStart), mayRun = std::move(mayRun),
                           handOff = std::move(handOff)] {
        // However the pass ends, the index pass no longer waits for it.
        struct StopTaking {
            FrameHandOff* handOff;
            ~StopTaking() {
                if (handOff) handOff->Pause();
            }
        } stopTaking{handOff.get()};
        try {
            if (onStart) onStart();
            glimwell::Bytes pixels(static_cast<std::size_t>(pictureWidth) * pictureHeight * kPictureBytesPerPixel);
            const PictureView picture{pixels.data(), pictureWidth, pictureHeight,
                                      static_cast<std::size_t>(pictureWidth) * kPictureBytesPerPixel};
            const std::uint64_t picturePixels = static_cast<std::uint64_t>(pictureWidth) * pictureHeight;
            PatchBufferPool pool(kReplayBufferBytes);
            FrameRun run(pictureWidth, pictureHeight);
            std::uint64_t spacing = 1;  // doubles whenever memory runs short
            std::uint64_t cost = 0;     // of a replay from the last checkpoint: pixels decoded, bytes read
            std::uint64_t pending = 0;  // of the run not applied yet, every record decoded
            std::int64_t frames = 0;    // since the last checkpoint
            const auto apply = [&](std::int64_t framesDone) {
                run.ApplyTo(picture, pool);
                cost += run.TakeDecodedPixels();
                pending = 0;
                done_ = framesDone;
            };
            std::optional<glimwell::Bytes> handed;
            for (std::int64_t index = 0; !stop_; ++index) {
                if (mayRun && !mayRun()) {
                    if (handOff) handOff->Pause();
                    while (!stop_ && !mayRun()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                handed.reset();
                if (handOff) {
                    // The index pass is still to read it: the run so far goes into the picture first.
                    if (!handOff->Reached(static_cast<std::uint64_t>(index))) apply(index);
                    handed = handOff->Take(static_cast<std::uint64_t>(index), stop_);
                }
                if (!handed) {
                    // The recording may still be being counted: the run so far goes into the
                    // picture, then the pass waits for the next frame or the end, and the index
                    // pass must not wait for it meanwhile.
                    if (index >= source->Count()) {
                        if (handOff) handOff->Pause();
                        apply(index);
                    }
                    if (!FrameArrives(*source, index, stop_)) break;
                }
                const ByteView frame = handed ? ByteView(*handed) : source->Frame(index);
                pending += run.Add(frame);
                cost += frame.size() / kCheckpointBytesPerPixel;
                ++frames;
                const std::uint64_t most = kCheckpointPictures * picturePixels * spacing;
                const bool frameLimit = frames >= kCheckpointFrames * static_cast<std::int64_t>(spacing);
                if (cost + pending >= most || frameLimit || run.Bytes() >= kMaxRunBytes) apply(index + 1);
                // None after the last frame of the recording; the count may trail the frames
                // the index pass hands on.
                const bool last = source->Complete() && index + 1 >= source->Count();
                if (!last && (cost >= most || frameLimit)) {
                    if (!checkpoints->Add(index, picture)) spacing *= 2;
                    cost = 0;
                    frames = 0;
                }
            }
            if (!stop_) apply(source->Count());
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
