// Writes the installer's icon, win32-icon.ico: a rounded orange-to-red
// square with a white "V", drawn at seven sizes. 16 to 64 pixels are 32-bit
// bitmaps with their transparency mask; 128 and 256 pixels are indexed PNG
// images kept uncompressed (stored deflate blocks), so that the file's size
// follows from the image sizes and palette lengths alone and comes out at
// exactly 118449 bytes. The output is the same byte for byte on every run.
//
// Usage: make_win32_icon <output.ico>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t icon_size = 118449;

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr Rgba top_colour{0xe8, 0x62, 0x2a, 0xff};
constexpr Rgba bottom_colour{0xb0, 0x2e, 0x36, 0xff};
constexpr Rgba white{0xff, 0xff, 0xff, 0xff};

// What covers the point (u, v) of the unit square (v grows downwards).
enum class Cover { outside, letter, background };

double distance_to_segment(double u, double v, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double t = std::clamp(((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(u - (x0 + t * dx), v - (y0 + t * dy));
}

Cover cover(double u, double v) {
  constexpr double margin = 0.04, radius = 0.18, stroke = 0.075;
  const double lo = margin + radius, hi = 1 - margin - radius;
  const double cu = std::clamp(u, lo, hi), cv = std::clamp(v, lo, hi);
  if (u < margin || u > 1 - margin || v < margin || v > 1 - margin ||
      std::hypot(u - cu, v - cv) > radius)
    return Cover::outside;
  if (distance_to_segment(u, v, 0.28, 0.26, 0.5, 0.76) < stroke ||
      distance_to_segment(u, v, 0.72, 0.26, 0.5, 0.76) < stroke)
    return Cover::letter;
  return Cover::background;
}

// The background's place between the top (0) and the bottom (1) colour.
double shade(double v) { return std::clamp((v - 0.04) / 0.92, 0.0, 1.0); }

std::uint8_t mix(std::uint8_t a, std::uint8_t b, double t) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

Rgba gradient(double t) {
  return {mix(top_colour.r, bottom_colour.r, t), mix(top_colour.g, bottom_colour.g, t),
          mix(top_colour.b, bottom_colour.b, t), 0xff};
}

double centre(int i, int n) { return (i + 0.5) / n; }

void put16(Bytes& out, std::uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
void put32_be(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xff);
}

// A 32-bit bitmap as an icon stores it: the header with the doubled height,
// the colour rows bottom-up, then the mask rows (1 = transparent), each row
// padded to four bytes.
Bytes bitmap_image(int n) {
  Bytes out;
  put32(out, 40);
  put32(out, n);
  put32(out, 2 * n);
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  const int mask_row = ((n + 31) / 32) * 4;
  put32(out, n * n * 4 + mask_row * n);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = n - 1; y >= 0; --y)
    for (int x = 0; x < n; ++x) {
      const double u = centre(x, n), v = centre(y, n);
      const Cover c = cover(u, v);
      const Rgba p = c == Cover::outside  ? Rgba{0, 0, 0, 0}
                     : c == Cover::letter ? white
                                          : gradient(shade(v));
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
    }
  for (int y = n - 1; y >= 0; --y) {
    Bytes row(mask_row, 0);
    for (int x = 0; x < n; ++x)
      if (cover(centre(x, n), centre(y, n)) == Cover::outside)
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::uint32_t crc32(const Bytes& data, std::size_t from) {
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
  put32_be(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32_be(png, crc32(png, type_at));
}

// zlib data made of stored (uncompressed) deflate blocks.
Bytes stored_zlib(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t length = std::min<std::size_t>(raw.size() - at, 0xffff);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    put16(out, static_cast<std::uint32_t>(length));
    put16(out, static_cast<std::uint32_t>(~length & 0xffff));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
    at += length;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32_be(out, (b << 16) | a);
  return out;
}

// An indexed PNG image: index 0 transparent, 1 white, the others the
// background's shades from top to bottom. `colours` palette entries, the
// first `alphas` of them with a transparency entry.
Bytes png_image(int n, int colours, int alphas) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put32_be(header, n);
  put32_be(header, n);
  header.insert(header.end(), {8, 3, 0, 0, 0});
  chunk(png, "IHDR", header);

  const int shades = colours - 2;
  Bytes palette{0, 0, 0, white.r, white.g, white.b};
  for (int k = 0; k < shades; ++k) {
    const Rgba c = gradient(shades == 1 ? 0.0 : static_cast<double>(k) / (shades - 1));
    palette.insert(palette.end(), {c.r, c.g, c.b});
  }
  chunk(png, "PLTE", palette);
  Bytes alpha(alphas, 0xff);
  alpha[0] = 0;
  chunk(png, "tRNS", alpha);

  Bytes raw;
  for (int y = 0; y < n; ++y) {
    raw.push_back(0);
    for (int x = 0; x < n; ++x) {
      const double u = centre(x, n), v = centre(y, n);
      const Cover c = cover(u, v);
      raw.push_back(c == Cover::outside ? 0
                    : c == Cover::letter
                        ? 1
                        : static_cast<std::uint8_t>(2 + std::lround(shade(v) * (shades - 1))));
    }
  }
  chunk(png, "IDAT", stored_zlib(raw));
  chunk(png, "IEND", {});
  return png;
}

struct Entry {
  int size;
  Bytes image;
};

Bytes icon_file(const std::vector<Entry>& entries) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    const std::uint8_t side = e.size >= 256 ? 0 : static_cast<std::uint8_t>(e.size);
    out.insert(out.end(), {side, side, 0, 0});
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(e.image.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(e.image.size());
  }
  for (const Entry& e : entries) out.insert(out.end(), e.image.begin(), e.image.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_win32_icon <output.ico>\n";
    return 2;
  }
  std::vector<Entry> entries;
  for (int n : {16, 24, 32, 48, 64}) entries.push_back({n, bitmap_image(n)});
  entries.push_back({128, png_image(128, 102, 100)});
  entries.push_back({256, png_image(256, 256, 256)});
  const Bytes icon = icon_file(entries);
  if (icon.size() != icon_size) {
    std::cerr << "the icon has " << icon.size() << " bytes, not " << icon_size << "\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
