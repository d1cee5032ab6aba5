// Loading a recording for the player on the loader's worker: the archive, its settings and the
// index pass, also for hostile archives, within bounds of memory and without writing anything.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "format/ini_reader.h"
#include "format/recording_file.h"
#include "platform/wide_path.h"
#include "format/zip_packer.h"
#include "format/record_selection.h"
#include "play/playback_loader.h"
#include "platform/text_codec.h"
#include "play/test_images.h"
#include "support/allocation_meter.h"
#include "support/zip_builder.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string kFramesName = "\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp";
const std::string kConfig = "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=40\r\n";

// Loads `path` on the loader's worker and waits for the index pass to finish.
LoadedRecording LoadOnWorker(PlaybackLoader& loader, const fs::path& path) {
    std::promise<void> offered;
    loader.Load(path, [&] { offered.set_value(); });
    offered.get_future().wait();
    std::optional<LoadedRecording> loaded = loader.TakeLoaded();
    EXPECT_TRUE(loaded);
    if (loaded->index)
        while (!loaded->index->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return *loaded;
}

class PlaybackLoaderTest : public ::testing::Test {
protected:
    fs::path Archive(const Bytes& zip) {
        const fs::path path = temp_.Path() / "rec.vx";
        WriteFile(path, zip);
        return path;
    }
    // Loading writes nothing: the folder holds the archive alone afterwards.
    void ExpectOnlyArchive() const {
        for (const auto& item : fs::recursive_directory_iterator(temp_.Path()))
            EXPECT_EQ(item.path().filename(), "rec.vx") << item.path();
    }
    TempFolder temp_{"load"};
};

TEST_F(PlaybackLoaderTest, LoadsOnAWorkerAndKeepsTheSameFile) {
    const Bytes record = Record(0, 0, MakeBmp(2, 2, CollidingBytes()));
    const Bytes frames = Concat({record, kDelimiter, kDelimiter, record, kDelimiter});
    const fs::path path = Archive(BuildZip({{kFramesName, frames}, {"Config", ToBytesForTest(kConfig)}}));
    PlaybackLoader loader;
    const LoadedRecording loaded = LoadOnWorker(loader, path);
    ASSERT_TRUE(loaded.archive);
    EXPECT_FALSE(loaded.index->Status());
    EXPECT_EQ(loaded.index->FramesCounted(), 3u);
    EXPECT_EQ(ReadPlaybackSettings(loaded.settings, 1920, 1080).framePeriod, 40);

    // Play after Stop: the same file is not read again, the archive and its index are reused.
    const LoadedRecording again = LoadOnWorker(loader, path);
    EXPECT_EQ(again.archive, loaded.archive);
    EXPECT_EQ(again.index, loaded.index);

    // Another program replaces the file while the player holds it open. Windows refuses the
    // rename over an open file (the player keeps playing what it opened); where the system
    // allows it, the next load sees a changed file and opens the new one.
    const fs::path newer = temp_.Path() / "new.vx";
    WriteFile(newer, BuildZip({{kFramesName, Concat({frames, frames})}}));
    std::error_code renamed;
    fs::rename(newer, path, renamed);
    const LoadedRecording after = LoadOnWorker(loader, path);
#ifdef _WIN32
    EXPECT_TRUE(renamed);
    EXPECT_EQ(after.archive, loaded.archive);
    fs::remove(newer);
#else
    EXPECT_FALSE(renamed);
    EXPECT_NE(after.archive, loaded.archive);
    EXPECT_EQ(after.index->FramesCounted(), 6u);
#endif
    loader.Close();
    ExpectOnlyArchive();
}

// A file that cannot be opened comes back with the system's reason, and the message names the
// file; a file that opens but is no archive gives the reader's reason.
TEST_F(PlaybackLoaderTest, AnUnreadableFileGivesTheSystemsReason) {
    PlaybackLoader loader;
    const fs::path missing = temp_.Path() / "missing.vx";
    const LoadedRecording none = LoadOnWorker(loader, missing);
    EXPECT_EQ(none.status.problem, ArchiveProblem::OpenFailed);
    EXPECT_EQ(none.status.system, std::errc::no_such_file_or_directory);
    EXPECT_NE(LoadFailureText(missing, none.status).find(L"missing.vx"), std::wstring::npos);

    const LoadedRecording garbage = LoadOnWorker(loader, Archive(ToBytesForTest("garbage")));
    EXPECT_EQ(garbage.status.problem, ArchiveProblem::NotAnArchive);
    EXPECT_NE(LoadFailureText(missing, garbage.status).find(ArchiveProblemText(garbage.status)), std::wstring::npos);
}

// What the recorder's packer writes is what the player reads back.
TEST_F(PlaybackLoaderTest, LoadsWhatThePackerWrites) {
    const fs::path source = temp_.Path() / "source";
    fs::create_directories(source);
    const Bytes record = Record(16, 0, MakeBmp(3, 3, CollidingBytes()));
    const Bytes frames = Concat({record, kDelimiter, kDelimiter, record, record, kDelimiter});
    WriteFile(source / WidePath(kFramesEntryFile), frames);
    WriteFile(source / WidePath(kConfigEntryFile), BuildRecordingConfig(66, L"5", L"6", L"字幕"));
    const fs::path archive = temp_.Path() / "rec.vx";
    ASSERT_FALSE(ZipPacker().PackFolder(source, archive));

    PlaybackLoader loader;
    const LoadedRecording loaded = LoadOnWorker(loader, archive);
    ASSERT_TRUE(loaded.archive);
    EXPECT_FALSE(loaded.index->Status());
    EXPECT_EQ(loaded.index->FramesCounted(), 3u);
    const PlaybackSettings settings = ReadPlaybackSettings(loaded.settings, 1920, 1080);
    EXPECT_EQ(settings.framePeriod, 66);
    EXPECT_EQ(settings.overlayX, 5);
    EXPECT_EQ(settings.overlayY, 6);
    EXPECT_EQ(GbkToWide(settings.overlayText), L"字幕");
    const std::optional<StreamedFrame> first = FrameStream(loaded.archive).Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes.size(), record.size());
}

// Archives made to exhaust memory, disk or time. Each opens and is counted quickly within a
// stream's few buffers (no frame is held), writes nothing, and leaves the defaults where its
// settings are refused.
TEST_F(PlaybackLoaderTest, HostileArchivesStayWithinBounds) {
    const Bytes delimiter(kDelimiter.begin(), kDelimiter.end());
    const Bytes oneFrame = Concat({Record(0, 0, MakeBmp(2, 2)), kDelimiter});

    Bytes truncated = BuildZip({{kFramesName, Bytes(100000, 7)}, {"Config", ToBytesForTest(kConfig)}});
    truncated.resize(truncated.size() - 30);  // end record gone: nothing readable

    // A section name of 512 KiB and many short key lines: copying the name into every key
    // would need gigabytes.
    std::string settingsBomb = "[" + std::string(512 * 1024, 'S') + "]\r\n";
    for (int i = 0; i < 100000; ++i) settingsBomb += "k=1\r\n";
    // The same within the settings limit.
    std::string smallBomb = "[" + std::string(32 * 1024, 'S') + "]\r\n";
    while (smallBomb.size() + 4 < kMaxSettingsBytes) smallBomb += "k=1\n";

    // 200 central headers, all pointing at one local header of 1 MiB of delimiters.
    Bytes bombFrames;
    for (int i = 0; i < 100000; ++i) bombFrames.insert(bombFrames.end(), delimiter.begin(), delimiter.end());
    std::vector<TestZipEntry> sameName = {{kFramesName, bombFrames}};
    std::vector<TestZipEntry> sharedHeader = {{kFramesName, bombFrames}};
    for (int i = 1; i < 200; ++i) {
        sameName.push_back({kFramesName, {}, true, {}, 0, 0});
        char name[13];
        std::snprintf(name, sizeof name, "entry%07d", i);  // as long as the frames entry's name
        sharedHeader.push_back({name, {}, true, {}, 0, 0});
    }

    Bytes bypasses;
    for (const BypassImage& b : BypassImages()) bypasses = Concat({bypasses, Record(0, 0, b.bytes)});
    Bytes offPicture;
    for (int i = 0; i < 1000; ++i) {
        const Bytes record = Record(i % 2 ? 200 : -200, i, MakeBmp(16, 16));
        offPicture.insert(offPicture.end(), record.begin(), record.end());
    }

    Bytes delimitersOnly;
    delimitersOnly.reserve(20u << 20);
    while (delimitersOnly.size() < (20u << 20)) delimitersOnly.insert(delimitersOnly.end(), delimiter.begin(), delimiter.end());

    struct Case {
        const char* label;
        Bytes zip;
        std::int32_t frames;
        std::int32_t period;  // 0: the settings' default
        ArchiveProblem problem = ArchiveProblem::None;
        std::size_t drawn = 0;  // records the renderer would decode, over all frames
    };
    const std::vector<Case> cases = {
        {"settings bomb over the settings limit",
         BuildZip({{kFramesName, oneFrame}, {"Config", ToBytesForTest(settingsBomb)}}), 1, 0, ArchiveProblem::None, 1},
        {"settings bomb within the settings limit",
         BuildZip({{kFramesName, oneFrame}, {"Config", ToBytesForTest(smallBomb)}}), 1, 0, ArchiveProblem::None, 1},
        {"200 entries of the same name", BuildZip(sameName), 0, 0, ArchiveProblem::DuplicateName},
        {"200 entries sharing one local header", BuildZip(sharedHeader), 0, 0, ArchiveProblem::SharedData},
        {"frames entry of delimiters only", BuildZip({{kFramesName, delimitersOnly}, {"Config", ToBytesForTest(kConfig)}}),
         static_cast<std::int32_t>(delimitersOnly.size() / delimiter.size()), 40},
        {"image-cap bypasses", BuildZip({{kFramesName, Concat({bypasses, kDelimiter})}}), 1, 0},
        {"a thousand off-picture records and one on it",
         BuildZip({{kFramesName, Concat({offPicture, Record(0, 0, MakeBmp(2, 2)), kDelimiter})}}), 1, 0,
         ArchiveProblem::None, 1},
        {"frames entry claims 4 GB", BuildZip({{kFramesName, delimiter, true, 0xFFFFFFF0u}}), 0, 0,
         ArchiveProblem::RefusedEntry},
        {"names with folders are not our entries",
         BuildZip({{"..\\" + kFramesName, delimiter}, {"C:\\Config", ToBytesForTest(kConfig)}}), 0, 0,
         ArchiveProblem::NoFrames},
        {"truncated", truncated, 0, 0, ArchiveProblem::NotAnArchive},
        {"not a zip", ToBytesForTest("garbage"), 0, 0, ArchiveProblem::NotAnArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path archive = Archive(c.zip);
        AllocationMeter meter;
        PlaybackLoader loader;
        const LoadedRecording loaded = LoadOnWorker(loader, archive);
        EXPECT_EQ(loaded.archive ? loaded.index->Status().problem : loaded.status.problem, c.problem);
        const std::uint64_t frames = loaded.archive ? loaded.index->FramesCounted() : 0;
        EXPECT_EQ(frames, static_cast<std::uint64_t>(c.frames));
        const PlaybackSettings settings = ReadPlaybackSettings(loaded.settings, 100, 100);
        EXPECT_EQ(settings.framePeriod, c.period);
        if (c.period == 0) {
            EXPECT_EQ(settings.overlayX, 110);
            EXPECT_EQ(settings.overlayY, 110);
            EXPECT_EQ(settings.overlayText, "");
        }
        std::size_t drawn = 0;
        if (loaded.archive) {
            FrameStream stream(loaded.archive);
            while (const std::optional<StreamedFrame> frame = stream.Next())
                drawn += SelectRecordsToDraw(frame->bytes, 100, 100).size();
        }
        EXPECT_EQ(drawn, c.drawn);
        loader.Close();
        // A stream's buffers and the index; never the frames entry.
        if (AllocationMeter::Available()) {
            EXPECT_LE(meter.PeakBytes(), 16u << 20);
        }
        ExpectOnlyArchive();
    }
}

}  // namespace
}  // namespace glimwell
