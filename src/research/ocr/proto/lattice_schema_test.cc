/*
 * Pins the wire format, defaults, merging and unknown-field handling of the lattice messages and
 * the bounding box they embed. Text fixtures tie field names to numbers, and short hex strings fix
 * the exact bytes for cases such as negative integers, two-byte tags and extensions. Most cases
 * build or parse a message, serialize it and compare the hex form; ExpectRoundTrip then takes the
 * expected bytes where a second parse matters. Tests share no mutable state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "research/ocr/proto/bounding_box.pb.h"
#include "research/ocr/proto/lattice.pb.h"

namespace varkel {
namespace lattice {
namespace {

using hmm_schema_testing::ExpectRoundTrip;
using hmm_schema_testing::ExpectWireFixture;
using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;

constexpr char kLatticeProto[] = "research/ocr/proto/lattice.proto";
// The bounding box is declared in its own schema, so its fixture names this path instead of the
// lattice one.
constexpr char kBoxProto[] = "research/ocr/proto/bounding_box.proto";
const double kInf = std::numeric_limits<double>::infinity();

// Extensions are named in brackets by their full name in the text and appear in the dump under
// their numbers, such as 47009800 for edge_posterior. The dump lists fields by ascending number,
// so bool_16 of the node comes after string_15 although the text sets it earlier. The repeated
// int32_3 gives one line per value, with -2 shown as 18446744073709551614.
TEST(LatticeSchemaWireTest, TextFixturesMatchFieldNumbersAndRoundTrip) {
  ExpectWireFixture({&Lattice::default_instance(), kLatticeProto, R"(
node {
  edge {
    int32_1: -1
    string_2: "e"
    cost { int32_1: 2 double_2: 0.5 }
    bounding_box { int32_1: 1 int32_4: -3 float_5: 1.5 }
    string_15: "s"
    [varkel.lattice.edge_posterior] { double_1: 0.25 }
  }
  int32_2: 7
  bool_16: true
  state { bytes_1: "\001\002" string_15: "t" }
  float_4: 2
  string_15: "n"
  [varkel.lattice.outer_derivative_computer_node] { int32_1: 1 int32_2: 2 }
  [varkel.lattice.node_error] { double_1: 1 double_3: 3 }
}
cost_type { string_1: "c" double_2: 0 string_15: "x" }
path { string_1: "p" string_2: "q" int32_3: 1 int32_3: -2 cost { int32_1: 4 } double_5: 1 string_6: "r" }
state_type { string_1: "q1" string_15: "y" }
double_5: 1
bytes_6: "b"
double_7: 2
)",
                     R"(1 {
  1 {
    1: 18446744073709551615
    2: "e"
    3 {
      1: 2
      2: 0x3fe0000000000000
    }
    4 {
      1: 1
      4: 18446744073709551613
      5: 0x3fc00000
    }
    15: "s"
    47009800 {
      1: 0x3fd0000000000000
    }
  }
  2: 7
  3 {
    1: "\001\002"
    15: "t"
  }
  4: 0x40000000
  15: "n"
  16: 1
  86198656 {
    1: 1
    2: 2
  }
  89545769 {
    1: 0x3ff0000000000000
    3: 0x4008000000000000
  }
}
2 {
  1: "c"
  2: 0x0000000000000000
  15: "x"
}
3 {
  1: "p"
  2: "q"
  3: 1
  3: 18446744073709551614
  4 {
    1: 4
  }
  5: 0x3ff0000000000000
  6: "r"
}
4 {
  1: "q1"
  15: "y"
}
5: 0x3ff0000000000000
6: "b"
7: 0x4000000000000000
)"});
  // The nested options take number 15, hence their place between 4 and 16. Their bool_2 is
  // explicitly false against a default of true, and it must be written as 0, or a reader would
  // fall back to true.
  ExpectWireFixture({&LatticeOptions::default_instance(), kLatticeProto, R"(
double_1: 1 bool_2: true bool_3: true float_4: 0.5
n_best_options { int32_1: 3 bool_2: false bool_3: true bool_4: true bool_5: true }
bool_16: true double_17: 2 double_18: 3
)",
                     R"(1: 0x3ff0000000000000
2: 1
3: 1
4: 0x3f000000
15 {
  1: 3
  2: 0
  3: 1
  4: 1
  5: 1
}
16: 1
17: 0x4000000000000000
18: 0x4008000000000000
)"});
}

TEST(LatticeSchemaWireTest, TypeNames) {
  const struct {
    // A reference to the base class is enough, since GetTypeName() is virtual, and default
    // instances live long enough for the table to refer to them.
    const google::protobuf::MessageLite& message;
    const char* name;
  } kCases[] = {
      {Lattice::default_instance(), "varkel.lattice.Lattice"},
      {Node::default_instance(), "varkel.lattice.Node"},
      {Edge::default_instance(), "varkel.lattice.Edge"},
      {Cost::default_instance(), "varkel.lattice.Cost"},
      {State::default_instance(), "varkel.lattice.State"},
      {CostType::default_instance(), "varkel.lattice.CostType"},
      {StateType::default_instance(), "varkel.lattice.StateType"},
      {Path::default_instance(), "varkel.lattice.Path"},
      {EdgePosterior::default_instance(), "varkel.lattice.EdgePosterior"},
      {NodeError::default_instance(), "varkel.lattice.NodeError"},
      {OuterDerivativeComputerNode::default_instance(),
       "varkel.lattice.OuterDerivativeComputerNode"},
      {NBestOptions::default_instance(), "varkel.lattice.NBestOptions"},
      {LatticeOptions::default_instance(), "varkel.lattice.LatticeOptions"},
      {varkel::BoundingBox::default_instance(), "varkel.BoundingBox"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.message.GetTypeName(), c.name);
}

TEST(LatticeSchemaWireTest, EdgeWithOnlyAPosteriorSerializesToTheExtensionBytes) {
  Edge edge;
  edge.MutableExtension(edge_posterior)->set_double_1(0.5);
  // The first five bytes are the tag varint 376078402, that is 47009800 * 8 + 2: the extension
  // number with the length-delimited wire type. Then come length 9, tag 09 for field 1 as a 64-bit
  // value, and 0.5 in little-endian order.
  const std::string kBytes = "c2 80 aa b3 01 09 09 00 00 00 00 00 00 e0 3f";
  EXPECT_EQ(Hex(edge.SerializeAsString()), kBytes);
  auto parsed = ExpectRoundTrip(Edge::default_instance(), Unhex(kBytes));
  // Stops the test before the null pointer would be dereferenced below.
  ASSERT_NE(parsed, nullptr);
  const Edge& back = static_cast<const Edge&>(*parsed);
  ASSERT_TRUE(back.HasExtension(edge_posterior));
  EXPECT_EQ(back.GetExtension(edge_posterior).double_1(), 0.5);
}

// A negative int32 is sign-extended to 64 bits before encoding. Varints carry 7 bits per byte, so
// 64 bits take ten bytes: nine ff and a final 01.
TEST(LatticeSchemaWireTest, NegativeInt32TakesTenBytes) {
  Edge edge;
  edge.set_int32_1(-1);
  EXPECT_EQ(Hex(edge.SerializeAsString()), "08 ff ff ff ff ff ff ff ff ff 01");
  varkel::BoundingBox box;
  box.set_int32_1(-1);
  // The value -1 equals the default of this field, yet setting it marks it present and it is
  // written.
  EXPECT_TRUE(box.has_int32_1());
  EXPECT_EQ(Hex(box.SerializeAsString()), "08 ff ff ff ff ff ff ff ff ff 01");
}

TEST(LatticeSchemaWireTest, PathIntsAreUnpackedAndPackedRunsParse) {
  Path path;
  path.add_int32_3(1);
  path.add_int32_3(2);
  // Tag 18 is field 3 as a varint, repeated before each element.
  EXPECT_EQ(Hex(path.SerializeAsString()), "18 01 18 02");
  Path packed;
  // Tag 1a is field 3 as length-delimited: two bytes holding 1 and 2. The parser accepts this
  // packed form too, but serializing again produces the unpacked one.
  ASSERT_TRUE(packed.ParseFromString(Unhex("1a 02 01 02")));
  ASSERT_EQ(packed.int32_3_size(), 2);
  EXPECT_EQ(packed.int32_3(0), 1);
  EXPECT_EQ(packed.int32_3(1), 2);
  EXPECT_EQ(Hex(packed.SerializeAsString()), "18 01 18 02");
}

// Field numbers from 16 upwards no longer fit a one-byte tag. Field 16 as a varint is 16 * 8 =
// 128, encoded as 80 01.
TEST(LatticeSchemaWireTest, HighFieldTags) {
  Node node;
  node.set_bool_16(true);
  EXPECT_EQ(Hex(node.SerializeAsString()), "80 01 01");
  LatticeOptions options;
  // Both doubles are set to zero, not to their infinite default, and take eight zero bytes each
  // after the tags 89 01 and 91 01. Setting bool_16 last does not matter, as output follows field
  // numbers.
  options.set_double_17(0);
  options.set_double_18(0);
  options.set_bool_16(true);
  EXPECT_EQ(Hex(options.SerializeAsString()),
            "80 01 01 89 01 00 00 00 00 00 00 00 00 91 01 00 00 00 00 00 00 00 00");
  Node with_extensions;
  // Calling MutableExtension() alone makes the extension present. Each one is then written as its
  // five-byte tag and a length of 00.
  with_extensions.MutableExtension(outer_derivative_computer_node);
  with_extensions.MutableExtension(node_error);
  EXPECT_EQ(Hex(with_extensions.SerializeAsString()), "82 98 e9 c8 02 00 ca c2 cb d5 02 00");
}

// The lambdas state what an empty message looks like, and the three blocks below reach that state
// by construction, by parsing no bytes and by clearing.
TEST(LatticeSchemaWireTest, FreshParsedAndClearedMessagesReadTheirDefaults) {
  // The coordinates default to -1 and not 0, so 0 read from a box means that it was set
  // explicitly.
  const auto expect_box_defaults = [](const varkel::BoundingBox& box) {
    EXPECT_EQ(box.int32_1(), -1);
    EXPECT_EQ(box.int32_2(), -1);
    EXPECT_EQ(box.int32_3(), -1);
    EXPECT_EQ(box.int32_4(), -1);
    EXPECT_EQ(box.float_5(), 0.0f);
    EXPECT_FALSE(box.has_int32_1() || box.has_int32_2() || box.has_int32_3() || box.has_int32_4() ||
                 box.has_float_5());
    EXPECT_EQ(box.SerializeAsString(), "");
  };
  const auto expect_nbest_defaults = [](const NBestOptions& n) {
    EXPECT_EQ(n.int32_1(), 0);
    EXPECT_TRUE(n.bool_2());
    EXPECT_FALSE(n.bool_3() || n.bool_4() || n.bool_5());
    EXPECT_FALSE(n.has_int32_1() || n.has_bool_2() || n.has_bool_3() || n.has_bool_4() ||
                 n.has_bool_5());
    EXPECT_EQ(n.SerializeAsString(), "");
  };
  // Captures by reference because it calls expect_nbest_defaults for the nested message.
  const auto expect_options_defaults = [&](const LatticeOptions& o) {
    EXPECT_EQ(o.double_1(), kInf);
    EXPECT_EQ(o.double_17(), kInf);
    EXPECT_EQ(o.double_18(), kInf);
    EXPECT_EQ(o.float_4(), 1.0f);
    EXPECT_FALSE(o.bool_2() || o.bool_3() || o.bool_16());
    EXPECT_FALSE(o.has_double_1() || o.has_bool_2() || o.has_bool_3() || o.has_float_4() ||
                 o.has_n_best_options() || o.has_bool_16() || o.has_double_17() ||
                 o.has_double_18());
    // The field is unset, so this reads the default instance, where bool_2 is true.
    expect_nbest_defaults(o.n_best_options());
    EXPECT_EQ(o.SerializeAsString(), "");
  };
  const auto expect_cost_type_defaults = [](const CostType& c) {
    EXPECT_EQ(c.double_2(), 1.0);
    EXPECT_FALSE(c.has_string_1() || c.has_double_2());
    EXPECT_EQ(c.string_15_size(), 0);
    EXPECT_EQ(c.SerializeAsString(), "");
  };

  // Fresh.
  expect_box_defaults(varkel::BoundingBox());
  expect_nbest_defaults(NBestOptions());
  expect_options_defaults(LatticeOptions());
  expect_cost_type_defaults(CostType());
  // Parsed from no bytes.
  {
    varkel::BoundingBox box;
    ASSERT_TRUE(box.ParseFromString(""));
    expect_box_defaults(box);
    NBestOptions n;
    ASSERT_TRUE(n.ParseFromString(""));
    expect_nbest_defaults(n);
    LatticeOptions o;
    ASSERT_TRUE(o.ParseFromString(""));
    expect_options_defaults(o);
    CostType c;
    ASSERT_TRUE(c.ParseFromString(""));
    expect_cost_type_defaults(c);
  }
  // Cleared after every field was set (and unknown data kept).
  {
    varkel::BoundingBox box;
    // Sets fields 1 to 4 to 5, 6, 7 and 8, and field 5 to the float 1.0 (tag 2d). The last pair,
    // 38 01, is the undeclared field 7; Clear() must drop it as well, or the serialization would
    // not be empty.
    ASSERT_TRUE(box.ParseFromString(Unhex("08 05 10 06 18 07 20 08 2d 00 00 80 3f 38 01")));
    box.Clear();
    expect_box_defaults(box);
    NBestOptions n;
    n.set_int32_1(4);
    // False is the non-default value here, so Clear() has to turn it back to true.
    n.set_bool_2(false);
    n.set_bool_3(true);
    n.set_bool_4(true);
    n.set_bool_5(true);
    n.Clear();
    expect_nbest_defaults(n);
    LatticeOptions o;
    o.set_double_1(1);
    o.set_bool_2(true);
    o.set_bool_3(true);
    o.set_float_4(2);
    // Checks that clearing the outer message also resets the nested one: afterwards bool_2 must
    // read true again and has_n_best_options() must be false.
    o.mutable_n_best_options()->set_bool_2(false);
    o.set_bool_16(true);
    o.set_double_17(3);
    o.set_double_18(4);
    o.Clear();
    expect_options_defaults(o);
    CostType c;
    c.set_string_1("a");
    c.set_double_2(0.5);
    c.add_string_15("b");
    c.Clear();
    expect_cost_type_defaults(c);
  }
}

// Getters on absent submessages and extensions return defaults, so a caller who needs to know
// whether a box exists has to ask has_bounding_box(). A coordinate of -1 alone does not tell an
// absent box from a box with unset fields.
TEST(LatticeSchemaWireTest, UnsetMessageFieldsReadTheirDefaultInstances) {
  Edge edge;
  EXPECT_FALSE(edge.has_bounding_box());
  EXPECT_EQ(edge.bounding_box().int32_1(), -1);
  EXPECT_EQ(edge.bounding_box().int32_2(), -1);
  EXPECT_EQ(edge.bounding_box().int32_3(), -1);
  EXPECT_EQ(edge.bounding_box().int32_4(), -1);
  LatticeOptions options;
  EXPECT_TRUE(options.n_best_options().bool_2());
  EXPECT_FALSE(edge.HasExtension(edge_posterior));
  EXPECT_EQ(edge.GetExtension(edge_posterior).double_1(), 0.0);
}

TEST(LatticeSchemaWireTest, EmptyLatticeIsEmptyBothWays) {
  Lattice lattice;
  EXPECT_EQ(lattice.SerializeAsString(), "");
  ASSERT_TRUE(lattice.ParseFromString(""));
  // Sizes cannot be negative, so a sum of zero means that all four lists are empty.
  EXPECT_EQ(lattice.node_size() + lattice.cost_type_size() + lattice.path_size() +
                lattice.state_type_size(),
            0);
  EXPECT_EQ(lattice.double_5(), 0.0);
  EXPECT_EQ(lattice.bytes_6(), "");
  EXPECT_EQ(lattice.double_7(), 0.0);
}

// Unknown and unregistered data comes back after the known fields and the extensions.
TEST(LatticeSchemaWireTest, UnknownFieldsAreKeptAndWrittenLast) {
  // Inputs put the unknown data first or among known fields, so the expected output shows it
  // moving to the end. For example, c0 3e is the tag 8000, field 1000 as a varint, and 80 e2 09 is
  // 160000, field 20000 as a varint.
  const struct {
    const google::protobuf::MessageLite& prototype;
    const char* in;
    const char* out;
  } kCases[] = {
      // Edge: field 1000 (in its extension range, not registered) before field 1 and the
      // registered posterior.
      {Edge::default_instance(), "c0 3e 05 c2 80 aa b3 01 00 08 03",
       "08 03 c2 80 aa b3 01 00 c0 3e 05"},
      // Box: undeclared field 7 before field 1.
      {varkel::BoundingBox::default_instance(), "38 09 08 02", "08 02 38 09"},
      // Box: field 20000 lies in its open extension range.
      {varkel::BoundingBox::default_instance(), "80 e2 09 01 10 02", "10 02 80 e2 09 01"},
      // Node: wire type mismatch on field 2 (fixed64 where int32 is declared) stays unknown.
      {Node::default_instance(), "11 01 00 00 00 00 00 00 00 80 01 01",
       "80 01 01 11 01 00 00 00 00 00 00 00"},
      // Lattice: field 1000 after a node.
      {Lattice::default_instance(), "c0 3e 01 0a 00", "0a 00 c0 3e 01"},
  };
  for (const auto& c : kCases) {
    // Adds the input bytes to failure messages, which tells the table rows apart.
    SCOPED_TRACE(c.in);
    // New() creates an empty message of the same concrete type as the prototype and hands
    // ownership to the caller.
    std::unique_ptr<google::protobuf::MessageLite> message(c.prototype.New());
    ASSERT_TRUE(message->ParseFromString(Unhex(c.in)));
    EXPECT_EQ(Hex(message->SerializeAsString()), c.out);
    // Passes the output form, since the input has its fields in another order than the serializer
    // writes.
    ExpectRoundTrip(c.prototype, Unhex(c.out));
  }
  Node node;
  // The eight-byte value is kept as unknown data, so the declared int32 field must not count as
  // set.
  ASSERT_TRUE(node.ParseFromString(Unhex("11 01 00 00 00 00 00 00 00")));
  EXPECT_FALSE(node.has_int32_2());
}

// Merging appends repeated fields and does not match elements by index: three nodes plus two give
// five, with those of the source at the end. Singular submessages are instead combined field by
// field.
TEST(LatticeSchemaWireTest, MergeAppendsAndMergesBoxesFieldByField) {
  Lattice target, source;
  for (int i = 0; i < 3; ++i) target.add_node()->set_int32_2(i);
  for (int i = 10; i < 12; ++i) source.add_node()->set_int32_2(i);
  target.MergeFrom(source);
  ASSERT_EQ(target.node_size(), 5);
  const int kExpected[] = {0, 1, 2, 10, 11};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(target.node(i).int32_2(), kExpected[i]);

  Edge into, from;
  // The two boxes set different fields, so the result must hold both: 5 from the source and 7 from
  // the target.
  into.mutable_bounding_box()->set_int32_2(7);
  from.mutable_bounding_box()->set_int32_1(5);
  into.MergeFrom(from);
  EXPECT_EQ(into.bounding_box().int32_1(), 5);
  EXPECT_EQ(into.bounding_box().int32_2(), 7);
  EXPECT_EQ(into.bounding_box().int32_3(), -1);
  EXPECT_EQ(into.bounding_box().int32_4(), -1);
  // A field unset on both sides stays unset after the merge; the -1 read above is the default and
  // not a copied value.
  EXPECT_FALSE(into.bounding_box().has_int32_3());

  // A target without a box gets one from the merge; extensions merge too.
  Edge empty;
  // Added after the first merge, so it reaches the empty edge but not the earlier target.
  from.MutableExtension(edge_posterior)->set_double_1(0.75);
  empty.MergeFrom(from);
  EXPECT_TRUE(empty.has_bounding_box());
  EXPECT_EQ(empty.bounding_box().int32_1(), 5);
  EXPECT_EQ(empty.GetExtension(edge_posterior).double_1(), 0.75);
}

// The first coordinate is set to its own default of -1 and must still appear in the dump, as 2^64
// - 1. The float -0.5 has the bits 0xbf000000.
TEST(BoundingBoxSchemaWireTest, TextFixtureMatchesFieldNumbersAndRoundTrips) {
  ExpectWireFixture({&varkel::BoundingBox::default_instance(), kBoxProto,
                     "int32_1: -1 int32_2: 2 int32_3: 3 int32_4: 4 float_5: -0.5",
                     R"(1: 18446744073709551615
2: 2
3: 3
4: 4
5: 0xbf000000
)"});
}

}  // namespace
}  // namespace lattice
}  // namespace varkel
