// EBML is big-endian with variable-length sizes; every element is written here byte by byte.
#include "export/webm_muxer.h"

#include <bit>
#include <cstring>

namespace glimwell {

namespace {

// Element IDs, written with their length marker bits as Matroska defines them.
constexpr std::uint32_t kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7,
                        kEbmlMaxIdLength = 0x42F2, kEbmlMaxSizeLength = 0x42F3, kDocType = 0x4282,
                        kDocTypeVersion = 0x4287, kDocTypeReadVersion = 0x4285;
constexpr std::uint32_t kSegment = 0x18538067, kInfo = 0x1549A966, kTimecodeScale = 0x2AD7B1, kDuration = 0x4489,
                        kMuxingApp = 0x4D80, kWritingApp = 0x5741;
constexpr std::uint32_t kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUid = 0x73C5,
                        kTrackType = 0x83, kCodecId = 0x86, kFlagLacing = 0x9C, kVideo = 0xE0, kPixelWidth = 0xB0,
                        kPixelHeight = 0xBA, kCodecPrivate = 0x63A2, kCodecDelay = 0x56AA, kSeekPreRoll = 0x56BB,
                        kAudio = 0xE1, kSamplingFrequency = 0xB5, kChannels = 0x9F;
constexpr std::uint32_t kCluster = 0x1F43B675, kTimecode = 0xE7, kSimpleBlock = 0xA3, kBlockGroup = 0xA0, kBlock = 0xA1,
                        kDiscardPadding = 0x75A2;
constexpr std::uint32_t kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekId = 0x53AB, kSeekPosition = 0x53AC;
constexpr std::uint32_t kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3, kCueTrackPositions = 0xB7,
                        kCueTrack = 0xF7, kCueClusterPosition = 0xF1;

constexpr std::uint64_t kTimecodeScaleNs = 1'000'000;  // block times in milliseconds
constexpr std::uint8_t kVideoTrackType = 1;
constexpr std::uint8_t kAudioTrackType = 2;
// Track numbers double as the track UIDs and as the one-byte track number in every block; the
// video entry writes a literal 1, which must stay equal to kVideoTrack used by AddFrame and the
// cues.
constexpr std::uint8_t kVideoTrack = 1;
constexpr std::uint8_t kAudioTrack = 2;
constexpr std::int64_t kNsPerMs = 1'000'000;
// Opus needs 80 ms of decoding before a seek target to converge, as its mapping recommends.
constexpr std::uint64_t kOpusSeekPreRollNs = 80'000'000;
// Written as the sound track's SamplingFrequency; CodecDelay below divides by the same 48000.
constexpr double kOpusSampleRate = 48000.0;
// The top bit of a SimpleBlock's flags byte marks a key frame.
constexpr std::uint8_t kKeyFrameFlag = 0x80;
// A block's time is a signed 16-bit offset from its cluster; a new cluster every few seconds
// also keeps seeking fine-grained.
constexpr std::int64_t kMaxClusterSpanMs = 5000;
// An eight-byte size field of "unknown" length, patched once the segment is complete.
constexpr std::uint8_t kUnknownSize[8] = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void PutId(Bytes& out, std::uint32_t id) {
    // The IDs keep their marker bits, so their width follows from the highest nonzero byte: 0x4286
    // is written as 0x42 0x86, 0x1A45DFA3 as four bytes.
    int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    while (bytes-- > 0) out.push_back(static_cast<std::uint8_t>(id >> (bytes * 8)));
}

// The shortest variable-length size: 7 value bits per byte, a marker bit in the first.
void PutSize(Bytes& out, std::uint64_t size) {
    // The length grows while the size is not below the all-ones value of that width, which stands
    // for an unknown size: 126 fits one byte, 127 needs two.
    int length = 1;
    while (length < 8 && size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
    // The marker is bit 7 × length, the top bit of the first byte after length − 1 zero bits: 5
    // becomes 0x85, 127 becomes 0x40 0x7F.
    const std::uint64_t marked = size | (std::uint64_t{1} << (7 * length));
    for (int i = length - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(marked >> (i * 8)));
}

void PutBigEndian(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (i * 8)));
}

void PutUint(Bytes& out, std::uint32_t id, std::uint64_t value) {
    // Zero still takes one byte; 300 takes two, 0x01 0x2C.
    int bytes = 1;
    while (bytes < 8 && (value >> (bytes * 8)) != 0) ++bytes;
    PutId(out, id);
    PutSize(out, static_cast<std::uint64_t>(bytes));
    PutBigEndian(out, value, bytes);
}

void PutString(Bytes& out, std::uint32_t id, std::string_view text) {
    PutId(out, id);
    PutSize(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

void PutFloat(Bytes& out, std::uint32_t id, double value) {
    PutId(out, id);
    PutSize(out, 8);
    // std::bit_cast gives the double's IEEE 754 bits, written most significant byte first as EBML
    // floats are.
    PutBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
}

// An unsigned value in a fixed eight bytes, so that it can be patched in place later.
void PutFixedUint(Bytes& out, std::uint32_t id, std::uint64_t value) {
    PutId(out, id);
    PutSize(out, 8);
    PutBigEndian(out, value, 8);
}

// A signed value in the fewest bytes that keep its sign.
void PutInt(Bytes& out, std::uint32_t id, std::int64_t value) {
    int bytes = 1;
    while (bytes < 8 && (value < -(std::int64_t{1} << (bytes * 8 - 1)) || value >= (std::int64_t{1} << (bytes * 8 - 1)))) ++bytes;
    PutId(out, id);
    PutSize(out, static_cast<std::uint64_t>(bytes));
    PutBigEndian(out, static_cast<std::uint64_t>(value), bytes);
}

void PutBinary(Bytes& out, std::uint32_t id, ByteView body) {
    PutId(out, id);
    PutSize(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

// The body is built in full beforehand, so its size is known and takes the shortest form.
void PutMaster(Bytes& out, std::uint32_t id, const Bytes& body) {
    PutId(out, id);
    PutSize(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

bool WebmMuxer::Begin(std::int32_t width, std::int32_t height, const WebmAudioFormat* audio) {
    // Kept so that AddAudio refuses packets for a file that has no sound track.
    hasAudio_ = audio != nullptr;
    Bytes head;
    Bytes ebml;
    PutUint(ebml, kEbmlVersion, 1);
    PutUint(ebml, kEbmlReadVersion, 1);
    PutUint(ebml, kEbmlMaxIdLength, 4);
    PutUint(ebml, kEbmlMaxSizeLength, 8);
    PutString(ebml, kDocType, "webm");
    PutUint(ebml, kDocTypeVersion, 4);
    PutUint(ebml, kDocTypeReadVersion, 2);
    PutMaster(head, kEbml, ebml);

    PutId(head, kSegment);
    // The segment's size is not yet known; these eight bytes sit just before segmentDataStart_,
    // where Finish writes the real size.
    head.insert(head.end(), std::begin(kUnknownSize), std::end(kUnknownSize));
    // Seek and cue positions count from here: the file's position plus the header bytes that the
    // single Write below puts ahead of the segment's data.
    segmentDataStart_ = file_.Position() + head.size();

    // The seek head points at the info, the tracks and the cues, which follow the clusters; its
    // positions have a fixed width, so the cues' one is patched in at the end.
    Bytes info;
    PutUint(info, kTimecodeScale, kTimecodeScaleNs);
    PutString(info, kMuxingApp, "Glimwell");
    PutString(info, kWritingApp, "Glimwell");
    // A zero placeholder kept as the info's last child, so its eight value bytes are the last of
    // infoElement and Finish can overwrite them.
    PutFloat(info, kDuration, 0.0);
    Bytes infoElement;
    PutMaster(infoElement, kInfo, info);

    Bytes video;
    PutUint(video, kPixelWidth, static_cast<std::uint64_t>(width));
    PutUint(video, kPixelHeight, static_cast<std::uint64_t>(height));
    Bytes track;
    PutUint(track, kTrackNumber, 1);
    PutUint(track, kTrackUid, 1);
    PutUint(track, kTrackType, kVideoTrackType);
    PutString(track, kCodecId, "V_VP9");
    PutUint(track, kFlagLacing, 0);
    PutMaster(track, kVideo, video);
    Bytes tracks;
    PutMaster(tracks, kTrackEntry, track);
    if (audio) {
        Bytes sound;
        PutFloat(sound, kSamplingFrequency, kOpusSampleRate);
        PutUint(sound, kChannels, audio->channels);
        Bytes entry;
        PutUint(entry, kTrackNumber, kAudioTrack);
        PutUint(entry, kTrackUid, kAudioTrack);
        PutUint(entry, kTrackType, kAudioTrackType);
        PutString(entry, kCodecId, "A_OPUS");
        PutUint(entry, kFlagLacing, 0);
        PutBinary(entry, kCodecPrivate, audio->opusHead);
        // CodecDelay is in nanoseconds: a pre-skip of 312 samples gives 312 × 1,000,000,000 /
        // 48000 = 6,500,000 ns.
        PutUint(entry, kCodecDelay, std::uint64_t{audio->preSkip} * 1'000'000'000 / 48000);
        PutUint(entry, kSeekPreRoll, kOpusSeekPreRollNs);
        PutMaster(entry, kAudio, sound);
        PutMaster(tracks, kTrackEntry, entry);
    }
    Bytes tracksElement;
    PutMaster(tracksElement, kTracks, tracks);

    // The position goes through PutFixedUint, so an entry has the same size whatever position it
    // holds; that is what lets the probe below measure the real seek head.
    const auto seekEntry = [](Bytes& out, std::uint32_t id, std::uint64_t position) {
        Bytes seek;
        Bytes idBytes;
        PutId(idBytes, id);
        PutId(seek, kSeekId);
        PutSize(seek, idBytes.size());
        seek.insert(seek.end(), idBytes.begin(), idBytes.end());
        PutFixedUint(seek, kSeekPosition, position);
        PutMaster(out, kSeek, seek);
    };
    // Entries of fixed size: measure with zero positions, then fill them in.
    Bytes probe;
    seekEntry(probe, kInfo, 0);
    seekEntry(probe, kTracks, 0);
    seekEntry(probe, kCues, 0);
    Bytes probeElement;
    PutMaster(probeElement, kSeekHead, probe);
    // The seek head opens the segment's data, so the info starts at the seek head's size and the
    // tracks right after the info.
    const std::uint64_t infoPosition = probeElement.size();
    const std::uint64_t tracksPosition = infoPosition + infoElement.size();
    Bytes seeks;
    seekEntry(seeks, kInfo, infoPosition);
    seekEntry(seeks, kTracks, tracksPosition);
    seekEntry(seeks, kCues, 0);
    Bytes seekHead;
    PutMaster(seekHead, kSeekHead, seeks);
    // The cues' entry is written last and ends in its eight-byte position, so those are the seek
    // head's last eight bytes.
    cuesPositionAt_ = segmentDataStart_ + seekHead.size() - 8;
    durationPosition_ = segmentDataStart_ + infoPosition + infoElement.size() - 8;

    head.insert(head.end(), seekHead.begin(), seekHead.end());
    head.insert(head.end(), infoElement.begin(), infoElement.end());
    head.insert(head.end(), tracksElement.begin(), tracksElement.end());
    return file_.Write(head);
}

// A video key frame starts a cluster, so that a seek lands on one; so does a block too far from
// the cluster's time for its 16-bit offset.
bool WebmMuxer::OpenClusterFor(std::int64_t timeMs, bool keyFrame) {
    // clusterTime_ below zero means no cluster is open. Audio never forces a new cluster; a key
    // frame does, and so does a block more than 5000 ms past the cluster's start: 5001 ms after it
    // closes the cluster, 5000 ms does not.
    if (clusterTime_ >= 0 && (keyFrame || timeMs - clusterTime_ > kMaxClusterSpanMs) && !FlushCluster()) return false;
    // The first block after a flush sets the cluster's time, so that block's own offset is 0.
    if (clusterTime_ < 0) clusterTime_ = timeMs;
    return true;
}

bool WebmMuxer::AddAudio(ByteView packet, std::int64_t timeNs, std::int64_t discardPaddingNs) {
    if (!hasAudio_) return false;
    const std::int64_t timeMs = timeNs / kNsPerMs;
    if (!OpenClusterFor(timeMs, false)) return false;
    // Through int16 and then uint16, so the offset goes out in two's complement: −1 ms would be
    // 0xFFFF.
    const auto relative = static_cast<std::uint16_t>(static_cast<std::int16_t>(timeMs - clusterTime_));
    if (discardPaddingNs <= 0) {
        PutId(cluster_, kSimpleBlock);
        // The body is the packet plus four bytes: the track number, the two-byte offset and the
        // flags.
        PutSize(cluster_, packet.size() + 4);
        cluster_.push_back(0x80 | kAudioTrack);
        PutBigEndian(cluster_, relative, 2);
        cluster_.push_back(kKeyFrameFlag);  // every Opus packet decodes on its own
        cluster_.insert(cluster_.end(), packet.begin(), packet.end());
        return true;
    }
    // DiscardPadding lives only in a block group.
    Bytes block;
    block.push_back(0x80 | kAudioTrack);
    PutBigEndian(block, relative, 2);
    // A Block's flags byte, unlike a SimpleBlock's, has no key-frame bit, so it stays zero.
    block.push_back(0);
    block.insert(block.end(), packet.begin(), packet.end());
    Bytes group;
    PutBinary(group, kBlock, block);
    // DiscardPadding is signed and in nanoseconds; the caller passes the length to trim from the
    // packet's end.
    PutInt(group, kDiscardPadding, discardPaddingNs);
    PutMaster(cluster_, kBlockGroup, group);
    return true;
}

bool WebmMuxer::AddFrame(ByteView frame, std::int64_t timeMs, bool keyFrame) {
    if (!OpenClusterFor(timeMs, keyFrame)) return false;
    const auto relative = static_cast<std::int16_t>(timeMs - clusterTime_);
    PutId(cluster_, kSimpleBlock);
    PutSize(cluster_, frame.size() + 4);
    cluster_.push_back(0x80 | kVideoTrack);  // the track number as a one-byte variable-length integer
    PutBigEndian(cluster_, static_cast<std::uint16_t>(relative), 2);
    cluster_.push_back(keyFrame ? kKeyFrameFlag : 0);
    cluster_.insert(cluster_.end(), frame.begin(), frame.end());
    return true;
}

bool WebmMuxer::FlushCluster() {
    if (clusterTime_ < 0) return true;
    // The cue is taken before writing, so its position is where the cluster element begins,
    // counted from the segment's data like every seek position.
    cues_.push_back({clusterTime_, file_.Position() - segmentDataStart_});
    Bytes body;
    PutUint(body, kTimecode, static_cast<std::uint64_t>(clusterTime_));
    Bytes element;
    PutId(element, kCluster);
    // The size covers the Timecode and every block gathered since the cluster opened; the header
    // and cluster_ then go out as two writes.
    PutSize(element, body.size() + cluster_.size());
    element.insert(element.end(), body.begin(), body.end());
    const bool ok = file_.Write(element) && file_.Write(cluster_);
    // Cleared and marked closed even when a write failed, so a later OpenClusterFor starts a fresh
    // cluster.
    cluster_.clear();
    clusterTime_ = -1;
    return ok;
}

bool WebmMuxer::Finish(double durationMs) {
    if (!FlushCluster()) return false;
    Bytes cues;
    for (const Cue& cue : cues_) {
        Bytes positions;
        // Every cue names track 1, the video track.
        PutUint(positions, kCueTrack, kVideoTrack);
        PutUint(positions, kCueClusterPosition, cue.clusterPosition);
        Bytes point;
        PutUint(point, kCueTime, static_cast<std::uint64_t>(cue.timeMs));
        PutMaster(point, kCueTrackPositions, positions);
        PutMaster(cues, kCuePoint, point);
    }
    // Counted from the segment's data, like the seek head's other positions.
    const std::uint64_t cuesPosition = file_.Position() - segmentDataStart_;
    Bytes cuesElement;
    PutMaster(cuesElement, kCues, cues);
    if (!file_.Write(cuesElement)) return false;

    const std::uint64_t end = file_.Position();
    Bytes segmentSize;
    // The segment's size as an eight-byte variable-length size, with bit 56 as the marker for that
    // width: 1000 bytes become 01 00 00 00 00 00 03 E8.
    PutBigEndian(segmentSize, (end - segmentDataStart_) | (std::uint64_t{1} << 56), 8);
    Bytes duration;
    // durationMs goes in unscaled, since the time scale makes one tick a millisecond.
    PutBigEndian(duration, std::bit_cast<std::uint64_t>(durationMs), 8);
    Bytes cuesAt;
    PutBigEndian(cuesAt, cuesPosition, 8);
    // Each patch seeks back and overwrites bytes of the same width, so nothing after it moves; the
    // last seek returns to the end so the file's position follows everything written.
    return file_.Seek(segmentDataStart_ - 8) && file_.Write(segmentSize) && file_.Seek(durationPosition_) &&
           file_.Write(duration) && file_.Seek(cuesPositionAt_) && file_.Write(cuesAt) && file_.Seek(end);
}

}  // namespace glimwell
