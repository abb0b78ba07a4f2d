#include "app/argumentbytes.h"

#include "base/printable.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00;
constexpr char16_t FirstEscapedByte = EscapeBase + 0x80;
constexpr char16_t LastEscapedByte = EscapeBase + 0xFF;
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

bool isEscapedByte(QChar unit)
{
    return unit.unicode() >= FirstEscapedByte && unit.unicode() <= LastEscapedByte;
}

} // namespace

QString argumentFromBytes(std::string_view bytes)
{
    QString argument;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = dio::utf8CharacterLength(bytes.substr(at));
        if (length == 0) {
            argument += QChar(char16_t(EscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        } else {
            argument += QString::fromUtf8(bytes.data() + at, qsizetype(length));
            at += length;
        }
    }
    return argument;
}

std::string argumentBytes(const QString &argument)
{
    std::string bytes;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar unit = argument[i];
        if (unit.isHighSurrogate() && i + 1 < argument.size() && argument[i + 1].isLowSurrogate()) {
            bytes += QStringView(argument).mid(i, 2).toUtf8().toStdString();
            ++i;
        } else if (isEscapedByte(unit)) {
            bytes += char(unit.unicode() - EscapeBase);
        } else if (unit.isSurrogate()) {
            bytes += ReplacementCharacter;
        } else {
            bytes += QStringView(&unit, 1).toUtf8().toStdString();
        }
    }
    return bytes;
}
