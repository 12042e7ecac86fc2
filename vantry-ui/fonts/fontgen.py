#!/usr/bin/python3
"""Build steps of the embedded fonts, run by CMake with Debian's /usr/bin/python3.

  fontgen.py text  --charset text-charset.txt --face inter|mono|symbols --font SRC --out OUT
      Cuts a text face to the character set (characters the face lacks are left out).
  fontgen.py icons --names icons.txt --aliases icon-aliases.txt --info info.json
                   --font lucide.ttf --out OUT.ttf --header icon_names.hpp
      Resolves every icon name to the package's code point, cuts the icon font to those
      icons and writes the C++ name table. Fails, naming the icon, when a name is unknown.
  fontgen.py embed --out fonts_data.cpp FUNCTION=FILE...
      Writes a C++ source holding each file as a byte array behind an accessor.
"""
import argparse
import json
import logging
import os
import sys

# Lucide's post table carries a few stray bytes; fontTools reads it fine but says so.
logging.getLogger("fontTools.ttLib.tables._p_o_s_t").setLevel(logging.ERROR)


def fail(message):
    print(f"fontgen: {message}", file=sys.stderr)
    sys.exit(1)


def data_lines(path):
    """Lines of a committed list, without comments and blank lines, with their numbers."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if line:
                yield number, line


def write_text(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def subset(font, out, codepoints, keep_glyph_names, drop_tables=()):
    # Imported here so that a missing fontTools is reported as such, not as a traceback.
    try:
        from fontTools import subset as ftsubset
        from fontTools.ttLib import TTFont
    except ImportError:
        fail("fontTools is missing: run scripts/install-deps (Debian package fonttools)")
    options = ftsubset.Options()
    options.glyph_names = keep_glyph_names
    options.recalc_timestamp = False  # same input, same bytes
    options.drop_tables += list(drop_tables)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tt = TTFont(font, lazy=False, recalcTimestamp=False)
    subsetter = ftsubset.Subsetter(options)
    subsetter.populate(unicodes=sorted(codepoints))
    subsetter.subset(tt)
    tmp = out + ".tmp"
    tt.save(tmp)
    os.replace(tmp, out)


def cmd_text(args):
    wanted = set()
    for number, line in data_lines(args.charset):
        fields = line.split()
        if len(fields) > 2 or (len(fields) == 2 and fields[1] not in ("inter", "mono", "symbols")):
            fail(f"{args.charset}:{number}: expected 'HEX[-HEX] [inter|mono|symbols]'")
        if len(fields) == 2 and fields[1] != args.face:
            continue
        first, _, last = fields[0].partition("-")
        try:
            lo, hi = int(first, 16), int(last or first, 16)
        except ValueError:
            fail(f"{args.charset}:{number}: not a hexadecimal code point: {fields[0]}")
        if hi < lo:
            fail(f"{args.charset}:{number}: range ends before it starts: {fields[0]}")
        wanted.update(range(lo, hi + 1))
    subset(args.font, args.out, wanted, keep_glyph_names=False)


def resolve_icons(names_path, aliases_path, info_path):
    names = []
    seen = set()
    for number, line in data_lines(names_path):
        if line in seen:
            fail(f"{names_path}:{number}: icon '{line}' is listed twice")
        seen.add(line)
        names.append(line)

    aliases = {}
    for number, line in data_lines(aliases_path):
        fields = line.split()
        if len(fields) != 2:
            fail(f"{aliases_path}:{number}: expected 'kit-name package-name'")
        if fields[0] not in seen:
            fail(f"{aliases_path}:{number}: icon '{fields[0]}' is not in {names_path}")
        aliases[fields[0]] = fields[1]

    try:
        with open(info_path, encoding="utf-8") as f:
            info = json.load(f)
    except (OSError, ValueError) as e:
        fail(f"cannot read {info_path} ({e}): run scripts/install-deps")

    table = []
    missing = []
    for name in names:
        package_name = aliases.get(name, name)
        entry = info.get(package_name)
        code = entry.get("encodedCode", "") if isinstance(entry, dict) else ""
        try:
            codepoint = int(code.lstrip("\\"), 16)
        except ValueError:
            codepoint = None
        if codepoint is None:
            shown = name if package_name == name else f"{name} (as {package_name})"
            missing.append(shown)
            continue
        table.append((name, codepoint))
    if missing:
        fail("icons not in lucide-static's font/info.json: " + ", ".join(missing) +
             f"; map each to its current Lucide name in {os.path.basename(aliases_path)}")

    by_codepoint = {}
    for name, codepoint in table:
        if codepoint in by_codepoint:
            fail(f"icons '{by_codepoint[codepoint]}' and '{name}' share code point U+{codepoint:04X}")
        by_codepoint[codepoint] = name
    return table


def icon_header(table):
    rows = "\n".join(f'    {{"{name}", 0x{cp:04X}}},' for name, cp in sorted(table, key=lambda e: e[1]))
    return f"""// Generated by vantry-ui/fonts/fontgen.py from icons.txt, icon-aliases.txt and
// lucide-static's font/info.json. Do not edit.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantry {{

struct IconEntry {{
  std::string_view name;  // glyph name, as the kit's code names the icon
  char32_t codepoint;     // in the Private Use Area of the embedded "lucide" font
}};

inline constexpr std::size_t kIconCount = {len(table)};

// Every icon of the embedded font, in code-point order.
inline constexpr IconEntry kIconTable[kIconCount] = {{
{rows}
}};

// The code point of an icon given by name at run time; nullopt for a name not in the font.
constexpr std::optional<char32_t> find_icon_codepoint(std::string_view name) {{
  for (const IconEntry& entry : kIconTable) {{
    if (entry.name == name) return entry.codepoint;
  }}
  return std::nullopt;
}}

namespace detail {{
// Never defined: reaching it in a constant expression stops the compiler with its name.
void icon_name_not_in_the_icon_font();
}}  // namespace detail

// The code point of an icon named in code; a name the font does not hold does not compile.
consteval char32_t icon_codepoint(std::string_view name) {{
  for (const IconEntry& entry : kIconTable) {{
    if (entry.name == name) return entry.codepoint;
  }}
  detail::icon_name_not_in_the_icon_font();
  return 0;
}}

// The UTF-8 text of one icon character (three bytes for the Private Use Area) and a NUL.
struct IconText {{
  char bytes[5]{{}};
  std::size_t size = 0;
  constexpr const char* c_str() const {{ return bytes; }}
  constexpr std::string_view view() const {{ return {{bytes, size}}; }}
  constexpr operator std::string_view() const {{ return view(); }}
}};

// UTF-8 of any scalar value below U+110000 (surrogates are not checked: the table has none).
constexpr IconText utf8_of(char32_t cp) {{
  IconText t;
  if (cp < 0x80) {{
    t.bytes[0] = static_cast<char>(cp);
    t.size = 1;
  }} else if (cp < 0x800) {{
    t.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    t.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    t.size = 2;
  }} else if (cp < 0x10000) {{
    t.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    t.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    t.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    t.size = 3;
  }} else {{
    t.bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
    t.bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    t.bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    t.bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
    t.size = 4;
  }}
  return t;
}}

// The text of an icon named in code, e.g. icon_text("search").c_str().
consteval IconText icon_text(std::string_view name) {{ return utf8_of(icon_codepoint(name)); }}

}}  // namespace vantry
"""


def cmd_icons(args):
    table = resolve_icons(args.names, args.aliases, args.info)
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        fail("fontTools is missing: run scripts/install-deps (Debian package fonttools)")
    cmap = TTFont(args.font).getBestCmap()
    absent = [f"{name} (U+{cp:04X})" for name, cp in table if cp not in cmap]
    if absent:
        fail(f"{args.font} has no glyph for: " + ", ".join(absent))
    # The icon font's GSUB (ligatures from icon names) is malformed for fontTools, and the
    # kit puts icons into text by code point only.
    subset(args.font, args.out, {cp for _, cp in table}, keep_glyph_names=True, drop_tables=["GSUB"])
    write_text(args.header, icon_header(table))


def cmd_embed(args):
    parts = [
        "// Generated by vantry-ui/fonts/fontgen.py from the font subsets of the build. Do not edit.\n",
        "#include \"vantry/fonts.hpp\"\n\nnamespace vantry::fonts {\nnamespace {\n",
    ]
    accessors = []
    for index, item in enumerate(args.files):
        function, sep, path = item.partition("=")
        if not sep or not function.isidentifier():
            fail(f"expected FUNCTION=FILE, got '{item}'")
        with open(path, "rb") as f:
            data = f.read()
        if not data:
            fail(f"{path} is empty")
        # A string literal per 40 bytes: far quicker to compile than a list of integers.
        lines = []
        for start in range(0, len(data), 40):
            chunk = data[start:start + 40]
            lines.append('    "' + "".join(f"\\x{b:02x}" for b in chunk) + '"')
        parts.append(f"// {os.path.basename(path)}, {len(data)} bytes\n")
        parts.append(f"alignas(16) const unsigned char kFont{index}[{len(data) + 1}] =\n")
        parts.append("\n".join(lines) + ";\n")
        accessors.append(f"std::span<const unsigned char> {function}() {{ return {{kFont{index}, {len(data)}}}; }}\n")
    parts.append("}  // namespace\n\n")
    parts.extend(accessors)
    parts.append("\n}  // namespace vantry::fonts\n")
    write_text(args.out, "".join(parts))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("text")
    p.add_argument("--charset", required=True)
    p.add_argument("--face", required=True, choices=["inter", "mono", "symbols"])
    p.add_argument("--font", required=True)
    p.add_argument("--out", required=True)
    p.set_defaults(run=cmd_text)

    p = sub.add_parser("icons")
    p.add_argument("--names", required=True)
    p.add_argument("--aliases", required=True)
    p.add_argument("--info", required=True)
    p.add_argument("--font", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--header", required=True)
    p.set_defaults(run=cmd_icons)

    p = sub.add_parser("embed")
    p.add_argument("--out", required=True)
    p.add_argument("files", nargs="+")
    p.set_defaults(run=cmd_embed)

    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
