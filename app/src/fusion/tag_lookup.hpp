#pragma once
// Project tags looked up through the registry: which tags this build can show, a tag's live
// value, and a tag resolved with its connection and address label.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korv/records.hpp"
#include "project/project.hpp"
#include "registry/registry.hpp"

namespace korvel {

class App;

namespace fusion {

// The tag's live value: none when no connection of the registry has the tag's connection id;
// NotConnected ("{} is not connected") while that connection is not up; else the front end's
// value, or NoValue when it has none.
std::optional<korv::TagLiveValue> tag_live_value(const Registry& registry, const korv::Tag& tag,
                                                 const korv::ShellCtx& ctx);
// The same for a tag whose connection is already found, with its owner (nullptr: none).
korv::TagLiveValue tag_live_value(const korv::ConnectionEntry& entry, const korv::FrontEnd* owner,
                                  const korv::Tag& tag, const korv::ShellCtx& ctx);

// A project tag whose connection a front end of this build lists, with that front end's index.
struct ListedTag {
  const korv::Tag* tag = nullptr;
  std::size_t front_end = 0;
};
// The project's listed tags in project order; the others are left out.
std::vector<ListedTag> project_tags_connection_check(const Project& project, const Registry& registry);

// The application's last listed tags and what they were made from (the app keeps it).
struct ListedTagsCache {
  bool made = false;
  const Registry* registry = nullptr;
  std::uint64_t tags_revision = 0;
  const korv::Tag* tags_data = nullptr;
  std::size_t tags_size = 0;
  std::unordered_map<std::string, std::size_t, KeyedHash, std::equal_to<>> owners;
  std::vector<ListedTag> listed;
};
// The same for the application's project, gone over again only when its tags or the registry's
// owners changed since the last call (the explorer asks every frame); the list stays valid
// until the next call.
const std::vector<ListedTag>& project_tags_connection_check(const App& app);
// How many tags that list holds, counted from the tags' places when they have them (without
// going over the tags).
std::size_t listed_tag_count(const App& app);

// A tag with its connection and live value, as the gateway check and the Tags view show it.
struct ResolvedTag {
  korv::TagLiveValue value;
  korv::Tag tag;
  std::string connection;  // the connection's id
  std::string connection_name;
  std::string initials;
  std::string color;
  std::string site;
  bool live_plant = false;
  bool read_only = false;
  korv::ProtocolKind kind = korv::no_kind;
  korv::ConnStatus status = korv::ConnStatus::offline;
  std::string address;  // the front end's label for the tag's address
};

// The first project tag with this id, when a front end maps and lists its connection.
std::optional<ResolvedTag> resolve_tag(const Registry& registry, const std::vector<korv::Tag>& tags,
                                       std::string_view id, const korv::ShellCtx& ctx);
// The same for a tag already found (nullptr: none).
std::optional<ResolvedTag> resolve_tag(const Registry& registry, const korv::Tag* tag, const korv::ShellCtx& ctx);
// The same for a tag whose connection and owner are already found.
ResolvedTag resolve_tag(const korv::Tag& tag, const korv::ConnectionEntry& entry, const korv::FrontEnd& owner,
                        korv::TagLiveValue value);

}  // namespace fusion
}  // namespace korvel
