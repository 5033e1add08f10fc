#ifndef ORVGDALTHREADOPTIONS_H
#define ORVGDALTHREADOPTIONS_H

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include "runtime/orvo_core_export.h"

/**
 * Sets GDAL configuration options for this thread while it lives, then
 * puts back what each had before (its value, or none), the last one set
 * first.
 */
class ORVO_CORE_EXPORT OrvGdalThreadOptions
{
  public:
    //! One option.
    OrvGdalThreadOptions( const char *key, const char *value );
    //! Options as KEY=VALUE texts (both sides trimmed); a text without a key is skipped.
    explicit OrvGdalThreadOptions( const QStringList &options );
    ~OrvGdalThreadOptions();
    OrvGdalThreadOptions( const OrvGdalThreadOptions & ) = delete;
    OrvGdalThreadOptions &operator=( const OrvGdalThreadOptions & ) = delete;

  private:
    void set( const QByteArray &key, const char *value );

    struct Previous
    {
      QByteArray key;
      bool had;
      QByteArray value;
    };
    QVector<Previous> mPrevious;
};

#endif
