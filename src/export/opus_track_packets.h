// The Opus packets of a recording's only sound track as they are stored, for a WebM that carries
// them without decoding and encoding them again. Each packet is placed on the recorded clock by
// the track's start, counting the pre-skip as the WebM's CodecDelay does: the decoder drops the
// first `Head().preSkip` samples, so the sample recorded at time t plays at t.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "format/entry_supply.h"
#include "format/ogg_opus.h"
#include "format/recording_archive.h"

namespace glimwell {

struct StoredOpusPacket {
    ByteView bytes;             // valid until the next Next()
    std::int64_t time = 0;      // recorded time of its first sample plus the pre-skip, at 48 kHz
    std::uint32_t length = 0;   // samples it decodes to
    std::uint32_t samples = 0;  // of them to play (fewer for the track's trimmed last packet)
};

class OpusTrackPackets {
public:
    // The packets of `archive`'s sound when it is exactly one Opus track (and no Music) whose
    // headers read; nothing otherwise, when the sound must be mixed and encoded instead.
    static std::unique_ptr<OpusTrackPackets> Open(std::shared_ptr<const RecordingArchive> archive);

    const OpusHead& Head() const { return reader_->Head(); }
    // The next packet; nothing at the end of the track or where it cannot be read further.
    std::optional<StoredOpusPacket> Next();
    // Why the track ended before its end; empty while it reads well.
    std::wstring Problem() const;

private:
    OpusTrackPackets() = default;
    std::shared_ptr<const RecordingArchive> archive_;
    std::unique_ptr<ArchiveStatus> entryStatus_;  // where the supply reports; must not move
    std::optional<OggOpusReader> reader_;
    std::int64_t start_ = 0;  // the track's start at 48 kHz
};

}  // namespace glimwell
