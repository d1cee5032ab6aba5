// Ogg Opus tracks: the header packets, packet lengths from the TOC byte, the page writer's
// policy and the bounded reader.
#include "format/ogg_opus.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"

namespace glimwell {

namespace {

constexpr std::uint8_t kHeadMagic[] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};
constexpr std::uint8_t kTagsMagic[] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
constexpr std::size_t kHeadSize = 19;  // with channel mapping family 0
// The magic is 8 bytes, so the version sits at byte 8. The fields follow at these offsets, in the
// order BuildOpusHead writes them.
constexpr std::size_t kHeadChannelsOffset = 9;
constexpr std::size_t kHeadPreSkipOffset = 10;
constexpr std::size_t kHeadRateOffset = 12;
constexpr std::size_t kHeadGainOffset = 16;
constexpr std::size_t kHeadFamilyOffset = 18;
// 2^48 samples at 48 kHz is some 185 years: no real track comes near, and sums stay far
// from overflow.
constexpr std::uint64_t kMaxGranule = std::uint64_t{1} << 48;

bool StartsWith(ByteView bytes, ByteView magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

// Writes the 19-byte head in the field order ReadPage takes apart: magic, version, channels,
// pre-skip, input rate, gain, then mapping family.
Bytes BuildOpusHead(const OpusHead& head) {
    Bytes out;
    ByteWriter w(out);
    w.Raw(kHeadMagic);
    w.U8(1);  // version
    w.U8(head.channels);
    w.U16(head.preSkip);
    w.U32(head.inputRate);
    w.I16(head.outputGain);
    w.U8(0);  // channel mapping family 0: mono or stereo, no table
    return out;
}

// A tags packet holding the vendor string, with its length first, and an empty comment list.
Bytes BuildOpusTags(std::string_view vendor) {
    Bytes out;
    ByteWriter w(out);
    w.Raw(kTagsMagic);
    w.U32(static_cast<std::uint32_t>(vendor.size()));
    w.Raw(ByteView(reinterpret_cast<const std::uint8_t*>(vendor.data()), vendor.size()));
    w.U32(0);  // no comments
    return out;
}

std::uint32_t OpusPacketSamples(ByteView packet) {
    if (packet.empty()) return 0;
    // The top five bits of the TOC byte pick the configuration. 0-11 are SILK frames of 10, 20, 40
    // or 60 ms, 12-15 are hybrid frames of 10 or 20 ms, and 16-31 are CELT frames of 2.5, 5, 10 or
    // 20 ms; each mode cycles through its sizes.
    const unsigned config = packet[0] >> 3;
    std::uint32_t frame = 0;
    if (config < 12) {
        static constexpr std::uint32_t kSilk[] = {480, 960, 1920, 2880};
        frame = kSilk[config % 4];
    } else if (config < 16) {
        frame = (config % 2) ? 960 : 480;
    } else {
        static constexpr std::uint32_t kCelt[] = {120, 240, 480, 960};
        frame = kCelt[config % 4];
    }
    std::uint32_t frames = 1;
    // The low two bits give the frame count: one for code 0, two for codes 1 and 2, and for code 3
    // the low six bits of the second byte. TOC 0xFC is configuration 31, a 960-sample CELT frame,
    // with code 0: 960 samples.
    switch (packet[0] & 3) {
    case 0: frames = 1; break;
    case 1:
    case 2: frames = 2; break;
    default:
        if (packet.size() < 2) return 0;
        frames = packet[1] & 0x3F;
        break;
    }
    const std::uint32_t samples = frames * frame;
    // Zero frames, or a total past 120 ms (for example 48 frames of 960), gives 0. Add and
    // ReadPage treat that as an invalid packet.
    return (samples == 0 || samples > kOpusMaxPacketSamples) ? 0 : samples;
}

OggOpusWriter::OggOpusWriter(std::uint32_t serial, const OpusHead& head, std::string_view vendor)
    : serial_(serial), preSkip_(head.preSkip) {
    const Bytes headBytes = BuildOpusHead(head);
    const Bytes tags = BuildOpusTags(vendor);
    // Each header goes out at once on a page of its own, the first marked as the stream's start,
    // so both lead whatever TakePages returns.
    EmitPage(kOggFirstPage, 0, {ByteView(headBytes)});
    EmitPage(0, 0, {ByteView(tags)});
}

void OggOpusWriter::EmitPage(std::uint8_t flags, std::uint64_t granule, const std::vector<ByteView>& packets) {
    // Page sequence numbers count up from 0 across every page of the stream, headers included.
    const Bytes page = BuildOggPage(flags, granule, serial_, sequence_++, packets);
    out_.insert(out_.end(), page.begin(), page.end());
}

void OggOpusWriter::Add(ByteView packet) {
    const std::uint32_t samples = OpusPacketSamples(packet);
    // Packets after Finish, packets with no valid sample count, and packets of kOpusMaxPacketBytes
    // or more are dropped without a trace.
    if (finished_ || samples == 0 || packet.size() >= kOpusMaxPacketBytes) return;
    // A full page is closed only when the next packet comes, so the page in progress is never
    // empty when Finish marks it as the last.
    const std::size_t lacing = OggLacingSize(packet.size());
    // The page in progress closes before this packet if the packet would push its lacing past the
    // segment limit or its body past the target, or if the page already holds a second of sound.
    // With 960-sample packets, the 50th brings it to 48000 and the 51st opens a new page. An empty
    // page always takes the packet, so a packet larger than the target goes out alone.
    if (!pendingSizes_.empty() &&
        (pendingLacing_ + lacing > kOggMaxSegments || pending_.size() + packet.size() > kOpusPageBodyTarget ||
         pendingSamples_ >= kOpusPageSamples))
        Flush();
    pending_.insert(pending_.end(), packet.begin(), packet.end());
    pendingSizes_.push_back(packet.size());
    pendingLacing_ += lacing;
    pendingSamples_ += samples;
    // granule_ counts up to the end of this packet, so a page flushed next carries the end of its
    // last packet as its granule.
    granule_ += samples;
}

void OggOpusWriter::Flush() {
    if (pendingSizes_.empty()) return;
    // Rebuilds each packet's view into pending_. The views are used only inside EmitPage, before
    // pending_ is cleared.
    std::vector<ByteView> packets;
    std::size_t at = 0;
    for (std::size_t size : pendingSizes_) {
        packets.push_back(ByteView(pending_).subspan(at, size));
        at += size;
    }
    EmitPage(0, granule_, packets);
    pending_.clear();
    pendingSizes_.clear();
    pendingLacing_ = 0;
    pendingSamples_ = 0;
}

void OggOpusWriter::Finish(std::uint64_t samples) {
    if (finished_) return;
    finished_ = true;
    // With nothing pending, the end-of-stream mark still needs a page, so an empty one goes out
    // with no granule.
    if (pendingSizes_.empty()) {
        EmitPage(kOggLastPage, kOggNoGranule, {});
        return;
    }
    std::vector<ByteView> packets;
    std::size_t at = 0;
    for (std::size_t size : pendingSizes_) {
        packets.push_back(ByteView(pending_).subspan(at, size));
        at += size;
    }
    // The head's pre-skip plus the samples recorded; never beyond what the packets hold.
    const std::uint64_t end = std::min(granule_, preSkip_ + samples);
    // With a pre-skip of 312, 47000 samples recorded and 48000 encoded, the last granule is 47312,
    // so a reader drops the final 688 samples.
    EmitPage(kOggLastPage, end, packets);
    pending_.clear();
    pendingSizes_.clear();
}

Bytes OggOpusWriter::TakePages() {
    Bytes pages;
    // Swapping hands out the pages and leaves out_ empty, so each page is returned once.
    pages.swap(out_);
    return pages;
}

bool SoundProblemAfterPackets(SoundTrackProblem problem) {
    return problem == SoundTrackProblem::Truncated || problem == SoundTrackProblem::Damaged ||
           problem == SoundTrackProblem::ReadFailed;
}

// Each problem maps to a fixed message. None, and any value outside the enum, give an empty
// string.
std::wstring SoundTrackProblemText(SoundTrackProblem problem) {
    switch (problem) {
    case SoundTrackProblem::None: return L"";
    case SoundTrackProblem::NotOgg: return L"声音数据无法识别（不是 Ogg 数据）";
    case SoundTrackProblem::NotOpus: return L"声音数据无法识别（缺少 Opus 头）";
    case SoundTrackProblem::Unsupported: return L"声音数据的格式不受支持";
    case SoundTrackProblem::Truncated: return L"声音数据不完整（文件被截断）";
    case SoundTrackProblem::Damaged: return L"声音数据已损坏";
    case SoundTrackProblem::ReadFailed: return L"读取声音数据失败";
    }
    return L"";
}

OggOpusReader::OggOpusReader(ByteSupply supply) : pages_(std::move(supply)) {}

// ended_ makes every later ReadPage return false at once, so the problem recorded first stays.
bool OggOpusReader::Fail(SoundTrackProblem problem) {
    problem_ = problem;
    ended_ = true;
    return false;
}

bool OggOpusReader::ReadHeaders() {
    while (headersSeen_ < 2) {
        if (!ReadPage()) {
            // Bytes that end before both headers are no track of ours.
            if (problem_ == SoundTrackProblem::None || problem_ == SoundTrackProblem::Truncated)
                problem_ = serial_ ? SoundTrackProblem::NotOpus : SoundTrackProblem::NotOgg;
            ended_ = true;
            return false;
        }
    }
    return true;
}

std::optional<OpusPacket> OggOpusReader::Next() {
    // Headers are read on the first call if ReadHeaders was not called before.
    if (headersSeen_ < 2 && !ReadHeaders()) return std::nullopt;
    while (nextComplete_ >= complete_.size()) {
        // Clearing packets_ before reading the next page invalidates the bytes of the packet
        // returned last. A page of another stream, or one that completes no audio packet, yields
        // nothing, so the loop reads on.
        packets_.clear();
        complete_.clear();
        nextComplete_ = 0;
        if (!ReadPage()) return std::nullopt;
    }
    const Complete& c = complete_[nextComplete_++];
    OpusPacket packet;
    packet.bytes = ByteView(packets_).subspan(c.offset, c.size);
    packet.samples = c.samples;
    packet.start = c.start;
    return packet;
}

bool OggOpusReader::ReadPage() {
    if (ended_) return false;
    std::optional<OggPage> page = pages_.Next();
    if (!page) {
        // Before the stream's first page, bytes that are not Ogg or are of another version make
        // the whole track unreadable. After it, they count as damage that ends the track after the
        // packets already read.
        switch (pages_.Problem()) {
        case OggProblem::None: ended_ = true; return false;
        case OggProblem::Truncated: return Fail(SoundTrackProblem::Truncated);
        case OggProblem::NotOgg: return Fail(serial_ ? SoundTrackProblem::Damaged : SoundTrackProblem::NotOgg);
        case OggProblem::BadVersion: return Fail(serial_ ? SoundTrackProblem::Damaged : SoundTrackProblem::Unsupported);
        case OggProblem::CrcMismatch: return Fail(SoundTrackProblem::Damaged);
        case OggProblem::ReadFailed: return Fail(SoundTrackProblem::ReadFailed);
        }
        return Fail(SoundTrackProblem::Damaged);
    }
    if (!serial_) {
        // The serial is taken from the first page read, which must be marked as a stream's first.
        if (!(page->flags & kOggFirstPage)) return Fail(SoundTrackProblem::NotOpus);
        serial_ = page->serial;
    } else if (page->serial != *serial_) {
        return true;  // a page of another stream in the same bytes: not ours to read
    }

    // A page that does not continue a packet ends any packet left open (its pages were lost);
    // one that continues a packet we never saw the start of skips that packet's rest.
    if (!(page->flags & kOggContinued)) {
        partial_.clear();
        skipContinuation_ = false;
    } else if (partial_.empty()) {
        skipContinuation_ = true;
    }

    std::size_t at = 0;
    std::uint64_t pageSamples = 0;
    const std::size_t firstNew = complete_.size();
    // A lacing value of 255 means the packet goes on in the next segment; any smaller value ends
    // it. Lacing 255, 255, 10 makes one packet of 520 bytes, and a final 255 leaves the packet in
    // partial_ for the next page.
    for (std::uint8_t lace : page->lacing) {
        const ByteView piece = page->body.subspan(at, lace);
        at += lace;
        if (skipContinuation_) {
            // The rest of a packet whose start was not seen ends at its first lacing value below
            // 255.
            if (lace < 255) skipContinuation_ = false;
            continue;
        }
        // Checked before appending, so partial_ never grows past kOpusMaxPacketBytes. While the
        // headers are still expected, an oversized packet means the stream is not Opus.
        if (partial_.size() + lace > kOpusMaxPacketBytes) return Fail(headersSeen_ < 2 ? SoundTrackProblem::NotOpus : SoundTrackProblem::Damaged);
        partial_.insert(partial_.end(), piece.begin(), piece.end());
        if (lace == 255) continue;

        if (headersSeen_ == 0) {
            // The first packet must be an OpusHead of at least 19 bytes, which keeps every field
            // read below within it.
            if (!StartsWith(partial_, kHeadMagic) || partial_.size() < kHeadSize) return Fail(SoundTrackProblem::NotOpus);
            const std::uint8_t version = partial_[8];
            const std::uint8_t channels = partial_[kHeadChannelsOffset];
            // Only the version's upper four bits must be 0. Mapping family 0 with one or two
            // channels is the only layout accepted.
            if ((version >> 4) != 0 || partial_[kHeadFamilyOffset] != 0 || channels < 1 || channels > 2)
                return Fail(SoundTrackProblem::Unsupported);
            head_.channels = channels;
            head_.preSkip = *ReadU16At(partial_, kHeadPreSkipOffset);
            head_.inputRate = *ReadU32At(partial_, kHeadRateOffset);
            head_.outputGain = static_cast<std::int16_t>(*ReadU16At(partial_, kHeadGainOffset));
            headersSeen_ = 1;
        } else if (headersSeen_ == 1) {
            // The tags packet is checked only for its magic; its contents are not read.
            if (!StartsWith(partial_, kTagsMagic)) return Fail(SoundTrackProblem::NotOpus);
            headersSeen_ = 2;
        } else {
            const std::uint32_t samples = OpusPacketSamples(partial_);
            if (samples == 0) return Fail(SoundTrackProblem::Damaged);
            // Packets are copied back to back into packets_. Each Complete keeps its offset and
            // size there, and its start is filled in once the page's granule is known.
            complete_.push_back(Complete{packets_.size(), partial_.size(), samples, 0});
            packets_.insert(packets_.end(), partial_.begin(), partial_.end());
            pageSamples += samples;
        }
        partial_.clear();
    }
    // A page that completes no audio packet leaves the positions untouched, and its granule is not
    // checked.
    if (complete_.size() == firstNew) return true;

    // Place the page's packets: the page's granule is where its last packet ends.
    const std::uint64_t granule = page->granule;
    if (granule == kOggNoGranule || granule > kMaxGranule) return Fail(SoundTrackProblem::Damaged);
    const bool last = page->flags & kOggLastPage;
    // The first page with audio fixes the timeline: its packets are placed to end at its granule,
    // or to start at 0 if they hold more samples than that. Three 960-sample packets on a page
    // with granule 3192 start at 312, 1272 and 2232, and the next packet starts at 3192.
    if (!running_)
        running_ = granule >= pageSamples ? granule - pageSamples : 0;
    else if (!last && granule > *running_ + pageSamples)
        running_ = granule - pageSamples;  // pages were lost: their time stays a gap
    for (std::size_t i = firstNew; i < complete_.size(); ++i) {
        complete_[i].start = *running_;
        *running_ += complete_[i].samples;
    }
    if (last && granule < *running_) {
        // The last page's granule trims the encoder's padding from the end.
        std::uint64_t excess = *running_ - granule;
        // Padding is trimmed from this page's packets only, starting with its last one. With
        // packets ending at 48000 and a last granule of 47312, the final 960-sample packet keeps
        // 272 samples.
        for (std::size_t i = complete_.size(); i-- > firstNew && excess > 0;) {
            const std::uint64_t cut = std::min<std::uint64_t>(excess, complete_[i].samples);
            complete_[i].samples -= static_cast<std::uint32_t>(cut);
            excess -= cut;
        }
        // running_ is left at the granule, the track's end.
        running_ = granule;
    }
    return true;
}

}  // namespace glimwell
