// Our WebM muxer read back element by element: the Opus track entry a player needs (codec,
// OpusHead, CodecDelay, SeekPreRoll, rate and channels), and the sound's blocks beside the
// pictures' in time order, with DiscardPadding only in a block group.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>

#include "export/webm_muxer.h"
#include "../support/zip_builder.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

struct Element {
    std::uint32_t id = 0;
    ByteView body;
};

// A variable-length integer at `at`; with `keepMarker` (element IDs) the length bits stay.
std::uint64_t ReadVint(ByteView bytes, std::size_t& at, bool keepMarker) {
    EXPECT_LT(at, bytes.size());
    if (at >= bytes.size()) return 0;
    const std::uint8_t first = bytes[at];
    const int length = std::countl_zero(first) + 1;
    EXPECT_LE(length, 8);
    std::uint64_t value = keepMarker ? first : first & (0xFF >> length);
    for (int i = 1; i < length && at + static_cast<std::size_t>(i) < bytes.size(); ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    at += static_cast<std::size_t>(length);
    return value;
}

// The elements that fill `bytes` exactly; a size past the end fails the test.
std::vector<Element> Elements(ByteView bytes) {
    std::vector<Element> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto id = static_cast<std::uint32_t>(ReadVint(bytes, at, true));
        const std::uint64_t size = ReadVint(bytes, at, false);
        if (size > bytes.size() - at) {
            ADD_FAILURE() << std::hex << "element " << id << " runs past its parent";
            break;
        }
        out.push_back({id, bytes.subspan(at, static_cast<std::size_t>(size))});
        at += static_cast<std::size_t>(size);
    }
    return out;
}

std::vector<Element> All(ByteView bytes, std::uint32_t id) {
    std::vector<Element> found;
    for (const Element& e : Elements(bytes))
        if (e.id == id) found.push_back(e);
    return found;
}

Element One(ByteView bytes, std::uint32_t id) {
    const auto found = All(bytes, id);
    EXPECT_EQ(found.size(), 1u) << std::hex << id;
    return found.empty() ? Element{} : found[0];
}

std::uint64_t Uint(ByteView body) {
    std::uint64_t v = 0;
    for (std::uint8_t b : body) v = v << 8 | b;
    return v;
}

Bytes AsBytes(ByteView v) { return Bytes(v.begin(), v.end()); }

// What a block says: track, time relative to its cluster, flags and payload.
struct Block {
    std::uint64_t track;
    std::int64_t timeMs;  // absolute
    std::uint8_t flags;
    Bytes payload;
    std::int64_t discardPaddingNs = 0;
};

Block ReadBlock(ByteView body, std::int64_t clusterTime) {
    std::size_t at = 0;
    Block b;
    b.track = ReadVint(body, at, false);
    b.timeMs = clusterTime + static_cast<std::int16_t>(body[at] << 8 | body[at + 1]);
    b.flags = body[at + 2];
    b.payload = AsBytes(body.subspan(at + 3));
    return b;
}

TEST(WebmMuxerTest, OpusTrackBesideTheVideoWithDelayAndPadding) {
    testing::TempFolder folder("webm");
    const fs::path path = folder.Path() / "av.webm";
    const Bytes opusHead = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0x38, 0x01, 0x80, 0xBB, 0, 0, 0, 0, 0};
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(path));
        WebmMuxer muxer(file);
        WebmAudioFormat audio;
        audio.opusHead = opusHead;
        audio.channels = 1;
        audio.preSkip = 312;
        ASSERT_TRUE(muxer.Begin(64, 48, &audio));
        // Pictures every 100 ms (a key frame at 0 and at 200), sound packets of 20 ms fed before
        // the picture they precede; the last packet is trimmed by 7.5 ms.
        std::int64_t soundNs = 0;
        for (int frame = 0; frame < 4; ++frame) {
            while (soundNs <= frame * 100'000'000LL) {
                ASSERT_TRUE(muxer.AddAudio(Bytes{0xFC, static_cast<std::uint8_t>(soundNs / 20'000'000)}, soundNs));
                soundNs += 20'000'000;
            }
            ASSERT_TRUE(muxer.AddFrame(Bytes{0x82, static_cast<std::uint8_t>(frame)}, frame * 100, frame % 2 == 0));
        }
        ASSERT_TRUE(muxer.AddAudio(Bytes{0xFC, 0xEE}, soundNs, 7'500'000));
        ASSERT_TRUE(muxer.Finish(400.0));
        ASSERT_TRUE(file.Close());
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto top = Elements(bytes);
    ASSERT_EQ(top.size(), 2u);
    const ByteView segment = top[1].body;

    const auto entries = All(One(segment, 0x1654AE6B).body, 0xAE);
    ASSERT_EQ(entries.size(), 2u);
    const ByteView sound = entries[1].body;
    EXPECT_EQ(Uint(One(sound, 0xD7).body), 2u);  // track number
    EXPECT_EQ(Uint(One(sound, 0x83).body), 2u);  // track type: audio
    EXPECT_EQ(AsBytes(One(sound, 0x86).body), (Bytes{'A', '_', 'O', 'P', 'U', 'S'}));
    EXPECT_EQ(AsBytes(One(sound, 0x63A2).body), opusHead);
    EXPECT_EQ(Uint(One(sound, 0x56AA).body), 6'500'000u) << "312 samples at 48 kHz";
    EXPECT_EQ(Uint(One(sound, 0x56BB).body), 80'000'000u);
    const ByteView audioSettings = One(sound, 0xE1).body;
    EXPECT_EQ(std::bit_cast<double>(Uint(One(audioSettings, 0xB5).body)), 48000.0);
    EXPECT_EQ(Uint(One(audioSettings, 0x9F).body), 1u);

    // Blocks in file order: clusters at the key frames, each block's time from its cluster's.
    std::vector<Block> blocks;
    for (const Element& cluster : All(segment, 0x1F43B675)) {
        const auto clusterTime = static_cast<std::int64_t>(Uint(One(cluster.body, 0xE7).body));
        for (const Element& e : Elements(cluster.body)) {
            if (e.id == 0xA3) blocks.push_back(ReadBlock(e.body, clusterTime));
            if (e.id == 0xA0) {
                Block b = ReadBlock(One(e.body, 0xA1).body, clusterTime);
                const Bytes padding = AsBytes(One(e.body, 0x75A2).body);
                b.discardPaddingNs = static_cast<std::int64_t>(Uint(padding));
                blocks.push_back(b);
            }
        }
    }
    std::vector<std::int64_t> videoTimes, soundTimes;
    std::int64_t last = -1;
    for (const Block& b : blocks) {
        EXPECT_GE(b.timeMs, last) << "blocks in time order";
        last = b.timeMs;
        if (b.track == 1) videoTimes.push_back(b.timeMs);
        if (b.track == 2) {
            soundTimes.push_back(b.timeMs);
            EXPECT_EQ(b.payload[0], 0xFC);
            if (b.discardPaddingNs == 0) {
                EXPECT_EQ(b.flags, 0x80) << "a simple block of sound is a key frame";
                EXPECT_EQ(b.payload[1], static_cast<std::uint8_t>(b.timeMs / 20));
            }
        }
    }
    EXPECT_EQ(videoTimes, (std::vector<std::int64_t>{0, 100, 200, 300}));
    ASSERT_EQ(soundTimes.size(), 17u);
    for (std::size_t i = 0; i < soundTimes.size(); ++i) EXPECT_EQ(soundTimes[i], static_cast<std::int64_t>(i) * 20);
    EXPECT_EQ(blocks.back().track, 2u);
    EXPECT_EQ(blocks.back().discardPaddingNs, 7'500'000);
    EXPECT_EQ(blocks.back().payload, (Bytes{0xFC, 0xEE}));
    // A video-only muxer takes no sound.
    OutputFile other;
    ASSERT_TRUE(other.Open(folder.Path() / "v.webm"));
    WebmMuxer videoOnly(other);
    ASSERT_TRUE(videoOnly.Begin(64, 48));
    EXPECT_FALSE(videoOnly.AddAudio(Bytes{0xFC}, 0));
}

}  // namespace
}  // namespace glimwell
