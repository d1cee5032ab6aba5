// Start-code scanning for H.264 byte streams.
#include "export/h264_nal_units.h"

namespace glimwell {

std::vector<ByteView> SplitNalUnits(ByteView stream) {
    std::vector<ByteView> units;
    const std::size_t n = stream.size();
    std::size_t start = n;  // first byte of the open unit, n while none is open
    std::size_t i = 0;
    while (i + 3 <= n) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            if (start < n) {
                std::size_t end = i;
                while (end > start && stream[end - 1] == 0) --end;  // trailing zeros of a 4-byte code
                if (end > start) units.push_back(stream.subspan(start, end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) units.push_back(stream.subspan(start));
    return units;
}

}  // namespace glimwell
