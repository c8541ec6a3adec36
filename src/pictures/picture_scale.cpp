#include "pictures/picture_scale.h"

#include "link/protocol.h"
#include "pictures/overlays.h"
#include "pictures/stored_picture.h"

std::optional<double> LiveMillimetresPerPixel(std::uint8_t zoomCode)
{
    const float length = RulerLength(zoomCode);
    if (length <= 0)
        return std::nullopt;
    return double(length) / RulerPixels;
}

std::optional<double> StoredMillimetresPerPixel(std::uint8_t zoomCode)
{
    const std::optional<double> live = LiveMillimetresPerPixel(zoomCode);
    if (!live)
        return std::nullopt;
    // The enlargement the working file really got: whole pixels, as the view was laid out.
    const int enlargedWidth = StoredPictureGeometry(zoomCode & 0x0F).width();
    return *live * PICTURE_WIDTH / enlargedWidth;
}
