// MP4 boxes are big-endian and sized up front; each is written here field by field into memory
// (moov) and patched once its contents are known.
#include "export/mp4_muxer.h"

#include <algorithm>
#include <limits>

#include "export/h264_nal_units.h"

namespace glimwell {

namespace {

// Everything in moov besides the per-sample tables, parameter sets included, fits in this.
constexpr std::uint64_t kMoovFixedRoom = 2048;
// Sequence and picture parameter sets together; real ones are a few dozen bytes.
constexpr std::size_t kParameterSetRoom = 1024;
// Per sample at most: stsz 4, stts 8 (every duration different), stss 4 (every sample a key frame).
constexpr std::uint64_t kRoomPerSample = 16;
constexpr std::uint64_t kRoomPerChunk = 8;  // a co64 entry
// The sound track's boxes besides its tables: tkhd, edts, mdia headers and mp4a with esds.
constexpr std::uint64_t kAudioFixedRoom = 1024;
constexpr std::size_t kAudioConfigRoom = 64;  // an AudioSpecificConfig is two to five bytes
// Per sound packet at most: stsz 4, stts 8; per sound chunk: stsc 12, co64 8.
constexpr std::uint64_t kRoomPerAudioPacket = 12;
constexpr std::uint64_t kRoomPerAudioChunk = 20;
constexpr std::uint32_t kVideoTrackId = 1;
constexpr std::uint32_t kAudioTrackId = 2;
constexpr std::uint64_t kBoxHeader = 8;
constexpr std::uint64_t kMdatHeaderRoom = 16;  // a 64-bit mdat header, or free(8) + a 32-bit one
// Ten days at 25 frames per second; keeps the reserved room within a 32-bit free box.
constexpr std::uint32_t kMaxSamples = 25 * 86400 * 10;
constexpr std::uint32_t kMaxBox32 = std::numeric_limits<std::uint32_t>::max();

constexpr std::uint32_t FourCc(const char (&s)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(s[0])} << 24 | std::uint32_t{static_cast<std::uint8_t>(s[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(s[2])} << 8 | std::uint32_t{static_cast<std::uint8_t>(s[3])};
}

// Big-endian fields and nested boxes whose sizes are patched when they close.
class BoxBuilder {
public:
    explicit BoxBuilder(Bytes& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) { U8(static_cast<std::uint8_t>(v >> 8)); U8(static_cast<std::uint8_t>(v)); }
    void U32(std::uint32_t v) { U16(static_cast<std::uint16_t>(v >> 16)); U16(static_cast<std::uint16_t>(v)); }
    void U64(std::uint64_t v) { U32(static_cast<std::uint32_t>(v >> 32)); U32(static_cast<std::uint32_t>(v)); }
    void Raw(ByteView bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void Zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }

    // Opens a box; Close patches its size.
    std::size_t Open(std::uint32_t type) {
        const std::size_t at = out_.size();
        U32(0);
        U32(type);
        return at;
    }
    // A full box: version and flags after the type.
    std::size_t OpenFull(std::uint32_t type, std::uint8_t version, std::uint32_t flags) {
        const std::size_t at = Open(type);
        U32(std::uint32_t{version} << 24 | (flags & 0xFFFFFF));
        return at;
    }
    void Close(std::size_t at) {
        const std::uint32_t size = static_cast<std::uint32_t>(out_.size() - at);
        for (int i = 0; i < 4; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    // The unity transformation of mvhd and tkhd: 16.16 and 2.30 fixed point.
    void UnityMatrix() {
        for (std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) U32(v);
    }

private:
    Bytes& out_;
};

}  // namespace

std::uint64_t Mp4Muxer::MoovRoom(std::uint32_t maxSamples, std::uint32_t maxAudioPackets) {
    const std::uint64_t chunks = (std::uint64_t{maxSamples} + kSamplesPerChunk - 1) / kSamplesPerChunk;
    std::uint64_t room = kMoovFixedRoom + kRoomPerSample * maxSamples + kRoomPerChunk * chunks;
    // Sound goes in one chunk before each video chunk and one after the last.
    if (maxAudioPackets != 0) room += kAudioFixedRoom + kRoomPerAudioPacket * maxAudioPackets + kRoomPerAudioChunk * (chunks + 1);
    return room;
}

bool Mp4Muxer::Begin(const Mp4TrackFormat& format, const Mp4AudioFormat* audio) {
    format_ = format;
    if (maxSamples_ > kMaxSamples || maxAudioPackets_ > kMaxSamples * 4u) {
        reason_ = L"录像的帧数超过了 MP4 导出的上限";
        return false;
    }
    hasAudio_ = audio != nullptr;
    if (hasAudio_) {
        audio_ = *audio;
        if (audio_.audioSpecificConfig.empty() || audio_.audioSpecificConfig.size() > kAudioConfigRoom ||
            audio_.sampleRate == 0 || audio_.channels == 0) {
            reason_ = L"AAC 编码器没有给出有效的声音参数";
            return false;
        }
    } else {
        maxAudioPackets_ = 0;
    }
    Bytes head;
    BoxBuilder box(head);
    const std::size_t ftyp = box.Open(FourCc("ftyp"));
    box.U32(FourCc("isom"));
    box.U32(0x200);
    for (std::uint32_t brand : {FourCc("isom"), FourCc("iso2"), FourCc("avc1"), FourCc("mp41")}) box.U32(brand);
    box.Close(ftyp);
    // Positions count from wherever the file stands now (the start, but for tests of large files).
    const std::uint64_t base = file_.Position();
    roomStart_ = base + head.size();
    // Until Finish the room is one free box, so the file walks as boxes at every moment.
    const std::uint64_t room = MoovRoom(maxSamples_, maxAudioPackets_);
    const std::size_t free = box.Open(FourCc("free"));
    box.Zeros(static_cast<std::size_t>(room - kBoxHeader));
    box.Close(free);
    mdatStart_ = base + head.size();
    box.Zeros(kMdatHeaderRoom);
    return file_.Write(head);
}

bool Mp4Muxer::AddSample(ByteView accessUnit, std::uint32_t duration, bool keyFrame) {
    if (sizes_.size() >= maxSamples_) {
        reason_ = L"MP4 的帧数超过了预留的索引空间";
        return false;
    }
    Bytes sample;
    sample.reserve(accessUnit.size() + 16);
    for (const ByteView unit : SplitNalUnits(accessUnit)) {
        const std::uint8_t type = NalType(unit);
        if (type == kNalSequenceParameterSet || type == kNalPictureParameterSet) {
            Bytes& kept = type == kNalSequenceParameterSet ? sps_ : pps_;
            if (kept.empty()) kept.assign(unit.begin(), unit.end());
            continue;
        }
        if (type == kNalAccessUnitDelimiter) continue;
        const auto length = static_cast<std::uint32_t>(unit.size());
        for (int i = 3; i >= 0; --i) sample.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        sample.insert(sample.end(), unit.begin(), unit.end());
    }
    if (sample.empty()) {
        reason_ = L"H.264 编码器没有给出画面数据";
        return false;
    }
    if (sizes_.size() % kSamplesPerChunk == 0) {
        if (!FlushAudioChunk()) return false;
        chunkOffsets_.push_back(file_.Position());
    }
    if (!file_.Write(sample)) return false;
    mdatPayload_ += sample.size();
    sizes_.push_back(static_cast<std::uint32_t>(sample.size()));
    durations_.push_back(duration);
    if (keyFrame) keyFrames_.push_back(static_cast<std::uint32_t>(sizes_.size()));
    return true;
}

void Mp4Muxer::ExtendLastSample(std::uint32_t duration) {
    if (!durations_.empty()) durations_.back() += duration;
}

bool Mp4Muxer::AddAudioPacket(ByteView packet, std::uint32_t duration) {
    if (!hasAudio_ || audioSizes_.size() + pendingAudioSizes_.size() >= maxAudioPackets_) {
        reason_ = L"MP4 的声音包数超过了预留的索引空间";
        return false;
    }
    if (packet.empty()) {
        reason_ = L"AAC 编码器给出了空的声音包";
        return false;
    }
    pendingAudio_.insert(pendingAudio_.end(), packet.begin(), packet.end());
    pendingAudioSizes_.push_back(static_cast<std::uint32_t>(packet.size()));
    audioDurations_.push_back(duration);
    return true;
}

bool Mp4Muxer::FlushAudioChunk() {
    if (pendingAudioSizes_.empty()) return true;
    audioChunks_.push_back({file_.Position(), static_cast<std::uint32_t>(pendingAudioSizes_.size())});
    if (!file_.Write(pendingAudio_)) return false;
    mdatPayload_ += pendingAudio_.size();
    audioSizes_.insert(audioSizes_.end(), pendingAudioSizes_.begin(), pendingAudioSizes_.end());
    pendingAudio_.clear();
    pendingAudioSizes_.clear();
    return true;
}

namespace {

// Decoding times as runs of equal durations.
void WriteStts(BoxBuilder& box, Bytes& out, const std::vector<std::uint32_t>& durations) {
    const std::size_t stts = box.OpenFull(FourCc("stts"), 0, 0);
    const std::size_t countAt = out.size();
    box.U32(0);
    std::uint32_t runs = 0;
    for (std::size_t i = 0; i < durations.size();) {
        std::size_t j = i;
        while (j < durations.size() && durations[j] == durations[i]) ++j;
        box.U32(static_cast<std::uint32_t>(j - i));
        box.U32(durations[i]);
        ++runs;
        i = j;
    }
    for (int i = 0; i < 4; ++i) out[countAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(runs >> (24 - 8 * i));
    box.Close(stts);
}

void WriteChunkOffsets(BoxBuilder& box, const std::vector<std::uint64_t>& offsets, bool wide) {
    const std::size_t stco = box.OpenFull(FourCc(wide ? "co64" : "stco"), 0, 0);
    box.U32(static_cast<std::uint32_t>(offsets.size()));
    for (std::uint64_t o : offsets) wide ? box.U64(o) : box.U32(static_cast<std::uint32_t>(o));
    box.Close(stco);
}

void WriteDataInformation(BoxBuilder& box) {
    const std::size_t dinf = box.Open(FourCc("dinf"));
    const std::size_t dref = box.OpenFull(FourCc("dref"), 0, 0);
    box.U32(1);
    box.Close(box.OpenFull(FourCc("url "), 0, 1));  // the media is in this file
    box.Close(dref);
    box.Close(dinf);
}

// An MPEG-4 descriptor: its tag and a one-byte length (every one here is under 128 bytes).
void WriteDescriptorHeader(BoxBuilder& box, std::uint8_t tag, std::size_t length) {
    box.U8(tag);
    box.U8(static_cast<std::uint8_t>(length));
}

}  // namespace

std::uint32_t Mp4Muxer::AudioEditDuration() const {
    std::uint64_t mediaTotal = 0;
    for (std::uint32_t d : audioDurations_) mediaTotal += d;
    const std::uint64_t playable = mediaTotal > audio_.primingSamples ? mediaTotal - audio_.primingSamples : 0;
    const std::uint64_t played = audioLength_ != 0 ? std::min(audioLength_, playable) : playable;
    const std::uint64_t inMovie = (played * format_.timescale + audio_.sampleRate / 2) / audio_.sampleRate;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(inMovie, kMaxBox32));
}

void Mp4Muxer::BuildAudioTrak(Bytes& out, std::uint32_t editDuration) const {
    BoxBuilder box(out);
    std::uint64_t mediaTotal = 0;
    for (std::uint32_t d : audioDurations_) mediaTotal += d;
    const auto mediaDuration = static_cast<std::uint32_t>(std::min<std::uint64_t>(mediaTotal, kMaxBox32));

    const std::size_t trak = box.Open(FourCc("trak"));
    const std::size_t tkhd = box.OpenFull(FourCc("tkhd"), 0, 0x3);  // enabled, in movie
    box.U32(0);
    box.U32(0);
    box.U32(kAudioTrackId);
    box.U32(0);
    box.U32(editDuration);
    box.Zeros(8);
    box.U16(0);       // layer
    box.U16(1);       // alternate group: the sound tracks
    box.U16(0x0100);  // volume 1.0
    box.U16(0);
    box.UnityMatrix();
    box.U32(0);  // no picture
    box.U32(0);
    box.Close(tkhd);

    // One edit: the track from its first sample after the priming, for as long as it plays.
    const std::size_t edts = box.Open(FourCc("edts"));
    const std::size_t elst = box.OpenFull(FourCc("elst"), 0, 0);
    box.U32(1);
    box.U32(editDuration);
    box.U32(audio_.primingSamples);
    box.U16(1);  // rate 1.0
    box.U16(0);
    box.Close(elst);
    box.Close(edts);

    const std::size_t mdia = box.Open(FourCc("mdia"));
    const std::size_t mdhd = box.OpenFull(FourCc("mdhd"), 0, 0);
    box.U32(0);
    box.U32(0);
    box.U32(audio_.sampleRate);
    box.U32(mediaDuration);
    box.U16(0x55C4);  // "und"
    box.U16(0);
    box.Close(mdhd);
    const std::size_t hdlr = box.OpenFull(FourCc("hdlr"), 0, 0);
    box.U32(0);
    box.U32(FourCc("soun"));
    box.Zeros(12);
    const char name[] = "SoundHandler";
    box.Raw(ByteView(reinterpret_cast<const std::uint8_t*>(name), sizeof name));
    box.Close(hdlr);

    const std::size_t minf = box.Open(FourCc("minf"));
    const std::size_t smhd = box.OpenFull(FourCc("smhd"), 0, 0);
    box.U16(0);  // balance: centre
    box.U16(0);
    box.Close(smhd);
    WriteDataInformation(box);

    const std::size_t stbl = box.Open(FourCc("stbl"));
    const std::size_t stsd = box.OpenFull(FourCc("stsd"), 0, 0);
    box.U32(1);
    const std::size_t mp4a = box.Open(FourCc("mp4a"));
    box.Zeros(6);
    box.U16(1);  // data reference index
    box.Zeros(8);
    box.U16(audio_.channels);
    box.U16(16);  // sample size
    box.U16(0);
    box.U16(0);
    box.U32(audio_.sampleRate << 16);  // 16.16 fixed point, which 48 kHz fits
    const std::size_t esds = box.OpenFull(FourCc("esds"), 0, 0);
    const std::size_t config = audio_.audioSpecificConfig.size();
    const std::size_t decoderConfig = 13 + 2 + config;
    WriteDescriptorHeader(box, 0x03, 3 + 2 + decoderConfig + 3);  // ES_Descriptor
    box.U16(static_cast<std::uint16_t>(kAudioTrackId));
    box.U8(0);  // no dependence, URL or OCR stream
    WriteDescriptorHeader(box, 0x04, decoderConfig);  // DecoderConfigDescriptor
    box.U8(0x40);  // MPEG-4 audio
    box.U8(0x15);  // audio stream, not upstream, reserved bit set
    std::uint32_t largest = 0;
    for (std::uint32_t s : audioSizes_) largest = std::max(largest, s);
    box.U8(static_cast<std::uint8_t>(largest >> 16));  // buffer size, 24 bits
    box.U16(static_cast<std::uint16_t>(largest));
    std::uint64_t bytes = 0;
    for (std::uint32_t s : audioSizes_) bytes += s;
    const std::uint64_t average = mediaTotal ? bytes * 8 * audio_.sampleRate / mediaTotal : audio_.bitRate;
    std::uint64_t peak = average;
    // The largest rate over any second of packets, as the descriptor's maximum.
    const std::size_t perSecond = audioDurations_.empty() || audioDurations_[0] == 0
                                      ? 1
                                      : std::max<std::size_t>(1, audio_.sampleRate / audioDurations_[0]);
    std::uint64_t window = 0;
    for (std::size_t i = 0; i < audioSizes_.size(); ++i) {
        window += audioSizes_[i];
        if (i >= perSecond) window -= audioSizes_[i - perSecond];
        peak = std::max<std::uint64_t>(peak, window * 8);
    }
    box.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(peak, kMaxBox32)));
    box.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(average, kMaxBox32)));
    WriteDescriptorHeader(box, 0x05, config);  // DecoderSpecificInfo: AudioSpecificConfig
    box.Raw(audio_.audioSpecificConfig);
    WriteDescriptorHeader(box, 0x06, 1);  // SLConfigDescriptor, predefined for MP4
    box.U8(0x02);
    box.Close(esds);
    box.Close(mp4a);
    box.Close(stsd);

    WriteStts(box, out, audioDurations_);

    // Chunks hold different numbers of packets: one entry wherever the number changes.
    const std::size_t stsc = box.OpenFull(FourCc("stsc"), 0, 0);
    const std::size_t stscCount = out.size();
    box.U32(0);
    std::uint32_t entries = 0;
    for (std::size_t c = 0; c < audioChunks_.size(); ++c) {
        if (c != 0 && audioChunks_[c].packets == audioChunks_[c - 1].packets) continue;
        box.U32(static_cast<std::uint32_t>(c + 1));
        box.U32(audioChunks_[c].packets);
        box.U32(1);
        ++entries;
    }
    for (int i = 0; i < 4; ++i) out[stscCount + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(entries >> (24 - 8 * i));
    box.Close(stsc);

    const std::size_t stsz = box.OpenFull(FourCc("stsz"), 0, 0);
    box.U32(0);
    box.U32(static_cast<std::uint32_t>(audioSizes_.size()));
    for (std::uint32_t s : audioSizes_) box.U32(s);
    box.Close(stsz);

    std::vector<std::uint64_t> offsets;
    for (const AudioChunk& c : audioChunks_) offsets.push_back(c.offset);
    WriteChunkOffsets(box, offsets, !offsets.empty() && offsets.back() > kMaxBox32);

    box.Close(stbl);
    box.Close(minf);
    box.Close(mdia);
    box.Close(trak);
}

Bytes Mp4Muxer::BuildMoov() const {
    std::uint64_t total = 0;
    for (std::uint32_t d : durations_) total += d;
    const std::uint32_t duration = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, kMaxBox32));
    const std::uint32_t audioEdit = hasAudio_ ? AudioEditDuration() : 0;
    const std::uint32_t count = static_cast<std::uint32_t>(sizes_.size());
    const std::uint32_t chunks = (count + kSamplesPerChunk - 1) / kSamplesPerChunk;

    Bytes out;
    BoxBuilder box(out);
    const std::size_t moov = box.Open(FourCc("moov"));

    const std::size_t mvhd = box.OpenFull(FourCc("mvhd"), 0, 0);
    box.U32(0);  // creation and modification time: unknown
    box.U32(0);
    box.U32(format_.timescale);
    box.U32(std::max(duration, audioEdit));
    box.U32(0x00010000);  // rate 1.0
    box.U16(0x0100);      // volume 1.0
    box.Zeros(10);
    box.UnityMatrix();
    box.Zeros(24);  // pre_defined
    box.U32((hasAudio_ ? kAudioTrackId : kVideoTrackId) + 1);  // next track ID
    box.Close(mvhd);

    const std::size_t trak = box.Open(FourCc("trak"));
    const std::size_t tkhd = box.OpenFull(FourCc("tkhd"), 0, 0x3);  // enabled, in movie
    box.U32(0);
    box.U32(0);
    box.U32(kVideoTrackId);
    box.U32(0);
    box.U32(duration);  // in the movie's timescale, which is the track's
    box.Zeros(8);
    box.U16(0);  // layer
    box.U16(0);  // alternate group
    box.U16(0);  // volume: video has none
    box.U16(0);
    box.UnityMatrix();
    box.U32(static_cast<std::uint32_t>(format_.width) << 16);
    box.U32(static_cast<std::uint32_t>(format_.height) << 16);
    box.Close(tkhd);

    const std::size_t mdia = box.Open(FourCc("mdia"));
    const std::size_t mdhd = box.OpenFull(FourCc("mdhd"), 0, 0);
    box.U32(0);
    box.U32(0);
    box.U32(format_.timescale);
    box.U32(duration);
    box.U16(0x55C4);  // language "und", three 5-bit letters
    box.U16(0);
    box.Close(mdhd);
    const std::size_t hdlr = box.OpenFull(FourCc("hdlr"), 0, 0);
    box.U32(0);
    box.U32(FourCc("vide"));
    box.Zeros(12);
    const char name[] = "VideoHandler";
    box.Raw(ByteView(reinterpret_cast<const std::uint8_t*>(name), sizeof name));  // with its NUL
    box.Close(hdlr);

    const std::size_t minf = box.Open(FourCc("minf"));
    const std::size_t vmhd = box.OpenFull(FourCc("vmhd"), 0, 1);
    box.Zeros(8);  // graphics mode copy, no colour
    box.Close(vmhd);
    WriteDataInformation(box);

    const std::size_t stbl = box.Open(FourCc("stbl"));
    const std::size_t stsd = box.OpenFull(FourCc("stsd"), 0, 0);
    box.U32(1);
    const std::size_t avc1 = box.Open(FourCc("avc1"));
    box.Zeros(6);
    box.U16(1);  // data reference index
    box.Zeros(16);
    box.U16(static_cast<std::uint16_t>(format_.width));
    box.U16(static_cast<std::uint16_t>(format_.height));
    box.U32(0x00480000);  // 72 dpi
    box.U32(0x00480000);
    box.U32(0);
    box.U16(1);     // one frame per sample
    box.Zeros(32);  // compressor name
    box.U16(0x0018);
    box.U16(0xFFFF);
    const std::size_t avcc = box.Open(FourCc("avcC"));
    box.U8(1);
    box.U8(sps_.size() > 1 ? sps_[1] : 0);  // profile, its compatibility flags, level
    box.U8(sps_.size() > 2 ? sps_[2] : 0);
    box.U8(sps_.size() > 3 ? sps_[3] : 0);
    box.U8(0xFF);  // 4-byte lengths
    box.U8(0xE1);  // one sequence parameter set
    box.U16(static_cast<std::uint16_t>(sps_.size()));
    box.Raw(sps_);
    box.U8(1);
    box.U16(static_cast<std::uint16_t>(pps_.size()));
    box.Raw(pps_);
    box.Close(avcc);
    const std::size_t colr = box.Open(FourCc("colr"));
    box.U32(FourCc("nclx"));
    box.U16(format_.colour.primaries);
    box.U16(format_.colour.transfer);
    box.U16(format_.colour.matrix);
    box.U8(format_.colour.fullRange ? 0x80 : 0);
    box.Close(colr);
    box.Close(avc1);
    box.Close(stsd);

    WriteStts(box, out, durations_);

    const std::size_t stss = box.OpenFull(FourCc("stss"), 0, 0);
    box.U32(static_cast<std::uint32_t>(keyFrames_.size()));
    for (std::uint32_t k : keyFrames_) box.U32(k);
    box.Close(stss);

    // Every chunk holds kSamplesPerChunk samples but the last, which holds the rest.
    const std::size_t stsc = box.OpenFull(FourCc("stsc"), 0, 0);
    const std::uint32_t rest = count % kSamplesPerChunk;
    const bool shortLast = rest != 0 && chunks > 1;
    box.U32(count == 0 ? 0 : shortLast ? 2 : 1);
    if (count != 0) {
        box.U32(1);
        box.U32(chunks == 1 ? count : kSamplesPerChunk);
        box.U32(1);
        if (shortLast) {
            box.U32(chunks);
            box.U32(rest);
            box.U32(1);
        }
    }
    box.Close(stsc);

    const std::size_t stsz = box.OpenFull(FourCc("stsz"), 0, 0);
    box.U32(0);  // sizes differ: one entry each
    box.U32(count);
    for (std::uint32_t s : sizes_) box.U32(s);
    box.Close(stsz);

    WriteChunkOffsets(box, chunkOffsets_, !chunkOffsets_.empty() && chunkOffsets_.back() > kMaxBox32);

    box.Close(stbl);
    box.Close(minf);
    box.Close(mdia);
    box.Close(trak);
    if (hasAudio_) BuildAudioTrak(out, audioEdit);
    box.Close(moov);
    return out;
}

bool Mp4Muxer::Finish() {
    if (sps_.empty() || pps_.empty()) {
        reason_ = L"H.264 编码器没有给出参数集";
        return false;
    }
    if (sps_.size() + pps_.size() > kParameterSetRoom) {
        reason_ = L"H.264 参数集过大";
        return false;
    }
    if (!FlushAudioChunk()) return false;
    Bytes head = BuildMoov();
    const std::uint64_t room = MoovRoom(maxSamples_, maxAudioPackets_);
    // What moov leaves of the room becomes a free box (at least its 8-byte header).
    if (head.size() != room) {
        if (head.size() + kBoxHeader > room) {
            reason_ = L"MP4 索引超出了预留空间";
            return false;
        }
        const auto padding = static_cast<std::size_t>(room - head.size() - kBoxHeader);
        BoxBuilder box(head);
        const std::size_t free = box.Open(FourCc("free"));
        box.Zeros(padding);
        box.Close(free);
    }
    Bytes mdat;
    BoxBuilder box(mdat);
    const std::uint64_t mdatSize = kBoxHeader + mdatPayload_;
    if (mdatSize <= kMaxBox32) {
        box.U32(8);
        box.U32(FourCc("free"));
        box.U32(static_cast<std::uint32_t>(mdatSize));
        box.U32(FourCc("mdat"));
    } else {
        box.U32(1);  // the size follows as 64 bits
        box.U32(FourCc("mdat"));
        box.U64(kMdatHeaderRoom + mdatPayload_);
    }
    return file_.Seek(roomStart_) && file_.Write(head) && file_.Seek(mdatStart_) && file_.Write(mdat);
}

}  // namespace glimwell
