#include "app/session/namesfile.h"

#include "app/argumentbytes.h"
#include "base/message.h"
#include "base/printable.h"

std::optional<dio::lines::LineNames> loadNames(const QString &file, const std::string &note)
{
    if (file.isEmpty())
        return dio::lines::LineNames();
    const std::string path = argumentBytes(file);
    std::string error;
    std::optional<dio::lines::LineNames> names = dio::lines::LineNames::load(path, dio::printable(path), error);
    if (!names)
        dio::printError(error + note);
    return names;
}
