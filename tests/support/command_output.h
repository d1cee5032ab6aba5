// The standard output of a shell command, whole: the native tests check our exports with the
// independent readers ffprobe and ffmpeg.
#pragma once

#ifndef _WIN32
#include <cstdio>
#include <string>

namespace glimwell::test {

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

}  // namespace glimwell::test
#endif
