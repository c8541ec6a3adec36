// Feeds arbitrary bytes to the JPEG decoder as the live path and the stored pictures use it:
// straight into a caller's rows in each pixel layout, reduced to fit 320 x 240, and whole.
// Besides the sanitizers' findings, it traps when a decoded size breaks the limits.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jpeg_codec.h"

namespace {

class TVectorTarget final : public TJpegTarget {
public:
    explicit TVectorTarget(int pixelBytes)
        : pixelBytes_(pixelBytes)
    {
    }
    JPEG_TARGET Allocate(int width, int height) override
    {
        if (width <= 0 || height <= 0 || width > JpegMaxSide || height > JpegMaxSide)
            __builtin_trap();
        // A little padding per row, as QImage's 32-bit alignment gives.
        const std::size_t stride = std::size_t(width) * pixelBytes_ + 4;
        pixels_.assign(stride * std::size_t(height), 0);
        return { pixels_.data(), stride };
    }

private:
    int pixelBytes_;
    std::vector<std::uint8_t> pixels_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> jpeg(data, size);
    for (TJpegPixelLayout layout :
        { TJpegPixelLayout::Rgb, TJpegPixelLayout::Bgra, TJpegPixelLayout::Argb }) {
        TVectorTarget target(JpegPixelBytes(layout));
        JPEG_DECODE_OPTIONS fit;
        fit.FitWidth = 320;
        fit.FitHeight = 240;
        (void)DecodeJpegInto(jpeg, fit, layout, target);
    }
    const JPEG_DECODE_RESULT whole = DecodeJpeg(jpeg);
    if (whole.Ok
        && whole.Picture.Pixels.size()
            != std::size_t(whole.Picture.Width) * std::size_t(whole.Picture.Height) * 3)
        __builtin_trap();
    return 0;
}
