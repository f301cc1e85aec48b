// The options of a run, made in one place from what its words say: the tool, the page's binding
// and the fuzz target all make the listing's Options and the tokenizer's TokenizeOptions here, so
// a new option is passed on by one line below.
#ifndef TOKTXT_FRONT_RUN_OPTIONS_H_
#define TOKTXT_FRONT_RUN_OPTIONS_H_

#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {

struct RunOptions {
  Options listing;
  TokenizeOptions tokenize;
};

// `flags` and `tokenizing`: the flags the option words set (CommandLine::listing and
// CommandLine::tokenizing, ApplyPageSwitches), their maps not read; `map`: the character map of
// /U:nnn, or null; `prepared`: the same map prepared once for many programs, or null. Words of the
// listing tell the tokenizer too: /P writes the protected form, /L reads the text as GW-BASIC
// reads typed text, /U:nnn gives the text's code page.
inline RunOptions OptionsOf(const Options& flags, const TokenizeOptions& tokenizing,
                            const CharacterMap* map, const PreparedMap* prepared) {
  RunOptions options{flags, tokenizing};
  options.listing.character_map = map;
  options.listing.prepared_map = prepared;
  options.tokenize.protect = flags.decipher;
  options.tokenize.gwbasic = flags.gwbasic;
  options.tokenize.character_map = prepared != nullptr ? &prepared->map() : map;
  return options;
}

}  // namespace toktxt

#endif  // TOKTXT_FRONT_RUN_OPTIONS_H_
