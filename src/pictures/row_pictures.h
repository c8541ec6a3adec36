// SPDX-License-Identifier: GPL-3.0-or-later
// Which downloaded picture belongs to a row of the picture list. Row i shows catalogue entry i;
// PictureList is in catalogue order, but a picture that never came leaves a hole (an entry
// without bytes) or the list short, so a row is paired with the picture of its own number only.
#pragma once

#include <cstdint>
#include <optional>

#include "link/link_state.h"
#include "pictures/picture_list.h"

struct ROW_PICTURE {
    std::uint32_t CatalogueTag = 0; // the row's catalogue entry
    std::uint32_t PictureTag = 0; // the number the picture was stored under, as a tag
    PictureStream Stream; // never null, never empty
};

// The picture of catalogue entry row (link's catalogue): pictureList's entry at the same index
// when its number matches, else the first entry with that picture number. Nothing when the row
// is past the catalogue or its picture did not come.
std::optional<ROW_PICTURE> RowPicture(
    const TLinkState& link, const IMAGE_BUFFER& pictureList, int row);
