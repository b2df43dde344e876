// SPDX-License-Identifier: MIT
// The lexer's refusing flag defaults and the one-call token fetch.
#include "quon/modules.h"

namespace Quon {

Lexer::~Lexer() = default;

bool Lexer::GetFlag(unsigned int, unsigned int&) const { return false; }

bool Lexer::SetFlag(unsigned int, unsigned int) { return false; }

unsigned short Lexer::GetToken(Token*& token) {
  token = NextToken();
  return token != nullptr ? token->GetToken() : 0;
}

}  // namespace Quon
