/*
 * Turns colour values into plain RGB: a system colour goes by its low byte through one shared,
 * replaceable resolver, at first the classic table, and other values are only masked.
 */
#include "editor/VekTypes.h"

TColor ClassicSystemColor(int index) {
  static const TColor table[] = {
      0xC8D0D4, 0x984E00, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF,
      0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0x000000,
      0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A,
      0xC8D0D4};
  if (index < 0 || index >= static_cast<int>(sizeof table / sizeof table[0])) return clBlack;
  return table[index];
}

namespace {

TSystemColorResolver& Resolver() {
  static TSystemColorResolver r = ClassicSystemColor;
  return r;
}

}  // namespace

TColor ColorToRGB(TColor c) {
  // clWindow, 0xFF000005, asks for index 5, which the classic table answers with 0xFFFFFF.
  if ((c & 0xFF000000) == clSystemColor) return Resolver()(static_cast<int>(c & 0xFF)) & 0xFFFFFF;
  return c & 0xFFFFFF;
}

void SetSystemColorResolver(TSystemColorResolver resolver) {
  // An empty function restores the classic table.
  Resolver() = resolver ? std::move(resolver) : TSystemColorResolver(ClassicSystemColor);
}
