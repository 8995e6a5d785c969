#pragma once
// The style's standard icons (a tool bar's extension arrow, a message box's
// warning sign), read when first drawn rather than when a widget asks for
// them at its creation.

class QStyle;

namespace fennick {

// `base` (which it takes) as it is, but for when its standard icons are
// read: each is read from `base` when first drawn or asked about, once for
// all copies of the icon.
QStyle* deferringStandardIcons(QStyle* base);

// Makes the application's style defer its standard icons so. Call before the
// first widget exists.
void setUpDeferredStyleIcons();

}  // namespace fennick
