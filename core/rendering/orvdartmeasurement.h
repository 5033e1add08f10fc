#ifndef ORVDARTMEASUREMENT_H
#define ORVDARTMEASUREMENT_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * One named measurement for a test dashboard: a text, a PNG image (its file
 * path) or an integer. send() writes it to standard output as one line,
 * "<DartMeasurement name="..." type="...">value</DartMeasurement>" (an
 * image as a DartMeasurementFile element), with the name and value escaped.
 */
class ORVO_CORE_EXPORT OrvDartMeasurement
{
  public:
    enum Type
    {
      Text,
      ImagePng,
      Integer
    };

    OrvDartMeasurement() = default;
    OrvDartMeasurement( const QString &name, Type type, const QString &value );

    const QString toString() const;
    void send() const;

    static const QString typeToString( Type type );

    QString name() const { return mName; }
    Type type() const { return mType; }
    QString value() const { return mValue; }

  private:
    QString mName;
    Type mType = Text;
    QString mValue;
};

#endif
