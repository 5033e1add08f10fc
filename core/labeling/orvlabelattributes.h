/*
 * Stores the values of one label together with a flag for most of them that tells whether the
 * value was set, so that a caller can let unset values fall through to another set. A setter
 * stores the value and raises its flag in one step, and no method lowers a flag again. Font
 * traits, buffer look and border look are kept inside a QFont, a QBrush and a QPen, so an unset
 * one reads as the default of that Qt class and the flag must be asked first.
 */
#ifndef ORVLABELATTRIBUTES_H
#define ORVLABELATTRIBUTES_H

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * The attributes of an old-style label: text, font, size (map units or
 * points), colour, offset, angle, alignment, buffer, border, multi-line and
 * selected-only. Each value but the switches knows whether it was set; a
 * set made with defaults (the constructor's flag) has them all set.
 */
class ORVO_CORE_EXPORT OrvLabelAttributes
{
  public:
    /* The unit setters take these values as plain int and do not check them. */
    enum Units
    {
      MapUnits = 0,
      PointUnits,
    };

    explicit OrvLabelAttributes( bool def = true );

    static QString unitsName( int units );
    static int unitsCode( const QString &name );
    static QString alignmentName( int alignment );
    static int alignmentCode( const QString &name );

    void setText( const QString &text ) { mText = text; mTextIsSet = true; }
    bool textIsSet() const { return mTextIsSet; }
    QString text() const { return mText; }

    /* One unit type serves both axes, and one flag covers x, y and the type, so an offset cannot
       be set for a single axis. */
    void setOffset( double x, double y, int type ) { mXOffset = x; mYOffset = y; mOffsetType = type; mOffsetIsSet = true; }
    bool offsetIsSet() const { return mOffsetIsSet; }
    int offsetType() const { return mOffsetType; }
    double xOffset() const { return mXOffset; }
    double yOffset() const { return mYOffset; }

    void setAngle( double angle ) { mAngle = angle; mAngleIsSet = true; }
    bool angleIsSet() const { return mAngleIsSet; }
    double angle() const { return mAngle; }
    bool angleIsAuto() const { return mAngleIsAuto; }
    /* Does not raise the angle's flag: angleIsSet() speaks only of the fixed angle, and both an
       angle and the automatic state can be held at once. */
    void setAutoAngle( bool state ) { mAngleIsAuto = state; }

    void setAlignment( int alignment ) { mAlignment = alignment; mAlignmentIsSet = true; }
    bool alignmentIsSet() const { return mAlignmentIsSet; }
    int alignment() const { return mAlignment; }

    bool familyIsSet() const { return mFamilyIsSet; }
    void setFamily( const QString &family ) { mFont.setFamily( family ); mFamilyIsSet = true; }
    QString family() const { return mFont.family(); }

    bool boldIsSet() const { return mBoldIsSet; }
    void setBold( bool enable ) { mFont.setBold( enable ); mBoldIsSet = true; }
    bool bold() const { return mFont.bold(); }

    bool italicIsSet() const { return mItalicIsSet; }
    void setItalic( bool enable ) { mFont.setItalic( enable ); mItalicIsSet = true; }
    bool italic() const { return mFont.italic(); }

    bool underlineIsSet() const { return mUnderlineIsSet; }
    void setUnderline( bool enable ) { mFont.setUnderline( enable ); mUnderlineIsSet = true; }
    bool underline() const { return mFont.underline(); }

    bool strikeOutIsSet() const { return mStrikeOutIsSet; }
    void setStrikeOut( bool enable ) { mFont.setStrikeOut( enable ); mStrikeOutIsSet = true; }
    bool strikeOut() const { return mFont.strikeOut(); }

    /* The size is stored beside the font and is not written into it, since it may be in map units,
       which a QFont cannot express. Whoever draws with font() has to apply size() and sizeType()
       to a copy. */
    void setSize( double size, int type ) { mSize = size; mSizeType = type; mSizeIsSet = true; }
    bool sizeIsSet() const { return mSizeIsSet; }
    int sizeType() const { return mSizeType; }
    double size() const { return mSize; }

    void setColor( const QColor &color ) { mColor = color; mColorIsSet = true; }
    bool colorIsSet() const { return mColorIsSet; }
    const QColor &color() const { return mColor; }

    void setBufferSize( double size, int type ) { mBufferSize = size; mBufferSizeType = type; mBufferSizeIsSet = true; }
    bool bufferSizeIsSet() const { return mBufferSizeIsSet; }
    int bufferSizeType() const { return mBufferSizeType; }
    double bufferSize() const { return mBufferSize; }

    /* Colour and style share one brush. A default QBrush has the style Qt::NoBrush, so setting the
       colour alone still gives a brush that fills nothing. */
    void setBufferColor( const QColor &color ) { mBufferBrush.setColor( color ); mBufferColorIsSet = true; }
    bool bufferColorIsSet() const { return mBufferColorIsSet; }
    QColor bufferColor() const { return mBufferBrush.color(); }

    void setBufferStyle( Qt::BrushStyle style ) { mBufferBrush.setStyle( style ); mBufferStyleIsSet = true; }
    bool bufferStyleIsSet() const { return mBufferStyleIsSet; }
    Qt::BrushStyle bufferStyle() const { return mBufferBrush.style(); }

    /* Colour, width and style share one pen. A default QPen is solid, so borderStyle() reads
       Qt::SolidLine while borderStyleIsSet() is still false. */
    void setBorderColor( const QColor &color ) { mBorderPen.setColor( color ); mBorderColorIsSet = true; }
    bool borderColorIsSet() const { return mBorderColorIsSet; }
    QColor borderColor() const { return mBorderPen.color(); }

    /* For a QPen the width 0 means a cosmetic line one pixel wide, not an absent border; Qt::NoPen
       as the style is what hides it. */
    void setBorderWidth( int width ) { mBorderPen.setWidth( width ); mBorderWidthIsSet = true; }
    bool borderWidthIsSet() const { return mBorderWidthIsSet; }
    int borderWidth() const { return mBorderPen.width(); }

    void setBorderStyle( Qt::PenStyle style ) { mBorderPen.setStyle( style ); mBorderStyleIsSet = true; }
    bool borderStyleIsSet() const { return mBorderStyleIsSet; }
    Qt::PenStyle borderStyle() const { return mBorderPen.style(); }

    bool multilineEnabled() const { return mMultilineEnabledFlag; }
    void setMultilineEnabled( bool useMultiline ) { mMultilineEnabledFlag = useMultiline; }

    /* The switches for multi-line, selected-only and buffer have no flag, so false may mean
       switched off or never touched. */
    bool selectedOnly() const { return mSelectedOnly; }
    void setSelectedOnly( bool selectedOnly ) { mSelectedOnly = selectedOnly; }

    bool bufferEnabled() const { return mBufferEnabledFlag; }
    void setBufferEnabled( bool useBuffer ) { mBufferEnabledFlag = useBuffer; }

    /* Carries family, bold, italic, underline and strike-out as set here, but not a size given
       through setSize(). */
    const QFont &font() const { return mFont; }

  private:
    QString mText;
    bool mTextIsSet = false;
    /* An unset offset counts in map units, whereas the label size and buffer size start in points. */
    int mOffsetType = MapUnits;
    double mXOffset = 0;
    double mYOffset = 0;
    bool mOffsetIsSet = false;
    double mAngle = 0;
    bool mAngleIsSet = false;
    bool mAngleIsAuto = false;
    int mAlignment = 0;
    bool mAlignmentIsSet = false;
    QFont mFont;
    bool mFamilyIsSet = false;
    bool mBoldIsSet = false;
    bool mItalicIsSet = false;
    bool mUnderlineIsSet = false;
    bool mStrikeOutIsSet = false;
    int mSizeType = PointUnits;
    double mSize = 0;
    bool mSizeIsSet = false;
    /* Starts as an invalid QColor, so check colorIsSet() before painting with it. */
    QColor mColor;
    bool mColorIsSet = false;
    int mBufferSizeType = PointUnits;
    double mBufferSize = 0;
    bool mBufferSizeIsSet = false;
    QBrush mBufferBrush;
    bool mBufferColorIsSet = false;
    bool mBufferStyleIsSet = false;
    bool mBufferEnabledFlag = false;
    bool mMultilineEnabledFlag = false;
    bool mSelectedOnly = false;
    QPen mBorderPen;
    bool mBorderColorIsSet = false;
    bool mBorderWidthIsSet = false;
    bool mBorderStyleIsSet = false;
};

#endif
