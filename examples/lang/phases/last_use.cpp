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
  // Whether anything in `node` reads the local `slot` of its frame.
  static bool Reading(Syntax const& node, std::uint32_t slot) { return Reads(node, slot); }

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
        if (node.kind == Kind::kUpdate && parts.parts[0]->kind == Kind::kName) {
          auto const& name = static_cast<Name const&>(*parts.parts[0]);
          parts.last = Local(name) && !live_[name.slot] && loops_ == 0;
        }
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
  // right operand of `and` and `or` may not run. Unless the first operator
  // is `and` or `or`, a local as the first operand is read where it is
  // when that operator runs, after its right operand, so it is read then;
  // it is its last use only when neither that operand nor anything later
  // reads it, and the compiler then moves it before the right operand runs.
  void BinaryOf(Binary& node) {
    std::vector<Binary*> spine;
    Syntax& first = LeftSpine(node, spine);
    Binary& innermost = *spine.back();
    for (Binary* binary : spine) {
      if (binary == &innermost && RuleOf(binary->op) != Rule::kLogical &&
          first.kind == Kind::kName && Local(static_cast<Name&>(first))) {
        auto& name = static_cast<Name&>(first);
        name.last = !live_[name.slot] && loops_ == 0 && !Reads(*binary->right, name.slot);
        live_[name.slot] = true;
        Expression(*binary->right);
        return;
      }
      if (RuleOf(binary->op) == Rule::kLogical) {
        std::vector<bool> const skipped = live_;
        Expression(*binary->right);
        for (std::size_t j = 0; j < live_.size(); ++j) live_[j] = live_[j] || skipped[j];
      } else {
        Expression(*binary->right);
      }
    }
    Expression(first);
  }

  // Whether anything in `node` reads the local `slot` of this frame.
  static bool Reads(Syntax const& node, std::uint32_t slot) {
    switch (node.kind) {
      case Kind::kName: {
        auto const& name = static_cast<Name const&>(node);
        return name.scope == Scope::kLocal && name.slot == slot;
      }
      case Kind::kUnary:
        return Reads(*static_cast<Unary const&>(node).operand, slot);
      case Kind::kBinary: {
        Syntax const* at = &node;
        while (at->kind == Kind::kBinary) {
          auto const* binary = static_cast<Binary const*>(at);
          if (Reads(*binary->right, slot)) return true;
          at = binary->left;
        }
        return Reads(*at, slot);
      }
      case Kind::kConditional: {
        auto const& conditional = static_cast<Conditional const&>(node);
        return Reads(*conditional.condition, slot) || Reads(*conditional.then, slot) ||
               Reads(*conditional.otherwise, slot);
      }
      case Kind::kCall: {
        auto const& call = static_cast<Call const&>(node);
        for (std::uint32_t i = 0; i < call.count; ++i) {
          if (Reads(*call.arguments[i], slot)) return true;
        }
        return Reads(*call.callee, slot);
      }
      case Kind::kBlock: {
        auto const& block = static_cast<Block const&>(node);
        for (std::uint32_t i = 0; i < block.count; ++i) {
          Syntax const& statement = *block.statements[i];
          if (statement.kind == Kind::kLet && Reads(*static_cast<Let const&>(statement).init, slot))
            return true;
          if (statement.kind == Kind::kEvaluation &&
              Reads(*static_cast<Evaluation const&>(statement).expression, slot))
            return true;
          if (statement.kind == Kind::kPrint) {
            auto const& print = static_cast<Print const&>(statement);
            for (std::uint32_t j = 0; j < print.count; ++j) {
              if (Reads(*print.arguments[j], slot)) return true;
            }
          }
        }
        return Reads(*block.result, slot);
      }
      case Kind::kList:
      case Kind::kRecord:
      case Kind::kIndex:
      case Kind::kSlice:
      case Kind::kMember:
      case Kind::kUpdate: {
        return AnyPart(static_cast<Parts const&>(node),
                       [&](Syntax const& part) { return Reads(part, slot); });
      }
      case Kind::kField: {
        auto const& field = static_cast<Field const&>(node);
        return !field.folded && Reads(*field.target, slot);
      }
      case Kind::kComprehension: {
        auto const& comprehension = static_cast<Comprehension const&>(node);
        for (std::uint32_t i = 0; i < comprehension.count; ++i) {
          Clause const& clause = comprehension.clauses[i];
          if (Reads(*clause.source, slot)) return true;
          if (clause.condition && Reads(*clause.condition, slot)) return true;
        }
        return Reads(*comprehension.result, slot);
      }
      case Kind::kLambda: {
        auto const& lambda = static_cast<Lambda const&>(node);
        for (std::uint32_t i = 0; i < lambda.captured; ++i) {
          if (!lambda.captures[i].captured && lambda.captures[i].slot == slot) return true;
        }
        return false;
      }
      default:
        return false;
    }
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

bool ReadsLocal(Syntax const& node, std::uint32_t slot) { return LastUses::Reading(node, slot); }

}  // namespace qn
