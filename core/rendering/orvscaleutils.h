#ifndef ORVSCALEUTILS_H
#define ORVSCALEUTILS_H

#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

/**
 * Reads and writes lists of scales ("1:25000" a scale) as XML files:
 * an "orvoScales" root element with one "scale" element per scale, whose
 * "value" attribute holds the scale.
 */
class ORVO_CORE_EXPORT OrvScaleUtils
{
  public:
    /**
     * Writes \a scales to \a fileName (through a temporary file that
     * replaces it); false with \a errorMessage set when it cannot.
     */
    static bool saveScaleList( const QString &fileName, const QStringList &scales, QString &errorMessage );

    /**
     * Replaces \a scales by the scales read from \a fileName; false with
     * \a errorMessage set (and \a scales left alone) when the file cannot be
     * read or is not a scale list.
     */
    static bool loadScaleList( const QString &fileName, QStringList &scales, QString &errorMessage );
};

#endif
