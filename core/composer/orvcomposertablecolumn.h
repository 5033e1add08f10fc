#ifndef ORVCOMPOSERTABLECOLUMN_H
#define ORVCOMPOSERTABLECOLUMN_H

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

class QDomDocument;
class QDomElement;

/**
 * One column of a layout table: its heading, the attribute (a field name or
 * an expression) it shows, its alignment, its width (0: as wide as its
 * content) and its place among the sort columns (rank 0: not sorted).
 */
class ORVO_CORE_EXPORT OrvComposerTableColumn : public QObject
{
    Q_OBJECT

  public:
    explicit OrvComposerTableColumn( const QString &heading = QString() );
    ~OrvComposerTableColumn() override;

    virtual bool writeXML( QDomElement &columnElem, QDomDocument &doc ) const;
    virtual bool readXML( const QDomElement &columnElem );

    QString heading() const { return mHeading; }
    void setHeading( const QString &heading ) { mHeading = heading; }
    QString attribute() const { return mAttribute; }
    void setAttribute( const QString &attribute ) { mAttribute = attribute; }
    Qt::AlignmentFlag hAlignment() const { return mHAlignment; }
    void setHAlignment( Qt::AlignmentFlag alignment ) { mHAlignment = alignment; }
    Qt::AlignmentFlag vAlignment() const { return mVAlignment; }
    void setVAlignment( Qt::AlignmentFlag alignment ) { mVAlignment = alignment; }
    int sortByRank() const { return mSortByRank; }
    void setSortByRank( int rank ) { mSortByRank = rank; }
    Qt::SortOrder sortOrder() const { return mSortOrder; }
    void setSortOrder( Qt::SortOrder order ) { mSortOrder = order; }
    double width() const { return mWidth; }
    void setWidth( double width ) { mWidth = width; }

    //! A new column with the same settings, owned by the caller.
    OrvComposerTableColumn *clone();

  private:
    QColor mBackgroundColor;
    Qt::AlignmentFlag mHAlignment = Qt::AlignLeft;
    Qt::AlignmentFlag mVAlignment = Qt::AlignVCenter;
    QString mHeading;
    QString mAttribute;
    int mSortByRank = 0;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
    double mWidth = 0.0;
};

//! The style of one group of cells of a table (odd rows, the header...).
class ORVO_CORE_EXPORT OrvComposerTableStyle
{
  public:
    OrvComposerTableStyle() = default;

    bool enabled = false;
    QColor cellBackgroundColor = QColor( 255, 255, 255, 255 );

    bool writeXML( QDomElement &styleElem, QDomDocument &doc ) const;
    bool readXML( const QDomElement &styleElem );
};

typedef QList<OrvComposerTableColumn *> OrvComposerTableColumns;
//! The values of one row of a table, one per column.
typedef QList<QVariant> OrvComposerTableRow;
typedef QList<OrvComposerTableRow> OrvComposerTableContents;

#endif
