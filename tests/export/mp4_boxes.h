// Walking an MP4 file's boxes in tests, as an independent reader would: every box's size must
// lie within its parent and the sizes must add up exactly; tables are read at their offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/byte_buffer.h"

namespace glimwell::testing {

struct Mp4Box {
    std::string type;
    std::uint64_t offset = 0;  // in the file
    ByteView body;             // after the header
};

inline std::uint64_t BigEndian(ByteView bytes, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
    return v;
}

// The boxes that fill `bytes` (which starts at file offset `offset`), in order. A size that runs
// past the end, is too small, or leaves bytes over fails the test.
inline std::vector<Mp4Box> WalkBoxes(ByteView bytes, std::uint64_t offset = 0) {
    std::vector<Mp4Box> boxes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            ADD_FAILURE() << "trailing " << bytes.size() - at << " bytes at " << offset + at;
            break;
        }
        std::uint64_t size = BigEndian(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            size = BigEndian(bytes, at + 8, 8);
            header = 16;
        }
        const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (size < header || size > bytes.size() - at) {
            ADD_FAILURE() << "box " << type << " at " << offset + at << " claims " << size << " bytes";
            break;
        }
        boxes.push_back({type, offset + at, bytes.subspan(at + header, static_cast<std::size_t>(size) - header)});
        at += static_cast<std::size_t>(size);
    }
    return boxes;
}

inline std::vector<std::string> Types(const std::vector<Mp4Box>& boxes) {
    std::vector<std::string> types;
    for (const Mp4Box& b : boxes) types.push_back(b.type);
    return types;
}

// The one child of `type`; fails the test when there is not exactly one.
inline Mp4Box Child(const Mp4Box& parent, const std::string& type, std::size_t skip = 0) {
    const auto children = WalkBoxes(parent.body.subspan(skip), parent.offset + 8 + skip);
    Mp4Box found;
    int count = 0;
    for (const Mp4Box& b : children)
        if (b.type == type) found = b, ++count;
    EXPECT_EQ(count, 1) << type << " in " << parent.type;
    return found;
}

// The 32-bit entries of a full box's table after `skip` header words (version/flags counted).
inline std::vector<std::uint32_t> Words(const Mp4Box& box, std::size_t from = 0) {
    std::vector<std::uint32_t> words;
    for (std::size_t at = from; at + 4 <= box.body.size(); at += 4)
        words.push_back(static_cast<std::uint32_t>(BigEndian(box.body, at, 4)));
    return words;
}

// The tracks of moov, in order.
inline std::vector<Mp4Box> Traks(const Mp4Box& moov) {
    std::vector<Mp4Box> traks;
    for (const Mp4Box& b : WalkBoxes(moov.body, moov.offset + 8))
        if (b.type == "trak") traks.push_back(b);
    return traks;
}

// The sample table of a track, read as a player does.
struct Mp4Samples {
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> durations;  // one per sample, from stts runs
    std::vector<std::uint32_t> keyFrames;  // stss, 1-based
    std::vector<std::uint64_t> offsets;    // each sample's file offset, from stsc and stco/co64
    std::string chunkBox;                  // "stco" or "co64"
    Mp4Box avcC;  // for H.264
    Mp4Box colr;
    Mp4Box esds;  // for AAC
    Mp4Box mp4a;
    std::uint32_t timescale = 0;
    std::uint32_t duration = 0;  // mdhd
};

inline Mp4Samples ReadTrackSamples(const Mp4Box& trak) {
    Mp4Samples s;
    const Mp4Box mdia = Child(trak, "mdia");
    const Mp4Box mdhd = Child(mdia, "mdhd");
    s.timescale = static_cast<std::uint32_t>(BigEndian(mdhd.body, 12, 4));
    s.duration = static_cast<std::uint32_t>(BigEndian(mdhd.body, 16, 4));
    const Mp4Box stbl = Child(Child(mdia, "minf"), "stbl");
    const Mp4Box stsd = Child(stbl, "stsd");
    const auto entries = WalkBoxes(stsd.body.subspan(8), stsd.offset + 16);
    EXPECT_EQ(entries.size(), 1u);
    if (!entries.empty() && entries[0].type == "avc1") {
        s.avcC = Child(entries[0], "avcC", 78);
        s.colr = Child(entries[0], "colr", 78);
    } else if (!entries.empty() && entries[0].type == "mp4a") {
        s.mp4a = entries[0];
        s.esds = Child(entries[0], "esds", 28);
    }

    const auto stsz = Words(Child(stbl, "stsz"), 4);
    EXPECT_EQ(stsz.at(0), 0u) << "one size per sample";
    s.sizes.assign(stsz.begin() + 2, stsz.end());
    EXPECT_EQ(stsz.at(1), s.sizes.size());

    const auto stts = Words(Child(stbl, "stts"), 4);
    EXPECT_EQ(stts.at(0) * 2 + 1, stts.size());
    for (std::size_t i = 1; i + 1 < stts.size(); i += 2) s.durations.insert(s.durations.end(), stts[i], stts[i + 1]);

    const auto children = WalkBoxes(stbl.body, stbl.offset + 8);
    for (const Mp4Box& b : children) {
        if (b.type != "stss") continue;  // without it every sample is a sync sample
        const auto stss = Words(b, 4);
        EXPECT_EQ(stss.at(0) + 1, stss.size());
        s.keyFrames.assign(stss.begin() + 1, stss.end());
    }

    const auto stsc = Words(Child(stbl, "stsc"), 4);
    EXPECT_EQ(stsc.at(0) * 3 + 1, stsc.size());
    std::vector<std::uint64_t> chunks;
    for (const Mp4Box& b : children) {
        if (b.type != "stco" && b.type != "co64") continue;
        s.chunkBox = b.type;
        const int width = b.type == "co64" ? 8 : 4;
        const std::uint64_t count = BigEndian(b.body, 4, 4);
        EXPECT_EQ(b.body.size(), 8 + count * static_cast<std::uint64_t>(width));
        for (std::uint64_t i = 0; i < count; ++i) chunks.push_back(BigEndian(b.body, 8 + i * width, width));
    }
    std::size_t sample = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        std::uint32_t perChunk = 0;  // from the last stsc entry whose first chunk is at or before this one
        for (std::size_t e = 1; e + 2 < stsc.size(); e += 3)
            if (stsc[e] <= c + 1) perChunk = stsc[e + 1];
        std::uint64_t at = chunks[c];
        for (std::uint32_t k = 0; k < perChunk && sample < s.sizes.size(); ++k, ++sample) {
            s.offsets.push_back(at);
            at += s.sizes[sample];
        }
    }
    EXPECT_EQ(s.offsets.size(), s.sizes.size()) << "chunks place every sample";
    return s;
}

inline Mp4Samples ReadSamples(const Mp4Box& moov) { return ReadTrackSamples(Child(moov, "trak")); }

}  // namespace glimwell::testing
