// Helpers of the label rewriter tests: oracle files in testdata/ hold labels as hex.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/grapheme_rewriters.h"
#include "research/handwriting/segmentation/label_rewrite.h"

namespace research_handwriting {

// Success when `converter`'s ExternalToInternal of `text` inverts through InternalToExternal,
// is a fixed point, and every kind's symbols concatenate to it.
inline ::testing::AssertionResult RoundTrips(const LabelRewriter& converter,
                                             std::initializer_list<const LabelRewriter*> kinds,
                                             const std::string& text) {
  std::string internal, back, again;
  converter.ExternalToInternal(text, &internal);
  converter.InternalToExternal(internal, &back);
  if (back != text) return ::testing::AssertionFailure() << "no round trip: " << text;
  converter.ExternalToInternal(internal, &again);
  if (again != internal) return ::testing::AssertionFailure() << "not idempotent: " << text;
  for (const LabelRewriter* kind : kinds) {
    std::vector<std::string> symbols;
    kind->SplitIntoSymbols(internal, &symbols);
    std::string joined;
    for (const std::string& symbol : symbols) joined += symbol;
    if (joined != internal) {
      return ::testing::AssertionFailure() << kind->name() << " symbols differ: " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// A text and its internal form.
struct ConversionCase {
  std::string text, internal;
};

// Each text converts to its internal form and round-trips.
inline void ExpectConversions(const LabelRewriter& rewriter,
                              const std::vector<ConversionCase>& cases) {
  for (const ConversionCase& c : cases) {
    std::string internal;
    rewriter.ExternalToInternal(c.text, &internal);
    EXPECT_EQ(internal, c.internal) << rewriter.name() << " " << c.text;
    EXPECT_TRUE(RoundTrips(rewriter, {}, c.text));
  }
}

// A kind, a label and its symbols.
struct SymbolCase {
  const LabelRewriter* kind;
  std::string internal;
  std::vector<std::string> symbols;
};

inline void ExpectSymbols(const std::vector<SymbolCase>& cases) {
  for (const SymbolCase& c : cases) {
    std::vector<std::string> symbols;
    c.kind->SplitIntoSymbols(c.internal, &symbols);
    EXPECT_EQ(symbols, c.symbols) << c.kind->name() << " " << c.internal;
  }
}

// Path of a file of the rewriters' test data.
inline std::string RewriterTestDataPath(const std::string& name) {
  return std::string(HMM_SOURCE_DIR) + "/src/research/handwriting/segmentation/testdata/" + name;
}

// The bytes written as hex; "-" stands for the empty string.
inline std::string FromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Rows of the Python reference of the Malayalam and Bengali cuts (script_rewriters_oracle.py)
// for `kind`: text, internal form, pieces joined by ",", all as hex. Empty when it fails.
inline std::vector<std::vector<std::string>> ScriptOracleRows(const std::string& kind) {
  const std::string dir = std::string(HMM_SOURCE_DIR) + "/src/research/handwriting/segmentation/";
  const std::string command =
      "python3 " + dir + "script_rewriters_oracle.py " + dir + "conjunct_inventories.cc";
  std::vector<std::vector<std::string>> rows;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return rows;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return rows;
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() == 4 && fields[0] == kind) rows.push_back({fields[1], fields[2], fields[3]});
  }
  return rows;
}

// Checks `kind`'s ExternalToInternal and SplitIntoSubgraphemes of the reference's texts against
// the reference; returns the number of rows.
inline int ExpectAgreesWithScriptOracle(const SubGraphemeRewriter& kind) {
  const auto rows = ScriptOracleRows(kind.name());
  for (const auto& row : rows) {
    const std::string text = FromHex(row[0]);
    std::string internal;
    kind.ExternalToInternal(text, &internal);
    EXPECT_EQ(internal, FromHex(row[1])) << row[0];
    std::vector<std::string> pieces;
    kind.SplitIntoSubgraphemes(text, &pieces);
    std::string joined;
    for (const std::string& piece : pieces) {
      std::string hex;
      for (unsigned char c : piece) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
      }
      joined += (joined.empty() ? "" : ",") + hex;
    }
    EXPECT_EQ(joined.empty() ? "-" : joined, row[2]) << row[0];
  }
  return static_cast<int>(rows.size());
}

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_
