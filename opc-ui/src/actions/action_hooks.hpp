#pragma once
// The operations the action handlers ask of the module beside its two action families: the
// Browse panel's tree, the search walk, the clipboard, the decoder, the live model, the trust
// window, the sessions' drive records, the frames the background jobs ask for and the
// recording a disconnect ends.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/ids.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc::ui {

struct LiveModel;
struct SessionDrive;

class ActionHooks {
 public:
  // Browses a node's children unless the engine holds them.
  virtual void browse_children(const std::string& connection, const NodeId& node) = 0;
  // Flips the tree node of a connection; whether it is expanded afterwards.
  virtual bool toggle_tree_node(const std::string& connection, const NodeId& node) = 0;
  // The tree nodes expanded under a connection.
  virtual std::vector<NodeId> open_tree_nodes(const std::string& connection) = 0;
  // Starts the search walk of a connection whose session may be searched.
  virtual void start_search(const std::string& connection) = 0;
  virtual void copy_to_clipboard(const std::string& text) = 0;
  // The decoder page's paste of hex text.
  virtual void decode_pasted_hex(const std::string& text) = 0;
  // Rebuilds the live model when something it shows has changed.
  virtual void refresh_model() = 0;
  // Puts the review of the certificate the connection's session waits on into the review slot;
  // false when it could not be built.
  virtual bool open_certificate_review(const std::string& connection) = 0;
  // The drive record of the engine connection's session; null for a connection without one.
  virtual SessionDrive* session_drive(ConnId conn) = 0;
  // What a background job a handler starts calls, from its own thread, once its answer waits:
  // asks the program for a frame while the module lives. Always callable; in a run without a
  // window it does nothing.
  virtual std::function<void()> repaint_notifier() = 0;

 protected:
  ~ActionHooks() = default;
};

// What the connection actions ask of the module.
class ConnectionHooks {
 public:
  // The live model, rebuilt now.
  virtual const LiveModel& refreshed_model() = 0;
  // Called before a connection is disconnected (its recording stops).
  virtual void before_disconnect(std::string_view connection) = 0;
  // As ActionHooks::repaint_notifier: for the secrets worker's answers.
  virtual std::function<void()> repaint_notifier() = 0;

 protected:
  ~ConnectionHooks() = default;
};

}  // namespace opc::ui
