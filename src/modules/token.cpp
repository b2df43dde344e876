// SPDX-License-Identifier: MIT
// Tokens: the defaults every language shares, the errors that point at a
// token, the dump, and the ready token `TokenOf<void>`.
#include <ostream>
#include <string>

#include "object/record.h"
#include "quon/modules.h"
#include "quon/presentation.h"

namespace Quon {

Token::~Token() = default;

Tag Token::GetTag() const { return Tag(); }

std::string Token::GetLexeme() const { return std::string(); }

Error Token::GetError(unsigned int code) const {
  unsigned short const token = GetToken();
  std::string const lexeme = GetLexeme();
  Error error(code, GetTag());
  // Plain decimal digits whatever locale the host installed.
  error << lexeme << std::to_string(static_cast<unsigned int>(token));
  return error;
}

void Token::Insert(std::ostream& stream) const {
  record::Write(stream, "class", "Quon::Token");
  record::Open(stream, "tag");
  Formatter::Fetch(stream)->Insert(stream, GetTag());
  record::Close(stream);
  record::Write(stream, "token", GetToken());
  record::Write(stream, "lexeme", GetLexeme());
}

TokenOf<void>::~TokenOf() = default;

unsigned short TokenOf<void>::GetToken() const { return token; }

Tag TokenOf<void>::GetTag() const { return tag; }

}  // namespace Quon
