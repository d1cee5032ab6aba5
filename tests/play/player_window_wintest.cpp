// Player and control windows on real windows: placement and layering, the playback tick driven
// through the buttons' actions (pause, stop, the end of the frames with the control window
// open or closed, a recording without frames) and the caption and progress line it leaves;
// the keys and the seeks they make; what a recording that cannot be read, or whose frames end
// early, tells. The player reads recording files that the tests write; the tests give it a
// clock of their own and collect its messages.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/recording_file.h"
#include "platform/gdiplus_session_win.h"
#include "platform/wide_path.h"
#include "play/player_window_win.h"
#include "play/test_images.h"
#include "play/test_surface_win.h"
#include "support/long_run_recording.h"
#include "support/zip_builder.h"

namespace glimwell {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kFramesName = "\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp";

void Pump(int milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    } while (GetTickCount() < end);
}

std::wstring Caption(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// A frames entry of `count` frames, each one small red record.
Bytes FramesEntry(int count) {
    const Bytes pixel = {0, 0, 255, 0};
    Bytes entry;
    for (int i = 0; i < count; ++i) {
        const Bytes record = Record(4 * i, 0, MakeBmp(2, 2, pixel));
        entry.insert(entry.end(), record.begin(), record.end());
        entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    return entry;
}

class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages_.clear();
        player_ = std::make_unique<PlayerWindow>(
            state_, strip_,
            PlayerOptions{.clock = [this] { return now_; },
                          .decodeWait = std::chrono::milliseconds(5000),
                          .showFailure = [this](const std::wstring& text) { messages_.push_back(text); },
                          .sound = {}});
        ASSERT_TRUE(player_->Create());
        Pump(50);
    }

    // Writes the recording the player plays: `frames_` frames at `period_`, its frames entry
    // deflated, or cut at two thirds of its compressed bytes; or the frames entry given.
    void WriteRecording(bool cut = false, const Bytes* given = nullptr) {
        const Bytes entry = given ? *given : FramesEntry(frames_);
        TestZipEntry frames(kFramesName, entry);
        if (cut) {
            Bytes stored = RawDeflate(entry);
            stored.resize(stored.size() * 2 / 3);
            frames.storedBytes = std::move(stored);
        }
        path_ = temp_.Path() / ("rec" + std::to_string(++written_) + ".vx");
        WriteFile(path_, BuildZip({frames, {"Config", BuildRecordingConfig(period_, L"0", L"0", L"")}}));
        state_.recordingPath = path_.wstring();
        state_.loaded = false;
    }
    // Handles the loader's message (and no timer tick) until the recording is open and counted.
    void FinishLoading() {
        const DWORD end = GetTickCount() + 5000;
        while ((player_->Loading() || (state_.loaded && !player_->CountFinal())) && GetTickCount() < end) {
            MSG msg;
            while (PeekMessageW(&msg, player_->Handle(), PlayerWindow::kRecordingLoadedMessage,
                                PlayerWindow::kRecordingLoadedMessage, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(1);
        }
        EXPECT_FALSE(player_->Loading());
    }
    void Play() {
        if (state_.recordingPath.empty() || written_frames_ != frames_) {
            WriteRecording();
            written_frames_ = frames_;
        }
        player_->Play();
        FinishLoading();
    }

    // The colour of the progress line's left end on the pause button: red background, green
    // progress.
    COLORREF StripStart() {
        HWND pause = player_->Control().Controls().Get(kPauseButton);
        RECT rect{};
        GetWindowRect(pause, &rect);
        HDC dc = GetDC(pause);
        const COLORREF color = GetPixel(dc, 4, rect.bottom - rect.top - 8);
        ReleaseDC(pause, dc);
        return color;
    }

    GdiplusSession gdiplus_;
    PlaybackState state_;
    ProgressStrip strip_;
    std::unique_ptr<PlayerWindow> player_;
    // One tick at the clock's time, then the clock moves on by one period.
    void TickAndWait() {
        player_->Tick();
        now_ += period_;
    }
    COLORREF PictureAt(int x, int y) {
        GdiFlush();
        const PictureView picture = player_->Renderer().Picture();
        const std::uint8_t* p = picture.Row(y) + x * 4;
        return RGB(p[2], p[1], p[0]);
    }
    bool Key(WPARAM key, UINT message = WM_KEYDOWN, HWND target = nullptr) {
        MSG msg{};
        msg.hwnd = target ? target : player_->CanvasHandle();
        msg.message = message;
        msg.wParam = key;
        return player_->TranslateKey(msg);
    }

    double now_ = 1000;
    int frames_ = 3;
    int written_frames_ = -1;
    int written_ = 0;
    std::int32_t period_ = 20;
    TempFolder temp_{"player"};
    fs::path path_;
    std::vector<std::wstring> messages_;
};

TEST_F(PlayerWindowTest, OpensOverTheScreenWithTheLayeredControlWindow) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    RECT rect{};
    GetWindowRect(player_->Handle(), &rect);
    EXPECT_TRUE(IsZoomed(player_->Handle()));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, width);
    EXPECT_EQ(rect.bottom, height);
    RECT client{}, canvas{};
    GetClientRect(player_->Handle(), &client);
    GetClientRect(player_->CanvasHandle(), &canvas);
    EXPECT_EQ(canvas.right, client.right);
    EXPECT_EQ(canvas.bottom, client.bottom);
    EXPECT_EQ(Caption(player_->Handle()), L"");
    EXPECT_TRUE(player_->Renderer().Attached());

    HWND control = player_->Control().Handle();
    EXPECT_EQ(Caption(control), L"控制窗口");
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(GetWindow(control, GW_OWNER), player_->Handle());
    // The system adds the edge style of a captioned window itself.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(control, GWL_EXSTYLE)) & ~WS_EX_WINDOWEDGE,
              static_cast<DWORD>(WS_EX_LAYERED));
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(control, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 220);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    GetWindowRect(control, &rect);
    EXPECT_EQ(rect.left, width - 400);
    EXPECT_EQ(rect.top, height - 150);
    EXPECT_FALSE(state_.loaded);
}

TEST_F(PlayerWindowTest, TimerPlaysToTheEndAndLeavesCaptionAndFullStrip) {
    Play();
    EXPECT_EQ(player_->TimerPeriod(), PlayerWindow::kWakePeriodMs);
    EXPECT_TRUE(state_.loaded);
    for (int i = 0; i < 200 && player_->TimerPeriod() != 0; ++i) {
        Pump(10);
        now_ += 10;
    }
    EXPECT_EQ(player_->TimerPeriod(), 0u);
    EXPECT_EQ(Caption(player_->Handle()), L"播放窗口 当前帧:3 总帧数:3   Glimwellv1.1");
    EXPECT_EQ(state_.currentFrame, 4);
    EXPECT_FALSE(state_.loaded);
    EXPECT_EQ(StripStart(), RGB(0, 255, 0));
    EXPECT_EQ(PictureAt(8, 0), RGB(255, 0, 0));
    // Play after the end loads again and starts at frame 1.
    Play();
    player_->Tick();
    player_->Pause();
    EXPECT_EQ(Caption(player_->Handle()), L"播放窗口 当前帧:1 总帧数:3   Glimwellv1.1");
    EXPECT_TRUE(messages_.empty());
}

// Each action list runs Play, Pause, Stop or a tick (t: a tick, then the clock moves one
// period; the timer's own ticks are never dispatched); then the caption and the frame number
// are checked.
TEST_F(PlayerWindowTest, ButtonSequences) {
    const struct {
        const char* actions;  // P play, A pause, S stop, t tick
        int current;
        bool loaded;
    } cases[] = {
        {"PttA" "PtA", 3, true},      // pause then play continues with the next frame
        {"PtAt" "PtA", 2, true},      // a tick while paused shows nothing
        {"PttA" "SPtA", 1, true},     // stop then play loads again and starts at frame 1
        {"PtAS", 0, false},           // stop rewinds and clears loaded
    };
    bool first = true;
    for (const auto& c : cases) {
        if (!std::exchange(first, false)) SetUp();  // a fresh player for each sequence
        for (const char* a = c.actions; *a; ++a) {
            if (*a == 'P') Play();
            if (*a == 'A') player_->Pause();
            if (*a == 'S') player_->Stop();
            if (*a == 't') TickAndWait();
        }
        SCOPED_TRACE(c.actions);
        EXPECT_EQ(player_->TimerPeriod(), 0u);
        EXPECT_EQ(state_.loaded, c.loaded);
        EXPECT_EQ(state_.currentFrame, c.current);
        if (c.current > 0) {
            EXPECT_EQ(Caption(player_->Handle()), PlayerCaption(c.current, 3));
        }
    }
}

TEST_F(PlayerWindowTest, NoFramesWithAPeriodStopAtTheFirstTick) {
    frames_ = 0;
    Play();
    EXPECT_EQ(player_->TimerPeriod(), PlayerWindow::kWakePeriodMs);
    player_->Tick();
    EXPECT_EQ(player_->TimerPeriod(), 0u);
    EXPECT_EQ(Caption(player_->Handle()), L"");
    EXPECT_EQ(StripStart(), RGB(255, 0, 0));
    EXPECT_TRUE(player_->Exists());
    EXPECT_TRUE(messages_.empty());  // an empty recording is no failure
}

TEST_F(PlayerWindowTest, EndWithTheControlWindowClosedClosesThePlayer) {
    Play();
    player_->Control().Destroy();
    for (int i = 0; i < 3; ++i) TickAndWait();
    EXPECT_TRUE(player_->Exists());
    EXPECT_EQ(Caption(player_->Handle()), L"播放窗口 当前帧:3 总帧数:3   Glimwellv1.1");
    player_->Tick();
    EXPECT_FALSE(player_->Exists());
}

// A late tick applies every frame due and shows the last: nothing is skipped in the picture.
TEST_F(PlayerWindowTest, LateTickCatchesUp) {
    frames_ = 10;
    Play();
    now_ += 5 * period_;
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, 6);
    for (int x = 0; x < 24; x += 4) EXPECT_EQ(PictureAt(x, 1), RGB(255, 0, 0)) << x;
    EXPECT_EQ(PictureAt(24, 1), RGB(0, 0, 0));
    player_->Pause();
}

// Keys reach the player whichever of its windows has them; seeks show their frame in the
// caption and put exactly that frame's picture in place.
TEST_F(PlayerWindowTest, KeysPlaySeekStepAndChangeSpeed) {
    HWND playButton = player_->Control().Controls().Get(kPlayButton);
    WriteRecording();
    EXPECT_TRUE(Key(VK_SPACE, WM_KEYDOWN, playButton));
    EXPECT_TRUE(player_->Loading());  // the file opens on the loader's worker
    FinishLoading();
    EXPECT_TRUE(player_->Playing());
    EXPECT_TRUE(Key(VK_SPACE, WM_KEYUP, playButton));
    EXPECT_TRUE(Key(L' ', WM_CHAR, playButton));
    EXPECT_TRUE(Key(VK_SPACE));
    EXPECT_FALSE(player_->Playing());
    EXPECT_FALSE(Key('Q'));

    EXPECT_TRUE(Key(VK_END, WM_KEYDOWN, player_->Control().Controls().Get(kSeekBar)));
    player_->Tick();
    EXPECT_FALSE(player_->Seeking());
    EXPECT_EQ(Caption(player_->Handle()), PlayerCaption(3, 3));
    EXPECT_EQ(PictureAt(8, 0), RGB(255, 0, 0));

    EXPECT_TRUE(Key(VK_HOME));
    player_->Tick();
    EXPECT_EQ(Caption(player_->Handle()), PlayerCaption(1, 3));
    EXPECT_EQ(PictureAt(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PictureAt(4, 0), RGB(0, 0, 0));  // the seek rebuilt frame 1's picture

    player_->StepFrame(1);
    player_->Tick();
    EXPECT_EQ(Caption(player_->Handle()), PlayerCaption(2, 3));
    EXPECT_EQ(PictureAt(4, 0), RGB(255, 0, 0));
    player_->StepFrame(-1);
    player_->Tick();
    EXPECT_EQ(Caption(player_->Handle()), PlayerCaption(1, 3));
    EXPECT_EQ(PictureAt(4, 0), RGB(0, 0, 0));

    wchar_t speed[16] = {};
    HWND speedText = player_->Control().Controls().Get(kSpeedText);
    EXPECT_TRUE(Key(VK_UP));
    EXPECT_TRUE(Key(VK_UP));
    EXPECT_TRUE(Key(VK_UP));  // 4x is the fastest
    EXPECT_EQ(player_->Speed(), 4.0);
    GetWindowTextW(speedText, speed, 16);
    EXPECT_STREQ(speed, L"4x");
    for (int i = 0; i < 5; ++i) Key(VK_DOWN);
    EXPECT_EQ(player_->Speed(), 0.25);

    EXPECT_TRUE(Key('1'));
    EXPECT_EQ(player_->Renderer().Fit(), PictureFit::ActualSize);
    EXPECT_TRUE(Key('F'));
    EXPECT_EQ(player_->Renderer().Fit(), PictureFit::Window);
}

// A press on the seek bar beside the thumb seeks to the place pressed at once, not a page
// towards it.
TEST_F(PlayerWindowTest, APressBesideTheSeekBarsThumbSeeksThere) {
    Play();
    player_->Pause();
    ControlWindow& control = player_->Control();
    std::vector<std::pair<std::int64_t, bool>> seeks;
    control.onSeek = [&](std::int64_t step, bool final) { seeks.emplace_back(step, final); };
    control.ShowPosition(0, 1001);
    HWND bar = control.Controls().Get(kSeekBar);
    RECT channel{};
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const int x = channel.left + (channel.right - channel.left) * 3 / 4, y = (channel.top + channel.bottom) / 2;
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_NEAR(static_cast<double>(seeks[0].first), 750, 40);
    EXPECT_TRUE(seeks[0].second);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), seeks[0].first);
}

// A recording that cannot be read says so with its path and reason, and nothing plays. One
// whose frames entry is cut off plays its complete frames and then, once, says why the rest is
// missing; Play after the end does not say it again.
TEST_F(PlayerWindowTest, FailuresAreTold) {
    state_.recordingPath = (temp_.Path() / "missing.vx").wstring();
    player_->Play();
    FinishLoading();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(L"missing.vx"), std::wstring::npos);
    EXPECT_FALSE(player_->Playing());
    EXPECT_FALSE(state_.loaded);

    messages_.clear();
    frames_ = 400;
    WriteRecording(true);
    written_frames_ = frames_;
    player_->Play();
    FinishLoading();
    ASSERT_TRUE(player_->CountFinal());
    const std::int64_t complete = player_->FramesKnown();
    EXPECT_GT(complete, 0);
    EXPECT_LT(complete, 400);
    for (int i = 0; i < 1000 && player_->Playing(); ++i) {
        EXPECT_TRUE(messages_.empty()) << "told before the frames were played";
        TickAndWait();
    }
    EXPECT_EQ(state_.currentFrame, complete + 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(path_.filename().wstring()), std::wstring::npos);
    EXPECT_NE(messages_[0].find(L"已损坏"), std::wstring::npos);

    player_->Play();
    FinishLoading();
    for (int i = 0; i < 1000 && player_->Playing(); ++i) TickAndWait();
    EXPECT_EQ(messages_.size(), 1u);
}

// While playing, a whole-screen change is painted fast (nearest pixel); Pause gives the canvas
// its filtered paint, the same as a repaint from the kept picture.
TEST_F(PlayerWindowTest, LargeChangesArePaintedFastWhilePlayingAndFilteredAtPause) {
    const int width = player_->Renderer().PictureWidth(), height = player_->Renderer().PictureHeight();
    const Bytes screen = Record(0, 0, MakeBmp(width, height));
    const Bytes entry = Concat({screen, kDelimiter, Record(0, 0, MakeBmp(2, 2)), kDelimiter});
    WriteRecording(false, &entry);
    written_frames_ = frames_;
    player_->Play();
    FinishLoading();
    RECT client{};
    GetClientRect(player_->CanvasHandle(), &client);
    ASSERT_NE(client.bottom, height);  // the canvas is scaled
    const auto canvas = [&] {
        auto shot = std::make_unique<Surface>(client.right, client.bottom);
        shot->CopyFrom(player_->CanvasHandle());
        return shot;
    };
    const auto differing = [&](const Surface& a, const Surface& b) {
        int count = 0;
        for (int y = 0; y < client.bottom; y += 3)
            for (int x = 0; x < client.right; x += 3) count += a.At(x, y) != b.At(x, y);
        return count;
    };
    TickAndWait();
    ASSERT_EQ(state_.currentFrame, 1);
    const auto fast = canvas();
    player_->Pause();
    const auto paused = canvas();
    player_->Renderer().PaintPictureArea({0, 0, width, height});
    const auto filtered = canvas();
    EXPECT_GT(differing(*fast, *filtered), 1000);
    EXPECT_EQ(differing(*paused, *filtered), 0);
}

// A seek asked for before the recording's frames are counted is kept and applied as soon as
// there are frames; the decoder always starts. The first frame is 150 MiB of zeros, so the
// index pass counts nothing for a while after the file is open. The same for a step after Stop.
TEST_F(PlayerWindowTest, ASeekBeforeTheCountIsKnownIsKeptAndThePictureFollows) {
    constexpr int kFrames = 40;  // after the long first one
    const Bytes longFirst = [] {
        Bytes entry(FrameDelimiter.begin(), FrameDelimiter.end());
        const Bytes rest = FramesEntry(kFrames);
        entry.insert(entry.end(), rest.begin(), rest.end());
        return entry;
    }();
    const Bytes settings = BuildRecordingConfig(period_, L"0", L"0", L"");
    const struct {
        const char* name;
        std::function<void(PlayerWindow&)> beforePlay;
        bool play;
    } cases[] = {
        {"End, then Play", [](PlayerWindow& p) { p.SeekTo(INT64_MAX / 2); }, true},
        {"Home, then Play", [](PlayerWindow& p) { p.SeekTo(0); }, true},
        {"a step, then Play", [](PlayerWindow& p) { p.StepFrame(1); }, true},
        {"End alone", [](PlayerWindow& p) { p.SeekTo(INT64_MAX / 2); }, false},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::exchange(first, false)) SetUp();
        path_ = temp_.Path() / ("long-first" + std::to_string(++written_) + ".vx");
        WriteLongRunRecording(path_, {{}, std::uint64_t{150} << 20, longFirst, std::string(settings.begin(), settings.end())});
        state_.recordingPath = path_.wstring();
        state_.loaded = false;
        c.beforePlay(*player_);
        if (c.play) player_->Play();
        // Real time for the index pass; the player's clock moves one period per pass here.
        const DWORD end = GetTickCount() + 30000;
        while (GetTickCount() < end && (player_->Loading() || !player_->CountFinal() || player_->Seeking() ||
                                        player_->Playing() || state_.currentFrame == 0)) {
            Pump(10);
            now_ += period_;
        }
        EXPECT_FALSE(player_->Seeking());
        EXPECT_TRUE(player_->CountFinal());
        if (c.play) {
            EXPECT_EQ(Caption(player_->Handle()), PlayerCaption(kFrames + 1, kFrames + 1));
            EXPECT_EQ(PictureAt(4 * (kFrames - 1), 0), RGB(255, 0, 0));
        } else {
            // The frame shown is the last one counted when the first count came.
            EXPECT_GE(state_.currentFrame, 1);
            EXPECT_EQ(PictureAt(4 * (state_.currentFrame - 2), 0), RGB(255, 0, 0));
            EXPECT_EQ(player_->TimerPeriod(), 0u);
        }
    }
    // After Stop a step forward shows the next frame (the first) and leaves no timer running.
    player_->Stop();
    player_->StepFrame(1);
    for (int i = 0; i < 500 && player_->Seeking(); ++i) Pump(10);
    EXPECT_FALSE(player_->Seeking());
    EXPECT_EQ(state_.currentFrame, 1);
    EXPECT_EQ(player_->TimerPeriod(), 0u);
    EXPECT_TRUE(messages_.empty());
}

// A frame that runs on for 2 GiB without a delimiter between ordinary frames: playback goes on
// past it (read once, by the index pass), and closing the player while the pass is inside the
// run answers at once.
TEST_F(PlayerWindowTest, AFrameOfGigabytesNeitherStopsPlaybackNorHoldsUpClosing) {
    constexpr int kBefore = 20, kAfter = 5;
    const Bytes settings = BuildRecordingConfig(period_, L"0", L"0", L"");
    Bytes after(FrameDelimiter.begin(), FrameDelimiter.end());
    const Bytes rest = FramesEntry(kAfter);
    after.insert(after.end(), rest.begin(), rest.end());
    path_ = temp_.Path() / "long-run.vx";
    WriteLongRunRecording(path_, {FramesEntry(kBefore), std::uint64_t{2} << 30, after,
                                  std::string(settings.begin(), settings.end())});
    state_.recordingPath = path_.wstring();
    state_.loaded = false;

    // Closing while the pass is inside the run.
    player_->Play();
    const DWORD soon = GetTickCount() + 10000;
    while (GetTickCount() < soon && player_->FramesKnown() < 16) Pump(10);
    ASSERT_GE(player_->FramesKnown(), 16);
    Pump(300);
    EXPECT_FALSE(player_->CountFinal());
    // Under Wine on an X server without a window manager, taking a top-level window off the
    // screen waits about 2 s whatever the window holds (a player of a small file too): the
    // windows go off the screen first, and what is timed is the player's own closing.
    ShowWindow(player_->Control().Handle(), SW_HIDE);
    ShowWindow(player_->Handle(), SW_HIDE);
    const DWORD before = GetTickCount();
    player_->Destroy();
    const DWORD closing = GetTickCount() - before;
    EXPECT_LT(closing, 500u);
    std::printf("closing inside a 2 GiB frame took %lu ms\n", static_cast<unsigned long>(closing));

    // Playing through it.
    SetUp();
    state_.recordingPath = path_.wstring();
    state_.loaded = false;
    player_->Play();
    const DWORD end = GetTickCount() + 120000;
    while (GetTickCount() < end && (player_->Loading() || !player_->CountFinal() || player_->Playing())) {
        Pump(10);
        now_ += period_;
    }
    const int total = kBefore + 1 + kAfter;
    EXPECT_EQ(Caption(player_->Handle()), PlayerCaption(total, total));
    EXPECT_EQ(PictureAt(4 * (kAfter - 1), 0), RGB(255, 0, 0));
    ASSERT_EQ(messages_.size(), 1u);  // the oversized frame is told at the end
}

// A sound output on the test's clock: what the player asked of it, and how far it has played.
struct ScriptedSound {
    std::vector<std::pair<char, std::int64_t>> calls;  // 'S' start at a sample, 'P' pause
    SoundPlayback::Progress progress;
    std::wstring problem;
};

class ScriptedOutput final : public SoundPlayback {
public:
    explicit ScriptedOutput(std::shared_ptr<ScriptedSound> script) : script_(std::move(script)) {}
    std::uint64_t Start(std::int64_t sample, double) override {
        script_->calls.emplace_back('S', sample);
        script_->progress = {script_->progress.start + 1, 0, false};
        return script_->progress.start;
    }
    void Pause() override { script_->calls.emplace_back('P', 0); }
    Progress Played() const override { return script_->progress; }
    std::optional<bool> Audible() const override { return true; }
    bool Has(SoundSource) const override { return true; }
    void SetIncluded(SoundSource, bool) override {}
    std::wstring Problem() const override { return script_->problem; }

private:
    std::shared_ptr<ScriptedSound> script_;
};

// While the sound plays, the frame shown is the one its position has reached: the first frame
// waits for the sound to be heard, a seek stops the sound and starts it at its frame's sample,
// Play after Pause resumes at the sample reached, M silences it (the picture goes on by the
// clock) and brings it back; a sound that cannot be read is told once while the picture plays.
TEST_F(PlayerWindowTest, ThePictureFollowsTheSoundThroughSeekPauseAndMute) {
    auto script = std::make_shared<ScriptedSound>();
    player_.reset();
    player_ = std::make_unique<PlayerWindow>(
        state_, strip_,
        PlayerOptions{.clock = [this] { return now_; },
                      .decodeWait = std::chrono::milliseconds(5000),
                      .showFailure = [this](const std::wstring& text) { messages_.push_back(text); },
                      .sound = [script](auto) { return std::make_unique<ScriptedOutput>(script); }});
    ASSERT_TRUE(player_->Create());
    frames_ = 50;
    Play();
    ASSERT_FALSE(script->calls.empty());
    EXPECT_EQ(script->calls.back(), std::make_pair('S', std::int64_t{0}));
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, 1);
    now_ += 100;
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, 1);  // not heard yet
    script->progress.playedMs = 100;
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, 6);  // 100 ms heard: frame 5 (from 0) is due

    player_->SeekTo(30);
    EXPECT_EQ(script->calls.back().first, 'P');  // the old sound stops at once
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, 31);
    EXPECT_EQ(script->calls.back(), std::make_pair('S', std::int64_t{30 * 20 * 48}));
    now_ += 100;
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, 31);
    script->progress.playedMs = 50;
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, 33);

    player_->Pause();
    EXPECT_EQ(script->calls.back().first, 'P');
    now_ += 1000;
    player_->Play();
    EXPECT_EQ(script->calls.back(), std::make_pair('S', std::int64_t{650 * 48}));

    EXPECT_TRUE(Key('M'));
    EXPECT_EQ(script->calls.back().first, 'P');
    player_->Tick();
    const std::int32_t muted = state_.currentFrame;
    now_ += 100;
    player_->Tick();
    EXPECT_EQ(state_.currentFrame, muted + 5);  // 100 ms of the wall clock
    EXPECT_TRUE(Key('M'));
    EXPECT_EQ(script->calls.back(), std::make_pair('S', std::int64_t{(muted + 4) * 20 * 48}));

    script->problem = L"声音数据不完整（文件被截断）";
    player_->Tick();
    Pump(50);
    player_->Tick();
    Pump(50);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(L"文件被截断"), std::wstring::npos);
    EXPECT_NE(messages_[0].find(path_.filename().wstring()), std::wstring::npos);
    EXPECT_TRUE(player_->Playing());
    player_->Pause();
}

TEST(PlayerTextTest, CaptionAndPercent) {
    EXPECT_EQ(PlayerCaption(12, 345), L"播放窗口 当前帧:12 总帧数:345   Glimwellv1.1");
    const struct {
        int current, count, percent;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {4, 3, 133}};
    for (const auto& c : cases) EXPECT_EQ(PlaybackPercent(c.current, c.count), c.percent) << c.current << "/" << c.count;
}

}  // namespace
}  // namespace glimwell
