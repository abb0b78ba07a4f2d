#pragma once

// Command-line arguments as QStrings that keep every byte. Linux takes a path as any bytes but
// NUL, which need not be UTF-8; decoded as text, each byte that is not part of well-formed
// UTF-8 would become U+FFFD, and the program would open another file than the one named.
//
// argumentFromBytes() decodes well-formed UTF-8 as such, and turns each other byte B (0x80 to
// 0xFF) into the lone surrogate U+DC00 + B, as Python's "surrogateescape" does: no well-formed
// UTF-8 decodes to a surrogate, so argumentBytes() gives the bytes back exactly. The options
// compare and split the decoded text as any other ("sim", "-", "--trace=FILE").

#include <QString>

#include <string>
#include <string_view>

QString argumentFromBytes(std::string_view bytes);

// The bytes that argumentFromBytes() decoded `argument` from. Other text is written as UTF-8,
// with U+FFFD for a surrogate that neither pairs nor stands for a byte (none comes from the
// command line).
std::string argumentBytes(const QString &argument);
