/*
 * Builds a decoder from parameters, lexicons and language models, then builds sessions from it,
 * one per call and layout. Sizes that arrive from outside are cut to fixed caps first. The decoder
 * copies the lists of pointers, not the lexicons and models behind them, and each session receives
 * a pointer back to its decoder.
 */
#include "inputmethod/keyboard/decoder/internal/decoder.h"

#include <memory>

#include "base/port/logging.h"
#include "inputmethod/keyboard/decoder/internal/decoder-session.h"
#include "inputmethod/keyboard/decoder/internal/keyboard.h"

namespace keyboard {
namespace decoder {

DecoderInterface* DecoderFactory::CreateDecoder(
    const DecoderParams& params, const std::vector<LexiconInterface*>& lexicons,
    const std::vector<LanguageModelInterface*>& language_models) {
  return new Decoder(params, lexicons, language_models);
}

Decoder::Decoder(const DecoderParams& params, const std::vector<LexiconInterface*>& lexicons,
                 const std::vector<LanguageModelInterface*>& language_models)
    : lexicons_(lexicons), language_models_(language_models) {
  params_.MergeFrom(params);
  // Keeps the first 127 entries, so list order decides which lexicons survive.
  if (lexicons_.size() > static_cast<size_t>(kMaxLexicons)) {
    LOG(WARNING) << "Too many lexicons. Reducing to " << kMaxLexicons << ".";
    lexicons_.resize(kMaxLexicons);
  }
}

DecoderSessionInterface* Decoder::CreateSession(const KeyboardLayout& layout) {
  int pool_size = params_.token_pool_size();
  if (pool_size > kMaxTokenPoolSize) {
    LOG(WARNING) << "Token pool of " << pool_size << " tokens cut to " << kMaxTokenPoolSize;
    pool_size = kMaxTokenPoolSize;
  }
  std::unique_ptr<TokenPool> pool(new TokenPool(pool_size < 0 ? 0 : pool_size));
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(layout);
  // The pool is still held by its unique_ptr here, so this return frees it.
  if (keyboard == nullptr) return nullptr;
  return new DecoderSession(this, keyboard.release(), pool.release());
}

}  // namespace decoder
}  // namespace keyboard
