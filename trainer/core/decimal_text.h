#pragma once
// Figures the program shows or prints, written with the decimal mark of the interface language as
// the texts beside them are ("10,7" in German). Number text that is read back (files, settings,
// sound names, the live feed, zoom keys) keeps the C locale's point and does not come here.
#include <QString>

#include <cstdint>

namespace kavro {

// One floating-point number by a printf `format` whose only conversion it is and whose own text
// holds no point.
QString decimalText(const char* format, double v);

// One number by the string table's text `id` ("%-3.1f mm"): only the number takes the mark, a
// point in the unit's text stays. A translation that holds anything but one floating-point
// conversion is not trusted with the number: the English text serves.
QString decimalResText(uint32_t id, double v);

} // namespace kavro
