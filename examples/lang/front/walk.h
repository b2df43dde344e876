// SPDX-License-Identifier: MIT
// The statement walk shared by the phases that visit a module's tree, and
// the loop that walks a left spine of binary operators.
//
// A visitor `V` provides, for the top level of a module:
//   void TopImport(Import&);       void TopLet(Let&);
//   void TopFunction(Definition&); void TopStatement(Syntax&);  // print or expression
// and, for the statements of blocks and `TopStatement`'s statement:
//   void BlockLet(Let&);           R Expression(Syntax&);
// `TopStatement` prepares what the statement needs and calls `Statement` on it.
#ifndef QN_WALK_H
#define QN_WALK_H

#include <vector>

#include "front/syntax.h"

namespace qn {

// Calls the visitor for one top-level statement.
template <class V>
void TopLevel(Syntax& statement, V& visitor) {
  switch (statement.kind) {
    case Kind::kImport:
      visitor.TopImport(static_cast<Import&>(statement));
      break;
    case Kind::kLet:
      visitor.TopLet(static_cast<Let&>(statement));
      break;
    case Kind::kDefinition:
      visitor.TopFunction(static_cast<Definition&>(statement));
      break;
    case Kind::kPrint:
    case Kind::kEvaluation:
      visitor.TopStatement(statement);
      break;
    case Kind::kLiteral:
    case Kind::kName:
    case Kind::kUnary:
    case Kind::kBinary:
    case Kind::kConditional:
    case Kind::kCall:
    case Kind::kBlock:
    case Kind::kRoot:
    case Kind::kLambda:
    case Kind::kList:
    case Kind::kRecord:
    case Kind::kIndex:
    case Kind::kSlice:
    case Kind::kMember:
    case Kind::kUpdate:
    case Kind::kField:
    case Kind::kComprehension:
      break;  // never a statement
  }
}

// Calls the visitor for each top-level statement of `root`, in order.
template <class V>
void Statements(Root& root, V& visitor) {
  for (std::uint32_t i = 0; i < root.count; ++i) TopLevel(*root.statements[i], visitor);
}

// Walks one statement of a block (or a top-level print or expression):
// `let` goes to the visitor, the expressions of the others to its
// `Expression`.
template <class V>
void Statement(Syntax& statement, V& visitor) {
  switch (statement.kind) {
    case Kind::kLet:
      visitor.BlockLet(static_cast<Let&>(statement));
      break;
    case Kind::kPrint: {
      auto& print = static_cast<Print&>(statement);
      for (std::uint32_t i = 0; i < print.count; ++i) visitor.Expression(*print.arguments[i]);
      break;
    }
    case Kind::kEvaluation:
      visitor.Expression(*static_cast<Evaluation&>(statement).expression);
      break;
    case Kind::kLiteral:
    case Kind::kName:
    case Kind::kUnary:
    case Kind::kBinary:
    case Kind::kConditional:
    case Kind::kCall:
    case Kind::kBlock:
    case Kind::kDefinition:
    case Kind::kImport:
    case Kind::kRoot:
    case Kind::kLambda:
    case Kind::kList:
    case Kind::kRecord:
    case Kind::kIndex:
    case Kind::kSlice:
    case Kind::kMember:
    case Kind::kUpdate:
    case Kind::kField:
    case Kind::kComprehension:
      break;  // never a statement of a block
  }
}

// Whether `kind` is one of the nodes that hold their children as `Parts`.
inline bool HasParts(Kind kind) {
  switch (kind) {
    case Kind::kList:
    case Kind::kRecord:
    case Kind::kIndex:
    case Kind::kSlice:
    case Kind::kMember:
    case Kind::kUpdate:
      return true;
    default:
      return false;
  }
}

// Calls `visit` on each part of `node` (a `Parts` node, const or not) that
// is there, first to last: a slice without a bound has a null part there.
template <class P, class F>
void EachPart(P& node, F&& visit) {
  for (std::uint32_t i = 0; i < node.count; ++i) {
    if (node.parts[i]) visit(*node.parts[i]);
  }
}

// Whether `test` holds for a part of `node` that is there, trying them
// first to last and stopping at the first that passes.
template <class P, class F>
bool AnyPart(P& node, F&& test) {
  for (std::uint32_t i = 0; i < node.count; ++i) {
    if (node.parts[i] && test(*node.parts[i])) return true;
  }
  return false;
}

// The binary nodes down the left spine from `node`, outermost first, and
// the operand at its bottom (the first one evaluated).
template <class Vector>
Syntax& LeftSpine(Binary& node, Vector& spine) {
  Syntax* left = &node;
  while (left->kind == Kind::kBinary) {
    auto* binary = static_cast<Binary*>(left);
    spine.push_back(binary);
    left = binary->left;
  }
  return *left;
}

}  // namespace qn

#endif  // QN_WALK_H
