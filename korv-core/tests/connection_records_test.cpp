// The exchange records of saved connections and of an accepted import: every field lands where
// its name says, in order, and a connection without an entry is left out.
#include "korv/connection_records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A stand-alone profile type with just the members these tests need. `travels` defaults to true,
// so only the profile to be left out has to mention it.
struct Profile {
  std::string id, name, site;
  bool travels = true;
};

// A flat copy of a record, in the member order that the expected rows are written in.
struct Row {
  korv::ProtocolKind kind;
  std::string id, name, site, fields;
};

Row row_of(const korv::ConnectionRecord& r) { return {r.kind, r.id, r.name, r.site, r.fields_json}; }

// Id, name and site differ within the Modbus rows, so swapped members would be caught.
TEST(ConnectionRecords, OneRecordPerTravellingProfileInOrder) {
  struct Case {
    const char* what;
    korv::ProtocolKind kind;
    std::vector<Profile> profiles;
    std::vector<Row> want;
  };
  const Case cases[] = {
      {"no profiles", korv::kind_opcua, {}, {}},
      {"each field from its member",
       korv::kind_modbus,
       {{"linea", "Line A", "Hall 2"}, {"mbsim", "Simulator", ""}},
       {{korv::kind_modbus, "linea", "Line A", "Hall 2", "{\"of\":\"linea\"}"},
        {korv::kind_modbus, "mbsim", "Simulator", "", "{\"of\":\"mbsim\"}"}}},
      {"a profile without an entry is left out, the rest keep their order",
       korv::kind_opcua,
       {{"a", "A", "S"}, {"b", "B", "S", false}, {"c", "C", "T"}},
       {{korv::kind_opcua, "a", "A", "S", "{\"of\":\"a\"}"}, {korv::kind_opcua, "c", "C", "T", "{\"of\":\"c\"}"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The callback supplies the fields text, and nullopt drops the profile. Putting the id into
    // the text ties each entry to its profile: of a, b and c, with b not travelling, the results
    // must carry "a" and "c" in that order.
    const auto records = korv::connection_records(c.kind, c.profiles, [](const Profile& p) -> std::optional<std::string> {
      if (!p.travels) return std::nullopt;
      return "{\"of\":\"" + p.id + "\"}";
    });
    // Stops the test on a size mismatch, before the loop indexes `want` by the positions in
    // `records`.
    ASSERT_EQ(records.size(), c.want.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Row got = row_of(records[i]);
      EXPECT_EQ(got.kind, c.want[i].kind);
      EXPECT_EQ(got.id, c.want[i].id);
      EXPECT_EQ(got.name, c.want[i].name);
      EXPECT_EQ(got.site, c.want[i].site);
      EXPECT_EQ(got.fields, c.want[i].fields);
    }
  }
}

// The name comes from the import entry, even when it is empty, while kind, id, site and fields
// stay those of the record. Summary and note are passed through, and an absent note stays absent.
TEST(ConnectionRecords, AcceptedRecordTakesTheEntrysNameAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::string entry_name;
    std::string summary;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"renamed by its entry, with a note", "Line A (copy)", "TCP 127.0.0.1:502", "its password is not in the file"},
      {"no note", "Plant", "opc.tcp://127.0.0.1:4840", std::nullopt},
      {"an empty name stays empty", "", "", std::nullopt},
  };
  // One record serves all cases. Its name "Broker" differs from every entry name, so a name that
  // was not replaced would fail.
  const korv::ConnectionRecord record =
      korv::connection_record(korv::kind_mqtt, "broker", "Broker", "Roof", "{\"host\":\"127.0.0.1\"}");
  // Every case must start from the unrenamed record, which is const and shared by the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const korv::AcceptedConnection got = korv::accepted_connection(record, c.entry_name, c.summary, c.note);
    EXPECT_EQ(got.record.kind, korv::kind_mqtt);
    EXPECT_EQ(got.record.id, "broker");
    EXPECT_EQ(got.record.name, c.entry_name);
    EXPECT_EQ(got.record.site, "Roof");
    EXPECT_EQ(got.record.fields_json, "{\"host\":\"127.0.0.1\"}");
    EXPECT_EQ(got.summary, c.summary);
    EXPECT_EQ(got.note, c.note);
  }
}

}  // namespace
