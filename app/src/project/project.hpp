#pragma once
// The project: sites that group connections, tags that each name one live point of one
// connection, and gateway pairs that join a source tag with the tag a gateway publishes it as.
// Lists keep file (or insertion) order; ids are unique within each list.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/file_stamp.hpp"
#include "korv/records.hpp"
#include "project/tag_list.hpp"

namespace korvel {

// The project's sites, tags and addresses are the records the front ends share.
using korv::find_tag_by_id;
using korv::Site;
using korv::Tag;
using korv::TagAddress;

struct Pair {
  std::string id;
  std::string label;      // the id when the file gives none
  std::string source;     // tag id: the value as the device holds it
  std::string published;  // tag id: the value as the gateway publishes it
  std::string via;        // the gateway path; empty for none
  std::optional<double> tolerance;  // finite, zero or more; none: the check's own default

  friend bool operator==(const Pair& a, const Pair& b);
};

struct Project {
  std::string name;
  std::vector<Site> sites;
  TagList tags;
  std::vector<Pair> pairs;
  friend bool operator==(const Project&, const Project&) = default;
};

// The open project as the application holds it.
struct ProjectDoc {
  Project project;
  std::string file_name;  // shown while there is no path; empty for a project read from a file
  std::optional<std::filesystem::path> path;
  bool dirty = false;
  // Told apart from every other project the process holds, and changed by every edit made
  // through `mark_edited` (the tags count their own changes): what is made from the project
  // is made again when this or the tags' revision differ.
  std::uint64_t revision = next_revision();
  // This project's own number, kept through its edits: a save that ends after another project
  // took its place leaves that one alone.
  std::uint64_t serial = next_revision();
  // The file as it was last read or written, to notice an outside edit; none for a project
  // that has no file yet.
  std::optional<korv::FileStamp> disk;

  // An edit of the sites, pairs or name: the project holds unsaved edits.
  void mark_edited() {
    dirty = true;
    revision = next_revision();
  }

 private:
  static std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
};

}  // namespace korvel
