/*
 * Draws the demo's backgrounds, figures and faces in memory and hands them out as RGBA pictures.
 * DrawPictures calls one function per kind of picture; each makes its own Canvas, paints on it
 * from back to front and converts it with ToPicture. Outlines are distance functions that
 * Canvas::Fill samples at pixel centres and turns into edge coverage, and small helpers pair each
 * outline with the box to be sampled. The order of paint calls matters, as later ones cover
 * earlier ones. The only random numbers come from a fixed seed, and no state is shared between
 * pictures.
 */
#include "tools/narrio-make-demo/pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace demo {
namespace {

// Channels run from 0 to 1. Colours passed to the drawing calls have straight alpha, while the
// canvas keeps premultiplied values in the same type, so the two must not be mixed.
struct Colour {
  float r, g, b, a = 1.0f;
};

Colour Mix(Colour x, Colour y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// The colour channels are given from 0 to 255 but alpha from 0 to 1.
Colour Rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

struct Point {
  float x, y;
};

// Signed distance in pixels: negative inside.
using Shape = std::function<float(float x, float y)>;

// A canvas starts fully transparent, and figures and faces stay so wherever nothing is painted.
// Coordinates are in pixels with y growing downward, and painting outside the canvas is clipped.
class Canvas {
 public:
  Canvas(int width, int height)
      : _width(width), _height(height), _pixels(static_cast<size_t>(width * height), Colour{0.0f, 0.0f, 0.0f, 0.0f}) {}

  int Width() const { return _width; }
  int Height() const { return _height; }

  // Rows from `top` to `bottom` fade from one colour to the other.
  void VerticalGradient(int top, int bottom, Colour from, Colour to) {
    for (int y = std::max(top, 0); y < std::min(bottom, _height); ++y) {
      // Dividing by one less than the height gives the last row the end colour exactly: rows 0 to
      // 429 divide by 429. A band of one row would divide by zero, so it takes the start colour.
      // Counting from the unclipped top keeps the fade in place when rows are cut off.
      const float t = bottom > top + 1 ? static_cast<float>(y - top) / static_cast<float>(bottom - top - 1) : 0.0f;
      const Colour c = Mix(from, to, t);
      for (int x = 0; x < _width; ++x) Blend(x, y, c, 1.0f);
    }
  }

  // Paints `shape` with an anti-aliased edge inside the box [x0, x1) × [y0, y1).
  void Fill(const Shape& shape, Colour colour, float x0, float y0, float x1, float y1) {
    // The extra pixel on each side leaves room for the soft edge. Pixels beyond it are never
    // sampled, so a box that is too small cuts the shape off.
    const int left = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    const int top = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int right = std::min(_width, static_cast<int>(std::ceil(x1)) + 1);
    const int bottom = std::min(_height, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const float d = shape(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        // The edge is one pixel wide: a distance of -0.5 or less is full coverage, 0 is half, 0.2
        // is 0.3, and 0.5 or more paints nothing.
        const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (coverage > 0.0f) Blend(x, y, colour, coverage);
      }
    }
  }

  // A disc whose alpha falls off from its centre, for glows.
  void SoftDisc(float cx, float cy, float radius, Colour colour) {
    const int left = std::max(0, static_cast<int>(cx - radius));
    const int top = std::max(0, static_cast<int>(cy - radius));
    const int right = std::min(_width, static_cast<int>(cx + radius) + 1);
    const int bottom = std::min(_height, static_cast<int>(cy + radius) + 1);
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) / radius;
        // The square makes the glow fall quickly: halfway out a quarter of the colour's alpha is
        // left, and at the radius none.
        if (d < 1.0f) Blend(x, y, colour, (1.0f - d) * (1.0f - d));
      }
    }
  }

  Picture ToPicture() const {
    Picture picture{_width, _height, std::vector<uint8_t>(_pixels.size() * 4)};
    for (size_t i = 0; i < _pixels.size(); ++i) {
      const Colour& c = _pixels[i];
      const float a = c.a;
      // Stored premultiplied; straight alpha on the way out.
      const float inverse = a > 0.0f ? 1.0f / a : 0.0f;
      // Half-transparent white is stored as 0.5 in all four channels and comes out as 255, 255,
      // 255, 128. A pixel with no alpha uses 0 as its factor, which avoids the division and gives
      // 0 throughout.
      picture.rgba[i * 4 + 0] = Byte(c.r * inverse);
      picture.rgba[i * 4 + 1] = Byte(c.g * inverse);
      picture.rgba[i * 4 + 2] = Byte(c.b * inverse);
      picture.rgba[i * 4 + 3] = Byte(a);
    }
    return picture;
  }

 private:
  // The clamp catches values that rounding has pushed slightly past 1 when the alpha is divided
  // out.
  static uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

  // Lays a straight colour over the premultiplied pixel. Opaque white at coverage 0.25 over opaque
  // black gives 0.25 in each colour channel and leaves alpha at 1. Nothing is range checked here:
  // callers must clip x and y first.
  void Blend(int x, int y, Colour c, float coverage) {
    Colour& d = _pixels[static_cast<size_t>(y * _width + x)];
    const float a = c.a * coverage;
    d.r = c.r * a + d.r * (1.0f - a);
    d.g = c.g * a + d.g * (1.0f - a);
    d.b = c.b * a + d.b * (1.0f - a);
    d.a = a + d.a * (1.0f - a);
  }

  int _width;
  int _height;
  std::vector<Colour> _pixels;  // premultiplied
};

Shape Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
  return [=](float x, float y) {
    const float nx = (x - cx) / rx;
    const float ny = (y - cy) / ry;
    // This is exact on the outline but only an estimate beside it. With radii 70 and 82, a point
    // one pixel beyond the end of the longer axis measures about 0.85, so the edge there is
    // slightly softer. Neither radius may be 0.
    return (std::sqrt(nx * nx + ny * ny) - 1.0f) * std::min(rx, ry);
  };
}

float SegmentDistance(Point a, Point b, float x, float y) {
  const float vx = b.x - a.x;
  const float vy = b.y - a.y;
  const float length2 = vx * vx + vy * vy;
  // Clamping to the segment gives strokes their round ends: from (0, 0) to (10, 0), the point (13,
  // 4) is measured from the end and is 5 away. When both ends coincide, t is 0 and the result is
  // the distance to that point.
  const float t = length2 > 0.0f ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / length2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(x - (a.x + vx * t), y - (a.y + vy * t));
}

// A stroke of width `w` with round ends.
Shape Line(Point a, Point b, float w) {
  return [=](float x, float y) { return SegmentDistance(a, b, x, y) - w * 0.5f; };
}

// A stroke along the circle (cx, cy, r) from angle `from` to `to` (radians, y down).
Shape Arc(float cx, float cy, float r, float from, float to, float w) {
  return [=](float x, float y) {
    float best = 1e9f;
    constexpr int Steps = 24;
    // The curve is replaced by 24 straight pieces. For the smiling mouth, radius 22 over 0.6 pi,
    // they stray from the true arc by about 0.02 pixels, too little to see.
    for (int i = 0; i < Steps; ++i) {
      const float t0 = from + (to - from) * static_cast<float>(i) / Steps;
      const float t1 = from + (to - from) * static_cast<float>(i + 1) / Steps;
      best = std::min(best, SegmentDistance({cx + r * std::cos(t0), cy + r * std::sin(t0)},
                                            {cx + r * std::cos(t1), cy + r * std::sin(t1)}, x, y));
    }
    return best - w * 0.5f;
  };
}

Shape Polygon(std::vector<Point> points) {
  // The points move into the returned function, which may outlive the vector they came from.
  return [points = std::move(points)](float x, float y) {
    float best = 1e9f;
    bool inside = false;
    // Starting j at the last point closes the outline, so the first point need not be repeated.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const Point a = points[i];
      const Point b = points[j];
      best = std::min(best, SegmentDistance(a, b, x, y));
      // Counts the edges crossed by a ray to the right; an odd count means inside, whichever way
      // round the points run. The first half of the test also drops horizontal edges, for which
      // the division would be by zero, and counts a corner that the ray passes through once only.
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? -best : best;
  };
}

void FillPolygon(Canvas& canvas, const std::vector<Point>& points, Colour colour) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  canvas.Fill(Polygon(points), colour, x0, y0, x1, y1);
}

void FillCircle(Canvas& canvas, float cx, float cy, float r, Colour colour) {
  canvas.Fill(Circle(cx, cy, r), colour, cx - r, cy - r, cx + r, cy + r);
}

void FillEllipse(Canvas& canvas, float cx, float cy, float rx, float ry, Colour colour) {
  canvas.Fill(Ellipse(cx, cy, rx, ry), colour, cx - rx, cy - ry, cx + rx, cy + ry);
}

void Stroke(Canvas& canvas, Point a, Point b, float w, Colour colour) {
  // The box grows by the full width although the stroke reaches out only half of it, so the round
  // ends fit.
  canvas.Fill(Line(a, b, w), colour, std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::max(a.x, b.x) + w,
              std::max(a.y, b.y) + w);
}

// The box covers the whole circle whatever the angles are, so a short arc costs as much to sample
// as a full one.
void StrokeArc(Canvas& canvas, float cx, float cy, float r, float from, float to, float w, Colour colour) {
  canvas.Fill(Arc(cx, cy, r, from, to, w), colour, cx - r - w, cy - r - w, cx + r + w, cy + r + w);
}

// A small fixed generator, so that the stars fall in the same places on every run.
struct Random {
  uint32_t state;
  // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
  // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result is at least 0
  // and always below 1.
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }
};

constexpr float Pi = 3.14159265f;
constexpr int Width = 1280;
constexpr int Height = 720;
// The row where sky meets water in both backgrounds. The hills repeat 430 as a plain number, and
// the boat, reflections and cliff are placed to suit it, so they must move along with this value.
constexpr int Horizon = 430;

// Rows nearer the viewer lie further apart and have longer, thicker, higher waves: row 0 is 22
// pixels below the top, row 1 is 36.5 and row 5 is 224.5. Each wave is two strokes meeting in a
// low peak.
void Waves(Canvas& canvas, int top, Colour light, float phase) {
  for (int row = 0; row < 7; ++row) {
    const float y = static_cast<float>(top) + 22.0f + static_cast<float>(row * row) * 6.5f + static_cast<float>(row) * 8.0f;
    const float amplitude = 2.0f + static_cast<float>(row) * 1.2f;
    const float w = 1.5f + static_cast<float>(row) * 0.5f;
    for (int x = 0; x < Width; x += 48 + row * 8) {
      // The sine shifts each row sideways by up to 30 pixels so the waves do not line up in
      // columns; the phase makes the two backgrounds differ.
      const float x0 = static_cast<float>(x) + std::sin(static_cast<float>(row) * 1.7f + phase) * 30.0f;
      const float x1 = x0 + 26.0f + static_cast<float>(row) * 6.0f;
      const float mid = (x0 + x1) * 0.5f;
      Stroke(canvas, {x0, y}, {mid, y - amplitude}, w, light);
      Stroke(canvas, {mid, y - amplitude}, {x1, y}, w, light);
    }
  }
}

Picture Harbour() {
  Canvas canvas(Width, Height);
  // This gradient and the water's, rows 0 to 429 and 430 to 719, cover the canvas between them in
  // opaque colours, so the finished background has no transparency.
  canvas.VerticalGradient(0, Horizon, Rgb(92, 152, 222), Rgb(250, 214, 172));
  canvas.SoftDisc(980, 250, 190, Rgb(255, 236, 190, 0.7f));
  FillCircle(canvas, 980, 250, 58, Rgb(255, 246, 214));
  // Far hills.
  FillPolygon(canvas, {{0, 430}, {0, 360}, {140, 330}, {300, 372}, {430, 344}, {560, 392}, {640, 430}},
              Rgb(120, 146, 150));
  FillPolygon(canvas, {{700, 430}, {820, 380}, {940, 404}, {1080, 362}, {1280, 398}, {1280, 430}},
              Rgb(132, 156, 160));
  canvas.VerticalGradient(Horizon, Height, Rgb(52, 124, 170), Rgb(18, 58, 104));
  // The sun on the water.
  for (int i = 0; i < 9; ++i) {
    const float y = 440.0f + static_cast<float>(i) * 16.0f;
    // The streaks narrow toward the viewer, from a half width of 50 at y = 440 to 22 at y = 568,
    // centred below the sun at x = 980.
    const float half = 50.0f - static_cast<float>(i) * 3.5f;
    Stroke(canvas, {980 - half, y}, {980 + half, y}, 4.0f, Rgb(255, 232, 180, 0.55f));
  }
  Waves(canvas, Horizon, Rgb(150, 200, 230, 0.6f), 0.0f);
  // A boat.
  FillPolygon(canvas, {{560, 448}, {700, 448}, {680, 472}, {580, 472}}, Rgb(150, 60, 48));
  Stroke(canvas, {630, 448}, {630, 352}, 4.0f, Rgb(70, 50, 40));
  FillPolygon(canvas, {{634, 358}, {634, 440}, {690, 440}}, Rgb(244, 240, 228));
  // The pier, from the lower left.
  FillPolygon(canvas, {{0, 560}, {520, 520}, {560, 540}, {0, 620}}, Rgb(124, 88, 60));
  for (int i = 0; i < 8; ++i) {
    // Going right, the posts rise and shorten with the pier: the first stands at x = 20 with a
    // length of 120, the last at x = 482 with 57.
    const float x = 20.0f + static_cast<float>(i) * 66.0f;
    const float top = 556.0f - static_cast<float>(i) * 5.0f;
    Stroke(canvas, {x, top}, {x, top + 120.0f - static_cast<float>(i) * 9.0f}, 10.0f, Rgb(84, 58, 40));
    Stroke(canvas, {x + 30.0f, top - 6.0f}, {x + 34.0f, top + 30.0f}, 2.0f, Rgb(96, 68, 46, 0.8f));
  }
  // Rope posts.
  for (float x : {120.0f, 320.0f, 500.0f}) {
    // The tops follow the slope of the pier's upper edge: 499 at x = 120 and 470.5 at x = 500.
    const float top = 548.0f - x * 0.075f - 40.0f;
    Stroke(canvas, {x, top}, {x, top + 44.0f}, 14.0f, Rgb(70, 48, 34));
  }
  return canvas.ToPicture();
}

Picture Lighthouse() {
  Canvas canvas(Width, Height);
  canvas.VerticalGradient(0, Horizon, Rgb(10, 14, 40), Rgb(52, 58, 104));
  Random random{20260101u};
  for (int i = 0; i < 140; ++i) {
    // Each star takes four numbers in a fixed order: x, y, size and alpha. Adding or reordering a
    // draw changes every star after it.
    const float x = random.Next() * Width;
    // Keeps the centres within the top 370 rows, clear of the horizon.
    const float y = random.Next() * (Horizon - 60);
    const float size = 0.8f + random.Next() * 1.6f;
    FillCircle(canvas, x, y, size, Rgb(255, 255, 236, 0.5f + random.Next() * 0.5f));
  }
  canvas.SoftDisc(260, 140, 110, Rgb(210, 220, 255, 0.35f));
  FillCircle(canvas, 260, 140, 40, Rgb(236, 238, 250));
  FillCircle(canvas, 276, 130, 34, Rgb(10, 14, 40, 0.0f));
  canvas.VerticalGradient(Horizon, Height, Rgb(20, 30, 66), Rgb(6, 10, 28));
  for (int i = 0; i < 12; ++i) {
    const float y = 440.0f + static_cast<float>(i) * 20.0f;
    // Unlike the sun's reflection, this one widens toward the viewer, from a half width of 30 to
    // 74.
    const float half = 30.0f + static_cast<float>(i) * 4.0f;
    Stroke(canvas, {260 - half, y}, {260 + half, y}, 3.0f, Rgb(200, 210, 250, 0.35f));
  }
  Waves(canvas, Horizon, Rgb(90, 110, 170, 0.45f), 1.3f);
  // The cliff and the tower on it.
  FillPolygon(canvas, {{700, 720}, {760, 470}, {860, 420}, {1040, 410}, {1180, 450}, {1280, 430}, {1280, 720}},
              Rgb(26, 26, 36));
  FillPolygon(canvas, {{930, 420}, {950, 190}, {1010, 190}, {1030, 420}}, Rgb(226, 220, 210));
  for (int band = 0; band < 3; ++band) {
    const float y0 = 230.0f + static_cast<float>(band) * 64.0f;
    // The tower widens by 20 pixels on each side over the 230 rows from 190 to 420, and the bands
    // use the same slope to meet its edges. The first band starts at y = 230 with an inset of 40 /
    // 230 * 20, about 3.5, and ends at 260 with about 6.1.
    const float inset0 = (y0 - 190.0f) / 230.0f * 20.0f;
    const float inset1 = (y0 + 30.0f - 190.0f) / 230.0f * 20.0f;
    FillPolygon(canvas, {{950 - inset0, y0}, {1010 + inset0, y0}, {1010 + inset1, y0 + 30}, {950 - inset1, y0 + 30}},
                Rgb(170, 50, 46));
  }
  FillPolygon(canvas, {{940, 190}, {1020, 190}, {1010, 150}, {950, 150}}, Rgb(40, 40, 52));
  FillPolygon(canvas, {{946, 150}, {1014, 150}, {980, 118}}, Rgb(140, 40, 40));
  // The lamp and its beam across the sky.
  FillPolygon(canvas, {{980, 168}, {0, 60}, {0, 250}}, Rgb(255, 240, 170, 0.18f));
  canvas.SoftDisc(980, 168, 90, Rgb(255, 236, 160, 0.8f));
  FillCircle(canvas, 980, 168, 14, Rgb(255, 250, 220));
  return canvas.ToPicture();
}

struct Look {
  Colour skin;
  Colour hair;
  Colour clothes;
  Colour trim;
  // Also chooses the clothes: true gives one long piece down to the lower edge, false a top with
  // separate legwear in the trim colour.
  bool longHair;
};

constexpr int FigureWidth = 360;
constexpr int FigureHeight = 620;
// The faces are separate pictures meant to be centred on this point, so moving the head also moves
// where they belong.
constexpr float HeadX = 180.0f;
constexpr float HeadY = 150.0f;

Picture Figure(const Look& look) {
  Canvas canvas(FigureWidth, FigureHeight);
  if (look.longHair) {
    // Painted first, so that neck, clothes and head cover its middle and only the sides show.
    FillEllipse(canvas, HeadX, HeadY + 40, 96, 140, look.hair);
  }
  // The neck precedes the clothes, which then hide its round lower end.
  Stroke(canvas, {180, 200}, {180, 256}, 40.0f, look.skin);
  // Body: shoulders, arms, clothes.
  if (look.longHair) {
    FillPolygon(canvas, {{128, 246}, {232, 246}, {300, 620}, {60, 620}}, look.clothes);
  } else {
    FillPolygon(canvas, {{96, 262}, {264, 262}, {250, 460}, {110, 460}}, look.clothes);
    FillPolygon(canvas, {{116, 456}, {244, 456}, {236, 620}, {124, 620}}, look.trim);
    Stroke(canvas, {180, 460}, {180, 620}, 3.0f, Rgb(20, 20, 30, 0.5f));
  }
  Stroke(canvas, {112, 270}, {82, 470}, 36.0f, look.clothes);
  Stroke(canvas, {248, 270}, {278, 470}, 36.0f, look.clothes);
  // The hands come after the sleeves and overlap their round ends.
  FillCircle(canvas, 80, 484, 18, look.skin);
  FillCircle(canvas, 280, 484, 18, look.skin);
  Stroke(canvas, {150, 252}, {210, 252}, 8.0f, look.trim);
  // Head.
  FillEllipse(canvas, HeadX, HeadY, 70, 82, look.skin);
  FillEllipse(canvas, HeadX - 70, HeadY + 6, 12, 18, look.skin);
  FillEllipse(canvas, HeadX + 70, HeadY + 6, 12, 18, look.skin);
  // Hair on top.
  canvas.Fill(
      [&](float x, float y) {
        // Taking the larger of two distances keeps only what lies inside both shapes: the ellipse,
        // and the area above y = 128. The ellipse alone would reach down to 182 and cover the
        // face; the cut leaves a straight hairline.
        const float top = Ellipse(HeadX, HeadY - 30, 78, 62)(x, y);
        return std::max(top, y - (HeadY - 22));
      },
      look.hair, HeadX - 80, HeadY - 95, HeadX + 80, HeadY - 20);
  FillEllipse(canvas, HeadX - 40, HeadY - 36, 34, 22, look.hair);
  return canvas.ToPicture();
}

constexpr int FaceWidth = 140;
constexpr int FaceHeight = 110;

// The face drawn over the head: its centre at (70, 55) sits at the head's centre.
Picture Face(bool smile, Colour eyes, Colour lips) {
  Canvas canvas(FaceWidth, FaceHeight);
  const float cx = 70.0f;
  const float cy = 55.0f;
  const Colour brow = Rgb(50, 34, 30);
  if (smile) {
    // With y downward, angles from 1.1 pi to 1.9 pi pass over the top of the circle, which draws
    // closed, arched eyes. The mouth below runs from 0.2 pi to 0.8 pi, along the bottom, and so
    // curves into a smile.
    StrokeArc(canvas, cx - 26, cy - 2, 10, Pi * 1.1f, Pi * 1.9f, 4.0f, eyes);
    StrokeArc(canvas, cx + 26, cy - 2, 10, Pi * 1.1f, Pi * 1.9f, 4.0f, eyes);
    Stroke(canvas, {cx - 38, cy - 24}, {cx - 16, cy - 26}, 4.0f, brow);
    Stroke(canvas, {cx + 16, cy - 26}, {cx + 38, cy - 24}, 4.0f, brow);
    StrokeArc(canvas, cx, cy + 8, 22, Pi * 0.2f, Pi * 0.8f, 5.0f, lips);
    canvas.SoftDisc(cx - 40, cy + 16, 14, Rgb(240, 120, 120, 0.5f));
    canvas.SoftDisc(cx + 40, cy + 16, 14, Rgb(240, 120, 120, 0.5f));
  } else {
    FillEllipse(canvas, cx - 26, cy - 2, 7, 9, eyes);
    FillEllipse(canvas, cx + 26, cy - 2, 7, 9, eyes);
    Stroke(canvas, {cx - 38, cy - 20}, {cx - 16, cy - 28}, 4.0f, brow);
    Stroke(canvas, {cx + 16, cy - 28}, {cx + 38, cy - 20}, 4.0f, brow);
    // The circle's centre lies below the mouth and only its top is drawn: the middle is at y = 79
    // and the ends are lower, so the corners turn down.
    StrokeArc(canvas, cx, cy + 40, 16, Pi * 1.25f, Pi * 1.75f, 4.0f, lips);
  }
  return canvas.ToPicture();
}

// A box filter by an integer factor.
Picture Shrink(const Picture& source, int factor) {
  // Integer division drops leftover columns and rows; 1280 by 720 with a factor of 4 gives exactly
  // 320 by 180. Channels are averaged separately without weighting by alpha, which suits opaque
  // pictures such as the two backgrounds passed in.
  Picture out{source.width / factor, source.height / factor, {}};
  out.rgba.resize(static_cast<size_t>(out.width * out.height) * 4);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int channel = 0; channel < 4; ++channel) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy) {
          for (int dx = 0; dx < factor; ++dx) {
            sum += source.rgba[static_cast<size_t>(((y * factor + dy) * source.width + x * factor + dx) * 4 + channel)];
          }
        }
        // Adding half the divisor rounds to the nearest value: with a factor of 4, a sum of 40
        // becomes 48 / 16 = 3, where plain division would give 2.
        out.rgba[static_cast<size_t>((y * out.width + x) * 4 + channel)] =
            static_cast<uint8_t>((sum + factor * factor / 2) / (factor * factor));
      }
    }
  }
  return out;
}

}  // namespace

std::vector<NamedPicture> DrawPictures() {
  std::vector<NamedPicture> pictures;
  Picture harbour = Harbour();
  Picture lighthouse = Lighthouse();
  // The thumbnails must be made before the backgrounds are moved into the list below, because the
  // moves take the pixels away.
  pictures.push_back({"images/ep1.png", Shrink(harbour, 4)});
  pictures.push_back({"images/ep2.png", Shrink(lighthouse, 4)});
  pictures.push_back({"images/bg_harbour.png", std::move(harbour)});
  pictures.push_back({"images/bg_lighthouse.png", std::move(lighthouse)});
  const Look mia{Rgb(246, 214, 190), Rgb(150, 50, 40), Rgb(40, 140, 140), Rgb(240, 220, 140), true};
  const Look leo{Rgb(214, 170, 130), Rgb(70, 48, 30), Rgb(40, 60, 110), Rgb(90, 80, 70), false};
  pictures.push_back({"images/mia.png", Figure(mia)});
  // Expressions are separate overlays, so one figure serves both. A character's two faces share
  // the same eye and lip colours and must be kept in step.
  pictures.push_back({"images/mia_smile.png", Face(true, Rgb(40, 80, 60), Rgb(190, 70, 80))});
  pictures.push_back({"images/mia_worried.png", Face(false, Rgb(40, 80, 60), Rgb(190, 70, 80))});
  pictures.push_back({"images/leo.png", Figure(leo)});
  pictures.push_back({"images/leo_smile.png", Face(true, Rgb(50, 40, 30), Rgb(150, 70, 60))});
  pictures.push_back({"images/leo_worried.png", Face(false, Rgb(50, 40, 30), Rgb(150, 70, 60))});
  return pictures;
}

}  // namespace demo
