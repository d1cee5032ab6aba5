// A recording's sound, mixed: each Opus track decoded by libopus from its entry as a stream and
// placed by its start, an old recording's Music WAV resampled to 48 kHz, summed and clamped.
#include "sound/recording_sound.h"

#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "format/entry_supply.h"
#include "format/ogg_opus.h"
#include "format/wave_file.h"

namespace glimwell {

namespace {

// Opus needs this much decoded sound before a seek's target for its output to have converged
// (RFC 7845's pre-roll): packets that end earlier are skipped without decoding.
constexpr std::int64_t kOpusPreRoll = 3840;  // 80 ms at 48 kHz

// One source of sound on the recorded clock, read from its position on: its samples are added
// into a mix of `mixChannels` channels.
class TrackSource {
public:
    explicit TrackSource(SoundSource source) : source_(source) {}
    virtual ~TrackSource() = default;
    SoundSource Source() const { return source_; }
    virtual int Channels() const = 0;
    // The next Mix starts at recorded time `sample`.
    virtual void Seek(std::int64_t sample) = 0;
    // Adds the next `frames` sample frames into `out` (or only reads them past, when `out` is
    // null); the frames it covered, silence before its start and in its gaps included: fewer
    // only where it ended.
    virtual std::size_t Mix(float* out, std::size_t frames, int mixChannels) = 0;
    // Why it ended before its end; empty while it reads well.
    const std::wstring& Problem() const { return problem_; }

protected:
    void SetProblem(std::wstring text) {
        if (problem_.empty()) problem_ = std::move(text);
    }

private:
    SoundSource source_;
    std::wstring problem_;
};

// The reason a track's reading stopped: the reader's, or the entry's where the bytes failed
// beneath it (the system's words for a failed read).
std::wstring ReasonOf(SoundTrackProblem problem, const ArchiveStatus& entry) {
    if (entry && (problem == SoundTrackProblem::ReadFailed || problem == SoundTrackProblem::None))
        return ArchiveProblemText(entry);
    return SoundTrackProblemText(problem);
}

// Adds `count` frames of `channels` channels into a mix of `mixChannels` (a mono source goes to
// both channels of a stereo mix).
void AddFrames(float* out, const float* in, std::size_t count, int channels, int mixChannels) {
    if (channels == mixChannels) {
        for (std::size_t i = 0; i < count * static_cast<std::size_t>(channels); ++i) out[i] += in[i];
    } else {  // mono into stereo
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] += in[i];
            out[2 * i + 1] += in[i];
        }
    }
}

class OpusTrackSource final : public TrackSource {
public:
    // Nothing, with `problem` set, when the track cannot be read at all.
    static std::unique_ptr<OpusTrackSource> Open(std::shared_ptr<const RecordingArchive> archive,
                                                 const FramesEntryInfo& entry, const SoundTrack& track,
                                                 std::wstring& problem) {
        std::unique_ptr<OpusTrackSource> source(new OpusTrackSource(std::move(archive), entry, track));
        if (!source->Restart()) {
            problem = source->Problem();
            return nullptr;
        }
        int error = OPUS_OK;
        source->decoder_ = opus_decoder_create(kOpusRate, source->channels_, &error);
        if (!source->decoder_ || error != OPUS_OK) {
            problem = L"无法解码声音：" + std::wstring(L"Opus ") + std::to_wstring(error);
            return nullptr;
        }
        opus_decoder_ctl(source->decoder_, OPUS_SET_GAIN(source->gain_));
        return source;
    }

    ~OpusTrackSource() override {
        if (decoder_) opus_decoder_destroy(decoder_);
    }

    int Channels() const override { return channels_; }

    void Seek(std::int64_t sample) override {
        at_ = sample;
        skipBefore_ = sample - kOpusPreRoll;
        count_ = 0;
        opus_decoder_ctl(decoder_, OPUS_RESET_STATE);
        if (!Restart()) ended_ = true;
    }

    std::size_t Mix(float* out, std::size_t frames, int mixChannels) override {
        std::size_t done = 0;
        while (done < frames) {
            if (count_ == 0) {
                if (ended_ || !Decode()) break;
                continue;
            }
            const std::int64_t now = at_ + static_cast<std::int64_t>(done);
            if (time_ < now) {  // decoded before the position (a seek's pre-roll): dropped
                const std::size_t drop = static_cast<std::size_t>(std::min<std::int64_t>(now - time_, count_));
                pos_ += drop;
                count_ -= drop;
                time_ += static_cast<std::int64_t>(drop);
                continue;
            }
            if (time_ > now) {  // before the track starts, or a gap where pages were lost
                done += static_cast<std::size_t>(std::min<std::int64_t>(time_ - now, frames - done));
                continue;
            }
            const std::size_t take = std::min(count_, frames - done);
            if (out)
                AddFrames(out + done * static_cast<std::size_t>(mixChannels), pcm_.data() + pos_ * channels_, take,
                          channels_, mixChannels);
            pos_ += take;
            count_ -= take;
            time_ += static_cast<std::int64_t>(take);
            done += take;
        }
        at_ += static_cast<std::int64_t>(done);
        return done;
    }

private:
    OpusTrackSource(std::shared_ptr<const RecordingArchive> archive, const FramesEntryInfo& entry,
                    const SoundTrack& track)
        : TrackSource(track.source), archive_(std::move(archive)), entry_(entry),
          // The start counts samples at the track's rate; Opus positions are at 48 kHz.
          start_(track.rate == kOpusRate ? track.start
                                         : track.start * static_cast<std::int64_t>(kOpusRate) / track.rate),
          pcm_(std::size_t{kOpusMaxPacketSamples} * 2) {}

    // Reads the track's headers again from its first byte; false when it cannot be read at all.
    bool Restart() {
        entryStatus_ = {};
        reader_.emplace(OpenEntrySupply(archive_, entry_, &entryStatus_));
        ended_ = false;
        if (!reader_->ReadHeaders()) {
            SetProblem(ReasonOf(reader_->Problem(), entryStatus_));
            return false;
        }
        const OpusHead& head = reader_->Head();
        if (channels_ != 0 && head.channels != channels_) {  // the bytes changed under us
            SetProblem(SoundTrackProblemText(SoundTrackProblem::Damaged));
            return false;
        }
        channels_ = head.channels;
        preSkip_ = head.preSkip;
        gain_ = head.outputGain;
        return true;
    }

    // Decodes the next packet that reaches the position's pre-roll; false at the track's end or
    // where it cannot be read further (the problem then noted).
    bool Decode() {
        while (true) {
            const std::optional<OpusPacket> packet = reader_->Next();
            if (!packet) {
                ended_ = true;
                if (reader_->Problem() != SoundTrackProblem::None || entryStatus_)
                    SetProblem(ReasonOf(reader_->Problem(), entryStatus_));
                return false;
            }
            // Decoded sample i of the packet is track sample start + i - preSkip.
            const std::int64_t first = start_ + static_cast<std::int64_t>(packet->start) - preSkip_;
            if (first + static_cast<std::int64_t>(packet->samples) <= skipBefore_) continue;
            const int decoded = opus_decode_float(decoder_, packet->bytes.data(),
                                                  static_cast<opus_int32>(packet->bytes.size()), pcm_.data(),
                                                  static_cast<int>(kOpusMaxPacketSamples), 0);
            if (decoded < 0) {
                ended_ = true;
                SetProblem(SoundTrackProblemText(SoundTrackProblem::Damaged));
                return false;
            }
            const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(decoded), packet->samples);
            // The first samples of a track are the encoder's delay, never sound.
            const std::size_t delay = packet->start < preSkip_
                                          ? std::min<std::size_t>(keep, static_cast<std::size_t>(preSkip_ - packet->start))
                                          : 0;
            pos_ = delay;
            count_ = keep - delay;
            time_ = first + static_cast<std::int64_t>(delay);
            if (count_ > 0) return true;
        }
    }

    std::shared_ptr<const RecordingArchive> archive_;
    FramesEntryInfo entry_;
    std::int64_t start_;  // recorded time of the track's first sample, at 48 kHz
    ArchiveStatus entryStatus_;
    std::optional<OggOpusReader> reader_;
    OpusDecoder* decoder_ = nullptr;
    int channels_ = 0;
    std::uint16_t preSkip_ = 0;
    std::int16_t gain_ = 0;
    std::vector<float> pcm_;   // the last packet decoded
    std::size_t pos_ = 0;      // its first frame not yet mixed
    std::size_t count_ = 0;    // its frames not yet mixed
    std::int64_t time_ = 0;    // recorded time of frame pos_
    std::int64_t at_ = 0;      // recorded time of the next frame mixed
    std::int64_t skipBefore_ = -kOpusPreRoll;
    bool ended_ = false;
};

// An old recording's Music: PCM in a RIFF WAVE file from the first frame on, 8-bit unsigned or
// 16-bit signed, at one of the recorder's rates (8000 samples per second in practice). It is
// brought to 48 kHz by linear interpolation between neighbouring samples: the recorder's 8 kHz
// speech holds nothing above 4 kHz, so the images that interpolation leaves above it are faint
// and a better filter would buy nothing audible.
class WaveTrackSource final : public TrackSource {
public:
    static std::unique_ptr<WaveTrackSource> Open(std::shared_ptr<const RecordingArchive> archive,
                                                 const FramesEntryInfo& entry, std::wstring& problem) {
        std::unique_ptr<WaveTrackSource> source(new WaveTrackSource(std::move(archive), entry));
        if (!source->Restart(0)) {
            problem = source->Problem();
            return nullptr;
        }
        return source;
    }

    int Channels() const override { return format_.channels; }

    void Seek(std::int64_t sample) override {
        at_ = std::max<std::int64_t>(sample, 0);
        if (!Restart(SourceIndex(at_))) ended_ = true;
    }

    std::size_t Mix(float* out, std::size_t frames, int mixChannels) override {
        const int channels = format_.channels;
        std::size_t done = 0;
        float frame[2];
        for (; done < frames && !ended_; ++done) {
            const std::int64_t m = at_ + static_cast<std::int64_t>(done);
            const std::int64_t index = SourceIndex(m);
            while (index > index_ && !ended_) Advance();
            if (ended_) break;
            // Between sample index_ and the next, by the remainder; the last sample holds.
            const float t = static_cast<float>(m * format_.samplesPerSecond - index * kSoundMixRate) / kSoundMixRate;
            for (int c = 0; c < channels; ++c)
                frame[c] = hasNext_ ? current_[c] + (next_[c] - current_[c]) * t : current_[c];
            if (out) AddFrames(out + done * static_cast<std::size_t>(mixChannels), frame, 1, channels, mixChannels);
        }
        at_ += static_cast<std::int64_t>(done);
        return done;
    }

private:
    WaveTrackSource(std::shared_ptr<const RecordingArchive> archive, const FramesEntryInfo& entry)
        : TrackSource(SoundSource::Microphone), archive_(std::move(archive)), entry_(entry), bytes_(kChunk) {}

    static constexpr std::size_t kChunk = 16 * 1024;
    // Chunks before "data" that a reader passes by: a few in any file we know of.
    static constexpr int kMaxChunks = 16;

    std::int64_t SourceIndex(std::int64_t m) const { return m * format_.samplesPerSecond / kSoundMixRate; }

    // Up to `size` bytes of the entry; fewer only at its end or a failure.
    std::size_t Take(std::uint8_t* out, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const std::optional<std::size_t> n = supply_(out + got, size - got);
            if (!n || *n == 0) break;
            got += *n;
        }
        return got;
    }

    // Skips `size` bytes; false when the entry ends first.
    bool Skip(std::uint64_t size) {
        while (size > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size()));
            if (Take(bytes_.data(), want) != want) return false;
            size -= want;
        }
        return true;
    }

    bool Refuse(const wchar_t* reason) {
        SetProblem(entryStatus_ ? ArchiveProblemText(entryStatus_) : std::wstring(reason));
        return false;
    }

    // Reads the header again and places the reading at source sample `index`; false when the
    // file is no WAV we play (or ends before `index`).
    bool Restart(std::int64_t index) {
        entryStatus_ = {};
        supply_ = OpenEntrySupply(archive_, entry_, &entryStatus_);
        ended_ = false;
        std::uint8_t head[12];
        if (Take(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
            return Refuse(L"旧录像的声音无法识别（不是 WAV 数据）");
        bool haveFormat = false;
        for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
            std::uint8_t header[8];
            if (Take(header, 8) != 8) break;
            const std::uint32_t size = static_cast<std::uint32_t>(header[4]) | (static_cast<std::uint32_t>(header[5]) << 8) |
                                       (static_cast<std::uint32_t>(header[6]) << 16) |
                                       (static_cast<std::uint32_t>(header[7]) << 24);
            if (std::memcmp(header, "fmt ", 4) == 0) {
                std::uint8_t fmt[16];
                if (size < 16 || Take(fmt, 16) != 16 || !Skip(size - 16 + (size & 1))) break;
                const auto u16 = [&](int at) { return static_cast<std::uint32_t>(fmt[at] | (fmt[at + 1] << 8)); };
                const std::uint32_t rate32 = u16(4) | (u16(6) << 16);
                const int tag = static_cast<int>(u16(0)), channels = static_cast<int>(u16(2));
                const int bits = static_cast<int>(u16(14));
                const int rate = rate32 > 192000 ? 0 : static_cast<int>(rate32);
                if (tag != 1 || !IsAcceptedWaveFormat(channels, rate, bits))
                    return Refuse(L"旧录像的声音格式不受支持");
                format_ = WaveFormat{static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate),
                                     static_cast<std::uint16_t>(bits)};
                haveFormat = true;
            } else if (std::memcmp(header, "data", 4) == 0) {
                if (!haveFormat) break;
                left_ = size / format_.BlockAlign();
                filled_ = used_ = 0;
                index_ = -1;
                // Samples -1 and 0 come in as current and next; the first output is sample 0.
                current_[0] = current_[1] = 0;
                if (index > 0) {
                    const std::uint64_t skip = std::min<std::uint64_t>(static_cast<std::uint64_t>(index - 1), left_);
                    if (!Skip(skip * format_.BlockAlign())) {
                        ended_ = true;
                        return true;
                    }
                    left_ -= skip;
                    index_ += static_cast<std::int64_t>(skip);
                }
                hasNext_ = ReadFrame(next_);
                while (index_ < index && !ended_) Advance();
                return true;
            } else if (!Skip(std::uint64_t{size} + (size & 1))) {
                break;
            }
        }
        return Refuse(L"旧录像的声音无法识别（WAV 数据不完整）");
    }

    // The next source frame into `frame`; false at the end of the data.
    bool ReadFrame(float* frame) {
        const std::size_t block = format_.BlockAlign();
        if (left_ == 0) return false;
        if (filled_ - used_ < block) {
            std::memmove(bytes_.data(), bytes_.data() + used_, filled_ - used_);
            filled_ -= used_;
            used_ = 0;
            filled_ += Take(bytes_.data() + filled_, bytes_.size() - filled_);
            if (filled_ < block) {
                left_ = 0;
                // A cut file plays what it has and says why it stops.
                if (entryStatus_) SetProblem(ArchiveProblemText(entryStatus_));
                return false;
            }
        }
        const std::uint8_t* p = bytes_.data() + used_;
        for (int c = 0; c < format_.channels; ++c) {
            if (format_.bitsPerSample == 8) {
                frame[c] = (static_cast<int>(p[c]) - 128) / 128.0f;
            } else {
                const auto v = static_cast<std::int16_t>(p[2 * c] | (p[2 * c + 1] << 8));
                frame[c] = v / 32768.0f;
            }
        }
        used_ += block;
        --left_;
        return true;
    }

    // Moves on by one source sample: the next becomes the current.
    void Advance() {
        if (!hasNext_) {
            ended_ = true;
            return;
        }
        current_[0] = next_[0];
        current_[1] = next_[1];
        ++index_;
        hasNext_ = ReadFrame(next_);
    }

    std::shared_ptr<const RecordingArchive> archive_;
    FramesEntryInfo entry_;
    ArchiveStatus entryStatus_;
    ByteSupply supply_;
    WaveFormat format_;
    std::vector<std::uint8_t> bytes_;
    std::size_t filled_ = 0, used_ = 0;
    std::uint64_t left_ = 0;  // frames of data not yet read
    std::int64_t index_ = -1;  // source sample held in current_
    float current_[2] = {0, 0};
    float next_[2] = {0, 0};
    bool hasNext_ = false;
    std::int64_t at_ = 0;
    bool ended_ = false;
};

class MixedSound final : public RecordingSound {
public:
    explicit MixedSound(std::vector<std::unique_ptr<TrackSource>> tracks, std::wstring problem)
        : tracks_(std::move(tracks)), openProblem_(std::move(problem)) {
        for (const auto& track : tracks_) channels_ = std::max(channels_, track->Channels());
    }

    int Channels() const override { return channels_; }
    bool Has(SoundSource source) const override {
        return std::any_of(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t->Source() == source; });
    }

    void Seek(std::int64_t sample) override {
        for (const auto& track : tracks_) track->Seek(std::max<std::int64_t>(sample, 0));
    }

    std::size_t Read(float* out, std::size_t frames) override {
        std::fill(out, out + frames * static_cast<std::size_t>(channels_), 0.0f);
        std::size_t covered = 0;
        // A track left out is still read past, so that it is in place when it comes back.
        for (const auto& track : tracks_)
            covered = std::max(covered, track->Mix(Included(track->Source()) ? out : nullptr, frames, channels_));
        for (std::size_t i = 0; i < covered * static_cast<std::size_t>(channels_); ++i)
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
        return covered;
    }

    std::wstring Problem() const override {
        if (!openProblem_.empty()) return openProblem_;
        for (const auto& track : tracks_)
            if (!track->Problem().empty()) return track->Problem();
        return {};
    }

private:
    std::vector<std::unique_ptr<TrackSource>> tracks_;
    std::wstring openProblem_;
    int channels_ = 1;
};

}  // namespace

std::unique_ptr<RecordingSound> RecordingSound::Open(std::shared_ptr<const RecordingArchive> archive,
                                                     std::wstring* problem) {
    if (problem) problem->clear();
    if (!archive) return nullptr;
    std::vector<std::unique_ptr<TrackSource>> tracks;
    std::wstring first;
    try {
        for (const SoundTrack& track : ReadSoundTracks(archive->Settings())) {
            const FramesEntryInfo* entry = archive->SoundEntry(track.source);
            if (!entry) {
                if (first.empty()) first = L"录像中缺少声音数据";
                continue;
            }
            std::wstring why;
            if (auto source = OpusTrackSource::Open(archive, *entry, track, why)) tracks.push_back(std::move(source));
            else if (first.empty()) first = why;
        }
        if (const FramesEntryInfo* music = archive->MusicEntry()) {
            std::wstring why;
            if (auto source = WaveTrackSource::Open(archive, *music, why)) tracks.push_back(std::move(source));
            else if (first.empty()) first = why;
        }
    } catch (const std::bad_alloc&) {
        if (first.empty()) first = L"内存不足";
    }
    if (tracks.empty()) {
        if (problem) *problem = first;
        return nullptr;
    }
    return std::make_unique<MixedSound>(std::move(tracks), std::move(first));
}

}  // namespace glimwell
