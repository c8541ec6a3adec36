#include "pictures/row_pictures.h"

#include <mutex>

#include "link/protocol.h"
#include "link/shared_flags.h"

namespace {

bool HasBytes(const PictureStream& stream)
{
    return stream && !stream->empty();
}

} // namespace

std::optional<ROW_PICTURE> RowPicture(int row)
{
    if (row < 0)
        return std::nullopt;
    std::uint32_t catalogueTag = 0;
    {
        std::lock_guard guard(CatalogueLock);
        if (row >= int(CatalogueCount.load()) || std::size_t(row) >= CatalogueEntries.size())
            return std::nullopt;
        catalogueTag = CatalogueEntries[std::size_t(row)].Tag;
    }
    const std::uint32_t number = PictureNumber(catalogueTag);
    const auto paired = [&](int index) -> std::optional<ROW_PICTURE> {
        const std::uint32_t tag = std::uint32_t(PictureList.NumberAt(index));
        if (PictureNumber(tag) != number)
            return std::nullopt;
        PictureStream stream = PictureList.StreamAt(index);
        if (!HasBytes(stream))
            return std::nullopt;
        return ROW_PICTURE { catalogueTag, tag, std::move(stream) };
    };
    const int count = PictureList.GetCount();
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
