#!/usr/bin/env python3
"""Fails when files compiled in one batch can change what each other's code means.

The build compiles a target's C++ files a few at a time: build/batches/<target>/batch_N.cpp includes
them one after another (see sonvela_batch in SonvelaTargets.cmake). The files of a batch then share
one translation unit, and with it their anonymous namespaces and everything declared at namespace
scope before them. Three things reach from one file into the next without a word from the compiler:

- a file-local name (declared in an anonymous namespace, or `static` at namespace scope) that another
  file declares too: a second overload of a helper silently takes calls meant for the first, a name
  in an inner namespace hides one in an outer namespace;
- a `using namespace` at namespace scope, which reaches every file after it in the batch. It is
  reported for the files it would change: one with code outside the named namespace that lacks
  the same directive itself; for a namespace of standard literals (std::chrono_literals), one that
  uses such a literal without bringing it in (itself or through a project header), and so compiles
  only after it;
- a macro a file defines and leaves defined, which reaches every file after it.

Batches are cut by position in the target's list of files, so one file added or removed moves every
later file into another batch. Each rule therefore holds over every batched file of the target, not
only over today's batch: otherwise a change to one file could fail the check on two others that
were never touched. Each failure names the target, the files, the name and its lines, and says
where the files stand today.

The scanner is lightweight but exact about what it reports: comments, string and character literals
are removed, only the first branch of a preprocessor conditional is read (the second of `#if 0`),
and every brace is known as a namespace, a class or enum body, a function body or an initialiser,
so names declared inside bodies are never taken for file-local ones.

usage: check_batches.py BUILD_DIR [--source SOURCE_DIR]
The source folder (where the batch files' includes are relative to) defaults to the one the build
folder was configured from. Exit 0: nothing found; 1: a collision or a leak; 2: no such build folder.
"""
import argparse
import re
import sys
from pathlib import Path

KEYWORDS = {
    "alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char", "char8_t", "char16_t",
    "char32_t", "class", "co_await", "co_return", "co_yield", "concept", "const", "const_cast",
    "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend",
    "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr",
    "operator", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "final", "override",
}
CLASS_KEYS = {"class", "struct", "union", "enum"}
# Specifiers that may stand before a declaration's type; a name with nothing but these before it is
# no declaration (it is a macro's invocation, such as TEST(...) { ... }).
SPECIFIERS = {"static", "inline", "constexpr", "consteval", "constinit", "extern", "thread_local",
              "const", "volatile", "friend", "typename"}

STRING_PREFIX = re.compile(r'(?:u8|u|U|L)?R?$')
PP_NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|[0-9A-Za-z_.']|')*")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# A decimal or floating number and its suffix, such as 250ms or 1.5s (hexadecimal ones are left out:
# their digits look like suffixes, and no standard literal suffix applies to them).
NUMBER_SUFFIX = re.compile(r"(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?([A-Za-z_][A-Za-z0-9_]*)?")
DEFINE = re.compile(r"#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)")
UNDEF = re.compile(r"#\s*undef\s+([A-Za-z_][A-Za-z0-9_]*)")
CONDITIONAL = re.compile(r"#\s*(if|ifdef|ifndef|elif|elifdef|elifndef|else|endif)\b(.*)", re.S)


class Token:
    __slots__ = ("text", "line", "suffix")

    def __init__(self, text, line, suffix=None):
        self.text = text
        self.line = line
        self.suffix = suffix  # a literal's suffix (5ms, "a"s), for the literal namespaces

    def __repr__(self):
        return f"{self.text}@{self.line}"


def is_ident(text):
    return IDENT.fullmatch(text) is not None


def is_name(text):
    return is_ident(text) and text not in KEYWORDS


class Lexer:
    """Tokens of one file without comments, literals (each becomes one STR or CHR token) or
    preprocessor lines, keeping each token's line. Records the macros left defined at the end."""

    def __init__(self, text):
        self.text = text
        self.tokens = []
        self.macros = {}  # name -> line of its #define, while defined
        self.run()

    def run(self):
        text, n = self.text, len(self.text)
        i, line = 0, 1
        at_line_start = True
        # One entry per open conditional: (reading this branch, some earlier branch was read).
        branches = []

        def active():
            return all(reading for reading, _ in branches)

        while i < n:
            c = text[i]
            if c == "\n":
                line += 1
                i += 1
                at_line_start = True
                continue
            if c in " \t\r\f\v":
                i += 1
                continue
            if c == "\\" and i + 1 < n and text[i + 1] == "\n":
                i += 2
                line += 1
                continue
            if text.startswith("//", i):
                while i < n and text[i] != "\n":
                    if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                        line += 1
                        i += 1
                    i += 1
                continue
            if text.startswith("/*", i):
                end = text.find("*/", i + 2)
                end = n if end < 0 else end + 2
                line += text.count("\n", i, end)
                i = end
                continue
            if c == "#" and at_line_start:
                start, start_line = i, line
                directive = []
                while i < n and text[i] != "\n":
                    if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                        line += 1
                        i += 2
                        directive.append(" ")
                        continue
                    if text.startswith("/*", i):
                        end = text.find("*/", i + 2)
                        end = n if end < 0 else end + 2
                        line += text.count("\n", i, end)
                        i = end
                        directive.append(" ")
                        continue
                    if text.startswith("//", i):
                        while i < n and text[i] != "\n":
                            i += 1
                        break
                    directive.append(text[i])
                    i += 1
                self.directive("".join(directive), start_line, branches, active)
                continue
            at_line_start = False
            if not active():
                # Skipped branches still need their literals passed over, so a quote in them
                # cannot swallow the rest of the file.
                if c in "\"'":
                    i, line = self.literal(i, line, "")
                else:
                    i += 1
                continue
            start_line = line
            if c.isalpha() or c == "_":
                m = IDENT.match(text, i)
                word = m.group(0)
                j = m.end()
                if j < n and text[j] in "\"'" and STRING_PREFIX.fullmatch(word):
                    i, line = self.literal(j, line, word)
                    i = self.literal_token("STR" if text[j] == '"' else "CHR", i, start_line)
                    continue
                self.tokens.append(Token(word, line))
                i = j
                continue
            if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
                m = PP_NUMBER.match(text, i)
                suffix = NUMBER_SUFFIX.fullmatch(m.group(0).replace("'", ""))
                self.tokens.append(Token("NUM", line, suffix.group(1) if suffix else None))
                i = m.end()
                continue
            if c in "\"'":
                i, line = self.literal(i, line, "")
                i = self.literal_token("STR" if c == '"' else "CHR", i, start_line)
                continue
            for punct in ("::", "->", "..."):
                if text.startswith(punct, i):
                    self.tokens.append(Token(punct, line))
                    i += len(punct)
                    break
            else:
                self.tokens.append(Token(c, line))
                i += 1

    def literal_token(self, kind, i, line):
        """Adds a string or character literal's token with its suffix ("text"s); returns the index
        after both."""
        m = IDENT.match(self.text, i)
        self.tokens.append(Token(kind, line, m.group(0) if m else None))
        return m.end() if m else i

    def literal(self, i, line, prefix):
        """Passes over the literal whose quote is at i; returns the index after it and the line."""
        text, n = self.text, len(self.text)
        quote = text[i]
        if quote == '"' and prefix.endswith("R"):
            open_paren = text.find("(", i + 1)
            delimiter = text[i + 1:open_paren]
            end = text.find(")" + delimiter + '"', open_paren + 1)
            end = n if end < 0 else end + len(delimiter) + 2
            return end, line + text.count("\n", i, end)
        j = i + 1
        while j < n and text[j] != quote:
            if text[j] == "\\":
                if j + 1 < n and text[j + 1] == "\n":
                    line += 1
                j += 2
                continue
            if text[j] == "\n":  # an unterminated literal ends with its line
                break
            j += 1
        return j + 1, line

    def directive(self, directive, line, branches, active):
        m = CONDITIONAL.match(directive)
        if m:
            kind, rest = m.group(1), m.group(2).strip()
            if kind in ("if", "ifdef", "ifndef"):
                reading = not (kind == "if" and rest == "0")
                branches.append((reading, reading))
            elif kind in ("elif", "elifdef", "elifndef", "else") and branches:
                _, read = branches[-1]
                reading = not read
                branches[-1] = (reading, read or reading)
            elif kind == "endif" and branches:
                branches.pop()
            return
        if not active():
            return
        m = DEFINE.match(directive)
        if m:
            self.macros.setdefault(m.group(1), line)
            return
        m = UNDEF.match(directive)
        if m:
            self.macros.pop(m.group(1), None)


class Declared:
    """A file-local name, or a `using namespace` at namespace scope."""

    def __init__(self, name, kind, line, namespace, text=""):
        self.name = name
        self.kind = kind
        self.line = line
        self.namespace = namespace  # tuple of the named namespaces around it
        self.text = text  # for aliases: what they stand for


class Scanner:
    """Walks one file's tokens and collects what it declares file-locally at namespace scope."""

    def __init__(self, tokens):
        self.tokens = tokens
        self.declared = []
        self.using_namespaces = []
        self.content = {}  # namespace -> first line of a declaration in it
        self.problems = []
        self.i = 0
        self.scope(namespace=(), internal=False, outermost=True)

    # -- helpers over the token list -------------------------------------------------------------

    def at(self, offset=0):
        j = self.i + offset
        return self.tokens[j].text if j < len(self.tokens) else None

    def skip_braces(self):
        """From a '{' to after its matching '}'; returns the tokens inside."""
        start = self.i
        depth = 0
        while self.i < len(self.tokens):
            text = self.tokens[self.i].text
            if text == "{":
                depth += 1
            elif text == "}":
                depth -= 1
                if depth == 0:
                    self.i += 1
                    return self.tokens[start + 1:self.i - 1]
            self.i += 1
        self.problems.append(f"line {self.tokens[start].line}: a brace that never closes")
        return self.tokens[start + 1:]

    def skip_template_header(self):
        """From 'template' '<' to after the matching '>' (angles inside parentheses don't count)."""
        self.i += 1
        angles = parens = 0
        while self.i < len(self.tokens):
            text = self.tokens[self.i].text
            if text in "([{":
                parens += 1
            elif text in ")]}":
                parens -= 1
            elif parens == 0 and text == "<":
                angles += 1
            elif parens == 0 and text == ">":
                angles -= 1
                if angles == 0:
                    self.i += 1
                    return
            self.i += 1

    def operator_name(self):
        """From 'operator' to the '(' of its parameters; returns 'operator<op>'."""
        line = self.tokens[self.i].line
        self.i += 1
        parts = []
        if self.at() == "(" and self.at(1) == ")":
            parts = ["()"]
            self.i += 2
        while self.i < len(self.tokens) and self.at() not in ("(", ";", "{"):
            parts.append(self.at())
            self.i += 1
        spelled = "".join(p if p != "STR" else '""' for p in parts)
        return Token("operator" + (" " if spelled[:1].isalpha() else "") + spelled, line)

    # -- scopes ----------------------------------------------------------------------------------

    def scope(self, namespace, internal, outermost=False):
        """Reads declarations until the '}' closing this scope (or the end of the file)."""
        decl = []
        stack = []  # open (, [ and { inside the declaration
        initialiser = False  # a '=' at the top of this declaration was seen
        while self.i < len(self.tokens):
            token = self.tokens[self.i]
            text = token.text
            if stack:
                if text in "([{":
                    stack.append(text)
                elif text in ")]}":
                    stack.pop()
                decl.append(token)
                self.i += 1
                continue
            if text == "}":
                if outermost:
                    self.problems.append(f"line {token.line}: a closing brace with nothing open")
                    self.i += 1
                    decl, initialiser = [], False
                    continue
                if decl:
                    self.declaration(decl, namespace, internal)
                self.i += 1
                return
            if text == ";":
                self.declaration(decl, namespace, internal)
                decl, initialiser = [], False
                self.i += 1
                continue
            if text == "template" and self.at(1) == "<":
                self.skip_template_header()
                decl.append(Token("<template>", token.line))
                continue
            if text == "operator":
                decl.append(self.operator_name())
                continue
            if text == "[" and self.at(1) == "[":  # an attribute
                depth = 0
                while self.i < len(self.tokens):
                    depth += {"[": 1, "]": -1}.get(self.at(), 0)
                    self.i += 1
                    if depth == 0:
                        break
                continue
            if text in ("alignas", "__attribute__", "__declspec") and self.at(1) == "(":
                self.i += 1
                self.skip_parens()
                continue
            if text == "=":
                initialiser = True
            if text in "([":
                stack.append(text)
                decl.append(token)
                self.i += 1
                continue
            if text != "{":
                decl.append(token)
                self.i += 1
                continue
            # A brace at the top of a declaration: what does it open?
            words = [t.text for t in decl]
            if words[:1] == ["namespace"]:
                names = [w for w in words[1:] if is_ident(w) and w != "inline"]
                self.i += 1
                if names:
                    self.scope(namespace + tuple(names), internal)
                else:
                    self.scope(namespace, True)
                decl, initialiser = [], False
                continue
            if words[:2] == ["extern", "STR"] and len(words) == 2:
                self.i += 1
                self.scope(namespace, internal)
                decl, initialiser = [], False
                continue
            if initialiser:
                self.skip_braces()
                decl.append(Token("<init>", token.line))
                continue
            self.content.setdefault(namespace, token.line)
            head = self.class_head(decl)
            if head is not None:
                body = self.skip_braces()
                if internal or "static" in words[:self.lead(decl)]:
                    self.class_defined(head, body, namespace)
                decl.append(Token("<body>", token.line))
                continue
            if self.in_initialiser_list(decl):
                # A constructor's member initialised with braces: a_{value}.
                self.skip_braces()
                decl.append(Token("<init>", token.line))
                continue
            if self.function_head(decl):
                if internal or "static" in words[:self.lead(decl)]:
                    self.function_defined(decl, namespace)
                self.skip_braces()
                decl, initialiser = [], False
                continue
            # Type name{...}: a variable's braced initialiser.
            self.skip_braces()
            decl.append(Token("<init>", token.line))
        if not outermost:
            self.problems.append("a namespace that never closes")
        if decl:
            self.problems.append(f"line {decl[0].line}: a declaration without its ';' at the end")

    def skip_parens(self):
        depth = 0
        while self.i < len(self.tokens):
            text = self.at()
            self.i += 1
            if text == "(":
                depth += 1
            elif text == ")":
                depth -= 1
                if depth == 0:
                    return

    # -- what a declaration is -------------------------------------------------------------------

    @staticmethod
    def lead(decl):
        """Index of the first token after template headers and specifiers."""
        k = 0
        while k < len(decl) and (decl[k].text == "<template>" or decl[k].text in SPECIFIERS
                                 or decl[k].text == "typedef"):
            k += 1
        return k

    def class_head(self, decl):
        """For `[template<...>] class-key Name [final] [: bases]` before a body: (name, line, is an
        unscoped enum), with no name for an unnamed class or one declared elsewhere (a nested class
        defined outside its class, a specialisation); None when the brace opens no class body."""
        k = self.lead(decl)
        if k >= len(decl) or decl[k].text not in CLASS_KEYS:
            return None
        unscoped = decl[k].text == "enum"
        k += 1
        if unscoped and k < len(decl) and decl[k].text in ("class", "struct"):
            unscoped = False
            k += 1
        if k >= len(decl) or decl[k].text in (":", "final"):
            return ("", decl[0].line, unscoped)
        name = decl[k]
        rest = [t.text for t in decl[k + 1:]]
        if not is_ident(name.text) or (rest and rest[0] in ("::", "<")):
            return ("", name.line, unscoped)
        return (name.text, name.line, unscoped)

    def class_defined(self, head, body, namespace):
        name, line, unscoped = head
        if name:
            self.declared.append(Declared(name, "enum" if unscoped else "type", line, namespace))
        if unscoped:
            # An unscoped enum's values are names of the enclosing namespace too.
            expect = True
            depth = 0
            for token in body:
                if token.text in "([{":
                    depth += 1
                elif token.text in ")]}":
                    depth -= 1
                elif depth == 0 and token.text == ",":
                    expect = True
                elif depth == 0 and expect and is_name(token.text):
                    self.declared.append(Declared(token.text, "enumerator", token.line, namespace))
                    expect = False
                elif depth == 0:
                    expect = False

    def in_initialiser_list(self, decl):
        """A '{' after `Name(...) : member` opens that member's initialiser, not the body (which
        follows a ')' or an initialiser's '}')."""
        paren = self.declarator_paren(decl)
        if paren is None or not decl or decl[-1].text in (")", "<init>"):
            return False
        depth = 0
        for k in range(paren, len(decl)):
            text = decl[k].text
            if text in "([":
                depth += 1
            elif text in ")]":
                depth -= 1
            elif depth == 0 and text == ":":
                return True
        return False

    def function_head(self, decl):
        """A declaration whose first top-level '(' follows its name: a function's head."""
        return self.declarator_paren(decl) is not None

    @staticmethod
    def declarator_paren(decl):
        """Index of the first '(' outside template arguments, or None."""
        angles = 0
        depth = 0
        for k, token in enumerate(decl):
            text = token.text
            if text in "([":
                if depth == 0 and angles == 0 and text == "(":
                    return k
                depth += 1
            elif text in ")]":
                depth -= 1
            elif depth == 0 and text == "<":
                angles += 1
            elif depth == 0 and text == ">" and angles > 0:
                angles -= 1
            elif depth == 0 and angles == 0 and text in ("=", "<init>", "<body>"):
                return None
        return None

    def function_name(self, decl):
        """The unqualified name before the declarator's '(' (with a type before it), or None."""
        k = self.declarator_paren(decl)
        if k is None or k == 0:
            return None
        name = decl[k - 1]
        if not (is_name(name.text) or name.text.startswith("operator")):
            return None
        if k >= 2 and decl[k - 2].text == "::":
            return None  # a member or a namespace's function defined here: not file-local
        before = [t.text for t in decl[:k - 1] if t.text not in SPECIFIERS and t.text != "<template>"]
        if not before:
            return None  # NAME(...): a macro, or a constructor outside its class
        if before[-1] == "~":
            return None
        return name

    def function_defined(self, decl, namespace):
        name = self.function_name(decl)
        if name is not None:
            kind = "function template" if decl[0].text == "<template>" else "function"
            self.declared.append(Declared(name.text, kind, name.line, namespace))

    def declaration(self, decl, namespace, internal):
        """A declaration ended by ';' (a class body or initialiser may stand inside it)."""
        if not decl:
            return
        words = [t.text for t in decl]
        if words[:2] == ["using", "namespace"]:
            spelled = "".join(words[2:])
            self.using_namespaces.append(Declared(spelled, "using namespace", decl[0].line, namespace))
            return
        self.content.setdefault(namespace, decl[0].line)
        k = self.lead(decl)
        if not internal and "static" not in words[:k]:
            return
        if words[0] == "namespace" and len(words) > 3 and words[2] == "=":
            self.declared.append(Declared(words[1], "namespace alias", decl[1].line, namespace,
                                          "".join(words[3:])))
            return
        template = words[0] == "<template>"
        if k >= len(decl):
            return
        first = words[k]
        if first == "using":
            if "=" in words:
                eq = words.index("=")
                name = decl[eq - 1]
                self.declared.append(Declared(name.text, "alias template" if template else "alias",
                                              name.line, namespace, "".join(words[eq + 1:])))
            elif len(words) > k + 1:
                # using some::name; brings that name into this scope.
                name = decl[-1]
                if is_ident(name.text):
                    self.declared.append(Declared(name.text, "using-declaration", name.line, namespace,
                                                  "".join(w for w in words[k + 1:] if w != "typename")))
            return
        if first in ("static_assert", "friend", "<init>"):
            return
        if "typedef" in words[:k]:
            name = self.typedef_name(decl[k:])
            if name is not None:
                self.declared.append(Declared(name.text, "alias", name.line, namespace,
                                              "typedef:" + "".join(t.text for t in decl if t is not name)))
            return
        if first in CLASS_KEYS and "<body>" not in words:
            # A forward declaration (`struct Row;`, `enum class Mode : int;`) names nothing new;
            # `struct sigaction previous[4];` is a variable of that type.
            after = k + 1
            if after < len(decl) and words[after] in ("class", "struct"):
                after += 1
            while after + 2 < len(decl) and words[after + 1] == "::":
                after += 2
            after += 1
            if after < len(decl) and words[after] not in (":", "<"):
                self.variables(decl[after:], namespace, template, words[:k])
            return
        if first in CLASS_KEYS:
            rest = decl[words.index("<body>") + 1:]
            self.variables(rest, namespace, template, words[:k])
            return
        if is_ident(first) and first not in KEYWORDS and k + 1 < len(decl) and words[k + 1] == "(" \
                and k == 0:
            # MACRO(...); at namespace scope (or MACRO(...) followed by a declaration).
            depth = 0
            for end in range(k + 1, len(decl)):
                depth += {"(": 1, ")": -1}.get(words[end], 0)
                if depth == 0:
                    break
            if end + 1 < len(decl):
                self.declaration(decl[end + 1:], namespace, internal)
            return
        paren = self.declarator_paren(decl)
        if paren is not None:
            if paren + 1 < len(decl) and words[paren + 1] in ("*", "&") and paren > 0 \
                    and words[paren - 1] not in ("::",):
                # A pointer to a function: Type (*name)(...)
                for token in decl[paren + 1:]:
                    if is_name(token.text):
                        self.declared.append(Declared(token.text, "variable", token.line, namespace))
                        break
                return
            name = self.function_name(decl)
            if name is not None:
                kind = "function template" if template else "function"
                self.declared.append(Declared(name.text, kind, name.line, namespace))
            return
        self.variables(decl[k:], namespace, template, words[:k])

    def variables(self, decl, namespace, template, specifiers):
        """Declarators of a variable declaration: `Type a = 1, b{2}`, or those after a class body."""
        constant = "const" in specifiers or "constexpr" in specifiers or any(
            t.text == "const" for t in decl[:3])
        kind = ("variable template" if template else "constant" if constant else "variable")
        angles = depth = 0
        candidate = None
        looking = True
        for token in decl:
            text = token.text
            if text in "([{":
                if looking and depth == 0 and angles == 0 and candidate is not None:
                    self.declared.append(Declared(candidate.text, kind, candidate.line, namespace))
                    looking = False
                depth += 1
                continue
            if text in ")]}":
                depth -= 1
                continue
            if depth:
                continue
            if looking:
                if text == "<":
                    angles += 1
                elif text == ">" and angles:
                    angles -= 1
                elif angles:
                    continue
                elif text in ("=", "<init>", ",", ":"):
                    if candidate is not None:
                        self.declared.append(Declared(candidate.text, kind, candidate.line, namespace))
                    candidate = None
                    looking = text == ","
                elif is_name(text):
                    candidate = token
                elif text not in ("*", "&", "::", "<body>", "<template>"):
                    candidate = None if text not in ("const", "constexpr", "volatile") else candidate
            elif text == "<":
                return  # an initialiser with template arguments: its commas are not ours
            elif text == ",":
                looking = True
                candidate = None
        if looking and candidate is not None:
            self.declared.append(Declared(candidate.text, kind, candidate.line, namespace))

    @staticmethod
    def typedef_name(decl):
        words = [t.text for t in decl]
        if "(" in words:
            k = words.index("(")
            if k + 2 < len(words) and words[k + 1] == "*" and is_name(words[k + 2]):
                return decl[k + 2]
            return None
        names = [t for t in decl if is_name(t.text)]
        return names[-1] if names else None


# -- batches ---------------------------------------------------------------------------------------


# The standard literal suffixes and the namespaces that bring them in. A leaked directive of only
# literals cannot change what compiling code means (no other name has those suffixes); it can only
# hide that a later file uses them without bringing them in, and so compiles only in its batch.
CHRONO_SUFFIXES = {("NUM", s) for s in ("h", "min", "s", "ms", "us", "ns", "d", "y")}
STRING_SUFFIXES = {("STR", "s")}
STRING_VIEW_SUFFIXES = {("STR", "sv")}
COMPLEX_SUFFIXES = {("NUM", s) for s in ("i", "il", "if")}
ALL_SUFFIXES = CHRONO_SUFFIXES | STRING_SUFFIXES | STRING_VIEW_SUFFIXES | COMPLEX_SUFFIXES
LITERAL_NAMESPACES = {
    "std::literals": ALL_SUFFIXES,
    "std::chrono_literals": CHRONO_SUFFIXES,
    "std::literals::chrono_literals": CHRONO_SUFFIXES,
    "std::string_literals": STRING_SUFFIXES,
    "std::literals::string_literals": STRING_SUFFIXES,
    "std::string_view_literals": STRING_VIEW_SUFFIXES,
    "std::literals::string_view_literals": STRING_VIEW_SUFFIXES,
    "std::complex_literals": COMPLEX_SUFFIXES,
    "std::literals::complex_literals": COMPLEX_SUFFIXES,
}
# Namespaces that hold literals among much else (a directive of these is judged like any other).
LITERALS_INSIDE = {"std": ALL_SUFFIXES, "std::chrono": CHRONO_SUFFIXES}


def suffixes_of(spelled):
    spelled = spelled.lstrip(":")
    return LITERAL_NAMESPACES.get(spelled) or LITERALS_INSIDE.get(spelled) or set()


class Scanned:
    """What one file declares, leaves defined and uses, as far as its batch is concerned."""

    def __init__(self, text, relative):
        self.relative = relative
        lexer = Lexer(text)
        scanner = Scanner(lexer.tokens)
        self.macros = lexer.macros
        self.using_namespaces = scanner.using_namespaces
        self.content = scanner.content
        self.problems = scanner.problems
        # One entry per name: overloads and a declaration before its definition are one name.
        self.declared = {}
        for item in scanner.declared:
            self.declared.setdefault(item.name, item)
        # The standard literals the file uses (first line of each), and those its own directives
        # bring in anywhere, function bodies included (and, once read_batches has looked, those its
        # project headers bring in: a file that has them from a header compiles alone).
        self.includes = INCLUDE.findall(text)
        self.literals = {}
        self.own_literals = set()
        tokens = lexer.tokens
        for k, token in enumerate(tokens):
            if token.suffix and (token.text, token.suffix) in ALL_SUFFIXES:
                self.literals.setdefault((token.text, token.suffix), token.line)
            if token.text == "using" and k + 1 < len(tokens) and tokens[k + 1].text == "namespace":
                end = k + 2
                while end < len(tokens) and tokens[end].text != ";":
                    end += 1
                self.own_literals |= suffixes_of("".join(t.text for t in tokens[k + 2:end]))

    def reached_by(self, using):
        """What a directive leaked from an earlier file changes here: None when nothing, else a
        short reason."""
        literals = LITERAL_NAMESPACES.get(using.name.lstrip(":"))
        if literals is not None:
            missing = sorted((line, suffix) for (kind, suffix), line in self.literals.items()
                             if (kind, suffix) in literals and (kind, suffix) not in self.own_literals)
            if not missing:
                return None
            line, suffix = missing[0]
            return (f"{self.relative} (its '{suffix}' literal on line {line} compiles only after it; "
                    f"that file must bring the literals in itself)")
        # A file that has the same directive itself, in the same namespace or one around it, gets
        # nothing new from the leak.
        for own in self.using_namespaces:
            if own.name == using.name and using.namespace[:len(own.namespace)] == own.namespace:
                return None
        # The directive changes lookups from its own namespace and those inside it, and brings
        # nothing to code inside the namespace it names (which sees those names already).
        spelled = tuple(using.name.lstrip(":").split("::"))
        named = [using.namespace[:k] + spelled for k in range(len(using.namespace) + 1)]
        for place, line in sorted(self.content.items(), key=lambda item: item[1]):
            if place[:len(using.namespace)] != using.namespace:
                continue
            if any(place[:len(n)] == n for n in named):
                continue
            return self.relative
        return None


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def harmless(first, second):
    # Two files giving one entity the same name, such as `using json = nlohmann::json;` in one and
    # `using nlohmann::json;` in the other, or `namespace fs = std::filesystem;` in both: C++ allows
    # the repeat, and it cannot change what any name or call means. Two aliases are taken for one
    # entity when they are spelled alike, or when they stand in the same namespace: there a second
    # alias of another entity is refused by the compiler, and the check runs on what compiled.
    # Anything else of one name in two files is reported, functions above all: a second overload
    # compiles and silently takes calls meant for the first.
    def entity(item):
        if item.kind in ("alias", "using-declaration"):
            return "type", item.text.lstrip(":")
        if item.kind == "namespace alias":
            return "namespace", item.text.lstrip(":")
        return None
    mine, theirs = entity(first), entity(second)
    if mine is None or theirs is None or mine[0] != theirs[0]:
        return False
    return mine == theirs or first.namespace == second.namespace


def header_literals(path, source, headers, reading=()):
    """The literal suffixes that a project header (or those it includes) brings in with a directive.
    Includes are looked for beside the including file, then in src/, tests/ and the top folder."""
    path = path.resolve()
    if path in headers:
        return headers[path]
    if path in reading:
        return set()
    text = path.read_text(errors="replace")
    found = Scanned(text, str(path)).own_literals
    for include in INCLUDE.findall(text):
        header = resolve(include, path.parent, source)
        if header is not None:
            found = found | header_literals(header, source, headers, reading + (path,))
    headers[path] = found
    return found


def resolve(include, folder, source):
    for base in (folder, source / "src", source / "tests", source):
        if (base / include).is_file():
            return base / include
    return None


def read_batches(batches, source, cache, notes, headers):
    """The scanned files of one target's batches, in the order they compile, each with its batch."""
    files = []
    for batch in batches:
        for include in INCLUDE.findall(batch.read_text()):
            path = source / include
            if not path.is_file():
                notes.append(f"{batch}: {include} is not there (the batch is older than the tree)")
                continue
            if include not in cache:
                scanned = Scanned(path.read_text(errors="replace"), include)
                for header in scanned.includes:
                    found = resolve(header, path.parent, source)
                    if found is not None:
                        scanned.own_literals |= header_literals(found, source, headers)
                cache[include] = scanned
                for problem in scanned.problems:
                    notes.append(f"{include}: {problem}; names after it may be missed")
            files.append((batch.stem, cache[include]))
    return files


def check_target(target, batches, source, cache, seen, headers):
    """Faults and notes of one target. Batches are cut by position in the target's list of files,
    so adding or removing one file moves every later file into another batch: what two files of
    different batches do to each other today, they do tomorrow after a change to a third. Every
    rule therefore holds over the whole target, and a fault says whether the two files meet today.
    `seen` keeps a pair already reported for another target that compiles both files."""
    faults, notes = [], []
    files = read_batches(batches, source, cache, notes, headers)

    def meeting(mine, theirs):
        if mine == theirs:
            return f"both in {mine} today"
        return f"{mine} and {theirs} today; a file added or removed before them can bring them into one"

    # File-local names: by name alone, whatever the namespaces around them. That is the rule a
    # reader can keep, and sibling namespaces (where lookup would keep the two apart) are too rare
    # to be worth a subtler one.
    by_name = {}
    for batch, file in files:
        for name, item in file.declared.items():
            by_name.setdefault(name, []).append((batch, file, item))
    for name, holders in by_name.items():
        for index, (batch, file, mine) in enumerate(holders):
            for other_batch, other, theirs in holders[index + 1:]:
                key = ("name", name, file.relative, other.relative)
                if file is other or key in seen or harmless(mine, theirs):
                    continue
                seen.add(key)
                faults.append(
                    f"{target}: '{name}' is file-local in two files of the target "
                    f"({meeting(batch, other_batch)}):\n"
                    f"    {file.relative}:{mine.line}: {mine.kind}{where(mine)}\n"
                    f"    {other.relative}:{theirs.line}: {theirs.kind}{where(theirs)}\n"
                    f"  give one a name of its own, or move a shared helper into a header of the area")

    # A directive or a macro reaches only the files after it in its batch, but which files those
    # are moves with every file added or removed before it. So a directive is judged against every
    # other file of the target (the order of the list can change too), and a macro left defined
    # is a fault wherever the file stands, last in its batch or not.
    for index, (batch, file) in enumerate(files):
        others = [(b, f) for b, f in files if f is not file]
        for using in file.using_namespaces:
            reached = [(b, r) for b, r in ((b, f.reached_by(using)) for b, f in others) if r]
            key = ("using", file.relative, using.line, tuple(r for _, r in reached))
            if not reached or key in seen:
                continue
            seen.add(key)
            after = {f.relative for b, f in files[index + 1:] if b == batch}
            today = [r for b, r in reached if r.split(" ")[0] in after]
            faults.append(
                f"{target}: {file.relative}:{using.line}: 'using namespace {using.name}'{where(using)} "
                f"reaches the files after it in its batch, and would change "
                f"{', '.join(r for _, r in reached)}\n"
                f"    of these, after it in {batch} today: {', '.join(today) or 'none'}\n"
                f"  move it into the functions that need it, or open the namespace instead")
        for macro, line in file.macros.items():
            key = ("macro", file.relative, macro)
            if key in seen:
                continue
            seen.add(key)
            after = [f.relative for b, f in files[index + 1:] if b == batch]
            faults.append(
                f"{target}: {file.relative}:{line}: the macro '{macro}' stays defined into the files "
                f"after it in its batch (in {batch} today: {', '.join(after) or 'none yet'})\n"
                f"  #undef it at the end of the file")
    return faults, notes


def where(item):
    return f" in namespace {'::'.join(item.namespace)}" if item.namespace else " at file scope"


def source_of(build):
    cache = build / "CMakeCache.txt"
    if cache.is_file():
        for line in cache.read_text(errors="replace").splitlines():
            if line.startswith("CMAKE_HOME_DIRECTORY:INTERNAL="):
                return Path(line.split("=", 1)[1])
    return build.parent


def batches_of(build):
    """The batch files of the build folder; with a Ninja file, only those it still compiles (a
    target that lost files leaves an old batch behind)."""
    found = sorted((build / "batches").glob("*/batch_*.cpp"),
                   key=lambda p: (p.parent.name, int(p.stem.split("_")[1])))
    ninja = build / "build.ninja"
    if ninja.is_file():
        text = ninja.read_text(errors="replace")
        found = [p for p in found if f"batches/{p.parent.name}/{p.name}" in text]
    return found


def check(build, source=None):
    """All faults and notes of a build folder's batches, target by target."""
    build = Path(build)
    source = Path(source) if source else source_of(build)
    faults, notes, cache, seen, headers = [], [], {}, set(), {}
    batches = batches_of(build)
    targets = {}
    for batch in batches:
        targets.setdefault(batch.parent.name, []).append(batch)
    for target, its_batches in targets.items():
        more_faults, more_notes = check_target(target, its_batches, source, cache, seen, headers)
        faults += more_faults
        notes += more_notes
    return faults, notes, len(batches), len(cache)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--source")
    args = parser.parse_args()
    if not Path(args.build).is_dir():
        print(f"check_batches: no build folder {args.build}", file=sys.stderr)
        return 2
    faults, notes, batches, files = check(args.build, args.source)
    for note in notes:
        print(f"note: {note}", file=sys.stderr)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_batches: {len(faults)} fault(s) in {batches} batches of {files} files")
        return 1
    print(f"check_batches: the files of {batches} batches share no file-local name within their "
          f"targets, and leak no directive or macro")
    return 0


if __name__ == "__main__":
    sys.exit(main())
