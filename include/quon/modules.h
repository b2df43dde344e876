// SPDX-License-Identifier: MIT
/// \file
/// Modules and the language pipeline: the compile units a host hands to a
/// language, and the interfaces a language plug-in builds its front end from.
///
/// A host makes one `Quon::Module` per compile unit (name, path, text) and
/// passes it to an interpreter, which installs the outcome with
/// `Module::SetState`: `NewState(errors)` for a failure, or a
/// `Quon::Module::State` of the language's own (stage 1 compiled, 2
/// executed) with its import and export environments. A plug-in fills in
/// the service interfaces: a `Quon::Lexer` that yields `Quon::Token`s
/// (`TokenOf<void>` is the ready one), a `Quon::Parser` that builds
/// `Quon::Node`s, and `Quon::Phase`s chained by `NewDefaultPhase(phases)`.
/// A `Quon::Loader`, which the host supplies, gives a plug-in the modules
/// that its modules import.
///
/// `SetState` adopts the caller's reference: hand it a fresh one (from a
/// factory, or a `Handle`'s `release()`) and do not detach it afterwards. A
/// module's name, path and text views are valid until that field is set
/// again. Tokens and nodes are not counted: the lexer or parser that made
/// them decides how long they live.
///
///   Quon::Module module("main", "main.qn");  // the shared ready state: not compiled
///   module.SetText(source);
///   if (!interpreter->Compile(module)) for (auto const& error : module.GetErrors()) Report(error);
#ifndef QUON_MODULES_H
#define QUON_MODULES_H

#include <string>

#include "quon/diagnostics.h"
#include "quon/object.h"
#include "quon/symbols.h"

namespace Quon {

/// One compile unit as the host sees it: name, path (empty for a module that
/// lives only in memory), source text, one opaque pointer for the language,
/// and the state its compilation reached. Counted; the module holds one
/// reference on its state.
///
///   Quon::Module module("main", "main.qn");   // shared "ready" state
///   module.SetText(source);
///   module.SetState(Quon::NewState(errors));  // adopts the reference
class QUON_EXPORT Module : public Value {
 public:
  /// The counted outcome of compiling, and perhaps running, one module: its
  /// stage (0 not compiled, 1 compiled, 2 or more executed), the errors that
  /// stopped it and the environments it imports from and exports to.
  /// Languages derive their own states for stages 1 and up.
  struct QUON_EXPORT State : public Attachment {
    /// Construction and copying start the count at 1; assignment copies
    /// nothing.
    ///@{
    State() noexcept = default;
    State(State const&) noexcept = default;
    State& operator=(State const&) noexcept = default;
    ///@}
    ~State() override;

    /// How far the module got: 0 not compiled, 1 compiled, 2 or more
    /// compiled and executed.
    virtual unsigned int GetStage() const = 0;
    /// The default is an empty range whose ends are the all-ones address.
    virtual Range<Error const> GetErrors() const;
    /// The environments the module imports from and exports to; borrowed.
    /// The defaults are null.
    ///@{
    virtual Environment* GetImports() const;
    virtual Environment* GetExports() const;
    ///@}
    /// Writes ` {class {Quon::Module::State}} {references {N}}`.
    virtual void Insert(std::ostream& stream) const;

    /// Always true.
    bool IsConsistent() const noexcept;
  };

  /// Copies the bytes of `name` and `path`; the text is empty, the datum null
  /// and the state the shared ready state (with a reference of its own).
  explicit Module(Substring<char const> name = Substring<char const>(),
                  Substring<char const> path = Substring<char const>());
  /// Shares `other`'s state, taking a reference on it. The count starts at 1.
  Module(Module const& other);
  /// Copies name, path, text and datum and shares `other`'s state (attached
  /// before the old one is detached, so self-assignment is safe). The count
  /// is not copied.
  Module& operator=(Module const& other);
  /// Detaches the state.
  ~Module() override;

  /// Writes `class` ("Quon::Module"), `references`, `name`, `path`, `text`
  /// (bytes unchanged), `datum`, then ` {state {` the state's dump `}}`.
  void Insert(std::ostream& stream) const override;

  /// Views of the stored bytes, valid until the field is set again or the
  /// module goes.
  ///@{
  Substring<char const> GetName() const noexcept;
  Substring<char const> GetPath() const noexcept;
  Substring<char const> GetText() const noexcept;
  ///@}
  /// The language's opaque pointer; the module never reads or frees it.
  void* GetDatum() const noexcept { return datum; }
  /// Borrowed: no reference is added.
  State* GetState() const noexcept { return state; }
  /// The state's errors, imports and exports. With a null state: an empty
  /// range and null environments.
  ///@{
  Range<Error const> GetErrors() const;
  Environment* GetImports() const;
  Environment* GetExports() const;
  ///@}

  /// True when the state's stage is 1 or more. A null state counts as stage
  /// 0 here and below.
  bool IsCompiled() const;
  /// True when the state's stage is 2 or more: compiled and executed.
  bool IsExecuted() const;
  /// True when the state's stage is 0: the module is not compiled.
  bool HasErrors() const;
  /// True when the module has a path, and so lives in a file.
  bool IsPersistent() const noexcept { return !path.empty(); }
  /// True when the path is empty: the module lives only in memory.
  bool IsTransient() const noexcept { return path.empty(); }

  /// Replace the field with a copy of the bytes of `value`.
  ///@{
  void SetName(Substring<char const> value);
  void SetPath(Substring<char const> value);
  void SetText(Substring<char const> value);
  ///@}
  /// Stores the language's opaque pointer.
  void SetDatum(void* value) noexcept { datum = value; }
  /// Installs `value`, adopting the caller's reference on it (no reference is
  /// added); the old state is detached. Installing the state already held
  /// changes nothing.
  void SetState(State* value);

 private:
  std::string name;
  std::string path;
  std::string text;
  void* datum = nullptr;
  State* state;
};

/// The shared "ready" state of modules not yet compiled: stage 0, one error of
/// code 1 with no position and no items. Every call adds
/// one reference for the caller; the state keeps one of its own for ever.
QUON_EXPORT Module::State* NewState();
/// A new "failed" state (stage 0, count 1, the caller's) holding copies of
/// `errors` in order. Throws `std::bad_alloc` or whatever copying an error
/// throws; nothing is left behind then.
QUON_EXPORT Module::State* NewState(Range<Error const> errors);

/// One step of a pipeline: takes an item and returns the item for the next
/// step. The framework never looks at the item.
class QUON_EXPORT Phase : public Component {
 public:
  Phase() = default;
  ~Phase() override;

  /// Transforms `item` and returns the input of the next phase.
  virtual void* Apply(void* item) = 0;
};

/// The shared identity phase, with one reference added for the caller; it
/// keeps one of its own for ever.
QUON_EXPORT Phase* NewDefaultPhase();
/// A new composition (count 1, the caller's) that applies `phases` in order,
/// each to the previous one's result, and holds its own reference on each.
/// Null entries are skipped. Throws `std::bad_alloc`.
QUON_EXPORT Phase* NewDefaultPhase(Range<Phase* const> phases);

/// A lexical item: a numeric code, a source span and its text. Plain
/// polymorphic object, not counted; who owns tokens is the lexer's choice.
class QUON_EXPORT Token {
 public:
  /// A token base has no data of its own to initialise or copy.
  ///@{
  Token() noexcept = default;
  Token(Token const&) noexcept = default;
  ///@}
  /// Copies nothing: a token's data belongs to its derived class.
  Token& operator=(Token const&) noexcept { return *this; }
  virtual ~Token();

  /// The token's span; the default is the no-position tag.
  virtual Tag GetTag() const;
  /// The token's code.
  virtual unsigned short GetToken() const = 0;
  /// The default is empty.
  virtual std::string GetLexeme() const;
  /// An error with `code` and this token's tag, whose items are the lexeme
  /// and the token's code in decimal. Built, not raised. The items are
  /// context for the plug-in: a host shows every item, so an error reported
  /// to it is made without them (see quon/plugin.h).
  virtual Error GetError(unsigned int code) const;
  /// Writes `class` ("Quon::Token"), `tag` (through the stream's formatter),
  /// `token` and `lexeme`.
  virtual void Insert(std::ostream& stream) const;
};

/// A token class template; the framework provides only `TokenOf<void>`.
template <class T>
class TokenOf;

/// The ready token: just a code and a span; its lexeme is empty.
template <>
class QUON_EXPORT TokenOf<void> : public Token {
 public:
  /// A token with code `code` spanning `span`.
  TokenOf(unsigned short code, Tag const& span) noexcept : token(code), tag(span) {}
  /// Copying and assignment take code and tag.
  ///@{
  TokenOf(TokenOf const& other) noexcept = default;
  TokenOf& operator=(TokenOf const& other) noexcept {
    token = other.token;
    tag = other.tag;
    return *this;
  }
  ///@}
  ~TokenOf() override;

  /// The code given at construction.
  unsigned short GetToken() const override;
  /// A copy of the stored span.
  Tag GetTag() const override;
  /// The stored span, to change in place.
  Tag& GetTag() noexcept { return tag; }

 private:
  unsigned short token;
  Tag tag;
};

/// A syntax item with a span. Plain polymorphic object, not counted.
class QUON_EXPORT Node {
 public:
  /// A node base has no data of its own to initialise or copy.
  ///@{
  Node() noexcept = default;
  Node(Node const&) noexcept = default;
  ///@}
  /// Copies nothing: a node's data belongs to its derived class.
  Node& operator=(Node const&) noexcept { return *this; }
  virtual ~Node();

  /// The node's span; the default is the no-position tag.
  virtual Tag GetTag() const;
  /// An error with `code`, this node's tag and no items. Built, not raised.
  virtual Error GetError(unsigned int code) const;
  /// Writes `class` ("Quon::Node") and `tag` (through the stream's formatter).
  virtual void Insert(std::ostream& stream) const;
};

/// The lexer service: hands out tokens one at a time.
class QUON_EXPORT Lexer : public Component {
 public:
  Lexer() = default;
  ~Lexer() override;

  /// The flag protocol: true when the lexer knows `flag` and read or wrote
  /// it. The defaults know no flag and leave `value` untouched.
  ///@{
  virtual bool GetFlag(unsigned int flag, unsigned int& value) const;
  virtual bool SetFlag(unsigned int flag, unsigned int value);
  ///@}
  /// Starts scanning `text`; the tokens' tags carry `handle`.
  virtual void SetText(Substring<char const> text, void* handle) = 0;
  /// The next token, or null when there is none.
  virtual Token* NextToken() = 0;

  /// Stores `NextToken()` in `token` and returns its code, or 0 when it is
  /// null (check the pointer: a token may have code 0).
  unsigned short GetToken(Token*& token);
};

/// The parser service: turns a lexer's tokens into the item that the phases
/// then transform.
class QUON_EXPORT Parser : public Component {
 public:
  Parser() = default;
  ~Parser() override;

  /// Reads `lexer`'s tokens and returns the item that the phases transform.
  virtual void* Parse(Lexer& lexer) = 0;
};

/// The service through which a plug-in asks its host for a module that
/// another one imports. The host implements it and hands it to the
/// interpreters it makes (`LoadingLibrary` in `quon/plugin.h` says how); the
/// importing plug-in calls `Load` for each import and reads the exports of
/// the module it gets. Counted: the interpreter that receives a loader holds
/// a reference on it for as long as it lives.
///
/// What the host promises through `Load`:
/// - Identity is the loader's: it decides which module an import names
///   (resolving the import's text against the importing module's name or
///   path as it sees fit) and answers every import of the same module, from
///   any module of any language, with the same `Module` object, compiled and
///   executed once. The importing plug-in neither compiles nor executes it
///   again.
/// - The module it returns is compiled and executed (stage 2 or more, so
///   that its exports hold their values) by whichever plug-in fits it.
/// - A module imported, directly or not, by its own import is refused with
///   `cycle`, whatever languages the modules of the cycle are written in.
/// - It refuses an import it cannot or will not serve with a `Quon::Error`
///   whose items say why (no position: the importing plug-in places it at
///   the import, `PlaceError` in `quon/plugin.h`). The imported module's own
///   errors, when it fails, are the host's to show; the refusal names the
///   module.
///
///   Quon::Error refusal;
///   auto imported = Quon::Adopt(loader.Load(module, "geometry", refusal));
///   if (!imported) errors.push_back(Quon::PlaceError(refusal, import_tag));
class QUON_EXPORT Loader : public Component {
 public:
  /// Codes of the refusals. Their tag has no position.
  enum Code : unsigned {
    not_found = 710,  ///< no module answers to the import's text
    refused = 711,    ///< the host's rules forbid the import (the rule is named)
    cycle = 712,      ///< the module is being loaded already, further out
    failed = 713,     ///< the module was found but did not compile or run
  };

  Loader() = default;
  ~Loader() override;

  /// The module that `importer` imports with the text `import` (as the
  /// importing language writes it, without its quotes), with one reference
  /// for the caller; or null, with `refusal` set to the reason (its old
  /// content replaced). Throws only `std::bad_alloc`.
  virtual Module* Load(Module const& importer, Substring<char const> import, Error& refusal) = 0;
};

}  // namespace Quon

#endif  // QUON_MODULES_H
