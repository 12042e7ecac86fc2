/*
 * Builds tag addresses that name a namespace by its URI instead of its index, so they do not
 * depend on the order of a server's NamespaceArray. Monitored items and indexed Variables pass
 * from the model through node_id_nsu_text into tag drafts. Typed text takes the same route unless
 * it already starts with "nsu=", in which case only its form is checked. The model is only read,
 * and a missing connection or URI gives an empty result or a sentence for the form.
 */
#include "tags/tag_addresses.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "model/texts.hpp"
#include "korv/text/unicode.hpp"
#include "opc/codec/value_csv.hpp"
#include "actions/slots.hpp"

namespace opc::ui {
namespace {


// The empty list is static because a reference is returned. With it, node_id_nsu_text finds no URI
// for any index, so a connection without an array needs no case of its own.
const std::vector<std::string>& namespaces_of(const LiveConnection& c) {
  static const std::vector<std::string> none;
  return c.namespaces ? *c.namespaces : none;
}

// "p101.speed" from a path ending 2:P101/2:Speed; the label's own key otherwise.
std::string key_of(const std::optional<BrowsePath>& path, std::string_view label) {
  if (path && path->size() >= 2) {
    // The last path element is the node itself, so its parent sits at size - 2. A parent name
    // without an ASCII letter or digit gives an empty key and is dropped, which avoids a key that
    // starts with a dot.
    const std::string parent = tag_key((*path)[path->size() - 2].name.value_or(""));
    if (!parent.empty()) return parent + "." + tag_key(label);
  }
  return tag_key(label);
}

std::string path_text(const std::optional<BrowsePath>& path) {
  if (!path) return {};
  return browse_path_text(*path);
}

bool offered(const std::vector<korv::TagDraft>& list, const korv::TagAddress& address) {
  return std::any_of(list.begin(), list.end(), [&](const korv::TagDraft& d) { return d.address == address; });
}

korv::TagAddress ua_address(std::string node) { return korv::TagAddress{korv::OpcUaAddress{std::move(node)}}; }

}  // namespace

// Works byte by byte: "Flow Rate (m3/h)" becomes "flow_rate_m3_h", and the bytes of a non-ASCII
// letter collapse into one "_", so "Füllstand" becomes "f_llstand". Text without an ASCII letter
// or digit gives an empty key.
std::string tag_key(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch >= 'A' && ch <= 'Z') {
      out.push_back(static_cast<char>(ch - 'A' + 'a'));
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
      out.push_back(ch);
    } else if (!out.empty() && out.back() != '_') {
      out.push_back('_');
    }
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

std::optional<std::string> node_id_nsu_text(const std::vector<std::string>& namespaces, const NodeId& node) {
  if (node.namespace_index >= namespaces.size()) return std::nullopt;
  std::string uri;
  // A ";" inside the URI would end it early for a reader that splits at the first semicolon, as
  // parse_tag_address does. "%" is escaped too, so that a literal "%3B" stays distinct from an
  // escaped ";": "urn:a;b" is written "nsu=urn:a%3Bb;...".
  for (char ch : namespaces[node.namespace_index]) {
    if (ch == ';') {
      uri += "%3B";
    } else if (ch == '%') {
      uri += "%25";
    } else {
      uri.push_back(ch);
    }
  }
  return "nsu=" + uri + ";" + identifier_text(node.identifier);
}

std::optional<korv::TagDraft> item_tag_choice(const LiveModel& model, std::string_view connection,
                                              const SubscriptionModel& subscription, const SubscriptionRow& row) {
  const LiveConnection* c = find_connection(model, connection);
  if (c == nullptr) return std::nullopt;
  auto text = node_id_nsu_text(namespaces_of(*c), row.node);
  if (!text) return std::nullopt;
  korv::TagDraft d;
  d.connection = c->id;
  d.address = ua_address(std::move(*text));
  d.name = row.browse_path.empty() ? tag_key(row.display_name) : key_of(row.browse_path, row.display_name);
  d.unit = row.unit;
  // The bytes C2 B7 are the middle dot in UTF-8. The detail shows the index form of the node,
  // while the address keeps the URI form.
  d.detail = fmt::format("{} \xC2\xB7 {}", subscription.name, node_id_text(row.node));
  return d;
}

std::vector<korv::TagDraft> connection_tag_choices(const LiveModel& model, std::string_view connection) {
  std::vector<korv::TagDraft> out;
  const LiveConnection* c = find_connection(model, connection);
  if (c == nullptr) return out;
  const auto& namespaces = namespaces_of(*c);
  // Monitored items go first so that, for a node found in both sources, the draft with the
  // subscription's unit and detail is the one kept.
  for (const SubscriptionModel& s : c->subscriptions) {
    if (s.events) continue;
    for (const SubscriptionRow& row : s.rows) {
      auto d = item_tag_choice(model, connection, s, row);
      // Only addresses are compared, so two drafts may still carry the same name.
      if (d && !offered(out, d->address)) out.push_back(std::move(*d));
    }
  }
  if (!c->node_index) return out;
  // Holds the sort keys as ready text, so they are built once per node and not in each comparison.
  // The pointers refer to entries of the node index, which must stay unchanged while this list is
  // in use.
  struct Variable {
    std::string path;
    std::string id;
    const NodeId* node;
    const IndexedNode* summary;
  };
  std::vector<Variable> variables;
  for (const auto& [id, n] : c->node_index->nodes) {
    if (n.node_class != NodeClass::Variable) continue;
    variables.push_back({path_text(n.path), node_id_text(id), &id, &n});
  }
  // Orders by path, with the NodeId text deciding between equal paths. Variables without a path
  // have an empty one and come first.
  std::sort(variables.begin(), variables.end(),
            [](const Variable& a, const Variable& b) { return std::tie(a.path, a.id) < std::tie(b.path, b.id); });
  for (const Variable& v : variables) {
    auto text = node_id_nsu_text(namespaces, *v.node);
    if (!text) continue;
    korv::TagDraft d;
    d.connection = c->id;
    d.address = ua_address(std::move(*text));
    if (offered(out, d.address)) continue;
    d.name = key_of(v.summary->path, v.summary->label);
    d.detail = "Address space \xC2\xB7 " + v.id;
    out.push_back(std::move(d));
  }
  return out;
}

std::expected<korv::TagAddress, std::string> parse_tag_address(const LiveModel& model, std::string_view connection,
                                                               std::string_view text) {
  const std::string_view trimmed = korv::text::trim_white_space(text);
  // Shared by both failures of the "nsu=" branch. The escaped bytes are curly quotation marks in
  // UTF-8.
  auto identifier_error = [](std::string_view identifier) {
    return std::unexpected(fmt::format("\xE2\x80\x9C{}\xE2\x80\x9D is not a NodeId identifier (i=, s=, g= or b=)", identifier));
  };
  if (trimmed.size() >= 4 && trimmed.starts_with("nsu=")) {
    // The search starts behind the four characters of "nsu=". In "nsu=urn:a;s=B" the semicolon is
    // at 9, so the URI is the 5 characters from 4 and the identifier is "s=B".
    const std::size_t semicolon = trimmed.find(';', 4);
    if (semicolon == std::string_view::npos)
      return std::unexpected(std::string("nsu=<namespace URI>;<identifier>, as in nsu=urn:example;s=Speed"));
    const std::string_view uri = trimmed.substr(4, semicolon - 4);
    const std::string_view identifier = trimmed.substr(semicolon + 1);
    if (uri.empty()) return identifier_error(identifier);
    // The parser is given a whole NodeId, so a fixed index is put in front to test the identifier
    // alone. The parsed node is dropped and the index never reaches the address.
    if (!node_id_from_text("ns=1;" + std::string(identifier))) return identifier_error(identifier);
    // This return comes before the connection lookup, so a URI address is accepted even when the
    // model lacks the connection or its array.
    return ua_address(std::string(trimmed));
  }
  auto node = node_id_from_text(trimmed);
  if (!node)
    return std::unexpected(
        fmt::format("\xE2\x80\x9C{}\xE2\x80\x9D is not a NodeId (ns=2;s=Intake.P101.Speed or nsu=\xE2\x80\xA6)", trimmed));
  const LiveConnection* c = find_connection(model, connection);
  if (c == nullptr) return std::unexpected(std::string("The server is not saved"));
  // An index means something only with the connection's array, so here, unlike in the "nsu="
  // branch, the connection must exist and its array must cover the index.
  auto portable = node_id_nsu_text(namespaces_of(*c), *node);
  if (!portable)
    return std::unexpected(fmt::format("{} has not said the URI of namespace {}: write the node as nsu=<URI>;\xE2\x80\xA6",
                                       c->name, node->namespace_index));
  return ua_address(std::move(*portable));
}

}  // namespace opc::ui
