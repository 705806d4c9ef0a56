#include "decimal_text.h"

#include "language_module.h"
#include "res_strings.h"

#include <QRegularExpression>

namespace kavro {

QString decimalText(const char* format, double v)
{
    QString text = QString::asprintf(format, v);
    const QChar mark = LanguageModule::instance().decimalMark();
    if (mark != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), mark);
    return text;
}

QString decimalResText(uint32_t id, double v)
{
    // Exactly one floating-point conversion, so that a faulty translation cannot make printf read
    // what was never passed.
    static const QRegularExpression oneFloat(
        QStringLiteral("^((?:[^%]|%%)*)(%[-+ #0]*[0-9]*(?:\\.[0-9]+)?f)((?:[^%]|%%)*)$"));
    QRegularExpressionMatch m = oneFloat.match(LoadResString(id));
    if (!m.hasMatch())
        m = oneFloat.match(englishResString(id));
    const auto literal = [](QString text) { return text.replace(QStringLiteral("%%"), QStringLiteral("%")); };
    return literal(m.captured(1)) + decimalText(m.captured(2).toLatin1().constData(), v) + literal(m.captured(3));
}

} // namespace kavro
