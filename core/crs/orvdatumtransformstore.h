#ifndef ORVDATUMTRANSFORMSTORE_H
#define ORVDATUMTRANSFORMSTORE_H

#include <QHash>
#include <QString>

#include "crs/orvcoordinatereferencesystem.h"
#include "runtime/orvo_core_export.h"

class QDomDocument;
class QDomNode;
class OrvCoordinateTransform;

/**
 * Keeps, per layer, which datum transformations to use when the layer's data
 * is brought into the destination CRS, and hands out the matching transform
 * from the shared transform cache.
 */
class ORVO_CORE_EXPORT OrvDatumTransformStore
{
  public:
    explicit OrvDatumTransformStore( const OrvCoordinateReferenceSystem &destCrs );

    void clear();
    void setDestinationCrs( const OrvCoordinateReferenceSystem &destCrs );

    void addEntry( const QString &layerID, const QString &srcAuthId, const QString &destAuthId,
                   int srcDatumTransform, int destDatumTransform );

    //! Whether the layer with this id has an entry.
    bool hasEntryForLayer( const QString &layerId ) const;

    /**
     * The transform for a layer with this id and CRS into the destination
     * CRS (its entry's datum transformations when the entry still matches
     * both CRSs); nullptr when no transformation is needed or possible.
     * Owned by the transform cache.
     */
    const OrvCoordinateTransform *transformation( const QString &layerId, const OrvCoordinateReferenceSystem &layerCrs ) const;

    //! Reads the entries from the "layer_coordinate_transform_info" child of \a parentNode.
    void readXML( const QDomNode &parentNode );
    //! Appends a "layer_coordinate_transform_info" element with the entries.
    void writeXML( QDomNode &parentNode, QDomDocument &theDoc ) const;

    struct Entry
    {
      QString srcAuthId;
      QString destAuthId;
      int srcDatumTransform;
      int destDatumTransform;
    };
    //! The entries, by layer id.
    const QHash<QString, Entry> &entries() const { return mEntries; }

  protected:
    OrvCoordinateReferenceSystem mDestCRS;
    QHash<QString, Entry> mEntries;
};

#endif
