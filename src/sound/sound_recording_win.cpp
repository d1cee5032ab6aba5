// A recording's sound sources and tracks, driven by the picture's clock.
#include "sound/sound_recording_win.h"

#include "platform/failure.h"
#include "sound/opus_track_encoder.h"
#include "sound/sample_converter.h"
#include "sound/source_capture_win.h"
#include "sound/track_file.h"
#include "sound/track_recorder.h"

namespace glimwell {

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000;  // the devices' timestamps: 100 ns
}

// One entry per source that started. The capture holds a reference to the track, and members are
// destroyed in reverse order, so the capture goes before the track it writes to.
struct SoundRecording::Source {
    SoundSource source;
    std::filesystem::path path;
    std::unique_ptr<TrackRecorder> track;
    std::unique_ptr<SourceCapture> capture;
};

// Without endpoints, the system's own are created and owned here, so endpoints_ is never null
// after construction.
SoundRecording::SoundRecording(AudioEndpoints* endpoints) {
    if (!endpoints) {
        ownEndpoints_ = std::make_unique<SystemAudioEndpoints>();
        endpoints = ownEndpoints_.get();
    }
    endpoints_ = endpoints;
}

// Closes any tracks still open. The failures Finish returns are dropped here; with no sources it
// does nothing.
SoundRecording::~SoundRecording() { Finish(0); }

// Converts to 48 kHz samples with integer division. With periodMs 40 and recordedMs 1000, this
// gives 48000 - 960 = 47040; recorded time 0 gives -960.
std::int64_t SoundRecording::Position(std::int64_t recordedMs) const {
    // Frame k shows the screen as it was at the end of its period: the sound of an instant is
    // placed half a period before the picture's count of it, in the middle of the frame that
    // shows that instant.
    return recordedMs * kTrackRate / 1000 - periodMs_ * kTrackRate / 2000;
}

// Finish(0) first closes any previous recording. The serial counts every entry of kSoundSources,
// chosen or not, so a source's serial depends only on its position there. The microphone is mono
// unless stereo is asked for; the computer's sound is always two channels.
std::vector<SoundTrack> SoundRecording::Start(const SoundSources& sources, const std::filesystem::path& folder,
                                              std::int64_t periodMs, std::vector<std::wstring>& failures) {
    Finish(0);
    periodMs_ = periodMs;
    std::vector<SoundTrack> tracks;
    std::uint32_t serial = 0;
    for (SoundSource source : kSoundSources) {
        ++serial;
        if (!(source == SoundSource::Microphone ? sources.microphone : sources.system)) continue;
        const std::uint16_t channels = source == SoundSource::Microphone && !sources.stereo ? 1 : 2;
        auto s = std::make_unique<Source>();
        s->source = source;
        s->path = folder / SoundEntryFile(source);
        std::string why;
        auto encoder = OpusTrackEncoder::Create(channels, serial, why);
        auto file = std::make_unique<TrackFile>(s->path);
        if (!encoder) {
            failures.push_back(L"无法录制" + std::wstring(SourceName(source)) + L"：Opus 编码器无法创建");
            continue;
        }
        if (const std::error_code created = file->Create()) {
            failures.push_back(L"无法录制" + std::wstring(SourceName(source)) + L"：" +
                               FailureText(Failure{created, s->path}, L"无法创建声音文件"));
            continue;
        }
        s->track = std::make_unique<TrackRecorder>(std::move(file), std::move(encoder), kTicksPerSecond);
        // The notice captures this, so the tracks must not outlive this object; the destructor's
        // Finish clears them.
        s->track->SetFailureNotice([this] {
            if (onWriteFailure) onWriteFailure();
        });
        // The first run begins now at recorded time 0, shifted half a frame like every other
        // position.
        s->track->BeginRun(QpcNow100ns(), Position(0));
        s->capture = std::make_unique<SourceCapture>(source, *endpoints_, *s->track);
        std::wstring failure;
        // On failure the capture is dropped before its track, and the empty file is removed so no
        // half-made track stays in the folder.
        if (!s->capture->Start(failure)) {
            failures.push_back(failure);
            s->capture.reset();
            s->track->Finish(0);
            s->track.reset();
            std::error_code ignored;
            std::filesystem::remove(s->path, ignored);
            continue;
        }
        tracks.push_back(SoundTrack{source, kTrackRate, channels, 0});
        sources_.push_back(std::move(s));
    }
    return tracks;
}

// One timestamp for all tracks, so every source is cut at the same instant.
void SoundRecording::Pause(std::int64_t recordedMs) {
    const std::int64_t now = QpcNow100ns();
    for (auto& s : sources_) s->track->EndRun(now, Position(recordedMs));
}

void SoundRecording::Resume(std::int64_t recordedMs) {
    const std::int64_t now = QpcNow100ns();
    for (auto& s : sources_) s->track->BeginRun(now, Position(recordedMs));
}

std::vector<std::pair<std::filesystem::path, std::error_code>> SoundRecording::Finish(std::int64_t recordedMs) {
    std::vector<std::pair<std::filesystem::path, std::error_code>> failures;
    const std::int64_t now = QpcNow100ns();
    // Adding half a period back undoes Position's shift, so the end lands on recordedMs itself
    // (47040 + 960 = 48000 in the example above). It is clamped at 0.
    const std::int64_t end = std::max<std::int64_t>(0, Position(recordedMs) + periodMs_ * kTrackRate / 2000);
    for (auto& s : sources_) {
        s->track->EndRun(now, Position(recordedMs) + periodMs_ * kTrackRate / 2000);
        // The capture stops before Finish, so no packet reaches the track after its last page.
        s->capture->Stop();
        if (const std::error_code error = s->track->Finish(end)) failures.emplace_back(s->path, error);
    }
    sources_.clear();
    return failures;
}

// Only open tracks are asked; with no sources the result is empty.
std::vector<std::pair<std::filesystem::path, std::error_code>> SoundRecording::Failures() const {
    std::vector<std::pair<std::filesystem::path, std::error_code>> failures;
    for (const auto& s : sources_)
        if (const std::error_code error = s->track->Failure()) failures.emplace_back(s->path, error);
    return failures;
}

void SoundRecording::Retry() {
    for (auto& s : sources_) s->track->Retry();
}

}  // namespace glimwell
