// The bytes of one entry of a recording archive, read in order as a ByteSupply (stored: straight
// reads; deflated: inflated through a small buffer), with the entry's checks: never more than
// its claimed size, its CRC-32 at the end. The sound tracks are read through it, so a track of
// any length costs a fixed amount of memory.
#pragma once

#include <memory>

#include "format/ogg_page.h"
#include "format/recording_archive.h"

namespace glimwell {

// The supply fails (returns nothing) at a read failure, broken data or a CRC mismatch, and
// ends early (returns 0) where a cut file ends; `status`, when given, says which, and must
// outlive the supply.
ByteSupply OpenEntrySupply(std::shared_ptr<const RecordingArchive> archive, const FramesEntryInfo& entry,
                           ArchiveStatus* status = nullptr);

}  // namespace glimwell
