/*
 * Draws recorded head-tracking runs as a PNG of three stacked panels over one shared time axis.
 * The runs are first turned into coloured curves: head against truth when the plot has a truth,
 * otherwise the rig's yaw against the sensor library's, then their difference and the two bias
 * estimates. Each panel is scaled to its own values and painted back to front on a canvas, which
 * hides that the texture's rows go bottom-up. The finished texture is then written to the given
 * path.
 */
#include "app/track_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/gui/font.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/png_file.h"

namespace {

using engine::render::Color;
using engine::render::CpuTexture;

const Color kBackground{1.0f, 1.0f, 1.0f, 1.0f};
const Color kStill{0.90f, 0.92f, 0.96f, 1.0f};
const Color kAxis{0.25f, 0.25f, 0.25f, 1.0f};
const Color kGrid{0.86f, 0.86f, 0.86f, 1.0f};
const Color kHead{0.12f, 0.38f, 0.80f, 1.0f};
const Color kOther{0.95f, 0.55f, 0.10f, 1.0f};
const Color kError{0.80f, 0.15f, 0.15f, 1.0f};
const Color kRigBias{0.10f, 0.60f, 0.25f, 1.0f};
const Color kLibraryBias{0.55f, 0.25f, 0.70f, 1.0f};
constexpr int kTextSize = 16;

struct Point {
  double t = 0.0;
  double v = 0.0;
};
// A curve is broken where one run ends and the next begins.
using Curve = std::vector<std::vector<Point>>;

// One coloured curve of a panel. An empty name keeps it out of the legend.
struct Series {
  Curve curve;
  Color color;
  std::string name;
};

// The order of the series is the drawing order: a later one covers an earlier one where they
// cross.
struct Panel {
  std::string name;
  std::vector<Series> series;
};

// Pixels with a top-left origin, y down, over a CPU texture (whose row 0 is the bottom).
class Canvas {
 public:
  explicit Canvas(CpuTexture texture) : texture_(std::move(texture)) { texture_.fill(kBackground); }
  int width() const { return texture_.width(); }
  int height() const { return texture_.height(); }
  const CpuTexture& texture() const { return texture_; }

  // Pixels outside the picture are dropped, so callers need not clip what they draw. The row is
  // flipped for the texture: at height 100, y 0 goes to row 99. The result is opaque whatever the
  // alpha, which only weighs the new colour against the old.
  void blend(int x, int y, const Color& c, float alpha) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    const int row = height() - 1 - y;
    const Color old = texture_.texel(x, row);
    texture_.setTexel(x, row,
                      {old.r + (c.r - old.r) * alpha, old.g + (c.g - old.g) * alpha,
                       old.b + (c.b - old.b) * alpha, 1.0f});
  }
  // The right and bottom edges, x1 and y1, are not filled. Clamping comes before the loops, so a
  // rectangle reaching far outside costs no extra steps.
  void fill(int x0, int y0, int x1, int y1, const Color& c) {
    for (int y = std::max(0, y0); y < std::min(height(), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width(), x1); ++x) blend(x, y, c, 1.0f);
  }
  // A line two pixels wide, stepped along its longer side.
  void line(double x0, double y0, double x1, double y1, const Color& c) {
    // One step per pixel of the longer side leaves no holes: from (0, 0) to (10, 4) there are 10
    // steps, with y moving 0.4 in each. Equal ends give 0 steps and a single dot, and the test on
    // steps below avoids dividing by zero.
    const int steps = static_cast<int>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0))));
    for (int i = 0; i <= steps; ++i) {
      const double f = steps ? static_cast<double>(i) / steps : 0.0;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * f));
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * f));
      blend(x, y, c, 1.0f);
      blend(x + 1, y, c, 1.0f);
      blend(x, y + 1, c, 1.0f);
    }
  }
  void text(engine::gui::Font& font, const std::string& s, double x, double y, const Color& c,
            engine::gui::TextAnchor anchor = engine::gui::TextAnchor::UpperLeft) {
    // Without a usable font the plot is still drawn, only without its texts.
    if (!font.available()) return;
    const glm::vec2 size = font.measure(s, kTextSize);
    double left = x, top = y;
    if (anchor == engine::gui::TextAnchor::MiddleRight) {
      left = x - size.x;
      top = y - size.y / 2.0;
    } else if (anchor == engine::gui::TextAnchor::UpperCenter) {
      left = x - size.x / 2.0;
    }
    glyphs_.clear();
    engine::gui::TextSettings settings;
    settings.pixelSize = kTextSize;
    settings.clip = false;
    font.layout(s, engine::gui::Rect{static_cast<float>(left), static_cast<float>(top),
                                     size.x + 4.0f, size.y + 4.0f},
                settings, glyphs_);
    for (const engine::gui::PlacedGlyph& g : glyphs_) {
      if (!g.page) continue;
      const CpuTexture& page = g.page->pixels();
      const int w = static_cast<int>(std::lround(g.rect.width));
      const int h = static_cast<int>(std::lround(g.rect.height));
      // Glyph texels are copied one to one, without scaling. The top edge of the glyph is uv.w and
      // the page's rows go bottom-up, so reading starts just under that edge and moves down: with
      // uv.w at 0.5 on a page 256 high, vTop is 128 and the first row read is 127.
      const int u0 = static_cast<int>(std::lround(g.uv.x * page.width()));
      const int vTop = static_cast<int>(std::lround(g.uv.w * page.height()));
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
          const float coverage = page.texel(u0 + col, vTop - 1 - row).a;
          if (coverage > 0.0f)
            blend(static_cast<int>(std::lround(g.rect.x)) + col,
                  static_cast<int>(std::lround(g.rect.y)) + row, c, coverage);
        }
    }
  }

 private:
  CpuTexture texture_;
  std::vector<engine::gui::PlacedGlyph> glyphs_;
};

// A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks over `range`.
double tickStep(double range, int count) {
  // The range must be above zero for the logarithm; the caller widens empty ranges first. For a
  // range of 37 and a count of 10, raw is 3.7 and power is 1, so 1 and 2 are too small and the
  // step is 5.
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw) return m * power;
  // Reached when raw lies above 5 times the power, as with 7.3, which gives 10.
  return 10.0 * power;
}

std::string label(double v, double step) {
  char text[32];
  // Just enough decimals to tell neighbouring ticks apart: a step of 0.5 gives 1, a step of 0.02
  // gives 2.
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  // Adding up steps can leave a tiny remainder, or a negative zero, where the tick should be 0; it
  // would print with a minus sign.
  std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(v) < step * 1e-6 ? 0.0 : v);
  return text;
}

// The yaw of a run unwrapped frame by frame, so whole turns count.
template <class Get>
std::vector<Point> unwrapped(const TrackRun& run, Get get) {
  std::vector<Point> out;
  double value = 0.0;
  for (std::size_t i = 0; i < run.frames.size(); ++i) {
    // Adds the signed shortest difference to the running value, so going from 350 to 10 continues
    // the curve at 370. A turn of more than 180 degrees between two frames would count the other
    // way round.
    if (i > 0) value += engine::deltaAngle(get(run.frames[i - 1]), get(run.frames[i]));
    else value = get(run.frames[0]);
    out.push_back({run.frames[i].poseTime, value});
  }
  return out;
}

// Each run adds its own piece to every curve, so no line joins the end of one run to the start of
// the next.
std::vector<Panel> panels(const TrackPlot& plot) {
  Panel top, middle, bottom;
  Series head{{}, kHead, ""}, other{{}, kOther, ""}, error{{}, kError, ""};
  Series rigBias{{}, kRigBias, "rig"}, libraryBias{{}, kLibraryBias, "library, about the vertical"};
  for (const TrackRun& run : plot.runs) {
    if (plot.truth) {
      std::vector<Point> h, t, e;
      for (const TurnedAngles& a : turnedAngles(run, *plot.truth, plot.truthOffset)) {
        h.push_back({a.time, a.head});
        t.push_back({a.time, a.truth});
        // The error has no sign here, while the difference drawn without a truth keeps its sign.
        e.push_back({a.time, std::abs(a.head - a.truth)});
      }
      head.curve.push_back(std::move(h));
      other.curve.push_back(std::move(t));
      error.curve.push_back(std::move(e));
    } else {
      const auto rig = unwrapped(run, [](const TrackFrame& f) { return f.rotationY; });
      const auto library = unwrapped(run, [](const TrackFrame& f) { return f.libraryYaw; });
      std::vector<Point> apart;
      // Both lists have one point per frame of the same run, so equal indexes mean equal times.
      // Subtracting unwrapped values avoids a jump of 360 when one yaw wraps a frame before the
      // other.
      for (std::size_t i = 0; i < rig.size(); ++i)
        apart.push_back({rig[i].t, rig[i].v - library[i].v});
      head.curve.push_back(rig);
      other.curve.push_back(library);
      error.curve.push_back(std::move(apart));
    }
    std::vector<Point> r, l;
    for (const TrackFrame& f : run.frames) {
      r.push_back({f.poseTime, f.gyroBias});
      l.push_back({f.poseTime, f.libraryYawBias});
    }
    rigBias.curve.push_back(std::move(r));
    libraryBias.curve.push_back(std::move(l));
  }
  if (plot.truth) {
    top.name = "angle turned since the start (deg): head, truth";
    head.name = "head";
    other.name = "truth";
    middle.name = "error (deg)";
  } else {
    top.name = "yaw (deg): head (the rig), sensor library";
    head.name = "head";
    other.name = "library";
    middle.name = "head yaw minus library yaw (deg): the rig's drift correction";
  }
  bottom.name = "bias estimate (deg/s of yaw): rig, library about the vertical";
  // The head comes last so that it stays visible where the curves coincide.
  top.series = {other, head};
  middle.series = {error};
  bottom.series = {rigBias, libraryBias};
  return {top, middle, bottom};
}

}  // namespace

bool writeTrackPlot(const TrackPlot& plot, const std::filesystem::path& path) {
  if (plot.runs.empty() || plot.runs.front().frames.empty()) {
    engine::log::error("plot \"" + path.string() + "\": nothing to draw");
    return false;
  }
  std::optional<CpuTexture> texture = CpuTexture::create(plot.width, plot.height);
  if (!texture) return false;
  Canvas canvas(std::move(*texture));
  engine::gui::Font font;

  // The axis spans from the first run's first frame to the last run's last, so the runs must be in
  // time order. The added millisecond keeps the scale from dividing by zero when there is a single
  // moment.
  const double t0 = plot.runs.front().frames.front().poseTime;
  const double t1 = std::max(plot.runs.back().frames.back().poseTime, t0 + 1e-3);
  const int left = 90, right = plot.width - 30, titleHeight = 40, bottomAxis = 60, gap = 40;
  const std::vector<Panel> all = panels(plot);
  // At a height of 900, 680 pixels remain for three panels, so each is 226 high and their tops lie
  // at 80, 346 and 612.
  const int panelHeight =
      (plot.height - titleHeight - bottomAxis - gap * static_cast<int>(all.size())) /
      static_cast<int>(all.size());
  const auto x = [&](double t) { return left + (t - t0) / (t1 - t0) * (right - left); };
  const double timeStep = tickStep(t1 - t0, 10);

  canvas.text(font, plot.title, plot.width / 2.0, 10.0, kAxis,
              engine::gui::TextAnchor::UpperCenter);
  for (std::size_t p = 0; p < all.size(); ++p) {
    const Panel& panel = all[p];
    const int top = titleHeight + gap + static_cast<int>(p) * (panelHeight + gap);
    const int bottom = top + panelHeight;
    double lo = 1e300, hi = -1e300;
    for (const Series& s : panel.series)
      for (const auto& piece : s.curve)
        for (const Point& pt : piece) {
          lo = std::min(lo, pt.v);
          hi = std::max(hi, pt.v);
        }
    // A panel without points still has the starting limits, with lo above hi; it is drawn around
    // 0.
    if (!(lo <= hi)) lo = hi = 0.0;
    // A flat curve gets a range of 0.001 around its value, since both the vertical scale and the
    // tick step need a range above zero.
    if (hi - lo < 1e-3) {
      lo -= 0.5e-3;
      hi += 0.5e-3;
    }
    const double pad = 0.05 * (hi - lo);
    lo -= pad;
    hi += pad;
    // Larger values go up, towards smaller y: lo lands on the bottom edge, hi on the top.
    const auto y = [&](double v) { return bottom - (v - lo) / (hi - lo) * (bottom - top); };

    // Shading is opaque, so it must be painted before the grid and the curves. The extra pixel
    // makes up for the excluded right edge and keeps a very short stretch visible.
    for (std::size_t r = 0; r < plot.stretches.size(); ++r)
      for (const StillStretch& s : plot.stretches[r])
        canvas.fill(static_cast<int>(x(s.begin)), top, static_cast<int>(x(s.end)) + 1, bottom,
                    kStill);
    const double step = tickStep(hi - lo, 5);
    // Starts at the first multiple of the step inside the range: limits of -1 and 21 give a step
    // of 5 and lines at 0, 5, 10, 15 and 20.
    for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
      canvas.line(left, y(v), right, y(v), kGrid);
      canvas.text(font, label(v, step), left - 8, y(v), kAxis,
                  engine::gui::TextAnchor::MiddleRight);
    }
    for (double t = std::ceil(t0 / timeStep) * timeStep; t <= t1; t += timeStep)
      canvas.line(x(t), bottom, x(t), bottom + 5, kAxis);
    canvas.line(left, top, left, bottom, kAxis);
    canvas.line(left, bottom, right, bottom, kAxis);
    canvas.text(font, panel.name, left + 6, top - 24, kAxis);
    double legend = right;
    // The legend is laid out from the right edge leftwards, so walking the series backwards makes
    // it read in their own order. Each name has an 18 pixel colour bar before it, with a gap of 6.
    for (auto it = panel.series.rbegin(); it != panel.series.rend(); ++it) {
      if (it->name.empty()) continue;
      const glm::vec2 size = font.available() ? font.measure(it->name, kTextSize) : glm::vec2(0);
      legend -= size.x + 10;
      canvas.text(font, it->name, legend, top - 24, it->color);
      legend -= 24;
      canvas.fill(static_cast<int>(legend), top - 16, static_cast<int>(legend) + 18, top - 12,
                  it->color);
    }
    // Curves go on top of everything else in the panel. A piece with a single point has no segment
    // and draws nothing.
    for (const Series& s : panel.series)
      for (const auto& piece : s.curve)
        for (std::size_t i = 1; i < piece.size(); ++i)
          canvas.line(x(piece[i - 1].t), y(piece[i - 1].v), x(piece[i].t), y(piece[i].v),
                      s.color);
  }
  // The time labels appear once, 8 pixels below the last panel, on the same ticks that every panel
  // marks.
  const int axisY = titleHeight + static_cast<int>(all.size()) * (panelHeight + gap) + 8;
  for (double t = std::ceil(t0 / timeStep) * timeStep; t <= t1; t += timeStep)
    canvas.text(font, label(t, timeStep), x(t), axisY, kAxis,
                engine::gui::TextAnchor::UpperCenter);
  canvas.text(font, "time (s); shaded: still stretches", right, axisY + 36, kAxis,
              engine::gui::TextAnchor::MiddleRight);
  return engine::render::writePng(canvas.texture(), path);
}
