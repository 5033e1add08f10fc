#ifndef ORVVIRTUALLAYERDEFINITION_H
#define ORVVIRTUALLAYERDEFINITION_H

#include <QList>
#include <QString>
#include <QUrl>

#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"
#include "geometry/orvwkbtypes.h"

/**
 * A layer made from other layers by an SQL query: the source layers
 * (each a provider key, a data source and an encoding, or the id of a
 * layer of the project), the query, the column that gives feature ids,
 * the geometry column with its type and SRID, declared fields, and an
 * optional file for the layer's database.
 *
 * It travels as a URL whose query holds, in this order:
 *
 *   layer=<provider>:<source>:<name>[:<encoding>]   one per source layer
 *   layer_ref=<layer id>:<name>                     one per referenced layer
 *   geometry=<column>[:<wkb type>:<srid>] or nogeometry
 *   uid=<column>
 *   query=<SQL>
 *   field=<name>:<type>                             one per declared field
 *
 * with every part percent-encoded (a ':' inside a part as %3A), for
 * example ?layer=ogr:/path.gpkg|layername=x:alias:UTF-8&query=SELECT...
 */
class ORVO_CORE_EXPORT OrvVirtualLayerDefinition
{
  public:
    //! One source layer of the definition.
    class ORVO_CORE_EXPORT SourceLayer
    {
      public:
        //! A layer of the project, by its id.
        SourceLayer( const QString &name, const QString &ref )
          : mName( name ), mRef( ref ) {}
        //! A layer opened from a data source with a provider.
        SourceLayer( const QString &name, const QString &source, const QString &provider, const QString &encoding )
          : mName( name ), mSource( source ), mProvider( provider ), mEncoding( encoding ) {}

        bool isReferenced() const { return !mRef.isEmpty(); }
        QString reference() const { return mRef; }
        QString name() const { return mName; }
        QString provider() const { return mProvider; }
        QString source() const { return mSource; }
        QString encoding() const { return mEncoding; }

      private:
        QString mName;
        QString mSource;
        QString mProvider;
        QString mRef;
        QString mEncoding;
    };

    typedef QList<SourceLayer> SourceLayers;

    explicit OrvVirtualLayerDefinition( const QString &filePath = QStringLiteral( "" ) );

    //! The definition a URL written by toUrl() holds.
    static OrvVirtualLayerDefinition fromUrl( const QUrl &url );
    QUrl toUrl() const;
    QString toString() const;

    void addSource( const QString &name, const QString &ref );
    void addSource( const QString &name, const QString &source, const QString &provider,
                    const QString &encoding = QStringLiteral( "" ) );

    const SourceLayers &sourceLayers() const { return mSourceLayers; }
    //! Whether a source layer has the name \a name.
    bool hasSourceLayer( const QString &name ) const;
    bool hasReferencedLayers() const;

    QString query() const { return mQuery; }
    void setQuery( const QString &query ) { mQuery = query; }
    QString uid() const { return mUid; }
    void setUid( const QString &uid ) { mUid = uid; }
    QString filePath() const { return mFilePath; }
    void setFilePath( const QString &filePath ) { mFilePath = filePath; }
    QString geometryField() const { return mGeometryField; }
    void setGeometryField( const QString &geometryField ) { mGeometryField = geometryField; }
    OrvWKBTypes::Type geometryWkbType() const { return mGeometryWkbType; }
    void setGeometryWkbType( OrvWKBTypes::Type t ) { mGeometryWkbType = t; }
    long geometrySrid() const { return mGeometrySrid; }
    void setGeometrySrid( long srid ) { mGeometrySrid = srid; }
    //! Whether the geometry type is given (neither unknown nor "no geometry").
    bool hasDefinedGeometry() const
    {
      return mGeometryWkbType != OrvWKBTypes::NoGeometry && mGeometryWkbType != OrvWKBTypes::Unknown;
    }
    OrvFields fields() const { return mFields; }
    void setFields( const OrvFields &fields ) { mFields = fields; }

  private:
    SourceLayers mSourceLayers;
    QString mQuery;
    QString mUid;
    QString mGeometryField;
    QString mFilePath;
    OrvFields mFields;
    OrvWKBTypes::Type mGeometryWkbType = OrvWKBTypes::Unknown;
    long mGeometrySrid = 0;
};

#endif
