// SPDX-License-Identifier: MIT
#include "front/parser.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "front/diagnostics.h"

namespace mustache {
namespace {

// Turns template text into a tree of nodes in one forward pass. Each Step finds the next opening
// delimiter, tells the tag's kind from the character after it, decides whether the tag takes its
// whole line along, and adds first the text before it and then its node. Sections, parents and
// blocks wait on `open_sections_`, gathering children, until Close moves them into the list around
// them. The first error ends the pass and no tree is returned. Indent prepares a partial's text
// for a second parse.
constexpr std::size_t npos = std::string_view::npos;

// Only blanks may stand beside a tag that takes its line; the wider set below is for trimming
// names, which may be spread over several lines.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// What the character after the opening delimiter makes of a tag.
enum class Sigil {
  variable,
  triple,
  ampersand,
  section,
  inverted,
  close,
  comment,
  partial,
  delimiters,
  parent,
  block
};

Sigil SigilOf(char c) {
  switch (c) {
    case '{':
      return Sigil::triple;
    case '&':
      return Sigil::ampersand;
    case '#':
      return Sigil::section;
    case '^':
      return Sigil::inverted;
    case '/':
      return Sigil::close;
    case '!':
      return Sigil::comment;
    case '>':
      return Sigil::partial;
    case '=':
      return Sigil::delimiters;
    case '<':
      return Sigil::parent;
    case '$':
      return Sigil::block;
    default:
      return Sigil::variable;
  }
}

// Tags that may stand alone on a line and then take the line with them.
bool MayStandAlone(Sigil sigil) {
  // These three kinds put a value in the output, so their line has to stay.
  return sigil != Sigil::variable && sigil != Sigil::triple && sigil != Sigil::ampersand;
}

class Parser {
 public:
  // The delimiters are copied because a tag may replace them, while the text is only viewed and
  // must outlive the parser.
  Parser(std::string_view text, Delimiters const& delimiters, void* handle)
      : text_(text), open_(delimiters.open), close_(delimiters.close), handle_(handle) {}

  Parsed Run() {
    Parsed parsed;
    while (!parsed.error && Step(parsed)) {
    }
    if (!parsed.error && !open_sections_.empty()) {
      // The outermost open section is the one reported: `{{#a}}{{#b}}` names `a`.
      Open const& first = open_sections_.front();
      parsed.error = Fail(kUnclosedSection, first.node.begin, first.node.end,
                          {"unclosed section", first.node.name});
    }
    // On an error the nodes stay empty, which the tooling's completion relies on.
    if (!parsed.error) parsed.nodes = std::move(root_);
    return parsed;
  }

 private:
  // A section, inverted section, parent or block whose closing tag is still
  // to come, and where its body starts in the text.
  struct Open {
    Node node;
    std::size_t body = 0;
  };

  Quon::Error Fail(unsigned code, std::size_t begin, std::size_t end,
                   std::initializer_list<std::string> items) const {
    Quon::Error error(code,
                      Quon::Tag(static_cast<unsigned>(begin), static_cast<unsigned>(end), handle_));
    for (std::string const& item : items) error << item;
    return error;
  }

  // The reference holds only until `open_sections_` grows or shrinks, so it is asked for anew at
  // each use.
  Nodes& Current() { return open_sections_.empty() ? root_ : open_sections_.back().node.children; }

  void AddText(std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    Nodes& nodes = Current();
    // A tag that leaves no node, such as a comment, parts the text without ending it: `a{{! x }}b`
    // becomes one text node `ab`.
    if (!nodes.empty() && nodes.back().kind == Kind::text) {
      nodes.back().name.append(text_.substr(begin, end - begin));
      return;
    }
    Node node;
    node.kind = Kind::text;
    node.name = std::string(text_.substr(begin, end - begin));
    nodes.push_back(std::move(node));
  }

  // Where the line of `at` starts, if nothing but blanks stands between that
  // start and `at` and no earlier tag of this text is on the line.
  std::optional<std::size_t> BlankLineStart(std::size_t at) const {
    std::size_t start = at;
    while (start > position_ && IsBlank(text_[start - 1])) --start;
    // The scan stops at `position_`, where the last tag ended. In `{{a}} {{#b}}` it goes from 6
    // back to 5, finds `}` before that instead of a line end, and the section does not stand
    // alone. If the last tag took its whole line, a `\n` stands there and the new line counts as
    // fresh.
    if (start == position_ ? (start == 0 || text_[start - 1] == '\n') : text_[start - 1] == '\n') {
      return start;
    }
    return std::nullopt;
  }

  // Where the line after `at` ends (past its `\n` or `\r\n`, or the end of
  // the text), if nothing but blanks comes before it.
  std::optional<std::size_t> BlankLineEnd(std::size_t at) const {
    while (at < text_.size() && IsBlank(text_[at])) ++at;
    if (at == text_.size()) return at;
    if (text_[at] == '\n') return at + 1;
    // A `\r` without a `\n` after it does not end a line.
    if (text_[at] == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n') return at + 2;
    return std::nullopt;
  }

  // A line that holds nothing but blanks and tags that may stand alone:
  // where it starts and ends, where its first tag starts and its last ends.
  struct Line {
    std::size_t line_start;
    std::size_t indent_end;
    std::size_t last_end;
    std::size_t line_end;
    // True until the first tag of the line has been read.
    bool first = true;
  };

  // The line of the tag at `begin`..`end` if it is such a line; tags that
  // change the delimiters end the search, since what follows them is read
  // with others.
  std::optional<Line> Group(std::size_t begin, std::size_t end) const {
    // For two blanks followed by `{{#a}} {{/a}}` and a line end, the tags are at 2..8 and 9..15,
    // and the result is 0, 2, 15 and 16.
    std::optional<std::size_t> const line_start = BlankLineStart(begin);
    if (!line_start) return std::nullopt;
    std::size_t last_end = end;
    for (;;) {
      if (std::optional<std::size_t> const line_end = BlankLineEnd(last_end)) {
        return Line{*line_start, begin, last_end, *line_end};
      }
      std::size_t at = last_end;
      while (at < text_.size() && IsBlank(text_[at])) ++at;
      // After the last tag the line is neither over nor blank, so another tag must begin right
      // here; any other text means that the line stays.
      if (text_.compare(at, open_.size(), open_) != 0) return std::nullopt;
      std::size_t const inner = at + open_.size();
      if (inner >= text_.size()) return std::nullopt;
      Sigil const sigil = SigilOf(text_[inner]);
      if (!MayStandAlone(sigil) || sigil == Sigil::delimiters) return std::nullopt;
      // This has to find the same end that Step will find for the tag, since Step knows the last
      // tag of the line by comparing its end with `last_end`. The plain closing delimiter is
      // enough, because the kinds with a longer ending were turned away above.
      std::size_t const stop = text_.find(close_, inner + 1);
      if (stop == npos) return std::nullopt;
      last_end = stop + close_.size();
    }
  }

  // The line of a delimiter change at `begin`..`end` if nothing else is on it.
  std::optional<Line> Alone(std::size_t begin, std::size_t end) const {
    std::optional<std::size_t> const line_start = BlankLineStart(begin);
    std::optional<std::size_t> const line_end = line_start ? BlankLineEnd(end) : std::nullopt;
    if (!line_end) return std::nullopt;
    return Line{*line_start, begin, end, *line_end};
  }

  // Reads the next piece: text up to a tag and the tag. False at the end.
  bool Step(Parsed& parsed) {
    std::size_t const begin = text_.find(open_, position_);
    if (begin == npos) {
      AddText(position_, text_.size());
      return false;
    }
    std::size_t inner = begin + open_.size();
    // An opening delimiter at the very end of the text has no character after it; it is taken for
    // a variable and then fails as unclosed.
    Sigil const sigil = inner < text_.size() ? SigilOf(text_[inner]) : Sigil::variable;
    if (sigil != Sigil::variable) ++inner;
    std::string ending = close_;
    // The extra brace belongs to the ending, so the content of `{{{a}}}` is `a` and no `}` is left
    // over as text.
    if (sigil == Sigil::triple) ending = "}" + close_;
    if (sigil == Sigil::delimiters) ending = "=" + close_;
    std::size_t const stop = text_.find(ending, inner);
    if (stop == npos) {
      parsed.error = Fail(kUnclosedTag, begin, text_.size(), {"unclosed tag"});
      return false;
    }
    std::size_t const end = stop + ending.size();
    std::string_view const content = Trim(text_.substr(inner, stop - inner));

    // A tag alone on its line, or with other such tags only, takes the line.
    std::size_t text_end = begin;
    std::size_t next = end;
    std::string indent;
    bool standalone = false;
    if (MayStandAlone(sigil)) {
      // The line is judged once, at its first tag, and remembered. A later tag on it could not be
      // judged alone, as BlankLineStart would stop at the tag before it.
      if (!group_ && sigil != Sigil::delimiters) group_ = Group(begin, end);
      if (!group_ && sigil == Sigil::delimiters) group_ = Alone(begin, end);
      if (group_ && begin < group_->line_end) {
        standalone = true;
        // The first tag drops the blanks before it and later ones drop the blanks between tags, so
        // such a line leaves no text behind.
        text_end = group_->first ? group_->line_start : position_;
        indent =
            std::string(text_.substr(group_->line_start, group_->indent_end - group_->line_start));
        group_->first = false;
        // Only the last tag takes the line end. For `x`, a line end, two blanks, `{{#a}}`, a line
        // end and `y`, the text added is `x` with its line end, and reading goes on at 11, the
        // `y`.
        if (end == group_->last_end) {
          next = group_->line_end;
          group_.reset();
        }
      } else {
        group_.reset();
      }
    }
    // The text goes in before the tag is handled, while the enclosing list is still the current
    // one, and `position_` moves now because an opened section takes it as the start of its body.
    AddText(position_, text_end);
    position_ = next;

    switch (sigil) {
      case Sigil::comment:
        return true;
      case Sigil::delimiters:
        return ChangeDelimiters(parsed, content, begin, end);
      case Sigil::close:
        // Passing `text_end` rather than `begin` keeps the blanks before a closing tag that stands
        // alone out of the section's body.
        return Close(parsed, content, begin, end, text_end);
      default:
        break;
    }
    Node node;
    node.begin = begin;
    node.end = end;
    node.name = std::string(content);
    node.standalone = standalone;
    if (sigil == Sigil::partial || sigil == Sigil::parent) {
      // In `{{> * a }}` the content is `* a`, which makes the node dynamic with the name `a`.
      if (!node.name.empty() && node.name.front() == '*') {
        node.dynamic = true;
        node.name = std::string(Trim(std::string_view(node.name).substr(1)));
      }
      // A partial within a line gets no indent, so only one that stands alone carries the blanks
      // before it.
      if (standalone) node.indent = std::move(indent);
    }
    // Tested after the star is removed, so `{{>*}}` is refused as well. Comments and delimiter
    // changes have returned by now and need no name.
    if (node.name.empty()) {
      parsed.error = Fail(kEmptyName, begin, end, {"tag without a name"});
      return false;
    }
    switch (sigil) {
      case Sigil::variable:
        node.kind = Kind::escaped;
        break;
      case Sigil::triple:
      case Sigil::ampersand:
        node.kind = Kind::raw;
        break;
      case Sigil::partial:
        node.kind = Kind::partial;
        break;
      case Sigil::section:
        node.kind = Kind::section;
        break;
      case Sigil::inverted:
        node.kind = Kind::inverted;
        break;
      case Sigil::parent:
        node.kind = Kind::parent;
        break;
      default:
        node.kind = Kind::block;
        break;
    }
    if (node.kind == Kind::escaped || node.kind == Kind::raw || node.kind == Kind::partial) {
      Current().push_back(std::move(node));
      return true;
    }
    // With 400 sections open the next one is refused. This also bounds the recursion of the
    // functions that walk the finished tree, such as CheckPartials and Collect.
    if (open_sections_.size() >= kMaxDepth) {
      parsed.error = Fail(kTooDeep, begin, end, {"nested too deeply"});
      return false;
    }
    // The body is kept as raw text, which can be read correctly only with the delimiters in force
    // where it starts; a tag inside it may change them.
    node.open = open_;
    node.close = close_;
    open_sections_.push_back(Open{std::move(node), position_});
    return true;
  }

  bool ChangeDelimiters(Parsed& parsed, std::string_view content, std::size_t begin,
                        std::size_t end) {
    // The content `<% %>` splits at 2 into `<%` and `%>`. Without a space both views are empty and
    // the check below refuses them.
    std::size_t const split = content.find_first_of(" \t\r\n");
    std::string_view const open = split == npos ? std::string_view() : content.substr(0, split);
    std::string_view const close = split == npos ? std::string_view() : Trim(content.substr(split));
    auto valid = [](std::string_view delimiter) {
      if (delimiter.empty()) return false;
      for (char c : delimiter) {
        // This also refuses a third word: for `a b c` the closing delimiter would be `b c`, which
        // holds a blank.
        if (IsSpace(c) || c == '=') return false;
      }
      return true;
    };
    if (!valid(open) || !valid(close)) {
      parsed.error = Fail(kBadDelimiters, begin, end, {"bad delimiter change"});
      return false;
    }
    // The new pair holds to the end of the text; closing the section in which it was set does not
    // bring the old one back.
    open_ = std::string(open);
    close_ = std::string(close);
    return true;
  }

  bool Close(Parsed& parsed, std::string_view name, std::size_t begin, std::size_t end,
             std::size_t body_end) {
    if (open_sections_.empty()) {
      parsed.error =
          Fail(kUnopenedClose, begin, end, {"closing tag without a section", std::string(name)});
      return false;
    }
    Open& open = open_sections_.back();
    bool const matches =
        open.node.name == name || (open.node.dynamic && name.size() > 1 && name.front() == '*' &&
                                   Trim(name.substr(1)) == open.node.name);
    if (!matches) {
      parsed.error =
          Fail(kMismatchedClose, begin, end,
               {"mismatched closing tag", std::string(name) + " closes " + open.node.name});
      return false;
    }
    // The node is moved out and its body cut before `pop_back` destroys `open`; only after that
    // does Current give the enclosing list, where the finished node belongs.
    Node node = std::move(open.node);
    // The body is the source between the tags, unparsed: for `{{#a}} x {{/a}}` it is the `x` with
    // its two blanks.
    node.body = std::string(text_.substr(open.body, body_end - open.body));
    open_sections_.pop_back();
    Current().push_back(std::move(node));
    return true;
  }

  std::string_view text_;
  std::string open_;
  std::string close_;
  void* handle_;
  std::size_t position_ = 0;
  // The standalone line whose tags are being read.
  std::optional<Line> group_;
  Nodes root_;
  std::vector<Open> open_sections_;
};

}  // namespace

// Names, bodies and indents in the tree are copies, so the tree does not depend on `text`
// afterwards.
Parsed Parse(std::string_view text, Delimiters const& delimiters, void* handle) {
  return Parser(text, delimiters, handle).Run();
}

std::string Indent(std::string_view text, std::string_view indent) {
  std::string indented;
  indented.reserve(text.size() + indent.size());
  bool line_start = true;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The indent is written only when a character follows, so text that ends with a line end gets
    // no blanks after it. An empty line inside the text does get the indent, before its `\n`.
    if (line_start) indented.append(indent);
    indented.push_back(text[at]);
    line_start = text[at] == '\n';
  }
  return indented;
}

}  // namespace mustache
