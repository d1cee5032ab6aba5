// Scanning the cache folder for unfinished recordings and trimming a frames file from its end.
#include "record/unfinished_recordings.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/byte_buffer.h"
#include "platform/wide_path.h"
#include "format/frame_format.h"
#include "format/recording_file.h"

namespace glimwell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kScanChunk = 1u << 20;  // bytes read per step backwards from the end

// "Temp(" + digits + ")" at the end of the name.
bool EndsWithNumberedTemp(const std::u8string& name) {
    if (!name.ends_with(u8")")) return false;
    const std::size_t open = name.rfind(u8"Temp(");
    if (open == std::u8string::npos) return false;
    const std::size_t first = open + 5, last = name.size() - 1;
    if (first == last) return false;
    for (std::size_t i = first; i < last; ++i)
        if (name[i] < u8'0' || name[i] > u8'9') return false;
    return true;
}

}  // namespace

// Compared as UTF-8, which every build can produce from a path whatever the C locale.
bool IsUnfinishedFolderName(const std::u8string& name) {
    if (name.find(u8"(已打包") != std::u8string::npos) return false;
    return name.ends_with(u8"Temp") || EndsWithNumberedTemp(name) || name.find(u8"Temp(未打包") != std::u8string::npos;
}

std::vector<fs::path> FindPackedLeftovers(const fs::path& cacheFolder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(cacheFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind) && it->path().filename().u8string().find(u8"(已打包") != std::u8string::npos)
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<fs::path> FindUnfinishedRecordings(const fs::path& cacheFolder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(cacheFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind) || !IsUnfinishedFolderName(it->path().filename().u8string())) continue;
        if (fs::is_regular_file(it->path() / WidePath(kFramesEntryFile), kind)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::error_code CutAfterLastDelimiter(const fs::path& framesFile, std::uint64_t& keptBytes) {
    keptBytes = 0;
    std::error_code ec;
    const std::uint64_t size = fs::file_size(framesFile, ec);
    if (ec) return ec;
    std::ifstream in(framesFile, std::ios::binary);
    if (!in) return std::make_error_code(std::errc::permission_denied);

    // Each step reads one chunk plus the delimiter's length beyond it, so a delimiter that
    // straddles two chunks is still found.
    const std::size_t overlap = FrameDelimiter.size() - 1;
    Bytes chunk;
    std::uint64_t end = size;
    bool found = false;
    while (end > 0 && !found) {
        const std::uint64_t start = end > kScanChunk ? end - kScanChunk : 0;
        const std::uint64_t stop = std::min<std::uint64_t>(size, end + overlap);
        chunk.resize(static_cast<std::size_t>(stop - start));
        in.seekg(static_cast<std::streamoff>(start));
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        if (static_cast<std::size_t>(in.gcount()) != chunk.size()) return std::make_error_code(std::errc::io_error);
        if (const auto kept = LastFrameDelimiterEnd(chunk)) {
            keptBytes = start + *kept;
            found = true;
        }
        end = start;
    }
    in.close();
    if (keptBytes != size) fs::resize_file(framesFile, keptBytes, ec);
    return ec;
}

}  // namespace glimwell
