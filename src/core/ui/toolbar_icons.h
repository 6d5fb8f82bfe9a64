// The toolbar's 16 x 16 pictures, drawn in code.
#pragma once

#include <QList>
#include <QPixmap>

namespace korvan {

inline constexpr int kToolbarImageCount = 7;
inline constexpr int kToolbarImageOpen = 0;
inline constexpr int kToolbarImageSave = 1;
inline constexpr int kToolbarImagePhone = 5;
inline constexpr int kToolbarImagePatchServer = 6;

// One picture by its index; the indexes no button uses (2 to 4) are transparent.
QPixmap DrawToolbarImage(int index);
QList<QPixmap> MakeToolbarImages();

}  // namespace korvan
