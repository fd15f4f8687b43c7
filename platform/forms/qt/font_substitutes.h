// The layouts name Windows font families. Where a family is missing, the
// nearest free one of the same width stands in, so the texts still fit the
// controls designed for them.
#pragma once

namespace forms {

// Register the stand-ins with Qt (once; later calls do nothing). Qt asks a
// family's stand-ins in order only when the family itself is not installed.
void InstallFontSubstitutes();

}  // namespace forms
