// The sound track's container: Ogg pages and the Opus stream over them, written and read back,
// cut at every byte, and fed hostile pages.
#include "format/ogg_opus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/entry_supply.h"
#include "format/recording_archive.h"
#include "platform/byte_io.h"
#include "support/zip_builder.h"

namespace glimwell {
namespace {

// A CELT packet of 20 ms (config 31, one frame), `size` bytes with the TOC first.
Bytes Packet20ms(std::size_t size, std::uint8_t fill) {
    Bytes packet(size, fill);
    packet[0] = 31 << 3;
    return packet;
}

struct Track {
    Bytes bytes;
    std::vector<Bytes> packets;
    std::vector<std::size_t> pageEnds;  // offset after each page
};

constexpr std::uint16_t kPreSkip = 312;

// Packets of varied sizes (some on lacing boundaries) over several pages, the last trimmed.
Track MakeTrack(int count = 180, std::uint64_t trimmedSamples = 0, bool small = false) {
    Track track;
    OggOpusWriter writer(7, OpusHead{2, kPreSkip, 44100, -256}, "test");
    const auto take = [&] {
        const Bytes pages = writer.TakePages();
        track.bytes.insert(track.bytes.end(), pages.begin(), pages.end());
    };
    take();
    for (int i = 0; i < count; ++i) {
        const std::size_t sizes[] = {1, 60, 254, 255, 256, 510, 120};
        const std::size_t smallSizes[] = {1, 3, 255, 2, 7, 4, 5};
        track.packets.push_back(Packet20ms((small ? smallSizes : sizes)[i % 7], static_cast<std::uint8_t>(i)));
        writer.Add(track.packets.back());
        take();
    }
    writer.Finish(trimmedSamples ? trimmedSamples : writer.Granule() - kPreSkip);
    take();
    // Page boundaries, found by walking the headers.
    for (std::size_t at = 0; at < track.bytes.size();) {
        const std::size_t segments = track.bytes[at + 26];
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += track.bytes[at + 27 + i];
        at += 27 + segments + body;
        track.pageEnds.push_back(at);
    }
    return track;
}

struct ReadBack {
    bool headers = false;
    OpusHead head;
    std::vector<Bytes> packets;
    std::vector<OpusPacket> places;  // bytes not kept
    SoundTrackProblem problem = SoundTrackProblem::None;
};

ReadBack Read(ByteView bytes) {
    ReadBack r;
    OggOpusReader reader(MemorySupply(bytes));
    r.headers = reader.ReadHeaders();
    r.head = reader.Head();
    while (std::optional<OpusPacket> p = reader.Next()) {
        r.packets.emplace_back(p->bytes.begin(), p->bytes.end());
        r.places.push_back(*p);
    }
    r.problem = reader.Problem();
    return r;
}

TEST(OggPageTest, ChecksumIsTheOggPolynomialWithoutReflection) {
    const std::string check = "123456789";
    EXPECT_EQ(OggCrc(ByteView(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0x89A1897Fu);
}

TEST(OpusPacketTest, SamplesFromTheTocByte) {
    struct Case {
        Bytes packet;
        std::uint32_t samples;
    };
    const Case cases[] = {
        {{0 << 3}, 480},                 // SILK 10 ms
        {{3 << 3}, 2880},                // SILK 60 ms
        {{13 << 3}, 960},                // hybrid 20 ms
        {{16 << 3}, 120},                // CELT 2.5 ms
        {{31 << 3 | 1, 0, 0}, 1920},     // two equal frames
        {{31 << 3 | 2, 1, 0}, 1920},     // two frames of different sizes
        {{31 << 3 | 3, 6}, 5760},        // six frames: 120 ms, the most allowed
        {{31 << 3 | 3, 7}, 0},           // seven frames: too long
        {{31 << 3 | 3, 0}, 0},           // no frame
        {{31 << 3 | 3}, 0},              // frame count missing
        {{}, 0},                         // empty
    };
    for (const Case& c : cases) EXPECT_EQ(OpusPacketSamples(c.packet), c.samples) << int(c.packet.empty() ? -1 : c.packet[0]);
}

TEST(OggOpusTest, RoundTripKeepsHeadPacketsAndTheirPlaces) {
    const Track track = MakeTrack(180, 180 * 960 - kPreSkip - 500);
    ASSERT_GT(track.pageEnds.size(), 5u);  // header pages and several sound pages
    const ReadBack r = Read(track.bytes);
    ASSERT_TRUE(r.headers);
    EXPECT_EQ(r.head.channels, 2);
    EXPECT_EQ(r.head.preSkip, kPreSkip);
    EXPECT_EQ(r.head.inputRate, 44100u);
    EXPECT_EQ(r.head.outputGain, -256);
    EXPECT_EQ(r.problem, SoundTrackProblem::None);
    ASSERT_EQ(r.packets, track.packets);
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < r.places.size(); ++i) {
        EXPECT_EQ(r.places[i].start, i * 960) << i;
        kept += r.places[i].samples;
    }
    // The last page's granule trims the padding: 500 samples off the end.
    EXPECT_EQ(kept, 180u * 960 - 500);
    EXPECT_EQ(r.places.back().samples, 960u - 500);
}

TEST(OggOpusTest, PagesCloseByLengthSoACrashLosesLittle) {
    const Track track = MakeTrack(200);
    // 200 packets of 20 ms: 4 s of sound on pages of at most a second each.
    EXPECT_GE(track.pageEnds.size(), 2u + 4u);
}

TEST(OggOpusTest, CutAtAnyByteGivesEveryCompletePage) {
    const Track track = MakeTrack(75, 0, true);
    // Packets that each page completes, counted from the walk of whole pages.
    std::vector<std::size_t> packetsBefore;  // packets readable from a file of the first k pages
    for (std::size_t k = 0; k <= track.pageEnds.size(); ++k)
        packetsBefore.push_back(k == 0 ? 0 : Read(ByteView(track.bytes).first(track.pageEnds[k - 1])).packets.size());
    EXPECT_EQ(packetsBefore.back(), track.packets.size());
    std::size_t page = 0;
    for (std::size_t cut = 0; cut <= track.bytes.size(); ++cut) {
        while (page < track.pageEnds.size() && track.pageEnds[page] <= cut) ++page;
        const ReadBack r = Read(ByteView(track.bytes).first(cut));
        if (page < 2) {
            EXPECT_FALSE(r.headers) << cut;
            continue;
        }
        ASSERT_TRUE(r.headers) << cut;
        ASSERT_EQ(r.packets.size(), packetsBefore[page]) << cut;
        EXPECT_TRUE(std::equal(r.packets.begin(), r.packets.end(), track.packets.begin())) << cut;
        const bool atBoundary = track.pageEnds[page - 1] == cut;
        EXPECT_EQ(r.problem, atBoundary ? SoundTrackProblem::None : SoundTrackProblem::Truncated) << cut;
    }
}

// Edits a page of a track and fixes its checksum again, so the edit is what the reader meets.
void Reseal(Bytes& bytes, std::size_t pageStart) {
    const std::size_t segments = bytes[pageStart + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += bytes[pageStart + 27 + i];
    const std::size_t size = 27 + segments + body;
    std::memset(&bytes[pageStart + 22], 0, 4);
    const std::uint32_t crc = OggCrc(ByteView(bytes).subspan(pageStart, size));
    for (int i = 0; i < 4; ++i) bytes[pageStart + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

TEST(OggOpusTest, HostileTracksAreRefusedWithAReason) {
    const Track good = MakeTrack(120);
    const std::size_t headEnd = good.pageEnds[0];
    const std::size_t soundPage = good.pageEnds[1];  // first page of sound
    ASSERT_GE(good.pageEnds.size(), 5u);
    const std::size_t laterPage = good.pageEnds[3];  // a later page of sound
    const std::size_t laterBody = good.pageEnds[4] - 5;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        bool headers;
        SoundTrackProblem problem;
        bool somePackets;
    };
    const Case cases[] = {
        {"not ogg", [](Bytes& b) { b[0] = 'X'; }, false, SoundTrackProblem::NotOgg, false},
        {"empty", [](Bytes& b) { b.clear(); }, false, SoundTrackProblem::NotOgg, false},
        {"stream version", [](Bytes& b) { b[4] = 1; Reseal(b, 0); }, false, SoundTrackProblem::Unsupported, false},
        {"no first-page flag", [](Bytes& b) { b[5] = 0; Reseal(b, 0); }, false, SoundTrackProblem::NotOpus, false},
        {"not opus", [](Bytes& b) { b[28] = 'X'; Reseal(b, 0); }, false, SoundTrackProblem::NotOpus, false},
        {"mapping family", [](Bytes& b) { b[28 + 18] = 1; Reseal(b, 0); }, false, SoundTrackProblem::Unsupported, false},
        {"no channels", [](Bytes& b) { b[28 + 9] = 0; Reseal(b, 0); }, false, SoundTrackProblem::Unsupported, false},
        {"head checksum", [](Bytes& b) { b[30] ^= 1; }, false, SoundTrackProblem::Damaged, false},
        {"tags missing", [=](Bytes& b) { b[headEnd + 28] = 'X'; Reseal(b, headEnd); }, false, SoundTrackProblem::NotOpus, false},
        {"later checksum", [=](Bytes& b) { b[laterBody] ^= 0x55; }, true, SoundTrackProblem::Damaged, true},
        {"no granule on a page with packets",
         [=](Bytes& b) { std::memset(&b[laterPage + 6], 0xFF, 8); Reseal(b, laterPage); }, true, SoundTrackProblem::Damaged, true},
        {"packet of no frames",
         [=](Bytes& b) {
             const std::size_t segments = b[laterPage + 26];
             b[laterPage + 27 + segments] = 31 << 3 | 3;  // first packet: one byte, code 3, count missing
             Reseal(b, laterPage);
         },
         true, SoundTrackProblem::Damaged, true},
        {"garbage after a page", [=](Bytes& b) { b.resize(laterPage); b.insert(b.end(), 40, 0x4F); }, true, SoundTrackProblem::Damaged, true},
    };
    for (const Case& c : cases) {
        Bytes bytes = good.bytes;
        c.edit(bytes);
        const ReadBack r = Read(bytes);
        EXPECT_EQ(r.headers, c.headers) << c.name;
        EXPECT_EQ(r.problem, c.problem) << c.name;
        EXPECT_EQ(!r.packets.empty(), c.somePackets) << c.name;
        EXPECT_LE(r.packets.size(), good.packets.size()) << c.name;
        EXPECT_FALSE(SoundTrackProblemText(r.problem).empty()) << c.name;
    }
    (void)soundPage;
}

// One stream's pages written by hand: the first with the two headers, then whatever `pages`
// holds, each a list of packets and a granule.
Bytes HandTrack(const std::vector<std::pair<std::vector<Bytes>, std::uint64_t>>& pages, std::uint8_t lastFlags = 0) {
    const Bytes head = BuildOpusHead(OpusHead{});
    const Bytes tags = BuildOpusTags("x");
    Bytes out = BuildOggPage(kOggFirstPage, 0, 1, 0, {head});
    const Bytes second = BuildOggPage(0, 0, 1, 1, {tags});
    out.insert(out.end(), second.begin(), second.end());
    std::uint32_t sequence = 2;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::vector<ByteView> views(pages[i].first.begin(), pages[i].first.end());
        const Bytes page = BuildOggPage(i + 1 == pages.size() ? lastFlags : 0, pages[i].second, 1, sequence++, views);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

TEST(OggOpusTest, LostPagesLeaveAGapAndOtherStreamsAreSkipped) {
    const Bytes p = Packet20ms(40, 1);
    // Pages of 2 packets; the page that would end at 3840 is missing.
    Bytes bytes = HandTrack({{{p, p}, 1920}, {{p, p}, 5760}});
    const Bytes foreign = BuildOggPage(kOggFirstPage, 0, 99, 0, {Packet20ms(10, 9)});
    bytes.insert(bytes.end() - 0, foreign.begin(), foreign.end());
    const ReadBack r = Read(bytes);
    ASSERT_EQ(r.packets.size(), 4u);
    EXPECT_EQ(r.places[0].start, 0u);
    EXPECT_EQ(r.places[1].start, 960u);
    EXPECT_EQ(r.places[2].start, 3840u);
    EXPECT_EQ(r.places[3].start, 4800u);
    EXPECT_EQ(r.problem, SoundTrackProblem::None);
}

TEST(OggOpusTest, APacketLongerThanTheBoundIsRefused) {
    // A packet continued over pages past the bound: 255-byte lacing values never ending it.
    Bytes bytes = HandTrack({});
    const Bytes body(255 * 255, 0xF8);
    for (std::uint32_t i = 0; i < 3; ++i) {
        Bytes page;
        ByteWriter w(page);
        const std::uint8_t capture[] = {'O', 'g', 'g', 'S'};
        w.Raw(capture);
        w.U8(0);
        w.U8(i ? kOggContinued : 0);
        w.U64(kOggNoGranule);
        w.U32(1);
        w.U32(2 + i);
        w.U32(0);
        w.U8(255);
        for (int s = 0; s < 255; ++s) w.U8(255);
        w.Raw(body);
        Reseal(page, 0);
        bytes.insert(bytes.end(), page.begin(), page.end());
    }
    const ReadBack r = Read(bytes);
    EXPECT_TRUE(r.headers);
    EXPECT_TRUE(r.packets.empty());
    EXPECT_EQ(r.problem, SoundTrackProblem::Damaged);
}

TEST(OggOpusTest, TrackEntryOfAnArchiveReadsThroughTheEntrySupply) {
    const Track track = MakeTrack(60);
    for (bool deflate : {true, false}) {
        const Bytes zip = testing::BuildZip({{"\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp", Bytes{}, deflate},
                                    {"Config", testing::ToBytes("[x]\r\n"), deflate},
                                    {std::string(kMicrophoneEntryName), track.bytes, deflate}});
        ArchiveStatus status;
        const auto archive = RecordingArchive::Open(std::make_shared<MemoryByteSource>(zip), status);
        ASSERT_TRUE(archive) << deflate;
        EXPECT_FALSE(archive->SoundEntry(SoundSource::System));
        const FramesEntryInfo* entry = archive->SoundEntry(SoundSource::Microphone);
        ASSERT_TRUE(entry);
        ArchiveStatus entryStatus;
        OggOpusReader reader(OpenEntrySupply(archive, *entry, &entryStatus));
        ASSERT_TRUE(reader.ReadHeaders());
        std::size_t count = 0;
        while (reader.Next()) ++count;
        EXPECT_EQ(count, track.packets.size());
        EXPECT_EQ(reader.Problem(), SoundTrackProblem::None);
        EXPECT_FALSE(entryStatus);
    }
}

}  // namespace
}  // namespace glimwell
