// Our MP4 muxer read back box by box: fast-start order, sizes that add up, the sample tables
// against the samples given, Annex-B start codes turned into lengths with the parameter sets moved
// into avcC, and 64-bit chunk offsets past 4 GiB.
#include <gtest/gtest.h>

#include <fstream>

#include "export/h264_encoder.h"
#include "export/h264_nal_units.h"
#include "export/mp4_muxer.h"
#include "../support/zip_builder.h"
#include "mp4_boxes.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

const Bytes kSps = {0x67, 0x4D, 0x40, 0x1F, 0xAA, 0xBB};
const Bytes kPps = {0x68, 0xEE, 0x3C, 0x80};

// An IDR access unit as encoders write it (parameter sets first), or a P picture.
Bytes AccessUnit(std::size_t n, bool idr) {
    Bytes au;
    if (idr) {
        au.insert(au.end(), {0, 0, 0, 1});
        au.insert(au.end(), kSps.begin(), kSps.end());
        au.insert(au.end(), {0, 0, 0, 1});
        au.insert(au.end(), kPps.begin(), kPps.end());
    }
    au.insert(au.end(), {0, 0, 1, static_cast<std::uint8_t>(idr ? 0x65 : 0x41)});
    for (std::size_t i = 0; i < 5 + n % 7; ++i) au.push_back(static_cast<std::uint8_t>(n + i));
    return au;
}

// What the muxer must store for AccessUnit(n, idr): the slice behind its 4-byte length.
Bytes StoredSample(std::size_t n, bool idr) {
    const Bytes au = AccessUnit(n, idr);
    const ByteView slice = SplitNalUnits(au).back();
    Bytes out = {0, 0, 0, static_cast<std::uint8_t>(slice.size())};
    out.insert(out.end(), slice.begin(), slice.end());
    return out;
}

Bytes ReadFrom(const fs::path& path, std::uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `count` samples (an IDR every ten) starting at file position `base`; returns what
// follows `base` in the finished file.
Bytes Mux(const fs::path& path, std::uint64_t base, std::uint32_t count, std::uint32_t reserve) {
    OutputFile file;
    EXPECT_TRUE(file.Open(path));
    if (base) {
        EXPECT_TRUE(file.Seek(base));
    }
    Mp4Muxer muxer(file, reserve);
    Mp4TrackFormat format;
    format.width = 98;
    format.height = 62;
    EXPECT_TRUE(muxer.Begin(format));
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(muxer.AddSample(AccessUnit(i, i % 10 == 0), i < 40 ? 40 : 33, i % 10 == 0));
        if (i == count - 1) muxer.ExtendLastSample(33);
    }
    EXPECT_TRUE(muxer.Finish()) << std::string(muxer.Reason().begin(), muxer.Reason().end());
    EXPECT_TRUE(file.Close());
    return ReadFrom(path, base);
}

void ExpectSamples(ByteView bytes, std::uint64_t base, std::uint32_t count, const char* chunkBox) {
    const auto top = testing::WalkBoxes(bytes, base);
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(top[0].type, "ftyp");
    EXPECT_EQ(top[1].type, "moov") << "moov comes before the media";
    EXPECT_EQ(top.back().type, "mdat");
    for (std::size_t i = 2; i + 1 < top.size(); ++i) EXPECT_EQ(top[i].type, "free");

    const testing::Mp4Samples s = testing::ReadSamples(top[1]);
    EXPECT_EQ(s.chunkBox, chunkBox);
    ASSERT_EQ(s.sizes.size(), count);
    ASSERT_EQ(s.durations.size(), count);
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        total += s.durations[i];
        EXPECT_EQ(s.durations[i], i < 40 ? 40u : i == count - 1 ? 66u : 33u);
        const Bytes expected = StoredSample(i, i % 10 == 0);
        ASSERT_EQ(s.sizes[i], expected.size());
        const std::uint64_t at = s.offsets[i] - base;
        ASSERT_LE(at + s.sizes[i], bytes.size());
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + s.sizes[i])),
                  expected);
    }
    EXPECT_EQ(s.duration, total);
    EXPECT_EQ(s.timescale, 1000u);
    std::vector<std::uint32_t> keys;
    for (std::uint32_t i = 0; i < count; i += 10) keys.push_back(i + 1);
    EXPECT_EQ(s.keyFrames, keys);
    // The samples fill mdat exactly, in order.
    EXPECT_EQ(s.offsets.front(), base + static_cast<std::uint64_t>(top.back().body.data() - bytes.data()));
    std::uint64_t payload = 0;
    for (std::uint32_t size : s.sizes) payload += size;
    EXPECT_EQ(payload, top.back().body.size());

    const Bytes avcC = {1, 0x4D, 0x40, 0x1F, 0xFF, 0xE1, 0, 6, 0x67, 0x4D, 0x40, 0x1F, 0xAA, 0xBB, 1, 0, 4, 0x68, 0xEE, 0x3C, 0x80};
    EXPECT_EQ(Bytes(s.avcC.body.begin(), s.avcC.body.end()), avcC);
    const Bytes colr = {'n', 'c', 'l', 'x', 0, 1, 0, 13, 0, 6, 0};
    EXPECT_EQ(Bytes(s.colr.body.begin(), s.colr.body.end()), colr);
}

TEST(Mp4MuxerTest, FastStartFileWithTablesThatMatchTheSamples) {
    testing::TempFolder folder("mp4");
    // 70 samples: two full chunks of 32 and a short one; room for more than were written.
    const Bytes bytes = Mux(folder.Path() / "a.mp4", 0, 70, 100);
    ExpectSamples(bytes, 0, 70, "stco");
    // A room too small is refused, not overrun.
    OutputFile file;
    ASSERT_TRUE(file.Open(folder.Path() / "b.mp4"));
    Mp4Muxer muxer(file, 1);
    ASSERT_TRUE(muxer.Begin({}));
    EXPECT_TRUE(muxer.AddSample(AccessUnit(0, true), 40, true));
    EXPECT_FALSE(muxer.AddSample(AccessUnit(1, false), 40, false));
    EXPECT_FALSE(muxer.Reason().empty());
}

// A sound packet whose bytes say which it is.
Bytes AudioPacket(std::size_t n) {
    Bytes packet(3 + n % 5, static_cast<std::uint8_t>(0xA0 + n % 16));
    packet[0] = static_cast<std::uint8_t>(n);
    return packet;
}

// 70 pictures at 40 ms with AAC packets of 1024 samples at 48 kHz fed ahead of each picture, as
// the writer interleaves them: both tracks' samples lie where their tables say, sound in its own
// chunks in front of each video chunk, and the sound's boxes carry what a decoder needs.
TEST(Mp4MuxerTest, SoundTrackInterleavedWithEditListAndEsds) {
    testing::TempFolder folder("mp4");
    const fs::path path = folder.Path() / "av.mp4";
    constexpr std::uint32_t kPictures = 70, kPriming = 1024;
    const std::uint64_t soundLength = kPictures * 40 * 48;  // the pictures' 2.8 s in samples
    std::uint32_t packets = 0;
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(path));
        Mp4Muxer muxer(file, kPictures, 200);
        Mp4TrackFormat format;
        format.width = 98;
        format.height = 62;
        Mp4AudioFormat audio;
        audio.channels = 1;
        audio.bitRate = 96000;
        audio.audioSpecificConfig = {0x11, 0x88};  // AAC-LC, 48 kHz, one channel
        audio.primingSamples = kPriming;
        ASSERT_TRUE(muxer.Begin(format, &audio));
        for (std::uint32_t i = 0; i < kPictures; ++i) {
            // Sound up to the end of this picture, priming included.
            while (std::uint64_t{packets} * 1024 < (i + 1) * 40 * 48 + kPriming) ASSERT_TRUE(muxer.AddAudioPacket(AudioPacket(packets++), 1024));
            ASSERT_TRUE(muxer.AddSample(AccessUnit(i, i % 10 == 0), 40, i % 10 == 0));
        }
        muxer.SetAudioLength(soundLength);
        ASSERT_TRUE(muxer.Finish()) << std::string(muxer.Reason().begin(), muxer.Reason().end());
        ASSERT_TRUE(file.Close());
    }
    const Bytes bytes = ReadFrom(path, 0);
    const auto top = testing::WalkBoxes(bytes);
    ASSERT_EQ(top[1].type, "moov");
    const auto traks = testing::Traks(top[1]);
    ASSERT_EQ(traks.size(), 2u);
    const testing::Mp4Samples video = testing::ReadTrackSamples(traks[0]);
    const testing::Mp4Samples sound = testing::ReadTrackSamples(traks[1]);
    ASSERT_EQ(video.sizes.size(), kPictures);
    ASSERT_EQ(sound.sizes.size(), packets);
    EXPECT_EQ(sound.timescale, 48000u);
    EXPECT_EQ(sound.duration, packets * 1024u);
    EXPECT_TRUE(sound.keyFrames.empty()) << "every AAC packet is a sync sample";
    for (std::uint32_t i = 0; i < packets; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sound.durations[i], 1024u);
        const Bytes expected = AudioPacket(i);
        ASSERT_EQ(sound.sizes[i], expected.size());
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(sound.offsets[i]),
                        bytes.begin() + static_cast<std::ptrdiff_t>(sound.offsets[i] + sound.sizes[i])),
                  expected);
    }
    for (std::uint32_t i = 0; i < kPictures; ++i) {
        SCOPED_TRACE(i);
        const Bytes expected = StoredSample(i, i % 10 == 0);
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(video.offsets[i]),
                        bytes.begin() + static_cast<std::ptrdiff_t>(video.offsets[i] + video.sizes[i])),
                  expected);
    }
    // mdat holds exactly the two tracks' samples, each sound chunk right before a video chunk
    // (the last after the last picture) and holding the sound fed with the pictures before it.
    std::uint64_t payload = 0;
    for (std::uint32_t v : video.sizes) payload += v;
    for (std::uint32_t v : sound.sizes) payload += v;
    EXPECT_EQ(payload, top.back().body.size());
    EXPECT_EQ(sound.offsets[0], static_cast<std::uint64_t>(top.back().body.data() - bytes.data()));
    for (std::uint32_t chunk = 1; chunk * kSamplesPerChunk < kPictures; ++chunk) {
        const std::uint32_t first = chunk * kSamplesPerChunk;
        // Packets fed before that picture: the sound up to its end.
        const std::uint64_t sent = (std::uint64_t{first + 1} * 40 * 48 + kPriming + 1023) / 1024;
        EXPECT_EQ(sound.offsets[sent - 1] + sound.sizes[sent - 1], video.offsets[first]) << "chunk " << chunk;
    }
    EXPECT_EQ(sound.offsets.back() + sound.sizes.back(), bytes.size());

    // The edit list starts after the priming and lasts as the pictures do, in the movie's ms.
    const testing::Mp4Box elst = testing::Child(testing::Child(traks[1], "edts"), "elst");
    EXPECT_EQ(testing::Words(elst), (std::vector<std::uint32_t>{0, 1, kPictures * 40, kPriming, 0x00010000}));
    const testing::Mp4Box mvhd = testing::Child(top[1], "mvhd");
    EXPECT_EQ(testing::BigEndian(mvhd.body, 16, 4), kPictures * 40u);
    EXPECT_EQ(testing::BigEndian(mvhd.body, 96, 4), 3u) << "next track ID";
    const testing::Mp4Box hdlr = testing::Child(testing::Child(traks[1], "mdia"), "hdlr");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hdlr.body.data() + 8), 4), "soun");
    testing::Child(testing::Child(testing::Child(traks[1], "mdia"), "minf"), "smhd");

    // mp4a: one channel, 16 bits, 48000 in 16.16; esds: ES_Descriptor > DecoderConfigDescriptor
    // (MPEG-4 audio, audio stream, buffer = largest packet, max and average rates) > the
    // AudioSpecificConfig, then the MP4 SLConfigDescriptor.
    EXPECT_EQ(testing::BigEndian(sound.mp4a.body, 16, 2), 1u);
    EXPECT_EQ(testing::BigEndian(sound.mp4a.body, 18, 2), 16u);
    EXPECT_EQ(testing::BigEndian(sound.mp4a.body, 24, 4), 48000u << 16);
    const ByteView esds = sound.esds.body;
    ASSERT_EQ(esds.size(), 4u + 2 + 3 + 2 + 13 + 2 + 2 + 3);
    const Bytes head = {0, 0, 0, 0, 0x03, 25, 0, 2, 0, 0x04, 17, 0x40, 0x15, 0, 0, 7};
    EXPECT_EQ(Bytes(esds.begin(), esds.begin() + 16), head);
    const auto average = testing::BigEndian(esds, 20, 4);
    std::uint64_t soundBytes = 0;
    for (std::uint32_t v : sound.sizes) soundBytes += v;
    EXPECT_EQ(average, soundBytes * 8 * 48000 / (packets * 1024u));
    EXPECT_GE(testing::BigEndian(esds, 16, 4), average);
    const Bytes tail = {0x05, 2, 0x11, 0x88, 0x06, 1, 0x02};
    EXPECT_EQ(Bytes(esds.end() - 7, esds.end()), tail);
}

TEST(Mp4MuxerTest, SoundPacketsBeyondTheReservedRoomAreRefused) {
    testing::TempFolder folder("mp4");
    OutputFile file;
    ASSERT_TRUE(file.Open(folder.Path() / "c.mp4"));
    Mp4Muxer muxer(file, 4, 2);
    Mp4AudioFormat audio;
    audio.audioSpecificConfig = {0x11, 0x90};
    ASSERT_TRUE(muxer.Begin({}, &audio));
    EXPECT_TRUE(muxer.AddAudioPacket(AudioPacket(0), 1024));
    EXPECT_TRUE(muxer.AddAudioPacket(AudioPacket(1), 1024));
    EXPECT_FALSE(muxer.AddAudioPacket(AudioPacket(2), 1024));
    EXPECT_FALSE(muxer.Reason().empty());
    // A sound track without the decoder's configuration cannot be written.
    OutputFile other;
    ASSERT_TRUE(other.Open(folder.Path() / "d.mp4"));
    Mp4Muxer unconfigured(other, 4, 2);
    const Mp4AudioFormat empty;
    EXPECT_FALSE(unconfigured.Begin({}, &empty));
}

#ifndef _WIN32
// A file that starts its boxes past 4 GiB (a sparse stretch before it) needs co64.
TEST(Mp4MuxerTest, OffsetsPastFourGibUseCo64) {
    testing::TempFolder folder("mp4");
    const std::uint64_t base = (std::uint64_t{1} << 32) + 100;
    const Bytes bytes = Mux(folder.Path() / "big.mp4", base, 45, 45);
    ExpectSamples(bytes, base, 45, "co64");
}
#endif

TEST(H264NalUnitsTest, SplitsAtThreeAndFourByteStartCodes) {
    struct Case {
        Bytes stream;
        std::vector<Bytes> units;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3}, {{0x67, 1, 2}, {0x68, 3}}},
        {{9, 9, 0, 0, 1, 0x65, 0, 0, 0, 1, 0x41, 5, 0}, {{0x65}, {0x41, 5, 0}}},  // junk before, 4-byte code after
        {{0, 0, 1, 0, 0, 1, 0x06, 0x80}, {{0x06, 0x80}}},                          // an empty unit is dropped
        {{1, 2, 3}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> units;
        for (const ByteView u : SplitNalUnits(c.stream)) units.emplace_back(u.begin(), u.end());
        EXPECT_EQ(units, c.units);
    }
}

// H.264's frame limits: 36864 macroblocks, at most 543 on a side.
TEST(H264SizeTest, RefusesPicturesBeyondTheCodecsLimits) {
    struct Case {
        std::int32_t width, height;
        bool fits;
    };
    for (const Case& c : {Case{1920, 1080, true}, Case{3840, 2160, true}, Case{7680, 1080, true}, Case{8688, 64, true},
                          Case{1, 1, true}, Case{8689, 64, false}, Case{5120, 2880, false}, Case{64, 8704, false},
                          Case{0, 0, false}}) {
        const std::wstring reason = H264SizeRefusal(c.width, c.height);
        EXPECT_EQ(reason.empty(), c.fits) << c.width << "x" << c.height;
        if (!c.fits) {
            EXPECT_NE(reason.find(std::to_wstring(c.width) + L"×" + std::to_wstring(c.height)), std::wstring::npos);
        }
    }
}

}  // namespace
}  // namespace glimwell
