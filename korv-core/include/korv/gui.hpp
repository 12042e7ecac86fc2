#pragma once
// What the shell and the front ends need of the GUI toolkit's context without depending on
// it: the predicted frame interval, timed repaints and a repaint from any thread.
#include <chrono>
#include <source_location>

namespace korv {

class Gui {
 public:
  virtual ~Gui() = default;
  // The toolkit's estimate of the time between two frames, in seconds.
  virtual double predicted_frame_interval() const = 0;
  // A repaint of the current viewport after `after`; GUI thread only.
  virtual void repaint_after(std::chrono::nanoseconds after, std::source_location where) = 0;
  // The next frame as soon as possible; callable from any thread.
  virtual void request_repaint() = 0;
};

// A timed repaint that never comes early: max(delay, 0) + max(predicted interval, 0) + 2 ms,
// a NaN delay counting as 0.
void request_repaint_after_animation(Gui& gui, double delay_seconds,
                                     std::source_location where = std::source_location::current());
// The duration that call asks for.
std::chrono::nanoseconds repaint_after_animation_delay(double delay_seconds, double predicted_interval);

// A region of the current frame that a drawing operation draws into (points).
struct DrawArea {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

}  // namespace korv
