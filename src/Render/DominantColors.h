#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace vorlen {

// The colours of a picture's brighter and darker halves, for a two-colour gradient made from what is on screen.
// Thread: pure; any thread.
namespace DominantColors {

inline constexpr int kSide = 24;

// The first `count` (at most two) of: the bright half's colour, the dark half's colour, each the mean of its 288
// pixels of a 24 × 24 stretched copy of `image` (premultiplied, so transparency darkens), made 1.6 times as vivid
// and written "#RRGGBB". A picture that cannot be read gives "#222222", "#444444" whatever `count` is.
std::vector<QString> extract(const QImage& image, int count);

} // namespace DominantColors

} // namespace vorlen
