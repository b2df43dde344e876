// SPDX-License-Identifier: MIT
// The last uses of locals: a walk of the tree against the order of
// evaluation, keeping the slots that are read later ("live").
#include "phases/last_use.h"

#include <vector>

#include "front/walk.h"

namespace qn {

namespace {

class LastUses {
 public:
  explicit LastUses(std::uint32_t frame) : live_(frame, false) {}

  void Statement(Syntax& statement) {
    switch (statement.kind) {
      case Kind::kLet: {
        auto& let = static_cast<Let&>(statement);
        if (let.scope == Scope::kLocal && let.slot < live_.size()) live_[let.slot] = false;
        Expression(*let.init);
        return;
      }
      case Kind::kPrint: {
        auto& print = static_cast<Print&>(statement);
        for (std::uint32_t i = print.count; i-- > 0;) Expression(*print.arguments[i]);
        return;
      }
      case Kind::kEvaluation:
        Expression(*static_cast<Evaluation&>(statement).expression);
        return;
      case Kind::kDefinition:
        Expression(*static_cast<Definition&>(statement).body);
        return;
      default:
        return;
    }
  }

  void Expression(Syntax& node) {
    switch (node.kind) {
      case Kind::kName: {
        auto& name = static_cast<Name&>(node);
        if (!Local(name)) return;
        name.last = !live_[name.slot] && loops_ == 0;
        live_[name.slot] = true;
        return;
      }
      case Kind::kUnary:
        Expression(*static_cast<Unary&>(node).operand);
        return;
      case Kind::kBinary:
        BinaryOf(static_cast<Binary&>(node));
        return;
      case Kind::kConditional: {
        auto& conditional = static_cast<Conditional&>(node);
        std::vector<bool> const after = live_;
        Expression(*conditional.then);
        std::vector<bool> then = live_;
        live_ = after;
        Expression(*conditional.otherwise);
        for (std::size_t i = 0; i < live_.size(); ++i) live_[i] = live_[i] || then[i];
        Expression(*conditional.condition);
        return;
      }
      case Kind::kCall: {
        auto& call = static_cast<Call&>(node);
        for (std::uint32_t i = call.count; i-- > 0;) Expression(*call.arguments[i]);
        Expression(*call.callee);
        return;
      }
      case Kind::kBlock: {
        auto& block = static_cast<Block&>(node);
        Expression(*block.result);
        for (std::uint32_t i = block.count; i-- > 0;) Statement(*block.statements[i]);
        return;
      }
      case Kind::kIndex:
      case Kind::kMember:
      case Kind::kSlice: {
        // The first operand is read in place when the operation runs.
        auto& parts = static_cast<Parts&>(node);
        bool const in_place = ReadLater(*parts.parts[0]);
        for (std::uint32_t i = parts.count; i-- > 1;) {
          if (parts.parts[i]) Expression(*parts.parts[i]);
        }
        if (!in_place) Expression(*parts.parts[0]);
        return;
      }
      case Kind::kList:
      case Kind::kRecord:
      case Kind::kUpdate: {
        auto& parts = static_cast<Parts&>(node);
        for (std::uint32_t i = parts.count; i-- > 0;) Expression(*parts.parts[i]);
        return;
      }
      case Kind::kField: {
        auto& field = static_cast<Field&>(node);
        if (!field.folded) Expression(*field.target);
        return;
      }
      case Kind::kComprehension:
        ComprehensionOf(static_cast<Comprehension&>(node));
        return;
      case Kind::kLambda: {
        // Made here, it copies the locals it captures: they are read now.
        // Its body is a frame of its own, with last uses of its own (a
        // captured value is copied into that frame at each call, so moving
        // it out there leaves the function's own copy alone).
        auto& lambda = static_cast<Lambda&>(node);
        for (std::uint32_t i = 0; i < lambda.captured; ++i) {
          Capture const& capture = lambda.captures[i];
          if (!capture.captured && capture.slot < live_.size()) live_[capture.slot] = true;
        }
        LastUses body(lambda.frame);
        body.Expression(*lambda.body);
        return;
      }
      default:
        return;
    }
  }

 private:
  bool Local(Name const& name) const {
    return name.scope == Scope::kLocal && name.slot < live_.size();
  }

  // Counts a local read in place as read now; true when `node` is one.
  bool ReadLater(Syntax& node) {
    if (node.kind != Kind::kName) return false;
    auto& name = static_cast<Name&>(node);
    if (!Local(name)) return true;
    name.last = false;
    live_[name.slot] = true;
    return true;
  }

  // A chain of operators, from its last operand back to its first. The
  // right operand of `and` and `or` may not run; a comparison reads its
  // left operand in place.
  void BinaryOf(Binary& node) {
    std::vector<Binary*> spine;
    Syntax& first = LeftSpine(node, spine);
    bool in_place = false;
    for (std::size_t i = 0; i < spine.size(); ++i) {
      Binary& binary = *spine[i];
      if (i + 1 == spine.size() && IsComparison(binary.op)) in_place = ReadLater(first);
      if (RuleOf(binary.op) == Rule::kLogical) {
        std::vector<bool> const skipped = live_;
        Expression(*binary.right);
        for (std::size_t j = 0; j < live_.size(); ++j) live_[j] = live_[j] || skipped[j];
      } else {
        Expression(*binary.right);
      }
    }
    if (!in_place) Expression(first);
  }

  // Everything inside the loops runs again and again: every local read
  // there stays live through them, and none is marked. The first source
  // runs once, before them.
  void ComprehensionOf(Comprehension& node) {
    ++loops_;
    Expression(*node.result);
    for (std::uint32_t i = node.count; i-- > 0;) {
      Clause const& clause = node.clauses[i];
      if (clause.condition) Expression(*clause.condition);
      if (i > 0) Expression(*clause.source);
    }
    --loops_;
    for (std::uint32_t i = 0; i < node.count; ++i) {
      if (node.clauses[i].slot < live_.size()) live_[node.clauses[i].slot] = false;
    }
    Expression(*node.clauses[0].source);
  }

  std::vector<bool> live_;  // by frame slot: read later
  unsigned loops_ = 0;      // comprehensions around the walk
};

}  // namespace

void MarkLastUses(Syntax& statement, std::uint32_t frame) {
  LastUses uses(frame);
  uses.Statement(statement);
}

}  // namespace qn
