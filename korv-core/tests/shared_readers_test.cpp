// The shared text readers and writers every form and file uses, and the private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <variant>

#include "korv/overloaded.hpp"
#include "korv/private_folder.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/text/whole_number.hpp"

namespace {

// The limit is inclusive: with 100, "100" is read and "101" is refused. One leading plus and
// leading zeros are accepted, so " +0042 " gives 42. Numbers too big for 64 bits give nullopt and
// do not wrap round.
TEST(WholeNumber, TrimmedDigitsWithinTheFieldsLimit) {
  struct Case {
    const char* text;
    std::uint64_t max;
    std::optional<std::uint64_t> read;
  } cases[] = {
      {"42", 100, 42},
      {" +0042 ", 100, 42},
      {"\xE2\x80\x83" "7\t", 100, 7},  // Unicode blanks trimmed too
      {"100", 100, 100},
      {"101", 100, std::nullopt},
      {"65535", 65535, 65535},
      {"65536", 65535, std::nullopt},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", 4294967295u, std::nullopt},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
      {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
      {"7", 5, std::nullopt},
      {"0", 0, 0},
      {"", 100, std::nullopt},
      {"+", 100, std::nullopt},
      {"++1", 100, std::nullopt},
      {"-1", 100, std::nullopt},
      {"1 2", 100, std::nullopt},
      {"4e1", 100, std::nullopt},
      {"0x10", 100, std::nullopt},
      {"\xD9\xA3", 100, std::nullopt},  // an Arabic-Indic three is no ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(korv::text::whole_number(c.text, c.max), c.read) << '"' << c.text << '"';
}

// Large and small magnitudes are written out with zeros, so 1.5e-7 becomes "0.00000015". Negative
// zero keeps its sign.
TEST(ShortestDecimal, FewestDigitsWithoutAnExponentAndTheCallersWords) {
  using korv::text::shortest_decimal;
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},   {50.0, "50"},        {-30.5, "-30.5"},   {0.0, "0"},
      {-0.0, "-0"},   {1e21, "1000000000000000000000"},        {1.5e-7, "0.00000015"},
      {123456789012345678.0, "123456789012345680"},
      // Past 2^53 the fewest significant digits, not the nearest double's exact ones.
      {1e39, "1000000000000000000000000000000000000000"}, {-2.5e-3, "-0.0025"}, {12.0625, "12.0625"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.text) << c.value;
  // A float must be formatted at its own precision. Widened to double first, 0.1f would need many
  // more digits to read back the same, and would not print as "0.1".
  EXPECT_EQ(shortest_decimal(0.1f), "0.1");
  EXPECT_EQ(shortest_decimal(1e38f), "100000000000000000000000000000000000000");
  // The largest double is about 1.8e308, so its whole part has 309 digits.
  EXPECT_EQ(shortest_decimal(std::numeric_limits<double>::max()).size(), 309u);
  EXPECT_EQ(shortest_decimal(-std::numeric_limits<double>::denorm_min()).size(), 327u);  // "-0." and 324 places

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(shortest_decimal(nan), "NaN");
  EXPECT_EQ(shortest_decimal(inf), "inf");
  EXPECT_EQ(shortest_decimal(-inf), "-inf");
  // The words are given in the order NaN, positive infinity, negative infinity. The negative word
  // is used as it stands, with no sign put in front.
  const korv::text::NonFiniteWords yaml{".nan", ".inf", "-.inf"};
  EXPECT_EQ(shortest_decimal(nan, yaml), ".nan");
  EXPECT_EQ(shortest_decimal(-inf, yaml), "-.inf");
  EXPECT_EQ(shortest_decimal(std::numeric_limits<float>::infinity(), yaml), ".inf");
}

TEST(PrivateFolder, NewEachTimeOnlyForThisUserAndTheReasonWhenItCannot) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array, and the path
  // below can be built only after the call.
  char parent_pattern[] = "/tmp/korv-private-test-XXXXXX";
  ASSERT_NE(::mkdtemp(parent_pattern), nullptr);
  const std::filesystem::path parent = parent_pattern;

  // The same prefix and parent are used twice on purpose: the second call must find a fresh name,
  // not fail or hand back the first folder.
  const auto a = korv::make_private_folder("run-", parent);
  const auto b = korv::make_private_folder("run-", parent);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), parent);
  EXPECT_TRUE(a->filename().string().starts_with("run-"));
  struct stat st {};
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits that st_mode also carries and leaves the permissions: full
  // access for the owner, none for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A missing parent is not created. The error is the system's own text for ENOENT, without the
  // path.
  const auto missing = korv::make_private_folder("run-", parent / "no-such-folder");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  // With no parent given, the folder is made under $TMPDIR.
  const char* old = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer from getenv. After that, old
  // serves only to tell whether the variable was set.
  const std::string kept = old ? old : "";
  ::setenv("TMPDIR", parent.c_str(), 1);
  const auto under_tmpdir = korv::make_private_folder("tmp-");
  // The environment is restored before the assertion, which would leave the function on failure
  // and let the changed variable reach later tests. A variable that was unset is unset again, not
  // set to empty.
  if (old) ::setenv("TMPDIR", kept.c_str(), 1); else ::unsetenv("TMPDIR");
  ASSERT_TRUE(under_tmpdir);
  EXPECT_EQ(under_tmpdir->parent_path(), parent);

  std::filesystem::remove_all(parent);
}

TEST(Overloaded, OneLambdaPerAlternative) {
  const std::variant<int, std::string> v = std::string("x");
  // Both lambdas return int, as std::visit needs one result type for all alternatives. The variant
  // holds a string, so the second lambda runs and gives 2.
  const auto kind = std::visit(korv::overloaded{[](int) { return 1; }, [](const std::string&) { return 2; }}, v);
  EXPECT_EQ(kind, 2);
}

}  // namespace
