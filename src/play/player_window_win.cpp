// PlayerWindow: creation, loading, the playback tick with its catch-up, seeking, keys, the view
// menu and the window's own size and position rules.
#include "play/player_window_win.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include "format/playback_settings.h"
#include "ui/dpi_scale.h"
#include "ui/message_box_win.h"
#include "platform/text_codec.h"
#include "platform/wide_path.h"
#include "ui/program_texts.h"
#include "platform/win_handles.h"
#include "play/playback_time.h"
#include "sound/sound_output_win.h"

namespace glimwell {

namespace {

constexpr wchar_t kPlayerWindowClass[] = L"GlimwellPlayerWindow";
// The restored place of the window (it opens maximised).
constexpr int kPlayerX = 50, kPlayerY = 50, kPlayerWidth = 765, kPlayerHeight = 510;
// The largest recorded screen the player draws at its own size on any display: 3840 x 2160.
constexpr std::uint64_t kLargestRecordedScreen = std::uint64_t{3840} * 2160;
// The control window sits this far left of and above the work area's bottom-right corner.
constexpr int kControlFromRight = 400, kControlFromBottom = 150;
// Left and Right move this far.
constexpr std::int64_t kSkipMs = 5000;

enum ViewMenuId : UINT {
    kFitWindowId = 1,
    kActualSizeId = 2,
    kExportId = 3,
    kClearSelectionId = 4,
    kMuteMicrophoneId = 5,
    kMuteSystemSoundId = 6,
};

constexpr std::array kPlayerLayout = {
    ControlRow{.kind = ControlKind::Canvas, .name = kPlayerCanvas, .x = 0, .y = 0, .width = 752, .height = 472},
};

double PerformanceClockMs() {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool IsPlayerKey(WPARAM key) {
    switch (key) {
    case VK_SPACE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_UP:
    case VK_DOWN:
    case '1':
    case 'F':
    case 'I':
    case 'M':
    case 'O':
    case 'X':
        return true;
    default:
        return false;
    }
}

bool Within(HWND window, HWND target) { return window && target && (target == window || IsChild(window, target)); }

}  // namespace

std::wstring PlayerCaption(std::int32_t currentFrame, std::int32_t frameCount) {
    return L"播放窗口 当前帧:" + std::to_wstring(currentFrame) + L" 总帧数:" + std::to_wstring(frameCount) +
           L"   " + kProgramTag;
}

int PlaybackPercent(std::int32_t currentFrame, std::int32_t frameCount) {
    if (frameCount == 0) return 0;
    return static_cast<int>(static_cast<double>(currentFrame) / frameCount * 100.0);
}

std::unique_ptr<SoundPlayback> DeviceSound(std::shared_ptr<const RecordingArchive> archive) {
    return std::make_unique<SoundOutput>(
        [archive = std::move(archive)](std::wstring* problem) { return RecordingSound::Open(archive, problem); },
        std::make_shared<SystemRenderEndpoint>());
}

PlayerWindow::PlayerWindow(PlaybackState& state, ProgressStrip& strip, PlayerOptions options)
    : state_(state), strip_(strip), options_(std::move(options)) {}

PlayerWindow::~PlayerWindow() { Destroy(); }

bool PlayerWindow::Create() {
    const int dpi = SystemDpi();
    WindowOptions options;
    options.className = kPlayerWindowClass;
    options.caption = L"";  // no caption until the first frame is drawn
    options.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    options.x = ScaleForDpi(kPlayerX, dpi);
    options.y = ScaleForDpi(kPlayerY, dpi);
    options.width = ScaleForDpi(kPlayerWidth, dpi);
    options.height = ScaleForDpi(kPlayerHeight, dpi);
    options.background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!CreateWindowFrom(options)) return false;
    ShowWindow(Handle(), SW_SHOWMAXIMIZED);
    return true;
}

bool PlayerWindow::OnCreate() {
    if (!layout_.Build(Handle(), kPlayerLayout)) return false;
    timer_ = std::make_unique<WindowTimer>(Handle(), kPlaybackTimerId);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    renderer_.Attach(CanvasHandle(), screenWidth, screenHeight, true, Gdiplus::InterpolationModeHighQualityBilinear);
    renderer_.onContextMenu = [this](POINT screen) { ShowViewMenu(screen); };

    control_ = std::make_unique<ControlWindow>(state_, strip_);
    control_->onPlay = [this] { Play(); };
    control_->onPause = [this] { Pause(); };
    control_->onStop = [this] { Stop(); };
    control_->onSeek = [this](std::int64_t frame, bool final) { SeekTo(frame, final); };
    if (!control_->Create(Handle())) return true;  // the player still shows; nothing can start it
    control_->ShowSpeed(SpeedText(Speed()));
    PlaceControlWindow();
    ShowWindow(control_->Handle(), SW_SHOW);
    return true;
}

// Left of and above the work area's bottom-right corner, and wholly inside the work area at
// any DPI.
void PlayerWindow::PlaceControlWindow() {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT own{};
    GetWindowRect(control_->Handle(), &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    const int dpi = SystemDpi();
    const int x = std::clamp<int>(work.right - ScaleForDpi(kControlFromRight, dpi), work.left,
                                  std::max<int>(work.left, work.right - width));
    const int y = std::clamp<int>(work.bottom - ScaleForDpi(kControlFromBottom, dpi), work.top,
                                  std::max<int>(work.top, work.bottom - height));
    SetWindowPos(control_->Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

double PlayerWindow::Now() const { return options_.clock ? options_.clock() : PerformanceClockMs(); }

// Opens the recording on the loader's worker; OnLoaded goes on when it is open. The same file,
// unchanged, comes back at once with its archive and index (Play after Stop or after the end).
void PlayerWindow::Load() {
    decoder_.Stop();
    pendingSeek_.reset();
    loading_ = true;
    const HWND window = Handle();
    loader_.Load(WidePath(state_.recordingPath),
                 [window] { PostMessageW(window, kRecordingLoadedMessage, 0, 0); });
}

// The picture takes the size export gives the recording too (DrawingPictureSize): the recorded
// screen where the settings give it, otherwise the display's. A recorded screen larger than both
// the display and a 4K screen is held at the display's size, so that a crafted size cannot make
// the player take gigabytes.
void PlayerWindow::FitPictureTo(std::string_view settings) {
    const PictureSize display{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const std::uint64_t largest = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(display.width) * static_cast<std::uint64_t>(display.height), kLargestRecordedScreen);
    const PictureSize size = DrawingPictureSize(ReadRecordedScreen(settings), display, largest);
    if (size.width == renderer_.PictureWidth() && size.height == renderer_.PictureHeight()) return;
    const bool stretch = renderer_.Fit() == PictureFit::Window;
    renderer_.Detach();
    if (!renderer_.Attach(CanvasHandle(), size.width, size.height, stretch))
        renderer_.Attach(CanvasHandle(), display.width, display.height, stretch);
    InvalidateRect(CanvasHandle(), nullptr, TRUE);
}

void PlayerWindow::OnLoaded() {
    std::optional<LoadedRecording> loaded = loader_.TakeLoaded();
    if (!loaded) return;
    loading_ = false;
    const bool play = std::exchange(playOnLoad_, false);
    const std::optional<std::int64_t> seek = std::exchange(seekOnLoad_, std::nullopt);
    if (!loaded->archive) {
        state_.loaded = false;
        ShowFailure(LoadFailureText(loaded->path, loaded->status));
        return;
    }
    const PlaybackSettings settings =
        ReadPlaybackSettings(loaded->settings, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    state_.framePeriod = settings.framePeriod;
    state_.overlayX = settings.overlayX;
    state_.overlayY = settings.overlayY;
    state_.overlayText = GbkToWide(settings.overlayText);
    state_.currentFrame = 0;
    if (!archiveSource_ || archiveSource_->Archive() != loaded->archive) {
        // Another file: its checkpoints are taken anew. The same one keeps what was taken.
        if (archiveSource_) archiveSource_->CancelReads();
        checkpointBuilder_.Stop();
        decoder_.Stop();
        FitPictureTo(loaded->settings);
        archiveSource_ = std::make_shared<ArchiveFrameSource>(loaded->archive, loaded->index);
        source_ = archiveSource_;
        damageTold_ = false;
        sound_.Attach(options_.sound ? options_.sound(loaded->archive) : nullptr);
        checkpointBuilder_.Start(source_, checkpoints_, renderer_.PictureWidth(), renderer_.PictureHeight(),
                                 [] { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); },
                                 [this] { return !playing_ || decoder_.WellAhead(); }, loaded->frames);
    }
    state_.loaded = true;
    RefreshCount();
    // The decoder always starts; a seek asked for while loading then restarts it at its frame
    // (or waits in keptSeek_ for the first frames counted).
    StartDecoding(state_.currentFrame);
    if (seek) SeekTo(*seek);
    if (play) StartPlaying();
    UpdateTimer();
}

// Until the index pass ends, the caption's total, the seek bar, the time and the pacer cover
// the frames counted so far; playback does not end at the last of them but waits for more.
void PlayerWindow::RefreshCount() {
    if (!source_) return;
    const bool final = source_->Complete();  // before Count: then that count is final
    const std::int64_t count = source_->Count();
    state_.frameCount = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    pacer_.SetCount(count, final);
}

// A file whose frames end early (cut off, damaged, a wrong checksum): its frames play, then the
// reason is told once, from this thread at the end of playback. A file of no frame at all that
// ends so cannot be read: that is told the same way.
void PlayerWindow::ReportDamage() {
    if (!archiveSource_ || damageTold_) return;
    const FrameIndex& index = *archiveSource_->Index();
    if (!index.Finished() || !ProblemAfterFrames(index.Status().problem)) return;
    damageTold_ = true;
    const std::filesystem::path path = WidePath(state_.recordingPath);
    ShowFailure(index.FramesCounted() == 0 ? LoadFailureText(path, index.Status()) : DamageText(path, index.Status()));
}

void PlayerWindow::ShowFailure(const std::wstring& text) {
    if (options_.showFailure) options_.showFailure(text);
    else ShowMessage(text, kDefaultMessageTitle, MB_OK | MB_ICONERROR);
}

void PlayerWindow::StartDecoding(std::int64_t first) {
    if (source_) decoder_.Start(source_, first, renderer_.PictureWidth(), renderer_.PictureHeight());
}

void PlayerWindow::UpdateTimer() {
    // Paused or stopped at a frame while the recording is still counted, the count goes on
    // showing at a slower pace.
    const bool counting = state_.loaded && source_ && !source_->Complete();
    if (timer_)
        timer_->SetPeriod(playing_ || pendingSeek_ || keptSeek_ ? kWakePeriodMs : counting ? kCountingPeriodMs : 0);
}

void PlayerWindow::Play() {
    if (!state_.loaded || !source_) {
        playOnLoad_ = true;
        Load();
        return;
    }
    StartPlaying();
}

void PlayerWindow::StartPlaying() {
    // A recording without a period cannot be timed: it stays still, as it is.
    if (state_.framePeriod <= 0 || !source_) return;
    playing_ = true;
    const double now = Now();
    const std::int64_t next = state_.currentFrame;
    const double period = state_.framePeriod;
    // The sound resumes at the sample where it paused while that lies in the frame shown;
    // otherwise (a seek, a step, a stop since) at the start of the frame shown.
    const double shownFrom = static_cast<double>(std::max<std::int64_t>(next - 1, 0)) * period;
    double place = sound_.PausedAt();
    if (next == 0 || place < shownFrom || place >= shownFrom + period) place = shownFrom;
    // With the sound leading, each tick's Follow makes the next frame wait for the sound.
    sound_.Start(now, place, Speed());
    pacer_.Start(now, next, source_->Count(), state_.framePeriod, Speed());
    RefreshCount();
    UpdateTimer();
}

void PlayerWindow::Pause() {
    if (playing_) sound_.Pause(Now());
    playing_ = false;
    playOnLoad_ = false;
    SmoothRoughArea();
    UpdateTimer();
}

void PlayerWindow::Stop() {
    sound_.Pause(Now());
    playing_ = false;
    playOnLoad_ = false;
    seekOnLoad_.reset();
    keptSeek_.reset();
    pendingSeek_.reset();
    SmoothRoughArea();
    state_.currentFrame = 0;
    state_.loaded = false;
    decoder_.Stop();
    UpdateTimer();
}

bool PlayerWindow::ApplyNext(std::int64_t index, PixelRect& changed) {
    std::optional<DecodedFrame> frame = decoder_.Take(index);
    const auto deadline = std::chrono::steady_clock::now() + options_.decodeWait;
    while (!frame && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame = decoder_.Take(index);
    }
    if (!frame) return false;
    changed = Union(changed, renderer_.Apply(*frame));
    decoder_.Recycle(std::move(*frame));
    return true;
}

void PlayerWindow::Tick() {
    const std::int32_t countBefore = state_.frameCount;
    if (std::wstring problem = sound_.TakeProblem(); !problem.empty()) {
        soundProblem_ = L"录像“" + PathText(WidePath(state_.recordingPath)) + L"”的声音无法播放，画面照常播放：" + problem;
        PostMessageW(Handle(), kSoundProblemMessage, 0, 0);
    }
    RefreshCount();
    if (keptSeek_ && source_) {
        const bool complete = source_->Complete();  // before Count: then that count is final
        if (source_->Count() > 0) SeekTo(*std::exchange(keptSeek_, std::nullopt));
        else if (complete) keptSeek_.reset();  // a recording of no frame: nothing to show
        else return;
        UpdateTimer();
    }
    if (pendingSeek_) {
        PixelRect changed;
        if (!ApplyNext(*pendingSeek_, changed)) {
            // A seek that takes a while: the bar and the time are at the new place at once, the
            // old picture stays until the new one is ready.
            if (progressShown_ != *pendingSeek_ + 1) ShowProgressAt(*pendingSeek_ + 1);
            return;
        }
        const std::int64_t shown = *pendingSeek_;
        pendingSeek_.reset();
        renderer_.PaintPictureArea(Union(changed, std::exchange(roughArea_, {})));
        state_.currentFrame = static_cast<std::int32_t>(shown + 1);
        SetWindowTextW(Handle(), PlayerCaption(state_.currentFrame, state_.frameCount).c_str());
        if (playing_ && source_) {
            // The sound restarts at the sample of the frame now shown.
            const double now = Now();
            sound_.Start(now, static_cast<double>(shown) * state_.framePeriod, Speed());
            pacer_.Start(now + state_.framePeriod / Speed(), shown + 1, source_->Count(), state_.framePeriod, Speed());
        }
        ShowProgress();
        WriteOverlay();
        UpdateTimer();
        return;
    }
    if (!playing_ || !source_) {
        if (state_.loaded && state_.currentFrame > 0 && state_.frameCount != countBefore) {
            SetWindowTextW(Handle(), PlayerCaption(state_.currentFrame, state_.frameCount).c_str());
            ShowProgress();
        }
        UpdateTimer();
        return;
    }
    const double now = Now();
    FollowSound(now);
    PixelRect changed;
    const PlaybackPacer::Tick tick = pacer_.Advance(now, [&](std::int64_t index) { return ApplyNext(index, changed); });
    if (tick.applied > 0) {
        // Every frame due is in the picture; the screen shows the last of them.
        state_.currentFrame = static_cast<std::int32_t>(pacer_.NextFrame());
        PaintPlayed(changed);
        SetWindowTextW(Handle(), PlayerCaption(state_.currentFrame, state_.frameCount).c_str());
    }
    if (tick.ended) {
        EndPlayback();
        return;
    }
    if (tick.applied > 0) {
        ShowProgress();
        WriteOverlay();
    }
}

void PlayerWindow::FollowSound(double nowMs) {
    if (sound_.ReadyToJoin()) RestartSound(nowMs);
    if (sound_.Leads()) pacer_.Follow(nowMs, sound_.Position(nowMs));
}

// Where playback stands: the sound's place while it leads, otherwise the start of the frame
// shown, where the picture then waits for the sound.
void PlayerWindow::RestartSound(double nowMs) {
    const double place = sound_.Leads() ? sound_.Position(nowMs)
                                        : static_cast<double>(FrameShown()) * std::max(state_.framePeriod, 0);
    sound_.Start(nowMs, place, Speed());
}

// While playing, a change of a quarter of the picture or more is painted fast (nearest pixel):
// a filtered paint of the whole canvas can cost more than a frame period, and such changes are
// usually replaced a period later (scrolling, a video). What was painted so gets its filtered
// paint once the picture calms down (a tick of small changes), and at a pause, a stop or the end.
void PlayerWindow::PaintPlayed(const PixelRect& changed) {
    const std::int64_t area = static_cast<std::int64_t>(changed.Width()) * changed.Height();
    const std::int64_t whole = static_cast<std::int64_t>(renderer_.PictureWidth()) * renderer_.PictureHeight();
    if (renderer_.Fit() == PictureFit::Window && changed.HasPixels() && area * kFastPaintShare >= whole) {
        renderer_.PaintPictureArea(changed, PaintQuality::Fast);
        roughArea_ = Union(roughArea_, changed);
        return;
    }
    renderer_.PaintPictureArea(Union(changed, std::exchange(roughArea_, {})));
}

void PlayerWindow::SmoothRoughArea() {
    if (roughArea_.HasPixels()) renderer_.PaintPictureArea(std::exchange(roughArea_, {}));
}

// The tick after the last frame: the count passes the frames, so the strip shows 100 per cent.
void PlayerWindow::EndPlayback() {
    SmoothRoughArea();
    state_.currentFrame = static_cast<std::int32_t>(std::min<std::int64_t>(pacer_.NextFrame() + 1, INT32_MAX));
    sound_.Pause(Now());
    playing_ = false;
    UpdateTimer();
    if (!control_ || !control_->Exists()) {
        ReportDamage();
        Destroy();
        return;
    }
    state_.loaded = false;  // the next Play loads the recording again
    ShowProgress();
    WriteOverlay();
    ReportDamage();
}

void PlayerWindow::ShowProgress() { ShowProgressAt(state_.currentFrame); }

void PlayerWindow::ShowProgressAt(std::int64_t number) {
    progressShown_ = number;
    if (!control_ || !control_->Exists()) return;
    strip_.Draw(PlaybackPercent(static_cast<std::int32_t>(std::min<std::int64_t>(number, INT32_MAX)), state_.frameCount));
    const std::int64_t frames = source_ ? source_->Count() : 0;
    const std::int64_t shown = std::clamp<std::int64_t>(number - 1, 0, std::max<std::int64_t>(frames - 1, 0));
    control_->ShowPosition(shown, frames);
    const std::int64_t period = std::max(state_.framePeriod, 0);
    control_->ShowTime(PlaybackTimeText(std::max<std::int64_t>(number - 1, 0) * period, frames * period));
    ShowSelection();
}

void PlayerWindow::SeekTo(std::int64_t index, bool exact) {
    if (!source_) {
        seekOnLoad_ = index;
        if (!loading_) Load();
        return;
    }
    const bool complete = source_->Complete();  // before Count: then that count is final
    const std::int64_t count = source_->Count();
    if (count == 0) {
        // Nothing counted yet: the seek is kept until the first frames are, not dropped.
        if (!complete) keptSeek_ = index;
        UpdateTimer();
        return;
    }
    keptSeek_.reset();
    index = std::clamp<std::int64_t>(index, 0, count - 1);
    std::int64_t target = index;
    if (!exact) {
        // While the bar is dragged: the nearest checkpoint at or before, restored without replay.
        const std::int64_t nearest = checkpoints_->Nearest(index);
        if (nearest >= 0) target = nearest;
    }
    state_.loaded = true;
    // No old sound after a seek: it stops now and starts again with the frame sought.
    if (playing_) sound_.Pause(Now());
    const std::int32_t width = renderer_.PictureWidth(), height = renderer_.PictureHeight();
    decoder_.Start(source_, target + 1, width, height,
                   [source = source_, checkpoints = checkpoints_, target, width,
                    height](const std::function<bool()>& cancelled) -> std::optional<DecodedFrame> {
                       Bytes pixels(static_cast<std::size_t>(width) * height * kPictureBytesPerPixel);
                       const PictureView picture{pixels.data(), width, height,
                                                 static_cast<std::size_t>(width) * kPictureBytesPerPixel};
                       if (!ReplayTo(*source, checkpoints.get(), target, picture, cancelled)) return std::nullopt;
                       return WholePictureFrame(target, std::move(pixels), width, height);
                   });
    pendingSeek_ = target;
    UpdateTimer();
}

void PlayerWindow::StepFrame(int direction) {
    if (playing_) return;
    if (!source_ || source_->Count() == 0) {
        // Before any frame is known a step shows the first one once there is one.
        SeekTo(0);
        return;
    }
    if (direction > 0) {
        if (state_.currentFrame >= source_->Count()) return;
        if (!state_.loaded) {
            // After Stop the decoder rests: the next frame is rebuilt as a seek.
            SeekTo(state_.currentFrame);
            return;
        }
        // The worker decodes on from the frame shown, so the next one is already queued.
        if (!pendingSeek_) pendingSeek_ = state_.currentFrame;
        UpdateTimer();
    } else if (state_.currentFrame >= 2) {
        SeekTo(state_.currentFrame - 2);
    }
}

void PlayerWindow::ChangeSpeed(int steps) {
    const int index = std::clamp(speedIndex_ + steps, 0, kSpeedCount - 1);
    if (index == speedIndex_) return;
    speedIndex_ = index;
    if (playing_ && !pendingSeek_) {
        const double now = Now();
        if (sound_.Leads()) pacer_.Follow(now, sound_.Position(now));
        pacer_.SetSpeed(now, Speed());
        RestartSound(now);
    }
    if (control_ && control_->Exists()) control_->ShowSpeed(SpeedText(Speed()));
}

void PlayerWindow::SetFit(PictureFit fit) { renderer_.SetFit(fit); }

void PlayerWindow::ToggleMute() {
    sound_.SetMutedAll(!sound_.MutedAll());
    if (playing_ && !pendingSeek_) RestartSound(Now());
}

void PlayerWindow::SetTrackMuted(SoundSource source, bool muted) { sound_.SetTrackMuted(source, muted); }

bool PlayerWindow::TranslateKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP && msg.message != WM_CHAR) return false;
    if (!Exists() || !(Within(Handle(), msg.hwnd) || (control_ && Within(control_->Handle(), msg.hwnd))))
        return false;
    if (msg.message == WM_CHAR) return msg.wParam == L' ';  // a focused button must not click
    if (!IsPlayerKey(msg.wParam)) return false;
    if (msg.message == WM_KEYUP) return true;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const std::int64_t shown = std::max(state_.currentFrame - 1, 0);
    const std::int64_t skip = state_.framePeriod > 0 ? std::max<std::int64_t>(kSkipMs / state_.framePeriod, 1) : 1;
    switch (msg.wParam) {
    case VK_SPACE:
        if (playing_) Pause();
        else Play();
        break;
    case VK_LEFT:
        if (shift) StepFrame(-1);
        else SeekTo(shown - skip);
        break;
    case VK_RIGHT:
        if (shift) StepFrame(1);
        else SeekTo(shown + skip);
        break;
    case VK_HOME: SeekTo(0); break;
    case VK_END: SeekTo(INT64_MAX / 2); break;
    case VK_UP: ChangeSpeed(1); break;
    case VK_DOWN: ChangeSpeed(-1); break;
    case '1': SetFit(PictureFit::ActualSize); break;
    case 'F': SetFit(PictureFit::Window); break;
    case 'I': MarkFirst(); break;
    case 'M': ToggleMute(); break;
    case 'O': MarkLast(); break;
    case 'X': ClearSelection(); break;
    default: break;
    }
    return true;
}

void PlayerWindow::ShowViewMenu(POINT screen) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const bool fit = renderer_.Fit() == PictureFit::Window;
    AppendMenuW(menu, MF_STRING | (fit ? MF_CHECKED : 0), kFitWindowId, kFitWindowItem);
    AppendMenuW(menu, MF_STRING | (fit ? 0 : MF_CHECKED), kActualSizeId, kActualSizeItem);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (onExport ? 0 : MF_GRAYED), kExportId, kPlayerExportItem);
    AppendMenuW(menu, MF_STRING | (Selection() ? 0 : MF_GRAYED), kClearSelectionId, kClearSelectionItem);
    // A mute item for each track the recording has.
    const bool microphone = sound_.Has(SoundSource::Microphone), system = sound_.Has(SoundSource::System);
    if (microphone || system) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    if (microphone)
        AppendMenuW(menu, MF_STRING | (sound_.TrackMuted(SoundSource::Microphone) ? MF_CHECKED : 0), kMuteMicrophoneId,
                    kMuteMicrophoneItem);
    if (system)
        AppendMenuW(menu, MF_STRING | (sound_.TrackMuted(SoundSource::System) ? MF_CHECKED : 0), kMuteSystemSoundId,
                    kMuteSystemSoundItem);
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, Handle(), nullptr));
    DestroyMenu(menu);
    if (chosen == kFitWindowId) SetFit(PictureFit::Window);
    else if (chosen == kActualSizeId) SetFit(PictureFit::ActualSize);
    else if (chosen == kExportId && onExport) onExport();
    else if (chosen == kClearSelectionId) ClearSelection();
    else if (chosen == kMuteMicrophoneId) SetTrackMuted(SoundSource::Microphone, !sound_.TrackMuted(SoundSource::Microphone));
    else if (chosen == kMuteSystemSoundId) SetTrackMuted(SoundSource::System, !sound_.TrackMuted(SoundSource::System));
}

// The frame on the screen, or the one a seek on its way will show.
std::int64_t PlayerWindow::FrameShown() const {
    if (pendingSeek_) return *pendingSeek_;
    return std::max(state_.currentFrame - 1, 0);
}

void PlayerWindow::MarkFirst() {
    if (!archiveSource_ || FramesKnown() == 0) return;
    if (markedArchive_ != archiveSource_->Archive()) ClearSelection();
    markedArchive_ = archiveSource_->Archive();
    markFirst_ = FrameShown();
    if (markLast_ && *markLast_ < *markFirst_) markLast_.reset();
    ShowSelection();
}

void PlayerWindow::MarkLast() {
    if (!archiveSource_ || FramesKnown() == 0) return;
    if (markedArchive_ != archiveSource_->Archive()) ClearSelection();
    markedArchive_ = archiveSource_->Archive();
    markLast_ = FrameShown();
    if (markFirst_ && *markFirst_ > *markLast_) markFirst_.reset();
    ShowSelection();
}

void PlayerWindow::ClearSelection() {
    markFirst_.reset();
    markLast_.reset();
    markedArchive_.reset();
    ShowSelection();
}

std::optional<FrameSelection> PlayerWindow::Selection() const {
    if (!markFirst_ && !markLast_) return std::nullopt;
    if (!archiveSource_ || markedArchive_ != archiveSource_->Archive()) return std::nullopt;
    return FrameSelection{markFirst_.value_or(0), markLast_};
}

void PlayerWindow::ShowSelection() {
    if (!control_ || !control_->Exists()) return;
    const std::int64_t frames = FramesKnown();
    const std::optional<FrameSelection> selection = Selection();
    if (!selection) control_->ShowSelection(0, -1, frames);
    else control_->ShowSelection(selection->first, selection->last.value_or(frames - 1), frames);
}

// The overlay goes on the canvas's surface only, not into the renderer's picture, so a repaint
// removes it until the next tick. DrawText starts a new line at each line break.
void PlayerWindow::WriteOverlay() {
    HWND canvas = CanvasHandle();
    if (!canvas || state_.overlayText.empty()) return;
    ScopedGetDc dc(canvas);
    if (!dc) return;
    ScopedSelectObject font(dc.Get(), GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc.Get(), TRANSPARENT);
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    RECT place{state_.overlayX, state_.overlayY, state_.overlayX, state_.overlayY};
    DrawTextW(dc.Get(), state_.overlayText.c_str(), static_cast<int>(state_.overlayText.size()), &place,
              DT_LEFT | DT_TOP | DT_NOCLIP | DT_NOPREFIX);
}

void PlayerWindow::OnSize(int clientWidth, int clientHeight) {
    HWND canvas = CanvasHandle();
    if (!canvas) return;
    MoveWindow(canvas, 0, 0, clientWidth, clientHeight, TRUE);
    InvalidateRect(canvas, nullptr, FALSE);  // the renderer repaints from its picture
}

void PlayerWindow::OnTimer(UINT_PTR id) {
    if (id == kPlaybackTimerId) Tick();
}

void PlayerWindow::OnDestroy() {
    playing_ = false;
    pendingSeek_.reset();
    keptSeek_.reset();
    if (timer_) timer_->SetPeriod(0);
    // Reads that run end first, so that none of the waits below outlasts a long frame.
    if (archiveSource_) archiveSource_->CancelReads();
    decoder_.Stop();
    checkpointBuilder_.Stop();
    loader_.Close();  // a pass that still counts stops here
    sound_.Detach();
    renderer_.Detach();
}

bool PlayerWindow::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message == kRecordingLoadedMessage) {
        OnLoaded();
        result = 0;
        return true;
    }
    if (message == kSoundProblemMessage) {
        // Playback goes on under the message box: its loop still brings the timer's ticks.
        if (!soundProblem_.empty()) ShowFailure(std::exchange(soundProblem_, std::wstring()));
        result = 0;
        return true;
    }
    if (message != WM_WINDOWPOSCHANGED || !IsZoomed(Handle())) return false;
    // Maximised means the whole primary screen, not just the work area.
    const auto& pos = *reinterpret_cast<const WINDOWPOS*>(lParam);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (pos.x == 0 && pos.y == 0 && pos.cx == width && pos.cy == height) return false;
    // The move below sends its own size and move messages; this older position is done with.
    SetWindowPos(Handle(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

}  // namespace glimwell
