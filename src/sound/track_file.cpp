// Appending a track's pages; after a failure the file is opened again for the retry (its folder
// may have been put back meanwhile), at its end, where the bytes that did reach it stop.
#include "sound/track_file.h"

namespace glimwell {

std::error_code TrackFile::Write(ByteView bytes, std::size_t& written) {
    written = 0;
    if (!file_.IsOpen())
        if (const std::error_code opened = file_.Open(path_, false)) return opened;
    const std::error_code error = file_.Write(bytes, written);
    if (error) file_.Close();
    return error;
}

}  // namespace glimwell
