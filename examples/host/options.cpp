// SPDX-License-Identifier: MIT
// The command line of quon-run: one table of options, from which both the
// parser and the usage text are made.
#include "options.h"

#include <algorithm>
#include <ostream>

#include "visible.h"

namespace quon_run {

namespace {

// One option. `apply` stores the option (and its value, for an option that
// takes one) in the options; on a problem it returns the reason.
struct Option {
  char const* names[2];  // the spellings; the second may be null
  // Null or not also steers ParseOptions: an option with a name here takes the next argument or
  // the text after '=', while a flag refuses an inline value.
  char const* value;     // the value's name in the usage, or null for a flag
  char const* help;
  // An empty result means success, so a problem must come back as non-empty text. The table's
  // lambdas capture nothing, which lets them convert to this plain function pointer.
  std::string (*apply)(Options& options, std::string const& value);
};

// PrintUsage lists the options in this order. A '\n' inside a help text starts a continuation line
// that PrintUsage indents.
constexpr Option kOptions[] = {
    {{"-e", nullptr},
     "TEXT",
     "compile and run TEXT as a module",
     [](Options& options, std::string const& text) {
       // Texts go into the same list as files and standard input, so the inputs keep their order
       // on the command line.
       options.inputs.push_back({Input::Kind::kText, text});
       return std::string();
     }},
    {{"--plugin", nullptr},
     "NAME|PATH",
     "the plug-in: NAME is one installed with quon-run\n"
     "(libNAME.so in its plug-in folder), an argument\n"
     "with a '/' is a file (default: the plug-in of\n"
     "the FILE's extension, else quon-lang, Qn)",
     [](Options& options, std::string const& plugin) {
       // A repeated --plugin replaces the earlier one. An empty name, as in "--plugin=", is
       // refused because an empty string in the options already stands for the default plug-in.
       options.plugin = plugin;
       return plugin.empty() ? std::string("--plugin needs NAME|PATH") : std::string();
     }},
    {{"-i", nullptr},
     nullptr,
     "after the inputs, read entries interactively (also\n"
     "the default with no input and a terminal)",
     [](Options& options, std::string const&) {
       options.interactive = true;
       return std::string();
     }},
    {{"--memory", nullptr},
     "SIZE",
     "the memory budget of each run, in bytes or with\n"
     "K, M or G (default: the plug-in's; Qn's is 1G);\n"
     "a run that needs more ends with a diagnostic",
     [](Options& options, std::string const& size) {
       unsigned long long bytes = 0;
       if (!ParseSize(size, bytes)) return "--memory needs a size such as 512M, not '" + size + "'";
       // Stored as plain decimal bytes with the suffix worked out: "512M" becomes "536870912".
       options.memory = std::to_string(bytes);
       return std::string();
     }},
    {{"--data", nullptr},
     "FILE|-",
     "compile and run FILE (standard input for '-', read\n"
     "as JSON) first; every input whose value is a\n"
     "function (a template) is then called with FILE's\n"
     "value, and the text it gives is written as it is",
     [](Options& options, std::string const& file) {
       // The vector serves as an optional value, and this check keeps it to one element.
       if (!options.data.empty()) return std::string("--data is given once");
       if (file.empty()) return std::string("--data needs FILE or -");
       if (file == "-") {
         // Standard input has no file name to take an extension from, so ".json" is set here; the
         // FILE case leaves it empty and goes by the path's own.
         options.data.push_back({Input::Kind::kStandardInput, "", ".json", true});
       } else {
         options.data.push_back({Input::Kind::kFile, file, "", true});
       }
       return std::string();
     }},
    {{"--root", nullptr},
     "DIR",
     "confine every import, of every language, to DIR\n"
     "(symbolic links resolved first)",
     [](Options& options, std::string const& folder) {
       options.root = folder;
       return folder.empty() ? std::string("--root needs DIR") : std::string();
     }},
    {{"--no-imports", nullptr},
     nullptr,
     "refuse every import",
     [](Options& options, std::string const&) {
       options.no_imports = true;
       return std::string();
     }},
    {{"--dump", nullptr},
     nullptr,
     "print each module's brace-list dump at the end",
     [](Options& options, std::string const&) {
       options.dump = true;
       return std::string();
     }},
    {{"--version", nullptr},
     nullptr,
     "print the versions of quon-run, libquon and the plug-ins",
     [](Options& options, std::string const&) {
       options.version = true;
       return std::string();
     }},
    {{"--languages", nullptr},
     nullptr,
     "list the languages of the plug-ins and their file\n"
     "extensions",
     [](Options& options, std::string const&) {
       options.languages = true;
       return std::string();
     }},
    {{"-h", "--help"},
     nullptr,
     "print this help",
     [](Options& options, std::string const&) {
       options.help = true;
       return std::string();
     }},
};

// Where the help texts start, after the option names.
constexpr std::size_t kColumn = 21;

// Compares whole spellings, so abbreviations such as "--mem" are not found. An inline "=value"
// must be cut off before the call.
Option const* Find(std::string const& name) {
  for (Option const& option : kOptions) {
    for (char const* spelling : option.names) {
      // The null test comes first because comparing a std::string with a null pointer is
      // undefined.
      if (spelling && name == spelling) return &option;
    }
  }
  return nullptr;
}

}  // namespace

// Works in three steps: count the leading digits, turn the optional suffix into a shift, then
// build the number with overflow checks. `bytes` is written only on success.
bool ParseSize(std::string const& text, unsigned long long& bytes) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // At most one character may follow the digits: "512MB" has three digits and five characters, and
  // 5 > 3 + 1 refuses it. A sign or a leading space leaves no digits and fails too.
  if (digits == 0 || text.size() > digits + 1) return false;
  unsigned shift = 0;
  if (text.size() > digits) {
    switch (text[digits]) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        return false;
    }
  }
  unsigned long long number = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    unsigned const digit = static_cast<unsigned>(text[i] - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With 64 bits,
    // 1844674407370955161 may still take the digit 5, which gives the largest value, but not 6.
    if (number > (~0ull - digit) / 10) return false;
    number = number * 10 + digit;
  }
  // Shifting the limit right instead of the number left keeps the test itself from overflowing.
  // For G and 64 bits the largest number accepted is 17179869183.
  if (number == 0 || number > (~0ull >> shift)) return false;
  bytes = number << shift;
  return true;
}

void PrintUsage(std::ostream& out) {
  out << "usage: quon-run [OPTION]... [FILE | - | -e TEXT]...\n"
         "Compiles each input (a FILE, standard input for '-', or the TEXT of -e)\n"
         "as a module with the plug-in of its language (the one --plugin names,\n"
         "else the installed one that declares the FILE's extension, else Qn),\n"
         "prints the diagnostics, runs the modules that compiled and, with --dump,\n"
         "prints each module's dump. With no input, standard input is the program.\n"
         "With -i, or with no input and a terminal, an interactive session follows:\n"
         "each entry is compiled and run, an expression's value is printed, Ctrl-C\n"
         "stops the entry that runs, and end of input or :quit ends it.\n"
         "Exit status: 0 when all compiled and ran, 1 on diagnostics, 2 on usage,\n"
         "loading or output errors and when the plug-in fails, 130 after Ctrl-C.\n";
  for (Option const& option : kOptions) {
    std::string names = option.names[0];
    if (option.names[1]) names += std::string(", ") + option.names[1];
    if (option.value) names += std::string(" ") + option.value;
    // Pads to the help column but keeps at least two spaces after a long name. "--plugin
    // NAME|PATH" has 18 characters, so 20 is raised to 21.
    names.resize(std::max<std::size_t>(names.size() + 2, kColumn), ' ');
    out << "  " << names;
    for (char const* help = option.help; *help; ++help) {
      out << *help;
      // Continuation lines start under the first one: two spaces of margin plus the name column.
      if (*help == '\n') out << std::string(2 + kColumn, ' ');
    }
    out << '\n';
  }
}

bool ParseOptions(std::vector<std::string> const& arguments, Options& options,
                  std::ostream& errors) {
  // Returns false so that each error can be reported and returned in one statement.
  auto fail = [&errors](std::string const& reason) {
    errors << "quon-run: " << Visible(reason) << '\n';
    PrintUsage(errors);
    return false;
  };
  bool only_files = false;
  bool standard_input = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // After "--" this test is skipped, and "-" names a file.
    if (argument == "-" && !only_files) {
      if (standard_input) return fail("standard input ('-') can be read only once");
      standard_input = true;
      options.inputs.push_back({Input::Kind::kStandardInput, std::string()});
      continue;
    }
    // An empty argument counts as a file with an empty path. Once "--" was seen, everything lands
    // here, even a second "--".
    if (only_files || argument.empty() || argument[0] != '-') {
      options.inputs.push_back({Input::Kind::kFile, argument});
      continue;
    }
    if (argument == "--") {
      only_files = true;
      continue;
    }
    std::string value;
    bool inline_value = false;
    std::size_t equals = argument.find('=');
    // Only long options take "=value", so "-e=x" is looked up whole and is unknown. The split is
    // at the first '=', and later ones stay in the value.
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      // Must be copied before the resize below cuts it off.
      value = argument.substr(equals + 1);
      argument.resize(equals);
      inline_value = true;
    }
    Option const* option = Find(argument);
    // Quotes the argument as it was given, because `argument` may have lost its "=value" by now.
    if (!option) return fail("unknown option '" + arguments[i] + "'");
    if (!option->value && inline_value) return fail(argument + " takes no value");
    if (option->value && !inline_value) {
      if (i + 1 == arguments.size()) return fail(argument + " needs " + option->value);
      // The next argument is taken whatever it looks like, so "--data -" and "-e -x" work. The
      // increment keeps the loop from reading it again as an input.
      value = arguments[++i];
    }
    std::string problem = option->apply(options, value);
    if (!problem.empty()) return fail(problem);
  }
  // These requests need no inputs, so the checks on combinations below are skipped. Errors found
  // in the loop have already ended the parse.
  if (options.help || options.version || options.languages) return true;
  // The loop's `standard_input` does not cover this case, as the '-' after --data is consumed as
  // its value.
  bool const data_on_standard_input =
      !options.data.empty() && options.data.front().kind == Input::Kind::kStandardInput;
  // Checked after the loop so that the order of the options does not matter.
  if (data_on_standard_input && (standard_input || options.interactive)) {
    return fail("standard input can be read only once, and --data - reads it");
  }
  // Has to come before the default below, which would otherwise fill the empty list with standard
  // input, perhaps the same stream that --data reads.
  if (!options.data.empty() && options.inputs.empty()) {
    return fail("--data is for the inputs that follow, and none is named");
  }
  if (options.interactive && standard_input) {
    return fail("-i reads entries from standard input, which cannot also be an input ('-')");
  }
  // With nothing named, a terminal starts a session, and anything else is
  // the program.
  if (options.inputs.empty() && !options.interactive) {
    // The caller must set `terminal` before the parse; nothing here detects it.
    if (options.terminal) {
      options.interactive = true;
    } else {
      options.inputs.push_back({Input::Kind::kStandardInput, std::string()});
    }
  }
  return true;
}

}  // namespace quon_run
