// Draws the window icon once, at compile time.
#include "shell/icon.h"

namespace mq::shell {
namespace {

// Computes the icon's pixels from two shape tests, a rounded square and the bars on it, and stores
// them in a constant that window_icon() returns by reference. Each point is clamped to the nearest
// corner-circle centre and its distance compared with the radius: (2, 2) gives 25 + 25 = 50 > 49
// and is outside, (2, 3) gives 41 and is inside.
constexpr bool inside_rounded_square(int x, int y) {
  constexpr int radius = 7;
  const int cx = x < radius ? radius : (x > icon_side - 1 - radius ? icon_side - 1 - radius : x);
  const int cy = y < radius ? radius : (y > icon_side - 1 - radius ? icon_side - 1 - radius : y);
  const int dx = x - cx;
  const int dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

// Three vertical bars of rising height: parallel threads of work.
constexpr bool on_bar(int x, int y) {
  struct Bar {
    int left, top;
  };
  // Bars are 4 wide with gaps of 2 and end before row 26, so their heights are 12, 16 and 20.
  constexpr Bar bars[] = {{8, 14}, {14, 10}, {20, 6}};
  for (const auto& bar : bars) {
    if (x >= bar.left && x < bar.left + 4 && y >= bar.top && y < 26) return true;
  }
  return false;
}

constexpr IconPixels draw() {
  IconPixels pixels{};
  for (int y = 0; y < icon_side; ++y) {
    for (int x = 0; x < icon_side; ++x) {
      // Four bytes per pixel, red, green, blue, alpha; skipped pixels keep their initial zeros.
      const int at = (y * icon_side + x) * 4;
      if (!inside_rounded_square(x, y)) continue;  // transparent corner
      const bool white = on_bar(x, y);
      pixels[at + 0] = white ? 0xff : 0x18;
      pixels[at + 1] = white ? 0xff : 0x68;
      pixels[at + 2] = white ? 0xff : 0xdb;
      pixels[at + 3] = 0xff;
    }
  }
  return pixels;
}

constexpr IconPixels pixels = draw();

}  // namespace

const IconPixels& window_icon() { return pixels; }

}  // namespace mq::shell
