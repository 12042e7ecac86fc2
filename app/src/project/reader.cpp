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
#include "korv/yaml/lines.hpp"
#include "korv/yaml/number.hpp"
#include "project/entry_checks.hpp"
#include "project/field_readers.hpp"
#include "project/project_sections.hpp"
#include "project/root_entries.hpp"
#include "project/tag_places.hpp"

namespace korvel {

using namespace entry_checks;

namespace {

using korv::yaml::YamlValue;

bool has(const YamlValue& map, std::string_view key) { return entry_lookup(map, key) != nullptr; }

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
    return entry_checks::invalid(value ? value->line : item_.line, key, std::move(text));
  }
  Error invalid_tag(std::string_view key, std::string text) const {
    return entry_checks::invalid(item_.line, key, std::move(text));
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

namespace {

// The reading of a project's text handed on in pieces: the line pass, the tree by its root's
// entries and the records by sections, all as the lines come, so that neither the text, its
// lines nor its tree is ever whole in memory. A problem of the line pass stops the reading; one
// of the tree, found first, is told only once no later line has a problem of the line pass.
class PieceReading {
 public:
  PieceReading(korv::yaml::ReadProgress* progress, std::uint64_t total) : splitter_(progress, total) {
    sections_.expect_bytes(total);
  }

  // The next whole lines of the text (the last one of the text may lack its "\n"); false once
  // the line pass found a problem.
  bool lines(std::string_view text) {
    line_error_ = splitter_.lines_of(text, at_, [&](korv::yaml::YamlLine line) { entries_.add(std::move(line)); });
    at_ += text.size();
    return !line_error_;
  }

  std::expected<Project, Error> finish(korv::yaml::ReadProgress* progress) {
    if (line_error_) return std::unexpected(Error::from_yaml(*line_error_));
    if (auto tree = entries_.finish()) return std::unexpected(Error::from_yaml(*tree));
    return sections_.finish(progress);
  }

 private:
  korv::yaml::YamlLineSplitter splitter_;
  ProjectSections sections_;
  RootEntries entries_{sections_};
  std::optional<korv::yaml::YamlError> line_error_;
  std::uint64_t at_ = 0;  // the bytes of the text before the lines now handed on
};

}  // namespace

std::expected<Project, Error> parse_project_text(std::string_view text, korv::yaml::ReadProgress* progress) {
  PieceReading reading(progress, text.size());
  reading.lines(text);
  return reading.finish(progress);
}

std::expected<ProjectDoc, std::string> read_project_file(const std::filesystem::path& path,
                                                         korv::yaml::ReadProgress* progress) {
  const std::string shown = path.string();
  std::expected<Project, Error> project;
  korv::FileStamp stamp;
  {
    // The file is taken in pieces and read as they come, up to the last whole line of each. A
    // problem of the line pass ends the reading of lines, but not the check that the rest of
    // the file is UTF-8, nor the read itself, whose problems are told first.
    std::optional<PieceReading> reading;
    std::string carry;  // the start of a line whose end is still to come
    bool utf8 = true, reading_lines = true, stopped = false;
    auto read = korv::read_stamped_file_in_pieces(path, [&](std::string_view piece, std::uint64_t size) {
      if (!reading) reading.emplace(progress, size);
      // A reading asked to stop ends the read too, once its line pass has stopped.
      if (!reading_lines && progress && progress->cancelled()) {
        stopped = true;
        return false;
      }
      if (!utf8) return true;
      const std::size_t last_end = piece.rfind('\n');
      if (last_end == std::string_view::npos) {
        carry.append(piece);
        return true;
      }
      // Up to its last "\n" the piece ends the carried line and holds whole lines; a cut there
      // splits no character, so each part is UTF-8 by itself when the whole is.
      carry.append(piece.substr(0, last_end + 1));
      utf8 = korv::text::is_valid_utf8(carry);
      if (utf8 && reading_lines) reading_lines = reading->lines(carry);
      carry.assign(piece.substr(last_end + 1));
      return true;
    });
    if (!read) return std::unexpected(read.error());
    stamp = *read;
    utf8 = utf8 && (stopped || korv::text::is_valid_utf8(carry));
    if (!utf8) return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", shown));
    if (!reading) reading.emplace(progress, 0);
    if (reading_lines) reading->lines(carry);
    carry = {};
    project = reading->finish(progress);
  }
#if defined(__GLIBC__)
  // The pieces, the records' lines and the items' trees are gone: hand the pages they held
  // back to the system, which the allocator keeps otherwise.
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
