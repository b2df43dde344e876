// SPDX-License-Identifier: MIT
// The check phase: infers the static type of every expression and refuses
// what can never work: operands of the wrong kind, calls of values that are
// not functions, calls with the wrong number of arguments, builtins given
// arguments of the wrong kind, conditions that are not booleans. What is
// only known at run time ("any") is left to the machine, which checks the
// same rules with the same messages.
#include <cstring>
#include <memory>
#include <vector>

#include "code/operators.h"
#include "front/walk.h"
#include "phases/phase.h"

namespace qn {

namespace {

std::string TypeName(Type type) { return type.is(Type::kFn) ? std::string("fn") : type.Text(); }

// The `takes` bits (values.h) of the values of a known type.
std::uint16_t TakesOf(Type type) {
  switch (type.base) {
    case Type::kNum:
      return takes::kNum;
    case Type::kStr:
      return takes::kStr;
    case Type::kBool:
      return takes::kBool;
    case Type::kFn:
      return takes::kFn;
    case Type::kAny:
      break;
  }
  return takes::kAny;
}

class Checker final : public PhaseState {
 public:
  Checker(UnitPhase const& phase, Unit& unit) : phase_(phase), unit_(unit) {}

  bool Start() { return true; }
  void Next(Syntax& statement) { TopLevel(statement, *this); }
  void Finish() {}

  // The statement walk's visitor.
  void TopImport(qn::Import&) {}

  void TopLet(Let& let) {
    locals_.assign(unit_.root->frame, Type::Any());
    Type type = Expression(*let.init);
    // A duplicate definition got no slot of its own.
    if (let.slot < unit_.globals.size()) {
      unit_.globals[let.slot].type = type;
    }
  }

  void TopFunction(Definition& definition) {
    locals_.assign(definition.frame, Type::Any());
    Expression(*definition.body);
  }

  void TopStatement(Syntax& statement) {
    locals_.assign(unit_.root->frame, Type::Any());
    Statement(statement, *this);
  }

  void BlockLet(Let& let) {
    Type type = Expression(*let.init);
    locals_[let.slot] = type;
  }

  Type Expression(Syntax& node) {
    switch (node.kind) {
      case Kind::kLiteral:
        return LiteralType(*static_cast<Literal&>(node).value);
      case Kind::kName:
        return NameType(static_cast<Name&>(node));
      case Kind::kUnary:
        return UnaryType(static_cast<Unary&>(node));
      case Kind::kBinary: {
        std::size_t const base = spines_.size();
        Syntax& first = LeftSpine(static_cast<Binary&>(node), spines_);
        std::size_t const top = spines_.size();
        Type type = Expression(first);
        for (std::size_t i = top; i-- > base;) {
          Binary& binary = *spines_[i];
          type = BinaryType(binary, type, Expression(*binary.right));
        }
        spines_.resize(base);
        return type;
      }
      case Kind::kConditional: {
        auto& conditional = static_cast<Conditional&>(node);
        Type condition = Expression(*conditional.condition);
        if (condition.isnt(Type::kBool)) {
          Report(*conditional.condition, kConditionType, ConditionMessage(TypeName(condition)));
        }
        Type then = Expression(*conditional.then);
        Type otherwise = Expression(*conditional.otherwise);
        return then == otherwise ? then : Type::Any();
      }
      case Kind::kCall:
        return CallType(static_cast<Call&>(node));
      case Kind::kBlock: {
        auto& block = static_cast<Block&>(node);
        for (std::uint32_t i = 0; i < block.count; ++i) Statement(*block.statements[i], *this);
        return Expression(*block.result);
      }
      case Kind::kLambda:
        return FunctionType(static_cast<Lambda&>(node));
      case Kind::kList:
      case Kind::kRecord:
      case Kind::kIndex:
      case Kind::kSlice:
      case Kind::kMember:
      case Kind::kUpdate: {
        EachPart(static_cast<Parts&>(node), [this](Syntax& part) { Expression(part); });
        return node.kind == Kind::kMember ? Type::Bool() : Type::Any();
      }
      case Kind::kField: {
        auto& field = static_cast<Field&>(node);
        return field.folded ? Expression(*field.whole) : (Expression(*field.target), Type::Any());
      }
      case Kind::kComprehension: {
        auto& comprehension = static_cast<Comprehension&>(node);
        for (std::uint32_t i = 0; i < comprehension.count; ++i) {
          Clause const& clause = comprehension.clauses[i];
          Expression(*clause.source);
          locals_[clause.slot] = Type::Any();
          if (!clause.condition) continue;
          Type condition = Expression(*clause.condition);
          if (condition.isnt(Type::kBool)) {
            Report(*clause.condition, kConditionType, ConditionMessage(TypeName(condition)));
          }
        }
        Expression(*comprehension.result);
        return Type::Any();
      }
      case Kind::kLet:
      case Kind::kDefinition:
      case Kind::kPrint:
      case Kind::kEvaluation:
      case Kind::kImport:
      case Kind::kRoot:
        break;  // statements, never in an expression
    }
    return Type::Any();
  }

 private:
  void Report(Syntax const& node, unsigned code, std::string const& message) {
    phase_.Report(node.GetTag(), code, message);
  }

  // An anonymous function's body is checked in a frame of its own; what it
  // captures has the types found where it is written.
  Type FunctionType(Lambda& lambda) {
    CountedVector<Type> captured;
    for (std::uint32_t i = 0; i < lambda.captured; ++i) {
      Capture const& capture = lambda.captures[i];
      captured.push_back(capture.captured ? captured_[capture.slot] : locals_[capture.slot]);
    }
    CountedVector<Type> locals(lambda.frame, Type::Any());
    locals.swap(locals_);
    captured.swap(captured_);
    Expression(*lambda.body);
    locals.swap(locals_);
    captured.swap(captured_);
    return Type::Fn(lambda.arity);
  }

  static Type LiteralType(Object const& value) {
    switch (value.kind()) {
      case Object::Kind::kNumber:
        return Type::Num();
      case Object::Kind::kText:
        return Type::Str();
      case Object::Kind::kBoolean:
        return Type::Bool();
      case Object::Kind::kFunction:
      case Object::Kind::kBuiltin:
      case Object::Kind::kForeign:
      case Object::Kind::kList:
      case Object::Kind::kRecord:
        break;  // never literals
    }
    return Type::Any();
  }

  Type NameType(Name const& name) {
    switch (name.scope) {
      case Scope::kLocal:
        return locals_[name.slot];
      case Scope::kGlobal:
        return unit_.globals[name.slot].type;
      case Scope::kExternal:
        return unit_.program.externals[name.slot].type;
      case Scope::kCaptured:
        return captured_[name.slot];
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
    return wanted == Type::kBool ? Type::Bool() : Type::Num();
  }

  // The type of `node` whose operands have the types `left` and `right`.
  Type BinaryType(Binary& node, Type left, Type right) {
    bool fits = true;
    Type result = Type::Any();
    switch (RuleOf(node.op)) {
      case Rule::kJoin:
        if (left.is(Type::kStr) || right.is(Type::kStr)) {
          result = Type::Str();
        } else if (left.is(Type::kNum) && right.is(Type::kNum)) {
          result = Type::Num();
        } else {
          fits = !left.known() || !right.known();  // "any" may still be a string
        }
        break;
      case Rule::kEquality:
        result = Type::Bool();
        break;
      case Rule::kOrder:
        result = Type::Bool();
        fits = !(left.isnt(Type::kNum) && left.isnt(Type::kStr)) &&
               !(right.isnt(Type::kNum) && right.isnt(Type::kStr)) &&
               !(left.known() && right.known() && !(left == right));
        break;
      case Rule::kLogical:
        result = Type::Bool();
        fits = !left.isnt(Type::kBool) && !right.isnt(Type::kBool);
        break;
      case Rule::kNumbers:
        result = Type::Num();
        fits = !left.isnt(Type::kNum) && !right.isnt(Type::kNum);
        break;
      case Rule::kNone:
        break;  // not a binary operator
    }
    if (!fits) {
      Report(node, kOperandType, OperandMessage(node.op, TypeName(left), TypeName(right)));
    }
    return result;
  }

  Type CallType(Call& call) {
    Type callee = Expression(*call.callee);
    CountedVector<Type> arguments;
    for (std::uint32_t i = 0; i < call.count; ++i) {
      arguments.push_back(Expression(*call.arguments[i]));
    }
    if (Builtin const* builtin = BuiltinOf(*call.callee)) {
      return BuiltinCallType(call, *builtin, arguments);
    }
    if (callee.isnt(Type::kFn)) {
      Report(call, kNotCallable, CalleeMessage(CalleeName(call), TypeName(callee)));
      return Type::Any();
    }
    if (callee.is(Type::kFn) && callee.arity != call.count) {
      Report(call, kArgumentCount, ArityMessage(CalleeName(call), callee.arity, call.count));
    }
    return Type::Any();
  }

  // A call of one of the interpreter's builtins, whose shape says what it
  // takes and gives.
  Type BuiltinCallType(Call& call, Builtin const& builtin, CountedVector<Type> const& arguments) {
    if (!TakesCount(builtin, call.count)) {
      Report(call, kArgumentCount,
             ArityMessage(CalleeName(call), builtin.least(), builtin.arity, call.count));
      return Type::Any();
    }
    if (!builtin.shape) return Type::Any();
    for (std::uint32_t i = 0; i < call.count; ++i) {
      Type const argument = arguments[i];
      if (!(builtin.shape->takes[i] & TakesOf(argument))) {
        Report(*call.arguments[i], kArgumentType, ArgumentMessage(builtin, i, TypeName(argument)));
      } else if (builtin.shape->calls[i] && argument.is(Type::kFn) &&
                 argument.arity != builtin.shape->calls[i]) {
        Report(*call.arguments[i], kArgumentType, CallbackMessage(builtin, i, argument.arity));
      }
    }
    return Type{builtin.shape->gives, 0};
  }

  // What is known of the builtin that `callee` names, if it names one of
  // the interpreter's own: a binding of the interpreter's environment whose
  // value is a builtin (a host may bind other values there).
  Builtin const* BuiltinOf(Syntax const& callee) const {
    if (callee.kind != Kind::kName) return nullptr;
    auto const& name = static_cast<Name const&>(callee);
    if (name.scope != Scope::kExternal) return nullptr;
    External const& external = unit_.program.externals[name.slot];
    if (external.source != unit_.program.environment.get()) return nullptr;
    Quon::Value const* value = nullptr;
    if (!external.source->GetValue(external.signature, value)) return nullptr;
    return dynamic_cast<Builtin const*>(value);
  }

  UnitPhase const& phase_;
  Unit& unit_;
  CountedVector<Type> locals_;     // by frame slot, as far as the walk has come
  CountedVector<Type> captured_;   // by capture, in the anonymous function being checked
  CountedVector<Binary*> spines_;  // of the chains of operators being walked
};

class CheckPhase final : public UnitPhase {
 protected:
  // Also after resolve errors (an unresolved name is "any"), once the
  // unit's names have been looked up.
  bool Wanted(Unit const& unit) const override { return unit.resolved && !unit.retry; }
  void Run(Unit& unit) override { TakeStep<Checker>(*this, unit, unit.checking); }
};

}  // namespace

Quon::Phase* NewCheckPhase() { return new CheckPhase; }

}  // namespace qn
