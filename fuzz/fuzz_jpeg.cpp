// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the JPEG decoder as the live path and the stored pictures use it:
// straight into a caller's rows in each pixel layout, reduced to fit 320 x 240, and whole.
// Besides the sanitizers' findings, it traps when a decoded size breaks the limits or a decode
// writes outside its rows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/jpeg_codec.h"

namespace {

// Rows with a few bytes of padding each, as QImage's 32-bit alignment gives, and a guard after the
// last. libjpeg is not instrumented, so AddressSanitizer cannot see its stores: a write into the
// padding or the guard is caught here instead.
class TGuardedTarget final : public TJpegTarget {
public:
    explicit TGuardedTarget(int pixelBytes)
        : pixelBytes_(pixelBytes)
    {
    }
    JPEG_TARGET Allocate(int width, int height) override
    {
        if (width <= 0 || height <= 0 || width > JpegMaxSide || height > JpegMaxSide)
            __builtin_trap();
        rowBytes_ = std::size_t(width) * pixelBytes_;
        stride_ = rowBytes_ + RowPadding;
        pixels_.assign(stride_ * std::size_t(height) + TailGuard, Guard);
        return { pixels_.data(), stride_ };
    }
    void CheckGuards() const
    {
        if (pixels_.empty())
            return;
        const std::size_t rows = (pixels_.size() - TailGuard) / stride_;
        for (std::size_t row = 0; row < rows; ++row)
            for (std::size_t i = rowBytes_; i < stride_; ++i)
                if (pixels_[row * stride_ + i] != Guard)
                    __builtin_trap();
        for (std::size_t i = pixels_.size() - TailGuard; i < pixels_.size(); ++i)
            if (pixels_[i] != Guard)
                __builtin_trap();
    }

private:
    static constexpr std::size_t RowPadding = 4;
    static constexpr std::size_t TailGuard = 64;
    static constexpr std::uint8_t Guard = 0xA5;
    int pixelBytes_;
    std::size_t rowBytes_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> jpeg(data, size);
    for (TJpegPixelLayout layout :
        { TJpegPixelLayout::Rgb, TJpegPixelLayout::Bgra, TJpegPixelLayout::Argb }) {
        TGuardedTarget target(JpegPixelBytes(layout));
        JPEG_DECODE_OPTIONS fit;
        fit.FitWidth = 320;
        fit.FitHeight = 240;
        (void)DecodeJpegInto(jpeg, fit, layout, target);
        target.CheckGuards();
    }
    const JPEG_DECODE_RESULT whole = DecodeJpeg(jpeg);
    if (whole.Ok
        && whole.Picture.Pixels.size()
            != std::size_t(whole.Picture.Width) * std::size_t(whole.Picture.Height) * 3)
        __builtin_trap();
    return 0;
}
