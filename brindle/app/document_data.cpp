#include "app/document_data.h"

namespace brindle {

DocumentData::DocumentData()
    : versionText(kCurrentVersionText), documentName(kDefaultDocumentName) {
    // Every imager record begins with its size in bytes. The read-only
    // version item's size word is left 0.
    ImagerRegion& r = imagerRegion;
    r.rawDataResult[0] = 4104;
    r.decodeResult1[0] = 4108;
    r.decodeResult2[0] = 4108;
    r.connectionConfig[0] = 24;
    r.serialPortConfig2[0] = 24;
    r.imageRecord[0] = 52;
    r.allItems[0] = 8236;
    for (const ConfigItemPlace& place : kAllItemsLayout) {
        if (place.item != 4)
            r.allItems[static_cast<std::size_t>(place.firstWord)] = place.sizeBytes;
    }
    r.allItems[kAllItemsTailFirstWord] = kAllItemsTailSizeBytes;
}

}  // namespace brindle
