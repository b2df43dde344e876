// SPDX-License-Identifier: MIT
// Boundary cases of the exported operations that take text as views: empty
// views wherever they point (the all-ones address, null, inside a text),
// views into the receiver's own storage, and NUL bytes inside texts.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A view of a string's bytes, NULs included.
Substring<char const> View(std::string const& text) {
  // The end comes from size() and not from a search for a terminator, so a text such as "a\0b"
  // gives a view of three bytes. The view borrows the string's storage, so the string has to
  // outlive it.
  return Substring<char const>(text.data(), text.data() + text.size());
}

// An environment that supplies only the walk, so that the default name
// queries are the ones used.
class Walked : public Quon::Environment {
 public:
  using Quon::Environment::Accept;
  void Accept(Visitor& visitor) const override {
    for (Quon::Signature const& signature : bindings) {
      // A visitor that returns false ends the walk at once. The bindings are offered in vector
      // order, each with a null second argument, so a test can compare signatures but reach no
      // value.
      if (!visitor.Visit(signature, nullptr)) return;
    }
  }
  std::vector<Quon::Signature> bindings;
};

// Gives the last entry of kEmptyViews a real, readable address to start and end at.
char const kCharacter = 'x';

std::vector<std::pair<char const*, Substring<char const>>> const kEmptyViews = {
    {"the default view, at the all-ones address", Substring<char const>()},
    {"a view at null", Substring<char const>(nullptr, nullptr)},
    {"a null C string", Substring<char const>(static_cast<char const*>(nullptr))},
    {"an empty view inside a text", Substring<char const>(&kCharacter, &kCharacter)},
};

TEST(EmptyViews, EveryTextOperationTakesThemAsTheEmptyText) {
  for (auto const& [label, empty] : kEmptyViews) {
    SCOPED_TRACE(label);
    Quon::Signature const signature(empty, empty, empty);
    EXPECT_EQ(signature, Quon::Signature());
    EXPECT_EQ(Quon::Signature(empty), Quon::Signature(""));
    EXPECT_TRUE(signature.GetName().empty() && signature.GetType().empty() &&
                signature.GetModule().empty());

    Quon::Error error;
    error << empty;
    error.Append(empty);
    // An empty text still counts as an item: each of the two leaves its closing tab, where an
    // error without items would have none.
    EXPECT_EQ(std::string(error.GetDetails()), "\t\t");
    Quon::Error items;
    items << "a"
          << "b";
    EXPECT_EQ(items.GetDetails(empty), "ab") << "an empty separator concatenates";

    Quon::Module module(empty, empty);
    EXPECT_TRUE(module.GetName().empty());
    EXPECT_TRUE(module.IsTransient());
    // A text is set first so that the empty view has to replace something; on a fresh module an
    // ignored call would look the same.
    module.SetText("text");
    module.SetText(empty);
    EXPECT_TRUE(module.GetText().empty());

    Quon::DefaultEnvironment bound;
    bound.AddValue(Quon::Signature(""));
    bound.AddValue(Quon::Signature("", "t"));
    bound.AddValue(Quon::Signature("a"));
    std::vector<Quon::Signature const*> found;
    // Two of the three signatures have the empty name, "" and ("", "t"); the type plays no part in
    // the match.
    EXPECT_EQ(bound.GetSignatures(empty), 2u);
    EXPECT_EQ(bound.GetSignatures(empty, found), 2u);
    Walked walked;
    // The third signature differs from the first in its module alone, so it also matches the empty
    // name and the walk finds two.
    walked.bindings = {Quon::Signature(""), Quon::Signature("a"), Quon::Signature("", "", "m")};
    EXPECT_EQ(walked.GetSignatures(empty), 2u);
    EXPECT_EQ(walked.GetSignatures(empty, found), 2u);
    // The vector was not cleared between the two calls that fill it, so each adds its two matches
    // to what is there: 2 + 2 = 4.
    EXPECT_EQ(found.size(), 4u);
  }
}

TEST(OwnStorage, AnErrorTakesViewsOfItsOwnDetails) {
  // Each round appends the whole details as one more item, so the storage
  // grows past its capacity while the item still views the old storage.
  Quon::Error error;
  error << "abc";
  std::string expected = "abc\t";
  for (int round = 0; round < 4; ++round) {
    error << error.GetDetails();
    // The item is the whole of the details and gets a tab of its own, so a length L becomes 2L +
    // 1: 4, 9, 19, 39 and 79 bytes after the four rounds.
    expected += expected + "\t";
  }
  EXPECT_EQ(std::string(error.GetDetails()), expected);

  Quon::Error pair;
  pair << "x"
       << "y";
  // The separator views the details of the very error that is being joined. It stands between the
  // items and not after the last, hence "x", then "x\ty\t", then "y".
  EXPECT_EQ(pair.GetDetails(pair.GetDetails()), "x" + std::string("x\ty\t") + "y");
}

TEST(OwnStorage, AModuleTakesViewsOfItsOwnFields) {
  Quon::Module module("name", "some/path/to/a/module/file/long/enough/for/the/heap.qn");
  module.SetText(module.GetPath());
  Substring<char const> const path = module.GetPath();
  // The new path is the tail of the stored one, without the five bytes of "some/", so source and
  // destination overlap.
  module.SetPath(Substring<char const>(path.begin() + 5, path.end()));
  module.SetName(module.GetName());
  Substring<char const> const text = module.GetText();
  // The text was set before the path was shortened and still begins with "some/path/", which is
  // ten bytes; bytes 10 to 19 are therefore "to/a/modul".
  module.SetText(Substring<char const>(text.begin() + 10, text.begin() + 20));
  EXPECT_EQ(std::string(module.GetName()), "name");
  EXPECT_EQ(std::string(module.GetPath()), "path/to/a/module/file/long/enough/for/the/heap.qn");
  EXPECT_EQ(std::string(module.GetText()), "to/a/modul");
}

TEST(NulBytes, ErrorsKeepThemInItemsAndSeparators) {
  // The length is given because a string built from the literal alone would stop at the first NUL.
  std::string const first("a\0b", 3);
  std::string const second("c\0", 2);
  Quon::Error error(4);
  error << first << View(second);
  // Three bytes and a tab, then two bytes and a tab, make 7; the explicit length keeps the
  // expected text from ending at its first NUL.
  EXPECT_EQ(std::string(error.GetDetails()), std::string("a\0b\tc\0\t", 7));
  EXPECT_EQ(error.GetDetails(View(std::string("\0", 1))), std::string("a\0b\0c\0", 6));
  EXPECT_EQ(error.GetDetails(View(std::string("\0\0", 2))), std::string("a\0b\0\0c\0", 7));
  std::ostringstream dump;
  dump << error;
  // The comparison starts at the details and runs to the end of the dump, so the fields before
  // them do not matter here.
  EXPECT_EQ(dump.str().substr(dump.str().find(" {details")),
            std::string(" {details {{a\0b} {c\0}}}", 23));
}

TEST(NulBytes, SignaturesKeepThemInEveryPart) {
  // The NUL stands last in the name, first in the type and in the middle of the module, so a cut
  // at any of these places would show.
  std::string const name("n\0", 2), type("\0t", 2), module("m\0m", 3);
  Quon::Signature const signature(View(name), View(type), View(module));
  EXPECT_EQ(std::string(signature.GetName()), name);
  EXPECT_EQ(std::string(signature.GetType()), type);
  EXPECT_EQ(std::string(signature.GetModule()), module);
  std::ostringstream dump;
  dump << signature;
  EXPECT_EQ(dump.str(), " {class {Quon::Signature}} {name {" + name + "}} {type {" + type +
                            "}} {module {" + module + "}}");
}

}  // namespace
