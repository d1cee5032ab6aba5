// A sound track as stored: Opus packets in an Ogg stream with its two header packets, OpusHead
// and OpusTags. The writer turns encoded packets into pages as they come, so a track can be
// written to disk while it is recorded; the reader gives the packets back, each with where it
// lies on the track's sample count, from any byte supply and within fixed bounds.
//
// Positions are in samples at 48 kHz ("granule" units). A track's decoded samples begin
// `preSkip` samples into the first packet; decoded sample d (counted after the pre-skip) is
// the track's sample d.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/ogg_page.h"
#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::uint32_t kOpusRate = 48000;
// RFC 6716 allows at most 120 ms per packet.
inline constexpr std::uint32_t kOpusMaxPacketSamples = 5760;
// Larger than any packet our encoder writes and than any the codec allows without padding.
inline constexpr std::size_t kOpusMaxPacketBytes = 64 * 1024;
// A page closes once it holds this much sound: a recording cut off by a crash loses at most
// about this much of each track, and a page stays a few KiB at speech bit rates.
inline constexpr std::uint32_t kOpusPageSamples = kOpusRate;
inline constexpr std::size_t kOpusPageBodyTarget = 16 * 1024;

struct OpusHead {
    std::uint8_t channels = 1;  // 1 or 2 (channel mapping family 0)
    std::uint16_t preSkip = 0;  // samples at 48 kHz to drop from the decoder's output
    std::uint32_t inputRate = kOpusRate;
    std::int16_t outputGain = 0;  // Q7.8 dB
};

Bytes BuildOpusHead(const OpusHead& head);
Bytes BuildOpusTags(std::string_view vendor);

// Samples at 48 kHz that a packet holds, from its TOC byte and frame count code; 0 when the
// packet is empty, malformed or longer than 120 ms.
std::uint32_t OpusPacketSamples(ByteView packet);

class OggOpusWriter {
public:
    OggOpusWriter(std::uint32_t serial, const OpusHead& head, std::string_view vendor);

    // Adds one encoded packet; pages that fill go to the output.
    void Add(ByteView packet);
    // Closes the page in progress, so that everything added so far can be written out now.
    void Flush();
    // The last page, marked end of stream. `samples` is the sound really recorded (after the
    // pre-skip); the granule of the last page trims the encoder's padding to that.
    void Finish(std::uint64_t samples);
    // The bytes of the pages made so far (the header pages first); the caller writes them.
    Bytes TakePages();

    // Samples at 48 kHz in the packets added, pre-skip included.
    std::uint64_t Granule() const { return granule_; }

private:
    void EmitPage(std::uint8_t flags, std::uint64_t granule, const std::vector<ByteView>& packets);

    std::uint32_t serial_;
    std::uint16_t preSkip_;
    std::uint32_t sequence_ = 0;
    std::uint64_t granule_ = 0;
    Bytes out_;
    Bytes pending_;                       // packets of the page in progress, back to back
    std::vector<std::size_t> pendingSizes_;
    std::size_t pendingLacing_ = 0;
    std::uint64_t pendingSamples_ = 0;
    bool finished_ = false;
};

enum class SoundTrackProblem {
    None,
    // Refusing the whole track:
    NotOgg,        // the bytes are not an Ogg stream
    NotOpus,       // no OpusHead and OpusTags at its start
    Unsupported,   // an Opus stream of a version or channel layout we do not play
    // Ending the track after the packets read before it:
    Truncated,     // the track ends inside a page (a recording cut off): earlier pages were read
    Damaged,       // a page fails its checksum, or a packet or position is not valid
    ReadFailed,    // the byte supply failed
};

// True for the problems after which the packets read before still play.
bool SoundProblemAfterPackets(SoundTrackProblem problem);
// The reason in the user's words, for example "声音数据不完整（文件被截断）".
std::wstring SoundTrackProblemText(SoundTrackProblem problem);

struct OpusPacket {
    ByteView bytes;             // valid until the reader's next call
    std::uint64_t start = 0;    // granule of its first sample (pre-skip included)
    std::uint32_t samples = 0;  // samples of it to keep: its length, less for a trimmed last packet
};

class OggOpusReader {
public:
    explicit OggOpusReader(ByteSupply supply);

    // Reads OpusHead and OpusTags; false, with Problem set, when the track cannot be read.
    bool ReadHeaders();
    const OpusHead& Head() const { return head_; }
    // The next audio packet, in order; nothing at the end or at a problem.
    std::optional<OpusPacket> Next();
    SoundTrackProblem Problem() const { return problem_; }

private:
    struct Complete {
        std::size_t offset = 0;
        std::size_t size = 0;
        std::uint32_t samples = 0;
        std::uint64_t start = 0;
    };
    // Reads one page and takes its packets; false at the end or a problem.
    bool ReadPage();
    bool Fail(SoundTrackProblem problem);

    OggPageReader pages_;
    OpusHead head_;
    SoundTrackProblem problem_ = SoundTrackProblem::None;
    std::optional<std::uint32_t> serial_;
    int headersSeen_ = 0;
    bool ended_ = false;
    bool skipContinuation_ = false;
    Bytes partial_;   // a packet that continues onto the next page
    Bytes packets_;   // the packets completed on the current page
    std::vector<Complete> complete_;
    std::size_t nextComplete_ = 0;
    std::optional<std::uint64_t> running_;  // granule where the next packet starts
};

}  // namespace glimwell
