// SPDX-License-Identifier: MIT
// The Qn parser: a `Quon::Parser` that builds a module's syntax tree from a
// `Scanner`'s tokens, in a heap it is given.
//
// Grammar (tokens in quotes; `{ x }` is any number of x, `[ x ]` is optional):
//
//   module     = { import } { statement } end
//   import     = "import" string ";"
//   statement  = [ "export" ] "let" name "=" expr ";"
//              | [ "export" ] "fn" name "(" [ name { "," name } ] ")" "=" expr ";"
//              | "print" expr { "," expr } ";"
//              | expr ";"
//   expr       = or
//   or         = and { "or" and }
//   and        = not { "and" not }
//   not        = "not" not | compare
//   compare    = sum [ ( "==" | "!=" | "<" | "<=" | ">" | ">=" | "in" ) sum ]
//   sum        = product { ( "+" | "-" ) product }
//   product    = unary { ( "*" | "/" | "%" ) unary }
//   unary      = "-" unary | call
//   call       = primary { "(" [ expr { "," expr } ] ")" | "[" index "]" | "." name
//                        | "with" record }
//   index      = expr | [ expr ] ":" [ expr ]
//   primary    = number | string | "true" | "false" | name | "(" expr ")"
//              | "if" expr "then" expr "else" expr | list | record | block
//   list       = "[" [ expr ( { "," expr } | for { for } ) ] "]"
//   for        = "for" name "in" sum [ "if" or ]
//   record     = "{" [ field { "," field } ] "}"
//   field      = ( name | string ) ":" expr
//   block      = "{" { ( "let" name "=" expr | "print" expr { "," expr } | expr ) ";" } expr "}"
//
// A '{' opens a record when the token after it is '}', or a name or a
// string followed by ':'; otherwise a block.
//
// After a syntax error the parser skips to the end of the statement (the
// next ';' outside braces, or a statement keyword outside braces or at the
// start of a line) and goes on, so one pass reports the errors of many
// statements. A missing token is reported just after the token that needed
// it when what came instead starts another line. A text that ends inside a
// statement is the error `kUnexpectedEnd` right after its last token
// (quon/plugin.h: an interactive entry goes on on the next line). Chains of
// binary operators may be of any length; input nested deeper than
// `kMaxHeight` ends the parse with one error. docs/qn.md is the whole language reference.
#ifndef QN_PARSER_H
#define QN_PARSER_H

#include <quon/quon.h>

#include <memory>

#include "front/diagnostics.h"
#include "front/literals.h"
#include "front/syntax.h"

namespace qn {

// Owned by its creator (counted; the interpreter keeps one on its stack per
// compilation). Syntax errors go to `OnError`, which reports them to the
// diagnostics.
class Builder final : public Quon::Parser {
 public:
  // Nodes go to `heap`, literal values to `literals`; both must outlive the
  // tree.
  Builder(Quon::Heap& heap, Literals& literals, Diagnostics& diagnostics, Quon::Module& module);

  // Parses every token of `lexer`, which must be a `Scanner`, and returns the
  // module's `Root` (never null; with errors reported, a partial tree).
  void* Parse(Quon::Lexer& lexer) override;
  void OnError(Quon::Error& error) const override;
  // Parses the text as an entry of an interactive session, whose last ';'
  // may be left out.
  void SetEntry(bool entry) { entry_ = entry; }

 private:
  Quon::Heap& heap_;
  Literals& literals_;
  Diagnostics& diagnostics_;
  Quon::Module& module_;
  bool entry_ = false;
};

class Reader;
class Scanner;

// Reads a module's top-level statements one at a time, for a unit that is
// streamed through the phases: imports go to `heap`, every other statement
// to `scratch`, which the caller may clear between statements. Syntax errors
// are reported to `diagnostics`.
class StatementReader {
 public:
  StatementReader(Quon::Heap& heap, Literals& literals, Diagnostics& diagnostics,
                  Quon::Module& module, Scanner& scanner, Quon::Heap& scratch);
  ~StatementReader();
  StatementReader(StatementReader const&) = delete;
  StatementReader& operator=(StatementReader const&) = delete;

  // The next statement that parses, or null at the end of the text.
  Syntax* Next();
  // The end of the text, once `Next` has given null.
  unsigned End() const;

 private:
  Builder builder_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace qn

#endif  // QN_PARSER_H
