// The MP4 export's sound read back by ffmpeg: an AAC track of the pictures' length whose first
// sound comes exactly where it was fed (the edit list removes the encoder's priming), for one and
// two channels, and a feed that ends early or cannot start never costs the pictures. Needs
// ffmpeg on the test machine, so these run natively only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "export/aac_encoder.h"
#include "export/mp4_writer.h"
#include "../support/command_output.h"
#include "../support/zip_builder.h"
#include "mp4_boxes.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

// Silence until `onsetMs`, then a 1 kHz tone, for `lengthMs` (then the feed ends).
class ToneFeed final : public SoundFeed {
public:
    ToneFeed(int channels, double onsetMs, double lengthMs, std::wstring problem = {})
        : channels_(channels), onset_(static_cast<std::size_t>(onsetMs * 48)), length_(static_cast<std::size_t>(lengthMs * 48)),
          problem_(std::move(problem)) {}
    int Channels() const override { return channels_; }
    std::size_t Read(float* out, std::size_t frames) override {
        const std::size_t n = std::min(frames, length_ - at_);
        for (std::size_t i = 0; i < n; ++i, ++at_)
            for (int c = 0; c < channels_; ++c)
                out[i * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)] =
                    at_ < onset_ ? 0.0f : static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * 1000 * static_cast<double>(at_) / 48000));
        return n;
    }
    std::wstring Problem() const override { return problem_; }

private:
    int channels_;
    std::size_t onset_, length_, at_ = 0;
    std::wstring problem_;
};

#ifndef _WIN32
std::vector<std::int16_t> DecodeSound(const fs::path& file, int channels) {
    const std::string raw = test::CommandOutput("ffmpeg -v error -i '" + file.string() + "' -map 0:a -ac " + std::to_string(channels) +
                                                " -f s16le -ar 48000 -");
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// 50 pictures of 40 ms (two seconds) with the sound fed beside them. The picture changes in the
// first five only: the rest is one still stretch, so the video samples last unevenly while the
// sound must keep its own time.
std::wstring ExportWithSound(const fs::path& path, SoundFeed& feed) {
    OutputFile file;
    EXPECT_TRUE(file.Open(path));
    Mp4Writer writer(file, 40, 50, &feed);
    EXPECT_TRUE(writer.Begin(64, 48));
    PictureBuffer buffer(64, 48);
    const PictureView picture = buffer.View();
    for (int i = 0; i < 50; ++i) {
        if (i < 5) std::fill(picture.pixels, picture.pixels + picture.Bytes(), static_cast<std::uint8_t>(i * 10 + 10));
        EXPECT_TRUE(writer.AddPicture(picture, i < 5 ? PixelRect{0, 0, 64, 48} : PixelRect{}));
    }
    EXPECT_TRUE(writer.Finish()) << std::string(writer.Reason().begin(), writer.Reason().end());
    EXPECT_TRUE(file.Commit());
    return writer.SoundProblem();
}

class Mp4SoundTest : public ::testing::TestWithParam<int> {};

TEST_P(Mp4SoundTest, AacTrackOfThePicturesLengthStartsWhereItWasFed) {
    const int channels = GetParam();
    testing::TempFolder folder("mp4sound");
    const fs::path path = folder.Path() / "tone.mp4";
    ToneFeed feed(channels, 300, 3000);  // more sound than pictures: cut at their end
    EXPECT_TRUE(ExportWithSound(path, feed).empty());

    const std::string probe = test::CommandOutput("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,profile,sample_rate,channels,duration"
                                                  " -of default=nw=1:nk=1 '" + path.string() + "'");
    std::istringstream fields(probe);
    std::string codec, profile, rate, channelCount;
    double duration = 0;
    fields >> codec >> profile >> rate >> channelCount >> duration;
    EXPECT_EQ(codec, "aac");
    EXPECT_EQ(profile, "LC");
    EXPECT_EQ(rate, "48000");
    EXPECT_EQ(channelCount, std::to_string(channels));
    EXPECT_NEAR(duration, 2.0, 0.04) << "the pictures' length, within a picture";

    const auto samples = DecodeSound(path, channels);
    EXPECT_NEAR(static_cast<double>(samples.size()) / channels, 96000.0, 48 * 40.0);
    std::size_t onset = samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 3000) {
            onset = i / static_cast<std::size_t>(channels);
            break;
        }
    // AAC smears a sudden start over part of a 1024-sample window, never a whole one.
    EXPECT_NEAR(static_cast<double>(onset) / 48, 300.0, 5.0) << "ms";
}

INSTANTIATE_TEST_SUITE_P(Channels, Mp4SoundTest, ::testing::Values(1, 2));

TEST(Mp4SoundTest, SoundThatEndsEarlyIsPaddedWithSilenceAndSaysWhy) {
    testing::TempFolder folder("mp4sound");
    const fs::path path = folder.Path() / "short.mp4";
    ToneFeed feed(1, 0, 400, L"声音数据已损坏");
    EXPECT_EQ(ExportWithSound(path, feed), L"声音数据已损坏");
    const auto samples = DecodeSound(path, 1);
    EXPECT_NEAR(static_cast<double>(samples.size()), 96000.0, 48 * 40.0);
    double late = 0;
    for (std::size_t i = 48 * 500; i < samples.size(); ++i) late = std::max(late, std::abs(static_cast<double>(samples[i])));
    EXPECT_LT(late, 300) << "silence after the sound ended";
    // The five changes; the still picture coded once more, closer, when it has held for 250 ms
    // after the last of them (at 0.44 s), and again a second after that (at 1.44 s), which lets
    // the held sound out to the file.
    EXPECT_EQ(test::CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,duration -of default=nw=1:nk=1 '" +
                                  path.string() + "'"),
              "2.000000\n7\n");
}
#endif

TEST(AacEncoderTest, ConfigurationAndPrimingOfAacLcAt48kHz) {
    for (const int channels : {1, 2}) {
        AacEncoder encoder;
        ASSERT_TRUE(encoder.Open(channels)) << std::string(encoder.Reason().begin(), encoder.Reason().end());
        // AudioSpecificConfig: object type 2 (LC), rate index 3 (48000), channel configuration.
        // (FFmpeg adds an explicit "no SBR" extension after these two bytes.)
        const Bytes config = encoder.AudioSpecificConfig();
        ASSERT_GE(config.size(), 2u);
        EXPECT_EQ(Bytes(config.begin(), config.begin() + 2), (Bytes{0x11, static_cast<std::uint8_t>(channels == 1 ? 0x88 : 0x90)}));
        EXPECT_EQ(encoder.PrimingSamples(), 1024u);
        EXPECT_EQ(encoder.BitRate(), channels == 1 ? 96000u : 128000u);
        // Any amount in, whole packets out: 2000 samples and the flush give priming + 2000 samples.
        std::size_t packets = 0;
        const std::vector<float> silence(2000 * static_cast<std::size_t>(channels), 0.0f);
        const auto count = [&](ByteView p) {
            EXPECT_FALSE(p.empty());
            ++packets;
            return true;
        };
        ASSERT_TRUE(encoder.Encode(std::span<const float>(silence).first(700 * static_cast<std::size_t>(channels)), count));
        ASSERT_TRUE(encoder.Encode(std::span<const float>(silence).subspan(700 * static_cast<std::size_t>(channels)), count));
        ASSERT_TRUE(encoder.Finish(count));
        EXPECT_EQ(packets, 3u);
    }
}

}  // namespace
}  // namespace glimwell
