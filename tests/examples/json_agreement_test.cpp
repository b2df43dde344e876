// SPDX-License-Identifier: MIT
// Qn's `json` and the JSON plug-in agree: for documents generated at random
// (records, lists, texts with escapes and multi-byte characters, numbers
// of every size, booleans, null), the JSON plug-in's value written by Qn's
// `json` reads back, through the plug-in, as the same value, and writing
// that again gives the same text.
#include <gtest/gtest.h>
#include <quon/plugin.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "support/loaded_plugin.h"

namespace {

class JsonAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(qn.library(), nullptr) << qn.problem();
    ASSERT_NE(json.library(), nullptr) << json.problem();
    script = Quon::Adopt(qn.library()->NewInterpreter());
    reader = Quon::Adopt(json.library()->NewInterpreter());
    canon_module.SetText("export fn canon(v) = json(v);\n");
    ASSERT_TRUE(script->Compile(canon_module) && script->Execute(canon_module));
    canon =
        dynamic_cast<Quon::Function const*>(Quon::FindValue(*canon_module.GetExports(), "canon"));
    ASSERT_NE(canon, nullptr);
  }

  // The document's value, read by the JSON plug-in; null with the reason in
  // `problem` when it does not read.
  Quon::Handle<Quon::Value const> Read(std::string const& text, std::string& problem) {
    auto module = Quon::Adopt(new Quon::Module("doc", ""));
    module->SetText(text);
    if (!reader->Compile(*module) || !reader->Execute(*module)) {
      problem = Quon::MessageOf(*module->GetErrors().begin());
      return nullptr;
    }
    return Quon::Share(Quon::FindValue(*module->GetExports(), ""));
  }

  // The value's dump without its reference counts.
  static std::string Dump(Quon::Value const& value) {
    std::ostringstream dump;
    value.Insert(dump);
    return std::regex_replace(dump.str(), std::regex(" \\{references \\{[0-9]+\\}\\}"), "");
  }

  std::string Canon(Quon::Value const* value) {
    Quon::Value const* const arguments[] = {value};
    auto text = Quon::Adopt(canon->Call({arguments, arguments + 1}));
    return std::string(dynamic_cast<Quon::Text const&>(*text).GetValue());
  }

  // A random document of at most `depth` levels.
  std::string Document(std::mt19937& random, int depth) {
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    switch (depth > 0 && pick(3) < 2 ? pick(2) : 2 + pick(5)) {
      case 0: {
        std::string list = "[";
        for (int i = 1 + pick(4); i > 0; --i)
          list += Document(random, depth - 1) + (i > 1 ? ", " : "");
        return list + "]";
      }
      case 1: {
        std::string record = "{";
        for (int i = 1 + pick(4); i > 0; --i) {
          record += Text(random) + ": " + Document(random, depth - 1) + (i > 1 ? "," : "");
        }
        return record + " }";
      }
      case 2:
        return Text(random);
      case 3: {
        static char const* const numbers[] = {"0",
                                              "-0",
                                              "1",
                                              "-12",
                                              "0.1",
                                              "1e21",
                                              "1.5E-7",
                                              "123456789012345678",
                                              "2.2250738585072014e-308",
                                              "1.7976931348623157e308",
                                              "3.14159"};
        return numbers[pick(11)];
      }
      case 4:
        return std::to_string(static_cast<int>(random() % 100000)) + "." +
               std::to_string(random() % 1000);
      case 5:
        return pick(2) ? "true" : "false";
      default:
        return "null";
    }
  }

  static std::string Text(std::mt19937& random) {
    static char const* const pieces[] = {
        "a", "key", "\\\"", "\\\\", "\\n", "\\t", "\\u0001", "\\u00e9", "é", "\\ud83d\\ude00",
        "😀", "/",   "\\/",  " ",    "\\b", "\\f", "\\r"};
    std::string text = "\"";
    for (int i = static_cast<int>(random() % 5); i > 0; --i) text += pieces[random() % 17];
    return text + "\"";
  }

  quon_test::LoadedPlugin qn{QUON_TEST_PLUGIN};
  quon_test::LoadedPlugin json{QUON_TEST_JSON_PLUGIN};
  Quon::Handle<Quon::Interpreter> script;
  Quon::Handle<Quon::Interpreter> reader;
  Quon::Module canon_module{"canon", ""};
  Quon::Function const* canon = nullptr;
};

TEST_F(JsonAgreement, TheCanonicalTextOfAnyDocumentReadsBackAsTheSameValue) {
  std::mt19937 random(20261225);
  for (int round = 0; round < 300; ++round) {
    std::string const document = Document(random, 4);
    std::string problem;
    auto const value = Read(document, problem);
    ASSERT_TRUE(value) << document << ": " << problem;
    std::string const text = Canon(value.get());
    auto const again = Read(text, problem);
    ASSERT_TRUE(again) << text << ": " << problem;
    // The same value: its dump, which holds every number, key and text.
    std::string const first = Canon(again.get());
    EXPECT_EQ(first, text) << document;
    EXPECT_EQ(Dump(*value), Dump(*again)) << document;
  }
}

TEST_F(JsonAgreement, TheCanonicalTextHasNoSpacesAndOnlyTheEscapesJsonRequires) {
  std::string problem;
  auto const value =
      Read("{ \"a\" : [ 1 , 2.50 , \"\\u00e9\\/\\u0007\\n\" ] , \"b\" : null }", problem);
  ASSERT_TRUE(value) << problem;
  EXPECT_EQ(Canon(value.get()), "{\"a\":[1,2.5,\"\xc3\xa9/\\u0007\\n\"],\"b\":null}");
}

}  // namespace
