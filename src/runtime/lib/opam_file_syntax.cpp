#include "runtime/lib/opam_file_syntax.hpp"

#include <cstddef>

namespace init_system {
namespace {

enum class Kind {
  word,  // a name, number or boolean
  string,
  colon,
  lbrace,
  rbrace,
  lbracket,
  rbracket,
  lparen,
  rparen,
  relop,  // = != < <= > >= ~
  logop,  // & |
  pfxop,  // ! ?
  envop,  // += =+ =+= := =:
  end,
};

struct Token {
  Kind kind;
  std::string text;  // a word's or a string's (escapes undone)
};

// What ends a word: white space, and what begins another token. opam's
// names are letters, digits, "_", "-" and "+"; any other character is taken
// into the word rather than judged, so that nothing opam reads is refused
// here.
bool ends_word(char c) {
  return std::string_view(" \t\r\n\"#{}[]()=<>!?&|~:").find(c) != std::string_view::npos;
}

// opam's tokens, or none where its lexer would stop: a string or a comment
// that the text ends in.
std::optional<std::vector<Token>> tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return i + k < s.size() ? s[i + k] : '\0'; };
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '(' && at(1) == '*') {
      int depth = 0;
      do {
        if (i + 1 >= s.size()) return std::nullopt;
        if (s[i] == '(' && s[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (s[i] == '*' && s[i + 1] == ')') {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      } while (depth > 0);
    } else if (c == '"') {
      const bool triple = at(1) == '"' && at(2) == '"';
      i += triple ? 3 : 1;
      std::string text;
      for (;;) {
        if (i >= s.size()) return std::nullopt;
        if (s[i] == '\\') {
          if (i + 1 >= s.size()) return std::nullopt;
          text += s[i + 1];
          i += 2;
        } else if (s[i] == '"' && (!triple || s.substr(i, 3) == "\"\"\"")) {
          i += triple ? 3 : 1;
          break;
        } else {
          text += s[i++];
        }
      }
      tokens.push_back({Kind::string, std::move(text)});
    } else {
      // The longest operator first.
      static constexpr struct {
        std::string_view text;
        Kind kind;
      } operators[] = {
          {"=+=", Kind::envop},  {"+=", Kind::envop}, {"=+", Kind::envop}, {":=", Kind::envop},
          {"=:", Kind::envop},   {"!=", Kind::relop}, {"<=", Kind::relop}, {">=", Kind::relop},
          {"=", Kind::relop},    {"<", Kind::relop},  {">", Kind::relop},  {"~", Kind::relop},
          {"&", Kind::logop},    {"|", Kind::logop},  {"!", Kind::pfxop},  {"?", Kind::pfxop},
          {":", Kind::colon},    {"{", Kind::lbrace}, {"}", Kind::rbrace}, {"[", Kind::lbracket},
          {"]", Kind::rbracket}, {"(", Kind::lparen}, {")", Kind::rparen},
      };
      bool matched = false;
      for (const auto& op : operators) {
        if (s.substr(i).starts_with(op.text)) {
          tokens.push_back({op.kind, std::string(op.text)});
          i += op.text.size();
          matched = true;
          break;
        }
      }
      if (matched) continue;
      // A name may hold a colon between its parts (a package's variable,
      // "ocaml:version"); a colon followed by anything else ends it.
      const std::size_t start = i;
      while (i < s.size()) {
        if (s[i] == ':' && at(1) != '\0' && !ends_word(at(1))) {
          i += 2;
          continue;
        }
        if (ends_word(s[i]) || (s[i] == '+' && at(1) == '=')) break;
        ++i;
      }
      tokens.push_back({Kind::word, std::string(s.substr(start, i - start))});
    }
  }
  tokens.push_back({Kind::end, {}});
  return tokens;
}

// A recursive reader of opam's grammar over the tokens, which only says
// whether they make a file. Each top-level field is reported to `on_field`
// with the range of its value's tokens.
class Reader {
 public:
  explicit Reader(const std::vector<Token>& tokens) : t_(tokens) {}

  template <typename OnField>
  bool file(OnField&& on_field) {
    return items(false, on_field);
  }

 private:
  const Token& peek() const { return t_[pos_]; }
  bool take(Kind kind) {
    if (peek().kind != kind) return false;
    ++pos_;
    return true;
  }

  struct Ignore {
    void operator()(const std::string&, std::size_t, std::size_t) const {}
  };

  template <typename OnField>
  bool items(bool in_section, OnField& on_field) {
    if (in_section && ++depth_ > max_depth) return false;
    for (;;) {
      if (peek().kind == Kind::end) return !in_section;
      if (in_section && take(Kind::rbrace)) {
        --depth_;
        return true;
      }
      if (peek().kind != Kind::word) return false;
      const std::string& name = peek().text;
      ++pos_;
      if (take(Kind::colon)) {
        const std::size_t from = pos_;
        if (!value()) return false;
        if (!in_section) on_field(name, from, pos_);
        continue;
      }
      take(Kind::string);
      if (!take(Kind::lbrace)) return false;
      Ignore ignore;
      if (!items(true, ignore)) return false;
    }
  }

  bool value() {
    if (++depth_ > max_depth) return false;
    const bool read = value_inner();
    --depth_;
    return read;
  }

  bool value_inner() {
    switch (peek().kind) {
      case Kind::pfxop:
      case Kind::relop:
        ++pos_;
        if (!value()) return false;
        break;
      case Kind::word:
      case Kind::string:
        ++pos_;
        break;
      case Kind::lbracket:
        ++pos_;
        if (!values(Kind::rbracket)) return false;
        break;
      case Kind::lparen:
        ++pos_;
        if (!values(Kind::rparen)) return false;
        break;
      default:
        return false;
    }
    for (;;) {
      if (take(Kind::lbrace)) {
        if (!values(Kind::rbrace)) return false;
      } else if (take(Kind::logop) || take(Kind::relop) || take(Kind::envop)) {
        return value();
      } else {
        return true;
      }
    }
  }

  bool values(Kind closer) {
    while (!take(closer))
      if (peek().kind == Kind::end || !value()) return false;
    return true;
  }

  // Deeper than any file opam writes; a text nested further is not read
  // (and cannot exhaust the stack).
  static constexpr int max_depth = 200;
  const std::vector<Token>& t_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

bool opam_file_readable(std::string_view text) {
  const auto tokens = tokenize(text);
  if (!tokens) return false;
  bool versioned = false;
  const bool read =
      Reader(*tokens).file([&](const std::string& name, std::size_t from, std::size_t to) {
        if (name == "opam-version" && to == from + 1 && (*tokens)[from].kind == Kind::string)
          versioned = true;
      });
  return read && versioned;
}

std::optional<std::vector<std::string>> opam_formula_packages(std::string_view text,
                                                              std::string_view field) {
  const auto tokens = tokenize(text);
  if (!tokens) return std::nullopt;
  std::optional<std::vector<std::string>> names;
  const bool read =
      Reader(*tokens).file([&](const std::string& name, std::size_t from, std::size_t to) {
        if (name != field) return;
        names.emplace();
        // A name is a string outside the braces of a constraint.
        int braces = 0;
        for (std::size_t k = from; k < to; ++k) {
          const Token& token = (*tokens)[k];
          if (token.kind == Kind::lbrace) ++braces;
          if (token.kind == Kind::rbrace) --braces;
          if (token.kind == Kind::string && braces == 0) names->push_back(token.text);
        }
      });
  if (!read) return std::nullopt;
  return names;
}

}  // namespace init_system
