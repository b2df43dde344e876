// SPDX-License-Identifier: MIT
// Printing diagnostics.
#include "report.h"

#include <quon/plugin.h>

#include <algorithm>
#include <ostream>

#include "excerpt.h"
#include "visible.h"

namespace quon_run {

namespace {

// `: message`, or nothing for an error without items.
std::string Colon(std::string const& message) { return message.empty() ? message : ": " + message; }

}  // namespace

Place Locate(std::string_view text, std::size_t offset, Place const& from) {
  offset = std::min(offset, text.size());
  // The end of a text that ends with a line break belongs to its last line.
  if (offset == text.size() && offset > 0 && text[offset - 1] == '\n') --offset;
  Place place = offset >= from.walked ? from : Place();
  std::size_t at = place.walked;
  for (std::size_t i = text.find('\n', at); i < offset; i = text.find('\n', i + 1)) {
    ++place.line;
    place.line_start = i + 1;
    place.column = 1;
    at = i + 1;
  }
  // `Utf8Length` is 0 for an invalid byte, and the minimum of 1 keeps the walk moving. An offset
  // inside a character ends past it: offset 1 in a text that starts with a two-byte character
  // gives column 2 and `walked` 2.
  for (; at < offset; ++place.column) at += std::max<std::size_t>(1, Utf8Length(text.substr(at)));
  place.walked = at;
  place.line_end = std::min(text.find('\n', place.line_start), text.size());
  return place;
}

void Reporter::Name(Quon::Module const& module, std::string const& name) { names_[&module] = name; }

std::string Reporter::FileOf(Quon::Module const& module) const {
  Substring<char const> path = module.GetPath();
  if (!path.empty()) return std::string(path.begin(), path.end());
  auto named = names_.find(&module);
  return named == names_.end() ? std::string("<input>") : named->second;
}

void Reporter::Print(Quon::Module const& module) {
  bool shown = true;  // whether the error that the next notes belong to was printed
  for (Quon::Error const& error : module.GetErrors()) {
    if (error.GetCode() == 0) {
      if (shown) Print(error, module);
      continue;
    }
    shown = Print(error, module);
  }
}

void Reporter::Print(Quon::Error const& error, std::string const& file) {
  out_ << Visible(file) << ": error " << error.GetCode() << Visible(Colon(Quon::MessageOf(error)))
       << '\n';
}

void Reporter::Problem(Quon::Module const& module, std::string const& message) {
  out_ << Visible(FileOf(module)) << ": error: " << Visible(message) << '\n';
}

void Reporter::Defer(Quon::Module& module, std::function<bool(std::string&)> read) {
  deferred_[&module] = {&module, std::move(read)};
}

std::string_view Reporter::Supply(Quon::Module const& module) {
  auto const found = deferred_.find(&module);
  if (found != deferred_.end()) {
    // Moved out before the entry is erased, so `read` runs at most once for each `Defer`. If it
    // fails, this and later calls fall back on the module's own text.
    auto [owner, read] = std::move(found->second);
    deferred_.erase(found);
    std::string text;
    // Unless the plug-in needed it whole, and the module holds it.
    if (owner->GetText().empty() && read(text)) texts_[&module] = std::move(text);
  }
  auto const read = texts_.find(&module);
  if (read != texts_.end()) return read->second;
  Substring<char const> const view = module.GetText();
  return std::string_view(view.begin(), view.size());
}

bool Reporter::Print(Quon::Error const& error, Quon::Module const& module) {
  Quon::Module const& source =
      error.GetHandle() ? *static_cast<Quon::Module const*>(error.GetHandle()) : module;
  std::string message = Colon(Quon::MessageOf(error));
  bool note = error.GetCode() == 0;
  // Keyed by the module the error lies in, not the one being printed, so an error reached through
  // two importers has one key.
  auto key = std::make_tuple(static_cast<void const*>(&source), error.GetOffset(),
                             error.GetExtent(), error.GetCode(), message);
  if (!note && !printed_.insert(key).second) return false;
  std::string kind = note ? std::string("note") : "error " + std::to_string(error.GetCode());

  std::string const file = Visible(FileOf(source));
  message = Visible(message);
  // Returning here leaves a deferred text unread and the remembered place as it was.
  if (error.GetOffset() == 0xFFFFFFFFu) {
    out_ << file << ": " << kind << message << '\n';
    return true;
  }
  std::string_view const text = Supply(source);
  // The remembered place holds only for the same module's text, so another module is counted from
  // its start.
  Place const place = Locate(text, error.GetOffset(), located_ == &source ? place_ : Place());
  located_ = &source;
  place_ = place;
  out_ << file << ':' << place.line << ':' << place.column << ": " << kind << message << '\n';
  std::size_t start = std::min<std::size_t>(error.GetOffset(), text.size());
  // The extent is an end offset, not a length. An end before the start gives an empty span: offset
  // 5 with extent 3 becomes 5 to 5.
  std::size_t stop =
      std::max<std::size_t>(start, std::min<std::size_t>(error.GetExtent(), text.size()));
  Excerpt const excerpt = ExcerptOf(text, place.line_start, place.line_end, start, stop);
  out_ << excerpt.line << '\n' << excerpt.carets << '\n';
  return true;
}

}  // namespace quon_run
