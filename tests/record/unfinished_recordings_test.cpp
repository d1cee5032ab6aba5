// Finding unfinished recordings in the cache folder and cutting a frames file after its last
// complete frame.
#include "record/unfinished_recordings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/byte_buffer.h"
#include "platform/wide_path.h"
#include "format/frame_format.h"
#include "format/recording_file.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

class UnfinishedRecordingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("glimwell_unfinished_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void WriteFile(const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    Bytes ReadFile(const fs::path& path) {
        Bytes bytes;
        ReadWholeFile(path, bytes);
        return bytes;
    }
    fs::path root_;
};

Bytes Delimiter() { return Bytes(FrameDelimiter.begin(), FrameDelimiter.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(UnfinishedRecordingsTest, FindsTempAndSetAsideFoldersThatHoldFrames) {
    // A numbered folder taken beside a user's own is found; a packed one being removed and a
    // user's "Temp(...)" folder are not.
    for (const wchar_t* name : {L"录像1Temp", L"Temp", L"录像2Temp(未打包)", L"录像3Temp(未打包2)", L"Play", L"录像4",
                                L"录像7Temp(2)", L"录像8Temp(已打包)", L"录像9Temp(x)", L"录像9Temp()"})
        WriteFile(root_ / WidePath(name) / WidePath(kFramesEntryFile), Bytes{1});
    fs::create_directories(root_ / WidePath(L"录像5Temp"));  // no frames file: nothing to recover
    WriteFile(root_ / WidePath(L"录像6Temp"), Bytes{1});      // a file, not a folder
    std::vector<fs::path> names;
    for (const fs::path& p : FindUnfinishedRecordings(root_)) names.push_back(p.filename());
    EXPECT_EQ(names, (std::vector<fs::path>{WidePath(L"Temp"), WidePath(L"录像1Temp"), WidePath(L"录像2Temp(未打包)"),
                                            WidePath(L"录像3Temp(未打包2)"), WidePath(L"录像7Temp(2)")}));
    EXPECT_TRUE(FindUnfinishedRecordings(root_ / "missing").empty());
    const std::vector<fs::path> packed = FindPackedLeftovers(root_);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed[0].filename(), WidePath(L"录像8Temp(已打包)"));
}

TEST_F(UnfinishedRecordingsTest, CutsAfterTheLastCompleteDelimiter) {
    const Bytes frame(100, 0x55);
    // A delimiter that straddles the backward scan's chunk edge (1 MiB from the end).
    const Bytes big(1u << 20, 0x33);
    struct Case {
        const char* name;
        Bytes content;
        std::uint64_t kept;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"no delimiter", frame, 0},
        {"complete", frame + Delimiter() + Delimiter(), 120},
        {"partial frame", frame + Delimiter() + frame, 110},
        {"partial delimiter", frame + Delimiter() + Bytes(FrameDelimiter.begin(), FrameDelimiter.begin() + 9), 110},
        {"straddling chunk edge", frame + Delimiter() + Bytes(big.begin(), big.end() - 5), 110},
    };
    for (const Case& c : cases) {
        const fs::path file = root_ / "frames";
        WriteFile(file, c.content);
        std::uint64_t kept = 99;
        EXPECT_FALSE(CutAfterLastDelimiter(file, kept)) << c.name;
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(ReadFile(file), Bytes(c.content.begin(), c.content.begin() + static_cast<std::ptrdiff_t>(c.kept)))
            << c.name;
    }
    std::uint64_t kept = 0;
    EXPECT_TRUE(CutAfterLastDelimiter(root_ / "missing", kept));
}

}  // namespace
}  // namespace glimwell
