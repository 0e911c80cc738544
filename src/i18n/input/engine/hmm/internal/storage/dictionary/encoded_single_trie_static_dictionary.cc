#include "i18n/input/engine/hmm/internal/storage/dictionary/encoded_single_trie_static_dictionary.h"

#include <utility>

#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_iterator_wrapper.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// Clears *out and decodes `encoded` into it.
bool DecodeInto(const TokenEncodingInterface& encoding, const std::string& encoded,
                std::string* out) {
  if (out == nullptr) return false;
  out->clear();
  return encoding.Decode(encoded.data(), static_cast<int>(encoded.size()), out);
}

// Value strings of the wrapped iterator, decoded.
template <typename Wrapper>
class Decoding : public Wrapper {
 public:
  template <typename Inner>
  Decoding(Inner* inner, const TokenEncodingInterface* encoding)
      : Wrapper(inner), encoding_(encoding) {}

  bool GetValueString(std::string* out) const override {
    return Wrapper::inner_->GetValueString(&encoded_) && DecodeInto(*encoding_, encoded_, out);
  }

 protected:
  const TokenEncodingInterface* encoding_;
  mutable std::string encoded_;
};

using KeyIterator = Decoding<DictionaryIteratorWrapper>;
using BFSKeyIterator = Decoding<DictionaryBFSIteratorWrapper>;

// Pushed value texts are encoded; a text that cannot be encoded leaves the inner iterator.
class ValueIterator : public Decoding<DictionaryIteratorWrapper> {
 public:
  using Decoding::Decoding;
  bool Push(const char* bytes, int32_t length) override {
    piece_.clear();
    if (!encoding_->Encode(bytes, length, &piece_)) return false;
    return inner_->Push(piece_.data(), static_cast<int32_t>(piece_.size()));
  }

 private:
  std::string piece_;
};

// Column texts are encoded; a text that cannot be encoded adds no state.
class BFSValueIterator : public Decoding<DictionaryBFSIteratorWrapper> {
 public:
  using Decoding::Decoding;
  void AddColumn(const BFSColumnInput& input) override {
    piece_.clear();
    const int length = input.text == nullptr || input.text_length < 0 ? 0 : input.text_length;
    if (!encoding_->Encode(input.text == nullptr ? "" : input.text, length, &piece_)) return;
    BFSColumnInput encoded = input;
    encoded.text = piece_.data();
    encoded.text_length = static_cast<int32_t>(piece_.size());
    inner_->AddColumn(encoded);
  }

 private:
  std::string piece_;
};

template <typename Wrapper, typename Inner>
Wrapper* Wrap(Inner* inner, const TokenEncodingInterface* encoding) {
  return inner == nullptr ? nullptr : new Wrapper(inner, encoding);
}

}  // namespace

EncodedSingleTrieStaticDictionary::EncodedSingleTrieStaticDictionary() {}
EncodedSingleTrieStaticDictionary::~EncodedSingleTrieStaticDictionary() {}

int32_t EncodedSingleTrieStaticDictionary::Load(const MemoryChunk& data) {
  std::unique_ptr<SingleTrieStaticDictionary> inner(new SingleTrieStaticDictionary());
  const int32_t inner_size = inner->Load(data);
  if (inner_size <= 0) return 0;
  uint32_t offset = static_cast<uint32_t>(inner_size);
  std::string name;
  if (!ReadAlignedTypeName(data.data(), data.size(), 8, &offset, &name)) return 0;
  std::unique_ptr<TokenEncodingInterface> encoding(ReadTypedTokenEncoding(data, name, 8, &offset));
  if (encoding == nullptr) return 0;
  inner_ = std::move(inner);
  encoding_ = std::move(encoding);
  return static_cast<int32_t>(offset);
}

bool EncodedSingleTrieStaticDictionary::Save(StoragePersisterInterface* out) const {
  if (inner_ == nullptr || out == nullptr || !inner_->Save(out)) return false;
  const std::string name = encoding_->GetName();
  if (!WriteAlignedLengthPrefixedString(name.data(), static_cast<uint32_t>(name.size()), 8, out) ||
      !encoding_->Save(out)) {
    return false;
  }
  static const char kZeros[8] = {};
  const uint32_t padding = PaddingSize(encoding_->GetSerializedSize(), 8);
  return padding == 0 || out->Write(kZeros, padding);
}

int32_t EncodedSingleTrieStaticDictionary::GetSerializedSize() const {
  if (inner_ == nullptr) return 0;
  return static_cast<int32_t>(inner_->GetSerializedSize() +
                              PaddedSize(4 + encoding_->GetName().size(), 8) +
                              PaddedSize(encoding_->GetSerializedSize(), 8));
}

int32_t EncodedSingleTrieStaticDictionary::GetEntryCount() const {
  return inner_ != nullptr ? inner_->GetEntryCount() : 0;
}

int32_t EncodedSingleTrieStaticDictionary::GetTokenCategory() const {
  return inner_ != nullptr ? inner_->GetTokenCategory() : 0;
}

bool EncodedSingleTrieStaticDictionary::GetHeaderFlag() const {
  return inner_ == nullptr || inner_->GetHeaderFlag();
}

DictionaryInterface::Iterator* EncodedSingleTrieStaticDictionary::CreateKeyIterator(
    int32_t type) const {
  if (inner_ == nullptr) return nullptr;
  return Wrap<KeyIterator>(inner_->CreateKeyIterator(type), encoding_.get());
}

DictionaryInterface::Iterator* EncodedSingleTrieStaticDictionary::CreateValueIterator(
    int32_t type) const {
  if (inner_ == nullptr) return nullptr;
  return Wrap<ValueIterator>(inner_->CreateValueIterator(type), encoding_.get());
}

DictionaryInterface::BFSIterator* EncodedSingleTrieStaticDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (inner_ == nullptr) return nullptr;
  return Wrap<BFSKeyIterator>(inner_->CreateBFSKeyIterator(options), encoding_.get());
}

DictionaryInterface::BFSIterator* EncodedSingleTrieStaticDictionary::CreateBFSValueIterator(
    const BFSIteratorOptions& options) const {
  if (inner_ == nullptr) return nullptr;
  return Wrap<BFSValueIterator>(inner_->CreateBFSValueIterator(options), encoding_.get());
}

bool EncodedSingleTrieStaticDictionary::GetKeyString(uint32_t id, uint32_t flags,
                                                     std::string* out) const {
  return inner_ != nullptr && inner_->GetKeyString(id, flags, out);
}

bool EncodedSingleTrieStaticDictionary::GetValueString(uint32_t id, uint32_t flags,
                                                       std::string* out) const {
  if (out != nullptr) out->clear();
  std::string encoded;
  return inner_ != nullptr && inner_->GetValueString(id, flags, &encoded) &&
         DecodeInto(*encoding_, encoded, out);
}

bool EncodedSingleTrieStaticDictionary::GetPayload(uint32_t id, uint32_t flags,
                                                   MemoryChunk* out) const {
  return inner_ != nullptr && inner_->GetPayload(id, flags, out);
}

bool EncodedSingleTrieStaticDictionary::GetValueData(uint32_t id, uint32_t flags,
                                                     MemoryChunk* out) const {
  return inner_ != nullptr && inner_->GetValueData(id, flags, out);
}

bool EncodedSingleTrieStaticDictionary::GetValueAttribute(uint32_t id, uint32_t flags,
                                                          int16_t* out) const {
  return inner_ != nullptr && inner_->GetValueAttribute(id, flags, out);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
