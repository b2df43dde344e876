// SPDX-License-Identifier: MIT
// The resolve phase: loads the modules that the unit imports, gives every
// module-level binding a global slot, and tells every name where its value
// lives (a frame slot, a global slot, or an external binding from an import
// or the interpreter's environment).
#include <quon/values.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "front/walk.h"
#include "phases/phase.h"
#include "support/slots.h"

namespace qn {

namespace {

// The slot of a duplicate definition, which has none of its own.
constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

// The locals in scope, innermost last: parameters, then the `let`s of the
// blocks around the name being looked up. A name is found by a search from
// the innermost while there are few, through an index once there are many,
// so that a block of any number of `let`s resolves in linear time.
class Locals {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  struct Local {
    char const* name;  // interned
    std::uint32_t slot;
    std::uint32_t shadowed;  // the local of the same name that this one hides, while indexed
  };

  std::size_t size() const { return list_.size(); }
  Local const& operator[](std::uint32_t at) const { return list_[at]; }

  void Clear() {
    list_.clear();
    if (indexed_) index_.clear();
    indexed_ = false;
  }

  void Push(char const* name, std::uint32_t slot) {
    auto const at = static_cast<std::uint32_t>(list_.size());
    list_.push_back(Local{name, slot, kNone});
    if (indexed_) {
      auto [entry, added] = index_.emplace(name, at);
      if (!added) {
        list_.back().shadowed = entry->second;
        entry->second = at;
      }
    } else if (list_.size() > kSearched) {
      Index();
    }
  }

  // Forgets the locals from `size` on (a block's, at its end).
  void Truncate(std::size_t size) {
    if (indexed_) {
      for (std::size_t i = list_.size(); i-- > size;) {
        Local const& local = list_[i];
        if (local.shadowed == kNone) {
          index_.erase(local.name);
        } else {
          index_[local.name] = local.shadowed;
        }
      }
    }
    list_.resize(size);
  }

  // The innermost local named `name`, or kNone.
  std::uint32_t Find(char const* name) const {
    if (indexed_) {
      auto found = index_.find(name);
      return found == index_.end() ? kNone : found->second;
    }
    return Before(list_.size(), name);
  }

  // The local that the one at `at` hides, or kNone.
  std::uint32_t Shadowed(std::uint32_t at) const {
    return indexed_ ? list_[at].shadowed : Before(at, list_[at].name);
  }

 private:
  // Up to this many locals are searched; more are indexed.
  static constexpr std::size_t kSearched = 16;

  std::uint32_t Before(std::size_t end, char const* name) const {
    for (std::size_t i = end; i-- > 0;) {
      if (list_[i].name == name) return static_cast<std::uint32_t>(i);
    }
    return kNone;
  }

  void Index() {
    index_.clear();
    for (std::size_t i = 0; i < list_.size(); ++i) {
      auto [entry, added] = index_.emplace(list_[i].name, static_cast<std::uint32_t>(i));
      list_[i].shadowed = added ? kNone : entry->second;
      entry->second = static_cast<std::uint32_t>(i);
    }
    indexed_ = true;
  }

  CountedVector<Local> list_;
  std::unordered_map<char const*, std::uint32_t, std::hash<char const*>, std::equal_to<char const*>,
                     Counted<std::pair<char const* const, std::uint32_t>>>
      index_;
  bool indexed_ = false;
};

class Resolver final : public PhaseState {
 public:
  Resolver(UnitPhase const& phase, Unit& unit) : phase_(phase), unit_(unit) {}

  // Loads the imports and gives every top-level definition its global slot
  // (a duplicate gets none, and is reported). False when an import failed:
  // its names would only be reported again as unknown.
  bool Start() {
    if (!Imports(unit_.imports)) return false;
    globals_.Reserve(unit_.top.size());
    unit_.globals.reserve(unit_.top.size());
    defined_at_.reserve(unit_.top.size());
    for (std::size_t i = 0; i < unit_.top.size(); ++i) {
      TopName const& entry = unit_.top[i];
      if (!globals_.Add(entry.name, static_cast<std::uint32_t>(unit_.globals.size()))) {
        Report(NameTag(entry.offset, entry.extent), kDuplicate,
               "'" + std::string(entry.name) + "' is already defined in this module");
        duplicates_.emplace_back(i, entry);
        continue;
      }
      unit_.globals.push_back(Global{entry.name, entry.function ? Kind::kDefinition : Kind::kLet,
                                     entry.function ? Type::Fn(entry.arity) : Type::Any(),
                                     entry.exported});
      defined_at_.push_back(entry.statement);
    }
    CountedVector<TopName>().swap(unit_.top);  // the globals say it all now
    statement_ = static_cast<std::uint32_t>(unit_.imports.size());
    unit_.resolved = true;
    return true;
  }

  void Next(Syntax& statement) {
    if (!Confirm(statement)) {
      unit_.retry = true;
      return;
    }
    TopLevel(statement, *this);
    unit_.root->frame = module_frame_;
  }

  void Finish() {
    if (confirmed_ != unit_.globals.size() + duplicates_.size()) unit_.retry = true;
    unit_.root->frame = module_frame_;
  }

  // The statement walk's visitor: the top level.
  void TopImport(qn::Import&) { ++statement_; }

  void TopLet(Let& let) {
    Start(0);
    Expression(*let.init);
    module_frame_ = std::max(module_frame_, frame_);
    ++statement_;
  }

  // Binds the parameters of `function` as the first locals of its frame,
  // reporting a name given again once for each earlier parameter of that
  // name; `name` is the function's, or null for an anonymous function.
  template <class Function>
  void Parameters(Function const& function, char const* name) {
    for (std::uint32_t i = 0; i < function.arity; ++i) {
      char const* parameter = function.parameters[i];
      for (std::uint32_t at = locals_.Find(parameter); at != Locals::kNone;
           at = locals_.Shadowed(at)) {
        unsigned offset = function.parameter_offsets[i];
        Report(NameTag(offset, offset + static_cast<unsigned>(std::strlen(parameter))), kDuplicate,
               "parameter '" + std::string(parameter) + "'" +
                   (name ? " of '" + std::string(name) + "'" : std::string()) + " is listed twice");
      }
      locals_.Push(parameter, i);
    }
  }

  void TopFunction(Definition& definition) {
    Start(definition.arity);
    in_function_ = true;
    Parameters(definition, definition.name);
    Expression(*definition.body);
    definition.frame = frame_;
    in_function_ = false;
    locals_.Clear();
    ++statement_;
  }

  void TopStatement(Syntax& statement) {
    Start(0);
    Statement(statement, *this);
    module_frame_ = std::max(module_frame_, frame_);
    ++statement_;
  }

  // A `let` in a block (or a top-level print's or expression's block).
  void BlockLet(Let& let) {
    Expression(*let.init);
    // Once for each earlier `let` of the name in this block.
    for (std::uint32_t at = locals_.Find(let.name); at != Locals::kNone && at >= scope_start_;
         at = locals_.Shadowed(at)) {
      Report(NameTag(let.name_offset, let.name_extent), kDuplicate,
             "'" + std::string(let.name) + "' is already defined in this block");
    }
    let.scope = Scope::kLocal;
    let.slot = next_slot_++;
    frame_ = std::max(frame_, next_slot_);
    locals_.Push(let.name, let.slot);
  }

  void Expression(Syntax& node) {
    switch (node.kind) {
      case Kind::kLiteral:
        break;
      case Kind::kName:
        Lookup(static_cast<Name&>(node));
        break;
      case Kind::kUnary:
        Expression(*static_cast<Unary&>(node).operand);
        break;
      case Kind::kBinary: {
        std::size_t const base = spines_.size();
        Syntax& first = LeftSpine(static_cast<Binary&>(node), spines_);
        std::size_t const top = spines_.size();
        Expression(first);
        for (std::size_t i = top; i-- > base;) Expression(*spines_[i]->right);
        spines_.resize(base);
        break;
      }
      case Kind::kConditional: {
        auto& conditional = static_cast<Conditional&>(node);
        Expression(*conditional.condition);
        Expression(*conditional.then);
        Expression(*conditional.otherwise);
        break;
      }
      case Kind::kCall: {
        auto& call = static_cast<Call&>(node);
        Expression(*call.callee);
        for (std::uint32_t i = 0; i < call.count; ++i) Expression(*call.arguments[i]);
        break;
      }
      case Kind::kBlock: {
        auto& block = static_cast<Block&>(node);
        std::size_t outer_scope = scope_start_;
        std::size_t outer_size = locals_.size();
        std::uint32_t outer_slot = next_slot_;
        scope_start_ = outer_size;
        for (std::uint32_t i = 0; i < block.count; ++i) Statement(*block.statements[i], *this);
        Expression(*block.result);
        locals_.Truncate(outer_size);
        scope_start_ = outer_scope;
        next_slot_ = outer_slot;
        break;
      }
      case Kind::kLambda:
        Function(static_cast<Lambda&>(node));
        break;
      case Kind::kList:
      case Kind::kRecord:
      case Kind::kIndex:
      case Kind::kSlice:
      case Kind::kMember:
      case Kind::kUpdate: {
        auto& parts = static_cast<Parts&>(node);
        EachPart(parts, [this](Syntax& part) { Expression(part); });
        if (node.kind == Kind::kRecord) Keys(parts, 0);
        if (node.kind == Kind::kUpdate) Keys(parts, 1);
        break;
      }
      case Kind::kField:
        FieldOf(static_cast<qn::Field&>(node));
        break;
      case Kind::kComprehension: {
        auto& comprehension = static_cast<Comprehension&>(node);
        std::size_t const outer_size = locals_.size();
        std::uint32_t const outer_slot = next_slot_;
        for (std::uint32_t i = 0; i < comprehension.count; ++i) {
          Clause& clause = comprehension.clauses[i];
          Expression(*clause.source);
          clause.slot = next_slot_++;
          frame_ = std::max(frame_, next_slot_);
          locals_.Push(clause.name, clause.slot);
          if (clause.condition) Expression(*clause.condition);
        }
        Expression(*comprehension.result);
        locals_.Truncate(outer_size);
        next_slot_ = outer_slot;
        break;
      }
      case Kind::kLet:
      case Kind::kDefinition:
      case Kind::kPrint:
      case Kind::kEvaluation:
      case Kind::kImport:
      case Kind::kRoot:
        break;  // statements, never in an expression
    }
  }

  // An anonymous function: a frame of its own, whose names may also be the
  // bindings of the code around it, which it captures.
  void Function(Lambda& lambda) {
    enclosing_.push_back(
        Enclosing{std::move(locals_), scope_start_, next_slot_, frame_, in_function_, {}});
    locals_ = Locals();
    Start(lambda.arity);
    scope_start_ = 0;
    in_function_ = true;
    Parameters(lambda, nullptr);
    Expression(*lambda.body);
    lambda.frame = frame_;
    Enclosing& outer = enclosing_.back();
    lambda.captures = NewArray(*unit_.tree, outer.captures);
    lambda.captured = static_cast<std::uint32_t>(outer.captures.size());
    locals_ = std::move(outer.locals);
    scope_start_ = outer.scope_start;
    next_slot_ = outer.next_slot;
    frame_ = outer.frame;
    in_function_ = outer.in_function;
    enclosing_.pop_back();
  }

  // The capture that the anonymous function opened by `enclosing_[level]`
  // makes of `name`, found in the code around it (and captured by every
  // anonymous function on the way out to where it is bound); kNone when
  // none of that code binds it.
  std::uint32_t CaptureOf(char const* name, std::size_t level) {
    Enclosing& outer = enclosing_[level];
    for (std::size_t i = 0; i < outer.captures.size(); ++i) {
      if (outer.captures[i].name == name) return static_cast<std::uint32_t>(i);
    }
    Capture capture{name, 0, false};
    if (std::uint32_t const at = outer.locals.Find(name); at != Locals::kNone) {
      capture.slot = outer.locals[at].slot;
    } else if (level > 0 && (capture.slot = CaptureOf(name, level - 1)) != Locals::kNone) {
      capture.captured = true;
    } else {
      return Locals::kNone;
    }
    outer.captures.push_back(capture);
    return static_cast<std::uint32_t>(outer.captures.size() - 1);
  }

 private:
  void Report(Quon::Tag const& tag, unsigned code, std::string const& message) {
    phase_.Report(tag, code, message);
  }

  // Whether a statement is what the unit's top-level names said it would
  // be (for a streamed unit, what the skim took it for); a definition gets
  // its global slot, a duplicate none.
  bool Confirm(Syntax& statement) {
    bool const function = statement.kind == Kind::kDefinition;
    if (!function && statement.kind != Kind::kLet) return true;
    std::size_t const entry = confirmed_++;
    std::uint32_t slot = kNoSlot;
    TopName expected{};
    if (next_duplicate_ < duplicates_.size() && duplicates_[next_duplicate_].first == entry) {
      expected = duplicates_[next_duplicate_++].second;
    } else {
      slot = static_cast<std::uint32_t>(entry - next_duplicate_);
      if (slot >= unit_.globals.size()) return false;
      Global const& global = unit_.globals[slot];
      expected = TopName{global.name,
                         defined_at_[slot],
                         global.type.arity,
                         0,
                         0,
                         global.kind == Kind::kDefinition,
                         global.exported};
    }
    if (expected.function != function || expected.statement != statement_) return false;
    if (function) {
      auto& definition = static_cast<Definition&>(statement);
      if (expected.name != definition.name || expected.exported != definition.exported ||
          expected.arity != definition.arity) {
        return false;
      }
      definition.slot = slot;
      return true;
    }
    auto& let = static_cast<Let&>(statement);
    if (expected.name != let.name || expected.exported != let.exported) return false;
    let.scope = Scope::kGlobal;
    let.slot = slot;
    return true;
  }

  Quon::Tag NameTag(unsigned offset, unsigned extent) {
    return Quon::Tag(offset, extent, &unit_.module);
  }

  // Loads every imported module and binds its exports, still without values,
  // in the unit's imports. False when an import failed: its names would only
  // be reported again as unknown.
  bool Imports(std::vector<Import*> const& imports) {
    Program& program = unit_.program;
    bool loaded = true;
    for (Import* import : imports) {
      Import& statement = *import;
      if (statement.alias || unit_.importer.Loads()) {
        if (!Bind(statement)) loaded = false;
        continue;
      }
      Program* dependency = unit_.importer.Import(unit_, statement);
      if (!dependency) {
        loaded = false;
        continue;
      }
      if (program.DependsOn(*dependency)) continue;
      program.Depend(*dependency, statement);
      for (Exported const& binding : dependency->exported) {
        if (!program.imports->AddValue(binding.signature)) {
          Substring<char const> name = binding.signature.GetName();
          Report(statement.GetTag(), kAmbiguous,
                 "'" + std::string(name.begin(), name.end()) +
                     "' is exported by two modules named '" + dependency->name +
                     "': " + SamelyNamed(*dependency) + " and \"" + statement.path + "\"");
        }
      }
    }
    return loaded;
  }

  // Binds what a module that ran already exports: with `as`, its value (the
  // export under the empty name, else a record of its exports) under the
  // alias; without, each of its exports. False when it could not be had.
  bool Bind(Import& statement) {
    Quon::Module* module = unit_.importer.Load(unit_, statement);
    if (!module) return false;
    Program& program = unit_.program;
    // A module imported twice is bound once (each alias binds its own name).
    auto const& loaded = program.loaded;
    if (!statement.alias && !loaded.empty() &&
        std::count_if(loaded.begin(), loaded.end(),
                      [&](auto const& state) { return state.get() == loaded.back().get(); }) > 1) {
      program.loaded.pop_back();
      return true;
    }
    Quon::Environment* exports = module->GetExports();
    Substring<char const> const module_name = module->GetName();
    if (statement.alias) {
      Quon::Value const* value = exports ? Quon::FindValue(*exports, "") : nullptr;
      Quon::Handle<Quon::Value const> made;
      if (!value) {
        std::vector<Quon::Record::Field> const fields = Fields(exports);
        made = Quon::Adopt<Quon::Value const>(new Quon::Record(
            Range<Quon::Record::Field const>(fields.data(), fields.data() + fields.size())));
        value = made.get();
      }
      Quon::Signature const signature(statement.alias, TypeText(*value), module_name);
      if (!program.imports->AddValue(signature, value)) {
        Report(Quon::Tag(statement.alias_offset, statement.alias_extent, &unit_.module), kDuplicate,
               "'" + std::string(statement.alias) + "' is already imported");
      }
      return true;
    }
    if (!exports) return true;
    struct Binder final : Quon::Environment::Visitor {
      std::vector<std::pair<Quon::Signature, Quon::Value const*>> bindings;
      bool Visit(Quon::Signature const& signature, Quon::Value const* value) override {
        if (!signature.GetName().empty()) bindings.emplace_back(signature, value);
        return true;
      }
    } binder;
    static_cast<Quon::Environment const&>(*exports).Accept(binder);
    for (auto const& [signature, value] : binder.bindings) {
      if (!program.imports->AddValue(signature, value)) {
        Substring<char const> name = signature.GetName();
        Report(statement.GetTag(), kAmbiguous,
               "'" + std::string(name.begin(), name.end()) +
                   "' is exported by two modules named '" +
                   std::string(module_name.begin(), module_name.end()) + "'");
      }
    }
    return true;
  }

  // The exports of a module without a value of its own, as record fields.
  static std::vector<Quon::Record::Field> Fields(Quon::Environment* exports) {
    struct Collector final : Quon::Environment::Visitor {
      std::vector<Quon::Record::Field> fields;
      bool Visit(Quon::Signature const& signature, Quon::Value const* value) override {
        if (!signature.GetName().empty()) fields.push_back({signature.GetName(), value});
        return true;
      }
    } collector;
    if (exports) static_cast<Quon::Environment const&>(*exports).Accept(collector);
    return collector.fields;
  }

  // The type text under which a value a module exported is bound.
  static std::string TypeText(Quon::Value const& value) {
    if (dynamic_cast<Quon::Number const*>(&value)) return "num";
    if (dynamic_cast<Quon::Text const*>(&value)) return "str";
    if (dynamic_cast<Quon::Boolean const*>(&value)) return "bool";
    if (auto const* function = dynamic_cast<Quon::Function const*>(&value)) {
      return "fn(" + std::to_string(function->GetArity()) + ")";
    }
    return std::string();
  }

  // A dotted name, `lib.area` or `order.customer.name`: a field of the value
  // of an import, found now (the value is known at compile time) and bound
  // under the whole name among the imports. False, reported, when it names
  // no field.
  bool Field(Name& name) {
    std::string_view const whole(name.name);
    std::size_t dot = whole.find('.');
    std::string const head(whole.substr(0, dot));
    Program& program = unit_.program;
    std::vector<Quon::Signature const*> found;
    program.imports->GetSignatures(head, found);
    if (found.size() != 1) {
      Report(name.GetTag(), kUnknownName,
             "unknown name '" + head + "': a dotted name reads the fields of an imported value");
      return false;
    }
    Quon::Value const* value = nullptr;
    program.imports->GetValue(*found.front(), value);
    std::string path = head;
    while (dot != std::string_view::npos) {
      std::size_t const next = whole.find('.', dot + 1);
      std::string const field(
          whole.substr(dot + 1, next == std::string_view::npos ? next : next - dot - 1));
      auto const* record = dynamic_cast<Quon::Record const*>(value);
      if (!record || record->Find(field) == record->GetSize()) {
        Report(name.GetTag(), kUnknownName,
               "'" + path + (record ? "' has no field '" + field + "'" : "' is not a record"));
        return false;
      }
      value = record->Lookup(field);
      path += "." + field;
      dot = next;
    }
    Quon::Signature const signature(name.name, value ? TypeText(*value) : std::string(),
                                    found.front()->GetModule());
    program.imports->AddValue(signature, value);
    return true;
  }

  // Reports a key given twice among the key and value pairs of `parts`
  // that start at `first`.
  void Keys(Parts const& parts, std::uint32_t first) {
    if (parts.count - first < 4) return;
    std::unordered_map<std::string_view, bool> seen;
    for (std::uint32_t i = first; i + 1 < parts.count; i += 2) {
      auto const& key = static_cast<Literal const&>(*parts.parts[i]);
      std::string_view const text = static_cast<TextObject const&>(*key.value).view();
      if (!seen.emplace(text, true).second) {
        Report(key.GetTag(), kDuplicate, "field '" + std::string(text) + "' is given twice");
      }
    }
  }

  // Whether `name` is the value of an import known now, or no name of the
  // environment either (so that an unknown name is reported as in a dotted
  // name).
  bool Imported(char const* name) {
    Program& program = unit_.program;
    std::vector<Quon::Signature const*> found;
    program.imports->GetSignatures(name, found);
    if (found.size() == 1) {
      Quon::Value const* value = nullptr;
      program.imports->GetValue(*found.front(), value);
      return value != nullptr;
    }
    if (!found.empty()) return true;
    program.environment->GetSignatures(name, found);
    return found.empty();
  }

  // A field: read at compile time from an import's value when it ends a
  // dotted name whose first name is neither a local nor a module-level
  // binding; otherwise read while running from the value of its target.
  void FieldOf(qn::Field& field) {
    if (field.whole) {
      Syntax const* head = field.target;
      while (head->kind == Kind::kField) head = static_cast<qn::Field const*>(head)->target;
      char const* name = static_cast<Name const*>(head)->name;
      if (locals_.Find(name) == Locals::kNone && !globals_.Find(name) && Imported(name)) {
        field.folded = true;
        Lookup(*field.whole);
        return;
      }
    }
    Expression(*field.target);
  }

  // The import, as written, of the first module imported before that has
  // the name of `dependency`.
  std::string SamelyNamed(Program const& dependency) const {
    Program const& program = unit_.program;
    for (std::size_t i = 0; i < program.dependencies.size(); ++i) {
      if (program.dependencies[i].get() != &dependency &&
          program.dependencies[i]->name == dependency.name) {
        return "\"" + static_cast<qn::Import const*>(program.dependency_sites[i])->path + "\"";
      }
    }
    return "another import";
  }

  // A fresh frame whose first `used` slots are taken.
  void Start(std::uint32_t used) {
    locals_.Clear();
    next_slot_ = used;
    frame_ = used;
  }

  void Lookup(Name& name) {
    if (std::uint32_t const at = locals_.Find(name.name); at != Locals::kNone) {
      name.scope = Scope::kLocal;
      name.slot = locals_[at].slot;
      return;
    }
    if (!enclosing_.empty()) {
      if (std::uint32_t const at = CaptureOf(name.name, enclosing_.size() - 1);
          at != Locals::kNone) {
        name.scope = Scope::kCaptured;
        name.slot = at;
        return;
      }
    }
    if (std::uint32_t const* global = globals_.Find(name.name)) {
      std::uint32_t slot = *global;
      if (!in_function_ && unit_.globals[slot].kind == Kind::kLet &&
          defined_at_[slot] >= statement_) {
        Report(name.GetTag(), kUsedBeforeDefinition,
               "'" + std::string(name.name) + "' is used before its definition");
      }
      name.scope = Scope::kGlobal;
      name.slot = slot;
      return;
    }
    if (std::uint32_t const* known = known_externals_.Find(name.name)) {
      name.scope = Scope::kExternal;
      name.slot = *known;
      return;
    }
    Program& program = unit_.program;
    std::vector<Quon::Signature const*> found;
    program.imports->GetSignatures(name.name, found);
    if (found.empty() && std::strchr(name.name, '.')) {
      if (!Field(name)) return;
      program.imports->GetSignatures(name.name, found);
    }
    if (found.size() > 1) {
      std::string modules;
      for (Quon::Signature const* signature : found) {
        Substring<char const> module = signature->GetModule();
        modules +=
            (modules.empty() ? "'" : ", '") + std::string(module.begin(), module.end()) + "'";
      }
      Report(name.GetTag(), kAmbiguous,
             "'" + std::string(name.name) + "' is exported by more than one import: " + modules);
      return;
    }
    Quon::Environment* source = program.imports.get();
    if (found.empty()) {
      source = program.environment.get();
      source->GetSignatures(name.name, found);
    }
    if (found.empty()) {
      Report(name.GetTag(), kUnknownName, "unknown name '" + std::string(name.name) + "'");
      return;
    }
    name.scope = Scope::kExternal;
    name.slot = External(*source, *found.front(), name.name);
    known_externals_.Add(name.name, name.slot);
  }

  std::uint32_t External(Quon::Environment& source, Quon::Signature const& signature,
                         char const* name) {
    auto key = std::make_pair(&source, signature);
    auto [entry, added] =
        externals_.emplace(key, static_cast<std::uint32_t>(unit_.program.externals.size()));
    if (added) {
      unit_.program.externals.push_back(
          qn::External{&source, signature, name, Type::Parse(signature.GetType())});
    }
    return entry->second;
  }

  UnitPhase const& phase_;
  Unit& unit_;
  SlotTable globals_;
  SlotTable known_externals_;                // names found among the imports or the environment
  CountedVector<Binary*> spines_;            // of the chains of operators being walked
  CountedVector<std::uint32_t> defined_at_;  // by global slot: its statement's index
  std::map<std::pair<Quon::Environment*, Quon::Signature>, std::uint32_t> externals_;
  // The code around the anonymous function being resolved, outermost
  // first: its locals and scope as they stood where the function is
  // written, and the captures found for the function so far.
  struct Enclosing {
    Locals locals;
    std::size_t scope_start;
    std::uint32_t next_slot;
    std::uint32_t frame;
    bool in_function;
    CountedVector<Capture> captures;
  };
  std::vector<Enclosing> enclosing_;
  Locals locals_;
  std::size_t scope_start_ = 0;  // first local of the innermost block
  std::uint32_t next_slot_ = 0;
  std::uint32_t frame_ = 0;
  std::uint32_t module_frame_ = 0;
  std::uint32_t statement_ = 0;
  // The top-level names that were defined before, by their index among
  // the unit's top-level names.
  std::vector<std::pair<std::size_t, TopName>> duplicates_;
  std::size_t next_duplicate_ = 0;
  std::size_t confirmed_ = 0;  // top-level definitions confirmed so far
  bool in_function_ = false;
};

class ResolvePhase final : public UnitPhase {
 protected:
  void Run(Unit& unit) override { TakeStep<Resolver>(*this, unit, unit.resolving); }
};

}  // namespace

Quon::Phase* NewResolvePhase() { return new ResolvePhase; }

}  // namespace qn
