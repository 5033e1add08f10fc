#ifndef ORVPROVIDERMETADATA_H
#define ORVPROVIDERMETADATA_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * What the provider registry knows of one provider: its key, its
 * description and the library file it comes from.
 */
class ORVO_CORE_EXPORT OrvProviderMetadata
{
  public:
    OrvProviderMetadata( const QString &_key, const QString &_description, const QString &_library );

    const QString &key() const { return mKey; }
    const QString &description() const { return mDescription; }
    const QString &library() const { return mLibrary; }

  private:
    QString mKey;
    QString mDescription;
    QString mLibrary;
};

#endif
