// Seeking: a seek from checkpoints gives exactly the picture that plain replay from the first
// frame gives, also after the checkpoints were thinned for memory. The
// frames read from the archive, by several threads at once while the index pass still counts,
// are the frames of the entry; the decoder and the checkpoint pass wait for frames not counted
// yet instead of stopping short, and the checkpoint pass takes its frames from the index pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "format/frame_splitter.h"
#include "format/recording_archive.h"
#include "platform/byte_source.h"
#include "platform/scratch_file.h"
#include "play/archive_frame_source.h"
#include "format/decoded_frame.h"
#include "play/frame_decoder.h"
#include "play/frame_hand_off.h"
#include "play/frame_source.h"
#include "play/picture_checkpoints.h"
#include "play/test_images.h"
#include "support/zip_builder.h"

namespace glimwell {
namespace {

using namespace glimwell::testing;

constexpr std::int32_t kWidth = 64, kHeight = 48;

// Frames of a few 32-bit BMP records each, at places that also reach past the picture's edges.
std::vector<Bytes> MakeFrames(int count) {
    std::vector<Bytes> frames;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int i = 0; i < count; ++i) {
        Bytes frame;
        const int records = static_cast<int>(next() % 4);  // some frames are empty
        for (int r = 0; r < records; ++r) {
            const auto w = static_cast<std::int32_t>(1 + next() % 24), h = static_cast<std::int32_t>(1 + next() % 20);
            const auto x = static_cast<std::int32_t>(next() % (kWidth + 8)) - 4;
            const auto y = static_cast<std::int32_t>(next() % (kHeight + 8)) - 4;
            const Bytes pixel = {static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
                                 static_cast<std::uint8_t>(next()), 0, static_cast<std::uint8_t>(next()), 7, 9, 0};
            const Bytes record = Record(x, y, MakeBmp(w, h, pixel));
            frame.insert(frame.end(), record.begin(), record.end());
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::shared_ptr<FrameViewSource> SourceOf(const std::vector<Bytes>& frames) {
    std::vector<ByteView> views(frames.begin(), frames.end());
    return std::make_shared<FrameViewSource>(std::move(views));
}

struct Picture {
    Bytes pixels = Bytes(static_cast<std::size_t>(kWidth) * kHeight * kPictureBytesPerPixel, 0);
    PictureView View() { return {pixels.data(), kWidth, kHeight, static_cast<std::size_t>(kWidth) * kPictureBytesPerPixel}; }
};

// The picture after frame `target` as plain replay makes it: every frame decoded whole and
// applied in order, from black.
void PlainReplay(const std::vector<Bytes>& frames, std::int64_t target, const PictureView& picture) {
    std::memset(picture.pixels, 0, picture.Bytes());
    target = std::min<std::int64_t>(target, static_cast<std::int64_t>(frames.size()) - 1);
    for (std::int64_t i = 0; i <= target; ++i)
        ApplyDecodedFrame(DecodeFrame(frames[static_cast<std::size_t>(i)], i, picture.width, picture.height), picture);
}

// A scratch file on a disk that fills up after `room` bytes.
class FillingScratchFile final : public ScratchFile {
public:
    explicit FillingScratchFile(std::size_t room) : room_(room) {}
    std::optional<std::uint64_t> Append(ByteView bytes) override {
        if (bytes_.size() + bytes.size() > room_) return std::nullopt;
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return bytes_.size() - bytes.size();
    }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    }

private:
    Bytes bytes_;
    std::size_t room_;
};

TEST(PictureCheckpointsTest, SeeksFromCheckpointsEqualPlainReplay) {
    const std::vector<Bytes> frames = MakeFrames(700);
    const auto source = SourceOf(frames);
    const ScratchFileMaker systemFile = [] { return CreateScratchFile(); };
    const struct {
        const char* name;
        std::size_t memory;
        ScratchFileMaker makeFile;
        std::uint64_t fileBytes;
        bool allInFile;
    } cases[] = {
        {"in memory", kCheckpointMemory, {}, kCheckpointFileBytes, false},
        {"in memory, thinned", 6000, {}, kCheckpointFileBytes, false},
        {"in a scratch file", 6000, systemFile, kCheckpointFileBytes, true},
        {"in a scratch file, thinned", 6000, systemFile, 6000, true},
        {"the disk fills up", 6000, [] { return std::make_unique<FillingScratchFile>(3000); }, kCheckpointFileBytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto checkpoints = std::make_shared<PictureCheckpoints>(c.memory, c.makeFile, c.fileBytes);
        CheckpointBuilder builder;
        builder.Start(source, checkpoints, kWidth, kHeight);
        for (int i = 0; i < 2000 && !builder.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(builder.Finished());
        EXPECT_EQ(builder.FramesDone(), 700);
        ASSERT_GE(checkpoints->Count(), 1u);
        EXPECT_LE(checkpoints->Bytes(), c.memory);
        EXPECT_LE(checkpoints->FileBytes(), c.fileBytes);
        if (c.allInFile) {
            EXPECT_EQ(checkpoints->Bytes(), 0u);
        } else if (c.makeFile) {
            EXPECT_GT(checkpoints->Bytes(), 0u) << "the rest in memory";
        }
        EXPECT_EQ(checkpoints->Nearest(-1), -1);
        for (const std::int64_t target : {0, 1, 199, 200, 201, 450, 699, 5000}) {
            Picture plain, seeked;
            PlainReplay(frames, target, plain.View());
            ASSERT_TRUE(ReplayTo(*source, checkpoints.get(), target, seeked.View(), {}));
            EXPECT_EQ(plain.pixels, seeked.pixels) << "frame " << target;
            ASSERT_TRUE(ReplayTo(*source, nullptr, target, seeked.View(), {}));
            EXPECT_EQ(plain.pixels, seeked.pixels) << "frame " << target << " without checkpoints";
        }
    }
}

// The checkpoint pass skips records that a later one paints over; a later one that turns out not
// to decode covers nothing, and the checkpoint still holds what plain replay shows.
TEST(PictureCheckpointsTest, RecordsUnderAnUndecodableOneStay) {
    Bytes undecodable = MakeBmp(kWidth, kHeight);
    undecodable[30] = 3;  // bit fields: admitted by its header, refused by the decoder
    const std::vector<Bytes> frames = {Record(0, 0, MakeBmp(kWidth, kHeight, Bytes{0, 0, 255, 0})),
                                       Record(0, 0, MakeBmp(kWidth / 2, kHeight / 2, Bytes{0, 255, 0, 0})),
                                       Record(0, 0, undecodable), Record(0, 0, undecodable),
                                       Record(0, 0, MakeBmp(1, 1))};
    const auto source = SourceOf(frames);
    auto checkpoints = std::make_shared<PictureCheckpoints>();
    CheckpointBuilder builder;
    builder.Start(source, checkpoints, kWidth, kHeight);
    for (int i = 0; i < 2000 && !builder.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(builder.Finished());
    // The frames up to an undecodable one cost three pictures: a checkpoint follows it.
    const std::int64_t checkpoint = checkpoints->Nearest(3);
    ASSERT_TRUE(checkpoint == 2 || checkpoint == 3) << checkpoint;
    Picture plain, seeked;
    PlainReplay(frames, checkpoint, plain.View());
    ASSERT_TRUE(checkpoints->Restore(checkpoint, seeked.View()));
    EXPECT_EQ(plain.View().Row(kHeight - 1)[2], 255) << "red below the green quarter";
    EXPECT_EQ(plain.pixels, seeked.pixels);
    ASSERT_TRUE(ReplayTo(*source, nullptr, checkpoint, seeked.View(), {}));
    EXPECT_EQ(plain.pixels, seeked.pixels) << "a seek's replay alike";
}

TEST(PictureCheckpointsTest, ReplayStopsWhenCancelled) {
    const std::vector<Bytes> frames = MakeFrames(50);
    Picture picture;
    int asked = 0;
    EXPECT_FALSE(ReplayTo(*SourceOf(frames), nullptr, 49, picture.View(), [&] { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);
}

const std::string kFramesName = "\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp";

// The frames as the frames entry of an archive in memory (`zip` keeps its bytes).
std::shared_ptr<const RecordingArchive> ArchiveOf(const std::vector<Bytes>& frames, Bytes& zip, bool deflate) {
    Bytes entry;
    for (const Bytes& frame : frames) {
        entry.insert(entry.end(), frame.begin(), frame.end());
        entry.insert(entry.end(), kDelimiter.begin(), kDelimiter.end());
    }
    zip = BuildZip({{kFramesName, entry, deflate}});
    ArchiveStatus status;
    auto archive = RecordingArchive::Open(std::make_shared<MemoryByteSource>(zip), status);
    EXPECT_TRUE(archive) << static_cast<int>(status.problem);
    return archive;
}

// A source whose count the test sets, as the index pass would.
class CountingSource final : public FrameSource {
public:
    explicit CountingSource(std::shared_ptr<const FrameSource> frames) : frames_(std::move(frames)) {}
    std::int64_t Count() const override { return count_; }
    bool Complete() const override { return complete_; }
    ByteView Frame(std::int64_t index) const override { return frames_->Frame(index); }
    std::atomic<std::int64_t> count_{0};
    std::atomic<bool> complete_{false};

private:
    std::shared_ptr<const FrameSource> frames_;
};

template <typename Done>
bool WaitFor(Done done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Three threads read the archive's frames in different orders while the pass counts; a view
// stays valid while other threads read, until its own thread reads again. Stored entries have
// access points at frame starts; deflated ones at the deflate blocks' ends.
TEST(ArchiveFrameSourceTest, FramesOnSeveralThreadsEqualTheEntrysFrames) {
    constexpr std::int64_t kFrames = 80;
    const std::vector<Bytes> frames = MakeFrames(kFrames);
    for (const bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        Bytes zip;
        const auto archive = ArchiveOf(frames, zip, deflate);
        ASSERT_TRUE(archive);
        auto index = std::make_shared<FrameIndex>();
        const auto source = std::make_shared<ArchiveFrameSource>(archive, index);
        EXPECT_EQ(source->Count(), 0);
        EXPECT_FALSE(source->Complete());
        std::atomic<bool> cancel{false};
        std::thread pass([&] { BuildFrameIndex(archive, *index, cancel, 2048); });  // points every 2 KiB

        const auto read = [&](std::vector<std::int64_t> order, std::vector<std::string>& wrong) {
            for (const std::int64_t i : order) {
                while (i >= source->Count() && !source->Complete())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const ByteView bytes = source->Frame(i);
                if (!std::equal(bytes.begin(), bytes.end(), frames[i].begin(), frames[i].end()))
                    wrong.push_back(std::to_string(i));
            }
        };
        std::vector<std::int64_t> forward, backward, jumping;
        for (std::int64_t i = 0; i < kFrames; ++i) forward.push_back(i);
        for (std::int64_t i = kFrames - 1; i >= 0; --i) backward.push_back(i);
        for (std::int64_t i = 0; i < kFrames; ++i) jumping.push_back((i * 157) % kFrames);
        std::vector<std::string> wrong[3];
        const ByteView held = source->Frame(7);  // this thread's view, read before the others
        std::thread a(read, forward, std::ref(wrong[0])), b(read, backward, std::ref(wrong[1])),
            c(read, jumping, std::ref(wrong[2]));
        a.join();
        b.join();
        c.join();
        pass.join();
        EXPECT_TRUE(std::equal(held.begin(), held.end(), frames[7].begin(), frames[7].end()));
        for (const auto& w : wrong) EXPECT_TRUE(w.empty()) << "wrong frames: " << w.front();
        EXPECT_TRUE(source->Complete());
        EXPECT_EQ(source->Count(), kFrames);
        if (!deflate) {
            EXPECT_GT(index->PointCount(), 5u);
        }
        EXPECT_TRUE(source->Frame(kFrames).empty());
    }
}

// A screen with a video area: the whole picture first, small squares about it in the first
// hundred frames, the video area in every frame, the whole picture again at frame 300, and at
// frame 420 a whole picture that does not decode.
std::vector<Bytes> VideoAreaFrames(int count) {
    std::vector<Bytes> frames;
    std::uint8_t shade = 0;
    const auto pixel = [&shade] { return Bytes{shade, static_cast<std::uint8_t>(shade * 3), 200, 0}; };
    Bytes undecodable = MakeBmp(kWidth, kHeight);
    undecodable[30] = 3;  // bit fields: admitted by its header, refused by the decoder
    for (int i = 0; i < count; ++i) {
        shade = static_cast<std::uint8_t>(i * 7);
        Bytes frame;
        if (i == 0 || i == 300) frame = Record(0, 0, MakeBmp(kWidth, kHeight, pixel()));
        if (i == 420) frame = Record(0, 0, undecodable);
        if (i < 100 && i % 3 == 0) frame = Concat({frame, Record((i * 13) % kWidth - 2, (i * 7) % kHeight, MakeBmp(4, 4, pixel()))});
        frames.push_back(Concat({frame, Record(8, 8, MakeBmp(32, 24, pixel()))}));
    }
    return frames;
}

// A source that counts the frames read.
class ReadCountingSource final : public FrameSource {
public:
    explicit ReadCountingSource(std::shared_ptr<const FrameSource> frames) : frames_(std::move(frames)) {}
    std::int64_t Count() const override { return frames_->Count(); }
    bool Complete() const override { return frames_->Complete(); }
    ByteView Frame(std::int64_t index) const override {
        ++reads;
        return frames_->Frame(index);
    }
    std::vector<FrameStretch> Stretches() const override { return frames_->Stretches(); }
    mutable std::atomic<std::int64_t> reads{0};

private:
    std::shared_ptr<const FrameSource> frames_;
};

// With what the index pass learnt of each stretch, a seek reads the stretches that show and not
// those painted over later; a record that turns out not to decode makes it read everything.
TEST(ArchiveFrameSourceTest, SeeksReadOnlyWhatShowsAndEqualPlainReplay) {
    const std::vector<Bytes> frames = VideoAreaFrames(600);
    for (const bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        Bytes zip;
        const auto archive = ArchiveOf(frames, zip, deflate);
        ASSERT_TRUE(archive);
        auto index = std::make_shared<FrameIndex>();
        std::atomic<bool> cancel{false};
        BuildFrameIndex(archive, *index, cancel, 8192);
        ASSERT_TRUE(index->Finished());
        const ReadCountingSource source(std::make_shared<ArchiveFrameSource>(archive, index));
        if (!deflate) {
            ASSERT_GT(index->Stretches().size(), 100u);
        }
        const struct {
            std::int64_t target;
            std::int64_t mostReads;  // for the stored entry
        } seeks[] = {{0, 1}, {1, 2}, {99, 100}, {299, 110}, {300, 10}, {301, 10}, {410, 10},
                     {420, 2000}, {425, 2000}, {599, 2000}};
        for (const auto& seek : seeks) {
            Picture plain, seeked;
            PlainReplay(frames, seek.target, plain.View());
            source.reads = 0;
            ASSERT_TRUE(ReplayTo(source, nullptr, seek.target, seeked.View(), {}));
            EXPECT_EQ(plain.pixels, seeked.pixels) << "frame " << seek.target;
            if (!deflate) {
                EXPECT_LE(source.reads, seek.mostReads) << "frame " << seek.target;
            }
        }
    }
}

// While the recording is still counted, the decoder and the checkpoint pass wait at the last
// counted frame and go on when more are counted; the pass ends only once the count is final.
TEST(ArchiveFrameSourceTest, DecoderAndCheckpointsFollowAGrowingCount) {
    const std::vector<Bytes> frames = MakeFrames(300);
    const auto source = std::make_shared<CountingSource>(SourceOf(frames));
    source->count_ = 2;
    FrameDecoder decoder;
    decoder.Start(source, 0, kWidth, kHeight);
    auto checkpoints = std::make_shared<PictureCheckpoints>();
    CheckpointBuilder builder;
    builder.Start(source, checkpoints, kWidth, kHeight);
    ASSERT_TRUE(WaitFor([&] { return builder.FramesDone() == 2; }));
    for (std::int64_t i = 0; i < 2; ++i) ASSERT_TRUE(WaitFor([&] { return decoder.Take(i).has_value(); })) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(builder.Finished());
    EXPECT_FALSE(decoder.Take(2));

    source->count_ = 300;  // counted on, nobody told
    for (std::int64_t i = 2; i < 300; ++i) ASSERT_TRUE(WaitFor([&] { return decoder.Take(i).has_value(); })) << i;
    ASSERT_TRUE(WaitFor([&] { return builder.FramesDone() == 300; }));
    EXPECT_FALSE(builder.Finished());
    source->complete_ = true;
    ASSERT_TRUE(WaitFor([&] { return builder.Finished(); }));
    for (const std::int64_t target : {0, 150, 299}) {
        Picture plain, seeked;
        PlainReplay(frames, target, plain.View());
        ASSERT_TRUE(ReplayTo(*source, checkpoints.get(), target, seeked.View(), {}));
        EXPECT_EQ(plain.pixels, seeked.pixels) << "frame " << target;
    }
}

// A person's desktop: the whole picture first, a pointer that sweeps the whole picture (the
// square where it was erased, the square where it is drawn), a line of text here and there
// every few frames, a clock in the corner now and then. No stretch is painted over later: every
// seek rests on the checkpoints.
std::vector<Bytes> SweepingPointerFrames(int count) {
    std::vector<Bytes> frames;
    const auto place = [](int i) {
        return std::pair{static_cast<std::int32_t>((i * 5) % (kWidth - 4)), static_cast<std::int32_t>((i * 3 + i / 20) % (kHeight - 4))};
    };
    for (int i = 0; i < count; ++i) {
        const auto shade = static_cast<std::uint8_t>(i * 11);
        Bytes frame;
        if (i == 0) frame = Record(0, 0, MakeBmp(kWidth, kHeight, Bytes{90, 60, 30, 0}));
        if (i > 0) frame = Concat({frame, Record(place(i - 1).first, place(i - 1).second, MakeBmp(6, 6, Bytes{90, 60, 30, 0}))});
        if (i % 7 == 3)
            frame = Concat({frame, Record((i * 17) % kWidth - 3, (i * 29) % kHeight, MakeBmp(20, 3, Bytes{shade, 250, 250, 0}))});
        if (i % 25 == 0) frame = Concat({frame, Record(kWidth - 10, kHeight - 4, MakeBmp(10, 4, Bytes{0, shade, 0, 0}))});
        frames.push_back(Concat({frame, Record(place(i).first, place(i).second, MakeBmp(4, 4, Bytes{0, 0, shade, 0}))}));
    }
    return frames;
}

// The checkpoint pass takes its frames from the index pass as it reads them: a seek then equals
// plain replay. A pass taking every frame reads none from the file, even through a small
// hand-off that holds the index pass back; one that rests while the index pass runs on (playback
// wants the cores) reads from the file what was not kept, and the index pass does not wait.
TEST(ArchiveFrameSourceTest, CheckpointsFromTheIndexPassEqualPlainReplay) {
    constexpr int kFrames = 600;
    const std::vector<Bytes> frames = SweepingPointerFrames(kFrames);
    const struct {
        const char* name;
        std::size_t handOffBytes;
        bool restUntilCounted;
    } cases[] = {
        {"taken as the index pass reads", kHandOffBytes, false},
        {"through a hand-off of less than a frame", 100, false},
        {"resting while the index pass counts", 2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes zip;
        const auto archive = ArchiveOf(frames, zip, true);
        ASSERT_TRUE(archive);
        auto index = std::make_shared<FrameIndex>();
        auto handOff = std::make_shared<FrameHandOff>(c.handOffBytes);
        const auto source = std::make_shared<ReadCountingSource>(std::make_shared<ArchiveFrameSource>(archive, index));
        auto checkpoints = std::make_shared<PictureCheckpoints>();
        std::atomic<bool> counted{false};
        CheckpointBuilder builder;
        builder.Start(source, checkpoints, kWidth, kHeight, {}, [&] { return !c.restUntilCounted || counted.load(); },
                      handOff);
        std::atomic<bool> cancel{false};
        std::thread pass([&] {
            BuildFrameIndex(archive, *index, cancel, 4096,
                            [&](ByteView frame, std::uint64_t number) { handOff->Give(frame, number); });
            handOff->End();
            counted = true;
        });
        ASSERT_TRUE(WaitFor([&] { return counted.load(); })) << "the index pass was held back";
        pass.join();
        ASSERT_TRUE(WaitFor([&] { return builder.Finished(); }));
        EXPECT_EQ(builder.FramesDone(), kFrames);
        if (c.restUntilCounted) {
            EXPECT_GT(source->reads, 0);
        } else {
            EXPECT_EQ(source->reads, 0) << "frames read a second time";
        }
        EXPECT_GE(checkpoints->Count(), 5u);
        for (const std::int64_t target : {0, 1, 57, 199, 200, 333, 598, 599}) {
            Picture plain, seeked;
            PlainReplay(frames, target, plain.View());
            ASSERT_TRUE(ReplayTo(*source, checkpoints.get(), target, seeked.View(), {}));
            EXPECT_EQ(plain.pixels, seeked.pixels) << "frame " << target;
        }
    }
}

}  // namespace
}  // namespace glimwell
