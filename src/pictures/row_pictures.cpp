// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/row_pictures.h"

#include <mutex>

#include "link/protocol.h"

namespace {

// A null stream and an empty one both count as no picture, which is why a returned ROW_PICTURE's
// Stream is never either.
bool HasBytes(const PictureStream& stream)
{
    return stream && !stream->empty();
}

} // namespace

std::optional<ROW_PICTURE> RowPicture(
    const TLinkState& link, const IMAGE_BUFFER& pictureList, int row)
{
    if (row < 0)
        return std::nullopt;
    std::uint32_t catalogueTag = 0;
    {
        std::lock_guard guard(link.CatalogueLock);
        // The count and the entries' size are both checked, under the same lock as the tag read,
        // so a row past either of them gives nothing.
        if (row >= int(link.CatalogueCount.load())
            || std::size_t(row) >= link.CatalogueEntries.size())
            return std::nullopt;
        catalogueTag = link.CatalogueEntries[std::size_t(row)].Tag;
    }
    const std::uint32_t number = PictureNumber(catalogueTag);
    // Only picture numbers are compared, so a stored tag that differs from the catalogue tag in
    // its other bits still pairs.
    const auto paired = [&](int index) -> std::optional<ROW_PICTURE> {
        const std::uint32_t tag = std::uint32_t(pictureList.NumberAt(index));
        if (PictureNumber(tag) != number)
            return std::nullopt;
        PictureStream stream = pictureList.StreamAt(index);
        if (!HasBytes(stream))
            return std::nullopt;
        return ROW_PICTURE { catalogueTag, tag, std::move(stream) };
    };
    const int count = pictureList.GetCount();
    // The entry at the row's own index is tried first, as the list is in catalogue order; only
    // when it lacks the number or the bytes are the others scanned.
    if (row < count) {
        if (auto picture = paired(row))
            return picture;
    }
    for (int index = 0; index < count; ++index) {
        if (index == row)
            continue;
        if (auto picture = paired(index))
            return picture;
    }
    return std::nullopt;
}
