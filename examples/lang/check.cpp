// SPDX-License-Identifier: MIT
// The check phase: infers the static type of every expression and refuses
// what can never work: operands of the wrong kind, calls of values that are
// not functions, calls with the wrong number of arguments, conditions that
// are not booleans. What is only known at run time ("any") is left to the
// evaluator, which checks the same rules with the same messages.
#include <vector>

#include "operators.h"
#include "phase.h"

namespace qn {

namespace {

// Walks the top-level statements of a unit in order, works out types from the leaves up, and
// reports misfits through the phase. Run resets locals_ before it walks a statement and stores the
// types of top-level lets in the unit's globals, where NameType finds them for later statements.
// Expression picks a helper by node kind, and the helpers call it again for their operands. A
// helper returns a type even after a report, so the walk goes on and one pass can report several
// faults. An operand of type "any" never causes a report by itself.
std::string TypeName(Type type) { return type.is(Type::kFn) ? std::string("fn") : type.Text(); }

class Checker {
 public:
  Checker(UnitPhase const& phase, Unit& unit) : phase_(phase), unit_(unit) {}

  void Run() {
    Root& root = *unit_.root;
    for (std::uint32_t i = 0; i < root.count; ++i) {
      Syntax& statement = *root.statements[i];
      switch (statement.kind) {
        case Kind::kLet: {
          auto& let = static_cast<Let&>(statement);
          // The initializer may hold blocks with their own lets, so every slot of the top-level
          // frame must exist and start as "any" before the walk.
          locals_.assign(root.frame, Type::Any());
          Type type = Expression(*let.init);
          // A duplicate definition got no slot of its own.
          if (let.slot < unit_.globals.size() && unit_.globals[let.slot].node == &let) {
            unit_.globals[let.slot].type = type;
          }
          break;
        }
        case Kind::kDefinition: {
          auto& definition = static_cast<Definition&>(statement);
          // Parameters are never given a type here, so they stay "any" in the body. The body's own
          // type is dropped, which is why CallType can say nothing about a result.
          locals_.assign(definition.frame, Type::Any());
          Expression(*definition.body);
          break;
        }
        case Kind::kImport:
          break;
        default:
          locals_.assign(root.frame, Type::Any());
          InBlock(statement);
          break;
      }
    }
  }

 private:
  void Report(Syntax const& node, unsigned code, std::string const& message) {
    phase_.Report(node.GetTag(), code, message);
  }

  void InBlock(Syntax& statement) {
    switch (statement.kind) {
      case Kind::kLet: {
        auto& let = static_cast<Let&>(statement);
        // The initializer is typed before its slot is written, so a read of that slot inside it
        // sees the type from before this let.
        Type type = Expression(*let.init);
        locals_[let.slot] = type;
        break;
      }
      case Kind::kPrint: {
        auto& print = static_cast<Print&>(statement);
        for (std::uint32_t i = 0; i < print.count; ++i) Expression(*print.arguments[i]);
        break;
      }
      case Kind::kEvaluation:
        Expression(*static_cast<Evaluation&>(statement).expression);
        break;
      default:
        break;
    }
  }

  Type Expression(Syntax& node) {
    switch (node.kind) {
      case Kind::kLiteral:
        return LiteralType(*static_cast<Literal&>(node).value);
      case Kind::kName:
        return NameType(static_cast<Name&>(node));
      case Kind::kUnary:
        return UnaryType(static_cast<Unary&>(node));
      case Kind::kBinary:
        return BinaryType(static_cast<Binary&>(node));
      case Kind::kConditional: {
        auto& conditional = static_cast<Conditional&>(node);
        Type condition = Expression(*conditional.condition);
        // "any" passes, as only a type known to differ from bool is refused. The report points at
        // the condition, not at the whole conditional.
        if (condition.isnt(Type::kBool)) {
          Report(*conditional.condition, kConditionType, ConditionMessage(TypeName(condition)));
        }
        Type then = Expression(*conditional.then);
        Type otherwise = Expression(*conditional.otherwise);
        // Both branches are checked whatever the condition is. Branches of num and num give num;
        // num and str give "any", since the one taken is not known here.
        return then == otherwise ? then : Type::Any();
      }
      case Kind::kCall:
        return CallType(static_cast<Call&>(node));
      case Kind::kBlock: {
        auto& block = static_cast<Block&>(node);
        for (std::uint32_t i = 0; i < block.count; ++i) InBlock(*block.statements[i]);
        return Expression(*block.result);
      }
      default:
        return Type::Any();
    }
  }

  static Type LiteralType(Object const& value) {
    switch (value.kind()) {
      case Object::Kind::kNumber:
        return Type::Num();
      case Object::Kind::kText:
        return Type::Str();
      case Object::Kind::kBoolean:
        return Type::Bool();
      default:
        return Type::Any();
    }
  }

  // The slot indexes a different table for each scope. An unresolved name becomes "any", so it
  // sets off no further reports in the expressions around it.
  Type NameType(Name const& name) {
    switch (name.scope) {
      case Scope::kLocal:
        return locals_[name.slot];
      case Scope::kGlobal:
        return unit_.globals[name.slot].type;
      case Scope::kExternal:
        return unit_.program.externals[name.slot].type;
      case Scope::kUnresolved:
        break;
    }
    return Type::Any();
  }

  Type UnaryType(Unary& node) {
    Type operand = Expression(*node.operand);
    Type::Base wanted = node.op == Op::kNot ? Type::kBool : Type::kNum;
    if (operand.isnt(wanted)) {
      Report(node, kOperandType, OperandMessage(node.op, TypeName(operand), ""));
    }
    // The operator alone decides the result, even after a report: negating a bool is reported
    // once, and adding 1 to the outcome is then checked as num with num.
    return wanted == Type::kBool ? Type::Bool() : Type::Num();
  }

  Type BinaryType(Binary& node) {
    Type left = Expression(*node.left);
    Type right = Expression(*node.right);
    bool fits = true;
    Type result = Type::Any();
    switch (node.op) {
      case Op::kAdd:
        // One str on either side settles the result as str, whatever the other side is. Otherwise
        // only two known types that are not both num are refused: bool with num is reported, num
        // with "any" passes and gives "any".
        if (left.is(Type::kStr) || right.is(Type::kStr)) {
          result = Type::Str();
        } else if (left.is(Type::kNum) && right.is(Type::kNum)) {
          result = Type::Num();
        } else {
          fits = !left.known() || !right.known();  // "any" may still be a string
        }
        break;
      case Op::kEqual:
      case Op::kNotEqual:
        result = Type::Bool();
        break;
      case Op::kLess:
      case Op::kLessEqual:
      case Op::kGreater:
      case Op::kGreaterEqual:
        result = Type::Bool();
        // Three tests: neither side may be known to be something other than num or str, and two
        // known sides must agree. So num with "any" fits, bool with "any" does not, and num with
        // str fails on the last test alone.
        fits = !(left.isnt(Type::kNum) && left.isnt(Type::kStr)) &&
               !(right.isnt(Type::kNum) && right.isnt(Type::kStr)) &&
               !(left.known() && right.known() && !(left == right));
        break;
      case Op::kAnd:
      case Op::kOr:
        result = Type::Bool();
        fits = !left.isnt(Type::kBool) && !right.isnt(Type::kBool);
        break;
      default:
        result = Type::Num();
        fits = !left.isnt(Type::kNum) && !right.isnt(Type::kNum);
        break;
    }
    if (!fits) {
      Report(node, kOperandType, OperandMessage(node.op, TypeName(left), TypeName(right)));
    }
    return result;
  }

  Type CallType(Call& call) {
    Type callee = Expression(*call.callee);
    // Arguments are walked before the callee is judged, so faults inside them are reported even
    // when the call itself is refused, and ahead of it.
    for (std::uint32_t i = 0; i < call.count; ++i) Expression(*call.arguments[i]);
    if (callee.isnt(Type::kFn)) {
      // The count is compared only for a callee known to be a function, as arity means nothing
      // otherwise; a callee of type "any" passes both tests.
      Report(call, kNotCallable, CalleeMessage(CalleeName(call), TypeName(callee)));
    } else if (callee.is(Type::kFn) && callee.arity != call.count) {
      Report(call, kArgumentCount, ArityMessage(CalleeName(call), callee.arity, call.count));
    }
    return Type::Any();
  }

  UnitPhase const& phase_;
  Unit& unit_;
  std::vector<Type> locals_;  // by frame slot, as far as the walk has come
};

// Takes only resolved units, because the walk indexes its tables by the slots and scopes that
// resolving fills in. Each unit gets a fresh Checker, so no local types carry over.
class CheckPhase final : public UnitPhase {
 protected:
  bool Wanted(Unit const& unit) const override { return unit.resolved; }
  void Run(Unit& unit) override { Checker(*this, unit).Run(); }
};

}  // namespace

Quon::Phase* NewCheckPhase() { return new CheckPhase; }

}  // namespace qn
