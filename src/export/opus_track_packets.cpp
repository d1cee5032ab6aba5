// A single stored Opus track's packets, read through the archive's entry as a stream.
#include "export/opus_track_packets.h"

#include "format/recording_file.h"
#include "format/sound_tracks.h"

namespace glimwell {

// Returns nothing when there is a Music entry, when the settings list other than exactly one sound
// track, when that track's source has no sound entry, or when the Ogg Opus headers do not read.
// The status lives on the heap so the address handed to the entry's supply stays fixed.
std::unique_ptr<OpusTrackPackets> OpusTrackPackets::Open(std::shared_ptr<const RecordingArchive> archive) {
    if (!archive || archive->MusicEntry()) return nullptr;
    const std::vector<SoundTrack> tracks = ReadSoundTracks(archive->Settings());
    if (tracks.size() != 1) return nullptr;
    const FramesEntryInfo* entry = archive->SoundEntry(tracks[0].source);
    if (!entry) return nullptr;
    std::unique_ptr<OpusTrackPackets> packets(new OpusTrackPackets());
    packets->archive_ = archive;
    packets->entryStatus_ = std::make_unique<ArchiveStatus>();
    packets->reader_.emplace(OpenEntrySupply(archive, *entry, packets->entryStatus_.get()));
    if (!packets->reader_->ReadHeaders()) return nullptr;
    const SoundTrack& track = tracks[0];
    // The track's start moves to Opus's rate, multiplying before dividing: a start of 22050 at
    // 44100 Hz becomes 22050 * 48000 / 44100 = 24000.
    packets->start_ = track.rate == kOpusRate ? track.start : track.start * static_cast<std::int64_t>(kOpusRate) / track.rate;
    return packets;
}

std::optional<StoredOpusPacket> OpusTrackPackets::Next() {
    const std::optional<OpusPacket> packet = reader_->Next();
    if (!packet) return std::nullopt;
    StoredOpusPacket stored;
    stored.bytes = packet->bytes;
    // The reader's packet start is offset by the track's start.
    stored.time = start_ + static_cast<std::int64_t>(packet->start);
    stored.length = OpusPacketSamples(packet->bytes);
    stored.samples = packet->samples;
    return stored;
}

std::wstring OpusTrackPackets::Problem() const {
    const SoundTrackProblem problem = reader_->Problem();
    // When the archive reports a failure while the reader saw a read failure or none, the
    // archive's text is given; otherwise the reader's own problem text.
    if (*entryStatus_ && (problem == SoundTrackProblem::ReadFailed || problem == SoundTrackProblem::None))
        return ArchiveProblemText(*entryStatus_);
    return SoundTrackProblemText(problem);
}

}  // namespace glimwell
