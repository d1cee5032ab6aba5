// Capture ticks against the real screen under Wine, each job encoded as recording does: still
// screens, repainted windows, the mouse cursor, hidden or shown, and input desktops that cannot
// be grabbed. Wine reports a cursor handle only to the thread of the foreground window, so
// the cursor tests make their window the foreground one.
#include "record/screen_capturer_win.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "support/screen_fixture_win.h"

namespace glimwell {
namespace {

using namespace testing_support;

class CaptureFrameTest : public GdiplusTest {};

Picture Filled(int w, int h, std::uint32_t base) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.At(x, y) = base ^ static_cast<std::uint32_t>((x / 8 + y / 8) % 2 ? 0x202020 : 0);
    return p;
}

// The capturer with the mode its jobs are encoded in.
struct Capture {
    ScreenCapturer capturer;
    CompressionMode mode;
    explicit Capture(CompressionMode m, std::unique_ptr<DesktopAccess> desktops = SystemDesktopAccess())
        : capturer(std::move(desktops)), mode(m) {
        CaptureOptions options;
        options.mode = m;
        EXPECT_FALSE(capturer.Prepare(options));
    }
    // One tick's frame.
    Bytes Frame() { return EncodeJob(capturer.CaptureJob(), mode); }
};

// Captures frames until `quiet` empty ones come in a row; false if that never happens.
bool CaptureUntilQuiet(Capture& capture, std::vector<Bytes>& frames, int quiet = 16, int limit = 120) {
    int emptyInARow = 0;
    for (int i = 0; i < limit && emptyInARow < quiet; ++i) {
        frames.push_back(capture.Frame());
        emptyInARow = frames.back().empty() ? emptyInARow + 1 : 0;
    }
    return emptyInARow >= quiet;
}

Picture Rebuild(const std::vector<Bytes>& frames, int w, int h) {
    Picture picture(w, h);
    for (const Bytes& frame : frames) ApplyFrame(picture, frame);
    return picture;
}

RECT ToRect(const PixelRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Pixels of the reference picture, which must never hold the cursor.
Picture ReferencePicture(const ScreenCapturer& capturer) {
    const PixelView reference = capturer.ReferenceView();
    const int w = reference.width, h = reference.height;
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(reference.Row(y));
        for (int x = 0; x < w; ++x) p.At(x, y) = row[x] & 0xFFFFFF;
    }
    return p;
}

TEST_F(CaptureFrameTest, StillScreenIsQuietAndRepaintsRebuildTheScreen) {
    PictureWindow window(200, 150, Filled(320, 240, 0x3060A0));
    Capture capture(CompressionMode::Png);
    ScreenCapturer& capturer = capture.capturer;
    const int w = capturer.Width(), h = capturer.Height();
    std::vector<Bytes> frames;
    ASSERT_TRUE(CaptureUntilQuiet(capture, frames));
    EXPECT_FALSE(frames.front().empty());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(capture.Frame().empty());

    window.Show(Filled(320, 240, 0xC04010));
    const std::size_t before = frames.size();
    ASSERT_TRUE(CaptureUntilQuiet(capture, frames));
    EXPECT_FALSE(frames[before].empty());
    for (const DecodedRecord& r : ReadFrameRecords(frames[before])) EXPECT_EQ(r.x % 16, 0);

    const Picture screen = GrabScreenDirectly(w, h);
    Picture rebuilt = Rebuild(frames, w, h);
    // The player's picture differs from the screen only by the cursor where it was last sent.
    const PixelRect cursor = CursorRegion(capturer.LastCursorSquare(), w, h);
    for (int y = cursor.top; y < cursor.bottom; ++y)
        for (int x = cursor.left; x < cursor.right; ++x) rebuilt.At(x, y) = screen.At(x, y);
    EXPECT_EQ(CountDifferences(rebuilt, screen, {0, 0, w, h}), 0);
    EXPECT_EQ(CountDifferences(ReferencePicture(capturer), screen, {0, 0, w, h}), 0);

    // After a reset the next frame carries the whole screen at once, and then all is quiet again.
    capturer.ResetReference();
    const Bytes whole = capture.Frame();
    const auto records = ReadFrameRecords(whole);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].x, 0);
    EXPECT_EQ(records[0].y, 0);
    const auto image = DecodeImage(records[0].payload);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
    EXPECT_TRUE(capture.Frame().empty());
}

TEST_F(CaptureFrameTest, CursorIsErasedAndDrawnButNeverKeptInTheReference) {
    Capture capture(CompressionMode::Bitmap);
    ScreenCapturer& capturer = capture.capturer;
    const int w = capturer.Width(), h = capturer.Height();
    PictureWindow window(0, 0, Filled(w, h, 0x507090));
    SetForegroundWindow(window.Handle());
    SetCursorPos(400, 300);
    PumpMessages(200);
    std::vector<Bytes> frames;
    ASSERT_TRUE(CaptureUntilQuiet(capture, frames));
    const CursorSquare first = capturer.LastCursorSquare();

    // Only the pointer moves: the erase square at the old place, then the cursor at the new one.
    SetCursorPos(700, 520);
    PumpMessages(150);
    frames.push_back(capture.Frame());
    const CursorSquare second = capturer.LastCursorSquare();
    EXPECT_EQ(second.x - first.x, 300);
    EXPECT_EQ(second.y - first.y, 220);
    {
        const auto records = ReadFrameRecords(frames.back());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].x, first.x);
        EXPECT_EQ(records[0].y, first.y);
        EXPECT_EQ(records[1].x, second.x);
        EXPECT_EQ(records[1].y, second.y);
        for (const DecodedRecord& r : records) {
            const auto image = DecodeImage(r.payload);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, 32);
            EXPECT_EQ(image->height, 32);
        }
        // The cursor is in the record, not on the captured screen.
        const auto drawn = DecodeImage(records[1].payload);
        const Picture screen = GrabScreenDirectly(w, h);
        int cursorPixels = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) cursorPixels += drawn->At(x, y) != screen.At(second.x + x, second.y + y);
        EXPECT_GT(cursorPixels, 20);
    }

    // Only the shape changes: one record, the cursor square in the same place.
    ICONINFO arrow{};
    CURSORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetCursorInfo(&info) && info.hCursor) << "no cursor handle";
    ASSERT_TRUE(GetIconInfo(info.hCursor, &arrow));
    DeleteObject(arrow.hbmMask);
    if (arrow.hbmColor) DeleteObject(arrow.hbmColor);
    std::vector<std::uint8_t> andMask(128, 0x00), xorMask(128, 0xAA);
    HCURSOR block = CreateCursor(GetModuleHandleW(nullptr), static_cast<int>(arrow.xHotspot),
                                 static_cast<int>(arrow.yHotspot), 32, 32, andMask.data(), xorMask.data());
    ASSERT_NE(block, nullptr);
    SetCursor(block);
    frames.push_back(capture.Frame());
    {
        const auto records = ReadFrameRecords(frames.back());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].x, second.x);
        EXPECT_EQ(records[0].y, second.y);
    }
    EXPECT_TRUE(capture.Frame().empty());

    // A cursor larger than 32 x 32 (as drawn above 96 DPI) is sent whole, and the smaller square
    // it replaces is erased first.
    std::vector<std::uint8_t> bigAnd(6 * 48, 0x00), bigXor(6 * 48, 0xFF);
    HCURSOR big = CreateCursor(GetModuleHandleW(nullptr), static_cast<int>(arrow.xHotspot),
                               static_cast<int>(arrow.yHotspot), 48, 48, bigAnd.data(), bigXor.data());
    ASSERT_NE(big, nullptr);
    SetCursor(big);
    frames.push_back(capture.Frame());
    {
        const auto records = ReadFrameRecords(frames.back());
        ASSERT_EQ(records.size(), 2u);
        const auto erased = DecodeImage(records[0].payload);
        const auto drawn = DecodeImage(records[1].payload);
        ASSERT_TRUE(erased && drawn);
        EXPECT_EQ(erased->width, 32);
        EXPECT_EQ(drawn->width, 48);
        EXPECT_EQ(drawn->height, 48);
        EXPECT_EQ(drawn->At(47, 47), 0xFFFFFFu);  // the cursor's far corner is in the picture
    }
    SetCursor(block);
    frames.push_back(capture.Frame());
    EXPECT_EQ(ReadFrameRecords(frames.back()).size(), 2u);

    // Partly off the screen: the square is clamped to the screen's corner.
    SetCursorPos(w - 5, h - 5);
    PumpMessages(150);
    frames.push_back(capture.Frame());
    const CursorSquare corner = capturer.LastCursorSquare();
    {
        const auto records = ReadFrameRecords(frames.back());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].x, corner.x);
        const auto image = DecodeImage(records[1].payload);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, w - corner.x);
        EXPECT_EQ(image->height, h - corner.y);
        EXPECT_LT(image->width, 32);
    }

    // The rebuilt picture is the screen plus the cursor at its last place; the reference
    // picture is the screen without it.
    const Picture screen = GrabScreenDirectly(w, h);
    Picture rebuilt = Rebuild(frames, w, h);
    EXPECT_EQ(CountDifferences(ReferencePicture(capturer), screen, {0, 0, w, h}), 0);
    const PixelRect last = CursorRegion(corner, w, h);
    EXPECT_GT(CountDifferences(rebuilt, screen, ToRect(last)), 0);
    for (int y = last.top; y < last.bottom; ++y)
        for (int x = last.left; x < last.right; ++x) rebuilt.At(x, y) = screen.At(x, y);
    EXPECT_EQ(CountDifferences(rebuilt, screen, {0, 0, w, h}), 0);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    DestroyCursor(block);
    DestroyCursor(big);
}

// A program that hides the pointer (a film played full screen, a game, a presentation): the
// cursor is erased as when it moves away, nothing is drawn while it stays hidden, and it comes
// back when shown again.
TEST_F(CaptureFrameTest, AHiddenCursorLeavesNoPointerInTheFrames) {
    Capture capture(CompressionMode::Bitmap);
    ScreenCapturer& capturer = capture.capturer;
    const int w = capturer.Width(), h = capturer.Height();
    PictureWindow window(0, 0, Filled(w, h, 0x507090));
    SetForegroundWindow(window.Handle());
    SetCursorPos(400, 300);
    PumpMessages(200);
    std::vector<Bytes> frames;
    ASSERT_TRUE(CaptureUntilQuiet(capture, frames));
    const CursorSquare shown = capturer.LastCursorSquare();
    ASSERT_TRUE(shown.shown);

    ShowCursor(FALSE);
    frames.push_back(capture.Frame());
    {
        const auto records = ReadFrameRecords(frames.back());
        ASSERT_EQ(records.size(), 1u);  // the erase square only
        EXPECT_EQ(records[0].x, shown.x);
        EXPECT_EQ(records[0].y, shown.y);
    }
    EXPECT_FALSE(capturer.LastCursorSquare().shown);
    const Picture screen = GrabScreenDirectly(w, h);
    EXPECT_EQ(CountDifferences(Rebuild(frames, w, h), screen, {0, 0, w, h}), 0);
    // Moving while hidden sends nothing.
    SetCursorPos(700, 520);
    PumpMessages(150);
    EXPECT_TRUE(capture.Frame().empty());
    EXPECT_TRUE(capture.Frame().empty());

    ShowCursor(TRUE);
    frames.push_back(capture.Frame());
    const CursorSquare back = capturer.LastCursorSquare();
    EXPECT_TRUE(back.shown);
    const auto records = ReadFrameRecords(frames.back());
    ASSERT_EQ(records.size(), 1u);  // the cursor at its new place; nothing to erase
    EXPECT_EQ(records[0].x, back.x);
    EXPECT_EQ(records[0].y, back.y);
    EXPECT_GT(CountDifferences(Rebuild(frames, w, h), screen, ToRect(CursorRegion(back, w, h))), 20);
}

// The desktop calls with an input desktop that the test plays: the thread's own, one that cannot
// be opened (the secure desktop of a UAC prompt, the lock screen), or another desktop of the
// given name. Every desktop handed out is the thread's own desktop opened anew, so grabbing goes
// on working on the real screen; only its name is played. Counts what the grabber asks.
struct PlayedDesktops final : DesktopAccess {
    enum class Input { Own, Locked, Other };
    Input input = Input::Own;
    std::wstring otherName;
    bool movesAllowed = false;
    int opened = 0, moves = 0, screenDcs = 0;
    std::map<HDESK, std::wstring> names;  // every handle handed out, with its played name
    std::unique_ptr<DesktopAccess> system = SystemDesktopAccess();

    ScopedDesktop OpenInputDesktop() override {
        if (input == Input::Locked) return {};
        const std::wstring own = system->NameOf(system->ThreadDesktop());
        ScopedDesktop desktop(OpenDesktopW(own.c_str(), 0, FALSE, MAXIMUM_ALLOWED));
        if (desktop) {
            ++opened;
            names[desktop.Get()] = input == Input::Own ? own : otherName;
        }
        return desktop;
    }
    HDESK ThreadDesktop() override { return system->ThreadDesktop(); }
    std::wstring NameOf(HDESK desktop) override {
        const auto played = names.find(desktop);
        return played != names.end() ? played->second : system->NameOf(desktop);
    }
    bool MoveThreadTo(HDESK) override {
        ++moves;
        return movesAllowed;
    }
    ScopedGetDc ScreenDc() override {
        ++screenDcs;
        return system->ScreenDc();
    }
};

TEST_F(CaptureFrameTest, AnInputDesktopThatCannotBeGrabbedGivesEmptyFramesWithoutADeviceContextPerTick) {
    PictureWindow window(200, 150, Filled(320, 240, 0x3060A0));
    auto played = std::make_unique<PlayedDesktops>();
    PlayedDesktops& desktops = *played;
    Capture capture(CompressionMode::Png, std::move(played));
    const int w = capture.capturer.Width(), h = capture.capturer.Height();
    std::vector<Bytes> frames;
    ASSERT_TRUE(CaptureUntilQuiet(capture, frames));
    EXPECT_EQ(desktops.screenDcs, 1);

    // A UAC prompt or the lock screen: the screen changes beneath it, the recording keeps its
    // last picture and takes no device context.
    desktops.input = PlayedDesktops::Input::Locked;
    window.Show(Filled(320, 240, 0xC04010));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(capture.Frame().empty()) << i;
    EXPECT_EQ(desktops.screenDcs, 1);
    EXPECT_EQ(desktops.moves, 0);

    // The user's desktop returns: what changed meanwhile is recorded.
    desktops.input = PlayedDesktops::Input::Own;
    const std::size_t before = frames.size();
    ASSERT_TRUE(CaptureUntilQuiet(capture, frames));
    EXPECT_FALSE(frames[before].empty());
    const Picture screen = GrabScreenDirectly(w, h);
    Picture rebuilt = Rebuild(frames, w, h);
    const PixelRect cursor = CursorRegion(capture.capturer.LastCursorSquare(), w, h);
    for (int y = cursor.top; y < cursor.bottom; ++y)
        for (int x = cursor.left; x < cursor.right; ++x) rebuilt.At(x, y) = screen.At(x, y);
    EXPECT_EQ(CountDifferences(rebuilt, screen, {0, 0, w, h}), 0);
    EXPECT_EQ(desktops.screenDcs, 1);

    // A desktop the thread cannot move to (it has windows, as the program's thread always does):
    // tried once, then empty frames.
    desktops.input = PlayedDesktops::Input::Other;
    desktops.otherName = L"Played-A";
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(capture.Frame().empty()) << i;
    EXPECT_EQ(desktops.moves, 1);
    EXPECT_EQ(desktops.screenDcs, 1);

    // One it can move to: moved once, and that screen's device context taken once.
    desktops.otherName = L"Played-B";
    desktops.movesAllowed = true;
    for (int i = 0; i < 10; ++i) capture.Frame();
    EXPECT_EQ(desktops.moves, 2);
    EXPECT_EQ(desktops.screenDcs, 2);

    // Release moves the thread home, and every desktop handle is closed by then.
    capture.capturer.Release();
    EXPECT_EQ(desktops.moves, 3);
    EXPECT_GT(desktops.opened, 30);
    for (const auto& [handle, name] : desktops.names) {
        wchar_t buffer[64];
        EXPECT_FALSE(GetUserObjectInformationW(handle, UOI_NAME, buffer, sizeof buffer, nullptr)) << name;
    }
}

}  // namespace
}  // namespace glimwell
