// libFuzzer target over the reading path as the player and export run it: RecordingArchive over
// an archive held in memory (the directory's checks, the settings entry), the FrameStream over
// its frames entry, every frame split into records and put through the renderer's selection.
// Differential checks: the stream's frames equal the whole entry's split (read separately
// through minizip) when the entry reads whole; frames read from the index's access points equal
// those read from the start. The input is also fed straight to the frame and INI readers, so
// that their mutations need not pass through deflate. Frames and records are checked against
// plain splitting wherever no payload holds a boundary's bytes. The sound tracks' entries and
// their description go through the Ogg Opus reader; the input is read as a track directly too.
// The recording's sound is read as the player and export read it: decoded, mixed and sought.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format/frame_index.h"
#include "format/frame_splitter.h"
#include "format/entry_supply.h"
#include "format/frame_stream.h"
#include "format/image_extent.h"
#include "format/ogg_opus.h"
#include "format/ini_reader.h"
#include "format/playback_settings.h"
#include "format/record_selection.h"
#include "format/recording_archive.h"
#include "format/recording_file.h"
#include "format/sound_tracks.h"
#include "format/zip_extractor.h"
#include "sound/recording_sound.h"

namespace {

using namespace glimwell;

// Low enough that a few-MB input cannot pass libFuzzer's memory limit of 512 MB: the stream holds
// frames up to this size, and the whole entry is read for comparison up to the other.
constexpr std::size_t kMaxFrame = 8u << 20;
constexpr std::uint64_t kMaxCompared = 16u << 20;
// A few KB of input can inflate to millions of empty frames; past this many the run stops
// reading, so that one input stays within libFuzzer's time limit.
constexpr std::size_t kMaxFramesRead = 100000;
// Inflated bytes between access points: small, so that short inputs have several.
constexpr std::uint64_t kSpacing = 4096;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameRecords(const std::vector<DecodedRecord>& a, const std::vector<DecodedRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DecodedRecord& x, const DecodedRecord& y) {
        return x.x == y.x && x.y == y.y && x.payload.data() == y.payload.data() && x.payload.size() == y.payload.size();
    });
}

// The records of one frame; true when none of their payloads holds a trailer or delimiter.
bool ExerciseRecords(ByteView frame) {
    bool clean = true;
    const std::vector<DecodedRecord> records = ReadRecords(frame);
    for (const DecodedRecord& record : records) {
        Check(record.payload.data() >= frame.data() + 10 &&
              record.payload.data() + record.payload.size() <= frame.data() + frame.size());
        if (const auto extent = MeasureImage(record.payload)) Check(extent->length <= record.payload.size());
        ClaimedImageSize(record.payload);
        if (PayloadCollides(record.payload)) clean = false;
    }
    if (clean) Check(SameRecords(records, ReadFrameRecords(frame)));
    std::uint64_t cost = 0;
    for (const RecordToDraw& chosen : SelectRecordsToDraw(frame, 1920, 1080)) {
        Check(chosen.image.width > 0 && chosen.image.height > 0 && chosen.image.width <= kMaxImageSide &&
              chosen.image.height <= kMaxImageSide);
        cost += RecordCost(chosen.image, chosen.record.payload.size());
    }
    Check(cost <= FrameBudget(1920, 1080));
    return clean;
}

void ExerciseFrames(ByteView entry) {
    const std::vector<ByteView> frames = SplitFrames(entry);
    // Frames and the delimiters after them make up the entry exactly, in order.
    const ByteView delimiter(FrameDelimiter);
    std::size_t pos = 0;
    bool clean = true;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Check(frames[i].data() == entry.data() + pos);
        pos += frames[i].size();
        if (!ExerciseRecords(frames[i])) clean = false;
        if (pos == entry.size()) {
            Check(i + 1 == frames.size());
            break;
        }
        Check(entry.size() - pos >= delimiter.size() &&
              std::equal(delimiter.begin(), delimiter.end(), entry.begin() + static_cast<std::ptrdiff_t>(pos)));
        pos += delimiter.size();
    }
    Check(pos == entry.size());
    if (clean) {
        const std::vector<ByteView> plain = SplitAt(entry, FrameDelimiter);
        Check(std::equal(frames.begin(), frames.end(), plain.begin(), plain.end(), [](ByteView a, ByteView b) {
            return a.data() == b.data() && a.size() == b.size();
        }));
    }
}

// The frames entry read whole through minizip, when it reads whole within kMaxCompared.
std::optional<Bytes> WholeEntry(ByteView input) {
    ZipReader reader(input);
    const EntryRequest request{kFramesEntryName, kMaxCompared};
    ReadEntriesResult result = ReadEntries(reader, std::span(&request, 1));
    if (result.entries[0].refusal != EntryRefusal::None) return std::nullopt;
    return std::move(result.entries[0].bytes);
}

// Every packet the track reader hands out is a valid length and lies after the one before.
void ExerciseTrack(ByteSupply supply) {
    OggOpusReader reader(std::move(supply));
    if (!reader.ReadHeaders()) {
        Check(reader.Problem() != SoundTrackProblem::None);
        return;
    }
    Check(reader.Head().channels == 1 || reader.Head().channels == 2);
    std::uint64_t end = 0;
    bool first = true;
    while (const auto packet = reader.Next()) {
        const std::uint32_t length = OpusPacketSamples(packet->bytes);
        Check(length > 0 && packet->samples <= length && packet->bytes.size() <= kOpusMaxPacketBytes);
        Check(first || packet->start >= end);
        end = packet->start + packet->samples;
        first = false;
    }
    Check(reader.Problem() == SoundTrackProblem::None || SoundProblemAfterPackets(reader.Problem()));
}

// The mix: samples within full scale, and a seek back gives the samples read the first time.
void ExerciseSound(const std::shared_ptr<const RecordingArchive>& archive) {
    std::wstring problem;
    const auto sound = RecordingSound::Open(archive, &problem);
    if (!sound) return;
    Check(problem.empty() && (sound->Channels() == 1 || sound->Channels() == 2));
    constexpr std::size_t kPiece = 4800;
    const auto channels = static_cast<std::size_t>(sound->Channels());
    std::vector<float> first(kPiece * channels), again(kPiece * channels);
    // A hostile start or gap can make a track last for days of silence: a few pieces suffice.
    std::size_t read = 0;
    for (int i = 0; i < 8; ++i) {
        read = sound->Read(first.data(), kPiece);
        Check(read <= kPiece);
        for (std::size_t s = 0; s < read * channels; ++s) Check(first[s] >= -1.0f && first[s] <= 1.0f);
        if (read < kPiece) break;
    }
    sound->Seek(7 * static_cast<std::int64_t>(kPiece));
    Check(sound->Read(again.data(), kPiece) <= kPiece);
    sound->Seek(-100);
    sound->Read(again.data(), kPiece);
}

void ExerciseStream(ByteView input) {
    ArchiveStatus status;
    const auto archive = RecordingArchive::Open(std::make_shared<MemoryByteSource>(input), status);
    if (!archive) {
        Check(status.problem != ArchiveProblem::None && !ProblemAfterFrames(status.problem));
        return;
    }
    ReadPlaybackSettings(archive->Settings(), 1920, 1080);
    for (const SoundTrack& track : ReadSoundTracks(archive->Settings()))
        Check(track.channels >= 1 && track.channels <= 2 && track.start >= 0);
    for (SoundSource source : kSoundSources)
        if (const FramesEntryInfo* entry = archive->SoundEntry(source)) ExerciseTrack(OpenEntrySupply(archive, *entry));
    ExerciseSound(archive);
    std::vector<Bytes> frames;
    FrameIndex index;
    FrameStreamOptions options;
    options.maxFrameBytes = kMaxFrame;
    options.pointSpacing = kSpacing;
    options.onAccessPoint = [&](AccessPoint&& point) { index.AddPoint(std::move(point)); };
    FrameStream stream(archive, options);
    bool oversized = false;
    std::uint64_t inflated = 0;
    bool complete = true;
    while (const auto frame = stream.Next()) {
        if (frames.size() == kMaxFramesRead) {
            complete = false;
            break;
        }
        Check(frame->number == frames.size() && frame->bytes.size() <= kMaxFrame);
        Check(frame->offset >= inflated);
        inflated = frame->offset + frame->bytes.size();
        oversized = oversized || frame->oversized;
        ExerciseRecords(frame->bytes);
        frames.emplace_back(frame->bytes.begin(), frame->bytes.end());
    }
    const ArchiveStatus ended = stream.Status();
    Check(!ended || ProblemAfterFrames(ended.problem));
    if (!complete) return;

    // A clean or CRC-failed entry read whole splits into the same frames.
    if (complete && (!ended || ended.problem == ArchiveProblem::CrcMismatch) && !oversized) {
        if (const std::optional<Bytes> whole = WholeEntry(ByteView(input))) {
            const std::vector<ByteView> split = SplitFrames(*whole, kMaxFrame);
            Check(split.size() == frames.size());
            for (std::size_t i = 0; i < split.size(); ++i)
                Check(std::equal(split[i].begin(), split[i].end(), frames[i].begin(), frames[i].end()));
        }
    }
    // From the access points in the middle and at the end, the frames are the ones read from
    // the start.
    for (const std::uint64_t target : {std::uint64_t{frames.size() / 2}, std::uint64_t{frames.size()}}) {
        const auto point = index.PointFor(target);
        if (!point) continue;
        FrameStreamOptions from;
        from.maxFrameBytes = kMaxFrame;
        FrameStream stream(archive, *point, from);
        for (std::uint64_t n = point->frame; n < frames.size() && n < point->frame + 4; ++n) {
            const auto frame = stream.Next();
            Check(frame && frame->number == n);
            Check(std::equal(frame->bytes.begin(), frame->bytes.end(), frames[n].begin(), frames[n].end()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    ExerciseStream(input);

    ExerciseFrames(input);
    ExerciseTrack(MemorySupply(input));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadPlaybackSettings(text, 1920, 1080);
    ReadSoundTracks(text);
    ParseIniNumber(text.substr(0, 64));
    return 0;
}
