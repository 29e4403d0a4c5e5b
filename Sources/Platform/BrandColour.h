#pragma once

/// The brand colour as 8-bit sRGB channels, written once for every library that draws it: the
/// window's theme and the header bar of the PDF export. Plain numbers, so the layers below the
/// widgets read it without Qt Gui.
namespace BrandColour {

inline constexpr int kRed = 221;
inline constexpr int kGreen = 72;
inline constexpr int kBlue = 116;

} // namespace BrandColour
