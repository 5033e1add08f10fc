#ifndef ORVCOMPOSERTEXTTABLEV2_H
#define ORVCOMPOSERTEXTTABLEV2_H

#include <QStringList>

#include "composer/orvcomposertablev2.h"

//! A layout table of rows of text given by the caller.
class ORVO_CORE_EXPORT OrvComposerTextTableV2 : public OrvComposerTableV2
{
    Q_OBJECT

  public:
    OrvComposerTextTableV2( OrvComposition *c, bool createUndoCommands );
    ~OrvComposerTextTableV2() override;

    //! Appends a row (one text per column).
    void addRow( const QStringList &row );
    //! Replaces every row.
    void setContents( const QList<QStringList> &contents );

    bool getTableContents( OrvComposerTableContents &contents ) override;
    void addFrame( OrvComposerFrame *frame, bool recalcFrameSizes = true ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames = false ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames = false ) override;

  private:
    QList<QStringList> mRowText;
};

#endif
