#pragma once

// Bytes that need not be text, such as a path from the command line (Linux takes any bytes but
// NUL in a file name), shown in a one-line message: printable(bytes) keeps printable ASCII and
// well-formed UTF-8 as they are, writes a backslash as \\ and every other byte as \xNN, so
// that a name with a newline, a terminal's control sequence or bytes that are not UTF-8 reads
// back as the bytes it is, on one line.
//
//   the bytes of                   are shown as
//   lines.vcd                      lines.vcd
//   carte 0xC3 0xA9 (UTF-8 "é")    carteé
//   t 0xFF .csv                    t\xff.csv
//   a newline b backslash c        a\x0ab\\c

#include <cstddef>
#include <string>
#include <string_view>

namespace dio {

// The length of the well-formed UTF-8 character that `bytes` starts with, 1 to 4; 0 when it
// starts with none (or is empty). Well-formed as RFC 3629 says: no overlong form, no surrogate
// (U+D800 to U+DFFF), nothing past U+10FFFF.
std::size_t utf8CharacterLength(std::string_view bytes);

// `bytes` on one line, every character shown and nothing lost; the control characters (C0,
// DEL and C1) are escaped too.
std::string printable(std::string_view bytes);

// Whether `character`, one well-formed UTF-8 character, is a control character: C0 (below
// 0x20), DEL (0x7F) or C1 (U+0080 to U+009F, written C2 80 to C2 9F).
bool isControl(std::string_view character);

// Whether `character`, one well-formed UTF-8 character, is one that a reader cannot see where it
// stands: a soft hyphen, a zero-width space or joiner, a direction mark, a line or paragraph
// separator, a bidirectional embedding, override or isolate, a word joiner, a byte-order mark.
bool isInvisible(std::string_view character);

// printable(bytes), with the invisible characters escaped too: for text whose every character
// the reader must see, such as a line of a file that was refused ("\xef\xbb\xbfCN1.PA0").
std::string visiblyPrintable(std::string_view bytes);

} // namespace dio
