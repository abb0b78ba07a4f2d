#pragma once

// The user's names of the lines from a names file, as --names gives one or as the windows
// remember it from an earlier run.

#include "cards/lines/linenames.h"

#include <QString>

#include <optional>
#include <string>

// The names in `file`, or none for no file; nothing, having said why (and `note`), when the file
// cannot be read or is refused.
std::optional<dio::lines::LineNames> loadNames(const QString &file, const std::string &note = {});
