#include "numbers/decimal_mark.h"

#include <QLocale>
#include <QString>

namespace wirolit {

std::string DecimalMarkOf(const QLocale& locale) {
    const QString separator = locale.decimalPoint();
    if (separator.isEmpty()) return ".";
    // One character, which may take two UTF-16 units.
    const qsizetype units = separator.front().isHighSurrogate() && separator.size() > 1 ? 2 : 1;
    return separator.left(units).toStdString();
}

std::string ReadDecimalMark() {
    return DecimalMarkOf(QLocale::system());
}

}  // namespace wirolit
