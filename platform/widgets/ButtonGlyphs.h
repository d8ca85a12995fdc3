// The pictures of the picture buttons, drawn by code: 24 x 24 pixels on a
// transparent background.
#pragma once

#include <QImage>
#include <QPixmap>

namespace trosk {

constexpr int GlyphSize = 24;

// A yellow open folder.
QImage OpenFolderGlyphImage();
QPixmap OpenFolderGlyph();
// A blue disc with a white question mark.
QImage AboutGlyphImage();
QPixmap AboutGlyph();
// A ringed planet, its ring tilted across the disc.
QImage PlanetGlyphImage();
QPixmap PlanetGlyph();

}  // namespace trosk
