#include "project/reader.hpp"

#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "korv/file_stamp.hpp"
#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "korv/yaml/number.hpp"
#include "korv/yaml/reader.hpp"
#include "project/field_readers.hpp"
#include "project/tag_places.hpp"

namespace korvel {
namespace {

using korv::yaml::YamlValue;
using Error = ProjectFileError;

Error message(std::size_t line, std::string text) { return {Error::Message{line, std::move(text)}}; }
Error invalid(std::size_t line, std::string_view key, std::string text) {
  return {Error::Invalid{line, std::string(key), std::move(text)}};
}

std::expected<void, Error> require_mapping(const YamlValue& v, std::string_view what) {
  if (!v.is_mapping()) return std::unexpected(message(v.line, fmt::format("{} must be a mapping of `key: value`", what)));
  return {};
}

std::expected<void, Error> known_keys(const YamlValue& map, std::span<const std::string_view> keys,
                                      std::string_view what) {
  for (const auto& e : map.entries) {
    bool known = false;
    for (auto k : keys) known = known || e.key == k;
    if (!known) return std::unexpected(Error{Error::UnknownKey{e.value.line, e.key, std::string(what)}});
  }
  return {};
}

std::expected<void, Error> known_keys(const YamlValue& map, std::initializer_list<std::string_view> keys,
                                      std::string_view what) {
  return known_keys(map, std::span(keys.begin(), keys.size()), what);
}

bool has(const YamlValue& map, std::string_view key) { return entry_lookup(map, key) != nullptr; }

#define KORV_TRY(var, expr)                                          \
  auto var##_result = (expr);                                        \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  auto var = std::move(*var##_result)

#define KORV_CHECK(expr)                                                  \
  do {                                                                    \
    auto check_result = (expr);                                           \
    if (!check_result) return std::unexpected(std::move(check_result.error())); \
  } while (0)

std::expected<std::uint64_t, Error> bounded_number(const YamlValue& map, std::string_view key, std::uint64_t max) {
  const YamlValue* v = entry_lookup(map, key);
  KORV_TRY(n, read_whole_number(*v, key));
  if (n > max) return std::unexpected(invalid(v->line, key, fmt::format("must be 0 to {}", max)));
  return n;
}

}  // namespace

std::expected<Site, Error> read_site_entry(const YamlValue& item) {
  KORV_CHECK(require_mapping(item, "a site"));
  KORV_CHECK(known_keys(item, {"id", "name"}, "a site"));
  Site site;
  KORV_TRY(id, entry_required_text(item, "id"));
  KORV_TRY(name, entry_required_text(item, "name"));
  site.id = std::move(id);
  site.name = std::move(name);
  return site;
}

namespace {

// The fields of one tag, as the addresses' forms read them (korv/records.hpp).
class TagForm {
 public:
  using Error = ProjectFileError;
  explicit TagForm(const YamlValue& item) : item_(item) {}

  std::optional<Error> missing(std::string_view key) const {
    if (has(item_, key)) return std::nullopt;
    return Error{Error::Missing{item_.line, std::string(key)}};
  }
  std::expected<std::uint64_t, Error> number(std::string_view key, std::uint64_t max) const {
    return bounded_number(item_, key, max);
  }
  std::expected<std::string, Error> required_text(std::string_view key) const {
    return entry_required_text(item_, key);
  }
  std::expected<std::optional<std::string>, Error> optional_text(std::string_view key) const {
    return entry_optional_text(item_, key);
  }
  Error invalid(std::string_view key, std::string text) const {
    const YamlValue* value = entry_lookup(item_, key);
    return korvel::invalid(value ? value->line : item_.line, key, std::move(text));
  }
  Error invalid_tag(std::string_view key, std::string text) const {
    return korvel::invalid(item_.line, key, std::move(text));
  }

 private:
  const YamlValue& item_;
};

using AddressForms = decltype(TagAddress::value);
using AddressIndices = std::make_index_sequence<std::variant_size_v<AddressForms>>;
template <std::size_t I>
using AddressForm = std::variant_alternative_t<I, AddressForms>;

template <std::size_t... I>
std::vector<std::string_view> tag_keys_of(std::index_sequence<I...>) {
  std::vector<std::string_view> keys{"id", "label", "connection"};
  (keys.insert(keys.end(), AddressForm<I>::form_keys.begin(), AddressForm<I>::form_keys.end()), ...);
  keys.push_back("eu");
  return keys;
}

// The keys of a tag: its own and those of every address.
const std::vector<std::string_view>& tag_keys() {
  static const std::vector<std::string_view> keys = tag_keys_of(AddressIndices{});
  return keys;
}

// "`unit` and `reg`, `node`, or `topic`": what each address needs, in the variant's order.
template <std::size_t... I>
std::string address_needs(std::index_sequence<I...>) {
  const std::array<std::string_view, sizeof...(I)> needs{AddressForm<I>::form_needs...};
  std::string out;
  for (std::size_t i = 0; i < needs.size(); ++i) {
    if (i > 0) out += needs.size() == 2 ? " or " : i + 1 == needs.size() ? ", or " : ", ";
    out += needs[i];
  }
  return out;
}

bool names_any(const YamlValue& item, std::span<const std::string_view> keys) {
  for (std::string_view key : keys)
    if (has(item, key)) return true;
  return false;
}

template <std::size_t I>
std::expected<TagAddress, Error> read_address_form(const TagForm& form) {
  auto address = AddressForm<I>::read_form(form);
  if (!address) return std::unexpected(std::move(address.error()));
  return TagAddress{std::move(*address)};
}

// The one address whose keys the tag holds, read by its own form.
template <std::size_t... I>
std::expected<TagAddress, Error> read_tag_address(const YamlValue& item, std::index_sequence<I...>) {
  const std::array<bool, sizeof...(I)> named{names_any(item, AddressForm<I>::form_keys)...};
  std::size_t count = 0, which = 0;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!named[i]) continue;
    ++count;
    which = i;
  }
  if (count == 0) {
    return std::unexpected(
        invalid(item.line, "connection", "the tag has no address: " + address_needs(AddressIndices{})));
  }
  if (count > 1) {
    return std::unexpected(invalid(item.line, "connection", "the tag mixes addresses of different protocols"));
  }
  using Reader = std::expected<TagAddress, Error> (*)(const TagForm&);
  static constexpr std::array<Reader, sizeof...(I)> readers{&read_address_form<I>...};
  return readers[which](TagForm(item));
}

}  // namespace

std::expected<Tag, Error> read_tag_entry(const YamlValue& item) {
  KORV_CHECK(require_mapping(item, "a tag"));
  KORV_CHECK(known_keys(item, tag_keys(), "a tag"));
  Tag tag;
  KORV_TRY(id, entry_required_text(item, "id"));
  KORV_TRY(label, entry_optional_text(item, "label"));
  KORV_TRY(connection, entry_required_text(item, "connection"));
  tag.id = std::move(id);
  tag.label = label ? std::move(*label) : tag.id;
  tag.connection = std::move(connection);
  KORV_TRY(address, read_tag_address(item, AddressIndices{}));
  tag.address = std::move(address);
  KORV_TRY(eu, entry_optional_text(item, "eu"));
  tag.eu = eu ? std::move(*eu) : std::string();
  return tag;
}

std::expected<Pair, Error> read_pair_entry(const YamlValue& item) {
  KORV_CHECK(require_mapping(item, "a pair"));
  KORV_CHECK(known_keys(item, {"id", "label", "source", "published", "via", "tolerance"}, "a pair"));
  Pair pair;
  KORV_TRY(id, entry_required_text(item, "id"));
  pair.id = std::move(id);
  if (const YamlValue* t = entry_lookup(item, "tolerance")) {
    if (t->is_mapping() || t->is_sequence()) return std::unexpected(invalid(t->line, "tolerance", "must be text"));
    const auto value = t->is_null() ? std::nullopt : korv::yaml::parse_float_text(t->text);
    if (!value) return std::unexpected(invalid(t->line, "tolerance", "must be a number"));
    if (!std::isfinite(*value) || *value < 0) {
      return std::unexpected(invalid(t->line, "tolerance", "must be zero or more"));
    }
    pair.tolerance = *value;
  }
  KORV_TRY(label, entry_optional_text(item, "label"));
  KORV_TRY(source, entry_required_text(item, "source"));
  KORV_TRY(published, entry_required_text(item, "published"));
  KORV_TRY(via, entry_optional_text(item, "via"));
  pair.label = label ? std::move(*label) : pair.id;
  pair.source = std::move(source);
  pair.published = std::move(published);
  pair.via = via ? std::move(*via) : std::string();
  return pair;
}

std::expected<Project, Error> parse_project_text(std::string_view text, korv::yaml::ReadProgress* progress) {
  auto tree = korv::yaml::parse_yaml_document(text, progress);
  if (!tree) return std::unexpected(Error::from_yaml(tree.error()));
  const YamlValue& root = *tree;
  if (!root.is_mapping()) return std::unexpected(message(root.line, "the project must be a mapping of `key: value`"));
  KORV_CHECK(known_keys(root, {"version", "name", "sites", "tags", "pairs"}, "the project"));

  const YamlValue* version = entry_lookup(root, "version");
  if (version == nullptr) return std::unexpected(Error{Error::Missing{root.line, "version"}});
  KORV_TRY(number, read_whole_number(*version, "version"));
  if (number == 0) return std::unexpected(invalid(version->line, "version", "must be 1"));
  if (number >= 2) return std::unexpected(Error{Error::NewerVersion{version->line, number}});

  Project project;
  KORV_TRY(name, entry_required_text(root, "name"));
  project.name = std::move(name);

  KORV_TRY(sites, entry_list(root, "sites"));
  std::unordered_set<std::string> ids;
  for (const auto& item : *sites) {
    KORV_TRY(site, read_site_entry(item));
    if (!ids.insert(site.id).second) {
      return std::unexpected(invalid(item.line, "id", fmt::format("the site `{}` appears twice", site.id)));
    }
    project.sites.push_back(std::move(site));
  }

  KORV_TRY(tags, entry_list(root, "tags"));
  // The list is made at its final size, and the ids are checked in one table of places into
  // it instead of a set of copies: a plant-sized project then costs its tags alone once the
  // tree is gone.
  std::vector<Tag>& read_tags = project.tags.edit();
  read_tags.reserve(tags->size());
  std::optional<Error> tag_error;
  for (const auto& item : *tags) {
    if (progress && read_tags.size() % korv::yaml::progress_every == 0) {
      if (progress->cancelled()) return std::unexpected(message(item.line, korv::yaml::reading_stopped));
      progress->reached(korv::yaml::ReadProgress::Stage::records, read_tags.size(), tags->size());
    }
    auto tag = read_tag_entry(item);
    if (!tag) {
      tag_error = std::move(tag.error());
      break;
    }
    read_tags.push_back(std::move(*tag));
  }
  // The first tag, in file order, whose id an earlier tag has: it is found before any fault
  // of a later tag.
  auto places = std::make_shared<TagPlaces>();
  places->ids = TagIdPlaces(read_tags.size());
  for (std::size_t i = 0; i < read_tags.size(); ++i) {
    if (!places->ids.add(read_tags, i)) {
      return std::unexpected(
          invalid((*tags)[i].line, "id", fmt::format("the tag `{}` appears twice", read_tags[i].id)));
    }
  }
  if (tag_error) return std::unexpected(std::move(*tag_error));
  const auto is_tag = [&](std::string_view id) { return places->ids.find(read_tags, id).has_value(); };

  KORV_TRY(pairs, entry_list(root, "pairs"));
  ids.clear();
  for (const auto& item : *pairs) {
    KORV_TRY(pair, read_pair_entry(item));
    if (!ids.insert(pair.id).second) {
      return std::unexpected(invalid(item.line, "id", fmt::format("the pair `{}` appears twice", pair.id)));
    }
    if (!is_tag(pair.source)) {
      return std::unexpected(invalid(item.line, "source", fmt::format("`{}` is not a tag of this file", pair.source)));
    }
    if (!is_tag(pair.published)) {
      return std::unexpected(
          invalid(item.line, "published", fmt::format("`{}` is not a tag of this file", pair.published)));
    }
    project.pairs.push_back(std::move(pair));
  }
  // The table the ids were checked in serves as the list's places, so none is made again.
  places->connections = tag_connection_counts(read_tags);
  project.tags.keep_places(std::move(places));
  return project;
}

std::expected<ProjectDoc, std::string> read_project_file(const std::filesystem::path& path,
                                                         korv::yaml::ReadProgress* progress) {
  const std::string shown = path.string();
  std::expected<Project, Error> project;
  korv::FileStamp stamp;
  {
    auto read = korv::read_stamped_file(path);
    if (!read) return std::unexpected(read.error());
    stamp = read->stamp;
    const std::string& text = read->text;
    if (!korv::text::is_valid_utf8(text)) return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", shown));
    project = parse_project_text(text, progress);
  }
#if defined(__GLIBC__)
  // The text, its lines and its tree are gone: hand the pages they held back to the system,
  // which the allocator keeps otherwise (hundreds of megabytes for a plant-sized project).
  malloc_trim(0);
#endif
  if (!project) return std::unexpected(project.error().render());
  ProjectDoc doc;
  doc.project = std::move(*project);
  doc.path = path;
  doc.disk = stamp;
  return doc;
}

}  // namespace korvel
