// SPDX-License-Identifier: MIT
// Entries of an interactive session.
#include "face/interactive.h"

namespace qn {

void ExposeEntry(Root& root, Quon::Heap& heap, Quon::Names& names) {
  for (std::uint32_t i = 0; i < root.count; ++i) {
    Syntax& statement = *root.statements[i];
    if (statement.kind == Kind::kLet) static_cast<Let&>(statement).exported = true;
    if (statement.kind == Kind::kDefinition) static_cast<Definition&>(statement).exported = true;
  }
  // The test for an empty entry comes first, since `count - 1` would wrap round at 0.
  if (root.count == 0 || root.statements[root.count - 1]->kind != Kind::kEvaluation) return;
  auto& evaluation = static_cast<Evaluation&>(*root.statements[root.count - 1]);
  // The new node takes over the place, height and expression of the old statement, so errors still
  // point at the text the user typed. It replaces the statement in the same position, which keeps
  // the count and order unchanged.
  Let* let = New<Let>(heap, Kind::kLet, evaluation.offset, evaluation.extent, evaluation.module);
  let->name = names.GetName("", false);
  let->name_offset = evaluation.offset;
  let->name_extent = evaluation.extent;
  let->init = evaluation.expression;
  let->exported = true;
  let->height = evaluation.height;
  root.statements[root.count - 1] = let;
}

}  // namespace qn
