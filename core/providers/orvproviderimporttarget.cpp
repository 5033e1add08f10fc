/*
 * Builds an empty layer by making an import target and committing it without adding features.
 */
#include "providers/orvproviderimporttarget.h"

#include <memory>

int createEmptyLayerThrough( OrvProviderCreateImportTargetFunction *create, const QString &uri, const OrvFields &fields,
                             Orvo::WkbType wkbType, const OrvCoordinateReferenceSystem &srs, bool overwrite,
                             QMap<int, int> *oldToNewAttrIdxMap, QString *errorMessage, const QMap<QString, QVariant> *options )
{
  // Starts as a failure, so a null target is an error even if create() sets no code. Null with
  // code 11 returns 11; null with code 0 returns 3.
  int code = OrvProviderImportTarget::ErrCreateLayer;
  std::unique_ptr<OrvProviderImportTarget> target( create( uri, fields, OrvWKBTypes::fromOldWkbType( wkbType ), srs, overwrite, oldToNewAttrIdxMap,
      &code, errorMessage, options ) );
  if ( !target )
    return code == OrvProviderImportTarget::NoError ? OrvProviderImportTarget::ErrCreateLayer : code;
  QString error;
  if ( !target->commit( error ) )
  {
    // The caller may pass no message string, so commit() writes to a local one.
    if ( errorMessage )
      *errorMessage = error;
    return OrvProviderImportTarget::ErrCreateLayer;
  }
  return OrvProviderImportTarget::NoError;
}
