// Loads arbitrary bytes as the direct, the simple-mapping, the Korean and the forward token
// dictionary and, for each that loads, saves it back and runs its lookups: pushes (with Start,
// Pop and Reset) and breadth-first columns of pieces cut from the input, Tokenize of the input,
// FillTokenText/GetTokenString of the ids met, and a bounded walk of its gesture lexicon. The bytes
// are also read as a typed token encoding, which then encodes and decodes the input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/korean_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

using namespace i18n_input::engine;       // NOLINT
using namespace i18n_input::engine::hmm;  // NOLINT

namespace {

void WalkLexicon(const TokenDictionaryInterface& dict) {
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(dict.CreateTraversableLexicon());
  if (lexicon == nullptr) return;
  std::vector<keyboard::decoder::LexiconNode> stack = {lexicon->Root()};
  std::vector<keyboard::decoder::LexiconNode> children;
  float score;
  lexicon->HasPrefixScores();
  for (int visited = 0; !stack.empty() && visited < 4000; ++visited) {
    const keyboard::decoder::LexiconNode node = stack.back();
    stack.pop_back();
    lexicon->NodeText(node);
    lexicon->WordScore(node, &score);
    lexicon->PrefixScore(node, &score);
    lexicon->Children(node, &children);
    stack.insert(stack.end(), children.begin(), children.end());
  }
}

void Exercise(TokenDictionaryInterface* dict, const MemoryChunk& chunk, const std::string& text) {
  if (dict->Load(chunk) == 0) return;
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  CHECK(dict->Save(&persister));
  CHECK(static_cast<int>(saved.size()) == dict->GetSerializedSize());
  std::string out;
  TokenDictionaryIteratorPtr it(dict->CreateIterator());
  if (it != nullptr) {
    for (size_t start = 0; start < text.size() && start < 64; start += 3) {
      const std::string piece = text.substr(start, 4);
      TokenValue token;
      for (int side = 0; side < 2; ++side) {
        const bool pushed = side == 0 ? it->PushSource(-1, 26, piece.data(), piece.size())
                                      : it->PushTarget(-1, 26, piece.data(), piece.size());
        it->Start();
        for (int n = 0; pushed && !it->IsEnd() && n < 200; ++n, it->Next()) {
          it->GetScore();
          if (it->GetToken(&token)) {
            dict->FillTokenText(&token);
            dict->GetTokenString(token, &out);
          }
        }
        // Two pieces before a reset: the second lookup re-walks the first's trie path.
        if (start % 2 == 0) {
          it->Pop();
        } else {
          it->Reset();
        }
      }
    }
  }
  TokenDictionaryBFSIteratorPtr bfs(dict->CreateBFSIterator());
  if (bfs != nullptr) {
    std::vector<std::string> pieces;
    for (size_t start = 0; start < text.size() && pieces.size() < 32; start += 2) {
      pieces.push_back(text.substr(start, static_cast<uint8_t>(text[start]) % 4));
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      BFSColumnInput input;
      input.source_column = static_cast<int32_t>(i % 5);
      input.target_column = static_cast<int32_t>(i % 5 + 1 + i % 2);
      input.text = pieces[i].data();
      input.text_length = static_cast<int32_t>(pieces[i].size());
      input.start_from_root = true;
      input.extend_states = true;
      input.extendable = true;
      input.input_type = i % 7 == 0 ? 2 : 0;
      bfs->AddColumn(input);
      if (i % 11 == 10) bfs->TruncateColumns(static_cast<int>(i % 4));
    }
    for (int column = 0; column < 8; ++column) {
      for (bfs->SelectColumn(column); !bfs->IsEnd(); bfs->Next()) {
        TokenValue token;
        bfs->GetToken(&token);
        TokenDictionaryBFSIterator::StateId state;
        std::vector<std::pair<int32_t, int32_t>> path;
        float score;
        if (bfs->GetCurrentStateId(&state)) {
          bfs->GetStatePath(state, &path);
          bfs->GetStateBackPointer(state, &state);
          bfs->GetStateScore(state, &score);
        }
      }
    }
  }
  std::vector<std::string> strings;
  std::vector<int> languages;
  int offset = 0;
  dict->Tokenize(0, text, &offset, &strings, &languages);
  WalkLexicon(*dict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap chunk, so that a read past the input is a read past the allocation.
  MemoryChunk chunk;
  if (size == 0 || size > (1u << 20) || !chunk.Resize(static_cast<uint32_t>(size))) return 0;
  std::memcpy(chunk.mutable_data(), data, size);
  const std::string text(reinterpret_cast<const char*>(data), size < 128 ? size : 128);
  DirectTokenDictionary direct;
  Exercise(&direct, chunk, text);
  SimpleMappingTokenDictionary mapping;
  Exercise(&mapping, chunk, text);
  KoreanTokenDictionary korean;
  Exercise(&korean, chunk, text);
  ForwardTokenDictionary forward;
  Exercise(&forward, chunk, text);
  // A typed token encoding: the class name, then its stored form.
  uint32_t offset = 0;
  std::string name;
  if (ReadAlignedTypeName(chunk.data(), chunk.size(), 8, &offset, &name)) {
    std::unique_ptr<TokenEncodingInterface> encoding(
        ReadTypedTokenEncoding(chunk, name, 8, &offset));
    if (encoding != nullptr) {
      std::string out;
      std::vector<std::string> units;
      encoding->Encode(text.data(), static_cast<int>(text.size()), &out);
      encoding->Decode(text.data(), static_cast<int>(text.size()), &out);
      encoding->DecodeToUnits(out.data(), static_cast<int>(out.size()), &units);
    }
  }
  return 0;
}
