/*
 * Stands in for a protocol's front end so that a test can feed the shell answers and see
 * afterwards what it called. Closing a tab, pair checks, exit and destruction write a line to the
 * journal, while updates and tag value requests are only counted. Fakes given one journal leave
 * one ordered record of their calls, and it can outlive them because each holds a shared pointer
 * to it.
 */
#pragma once
// Front ends for the shell's tests: every answer is a field the test sets, and every call the
// shell makes is appended to a shared journal.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv/frontend.hpp"
#include "korv_test/empty_front_end.hpp"
#include "registry/registry.hpp"

namespace shell_test {

using Journal = std::shared_ptr<std::vector<std::string>>;

class FakeFrontEnd : public korv_test::EmptyFrontEnd {
 public:
  // A fake built without a journal gets one of its own, so its order against other fakes is not
  // recorded.
  FakeFrontEnd(korv::ProtocolKind kind, std::string name, Journal journal = std::make_shared<std::vector<std::string>>())
      : kind_(kind), name_(std::move(name)), journal_(std::move(journal)) {}
  ~FakeFrontEnd() override { note("release"); }

  korv::ProtocolKind kind() const override { return kind_; }
  std::string summary() const override { return name_; }
  std::vector<korv::ConnectionEntry> connections() const override { return entries; }
  void update(korv::ShellCtx& ctx, korv::Gui&) override {
    ++updates;
    if (on_update) on_update(ctx);
  }
  std::optional<korv::TabTitle> tab_title(const korv::TabRef& tab) const override {
    // The first matching entry wins when a tab is listed twice.
    for (const auto& [t, title] : titles)
      if (korv::TabRef::same_tab(t, tab)) return title;
    return std::nullopt;
  }
  void tab_closed(const korv::TabRef& tab) override { note("tab_closed " + tab.view); }
  std::optional<korv::Action> simulator_offer() const override { return offer; }
  std::optional<korv::TagValue> tag_value(const korv::Tag& tag, const korv::ShellCtx&) const override {
    // The interface makes this method const, so the count goes through a cast; the fake must not
    // itself be a const object.
    ++const_cast<FakeFrontEnd*>(this)->value_asks;
    auto it = values.find(tag.id);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::string address_label(const korv::Tag& tag) const override { return address_prefix + tag.id; }
  void pair_checks(const std::vector<korv::PairCheckEntry>& checks) override {
    note("pair_checks " + std::to_string(checks.size()));
    last_checks = checks;
  }
  void on_exit() override {
    // Noted before the body runs, so the call is on record even when the body blocks or ends the
    // process.
    note("on_exit");
    if (exit_body) exit_body();
  }

  void note(const std::string& what) const { journal_->push_back(name_ + " " + what); }

  std::vector<korv::ConnectionEntry> entries;
  std::string address_prefix = "@";  // an address label is this and the tag's id
  std::vector<std::pair<korv::TabRef, korv::TabTitle>> titles;
  std::map<std::string, korv::TagValue> values;
  std::optional<korv::Action> offer;
  std::function<void(korv::ShellCtx&)> on_update;
  std::function<void()> exit_body;
  std::vector<korv::PairCheckEntry> last_checks;
  int updates = 0;
  int value_asks = 0;

 private:
  korv::ProtocolKind kind_;
  std::string name_;
  Journal journal_;
};

inline korv::ConnectionEntry entry(std::string id, korv::ProtocolKind kind, korv::ConnStatus status = korv::ConnStatus::connected) {
  korv::ConnectionEntry e;
  e.id = id;
  e.name = "Name of " + id;
  e.kind = kind;
  e.status = status;
  return e;
}

}  // namespace shell_test
