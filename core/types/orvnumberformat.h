#ifndef ORVNUMBERFORMAT_H
#define ORVNUMBERFORMAT_H

#include <QString>

#include "orvo_core_export.h"

/**
 * Formats a double for text output (WKT, coordinate strings).
 * With a negative precision the shortest text that reads back as the same
 * double is produced; otherwise fixed notation with that many decimals, with
 * trailing zeros (and a trailing point) removed. NaN and the infinities
 * give "nan", "inf" and "-inf".
 */
ORVO_CORE_EXPORT QString orvDoubleToString( double value, int precision = -1 );

#endif
