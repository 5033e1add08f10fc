#ifndef ORVCOMPOSERTEXTTABLE_H
#define ORVCOMPOSERTEXTTABLE_H

#include <QStringList>

#include "composer/orvcomposertable.h"

//! A table item of rows of text given by the caller, under header labels (one column per label).
class ORVO_CORE_EXPORT OrvComposerTextTable : public OrvComposerTable
{
    Q_OBJECT

  public:
    explicit OrvComposerTextTable( OrvComposition *composition );
    ~OrvComposerTextTable() override;

    int type() const override { return ComposerTextTable; }
    //! One column per label, in order.
    void setHeaderLabels( const QStringList &labels );
    //! Appends a row (one text per column).
    void addRow( const QStringList &row );
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    QString displayName() const override;

  protected:
    bool getFeatureAttributes( QList<OrvAttributeMap> &attributeMaps ) override;

  private:
    QList<QStringList> mRowText;
};

#endif
