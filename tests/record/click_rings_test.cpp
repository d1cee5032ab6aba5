// Click rings as the recorder sends them, played into a player's picture tick by tick: each ring
// shows from its click for half a second, is erased by a later record, and the reference picture
// never holds it.
#include <gtest/gtest.h>

#include <cstring>

#include "record/click_rings.h"

namespace glimwell {
namespace {

constexpr std::int32_t kWidth = 120, kHeight = 80;

struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight * 4);
    BgrxRows Rows() { return {pixels.data(), kWidth * 4, kWidth, kHeight}; }
    std::uint8_t* At(std::int32_t x, std::int32_t y) { return pixels.data() + (y * kWidth + x) * 4; }
    int Luma(std::int32_t x, std::int32_t y) { return (At(x, y)[0] + 2 * At(x, y)[1] + At(x, y)[2]) / 4; }
    void CopyFrom(const Picture& from, const PixelRect& r) {
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            std::memcpy(At(r.left, y), from.pixels.data() + (y * kWidth + r.left) * 4, static_cast<std::size_t>(r.Width()) * 4);
    }
    bool operator==(const Picture&) const = default;
};

// White on the left half, black on the right: the left click lands on the edge between them.
Picture Screen() {
    Picture p;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth / 2; ++x) std::memset(p.At(x, y), 255, 4);
    return p;
}

// Whether the picture differs from the screen anywhere on the ring's square.
bool ShowsRingAt(Picture& shown, Picture& screen, std::int32_t x, std::int32_t y) {
    const PixelRect square = RingSquare(x, y, kWidth, kHeight);
    for (std::int32_t row = square.top; row < square.bottom; ++row)
        if (std::memcmp(shown.At(square.left, row), screen.At(square.left, row), static_cast<std::size_t>(square.Width()) * 4))
            return true;
    return false;
}

TEST(ClickRingsTest, RingsShowForHalfASecondAndLeaveNothingBehind) {
    Picture screen = Screen();
    const Picture reference = screen;  // the recorder's reference picture: the screen as sent
    Picture player = screen;           // in step with it before the clicks
    ClickRings rings;
    rings.Add({60, 40, ClickButton::Left, 0});
    rings.Add({20, 20, ClickButton::Right, 250});
    struct Tick {
        std::int64_t ms;
        bool wholeScreenChanged;
        std::size_t draw, erase;
        bool left, right;  // the player shows the ring
    };
    std::vector<PixelRect> last;
    for (const Tick& t : {Tick{0, false, 1, 0, true, false}, Tick{125, false, 1, 0, true, false},
                          Tick{250, false, 2, 0, true, true}, Tick{375, false, 2, 0, true, true},
                          // The left ring ends where a whole-screen change already repaints it.
                          Tick{500, true, 1, 0, false, true}, Tick{625, false, 1, 0, false, true},
                          Tick{750, false, 0, 1, false, false}, Tick{875, false, 0, 0, false, false}}) {
        SCOPED_TRACE(t.ms);
        const std::vector<PixelRect> changed =
            t.wholeScreenChanged ? std::vector<PixelRect>{{0, 0, kWidth, kHeight}} : std::vector<PixelRect>{};
        const std::vector<Ring> now = rings.At(t.ms);
        const RingPlan plan = PlanRings(last, now, changed, kWidth, kHeight);
        EXPECT_EQ(plan.draw.size(), t.draw);
        EXPECT_EQ(plan.erase.size(), t.erase);
        // The records in the order a tick sends them: changes, erases, then the rings drawn
        // over a copy of the reference picture.
        for (const PixelRect& r : changed) player.CopyFrom(reference, r);
        for (const PixelRect& r : plan.erase) player.CopyFrom(reference, r);
        Picture drawn = reference;
        for (const Ring& ring : now) DrawRing(drawn.Rows(), ring);
        for (const PixelRect& r : plan.draw) player.CopyFrom(drawn, r);
        last = plan.draw;
        EXPECT_EQ(ShowsRingAt(player, screen, 60, 40), t.left);
        EXPECT_EQ(ShowsRingAt(player, screen, 20, 20), t.right);
    }
    EXPECT_TRUE(player == screen) << "no ring pixel is left in the player's picture";
    EXPECT_TRUE(reference == screen);
}

// A fresh ring over white and over black: dark edges on white, bright colour on black, and the
// two buttons in different colours.
TEST(ClickRingsTest, RingsStayVisibleOnWhiteAndBlack) {
    Picture picture = Screen();
    DrawRing(picture.Rows(), RingAt({60, 40, ClickButton::Left, 0}, 0));
    int darkestOnWhite = 255, brightestOnBlack = 0;
    for (std::int32_t x = 60 - kRingReach; x <= 60 + kRingReach; ++x) {
        if (x < 58) darkestOnWhite = std::min(darkestOnWhite, picture.Luma(x, 40));
        if (x > 61) brightestOnBlack = std::max(brightestOnBlack, picture.Luma(x, 40));
    }
    EXPECT_LT(darkestOnWhite, 60);
    EXPECT_GT(brightestOnBlack, 100);

    Picture left, right;
    DrawRing(left.Rows(), RingAt({60, 40, ClickButton::Left, 0}, 0));
    DrawRing(right.Rows(), RingAt({60, 40, ClickButton::Right, 0}, 0));
    const std::uint8_t* a = left.At(60 + kRingStartRadius, 40);
    const std::uint8_t* b = right.At(60 + kRingStartRadius, 40);
    EXPECT_GT(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 200);

    // Shrinking and fading over its life; a ring near the corner is cut to the picture.
    EXPECT_LT(RingAt({0, 0, ClickButton::Left, 0}, 400).radius, RingAt({0, 0, ClickButton::Left, 0}, 0).radius);
    EXPECT_LT(RingAt({0, 0, ClickButton::Left, 0}, 400).opacity, 1.0);
    EXPECT_EQ(RingSquare(2, 3, kWidth, kHeight), (PixelRect{0, 0, 2 + kRingReach + 1, 3 + kRingReach + 1}));
    Picture corner;
    DrawRing(corner.Rows(), RingAt({2, 3, ClickButton::Right, 0}, 100));
}

}  // namespace
}  // namespace glimwell
