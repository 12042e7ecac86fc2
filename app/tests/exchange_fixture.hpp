/*
 * Builds in-memory front ends whose live entries and exported records describe the same
 * connections under the same ids. bench_registry makes one per requested kind, fills it, then
 * moves it into the registry. Exporting returns the stored records as they are, while an import
 * check goes through judge. The site list comes separately from bench_sites.
 */
#pragma once
// A registry for the exchange-file tests: fake front ends that export given records and judge
// imports by a rule the test sets.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "registry/registry.hpp"
#include "shell_fakes.hpp"

namespace exchange_test {

class ExportingFrontEnd : public shell_test::FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  std::vector<korv::ConnectionRecord> export_connections() const override { return exported; }
  std::expected<korv::AcceptedConnection, std::string> check_import(const korv::ConnectionRecord& r) const override {
    // An empty std::function would throw when called, so with no rule set each record is accepted
    // unchanged.
    if (judge) return judge(r);
    return korv::AcceptedConnection{r};
  }
  std::vector<korv::ConnectionRecord> exported;
  std::function<std::expected<korv::AcceptedConnection, std::string>(const korv::ConnectionRecord&)> judge;
};

// The id is not read from the JSON: the caller keeps both equal.
inline korv::ConnectionRecord record(korv::ProtocolKind kind, std::string id, std::string json) {
  korv::ConnectionRecord r;
  r.kind = kind;
  r.id = std::move(id);
  r.fields_json = std::move(json);
  return r;
}

inline korv::ConnectionEntry in_site(std::string id, korv::ProtocolKind kind, std::string name, std::string site) {
  korv::ConnectionEntry e = shell_test::entry(std::move(id), kind);
  e.name = std::move(name);
  e.site = std::move(site);
  return e;
}

// Two Modbus connections in site "bench" and an MQTT connection without a site; `kinds` picks
// which front ends the build has.
inline korvel::Registry bench_registry(std::vector<korv::ProtocolKind> kinds = {korv::kind_modbus, korv::kind_mqtt}) {
  std::vector<korvel::Candidate> candidates;
  // A kind other than Modbus or MQTT still gets a front end, with no entries or records.
  for (auto kind : kinds) {
    auto fe = std::make_unique<ExportingFrontEnd>(kind, "fe" + std::to_string(static_cast<int>(kind)));
    if (kind == korv::kind_modbus) {
      fe->entries = {in_site("mb1", korv::kind_modbus, "Line A", "bench"), in_site("mb2", korv::kind_modbus, "Line B", "bench")};
      // The keys are unsorted: mb2 starts with "port" here, but with "id" in the sorted export.
      fe->exported = {record(korv::kind_modbus, "mb1", R"({"name":"Line A","id":"mb1","host":"10.0.0.7","port":502,"site":"bench"})"),
                      record(korv::kind_modbus, "mb2", R"({"port":1502,"name":"Line B","id":"mb2","site":"bench","unit":[1,2]})")};
    } else if (kind == korv::kind_mqtt) {
      fe->entries = {in_site("broker", korv::kind_mqtt, "Broker", "")};
      fe->exported = {record(korv::kind_mqtt, "broker", R"({"name":"Broker","id":"broker","url":"mqtts://b.example:8883"})")};
    }
    candidates.push_back({std::move(fe), false});
  }
  return korvel::build_registry(std::move(candidates));
}

// No bench connection uses "hall", so the export test expects one site, not two.
inline std::vector<korv::Site> bench_sites() { return {{"bench", "Test bench"}, {"hall", "Hall 2"}}; }

}  // namespace exchange_test
