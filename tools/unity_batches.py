#!/usr/bin/env python3
"""Writes the batch files of a unity build.

Units are taken in the given order and each goes into the first batch that
has room and declares none of its file-level names: two units that both
define, say, an anonymous `d()` or `kPassword` would clash in one batch, and
renaming them all would only make merges harder. A unit's file-level names
are those it declares directly in a namespace (anonymous or not) or at file
scope; a name only it sees (anonymous or static) must also not be used by
another unit of the batch, where it would be shadowed (-Wshadow) or found
instead of another, and a function only it sees must not be called by
another (a variable of the same name neither shadows a function nor finds
it). A unit with a namespace-level `using` goes after the others of its
batch, so the directive reaches no unit that did not expect it.

    unity_batches.py --out DIR --prefix NAME --size N [--tests] UNIT...

A UNIT is `PATH=INCLUDE`: the file to read and the name the batch includes
it by. Batch files are rewritten only when their text changes; the batch
file paths are printed, one a line.
"""
import argparse
import os
import re
import sys

TOKEN = re.compile(r'[A-Za-z_][A-Za-z0-9_]*|::|->|.', re.S)
KEYWORDS = {
    'alignas', 'auto', 'bool', 'char', 'char16_t', 'char32_t', 'char8_t', 'class', 'const', 'consteval',
    'constexpr', 'constinit', 'decltype', 'double', 'enum', 'explicit', 'extern', 'float', 'friend',
    'inline', 'int', 'long', 'mutable', 'noexcept', 'operator', 'requires', 'return', 'short', 'signed',
    'static', 'static_assert', 'struct', 'template', 'thread_local', 'typename', 'union', 'unsigned',
    'using', 'virtual', 'void', 'volatile', 'namespace', 'typedef', 'override', 'final', 'sizeof',
}


# A test names GoogleTest's namespace as `testing::` from inside pv, which
# finds pv::testing instead once an earlier unit of the batch declared it:
# let pv::testing lead on to GoogleTest's names.
TESTS_PREAMBLE = 'namespace testing {}\nnamespace pv::testing {\nusing namespace ::testing;\n}\n'


def strip(text):
    """Drops comments, preprocessor lines and literals, keeping the code's shape."""
    text = re.sub(r'R"([^(\s]*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    text = re.sub(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', ' ', text, flags=re.M)
    return text


def after_parens(tokens, start):
    """The token after the parenthesis group that opens at tokens[start]."""
    depth = 0
    for j in range(start, len(tokens)):
        if tokens[j] == '(':
            depth += 1
        elif tokens[j] == ')':
            depth -= 1
            if depth == 0:
                return tokens[j + 1] if j + 1 < len(tokens) else ''
    return ''


def file_names(text):
    """The names a unit declares at namespace level, those of them only it
    sees (anonymous or static) that are not functions, every identifier it
    uses, those it calls unqualified or qualified (not as a member), whether
    it has a namespace-level using directive or declaration, and the
    functions it declares that every unit may see (two units' functions of
    one name are overloads, not a clash)."""
    tokens = [t for t in TOKEN.findall(strip(text)) if not t.isspace()]
    names = set()
    leaky = False
    internal = set()    # names only this unit sees: anonymous or static
    functions = set()   # ...those of them declared as functions
    others = set()
    overloads = set()   # functions every unit may see: two units' are overloads
    declared = set()    # other names every unit may see
    stack = []          # 'anon' or 'ns' for a namespace (or extern block) brace
    parens = 0
    angles = 0          # template brackets at namespace level
    in_init = False     # after `=` of a namespace-level declaration
    colon = None        # after a namespace-level `:`: 'ctor' (member
                        # initializers) or 'bases' (a class's base list)
    static = False      # in a namespace-level static declaration
    pending = None      # what the next `{` opens
    for i, tok in enumerate(tokens):
        at_ns = all(stack) and parens == 0
        in_anon = 'anon' in stack
        nxt = tokens[i + 1] if i + 1 < len(tokens) else ''
        prev = tokens[i - 1] if i > 0 else ''
        if tok == '{':
            if colon == 'bases' or (colon == 'ctor' and prev in (')', '}')):
                colon = None    # the class's or the constructor's body
                stack.append('')
                continue
            if at_ns and pending == 'ns':
                stack.append('anon' if prev == 'namespace' else 'ns')
            else:
                stack.append('')
            pending = None
            static = False
            continue
        if tok == '}':
            if stack:
                stack.pop()
            continue
        if tok in '([':
            parens += 1
            continue
        if tok in ')]':
            parens = max(0, parens - 1)
            continue
        if at_ns and colon and tok == ';':
            colon = None        # `enum class E : int;`
        if not at_ns or colon:
            continue
        # An initializer is all uses up to its `;`, whatever brackets or
        # shifts (`1 << 32`) it holds.
        if in_init:
            if tok == ';':
                in_init = False
                pending = None
                static = False
            continue
        # Names inside template brackets (arguments, parameters) are uses,
        # not declarations.
        if tok == '<' and prev != 'operator' and not (prev == '<' and tokens[i - 2:i - 1] == ['operator']):
            angles += 1
            continue
        if tok == '>' and angles:
            angles -= 1
            continue
        if angles:
            continue
        if tok == ';':
            in_init = False
            pending = None
            static = False
            continue
        if tok == 'static':
            static = True
        if tok == '=':
            in_init = True
            continue
        # `X::X(...) : member_(...)` and `class X : public Base`: the names
        # after the colon are uses.
        if tok == ':':
            colon = 'ctor' if prev == ')' else 'bases'
            continue
        if tok == 'namespace':
            pending = 'ns'
            if nxt and re.match(r'[A-Za-z_]', nxt) and tokens[i + 2:i + 3] == ['=']:
                names.add(nxt)
            continue
        if tok == 'extern' and nxt == '""':
            pending = 'ns'
            continue
        if tok == 'using' and prev != '<':
            if nxt == 'namespace' or tokens[i + 2:i + 3] != ['=']:
                leaky = True
            else:
                names.add(nxt)
            continue
        if not re.match(r'[A-Za-z_]', tok) or tok in KEYWORDS or prev in ('::', '.', '->', '~', 'namespace'):
            continue
        name = None
        if prev in ('struct', 'class', 'union', 'enum') and nxt not in ('::',):
            name = tok
        elif tok.startswith('MATCHER') and nxt == '(':
            name = tokens[i + 2]
        elif tok.isupper() and nxt == '(':
            continue   # a macro such as TEST(...)
        elif nxt in ('(', '=', ';', '{', '[', ','):
            name = tok
        if name:
            names.add(name)
            # `T name(...)` is a function unless a `;` or `,` follows its
            # parentheses: then it is a variable built from arguments.
            called = nxt == '(' and after_parens(tokens, i + 1) not in (';', ',')
            if in_anon or static:
                internal.add(name)
                if called or tok.startswith('MATCHER'):
                    functions.add(name)
                else:
                    others.add(name)
            elif called and prev not in ('struct', 'class', 'union', 'enum'):
                overloads.add(name)
            else:
                declared.add(name)
    identifiers = {t for t in tokens if re.match(r'[A-Za-z_]', t)}
    calls = {t for i, t in enumerate(tokens[:-1])
             if tokens[i + 1] == '(' and re.match(r'[A-Za-z_]', t) and (i == 0 or tokens[i - 1] not in ('.', '->'))}
    functions -= others
    overloads -= declared
    return names, internal - functions, functions, identifiers, calls, leaky, overloads


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    parser.add_argument('--prefix', required=True)
    parser.add_argument('--size', type=int, required=True)
    parser.add_argument('--tests', action='store_true')
    parser.add_argument('units', nargs='*')
    args = parser.parse_args()
    # A name only one unit sees must not be used by another unit of its
    # batch, where it would be shadowed (-Wshadow) or found instead of
    # another; a function of that kind only must not be called by another
    # (a local variable of its name neither shadows it nor finds it).
    batches = []
    for unit in args.units:
        path, include = unit.split('=', 1)
        with open(path, encoding='utf-8') as f:
            names, internal, functions, identifiers, calls, leaky, overloads = file_names(f.read())
        for batch in batches:
            if len(batch['units']) < args.size and not ((names - overloads) & batch['names']) \
                    and not (names & batch['declared']) \
                    and not (internal & batch['identifiers']) and not (identifiers & batch['internal']) \
                    and not (functions & batch['calls']) and not (calls & batch['functions']):
                break
        else:
            batch = {'units': [], 'names': set(), 'declared': set(), 'internal': set(), 'functions': set(),
                     'identifiers': set(), 'calls': set()}
            batches.append(batch)
        batch['units'].append((leaky, include))
        batch['names'] |= names
        batch['declared'] |= names - overloads
        batch['internal'] |= internal
        batch['functions'] |= functions
        batch['identifiers'] |= identifiers
        batch['calls'] |= calls
    os.makedirs(args.out, exist_ok=True)
    for index, batch in enumerate(batches):
        units = batch['units']
        ordered = [i for leaky, i in units if not leaky] + [i for leaky, i in units if leaky]
        text = '// One batch of a unity build (tools/unity_batches.py).\n' + \
            (TESTS_PREAMBLE if args.tests else '') + ''.join('#include "%s"\n' % i for i in ordered)
        file = os.path.join(args.out, '%s_%d.cpp' % (args.prefix, index))
        old = None
        if os.path.exists(file):
            with open(file, encoding='utf-8') as f:
                old = f.read()
        if old != text:
            with open(file, 'w', encoding='utf-8') as f:
                f.write(text)
        print(file)
    # Batches of an earlier configure that are no longer made.
    index = len(batches)
    while os.path.exists(os.path.join(args.out, '%s_%d.cpp' % (args.prefix, index))):
        os.remove(os.path.join(args.out, '%s_%d.cpp' % (args.prefix, index)))
        index += 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
