// Manual pages as plain text: NAME, SYNOPSIS, the command's own blocks, and
// the generated sections (commands, arguments, options) merged into them.
#include <algorithm>
#include <map>

#include "common/cli/cli.hpp"
#include "common/cli/internal.hpp"

namespace cli::detail {

namespace {

// Columns, counted from the left edge. `wrap` counts the indent as part of `width`, so text at
// `text_indent` has 73 columns left and an item's doc at `item_indent` has 69.
constexpr std::size_t width = 80;
constexpr std::size_t text_indent = 7;
constexpr std::size_t item_indent = 11;

// Fills lines of at most `width` columns; a word longer than a line stands
// alone on its line.
void wrap(std::string& out, std::string_view text, std::size_t indent) {
  std::string line;
  // An empty line is dropped, so empty or all-blank text adds nothing to `out`, not even a
  // newline.
  auto flush = [&] {
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    line.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n' && text[i] != '\t') ++i;
    // Only white space was left. Going on would add an empty word, and with it a trailing space,
    // to the last line.
    if (start == i) break;
    std::string_view word = text.substr(start, i - start);
    // The 1 is the space before the word. At indent 7, a line of 60 still takes a word of 12 (7 +
    // 60 + 1 + 12 = 80), while one of 13 starts a new line.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) flush();
    if (!line.empty()) line += ' ';
    line += word;
  }
  flush();
}

// Place of a section in the standard order, or -1 for any other name. Callers must handle -1
// themselves, since as a plain number it would sort before "NAME".
int rank(std::string_view section) {
  static const std::vector<std::string_view> order = {
      "NAME",    "SYNOPSIS",       "DESCRIPTION", "COMMANDS",    "ARGUMENTS",
      "OPTIONS", s_common_options, "EXIT STATUS", "ENVIRONMENT", "FILES",
      "BUGS",    "EXAMPLES",       "AUTHORS",     "SEE ALSO"};
  auto it = std::find(order.begin(), order.end(), section);
  return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

struct Item {
  std::string label;
  std::string doc;
};

struct Page_section {
  std::string name;
  std::vector<std::string> paragraphs;
  std::vector<Item> items;
};

std::string option_label(const Arg& arg) {
  if (arg.kind == Arg_kind::positional) return arg.info.docv;
  // Short names first: "-d DIR, --dir=DIR", "--help[=FMT]".
  std::vector<std::string> names = arg.info.names;
  // Stable, so that the short names, and likewise the long ones, keep the order in which they were
  // declared.
  std::stable_partition(names.begin(), names.end(),
                        [](const std::string& n) { return n.size() == 1; });
  std::string label;
  for (const auto& n : names) {
    bool is_short = n.size() == 1;
    if (!label.empty()) label += ", ";
    label += (is_short ? "-" : "--") + n;
    if (arg.kind == Arg_kind::flag) continue;
    if (arg.optional_value)
      label += (is_short ? "[" : "[=") + arg.info.docv + "]";
    else
      label += (is_short ? " " : "=") + arg.info.docv;
  }
  if (arg.required) label += " (required)";
  if (arg.value_default) label += " (default=" + *arg.value_default + ")";
  if (arg.info.absent) label += " (absent=" + *arg.info.absent + ")";
  return label;
}

// Key for listing options by name: the displayed name without its dashes and in lower case, so
// "--Dir" sorts as "dir". An option with both kinds of name sorts under its first long one.
std::string sort_key(const Arg& arg) {
  std::string key = display_name(arg);
  key.erase(0, key.find_first_not_of('-'));
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

// Adds the same standard arguments that `select` adds before parsing, so the page lists the
// options the command really accepts. `node.args` itself is left unchanged.
Arg_list all_args(const Node& node, const Node& main) {
  Arg_list args = node.args;
  Standard_args std_args = standard_args(node, main);
  args.push_back(std_args.help);
  if (std_args.version) args.push_back(std_args.version);
  return args;
}

// The generated items of the command's arguments, by section, in the order
// the manual shows them: positional arguments by position, then options by
// name.
std::vector<Page_section> argument_sections(const Arg_list& args, const Markup_names& names) {
  Arg_list sorted = args;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Arg_ptr& a, const Arg_ptr& b) {
    bool pa = a->kind == Arg_kind::positional, pb = b->kind == Arg_kind::positional;
    // When just one of the two is positional, it goes first; the comparisons below then see two
    // arguments of the same kind.
    if (pa != pb) return pa;
    if (pa) return a->position < b->position;
    return sort_key(*a) < sort_key(*b);
  });
  std::vector<Page_section> sections;
  for (const Arg_ptr& arg : sorted) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const Page_section& s) { return s.name == arg->info.docs; });
    if (it == sections.end()) {
      sections.push_back(Page_section{arg->info.docs, {}, {}});
      // `push_back` may move the elements and invalidates the old end iterator, so the position is
      // taken afresh.
      it = sections.end() - 1;
    }
    // A copy for each argument, so that its doc is rendered with its own metavariable and the
    // caller's names stay as they were.
    Markup_names arg_names = names;
    arg_names.docv = arg->info.docv;
    it->items.push_back(Item{option_label(*arg), render_markup(arg->info.doc, arg_names)});
  }
  std::stable_sort(
      sections.begin(), sections.end(), [](const Page_section& a, const Page_section& b) {
        // The cast turns -1 into the largest unsigned value, which puts sections with non-standard
        // names last; the stable sort keeps those in the order they were first met.
        return static_cast<unsigned>(rank(a.name)) < static_cast<unsigned>(rank(b.name));
      });
  return sections;
}

// Adds a generated section's items to the section of that name, or inserts
// the section before the first standard section that comes after it.
void merge(std::vector<Page_section>& page, Page_section generated) {
  auto same = std::find_if(page.begin(), page.end(),
                           [&](const Page_section& s) { return s.name == generated.name; });
  // The command's own section keeps its place and its paragraphs; the generated items follow any
  // it already has.
  if (same != page.end()) {
    for (auto& item : generated.items) same->items.push_back(std::move(item));
    return;
  }
  int r = rank(generated.name);
  // A non-standard section goes to the end. Otherwise non-standard sections already on the page
  // rank -1 and are passed over: "OPTIONS" (5) merged into "DESCRIPTION", "NOTES", "EXIT STATUS"
  // (2, -1, 7) lands before "EXIT STATUS".
  auto after = r < 0 ? page.end()
                     : std::find_if(page.begin(), page.end(),
                                    [&](const Page_section& s) { return rank(s.name) > r; });
  page.insert(after, std::move(generated));
}

}  // namespace

// `path` must not be empty. The usage line of an error, the SYNOPSIS section and the entries under
// COMMANDS all take their text from here.
std::string synopsis(const Path& path) {
  std::string out;
  for (const Node* n : path) {
    if (!out.empty()) out += ' ';
    out += n->info.name;
  }
  const Node& node = *path.back();
  // A group with a term of its own can run without a command name, hence the brackets. Groups
  // return here, so their arguments are not shown.
  if (node.is_group) return out + (node.term ? " [COMMAND] ..." : " COMMAND ...");
  out += " [OPTION]...";
  for (const Arg_ptr& arg : node.args)
    if (arg->required) out += " " + display_name(*arg) + "=" + arg->info.docv;
  Arg_list positionals;
  for (const Arg_ptr& arg : node.args)
    if (arg->kind == Arg_kind::positional) positionals.push_back(arg);
  // Declaration order need not match the order on the command line, so positions decide.
  std::stable_sort(positionals.begin(), positionals.end(),
                   [](const Arg_ptr& a, const Arg_ptr& b) { return a->position < b->position; });
  for (const Arg_ptr& arg : positionals) out += " [" + arg->info.docv + "]";
  return out;
}

std::string manual_page(const Path& path) {
  const Node& main = *path.front();
  const Node& node = *path.back();
  // The metavariable stays empty for the command's own text; `argument_sections` fills it in for
  // each argument.
  Markup_names names{main.info.name, node.info.name, ""};

  std::vector<Page_section> page;
  for (const Man_block& block : node.info.man) {
    if (const auto* s = std::get_if<Section>(&block)) {
      page.push_back(Page_section{s->name, {}, {}});
    } else {
      // Paragraphs that come before the first section heading go under "DESCRIPTION"; this also
      // ensures that `page.back()` exists.
      if (page.empty()) page.push_back(Page_section{"DESCRIPTION", {}, {}});
      page.back().paragraphs.push_back(render_markup(std::get<Paragraph>(block).text, names));
    }
  }
  if (node.is_group) {
    Page_section commands{"COMMANDS", {}, {}};
    for (const auto& child : node.children) {
      Markup_names child_names{main.info.name, child->info.name, ""};
      // The path holds the child alone, so the entry starts with the child's name and not with the
      // main command's.
      commands.items.push_back(
          Item{synopsis({child.get()}), render_markup(child->info.doc, child_names)});
    }
    // A group without commands gets no empty COMMANDS heading.
    if (!commands.items.empty()) merge(page, std::move(commands));
  }
  for (auto& section : argument_sections(all_args(node, main), names))
    merge(page, std::move(section));

  std::string name;
  // The names are joined by dashes: the command "build" of "tool" is headed "tool-build".
  for (const Node* n : path) name += (name.empty() ? "" : "-") + n->info.name;
  std::string doc = render_markup(node.info.doc, names);

  std::string out = "NAME\n";
  wrap(out, doc.empty() ? name : name + " - " + doc, text_indent);
  out += "\nSYNOPSIS\n";
  wrap(out, synopsis(path), text_indent);
  for (const Page_section& section : page) {
    out += "\n" + section.name + "\n";
    // Shared by both loops, so a blank line separates any two entries, including the last
    // paragraph from the first item, but none follows the heading.
    bool first = true;
    for (const std::string& p : section.paragraphs) {
      if (!first) out += "\n";
      first = false;
      wrap(out, p, text_indent);
    }
    for (const Item& item : section.items) {
      if (!first) out += "\n";
      first = false;
      // The label is written unwrapped and stays on one line whatever its length.
      out += std::string(text_indent, ' ') + item.label + "\n";
      wrap(out, item.doc, item_indent);
    }
  }
  return out;
}

}  // namespace cli::detail
