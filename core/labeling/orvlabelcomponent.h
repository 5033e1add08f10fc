/*
 * Carries the placement and picture of one label part as plain values between the code that lays
 * it out and the code that draws it. Origin, centre and rotation each come with a separate "use"
 * flag that their setters do not touch, so a caller sets both the value and the flag. The picture
 * is held as a bare pointer, which copies of the component share.
 */
#ifndef ORVLABELCOMPONENT_H
#define ORVLABELCOMPONENT_H

#include <QPicture>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"

/**
 * One drawable part of a label for the engine's drawing helpers: its text,
 * origin, rotation (with an offset), centre, size and offset (output
 * pixels), an optional picture (not owned) with its buffer, and the ratio
 * of the output's resolution to the picture's.
 */
class ORVO_CORE_EXPORT OrvLabelComponent
{
  public:
    /* Starts with the three "use" flags off, no picture and a resolution ratio of 1, which scales
       nothing. */
    OrvLabelComponent()
      : mText( QString() )
      , mOrigin( OrvPoint() )
      , mUseOrigin( false )
      , mRotation( 0.0 )
      , mRotationOffset( 0.0 )
      , mUseRotation( false )
      , mCenter( OrvPoint() )
      , mUseCenter( false )
      , mSize( OrvPoint() )
      , mOffset( OrvPoint() )
      , mPicture( nullptr )
      , mPictureBuffer( 0.0 )
      , mDpiRatio( 1.0 )
    {}

    const QString &text() const { return mText; }
    void setText( const QString &text ) { mText = text; }
    const OrvPoint &origin() const { return mOrigin; }
    /* Leaves useOrigin() as it was; setUseOrigin() has to be called as well, and likewise for
       centre and rotation. */
    void setOrigin( const OrvPoint &point ) { mOrigin = point; }
    bool useOrigin() const { return mUseOrigin; }
    void setUseOrigin( bool use ) { mUseOrigin = use; }
    double rotation() const { return mRotation; }
    void setRotation( double rotation ) { mRotation = rotation; }
    double rotationOffset() const { return mRotationOffset; }
    void setRotationOffset( double rotation ) { mRotationOffset = rotation; }
    bool useRotation() const { return mUseRotation; }
    void setUseRotation( bool use ) { mUseRotation = use; }
    const OrvPoint &center() const { return mCenter; }
    void setCenter( const OrvPoint &point ) { mCenter = point; }
    bool useCenter() const { return mUseCenter; }
    void setUseCenter( bool use ) { mUseCenter = use; }
    const OrvPoint &size() const { return mSize; }
    void setSize( const OrvPoint &point ) { mSize = point; }
    const OrvPoint &offset() const { return mOffset; }
    void setOffset( const OrvPoint &point ) { mOffset = point; }
    /* May be null, as it is until setPicture() is called. */
    const QPicture *picture() const { return mPicture; }
    /* Ownership stays with the caller, who must keep the picture alive as long as this component
       or a copy of it may read it. */
    void setPicture( QPicture *picture ) { mPicture = picture; }
    double pictureBuffer() const { return mPictureBuffer; }
    void setPictureBuffer( double buffer ) { mPictureBuffer = buffer; }
    double dpiRatio() const { return mDpiRatio; }
    void setDpiRatio( double ratio ) { mDpiRatio = ratio; }

  private:
    QString mText;
    OrvPoint mOrigin;
    bool mUseOrigin;
    double mRotation;
    double mRotationOffset;
    bool mUseRotation;
    OrvPoint mCenter;
    bool mUseCenter;
    OrvPoint mSize;
    OrvPoint mOffset;
    QPicture *mPicture;
    double mPictureBuffer;
    double mDpiRatio;
};

#endif
