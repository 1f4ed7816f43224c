// The band's artwork, decoded from the PNG stream built into the program.
#include "image/strip_image.h"

ToolkitImage* DecodeStripArtwork() { return DecodeImage(StripArtworkPng, StripArtworkPngSize); }
