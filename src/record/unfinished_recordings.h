// Recordings that never reached a finished archive: temporary folders left in the cache folder by
// a recorder that was killed, crashed or lost its session, and folders kept aside after a failed
// pack. Finding them, and cutting a frames file back to its last complete frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace glimwell {

// True for the names of temporary folders: ending in "Temp", in "Temp(n)" (a number), or holding
// "Temp(未打包" (set aside after a failed pack); never one that holds "(已打包" (packed, being removed).
bool IsUnfinishedFolderName(const std::u8string& name);

// Folders directly inside `cacheFolder` with such a name that hold a frames file, in name order.
// Nothing when the cache folder does not exist.
std::vector<std::filesystem::path> FindUnfinishedRecordings(const std::filesystem::path& cacheFolder);

// Folders directly inside `cacheFolder` whose name holds "(已打包": recordings whose archive is
// complete and whose temporary files were still being removed when the program ended.
std::vector<std::filesystem::path> FindPackedLeftovers(const std::filesystem::path& cacheFolder);

// Cuts the file after the last complete frame delimiter (to zero bytes when it has none), so that
// a frame cut short by a kill never reaches the player. `keptBytes` is the new size.
std::error_code CutAfterLastDelimiter(const std::filesystem::path& framesFile, std::uint64_t& keptBytes);

}  // namespace glimwell
