// Writing mDNS queries and reading replies, every count and length checked against the packet.
#include "discover/mdns_message.hpp"

#include <algorithm>

namespace mqtt::engine::mdns {
namespace {

// Turns a name and type into the bytes of an mDNS query, and a received packet into a list of
// typed records. All reading goes through a position that advances only after a bounds check, and
// parse_reply is all or nothing: one malformed record discards the whole reply. Names are kept as
// lists of labels, so a dot inside a label is not confused with a separator; the text forms are
// conversions beside that.
constexpr std::size_t max_name_bytes = 255;
constexpr std::size_t max_label_bytes = 63;
constexpr int max_jumps = 16;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Holds only a view, so the packet's bytes must outlive it. A false result means the packet is
// malformed.
class Reader {
 public:
  explicit Reader(ByteView m) : m_(m) {}
  // Big-endian: bytes 0x01 0x2C give 300. On failure the position stays where it was.
  bool u16(std::size_t& at, std::uint16_t& out) const {
    if (at + 2 > m_.size()) return false;
    out = static_cast<std::uint16_t>(m_[at] << 8 | m_[at + 1]);
    at += 2;
    return true;
  }
  // A name starting at `at`; `at` moves past its encoding where it is (not past jumps).
  bool name(std::size_t& at, Name& out) const {
    out.clear();
    std::size_t pos = at;
    // Starts at 1 for the closing zero byte, which the 255-byte limit includes. Labels reached
    // through jumps count too.
    std::size_t total = 1;
    int jumps = 0;
    bool jumped = false;
    for (;;) {
      if (pos >= m_.size()) return false;
      const std::uint8_t len = m_[pos];
      if ((len & 0xC0) == 0xC0) {
        if (pos + 1 >= m_.size()) return false;
        // The low 14 bits are an offset from the packet's start: 0xC0 0x0C points to byte 12, just
        // after the header.
        const std::size_t target = static_cast<std::size_t>(len & 0x3F) << 8 | m_[pos + 1];
        // Only backwards, and a bounded number of times: no loop can form.
        if (target >= pos || ++jumps > max_jumps) return false;
        // Only the first jump sets the caller's position, since the name's encoding ends there
        // with its two pointer bytes; what follows is read elsewhere in the packet.
        if (!jumped) at = pos + 2;
        jumped = true;
        pos = target;
        continue;
      }
      // The top bits 01 and 10 mark neither a plain label nor a pointer, so such a name is
      // rejected.
      if (len & 0xC0) return false;
      if (len == 0) {
        if (!jumped) at = pos + 1;
        return true;
      }
      if (len > max_label_bytes || pos + 1 + len > m_.size()) return false;
      total += len + 1;
      if (total > max_name_bytes) return false;
      out.emplace_back(reinterpret_cast<const char*>(m_.data() + pos + 1), len);
      pos += 1 + len;
    }
  }

 private:
  ByteView m_;
};

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

// Every label gets a dot after it, the last one too, and the empty name gives an empty text. Dots
// inside a label are not escaped, so parse_name_text would split there.
std::string name_text(const Name& name) {
  std::string out;
  for (const auto& label : name) {
    out += label;
    out += '.';
  }
  return out;
}

// Ignores case for ASCII letters only, label by label; other bytes must match exactly.
bool same_name(const Name& a, const Name& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].size() != b[i].size() ||
        !std::equal(a[i].begin(), a[i].end(), b[i].begin(), [](char x, char y) { return lower(x) == lower(y); }))
      return false;
  return true;
}

// One trailing dot adds no label: "_mqtt._tcp.local." and "_mqtt._tcp.local" both give three. Two
// dots in a row give an empty label.
Name parse_name_text(std::string_view dotted) {
  Name out;
  while (!dotted.empty()) {
    const auto dot = dotted.find('.');
    out.emplace_back(dotted.substr(0, dot));
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  return out;
}

Bytes build_query(std::uint16_t id, const Name& name, std::uint16_t type) {
  Bytes b;
  put16(b, id);
  put16(b, 0);  // a standard query
  // One question, followed by zero counts for the three record sections.
  put16(b, 1);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  for (const auto& label : name) {
    // A longer label is cut to 63 bytes, in its length and its content alike; a larger length byte
    // would set the top bits that mark a pointer.
    b.push_back(static_cast<std::uint8_t>(std::min(label.size(), max_label_bytes)));
    b.insert(b.end(), label.begin(), label.begin() + static_cast<std::ptrdiff_t>(std::min(label.size(), max_label_bytes)));
  }
  b.push_back(0);
  put16(b, type);
  // Class IN.
  put16(b, 1);
  return b;
}

std::optional<std::vector<Record>> parse_reply(ByteView m) {
  if (m.size() < 12 || m.size() > max_reply_bytes) return std::nullopt;
  const Reader r(m);
  // Skips the id, which is not checked against any query.
  std::size_t at = 2;
  std::uint16_t flags = 0, qd = 0, an = 0, ns = 0, ar = 0;
  if (!r.u16(at, flags) || !r.u16(at, qd) || !r.u16(at, an) || !r.u16(at, ns) || !r.u16(at, ar)) return std::nullopt;
  if (!(flags & 0x8000)) return std::nullopt;  // a query, not a reply
  Name name;
  for (std::uint16_t i = 0; i < qd; ++i) {
    if (!r.name(at, name) || at + 4 > m.size()) return std::nullopt;
    // Steps over the question's type and class.
    at += 4;
  }
  std::vector<Record> out;
  // Answer, authority and additional records are read as one list. The sum is a size_t, so three
  // 16-bit counts cannot wrap.
  const std::size_t records = static_cast<std::size_t>(an) + ns + ar;
  for (std::size_t i = 0; i < records; ++i) {
    Record rec;
    // Class and TTL are read only to move past them.
    std::uint16_t type = 0, klass = 0, ttl_high = 0, ttl_low = 0, length = 0;
    if (!r.name(at, rec.name) || !r.u16(at, type) || !r.u16(at, klass) || !r.u16(at, ttl_high) || !r.u16(at, ttl_low) ||
        !r.u16(at, length))
      return std::nullopt;
    if (at + length > m.size()) return std::nullopt;
    const std::size_t end = at + length;
    rec.type = type;
    std::size_t p = at;
    switch (type) {
      case type_ptr: {
        Name target;
        // The name may jump back outside the record, but p stops after its encoding here, which
        // must lie within the record's length.
        if (!r.name(p, target) || p > end) return std::nullopt;
        rec.data = std::move(target);
        break;
      }
      case type_srv: {
        Srv srv;
        std::uint16_t priority = 0, weight = 0;
        if (!r.u16(p, priority) || !r.u16(p, weight) || !r.u16(p, srv.port) || !r.name(p, srv.target) || p > end) return std::nullopt;
        rec.data = std::move(srv);
        break;
      }
      case type_txt: {
        std::vector<std::string> entries;
        while (p < end) {
          const std::size_t len = m[p];
          if (p + 1 + len > end) return std::nullopt;
          // Empty entries are dropped, so a TXT record of a single zero byte gives an empty list.
          if (len > 0) entries.emplace_back(reinterpret_cast<const char*>(m.data() + p + 1), len);
          p += 1 + len;
        }
        rec.data = Txt{std::move(entries)};
        break;
      }
      case type_a:
      case type_aaaa: {
        const std::size_t want = type == type_a ? 4 : 16;
        // The length must be exact, so the copy below fits the address bytes.
        if (length != want) return std::nullopt;
        IpAddress a;
        a.v6 = type == type_aaaa;
        std::copy(m.begin() + static_cast<std::ptrdiff_t>(at), m.begin() + static_cast<std::ptrdiff_t>(end), a.bytes.begin());
        rec.data = a;
        break;
      }
      // Other types keep their name and type, without data.
      default: break;
    }
    // Continues from the stated length and not from p, so unknown types and bytes left over in a
    // record are skipped.
    at = end;
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace mqtt::engine::mdns
