// Scalars we write, read by an outside YAML reader: PyYAML's safe loader must see our strings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korv/yaml/writer.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

// Loads the file and prints each value's type name and, for a string, the string, as JSON.
constexpr const char* load_script =
    "import json, sys, yaml\n"
    "with open(sys.argv[1], encoding='utf-8') as f:\n"
    "    doc = yaml.safe_load(f)\n"
    "print(json.dumps([[type(v).__name__, v if isinstance(v, str) else repr(v)] for v in doc['v']]))\n";

TEST(YamlWriterOutside, PyYamlReadsEveryTextAsItsString) {
  const std::vector<std::string> texts = {
      "2001-12-14 21:59:43", "2001-12-14t21:59:43.10-05:00", "2001-12-14T21:59:43Z", "2001-12-14 21:59:43.10 -5",
      "2001-1-4 1:59:43.", "2001-12-14", "2001-13-45 25:61:61", "2002-12-14 Z", "2001-12-14 21:59",
      "a\xEF\xBF\xBE" "b", "\xEF\xBF\xBF", "x\xEF\xBF\xBDy", "\xC2\x85", "\xE2\x80\xA8", "Plant floor", "10:30",
      "1_000", "0o17", "Yes", "~"};
  std::string doc = "v:\n";
  for (const auto& t : texts) {
    doc += "  - ";
    korv::yaml::write_yaml_scalar(doc, t);
    doc += "\n";
  }
  korv_test::TempDir dir("yaml-pyyaml");
  korv_test::write_file(dir / "doc.yaml", doc);
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", load_script, (dir / "doc.yaml").string()});
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err << "\n" << doc;
  const auto read = nlohmann::json::parse(r.out);
  ASSERT_EQ(read.size(), texts.size()) << doc;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(read[i][0], "str") << texts[i] << " read as " << read[i].dump();
    EXPECT_EQ(read[i][1], texts[i]) << texts[i];
  }
}

}  // namespace
