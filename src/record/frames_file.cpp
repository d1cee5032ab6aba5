// Reopening the frames file for a retry.
#include "record/frames_file.h"

namespace glimwell {

std::error_code FramesFile::Reopen() {
    file_.Close();
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    return file_.Open(path_, false);
}

}  // namespace glimwell
