// PlayerWindow: shows a recording on a canvas that fills its client area. It opens the file on
// a worker (PlaybackLoader) and plays from the first frame as soon as the archive is open, while
// the index pass counts the frames on. Frames are read from the file through one cursor per
// reading thread (ArchiveFrameSource) and decoded ahead on a worker (FrameDecoder); a fast
// window timer wakes the player and the clock
// decides which frames are due (PlaybackPacer), so playback time follows recorded time at the
// chosen speed. It counts the frames in the caption, moves the progress line, the seek bar and
// the time, and writes the recording's overlay text over the picture. It opens the
// ControlWindow whose buttons play, pause and stop; keys work in both windows. The recording's
// sound plays with it (PlayerSound), and while it plays its position is the clock.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/layout_win.h"
#include "ui/window_timer_win.h"
#include "ui/window_win.h"
#include "play/archive_frame_source.h"
#include "play/control_window_win.h"
#include "play/frame_decoder.h"
#include "play/frame_renderer_win.h"
#include "play/frame_source.h"
#include "play/picture_checkpoints.h"
#include "play/playback_clock.h"
#include "play/playback_loader.h"
#include "play/progress_strip_win.h"
#include "play/playback_state.h"
#include "play/player_sound.h"
#include "sound/sound_playback.h"

namespace glimwell {

inline constexpr wchar_t kPlayerCanvas[] = L"画板1";
inline constexpr wchar_t kFitWindowItem[] = L"适合窗口";
inline constexpr wchar_t kActualSizeItem[] = L"原始大小";
inline constexpr wchar_t kPlayerExportItem[] = L"导出...";
inline constexpr wchar_t kClearSelectionItem[] = L"清除选择范围";
inline constexpr wchar_t kMuteMicrophoneItem[] = L"静音麦克风";
inline constexpr wchar_t kMuteSystemSoundItem[] = L"静音电脑声音";

// The frames marked for export with I and O: from `first` to `last` (inclusive), or to the
// recording's end when O was not pressed.
struct FrameSelection {
    std::int64_t first = 0;
    std::optional<std::int64_t> last;
    bool operator==(const FrameSelection&) const = default;
};

// The caption after a frame has been drawn: "播放窗口 当前帧:" n " 总帧数:" m "   Glimwellv1.1".
std::wstring PlayerCaption(std::int32_t currentFrame, std::int32_t frameCount);
// The progress in per cent: current / count × 100 truncated towards zero; 0 for no frames.
int PlaybackPercent(std::int32_t currentFrame, std::int32_t frameCount);

// The sound of a recording as the player plays it: the default playback device's output.
using SoundFactory = std::function<std::unique_ptr<SoundPlayback>(std::shared_ptr<const RecordingArchive>)>;
std::unique_ptr<SoundPlayback> DeviceSound(std::shared_ptr<const RecordingArchive> archive);

// What tests change about a player: its clock (milliseconds), how long a tick waits for a
// frame that the worker has not decoded yet, how a failure is told (a message box) and where the
// sound plays (nowhere when empty; the program plays it on the device).
struct PlayerOptions {
    std::function<double()> clock;
    std::chrono::milliseconds decodeWait{0};
    std::function<void(const std::wstring& text)> showFailure;
    SoundFactory sound;
};

class PlayerWindow : public Window {
public:
    // Plays the recording at `state.recordingPath`; Play, a seek or a step loads it when
    // nothing is loaded (`state.loaded` false).
    PlayerWindow(PlaybackState& state, ProgressStrip& strip, PlayerOptions options = {});
    ~PlayerWindow() override;

    // Makes the window maximised over the primary screen and shows the control window.
    bool Create();

    // The control window's buttons.
    void Play();
    void Pause();
    void Stop();
    // One playback tick: every frame due by the clock, then caption, progress and overlay.
    void Tick();
    // Keys, whatever has the focus in the player or the control window; true when used.
    bool TranslateKey(const MSG& msg);

    // Shows frame `index` (0-based); `exact` false allows the nearest checkpoint before it.
    void SeekTo(std::int64_t index, bool exact = true);
    // One frame forward or back while paused.
    void StepFrame(int direction);
    void ChangeSpeed(int steps);
    // M: all sound off or on again; the menu's items: one track.
    void ToggleMute();
    void SetTrackMuted(SoundSource source, bool muted);
    const PlayerSound& Sound() const { return sound_; }
    void SetFit(PictureFit fit);
    // I and O: the frame shown becomes the selection's first or last frame. A first frame after
    // the last one (or a last before the first) drops the other end.
    void MarkFirst();
    void MarkLast();
    void ClearSelection();
    // The marked frames of the file now open; nothing when none are marked.
    std::optional<FrameSelection> Selection() const;

    // "导出..." of the player's menu; the owner exports Selection() of the recording playing.
    std::function<void()> onExport;

    bool Playing() const { return playing_; }
    double Speed() const { return kPlaybackSpeeds[speedIndex_]; }
    UINT TimerPeriod() const { return timer_ ? timer_->Period() : 0; }
    HWND CanvasHandle() const { return layout_.Get(kPlayerCanvas); }
    ControlWindow& Control() { return *control_; }
    const FrameRenderer& Renderer() const { return renderer_; }
    FrameRenderer& Renderer() { return renderer_; }
    // True once the checkpoint pass has been through the whole recording.
    bool CheckpointsReady() const { return checkpointBuilder_.Finished(); }
    // True while a seek waits for its picture.
    bool Seeking() const { return pendingSeek_.has_value(); }
    // True from a load's start until its result has been taken (the window's thread only).
    bool Loading() const { return loading_; }
    // The frames known so far, and whether that count is final.
    std::int64_t FramesKnown() const { return source_ ? source_->Count() : 0; }
    bool CountFinal() const { return source_ && source_->Complete(); }

    static constexpr UINT_PTR kPlaybackTimerId = 1;
    // The timer only wakes the player: at this period (Windows makes it its 15.625 ms tick) a
    // frame period of 40 ms or more at 1x gets a wake-up of its own for every frame.
    static constexpr UINT kWakePeriodMs = 10;
    // While paused or stopped at a frame, the caption, the bar and the time follow the index
    // pass's count this often.
    static constexpr UINT kCountingPeriodMs = 250;
    // While playing, changes of at least 1 / kFastPaintShare of the picture are painted fast.
    static constexpr int kFastPaintShare = 4;
    // Posted by the loader's worker once the recording is open (or could not be opened).
    static constexpr UINT kRecordingLoadedMessage = WM_APP + 1;
    // Posted by a tick that learnt that the sound cannot be read, so the message box it opens
    // does not run inside the tick.
    static constexpr UINT kSoundProblemMessage = WM_APP + 2;

protected:
    bool OnCreate() override;
    void OnSize(int clientWidth, int clientHeight) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    double Now() const;
    void Load();
    void OnLoaded();
    void FitPictureTo(std::string_view settings);
    void StartPlaying();
    void RefreshCount();
    void ReportDamage();
    void ShowFailure(const std::wstring& text);
    void StartDecoding(std::int64_t first);
    // The sound of this tick: a late start, the sound's clock for the pacer, a problem to tell.
    void FollowSound(double nowMs);
    // Restarts the sound where playback stands (a speed change, a mute undone).
    void RestartSound(double nowMs);
    void UpdateTimer();
    void EndPlayback();
    bool ApplyNext(std::int64_t index, PixelRect& changed);
    void PaintPlayed(const PixelRect& changed);
    void SmoothRoughArea();
    void ShowProgress();
    // The strip, the seek bar and the time at frame `number` (from 1), as if it were shown.
    void ShowProgressAt(std::int64_t number);
    void WriteOverlay();
    void ShowViewMenu(POINT screen);
    std::int64_t FrameShown() const;
    void ShowSelection();
    void PlaceControlWindow();

    PlaybackState& state_;
    ProgressStrip& strip_;
    PlayerOptions options_;
    PlaybackLoader loader_;
    Layout layout_;
    FrameRenderer renderer_;
    std::unique_ptr<WindowTimer> timer_;
    std::unique_ptr<ControlWindow> control_;

    // The frames played: the file's frames through cursors (archiveSource_), or nothing yet.
    std::shared_ptr<const ArchiveFrameSource> archiveSource_;
    std::shared_ptr<const FrameSource> source_;
    // Checkpoints go to a scratch file in the temporary folder, removed when the player goes.
    std::shared_ptr<PictureCheckpoints> checkpoints_ =
        std::make_shared<PictureCheckpoints>(kCheckpointMemory, [] { return CreateScratchFile(); });
    FrameDecoder decoder_;
    CheckpointBuilder checkpointBuilder_;
    PlaybackPacer pacer_;
    PlayerSound sound_;
    std::wstring soundProblem_;  // waiting for kSoundProblemMessage
    std::atomic<bool> playing_{false};  // the checkpoint pass reads it
    int speedIndex_ = kNormalSpeedIndex;
    std::optional<std::int64_t> pendingSeek_;
    std::int64_t progressShown_ = -1;  // the frame number the bar and the time show
    std::int64_t shownSeekTarget_ = -1;
    bool loading_ = false;
    bool playOnLoad_ = false;                 // Play came while the recording was loading
    std::optional<std::int64_t> seekOnLoad_;  // so did a seek (a frame) or a step
    // A seek that came before any frame was counted: applied by the first tick that finds
    // frames, to the frame asked for or the last counted by then.
    std::optional<std::int64_t> keptSeek_;
    bool damageTold_ = false;                 // the damage of this file has been told once
    PixelRect roughArea_;                     // painted fast while playing, not yet filtered
    // The marks, with the recording they were made in: another file has none.
    std::optional<std::int64_t> markFirst_, markLast_;
    std::shared_ptr<const RecordingArchive> markedArchive_;
};

}  // namespace glimwell
