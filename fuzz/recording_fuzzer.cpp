// libFuzzer target over the loading path as the player runs it: LoadRecording over an archive
// held in memory (entries read within limits, frames split by structure, settings read), then
// every loaded frame split into records and put through the renderer's selection. The input is also fed straight to the frame and INI
// readers, so that their mutations need not pass through deflate. Frames and records are
// checked against plain splitting wherever no payload holds a boundary's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format/frame_splitter.h"
#include "format/image_extent.h"
#include "format/ini_reader.h"
#include "format/record_selection.h"
#include "play/recording_loader.h"

namespace {

using namespace glimwell;

// Low enough that a few-MB input cannot pass libFuzzer's memory limit of 512 MB.
constexpr LoadLimits kLimits{.framesEntryBytes = 48u << 20, .settingsEntryBytes = kMaxSettingsBytes};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    PlaybackState state;
    LoadRecording(state, input, 1920, 1080, kLimits);
    Check(state.frameCount >= 0 && static_cast<std::size_t>(state.frameCount) == state.frames.Remaining());
    for (; !state.frames.Empty(); state.frames.PopFront()) ExerciseRecords(state.frames.Front());

    ExerciseFrames(input);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadPlaybackSettings(text, 1920, 1080);
    ParseIniNumber(text.substr(0, 64));
    return 0;
}
