#pragma once
// The steps of the session page below its notes, each drawn at the cursor across the
// available width: the timeline, then the negotiation table, then the four panes.
#include "views/session/panes_model.hpp"
#include "views/session/session_model.hpp"

namespace mqtt::ui {

// Narrows the content region by the margins for the scope: the steps' inner frames.
class InsetRegion {
 public:
  InsetRegion(float left, float right);
  ~InsetRegion();
  InsetRegion(const InsetRegion&) = delete;
  InsetRegion& operator=(const InsetRegion&) = delete;

 private:
  float left_;
  float old_right_;
};

// The header row, the three lanes of the last 60 s, then negotiation_section.
void session_timeline(const PaneInputs& in, const SessionDerived& derived);
// The CONNECT → CONNACK table, then the panes: two a row above 700 pt, else one a row.
void negotiation_section(const PaneInputs& in);

void identity_pane(const PaneInputs& in);
void tls_pane(const PaneInputs& in);
void will_pane(const PaneInputs& in);
void keep_alive_pane(const PaneInputs& in);

}  // namespace mqtt::ui
