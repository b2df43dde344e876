// SPDX-License-Identifier: MIT
// The Qn parser: recursive descent over the scanner's tokens.
#include "front/parser.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "front/lexer.h"
#include "front/spellings.h"
#include "front/syntax.h"

namespace qn {

class Reader;

namespace {

// Thrown after a syntax error has been reported: the statement loop skips to
// the next statement.
struct Recover {};
// Thrown when the input is nested too deeply: the parse ends.
struct Stop {};

constexpr char const* kImportMisplaced =
    "'import' is allowed only at the start of a module, before its other statements";

// A list being read, on top of the lists that it sits in: the items pushed
// while it lives are its own, and go when it does, also when a syntax error
// unwinds it. The stack's growth is counted by block and kept from one list
// to the next, so that a list takes no memory of its own.
template <class T>
class Items {
 public:
  explicit Items(CountedVector<T>& stack) : stack_(stack), base_(stack.size()) {}
  ~Items() { stack_.resize(base_); }
  Items(Items const&) = delete;
  Items& operator=(Items const&) = delete;

  void push_back(T item) { stack_.push_back(item); }
  std::size_t size() const { return stack_.size() - base_; }
  // Valid until the next push, here or in a list above.
  T const* begin() const { return stack_.data() + base_; }
  T const* end() const { return stack_.data() + stack_.size(); }

 private:
  CountedVector<T>& stack_;
  std::size_t const base_;
};

// A stack of lists that holds more items than this between statements
// gives its memory back.
constexpr std::size_t kKeptItems = 1024;

template <class T>
void Trim(CountedVector<T>& stack) {
  if (stack.empty() && stack.capacity() > kKeptItems) CountedVector<T>().swap(stack);
}

bool StartsStatement(unsigned short code) {
  return code == kLet || code == kFn || code == kExport || code == kImport || code == kPrint;
}

}  // namespace

// Nodes of imports go to `tree`, the others to `scratch` when there is one.
class Reader {
 public:
  Reader(Builder& builder, Scanner& scanner, Quon::Heap& tree, Literals& literals,
         Quon::Module& module, Quon::Heap* scratch, bool entry)
      : builder_(builder),
        scanner_(scanner),
        tree_(tree),
        literals_(literals),
        heap_(&tree),
        scratch_(scratch),
        module_(module),
        entry_(entry) {
    Advance();
  }

  Root* Module() {
    Root* root = Make<Root>(Kind::kRoot, 0);
    CountedVector<Syntax*> statements;
    while (Syntax* statement = Next()) statements.push_back(statement);
    heap_ = &tree_;
    root->statements = NewArray(*heap_, statements);
    root->count = static_cast<std::uint32_t>(statements.size());
    root->extent = token().extent;
    return root;
  }

  // The next top-level statement that parses, or null at the end of the
  // text (or once nesting too deep has ended the parse).
  Syntax* Next() {
    Trim(nodes_);
    Trim(names_);
    Trim(offsets_);
    while (code_ != kEnd && !stopped_) {
      braces_ = 0;
      bool import = code_ == kImport;
      heap_ = import || !scratch_ ? &tree_ : scratch_;
      try {
        Syntax* statement = Statement();
        if (!import) begun_ = true;
        return statement;
      } catch (Recover&) {
        Skip();
      } catch (Stop&) {
        stopped_ = true;
      }
      if (!import) begun_ = true;
    }
    return nullptr;
  }

  // Where the text ends.
  unsigned End() const { return token().extent; }

 private:
  // Counts one level of nesting while it lives; too many end the parse.
  class Level {
   public:
    explicit Level(Reader& reader) : reader_(reader) {
      if (++reader_.level_ > kMaxHeight) reader_.TooDeep(reader_.token().GetTag());
    }
    ~Level() { --reader_.level_; }
    Level(Level const&) = delete;
    Level& operator=(Level const&) = delete;

   private:
    Reader& reader_;
  };

  Lexeme const& token() const { return scanner_.current(); }

  void Advance() {
    if (code_ == kLeftBrace) ++braces_;
    if (code_ == kRightBrace && braces_ > 0) --braces_;
    if (code_ != 0) last_ = token().extent;
    if (code_ == kEnd) return;
    code_ = scanner_.NextToken() ? token().code : static_cast<unsigned short>(kEnd);
  }

  bool Accept(unsigned short code) {
    if (code_ != code) return false;
    Advance();
    return true;
  }

  std::string Found() const {
    switch (code_) {
      case kIdentifier:
        return "'" + std::string(token().name) + "'";
      case kNumber: {
        std::string text = token().GetLexeme();
        if (text.size() > 24) text = text.substr(0, 24) + "...";
        return "'" + text + "'";
      }
      default:
        return Describe(code_);
    }
  }

  [[noreturn]] void Fail(unsigned code, std::string const& message) {
    Quon::Error error = token().GetError(code);
    error << message;
    builder_.OnError(error);
    throw Recover{};
  }

  // At the end of the text, the error that says the text ended early, just
  // after its last token (only space and comments follow): the one a host
  // continues an interactive entry on.
  [[noreturn]] void Expected(std::string const& what) {
    if (code_ != kEnd) Fail(kExpected, "expected " + what + ", found " + Found());
    Lexeme end = token();
    end.offset = end.extent = last_;
    Quon::Error error = end.GetError(kUnexpectedEnd);
    error << "unexpected end of input, expected " + what;
    builder_.OnError(error);
    throw Recover{};
  }

  // A missing token is reported just after the token that needed it when
  // what came instead starts another line. In an entry, the end of the text
  // stands for its last ';'.
  void Expect(unsigned short code) {
    if (Accept(code)) return;
    if (code_ == kEnd) {
      if (entry_ && code == kSemicolon) return;
      Expected(Describe(code));
    }
    if (!token().first_on_line) Expected(Describe(code));
    Lexeme gap = token();  // the token found, placed where the missing one belongs
    gap.offset = gap.extent = last_;
    Quon::Error error = gap.GetError(kExpected);
    error << "expected " + Describe(code) + ", found " + Found();
    builder_.OnError(error);
    throw Recover{};
  }

  // An `import`, `fn` or `export` where it may not stand.
  [[noreturn]] void Misplaced() {
    if (code_ == kImport) {
      Fail(kMisplaced, kImportMisplaced);
    }
    Fail(kMisplaced, Describe(code_) + " is allowed only at the top level of a module");
  }

  [[noreturn]] void TooDeep(Quon::Tag const& tag) {
    Quon::Error error(kTooDeep, tag);
    error << "expression is nested too deeply (more than " + std::to_string(kMaxHeight) +
                 " levels)";
    builder_.OnError(error);
    throw Stop{};
  }

  template <class T>
  T* Make(Kind kind, unsigned offset) {
    return New<T>(*heap_, kind, offset, offset, &module_);
  }

  // Closes `node` at the last token taken and sets its height above its
  // children's.
  template <class T>
  T* Close(T* node, std::initializer_list<Syntax const*> children) {
    node->extent = std::max(last_, node->offset);
    unsigned height = 0;
    for (Syntax const* child : children) {
      if (child) height = std::max<unsigned>(height, child->height);
    }
    SetHeight(node, height);
    return node;
  }

  void SetHeight(Syntax* node, unsigned below) {
    if (below + 1 > kMaxHeight) TooDeep(node->GetTag());
    node->height = static_cast<std::uint16_t>(below + 1);
  }

  template <class Nodes>
  unsigned Highest(Nodes const& nodes) {
    unsigned height = 0;
    for (Syntax const* node : nodes) height = std::max<unsigned>(height, node->height);
    return height;
  }

  // A copy of the list in the statement's heap.
  template <class T>
  T* Copy(Items<T> const& items) {
    return NewArray(*heap_, items.begin(), items.size());
  }

  void Skip() {
    int depth = static_cast<int>(braces_);
    while (code_ != kEnd) {
      if (code_ == kLeftBrace) {
        ++depth;
      } else if (code_ == kRightBrace) {
        if (depth > 0) --depth;
      } else if (depth == 0 && code_ == kSemicolon) {
        Advance();
        return;
      } else if (StartsStatement(code_) && !StartsLambda() &&
                 (depth == 0 || token().first_on_line)) {
        // A statement keyword that begins a line ends the skip even inside
        // braces: an unclosed brace must not swallow the rest of the module.
        return;
      }
      Advance();
    }
  }

  Syntax* Statement() {
    unsigned offset = token().offset;
    switch (code_) {
      case kImport: {
        Quon::Error misplaced = token().GetError(kMisplaced);
        Syntax* node = ImportStatement();
        if (begun_) {
          misplaced << kImportMisplaced;
          builder_.OnError(misplaced);
        }
        return node;
      }
      case kExport:
        Advance();
        if (code_ == kLet) return LetStatement(offset, true);
        if (code_ == kFn) return DefinitionStatement(offset, true);
        Expected("'let' or 'fn' after 'export'");
      case kLet:
        return LetStatement(offset, false);
      case kPrint:
        return PrintStatement();
      case kFn:
        if (!StartsLambda()) return DefinitionStatement(offset, false);
        [[fallthrough]];
      default: {
        Evaluation* node = Make<Evaluation>(Kind::kEvaluation, offset);
        node->expression = Expression();
        Expect(kSemicolon);
        return Close(node, {node->expression});
      }
    }
  }

  Syntax* ImportStatement() {
    Import* node = Make<Import>(Kind::kImport, token().offset);
    Advance();
    if (code_ != kString) Expected("the path of a module in quotes");
    node->path.assign(token().text.begin(), token().text.end());
    Advance();
    if (code_ == kIdentifier && std::string_view(token().name) == "as") {
      Advance();
      if (code_ != kIdentifier ||
          std::string_view(token().name).find('.') != std::string_view::npos) {
        Expected("a name after 'as'");
      }
      node->alias = token().name;
      node->alias_offset = token().offset;
      node->alias_extent = token().extent;
      Advance();
    }
    Expect(kSemicolon);
    return Close(node, {});
  }

  Syntax* LetStatement(unsigned offset, bool exported) {
    Let* node = Make<Let>(Kind::kLet, offset);
    node->exported = exported;
    Expect(kLet);
    if (code_ != kIdentifier) Expected("a name after 'let'");
    node->name = token().name;
    node->name_offset = token().offset;
    node->name_extent = token().extent;
    Advance();
    Expect(kAssign);
    node->init = Expression();
    Expect(kSemicolon);
    return Close(node, {node->init});
  }

  // `(name, ...)` then the token `then`: the parameters of a definition or
  // of an anonymous function, kept in `function` with their offsets.
  template <class Function>
  void Parameters(Function& function, unsigned short then) {
    Expect(kLeftParen);
    Items<char const*> parameters(names_);
    Items<std::uint32_t> offsets(offsets_);
    if (code_ != kRightParen) {
      do {
        if (code_ != kIdentifier) Expected("a parameter name");
        parameters.push_back(token().name);
        offsets.push_back(token().offset);
        Advance();
      } while (Accept(kComma));
    }
    Expect(kRightParen);
    Expect(then);
    function.parameters = Copy(parameters);
    function.parameter_offsets = Copy(offsets);
    function.arity = static_cast<std::uint32_t>(parameters.size());
  }

  Syntax* DefinitionStatement(unsigned offset, bool exported) {
    Definition* node = Make<Definition>(Kind::kDefinition, offset);
    node->exported = exported;
    Expect(kFn);
    if (code_ != kIdentifier) Expected("the name of the function after 'fn'");
    node->name = token().name;
    node->name_offset = token().offset;
    node->name_extent = token().extent;
    Advance();
    Parameters(*node, kAssign);
    node->body = Expression();
    Expect(kSemicolon);
    return Close(node, {node->body});
  }

  // Whether the `fn` at hand begins an anonymous function, `fn (`, rather
  // than a definition.
  bool StartsLambda() { return code_ == kFn && scanner_.NextIs('('); }

  // `fn (params) => body`: the body goes as far as an expression goes.
  Syntax* LambdaExpression() {
    Lambda* node = Make<Lambda>(Kind::kLambda, token().offset);
    Expect(kFn);
    Parameters(*node, kArrow);
    node->body = Expression();
    return Close(node, {node->body});
  }

  Syntax* PrintStatement() {
    Print* node = Make<Print>(Kind::kPrint, token().offset);
    Expect(kPrint);
    Items<Syntax*> arguments(nodes_);
    do {
      arguments.push_back(Expression());
    } while (Accept(kComma));
    Expect(kSemicolon);
    node->arguments = Copy(arguments);
    node->count = static_cast<std::uint32_t>(arguments.size());
    node->extent = last_;
    SetHeight(node, Highest(arguments));
    return node;
  }

  Syntax* Expression() {
    Level level(*this);
    return Operators(kOrLevel);
  }

  Syntax* Join(Op op, Syntax* left, Syntax* right) {
    Binary* node = Make<Binary>(Kind::kBinary, left->offset);
    node->op = op;
    node->left = left;
    node->right = right;
    node->extent = std::max(last_, node->offset);
    // The node and the binary nodes down its left spine are one level: walks
    // follow a left spine by a loop, so only the other children nest.
    unsigned below = left->kind == Kind::kBinary ? left->height - 1u : left->height;
    SetHeight(node, std::max<unsigned>(below, right->height));
    return node;
  }

  // The binary operators of `level` and of every tighter level; each level
  // associates to the left, so a chain of any length is a loop here and a
  // left spine in the tree. The leftmost operand is read first, whatever
  // level its operator turns out to have; the right operand of an operator
  // takes every tighter operator after it.
  Syntax* Operators(Precedence level) {
    Syntax* left = level <= kAndLevel && code_ == kNot ? Prefix(&Reader::Not) : Negation();
    for (Precedence found; (found = LevelOf(code_)) >= level && found != kNoInfix;) {
      if (code_ == kIn) {
        Advance();
        left = Membership(left, Operand(found));
      } else {
        Op op = SpellingOf(code_)->infix;
        Advance();
        left = Join(op, left, Operand(found));
      }
      if (found == kCompareLevel && LevelOf(code_) == kCompareLevel) {
        Fail(kExpected, "comparisons do not chain: join them with 'and'");
      }
    }
    return left;
  }

  // What the operators of `level` join: `not` binds between 'and' and the
  // comparisons, and unary '-' tighter than '*'.
  Syntax* Operand(Precedence level) {
    switch (level) {
      case kAndLevel:
        return Not();
      case kProductLevel:
        return Negation();
      default:
        return Operators(static_cast<Precedence>(level + 1));
    }
  }

  static Precedence LevelOf(unsigned short code) {
    Spelling const* spelling = SpellingOf(code);
    return spelling ? spelling->level : kNoInfix;
  }

  Syntax* Not() {
    if (code_ != kNot) return Operators(kCompareLevel);
    return Prefix(&Reader::Not);
  }

  Syntax* Negation() {
    if (code_ != kSubtractToken) return Application();
    return Prefix(&Reader::Negation);
  }

  // The prefix operator at the current token applied to `operand`.
  Syntax* Prefix(Syntax* (Reader::*operand)()) {
    Level level(*this);
    Unary* node = Make<Unary>(Kind::kUnary, token().offset);
    node->op = SpellingOf(code_)->prefix;
    Advance();
    node->operand = (this->*operand)();
    return Close(node, {node->operand});
  }

  // A primary and what follows it: calls, indexing and slicing, fields
  // and updates, in any order, each applying to what came before.
  Syntax* Application() {
    Syntax* callee = Primary();
    for (;;) {
      switch (code_) {
        case kLeftParen:
          callee = CallOf(callee);
          continue;
        case kLeftBracket:
          callee = IndexOf(callee);
          continue;
        case kDot: {
          Advance();
          if (code_ != kIdentifier) Expected("the name of a field after '.'");
          callee = Fields(callee, token(), nullptr);
          Advance();
          continue;
        }
        case kWith:
          callee = UpdateOf(callee);
          continue;
        default:
          return callee;
      }
    }
  }

  Syntax* CallOf(Syntax* callee) {
    Call* node = Make<Call>(Kind::kCall, callee->offset);
    Advance();
    node->callee = callee;
    Items<Syntax*> arguments(nodes_);
    if (code_ != kRightParen) {
      do {
        arguments.push_back(Expression());
      } while (Accept(kComma));
    }
    Expect(kRightParen);
    node->arguments = Copy(arguments);
    node->count = static_cast<std::uint32_t>(arguments.size());
    node->extent = last_;
    SetHeight(node, std::max<unsigned>(callee->height, Highest(arguments)));
    return node;
  }

  // A node of `kind` over `parts` (null parts allowed), closed at the last
  // token taken.
  Parts* MakeParts(Kind kind, unsigned offset, Items<Syntax*> const& parts) {
    Parts* node = Make<Parts>(kind, offset);
    node->parts = Copy(parts);
    node->count = static_cast<std::uint32_t>(parts.size());
    node->extent = std::max(last_, node->offset);
    unsigned height = 0;
    for (Syntax const* part : parts) {
      if (part) height = std::max<unsigned>(height, part->height);
    }
    SetHeight(node, height);
    return node;
  }

  // `target[index]`, or a slice `target[from:to]` with either bound left out.
  Syntax* IndexOf(Syntax* target) {
    Level level(*this);
    Advance();
    Items<Syntax*> parts(nodes_);
    parts.push_back(target);
    Syntax* from = code_ == kColon ? nullptr : Expression();
    if (!Accept(kColon)) {
      parts.push_back(from);
      Expect(kRightBracket);
      return MakeParts(Kind::kIndex, target->offset, parts);
    }
    parts.push_back(from);
    parts.push_back(code_ == kRightBracket ? nullptr : Expression());
    Expect(kRightBracket);
    return MakeParts(Kind::kSlice, target->offset, parts);
  }

  // `item in collection`.
  Syntax* Membership(Syntax* item, Syntax* collection) {
    Items<Syntax*> parts(nodes_);
    parts.push_back(item);
    parts.push_back(collection);
    return MakeParts(Kind::kMember, item->offset, parts);
  }

  // The fields that the name `name` (a name token, maybe dotted) reads from
  // `target`; `whole` is the name's node when the name is all of it.
  Syntax* Fields(Syntax* target, Lexeme const& name, Name* whole) {
    std::string_view const text(name.first, static_cast<std::size_t>(name.last - name.first));
    std::size_t start = 0;
    if (!target) {
      // A dotted name: its first part is a name.
      std::size_t const dot = text.find('.');
      Name* head = Make<Name>(Kind::kName, name.offset);
      head->name = Intern(text.substr(0, dot));
      head->extent = name.offset + static_cast<unsigned>(dot);
      target = head;
      start = dot + 1;
    }
    Field* field = nullptr;
    while (start <= text.size()) {
      std::size_t dot = text.find('.', start);
      if (dot == std::string_view::npos) dot = text.size();
      field = Make<Field>(Kind::kField, target->offset);
      field->target = target;
      Literal* key = Make<Literal>(Kind::kLiteral, name.offset + static_cast<unsigned>(start));
      key->value = literals_.Text(text.substr(start, dot - start));
      key->extent = name.offset + static_cast<unsigned>(dot);
      field->key = key;
      field->extent = key->extent;
      SetHeight(field, target->height);
      target = field;
      start = dot + 1;
    }
    field->whole = whole;
    return field;
  }

  char const* Intern(std::string_view text) {
    return scanner_.names().GetName(std::string(text).c_str(), true);
  }

  // `target with {key: value, ...}`.
  Syntax* UpdateOf(Syntax* target) {
    Level level(*this);
    Advance();
    if (code_ != kLeftBrace) Expected("'{' after 'with'");
    Items<Syntax*> parts(nodes_);
    parts.push_back(target);
    RecordFields(parts);
    return MakeParts(Kind::kUpdate, target->offset, parts);
  }

  // `{key: value, ...}` from its '{' on: each key, a text literal, then its
  // value, added to `parts`.
  void RecordFields(Items<Syntax*>& parts) {
    Expect(kLeftBrace);
    if (Accept(kRightBrace)) return;
    do {
      if (code_ == kIdentifier &&
          std::string_view(token().name).find('.') == std::string_view::npos) {
        parts.push_back(Constant(literals_.Text(token().name)));
      } else if (code_ == kString) {
        parts.push_back(Constant(literals_.Text(token().text)));
      } else {
        Expected("a field name or a string");
      }
      Expect(kColon);
      parts.push_back(Expression());
    } while (Accept(kComma));
    Expect(kRightBrace);
  }

  // Whether the '{' at the current token opens a record: it is followed by
  // '}', or by a name or a string and then ':'. Looks at the text ahead.
  bool OpensRecord() {
    std::size_t i = 0;
    auto skip = [this, &i] {
      for (int at = scanner_.After(i); at >= 0; at = scanner_.After(i)) {
        if (at == ' ' || at == '\t' || at == '\n' || at == '\r') {
          ++i;
        } else if (at == '#') {
          while (scanner_.After(i) >= 0 && scanner_.After(i) != '\n') ++i;
        } else {
          break;
        }
      }
    };
    auto word = [](int c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
    };
    skip();
    int at = scanner_.After(i);
    if (at < 0) return false;
    if (at == '}') return true;
    if (at == '"') {
      for (at = scanner_.After(++i); at >= 0 && at != '"' && at != '\n'; at = scanner_.After(++i)) {
        if (at == '\\' && scanner_.After(i + 1) >= 0) ++i;
      }
      if (at != '"') return false;
      ++i;
    } else if (word(at) && !(at >= '0' && at <= '9')) {
      while (word(scanner_.After(i))) ++i;
    } else {
      return false;
    }
    skip();
    return scanner_.After(i) == ':';
  }

  Syntax* RecordExpression() {
    Level level(*this);
    unsigned const offset = token().offset;
    Items<Syntax*> parts(nodes_);
    RecordFields(parts);
    return MakeParts(Kind::kRecord, offset, parts);
  }

  // `[a, b]`, or a comprehension `[result for name in source if condition]`.
  Syntax* ListExpression() {
    Level level(*this);
    unsigned const offset = token().offset;
    Advance();
    Items<Syntax*> parts(nodes_);
    if (Accept(kRightBracket)) return MakeParts(Kind::kList, offset, parts);
    parts.push_back(Expression());
    if (code_ == kFor) return ComprehensionOf(offset, *parts.begin());
    while (Accept(kComma)) parts.push_back(Expression());
    Expect(kRightBracket);
    return MakeParts(Kind::kList, offset, parts);
  }

  Syntax* ComprehensionOf(unsigned offset, Syntax* result) {
    Comprehension* node = Make<Comprehension>(Kind::kComprehension, offset);
    node->result = result;
    CountedVector<Clause> clauses;
    unsigned height = result->height;
    while (Accept(kFor)) {
      if (code_ != kIdentifier ||
          std::string_view(token().name).find('.') != std::string_view::npos) {
        Expected("a name after 'for'");
      }
      Clause clause{token().name, token().offset, token().extent, nullptr, nullptr, 0};
      Advance();
      Expect(kIn);
      clause.source = Operators(kSumLevel);
      height = std::max<unsigned>(height, clause.source->height);
      if (Accept(kIf)) {
        clause.condition = Operators(kOrLevel);
        height = std::max<unsigned>(height, clause.condition->height);
      }
      clauses.push_back(clause);
    }
    Expect(kRightBracket);
    node->clauses = NewArray(*heap_, clauses);
    node->count = static_cast<std::uint32_t>(clauses.size());
    node->extent = last_;
    SetHeight(node, height);
    return node;
  }

  Syntax* Primary() {
    unsigned offset = token().offset;
    switch (code_) {
      case kNumber:
        return Constant(literals_.Number(token().number));
      case kString:
        return Constant(literals_.Text(token().text));
      case kTrue:
      case kFalse:
        return Constant(&BooleanObject::Of(code_ == kTrue));
      case kIdentifier: {
        Name* node = Make<Name>(Kind::kName, offset);
        node->name = token().name;
        if (std::strchr(node->name, '.')) {
          node->extent = token().extent;
          Syntax* fields = Fields(nullptr, token(), node);
          Advance();
          return fields;
        }
        Advance();
        return Close(node, {});
      }
      case kLeftBracket:
        return ListExpression();
      case kLeftParen: {
        Advance();
        Syntax* inner = Expression();
        Expect(kRightParen);
        return inner;
      }
      case kIf:
        return IfExpression();
      case kLeftBrace:
        return OpensRecord() ? RecordExpression() : BlockExpression();
      case kFn:
        if (StartsLambda()) return LambdaExpression();
        Misplaced();
      case kImport:
      case kExport:
        Misplaced();
      default:
        Expected("an expression");
    }
  }

  // A literal node for `value`.
  Syntax* Constant(Object const* value) {
    Literal* node = Make<Literal>(Kind::kLiteral, token().offset);
    node->value = value;
    Advance();
    return Close(node, {});
  }

  Syntax* IfExpression() {
    Conditional* node = Make<Conditional>(Kind::kConditional, token().offset);
    Advance();
    node->condition = Expression();
    Expect(kThen);
    node->then = Expression();
    Expect(kElse);
    node->otherwise = Expression();
    return Close(node, {node->condition, node->then, node->otherwise});
  }

  Syntax* BlockExpression() {
    Block* node = Make<Block>(Kind::kBlock, token().offset);
    Expect(kLeftBrace);
    Items<Syntax*> statements(nodes_);
    for (;;) {
      unsigned offset = token().offset;
      if (code_ == kLet) {
        statements.push_back(LetStatement(offset, false));
        continue;
      }
      if (code_ == kPrint) {
        statements.push_back(PrintStatement());
        continue;
      }
      if ((code_ == kFn && !StartsLambda()) || code_ == kImport || code_ == kExport) Misplaced();
      if (code_ == kRightBrace) Expected("the expression that ends the block");
      Syntax* expression = Expression();
      if (code_ == kSemicolon) {
        Evaluation* statement = Make<Evaluation>(Kind::kEvaluation, offset);
        statement->expression = expression;
        Advance();
        statements.push_back(Close(statement, {expression}));
        continue;
      }
      if (code_ != kRightBrace) Expected("';' or '}'");
      Advance();
      node->result = expression;
      break;
    }
    node->statements = Copy(statements);
    node->count = static_cast<std::uint32_t>(statements.size());
    node->extent = last_;
    SetHeight(node, std::max<unsigned>(node->result->height, Highest(statements)));
    return node;
  }

  Builder& builder_;
  Scanner& scanner_;
  Quon::Heap& tree_;  // for the root and imports
  Literals& literals_;
  Quon::Heap* heap_;     // where the statement being read goes
  Quon::Heap* scratch_;  // for statements other than imports, if not null
  Quon::Module& module_;
  // The items of the lists being read (see `Items`).
  CountedVector<Syntax*> nodes_;
  CountedVector<char const*> names_;
  CountedVector<std::uint32_t> offsets_;
  unsigned short code_ = 0;
  unsigned last_ = 0;  // extent of the last token taken
  unsigned level_ = 0;
  unsigned braces_ = 0;   // braces opened and not closed in this statement
  bool begun_ = false;    // a statement other than an import has been read
  bool stopped_ = false;  // nesting too deep ended the parse
  bool entry_;            // an entry of a session: its last ';' may be left out
};

Builder::Builder(Quon::Heap& heap, Literals& literals, Diagnostics& diagnostics,
                 Quon::Module& module)
    : heap_(heap), literals_(literals), diagnostics_(diagnostics), module_(module) {}

void* Builder::Parse(Quon::Lexer& lexer) {
  Scanner& scanner = dynamic_cast<Scanner&>(lexer);
  Reader reader(*this, scanner, heap_, literals_, module_, nullptr, entry_);
  return reader.Module();
}

StatementReader::StatementReader(Quon::Heap& heap, Literals& literals, Diagnostics& diagnostics,
                                 Quon::Module& module, Scanner& scanner, Quon::Heap& scratch)
    : builder_(heap, literals, diagnostics, module),
      reader_(
          std::make_unique<Reader>(builder_, scanner, heap, literals, module, &scratch, false)) {}

StatementReader::~StatementReader() = default;

Syntax* StatementReader::Next() { return reader_->Next(); }

unsigned StatementReader::End() const { return reader_->End(); }

void Builder::OnError(Quon::Error& error) const { diagnostics_.Report(error); }

}  // namespace qn
