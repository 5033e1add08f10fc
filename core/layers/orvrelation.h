#ifndef ORVRELATION_H
#define ORVRELATION_H

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QPair>
#include <QString>

#include "feature/orvfield.h"
#include "runtime/orvo_core_export.h"

class OrvFeature;
class OrvFeatureIterator;
class OrvFeatureRequest;
class OrvVectorLayer;

/**
 * A relation between a referencing layer and a referenced layer, joined
 * through pairs of fields (referencing field, referenced field).
 *
 * The layers are named by id and looked up in the layer registry whenever
 * they are asked for, so a relation never holds a layer that was removed:
 * a removed layer reads as null and the relation as invalid.
 *
 * The members that reach the layers' features (the layer accessors, field
 * indexes and feature requests) work on vector layers and are defined with
 * them (core/vector/orvrelationfeatures.cpp).
 */
class ORVO_CORE_EXPORT OrvRelation
{
  public:
    typedef QPair<QString, QString> FieldPair;

    OrvRelation() = default;

    //! A relation read from a "relation" element; invalid when the element is not one.
    static OrvRelation createFromXML( const QDomNode &node );
    void writeXML( QDomNode &node, QDomDocument &doc ) const;

    void setRelationId( const QString &id );
    void setRelationName( const QString &name ) { mRelationName = name; }
    void setReferencingLayer( const QString &id );
    void setReferencedLayer( const QString &id );
    void addFieldPair( const QString &referencingField, const QString &referencedField );

    QString id() const { return mRelationId; }
    QString name() const { return mRelationName; }
    QString referencingLayerId() const { return mReferencingLayerId; }
    QString referencedLayerId() const { return mReferencedLayerId; }
    //! The vector layer with the referencing layer id in the registry, else null.
    OrvVectorLayer *referencingLayer() const;
    OrvVectorLayer *referencedLayer() const;
    QList<FieldPair> fieldPairs() const { return mFieldPairs; }
    //! The indexes of the pairs' fields in their layers (-1 for a field the layer lacks); empty without the layer.
    QList<int> referencingFields() const;
    QList<int> referencedFields() const;

    //! The request for the referencing features of \a feature, a feature of the referenced layer.
    OrvFeatureRequest getRelatedFeaturesRequest( const OrvFeature &feature ) const;
    //! The filter expression of getRelatedFeaturesRequest().
    QString getRelatedFeaturesFilter( const OrvFeature &feature ) const;
    //! The referencing features of \a feature; an empty iterator without the referencing layer.
    OrvFeatureIterator getRelatedFeatures( const OrvFeature &feature ) const;
    //! The request for the referenced feature of the referencing layer's attributes \a attributes.
    OrvFeatureRequest getReferencedFeatureRequest( const OrvAttributes &attributes ) const;
    OrvFeatureRequest getReferencedFeatureRequest( const OrvFeature &feature ) const;
    //! The referenced feature of \a feature (a feature of the referencing layer); invalid when there is none.
    OrvFeature getReferencedFeature( const OrvFeature &feature ) const;

    /**
     * Valid with an id, both layers registered, at least one field pair and
     * no empty field name. Checked again on every call, so a relation whose
     * layer was removed is invalid from then on.
     */
    bool isValid() const;

  protected:
    //! Kept for callers that refresh a relation after changing it; validity is always current.
    void updateRelationStatus() {}

  private:
    QString mRelationId;
    QString mRelationName;
    QString mReferencingLayerId;
    QString mReferencedLayerId;
    QList<FieldPair> mFieldPairs;
};

#endif
