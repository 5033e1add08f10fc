#ifndef ORVROTATIONANDSIZESCALE_H
#define ORVROTATIONANDSIZESCALE_H

#include <memory>

#include <QSet>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "symbology/symbols/orvsymbolv2.h"

class QDomDocument;
class QDomElement;
class OrvExpression;
class OrvFeature;
class OrvFields;

/**
 * The older rotation and size scale of a renderer's marker symbols: a field
 * or expression for each marker's angle and one for the factor its size is
 * scaled by. A renderer that has either draws its markers through
 * temporary copies set to the values of each feature. Field texts that do
 * not parse leave the setting off.
 */
class ORVO_CORE_EXPORT OrvRotationAndSizeScale
{
  public:
    OrvRotationAndSizeScale();
    OrvRotationAndSizeScale( const OrvRotationAndSizeScale &other );
    OrvRotationAndSizeScale &operator=( const OrvRotationAndSizeScale &other );
    ~OrvRotationAndSizeScale();

    void setRotationField( const QString &fieldOrExpression );
    QString rotationField() const;
    void setSizeScaleField( const QString &fieldOrExpression );
    QString sizeScaleField() const;

    //! Whether markers are drawn through copies (a rotation or a size scale is set).
    bool isActive() const { return mRotation || mSizeScale; }
    //! The render hints of the copies.
    int renderHints() const;
    void prepare( const OrvFields &fields );
    void addUsedAttributes( QSet<QString> &attributes ) const;
    /**
     * Sets the marker copy \a temp of \a original to the feature's angle
     * (the original's where the value is null) and to the original's size
     * scaled by the feature's factor (1 where null; its square root for
     * ScaleArea). Symbols other than markers are left as they are.
     */
    void apply( OrvSymbolV2 *temp, const OrvSymbolV2 *original, OrvSymbolV2::ScaleMethod method, const OrvFeature &feature ) const;
    //! Adds the expressions as "angle" and "scale" for SLD output.
    void addSldProperties( OrvStringMap &props ) const;
    //! Appends the "rotation" and "sizescale" elements of renderer XML.
    void writeXml( QDomDocument &doc, QDomElement &rendererElem, OrvSymbolV2::ScaleMethod method ) const;

    //! Reads the "rotation" and "sizescale" elements of renderer XML into \a renderer; its symbols keep their scale methods.
    template<class Renderer> static void readXml( const QDomElement &rendererElem, Renderer *renderer )
    {
      QString field;
      if ( rotationFromXml( rendererElem, field ) )
        renderer->setRotationField( field );
      OrvSymbolV2::ScaleMethod method;
      if ( sizeScaleFromXml( rendererElem, field, method ) )
      {
        if ( !field.isEmpty() )
          renderer->setSizeScaleField( field );
        renderer->restoreScaleMethod( method );
      }
    }

  private:
    //! False when the element has no rotation field.
    static bool rotationFromXml( const QDomElement &rendererElem, QString &field );
    //! False when the element has no "sizescale" element.
    static bool sizeScaleFromXml( const QDomElement &rendererElem, QString &field, OrvSymbolV2::ScaleMethod &method );

    std::unique_ptr<OrvExpression> mRotation;
    std::unique_ptr<OrvExpression> mSizeScale;
};

#endif
