// OpenH264's encoder behind a small owner: settings, one call per picture, the NAL units of
// every layer joined into one access unit.
#include "export/h264_encoder.h"

#include <algorithm>
#include <thread>

#include <wels/codec_api.h>

namespace glimwell {

namespace {

constexpr std::uint32_t kMaxFrameMacroblocks = 36864;
constexpr std::uint32_t kMaxSideMacroblocks = 543;  // 543 * 543 <= 8 * 36864
// Slices let OpenH264 encode a picture on several threads; four is plenty at 1080p.
constexpr int kMaxThreads = 4;

std::wstring Number(long long v) { return std::to_wstring(v); }

}  // namespace

std::wstring H264SizeRefusal(std::int32_t width, std::int32_t height) {
    const std::uint32_t mbWidth = (static_cast<std::uint32_t>(width) + 15) / 16;
    const std::uint32_t mbHeight = (static_cast<std::uint32_t>(height) + 15) / 16;
    if (width > 0 && height > 0 && mbWidth <= kMaxSideMacroblocks && mbHeight <= kMaxSideMacroblocks &&
        mbWidth * mbHeight <= kMaxFrameMacroblocks)
        return {};
    return L"画面 " + Number(width) + L"×" + Number(height) +
           L" 超出了 H.264 的上限（最多 36864 个 16×16 像素的宏块，每边不超过 8688 像素），无法导出为 MP4；"
           L"请导出为 WebM";
}

H264Encoder::H264Encoder() = default;

H264Encoder::~H264Encoder() {
    if (encoder_) {
        encoder_->Uninitialize();
        WelsDestroySVCEncoder(encoder_);
    }
}

bool H264Encoder::Open(std::int32_t width, std::int32_t height, std::int32_t periodMs, const VideoColour& colour) {
    width_ = width;
    height_ = height;
    if (WelsCreateSVCEncoder(&encoder_) != 0 || !encoder_) {
        encoder_ = nullptr;
        reason_ = L"H.264 编码器不可用";
        return false;
    }
    int quiet = WELS_LOG_QUIET;
    encoder_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);

    param_ = std::make_unique<SEncParamExt>();
    SEncParamExt& param = *param_;
    encoder_->GetDefaultParams(&param);
    // OpenH264's camera mode, not its screen-content mode: on recorded screens (text, windows,
    // a video area) it codes the same pictures 3 dB closer to the source at the same quantizer
    // and about the same file size, and faster (office minute: 44.6 against 41.6 dB).
    param.iUsageType = CAMERA_VIDEO_REAL_TIME;
    param.iPicWidth = width;
    param.iPicHeight = height;
    param.fMaxFrameRate = 1000.0f / static_cast<float>(periodMs);
    param.iRCMode = RC_OFF_MODE;  // every picture at the quantizer Encode is given
    param.iTargetBitrate = 0;
    param.bEnableFrameSkip = false;
    param.bEnableAdaptiveQuant = false;
    param.iEntropyCodingModeFlag = 1;
    param.uiIntraPeriod = 0;  // no IDR by count: unchanged pictures are not coded, so only time counts
    param.iTemporalLayerNum = 1;
    param.iSpatialLayerNum = 1;
    param.eSpsPpsIdStrategy = CONSTANT_ID;  // one SPS and PPS for the whole stream, as avcC holds them
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{kMaxThreads}));
    param.iMultipleThreadIdc = static_cast<unsigned short>(threads);
    SSpatialLayerConfig& layer = param.sSpatialLayers[0];
    layer.iVideoWidth = width;
    layer.iVideoHeight = height;
    layer.fFrameRate = param.fMaxFrameRate;
    layer.iSpatialBitrate = 0;
    layer.iDLayerQp = kH264FineQuantizer;
    layer.uiProfileIdc = PRO_MAIN;
    layer.sSliceArgument.uiSliceMode = threads > 1 ? SM_FIXEDSLCNUM_SLICE : SM_SINGLE_SLICE;
    layer.sSliceArgument.uiSliceNum = static_cast<unsigned>(threads);
    layer.bVideoSignalTypePresent = true;
    layer.uiVideoFormat = VF_UNDEF;
    layer.bFullRange = colour.fullRange;
    layer.bColorDescriptionPresent = true;
    layer.uiColorPrimaries = colour.primaries;
    layer.uiTransferCharacteristics = colour.transfer;
    layer.uiColorMatrix = colour.matrix;
    if (encoder_->InitializeExt(&param) != cmResultSuccess) {
        reason_ = L"H.264 编码器不接受这些设置（画面 " + Number(width) + L"×" + Number(height) + L"）";
        return false;
    }
    int format = videoFormatI420;
    encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    return true;
}

bool H264Encoder::Encode(const I420Picture& planes, std::int64_t timeMs, int quantizer, bool forceKey,
                         Bytes& accessUnit, bool& keyFrame, bool& skipped) {
    // A new quantizer is a new setting of the running encoder: no new IDR picture or parameter
    // sets, only the slices' quantizer changes.
    SSpatialLayerConfig& layer = param_->sSpatialLayers[0];
    if (layer.iDLayerQp != quantizer) {
        layer.iDLayerQp = quantizer;
        if (encoder_->SetOption(ENCODER_OPTION_SVC_ENCODE_PARAM_EXT, param_.get()) != cmResultSuccess) {
            reason_ = L"H.264 编码失败";
            return false;
        }
    }
    SSourcePicture picture{};
    picture.iColorFormat = videoFormatI420;
    picture.iPicWidth = width_;
    picture.iPicHeight = height_;
    picture.iStride[0] = planes.StrideY();
    picture.iStride[1] = planes.StrideUv();
    picture.iStride[2] = planes.StrideUv();
    // OpenH264 only reads the planes.
    picture.pData[0] = const_cast<std::uint8_t*>(planes.Y());
    picture.pData[1] = const_cast<std::uint8_t*>(planes.U());
    picture.pData[2] = const_cast<std::uint8_t*>(planes.V());
    picture.uiTimeStamp = timeMs;
    if (forceKey) encoder_->ForceIntraFrame(true);
    SFrameBSInfo info{};
    if (encoder_->EncodeFrame(&picture, &info) != cmResultSuccess) {
        reason_ = L"H.264 编码失败";
        return false;
    }
    accessUnit.clear();
    if (info.eFrameType == videoFrameTypeInvalid) {
        reason_ = L"H.264 编码失败";
        return false;
    }
    skipped = info.eFrameType == videoFrameTypeSkip;
    keyFrame = info.eFrameType == videoFrameTypeIDR;
    if (skipped) return true;
    for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo& layer = info.sLayerInfo[l];
        std::size_t bytes = 0;
        for (int n = 0; n < layer.iNalCount; ++n) bytes += static_cast<std::size_t>(layer.pNalLengthInByte[n]);
        accessUnit.insert(accessUnit.end(), layer.pBsBuf, layer.pBsBuf + bytes);
    }
    return true;
}

}  // namespace glimwell
