// SPDX-License-Identifier: MIT
// The Qn lexer: a `Quon::Lexer` that turns a module's text into tokens.
//
// Tokens carry their code, their span (a tag whose handle is the one given to
// `SetText`, the module) and their lexeme. Identifiers and keywords are
// interned through the interpreter's `Quon::Names`, so the parser and the
// phases compare names by pointer; a keyword is told by its bytes and takes
// the name interned for it once, when the scanner was made.
//
//   Scanner scanner(names, diagnostics);
//   scanner.SetText(module.GetText(), &module);
//   Quon::Token* token;
//   while (scanner.GetToken(token) != kEnd) { ... }
#ifndef QN_LEXER_H
#define QN_LEXER_H

#include <quon/quon.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "front/diagnostics.h"
#include "front/spellings.h"
#include "front/window.h"
#include "support/counted.h"

namespace qn {

// One token. The scanner hands out its own token object, overwritten by the
// next `NextToken`: the parser copies what it keeps.
class Lexeme final : public Quon::Token {
 public:
  Quon::Tag GetTag() const override { return Quon::Tag(offset, extent, handle); }
  unsigned short GetToken() const override { return code; }
  std::string GetLexeme() const override { return std::string(first, last); }

  unsigned short code = kEnd;
  unsigned offset = 0;
  unsigned extent = 0;
  void* handle = nullptr;
  char const* first = nullptr;  // the lexeme's bytes in the module's text
  char const* last = nullptr;
  char const* name = nullptr;  // interned, for identifiers and keywords
  double number = 0;           // for numbers
  bool first_on_line = false;  // no other token precedes it on its line
  CountedString text;          // for strings: the value, escapes decoded
};

// Owned by its creator (counted; the interpreter keeps one on its stack per
// compilation). Lexical errors go to `OnError`, which reports them to the
// diagnostics; scanning then goes on after the bad input.
class Scanner final : public Quon::Lexer {
 public:
  // The longest identifier, in bytes.
  static constexpr std::size_t kMaxName = 255;

  Scanner(Quon::Names& names, Diagnostics& diagnostics);

  // Starts scanning `text`; every tag carries `handle`. The text must stay
  // unchanged while tokens are taken.
  void SetText(Substring<char const> text, void* handle) override;
  // Starts scanning the text that `window` reads, from its first piece
  // (`TextWindow::Start` called already); every tag carries `handle`. The
  // scanner moves the window on as it goes, between tokens, keeping the
  // current token; pointers into the text (a token's bytes) hold until the
  // next token is taken. `More` throws what the window's `More` throws.
  void SetText(TextWindow& window, void* handle);
  // The next token (the scanner's own, valid until the next call), `kEnd`
  // once at the end, then null.
  Quon::Token* NextToken() override;
  // Collects the error into the diagnostics.
  void OnError(Quon::Error& error) const override;

  Lexeme const& current() const { return token_; }
  // The names that identifiers are interned in.
  Quon::Names& names() const { return names_; }

  // While skimming, the scanner finds the same tokens with less work: it
  // interns no names (`name` is null, keywords still have their codes),
  // gives numbers no value and strings no text, and reports nothing.
  void SetSkimming(bool skimming) { skimming_ = skimming; }
  // While skimming: takes the rest of a statement in which `depth` brackets
  // are open, up to and including the ';' outside every bracket, and counts
  // the brackets opened and closed on the way in `depth`. Only brackets,
  // ';', strings and comments are told apart, each ending where its token
  // would; no other token holds one of their bytes. False, left at it, at a
  // closing bracket that none opened; true at the ';' or the end of the text.
  bool SkipStatement(std::uint32_t& depth);
  // The interned name of an identifier token that this scanner made.
  char const* Intern(Lexeme const& token);
  // Whether the next token starts with the byte `c`, past space and
  // comments; reads ahead without taking anything or reporting anything.
  bool NextIs(char c);
  // The byte `index` bytes after the current token, or -1 past the end of
  // the text; reads ahead (moving a window on) without taking anything.
  int After(std::size_t index);

 private:
  void Start(unsigned short code, char const* first);
  void Finish(char const* last);
  void Report(unsigned code, char const* first, char const* last, std::string const& message);
  void SkipSpace();
  void ScanNumber();
  void ScanString();
  char const* ScanEscape(char const* escape);
  void ScanWord();
  void ReportLongName();
  // Moves the window on, keeping the current token: false at the end of
  // the text, or without a window.
  bool More();
  // The offset in the text of `p`, a pointer into the part scanned.
  unsigned OffsetOf(char const* p) const { return static_cast<unsigned>(base_ + (p - begin_)); }
  void SkipString(char const*& p) const;
  bool ScanOperator();
  void ScanInvalid();

  Quon::Names& names_;
  Diagnostics& diagnostics_;
  char const* begin_ = nullptr;
  char const* end_ = nullptr;
  char const* next_ = nullptr;
  void* handle_ = nullptr;
  TextWindow* window_ = nullptr;  // where more text comes from, if anywhere
  std::size_t base_ = 0;          // the offset of `begin_` in the text
  bool done_ = false;
  bool line_start_ = true;  // no token yet on the line being scanned
  bool skimming_ = false;
  Lexeme token_;
  std::string buffer_;
  struct Word {
    char const* name;  // interned
    unsigned short code;
    std::string_view text;
  };
  // The keyword spelled by `[first, first + length)`, or null.
  Word const* Keyword(char const* first, std::size_t length) const;
  // The keywords in the order of their length, then of their first byte.
  static constexpr std::size_t kLongestKeyword = 8;
  std::vector<Word> keywords_;
  // One more than the index of the first keyword of a length and first
  // byte, by both; 0 for none.
  std::uint8_t first_keyword_[kLongestKeyword + 1][256] = {};
  // The tokens spelled by one byte that starts no longer spelling, by that
  // byte (0 for none): taken without a search.
  unsigned short single_[256] = {};
};

// The length of the valid UTF-8 sequence at `first`, or 0 when the bytes
// there are not one.
std::size_t Utf8Length(char const* first, char const* last);

// The code point of the valid UTF-8 sequence of `length` bytes at `p`.
unsigned DecodeUtf8(char const* p, std::size_t length);

// Reads the number that `[first, last)` spells in the form of a number
// literal (digits, then an optional fraction and exponent), rounded to the
// nearest double whatever the C library's locale; false when it is out of
// the range of doubles, as the lexer's error 104 says.
bool ReadDecimal(char const* first, char const* last, double& value);

}  // namespace qn

#endif  // QN_LEXER_H
