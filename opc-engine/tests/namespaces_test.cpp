// The namespace table read from a server's NamespaceArray value.
#include <gtest/gtest.h>

#include "engine/conn/namespaces.hpp"

namespace {

using namespace opc;

// Wraps the strings as a String array, the shape in which a server delivers its NamespaceArray.
// The other fields of the DataValue stay empty.
ua::DataValue strings(std::vector<std::string> uris) {
  std::vector<ua::Scalar> values;
  for (auto& u : uris) values.emplace_back(ua::String(std::move(u)));
  return ua::DataValue{ua::Variant::array(ua::BuiltinType::String, std::move(values)), {}, {}, {}, {}, {}};
}

TEST(NamespaceTable, UrisByIndexOrWhyNot) {
  const std::string ua_ns = "http://opcfoundation.org/UA/";
  EXPECT_EQ(namespace_table(strings({ua_ns, "urn:a", "urn:b"})).value(),
            (std::vector<std::string>{ua_ns, "urn:a", "urn:b"}));
  // A repeated URI keeps both places: index 3 is still urn:b.
  EXPECT_EQ(namespace_table(strings({ua_ns, "urn:a", "urn:a", "urn:b"})).value(),
            (std::vector<std::string>{ua_ns, "urn:a", "urn:a", "urn:b"}));
  // An empty array is a valid table without entries, unlike a missing value, which is an error.
  EXPECT_TRUE(namespace_table(strings({})).value().empty());

  // Has the right element type and a valid URI, but is built as a scalar and not through
  // Variant::array. It must be refused with the same status as a DataValue that holds no value.
  ua::DataValue scalar;
  scalar.value = ua::Variant{};
  scalar.value->type = ua::BuiltinType::String;
  scalar.value->values = {ua::String(ua_ns)};
  auto refused = namespace_table(scalar);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 0x80F00000u);
  EXPECT_TRUE(refused.error().message.starts_with("Bad_NoValue: Server namespace array is None. The server has an issue "))
      << refused.error().message;
  EXPECT_EQ(namespace_table(ua::DataValue{}).error().status, 0x80F00000u);

  // An array of the wrong element type is a separate failure, with its own message and the general
  // Bad status 0x80000000.
  ua::DataValue ints{ua::Variant::array(ua::BuiltinType::Int32, {ua::Scalar(std::int32_t{7})}), {}, {}, {}, {}, {}};
  EXPECT_EQ(namespace_table(ints).error(), (EngineError{"Bad: Namespace array on server contains invalid data", 0x80000000}));
}

}  // namespace
