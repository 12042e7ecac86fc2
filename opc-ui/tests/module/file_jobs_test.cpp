// The file jobs: the export path check, the certificate export as DER and PEM read back by the
// openssl program, the plain writes and the settings snapshot read by Python's json.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "korv_test/temp_dir.hpp"
#include "module/file_jobs.hpp"

namespace opc::ui {
namespace {

namespace fs = std::filesystem;

// These tests call the job functions mostly on the test's own thread, so a job's answer is in its
// channel as soon as the call returns; the last test also goes through real threads. What the jobs
// write is read back by other programs, and run returns what such a program printed to standard
// output, or an empty string if the pipe could not be opened. It does not report the exit status,
// so commands whose status matters go through std::system.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

// Single quotes keep the shell from splitting or expanding the path. The path itself must not
// contain a single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(LiveExport, CheckExportPath) {
  korv_test::TempDir d("opc-export");
  fs::create_directories(d / "certs");
  const std::string certs = (d / "certs").string();
  struct Case {
    std::string typed;
    std::string sentence;
  };
  // Blank text, a relative path, a trailing slash or backslash, an existing folder and a missing
  // parent are each refused with a sentence for the user.
  const Case refused[] = {
      {"   ", "Type where to write the files."},
      {"", "Type where to write the files."},
      {"client.der", "Type the full path, from the root of the disk."},
      {certs + "/", "That is a folder: add a file name."},
      {certs + "\\", "That is a folder: add a file name."},
      {certs, "That is a folder: add a file name."},
      {(d / "missing" / "ours").string(), "The folder " + (d / "missing").string() + " does not exist."},
  };
  for (const auto& c : refused) {
    const auto got = check_export_path(c.typed);
    ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.typed;
    EXPECT_EQ(std::get<std::string>(got), c.sentence);
  }
  struct Written {
    std::string typed;
    std::string base;
  };
  // Outer spaces and a final .der, .pem or .cer in either case are dropped: " ours.CER " becomes
  // ours. Other endings stay, so client.old is written as client.old.der. A name that is only
  // ".der" is kept whole, and a backslash counts as a folder sign only at the end.
  const Written written[] = {
      {" " + certs + "/ours.CER ", certs + "/ours"},
      {certs + "/client.PEM", certs + "/client"},
      {certs + "/client.old", certs + "/client.old"},
      {certs + "/.der", certs + "/.der"},
      {certs + "/back\\slash", certs + "/back\\slash"},
  };
  for (const auto& c : written) {
    const auto got = check_export_path(c.typed);
    ASSERT_TRUE(std::holds_alternative<ExportPaths>(got)) << c.typed;
    EXPECT_EQ(std::get<ExportPaths>(got), (ExportPaths{c.base + ".der", c.base + ".pem"}));
  }
}

TEST(LiveExport, PemLinesOfSixtyFour) {
  // 100 bytes are 33 groups of three and one byte over, so 34 groups of four characters: 136,
  // split as 64 + 64 + 8. The single byte left over gives the "==" at the end.
  const std::vector<std::uint8_t> der(100, 0x5A);
  const std::string pem = pem_text(der);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text ended by a line feed becomes a line; anything after the last one would leave start
  // short of the size.
  for (std::size_t nl; (nl = pem.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(pem.substr(start, nl - start));
  }
  EXPECT_EQ(start, pem.size());  // the last line ends with a line feed too
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "-----BEGIN CERTIFICATE-----");
  EXPECT_EQ(lines[1].size(), 64u);
  EXPECT_EQ(lines[2].size(), 64u);
  EXPECT_EQ(lines[3].size(), 8u);
  EXPECT_TRUE(lines[3].ends_with("=="));
  EXPECT_EQ(lines[4], "-----END CERTIFICATE-----");
  // No bytes give the two marker lines with no blank line between them.
  EXPECT_EQ(pem_text({}), "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
}

TEST(LiveExport, CertificateExportReadsBackWithOpenssl) {
  korv_test::TempDir d("opc-export");
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + quoted(d / "k.pem") +
                         " -outform der -out " + quoted(d / "c.der") + " -subj /CN=Test -days 2 2>/dev/null")
                            .c_str()),
            0);
  const std::string der_text = korv_test::read_file(d / "c.der");
  const std::vector<std::uint8_t> der(der_text.begin(), der_text.end());
  auto [tx, rx] = make_channel<ExportOutcome>();
  int repaints = 0;
  // The job runs on this thread, so a plain int can count the repaints and the answer can be
  // popped at once without waiting.
  export_certificate_job((d / "ours").string(), der, false, std::move(tx), [&] { ++repaints; });
  auto outcome = rx.try_pop();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(repaints, 1);
  ASSERT_TRUE(std::holds_alternative<ExportWritten>(*outcome));
  // The fingerprint is taken over the certificate itself and not over the file's text, so the DER
  // and PEM copies must give the same one.
  const std::string der_print =
      run("openssl x509 -inform der -in " + quoted(d / "ours.der") + " -noout -fingerprint -sha256");
  const std::string pem_print = run("openssl x509 -in " + quoted(d / "ours.pem") + " -noout -fingerprint -sha256");
  // Needed because two failed commands would both give an empty string and compare equal.
  EXPECT_FALSE(der_print.empty());
  EXPECT_EQ(der_print, pem_print);
  EXPECT_EQ(run("awk 'length>64' " + quoted(d / "ours.pem")), "");
  EXPECT_FALSE(fs::exists(d / "ours.der.tmp"));

  // A second export without replace lists what is there, DER first; with replace it writes.
  auto again = export_certificate((d / "ours").string(), der, false);
  ASSERT_TRUE(std::holds_alternative<ExportExists>(again));
  EXPECT_EQ(std::get<ExportExists>(again).paths,
            (std::vector<std::string>{(d / "ours.der").string(), (d / "ours.pem").string()}));
  // With the DER file gone, only the PEM file is listed. One existing file is enough to hold the
  // export back, and the missing one is not written.
  fs::remove(d / "ours.der");
  again = export_certificate((d / "ours").string(), der, false);
  EXPECT_EQ(std::get<ExportExists>(again).paths, (std::vector<std::string>{(d / "ours.pem").string()}));
  EXPECT_TRUE(std::holds_alternative<ExportWritten>(export_certificate((d / "ours").string(), der, true)));

  // A target that cannot be written: the system's text, no temporary file left.
  fs::create_directories(d / "ro");
  // A folder with something in it stands where the temporary DER file would go, so the write fails
  // whatever the user's rights are.
  fs::create_directories(d / "ro" / "x.der.tmp" / "blocker");
  auto failed = export_certificate((d / "ro" / "x").string(), der, true);
  ASSERT_TRUE(std::holds_alternative<ExportFailed>(failed));
  EXPECT_TRUE(std::get<ExportFailed>(failed).text.starts_with("Could not write the files: "));
  // The failure is on the DER side, yet nothing temporary may be left for the PEM file either.
  EXPECT_FALSE(fs::exists(d / "ro" / "x.pem.tmp"));
}

TEST(LiveExport, WriteAndItemsJobsSendTheSystemsText) {
  korv_test::TempDir d("opc-export");
  // Two layers: the outer optional from try_pop says whether an answer came, the inner one holds
  // the error text and is empty on success.
  auto [tx, rx] = make_channel<std::optional<std::string>>();
  write_file_job(d / "out.json", "{}", std::move(tx), nullptr);
  auto written = rx.try_pop();
  ASSERT_TRUE(written.has_value());
  EXPECT_FALSE(written->has_value());
  EXPECT_EQ(korv_test::read_file(d / "out.json"), "{}");
  auto [tx2, rx2] = make_channel<std::optional<std::string>>();
  // The job does not create a missing parent folder, unlike the settings save in the next test.
  write_file_job(d / "gone" / "out.json", "{}", std::move(tx2), nullptr);
  auto refused = rx2.try_pop();
  ASSERT_TRUE(refused.has_value() && refused->has_value());
  EXPECT_EQ(**refused, std::make_error_code(std::errc::no_such_file_or_directory).message());

  auto [tx3, rx3] = make_channel<ItemsOutcome>();
  // The count is handed through for the message and not worked out from the text: one line of CSV
  // still reports 42.
  item_ops_job(d / "items.csv", "a,b\n", 42, std::move(tx3), nullptr);
  auto items = rx3.try_pop();
  ASSERT_TRUE(items.has_value());
  ASSERT_TRUE(std::holds_alternative<ItemsWritten>(*items));
  EXPECT_EQ(std::get<ItemsWritten>(*items).count, 42u);
  auto [tx4, rx4] = make_channel<ItemsOutcome>();
  item_ops_job(d / "gone" / "items.csv", "a,b\n", 42, std::move(tx4), nullptr);
  items = rx4.try_pop();
  ASSERT_TRUE(items.has_value());
  EXPECT_TRUE(std::holds_alternative<std::string>(*items));
}

TEST(LiveSettings, SnapshotReadsBackInKeyOrder) {
  korv_test::TempDir d("opc-settings");
  Settings s;
  s.side_width = 300;
  s.recent_watch = {"/w/a.uawatch.yaml"};
  // The folder "new" does not exist yet; saving the settings has to create it.
  const fs::path path = d / "new" / "settings.json";
  save_settings_snapshot(s, path);
  const std::string text = korv_test::read_file(path);
  EXPECT_NE(text.find("\"side_width\": 300.0"), std::string::npos) << text;
  // Python's dict keeps the order of the file, so this checks both the order and that no other key
  // is written: a field left at its default, such as the operator password, does not appear.
  EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import json,sys;d=json.load(open(sys.argv[1]));"
                         "assert list(d)==[\"dark\",\"side_width\",\"inspector_width\",\"recent_watch\"]' " +
                         quoted(path))
                            .c_str()),
            0);
  // An emptied list is written as [] and not left out, so the old entries do not remain in the
  // file.
  s.recent_watch.clear();
  auto save = spawn_settings_save(s, path);
  ASSERT_TRUE(save.has_value());
  // The save runs on its own thread; the file may be read only after the join.
  save->join();
  EXPECT_NE(korv_test::read_file(path).find("\"recent_watch\": []"), std::string::npos);

  // The export of the items through an opc-job thread.
  auto [tx, rx] = make_channel<ItemsOutcome>();
  // mutable lets the lambda move its captured sender on into the job.
  ASSERT_TRUE(spawn_job([tx = std::move(tx), p = d / "items.csv"]() mutable {
                item_ops_job(p, "a\n", 1, std::move(tx), nullptr);
              }).has_value());
  std::optional<ItemsOutcome> items;
  // The job is on another thread here, so the answer is polled for: 500 rounds of 10 ms, about
  // five seconds at most.
  for (int i = 0; i < 500 && !items; ++i) {
    items = rx.try_pop();
    if (!items) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(items.has_value());
  EXPECT_TRUE(std::holds_alternative<ItemsWritten>(*items));
}

}  // namespace
}  // namespace opc::ui
