#pragma once
// Register names matched by the hashes of their names: the map check finds the registers that
// repeat an earlier name, the map diff pairs the registers of two maps. One table over every
// name would be read at random, and past a few ten thousand registers each probe waits for
// memory. Instead the hashes are spread by their top bits into buckets of a few hundred, each
// searched with a table small enough to stay in the nearest cache: every other step reads and
// writes in order, so the cost per name stays the same at any map size. Names are compared
// only where whole hashes agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mb::detail {

// A name's hash and position, and its first bytes: most names fit, so two of them are
// compared here, without reading the registers, which lie far apart in memory.
struct NameHash {
  static constexpr std::size_t kept = 16;

  std::uint64_t hash = 0;
  std::uint32_t position = 0;
  std::uint32_t size = 0;
  char head[kept] = {};

  NameHash() = default;
  NameHash(std::uint64_t h, std::uint32_t p, std::string_view name)
      : hash(h), position(p), size(static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), 0xFFFFFFFFu))) {
    std::copy_n(name.data(), std::min(name.size(), kept), head);
  }

  // Whether two names are equal: `name()` and `other_name()` give the whole names, asked for
  // only when the first bytes cannot tell.
  template <class Name, class OtherName>
  bool same_name(const NameHash& other, Name&& name, OtherName&& other_name) const {
    if (hash != other.hash || size != other.size) return false;
    if (size <= kept) return std::equal(head, head + size, other.head);
    return name() == other_name();
  }
};

// Entries spread into 2^bits buckets by the top bits of their hash, in their order inside each.
class NameBuckets {
 public:
  NameBuckets(const std::vector<NameHash>& entries, int bits) : bits_(bits), starts_((std::size_t{1} << bits) + 1, 0) {
    for (const NameHash& e : entries) ++starts_[bucket_of(e.hash) + 1];
    for (std::size_t b = 0; b + 1 < starts_.size(); ++b) {
      largest_ = std::max<std::size_t>(largest_, starts_[b + 1]);
      starts_[b + 1] += starts_[b];
    }
    spread_.resize(entries.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (const NameHash& e : entries) spread_[next[bucket_of(e.hash)]++] = e;
  }

  // Bits that make buckets of about 256 entries out of `n`.
  static int bits_for(std::size_t n) {
    int bits = 0;
    while (bits < 20 && (n >> bits) > 256) ++bits;
    return bits;
  }

  std::size_t buckets() const { return starts_.size() - 1; }
  const NameHash* begin(std::size_t b) const { return spread_.data() + starts_[b]; }
  std::size_t size(std::size_t b) const { return starts_[b + 1] - starts_[b]; }
  std::size_t largest() const { return largest_; }

 private:
  std::size_t bucket_of(std::uint64_t h) const {
    return bits_ == 0 ? std::size_t{0} : static_cast<std::size_t>(h >> (64 - bits_));
  }

  int bits_;
  std::vector<std::uint32_t> starts_;
  std::vector<NameHash> spread_;
  std::size_t largest_ = 0;
};

// An open-addressed table over one bucket's entries, reused from bucket to bucket.
class BucketTable {
 public:
  explicit BucketTable(std::size_t largest) {
    std::size_t slots = 16;
    while (slots < 2 * largest) slots *= 2;
    slots_.resize(slots);
  }

  // Empties the table for a bucket of `count` entries at `first`.
  void start(const NameHash* first, std::size_t count) {
    first_ = first;
    mask_ = 15;
    while (mask_ + 1 < 2 * count) mask_ = mask_ * 2 + 1;
    std::fill_n(slots_.begin(), mask_ + 1, 0u);
  }

  // The index in the bucket of the held entry whose name equals the one of `e` (`name()`
  // gives that whole name, `name_at` the held ones'); when none is held, holds entry `index`
  // when `insert` is set. Returns -1 when none was held.
  template <class Name, class NameAt>
  std::ptrdiff_t find(const NameHash& e, Name&& name, NameAt&& name_at, std::size_t index, bool insert) {
    for (std::size_t slot = static_cast<std::size_t>(e.hash) & mask_;; slot = (slot + 1) & mask_) {
      const std::uint32_t held = slots_[slot];
      if (held == 0) {
        if (insert) slots_[slot] = static_cast<std::uint32_t>(index + 1);
        return -1;
      }
      const NameHash& other = first_[held - 1];
      if (e.same_name(other, name, [&] { return name_at(other.position); })) return static_cast<std::ptrdiff_t>(held - 1);
    }
  }

 private:
  std::vector<std::uint32_t> slots_;  // index in the bucket + 1; 0 is free
  const NameHash* first_ = nullptr;
  std::size_t mask_ = 15;
};

// The positions, ascending, whose name an earlier position holds. `hashes` holds one entry
// per position in position order; `name_at(position)` gives that position's name.
template <class NameAt>
std::vector<std::uint32_t> repeated_names(const std::vector<NameHash>& hashes, NameAt&& name_at) {
  std::vector<std::uint32_t> repeated;
  if (hashes.size() < 2) return repeated;
  const NameBuckets buckets(hashes, NameBuckets::bits_for(hashes.size()));
  BucketTable table(buckets.largest());
  for (std::size_t b = 0; b < buckets.buckets(); ++b) {
    const NameHash* first = buckets.begin(b);
    const std::size_t count = buckets.size(b);
    if (count < 2) continue;
    table.start(first, count);
    for (std::size_t k = 0; k < count; ++k) {
      const auto name = [&] { return name_at(first[k].position); };
      if (table.find(first[k], name, name_at, k, true) >= 0)
        repeated.push_back(first[k].position);
    }
  }
  std::sort(repeated.begin(), repeated.end());
  return repeated;
}

// Pairs each of `probes` with the first of `bases` of its name: `base_of_probe[position]`
// becomes that base's position (left as it is when no base has the name), and
// `base_matched[position]` is set for every base whose name some probe has. Both lists hold
// one entry per position in position order.
template <class BaseNameAt, class ProbeNameAt>
void pair_names(const std::vector<NameHash>& bases, BaseNameAt&& base_name_at, const std::vector<NameHash>& probes,
                ProbeNameAt&& probe_name_at, std::vector<std::size_t>& base_of_probe, std::vector<bool>& base_matched) {
  const int bits = NameBuckets::bits_for(std::max(bases.size(), probes.size()));
  const NameBuckets base_buckets(bases, bits);
  const NameBuckets probe_buckets(probes, bits);
  BucketTable table(base_buckets.largest());
  std::vector<std::uint32_t> first_of;  // by index in the bucket: the first base of its name
  std::vector<bool> matched;            // by index in the bucket, for first bases
  for (std::size_t b = 0; b < base_buckets.buckets(); ++b) {
    const NameHash* first = base_buckets.begin(b);
    const std::size_t count = base_buckets.size(b);
    if (count == 0 || probe_buckets.size(b) == 0) continue;
    table.start(first, count);
    first_of.resize(count);
    matched.assign(count, false);
    for (std::size_t k = 0; k < count; ++k) {
      const auto name = [&] { return base_name_at(first[k].position); };
      const std::ptrdiff_t held = table.find(first[k], name, base_name_at, k, true);
      first_of[k] = held < 0 ? static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(held);
    }
    const NameHash* probe = probe_buckets.begin(b);
    for (std::size_t k = 0; k < probe_buckets.size(b); ++k) {
      const auto name = [&] { return probe_name_at(probe[k].position); };
      const std::ptrdiff_t held = table.find(probe[k], name, base_name_at, 0, false);
      if (held < 0) continue;
      base_of_probe[probe[k].position] = first[held].position;
      matched[static_cast<std::size_t>(held)] = true;
    }
    for (std::size_t k = 0; k < count; ++k)
      if (matched[first_of[k]]) base_matched[first[k].position] = true;
  }
}

}  // namespace mb::detail
