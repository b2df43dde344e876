// SPDX-License-Identifier: MIT
// What the README shows a host doing: data from a JSON document compiled by
// the JSON plug-in, rendered by a template compiled by the template plug-in,
// both loaded by name from the plug-in folder through the host helper.
#include <gtest/gtest.h>
#include <quon/host.h>

#include <string>

namespace {

TEST(TemplateHost, RendersDataFromJsonAsTheReadmeShows) {
  std::string const folder = QUON_TEST_PLUGIN_FOLDER;
  std::string problem;
  // The data: a JSON document compiled by the JSON plug-in; its value is a record.
  Quon::Plugin json = Quon::Plugin::OpenNamed(folder, "quon-json", problem);
  auto reader = json.NewInterpreter(problem);
  ASSERT_TRUE(reader) << problem;
  Quon::Module order("order", "order.json");
  order.SetText(R"({"name": "world", "items": [1, 2]})");
  ASSERT_TRUE(reader->Compile(order) && reader->Execute(order));
  Quon::Value const* data = Quon::FindValue(*order.GetExports(), "");

  // The template: its value is the function that renders it.
  Quon::Plugin templates = Quon::Plugin::OpenNamed(folder, "quon-mustache", problem);
  auto interpreter = templates.NewInterpreter(problem);
  ASSERT_TRUE(interpreter) << problem;
  Quon::Module page("page", "templates/page.mustache");
  page.SetText("Hello, {{name}}!{{#items}} {{.}}{{/items}}\n");
  ASSERT_TRUE(interpreter->Compile(page) && interpreter->Execute(page));
  auto const* render = dynamic_cast<Quon::Function const*>(Quon::FindValue(*page.GetExports(), ""));
  ASSERT_NE(render, nullptr);
  auto text = Quon::Adopt(render->Call({&data, &data + 1}));
  EXPECT_EQ(std::string(dynamic_cast<Quon::Text const&>(*text).GetValue()), "Hello, world! 1 2\n");
}

}  // namespace
