/*
 * Plays an animation file through a QMovie and keeps the current frame as an icon. Each new frame
 * arrives in onFrameChanged(), which stores it before it emits frameChanged(), so receivers can
 * read icon() at once. connectFrameChanged() and disconnectFrameChanged() count the receivers, and
 * that count starts and stops the movie.
 */
#include "browser/orvanimatedicon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMovie>

OrvAnimatedIcon::OrvAnimatedIcon( const QString &iconPath, QObject *parent )
  : QObject( parent )
  , mMovie( new QMovie( this ) )
{
  if ( !iconPath.isEmpty() )
    mMovie->setFileName( iconPath );
  mMovie->setCacheMode( QMovie::CacheAll );
  connect( mMovie, &QMovie::frameChanged, this, &OrvAnimatedIcon::onFrameChanged );
}

OrvAnimatedIcon::~OrvAnimatedIcon() = default;

QString OrvAnimatedIcon::iconPath() const
{
  return mMovie->fileName();
}

void OrvAnimatedIcon::setIconPath( const QString &iconPath )
{
  // The state is read before stop() changes it, so that a movie that was running goes on with the
  // new file and a stopped one stays stopped.
  const bool running = mMovie->state() == QMovie::Running;
  mMovie->stop();
  mMovie->setFileName( iconPath );
  if ( running )
    mMovie->start();
}

void OrvAnimatedIcon::onFrameChanged()
{
  // Pixmaps exist only in a GUI application.
  if ( qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    mIcon = QIcon( mMovie->currentPixmap() );
  emit frameChanged();
}

bool OrvAnimatedIcon::connectFrameChanged( const QObject *receiver, const char *method )
{
  if ( !receiver || !method || !connect( this, SIGNAL( frameChanged() ), receiver, method ) )
    return false;
  ++mReceivers;
  // A movie without a readable file is not started, yet the connection still counts and the call
  // succeeds.
  if ( mMovie->state() != QMovie::Running && mMovie->isValid() )
    mMovie->start();
  return true;
}

bool OrvAnimatedIcon::disconnectFrameChanged( const QObject *receiver, const char *method )
{
  if ( !receiver || !method || !disconnect( this, SIGNAL( frameChanged() ), receiver, method ) )
    return false;
  if ( --mReceivers <= 0 )
  {
    mReceivers = 0;
    mMovie->stop();
  }
  return true;
}
