#include "composer/orvcomposeritem.h"

#include <QGraphicsLineItem>
#include <QStyleOptionGraphicsItem>
#include <QUuid>
#include <QtMath>

#include "composer/orvcomposereffect.h"
#include "composer/orvcomposermodel.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "expressions/orvexpressioncontext.h"

OrvComposerItem::OrvComposerItem( OrvComposition *composition, bool manageZValue )
  : OrvComposerObject( composition )
  , QGraphicsRectItem( 0, 0, 0, 0 )
{
  init( manageZValue );
}

OrvComposerItem::OrvComposerItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition, bool manageZValue )
  : OrvComposerObject( composition )
  , QGraphicsRectItem( 0, 0, std::max( width, qreal( 0 ) ), std::max( height, qreal( 0 ) ) )
{
  init( manageZValue );
  setPos( x, y );
}

OrvComposerItem::OrvComposerItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition, PageOfComposition )
  : OrvComposerObject( composition )
  , QGraphicsRectItem( 0, 0, std::max( width, qreal( 0 ) ), std::max( height, qreal( 0 ) ) )
{
  init( false, false );
  setPos( x, y );
}

void OrvComposerItem::init( bool manageZValue, bool childOfComposition )
{
  setFlag( QGraphicsItem::ItemIsSelectable, true );
  setAcceptedMouseButtons( Qt::LeftButton );
  setFlag( QGraphicsItem::ItemSendsGeometryChanges, true );
  mUuid = QUuid::createUuid().toString();
  mManageZValue = manageZValue;
  applyPen();
  setBrush( QBrush( mBackgroundColor ) );
  mEffect = new OrvComposerEffect();
  mEffect->setEnabled( false );
  setGraphicsEffect( mEffect );
  // Owned by the composition: deleted with it when no scene holds the item.
  if ( mComposition && childOfComposition )
    QObject::setParent( mComposition );
}

OrvComposerItem::~OrvComposerItem()
{
  if ( mComposition && !mComposition->mDestroying )
  {
    mComposition->itemDeleted( this );
    if ( OrvComposerModel *model = mComposition->itemsModel() )
      model->removeItem( this );
  }
  deleteAlignItems();
}

void OrvComposerItem::paint( QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget )
{
  if ( !painter || !shouldDrawItem() )
    return;
  drawBackground( painter );
  drawFrame( painter );
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
  Q_UNUSED( option )
  Q_UNUSED( widget )
}

void OrvComposerItem::drawBackground( QPainter *p )
{
  if ( !mBackground || !p )
    return;
  p->save();
  p->setPen( Qt::NoPen );
  p->setBrush( mBackgroundColor );
  p->drawRect( QRectF( 0, 0, rect().width(), rect().height() ) );
  p->restore();
}

void OrvComposerItem::drawFrame( QPainter *p )
{
  if ( !mFrame || !p )
    return;
  p->save();
  p->setPen( pen() );
  p->setBrush( Qt::NoBrush );
  p->setRenderHint( QPainter::Antialiasing, true );
  p->drawRect( QRectF( 0, 0, rect().width(), rect().height() ) );
  p->restore();
}

void OrvComposerItem::drawSelectionBoxes( QPainter *p )
{
  if ( !p )
    return;
  p->save();
  QPen selectionPen( QColor( 0, 0, 255, 200 ) );
  selectionPen.setStyle( Qt::DashLine );
  selectionPen.setWidthF( 0 );
  p->setPen( selectionPen );
  p->setBrush( Qt::NoBrush );
  p->drawRect( QRectF( 0, 0, rect().width(), rect().height() ) );
  p->restore();
}

bool OrvComposerItem::shouldDrawItem() const
{
  if ( !mComposition || !mComposition->isExporting() )
    return true;
  return !mEvaluatedExcludeFromExports;
}

void OrvComposerItem::setIsRemoved( bool removed )
{
  mRemoved = removed;
}

void OrvComposerItem::setSelected( bool s )
{
  QGraphicsRectItem::setSelected( s );
  if ( mComposition && mComposition->itemsModel() )
    mComposition->itemsModel()->updateItemSelectStatus( this );
  update();
}

QVariant OrvComposerItem::itemChange( GraphicsItemChange change, const QVariant &value )
{
  if ( change == ItemSceneHasChanged && mManageZValue && mComposition && scene() == mComposition && !mComposition->mDestroying )
  {
    // Added to its composition by any road: it takes its place on top.
    if ( OrvComposerModel *model = mComposition->itemsModel() )
    {
      if ( !model->inZOrderList( this ) && type() != ComposerPaper )
        mComposition->addItemToZList( this );
    }
  }
  if ( mComposition && !mComposition->mDestroying )
  {
    switch ( change )
    {
      case ItemSceneHasChanged:
      case ItemPositionHasChanged:
      case ItemTransformHasChanged:
      case ItemRotationHasChanged:
      case ItemScaleHasChanged:
      case ItemTransformOriginPointHasChanged:
      case ItemParentHasChanged:
      case ItemChildAddedChange:
      case ItemChildRemovedChange:
      case ItemFlagsHaveChanged:
        mComposition->itemPlaceChanged( this );
        break;
      case ItemZValueHasChanged:
        if ( OrvComposerModel *model = mComposition->itemsModel() )
          model->zValueChanged( this );
        break;
      default:
        break;
    }
  }
  return QGraphicsRectItem::itemChange( change, value );
}

void OrvComposerItem::prepareGeometryChange()
{
  QGraphicsRectItem::prepareGeometryChange();
  if ( mComposition )
    mComposition->itemPlaceChanged( this );
}

void OrvComposerItem::setRect( const QRectF &rectangle )
{
  if ( rectangle == rect() )
    return;
  QGraphicsRectItem::setRect( rectangle );
  if ( mComposition )
    mComposition->itemPlaceChanged( this );
}

void OrvComposerItem::setPen( const QPen &pen )
{
  QGraphicsRectItem::setPen( pen );
  if ( mComposition )
    mComposition->itemPlaceChanged( this );
}

int OrvComposerItem::page() const
{
  if ( !mComposition )
    return 1;
  return mComposition->pageNumberForPoint( pos() );
}

QPointF OrvComposerItem::pagePos() const
{
  if ( !mComposition )
    return pos();
  return mComposition->positionOnPage( pos() );
}

void OrvComposerItem::updatePagePos( double newPageWidth, double newPageHeight )
{
  Q_UNUSED( newPageWidth )
  if ( !mComposition )
    return;
  const QPointF onPage = pagePos();
  const int pageNumber = page();
  const double y = ( pageNumber - 1 ) * ( newPageHeight + mComposition->spaceBetweenPages() ) + onPage.y();
  setPos( onPage.x(), y );
}

void OrvComposerItem::move( double dx, double dy )
{
  setSceneRect( QRectF( pos().x() + dx, pos().y() + dy, rect().width(), rect().height() ) );
}

void OrvComposerItem::setItemPosition( double x, double y, ItemPositionMode itemPoint, int page )
{
  setItemPosition( x, y, rect().width(), rect().height(), itemPoint, false, page );
}

void OrvComposerItem::setItemPosition( double x, double y, double width, double height, ItemPositionMode itemPoint, bool posIncludesFrame, int page )
{
  double upperLeftX = x;
  double upperLeftY = y;
  if ( page > 0 && mComposition )
    upperLeftY += ( page - 1 ) * ( mComposition->paperHeight() + mComposition->spaceBetweenPages() );
  mLastUsedPositionMode = itemPoint;

  if ( itemPoint == UpperMiddle || itemPoint == Middle || itemPoint == LowerMiddle )
    upperLeftX -= width / 2.0;
  else if ( itemPoint == UpperRight || itemPoint == MiddleRight || itemPoint == LowerRight )
    upperLeftX -= width;
  if ( itemPoint == MiddleLeft || itemPoint == Middle || itemPoint == MiddleRight )
    upperLeftY -= height / 2.0;
  else if ( itemPoint == LowerLeft || itemPoint == LowerMiddle || itemPoint == LowerRight )
    upperLeftY -= height;

  if ( posIncludesFrame )
  {
    // The given rectangle holds the frame: the item lies inside it.
    const double bleed = estimatedFrameBleed();
    upperLeftX += bleed;
    upperLeftY += bleed;
    width = std::max( 0.0, width - 2 * bleed );
    height = std::max( 0.0, height - 2 * bleed );
  }
  setSceneRect( QRectF( upperLeftX, upperLeftY, width, height ) );
}

void OrvComposerItem::setSceneRect( const QRectF &rectangle )
{
  const QRectF newRect = evalItemRect( rectangle );
  const bool sizeChange = !qFuzzyCompare( newRect.width(), rect().width() ) || !qFuzzyCompare( newRect.height(), rect().height() );
  if ( sizeChange )
    prepareGeometryChange();
  QGraphicsRectItem::setRect( QRectF( 0, 0, newRect.width(), newRect.height() ) );
  setTransformOriginPoint( newRect.width() / 2.0, newRect.height() / 2.0 );
  setPos( newRect.topLeft() );
  if ( sizeChange )
    emit sizeChanged();
  emit itemChanged();
}

QRectF OrvComposerItem::evalItemRect( const QRectF &newRect, const bool resizeOnly, const OrvExpressionContext *context )
{
  QRectF result = newRect.normalized();
  std::unique_ptr<OrvExpressionContext> own;
  if ( !context )
  {
    if ( mDataDefinedProperties.isEmpty() )
      return result;
    own.reset( createExpressionContext() );
    context = own.get();
  }
  QVariant value;
  if ( dataDefinedEvaluate( ItemWidth, value, *context ) && value.canConvert<double>() && value.toDouble() >= 0 )
    result.setWidth( value.toDouble() );
  if ( dataDefinedEvaluate( ItemHeight, value, *context ) && value.canConvert<double>() && value.toDouble() >= 0 )
    result.setHeight( value.toDouble() );
  if ( !resizeOnly )
  {
    if ( dataDefinedEvaluate( PositionX, value, *context ) && value.canConvert<double>() )
      result.moveLeft( value.toDouble() );
    if ( dataDefinedEvaluate( PositionY, value, *context ) && value.canConvert<double>() )
      result.moveTop( value.toDouble() );
  }
  return result;
}

void OrvComposerItem::applyPen()
{
  QPen itemPen = pen();
  if ( !itemPen.color().isValid() )
    itemPen.setColor( Qt::black );
  itemPen.setJoinStyle( mFrameJoinStyle );
  setPen( itemPen );
}

void OrvComposerItem::setFrameEnabled( const bool drawFrame )
{
  if ( drawFrame == mFrame )
    return;
  prepareGeometryChange();
  mFrame = drawFrame;
  emit frameChanged();
  update();
}

void OrvComposerItem::setFrameOutlineColor( const QColor &color )
{
  QPen itemPen = pen();
  if ( itemPen.color() == color )
    return;
  itemPen.setColor( color );
  setPen( itemPen );
  emit frameChanged();
}

void OrvComposerItem::setFrameOutlineWidth( const double outlineWidth )
{
  QPen itemPen = pen();
  if ( qFuzzyCompare( itemPen.widthF(), outlineWidth ) )
    return;
  prepareGeometryChange();
  itemPen.setWidthF( std::max( 0.0, outlineWidth ) );
  setPen( itemPen );
  emit frameChanged();
}

void OrvComposerItem::setFrameJoinStyle( const Qt::PenJoinStyle style )
{
  if ( mFrameJoinStyle == style )
    return;
  mFrameJoinStyle = style;
  applyPen();
  emit frameChanged();
}

double OrvComposerItem::estimatedFrameBleed() const
{
  return mFrame ? pen().widthF() / 2.0 : 0.0;
}

QRectF OrvComposerItem::rectWithFrame() const
{
  const double bleed = estimatedFrameBleed();
  return rect().adjusted( -bleed, -bleed, bleed, bleed );
}

void OrvComposerItem::setBackgroundEnabled( const bool drawBackground )
{
  mBackground = drawBackground;
}

void OrvComposerItem::setBackgroundColor( const QColor &backgroundColor )
{
  mBackgroundColor = backgroundColor;
  setBrush( QBrush( mBackgroundColor, Qt::SolidPattern ) );
  update();
}

void OrvComposerItem::refreshBlendEffect()
{
  if ( !mEffect )
    return;
  mEffect->setCompositionMode( mBlendMode );
  mEffect->setEnabled( mEffectsEnabled && mBlendMode != QPainter::CompositionMode_SourceOver
                       && ( !mComposition || mComposition->useAdvancedEffects() ) );
}

void OrvComposerItem::setBlendMode( const QPainter::CompositionMode blendMode )
{
  mBlendMode = blendMode;
  refreshBlendEffect();
  update();
}

void OrvComposerItem::setTransparency( const int transparency )
{
  mTransparency = std::max( 0, std::min( 100, transparency ) );
  setOpacity( 1.0 - mTransparency / 100.0 );
}

void OrvComposerItem::setEffectsEnabled( const bool effectsEnabled )
{
  mEffectsEnabled = effectsEnabled;
  refreshBlendEffect();
  update();
}

void OrvComposerItem::beginCommand( const QString &commandText, OrvComposerMergeCommand::Context c )
{
  if ( mComposition )
    mComposition->beginCommand( this, commandText, c );
}

void OrvComposerItem::endCommand()
{
  if ( mComposition )
    mComposition->endCommand();
}

void OrvComposerItem::cancelCommand()
{
  if ( mComposition )
    mComposition->cancelCommand();
}

void OrvComposerItem::setPositionLock( const bool lock )
{
  mItemPositionLocked = lock;
  if ( mComposition && mComposition->itemsModel() )
    mComposition->itemsModel()->updateItemLockStatus( this );
  emit lockChanged();
}

double OrvComposerItem::itemRotation( const PropertyValueType valueType ) const
{
  return valueType == EvaluatedValue ? mEvaluatedItemRotation : mItemRotation;
}

void OrvComposerItem::setRotation( double r )
{
  setItemRotation( r, false );
}

void OrvComposerItem::setItemRotation( const double r, const bool adjustPosition )
{
  mItemRotation = OrvComposerUtils::normalizedAngle( r );
  refreshDataDefinedProperty( ItemRotation );
  if ( !mDataDefinedProperties.contains( ItemRotation ) )
    applyItemRotation( mItemRotation, adjustPosition );
}

void OrvComposerItem::applyItemRotation( double rotation, bool adjustPosition )
{
  if ( adjustPosition )
  {
    // Keeps the rotated item's bounding box where the item was.
    const QPointF rotatedCenter = mapToScene( rect().center() );
    QGraphicsRectItem::setRotation( rotation );
    const QPointF newCenter = mapToScene( rect().center() );
    setPos( pos() + rotatedCenter - newCenter );
  }
  else
  {
    setTransformOriginPoint( rect().width() / 2.0, rect().height() / 2.0 );
    QGraphicsRectItem::setRotation( rotation );
  }
  mEvaluatedItemRotation = rotation;
  emit itemRotationChanged( rotation );
  update();
}

void OrvComposerItem::setId( const QString &id )
{
  if ( id == mId )
    return;
  mId = id;
  setToolTip( id );
  if ( mComposition && mComposition->itemsModel() )
    mComposition->itemsModel()->updateItemDisplayName( this );
}

void OrvComposerItem::renewUuid()
{
  mUuid = QUuid::createUuid().toString();
}

QString OrvComposerItem::displayName() const
{
  if ( !mId.isEmpty() )
    return mId;
  return QStringLiteral( "<item>" );
}

void OrvComposerItem::setVisibility( const bool visible )
{
  if ( visible == isVisible() )
    return;
  QGraphicsRectItem::setVisible( visible );
  if ( mComposition && mComposition->itemsModel() )
    mComposition->itemsModel()->updateItemVisibility( this );
}

bool OrvComposerItem::excludeFromExports( const PropertyValueType valueType )
{
  return valueType == EvaluatedValue ? mEvaluatedExcludeFromExports : mExcludeFromExports;
}

void OrvComposerItem::setExcludeFromExports( const bool exclude )
{
  mExcludeFromExports = exclude;
  mEvaluatedExcludeFromExports = exclude;
  refreshDataDefinedProperty( ExcludeFromExports );
}

void OrvComposerItem::setIsGroupMember( const bool isGroupMember )
{
  mIsGroupMember = isGroupMember;
  setFlag( QGraphicsItem::ItemIsSelectable, !isGroupMember );
}

OrvExpressionContext *OrvComposerItem::createExpressionContext() const
{
  OrvExpressionContext *context = OrvComposerObject::createExpressionContext();
  context->appendScope( OrvComposerUtils::composerItemScope( this ) );
  return context;
}

void OrvComposerItem::repaint()
{
  update();
}

void OrvComposerItem::refreshDataDefinedProperty( DataDefinedProperty property, const OrvExpressionContext *context )
{
  std::unique_ptr<OrvExpressionContext> own;
  if ( !context )
  {
    own.reset( createExpressionContext() );
    context = own.get();
  }
  if ( property == PositionX || property == PositionY || property == ItemWidth || property == ItemHeight || property == AllProperties )
  {
    if ( mDataDefinedProperties.contains( PositionX ) || mDataDefinedProperties.contains( PositionY )
         || mDataDefinedProperties.contains( ItemWidth ) || mDataDefinedProperties.contains( ItemHeight ) )
    {
      const QRectF r = evalItemRect( QRectF( pos(), rect().size() ), false, context );
      setRect( QRectF( 0, 0, r.width(), r.height() ) );
      setPos( r.topLeft() );
    }
  }
  QVariant value;
  if ( property == ItemRotation || property == AllProperties )
  {
    double rotation = mItemRotation;
    if ( dataDefinedEvaluate( ItemRotation, value, *context ) && value.canConvert<double>() )
      rotation = OrvComposerUtils::normalizedAngle( value.toDouble() );
    if ( !qFuzzyCompare( rotation + 1, mEvaluatedItemRotation + 1 ) || property == ItemRotation )
      applyItemRotation( rotation, false );
  }
  if ( property == Transparency || property == AllProperties )
  {
    int transparency = mTransparency;
    if ( dataDefinedEvaluate( Transparency, value, *context ) && value.canConvert<int>() )
      transparency = std::max( 0, std::min( 100, value.toInt() ) );
    setOpacity( 1.0 - transparency / 100.0 );
  }
  if ( property == ExcludeFromExports || property == AllProperties )
  {
    bool exclude = mExcludeFromExports;
    if ( dataDefinedEvaluate( ExcludeFromExports, value, *context ) )
      exclude = value.toBool();
    mEvaluatedExcludeFromExports = exclude;
  }
  update();
}

bool OrvComposerItem::_writeXML( QDomElement &itemElem, QDomDocument &doc ) const
{
  if ( itemElem.isNull() )
    return false;
  QDomElement composerItemElem = doc.createElement( QStringLiteral( "ComposerItem" ) );
  composerItemElem.setAttribute( QStringLiteral( "frame" ), mFrame ? "true" : "false" );
  composerItemElem.setAttribute( QStringLiteral( "background" ), mBackground ? "true" : "false" );
  composerItemElem.setAttribute( QStringLiteral( "x" ), QString::number( pos().x(), 'g', 17 ) );
  composerItemElem.setAttribute( QStringLiteral( "y" ), QString::number( pos().y(), 'g', 17 ) );
  composerItemElem.setAttribute( QStringLiteral( "width" ), QString::number( rect().width(), 'g', 17 ) );
  composerItemElem.setAttribute( QStringLiteral( "height" ), QString::number( rect().height(), 'g', 17 ) );
  composerItemElem.setAttribute( QStringLiteral( "positionMode" ), int( mLastUsedPositionMode ) );
  composerItemElem.setAttribute( QStringLiteral( "zValue" ), QString::number( zValue(), 'g', 17 ) );
  composerItemElem.setAttribute( QStringLiteral( "outlineWidth" ), QString::number( pen().widthF(), 'g', 17 ) );
  composerItemElem.setAttribute( QStringLiteral( "frameJoinStyle" ), int( mFrameJoinStyle ) );
  composerItemElem.setAttribute( QStringLiteral( "itemRotation" ), QString::number( mItemRotation, 'g', 17 ) );
  composerItemElem.setAttribute( QStringLiteral( "uuid" ), mUuid );
  composerItemElem.setAttribute( QStringLiteral( "id" ), mId );
  composerItemElem.setAttribute( QStringLiteral( "visibility" ), isVisible() || mRemoved ? 1 : 0 );
  composerItemElem.setAttribute( QStringLiteral( "positionLock" ), mItemPositionLocked ? "true" : "false" );
  composerItemElem.setAttribute( QStringLiteral( "transparency" ), mTransparency );
  composerItemElem.setAttribute( QStringLiteral( "blendMode" ), int( mBlendMode ) );
  composerItemElem.setAttribute( QStringLiteral( "effectsEnabled" ), mEffectsEnabled ? 1 : 0 );
  composerItemElem.setAttribute( QStringLiteral( "excludeFromExports" ), mExcludeFromExports ? 1 : 0 );
  composerItemElem.setAttribute( QStringLiteral( "lastValidViewScaleFactor" ), 1 );

  QDomElement frameColorElem = doc.createElement( QStringLiteral( "FrameColor" ) );
  frameColorElem.setAttribute( QStringLiteral( "rgba" ), QString::number( pen().color().rgba() ) );
  composerItemElem.appendChild( frameColorElem );
  QDomElement bgColorElem = doc.createElement( QStringLiteral( "BackgroundColor" ) );
  bgColorElem.setAttribute( QStringLiteral( "rgba" ), QString::number( mBackgroundColor.rgba() ) );
  composerItemElem.appendChild( bgColorElem );

  OrvComposerObject::writeXML( composerItemElem, doc );
  itemElem.appendChild( composerItemElem );
  return true;
}

bool OrvComposerItem::_readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  OrvComposerObject::readXML( itemElem, doc );

  const auto flag = []( const QDomElement &e, const char *name, bool defaultValue )
  {
    const QString v = e.attribute( QLatin1String( name ) );
    if ( v.isEmpty() )
      return defaultValue;
    return v == QLatin1String( "true" ) || v == QLatin1String( "1" );
  };
  const auto number = &OrvComposerUtils::finiteAttribute;

  mItemPositionLocked = flag( itemElem, "positionLock", false );
  mFrame = flag( itemElem, "frame", false );
  mBackground = flag( itemElem, "background", true );
  const QString uuid = itemElem.attribute( QStringLiteral( "uuid" ) );
  if ( !uuid.isEmpty() )
    mUuid = uuid;
  setId( itemElem.attribute( QStringLiteral( "id" ) ) );
  mLastUsedPositionMode = static_cast<ItemPositionMode>( std::max( 0, std::min( 8, itemElem.attribute( QStringLiteral( "positionMode" ), "0" ).toInt() ) ) );
  mFrameJoinStyle = static_cast<Qt::PenJoinStyle>( itemElem.attribute( QStringLiteral( "frameJoinStyle" ), QString::number( Qt::MiterJoin ) ).toInt() );

  QPen itemPen = pen();
  itemPen.setWidthF( std::max( 0.0, number( itemElem, "outlineWidth", itemPen.widthF() ) ) );
  itemPen.setJoinStyle( mFrameJoinStyle );
  const QDomElement frameColorElem = itemElem.firstChildElement( QStringLiteral( "FrameColor" ) );
  if ( !frameColorElem.isNull() )
    itemPen.setColor( QColor::fromRgba( frameColorElem.attribute( QStringLiteral( "rgba" ) ).toUInt() ) );
  setPen( itemPen );
  const QDomElement bgColorElem = itemElem.firstChildElement( QStringLiteral( "BackgroundColor" ) );
  if ( !bgColorElem.isNull() )
    setBackgroundColor( QColor::fromRgba( bgColorElem.attribute( QStringLiteral( "rgba" ) ).toUInt() ) );

  const double x = number( itemElem, "x", pos().x() );
  const double y = number( itemElem, "y", pos().y() );
  const double width = std::max( 0.0, number( itemElem, "width", rect().width() ) );
  const double height = std::max( 0.0, number( itemElem, "height", rect().height() ) );
  prepareGeometryChange();
  QGraphicsRectItem::setRect( QRectF( 0, 0, width, height ) );
  setPos( x, y );
  setTransformOriginPoint( width / 2.0, height / 2.0 );
  setZValue( number( itemElem, "zValue", zValue() ) );
  mItemRotation = OrvComposerUtils::normalizedAngle( number( itemElem, "itemRotation", 0 ) );
  mTransparency = std::max( 0, std::min( 100, itemElem.attribute( QStringLiteral( "transparency" ), "0" ).toInt() ) );
  mBlendMode = static_cast<QPainter::CompositionMode>( itemElem.attribute( QStringLiteral( "blendMode" ), "0" ).toInt() );
  mEffectsEnabled = flag( itemElem, "effectsEnabled", true );
  mExcludeFromExports = flag( itemElem, "excludeFromExports", false );
  mEvaluatedExcludeFromExports = mExcludeFromExports;
  if ( !mRemoved )
    QGraphicsRectItem::setVisible( flag( itemElem, "visibility", true ) );
  setOpacity( 1.0 - mTransparency / 100.0 );
  refreshBlendEffect();
  refreshDataDefinedProperty( AllProperties );
  emit sizeChanged();
  emit frameChanged();
  emit lockChanged();
  update();
  return true;
}

bool OrvComposerItem::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement itemElem = doc.createElement( QStringLiteral( "ComposerBaseItem" ) );
  elem.appendChild( itemElem );
  return _writeXML( itemElem, doc );
}

bool OrvComposerItem::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  return _readXML( itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) ), doc );
}

void OrvComposerItem::drawText( QPainter *p, double x, double y, const QString &text, const QFont &font, const QColor &c ) const
{
  OrvComposerUtils::drawText( p, QPointF( x, y ), text, font, c );
}

void OrvComposerItem::drawText( QPainter *p, const QRectF &rect, const QString &text, const QFont &font, Qt::AlignmentFlag halignment, Qt::AlignmentFlag valignment, int flags ) const
{
  OrvComposerUtils::drawText( p, rect, text, font, QColor(), halignment, valignment, flags );
}

double OrvComposerItem::textWidthMillimeters( const QFont &font, const QString &text ) const
{
  return OrvComposerUtils::textWidthMM( font, text );
}

double OrvComposerItem::fontHeightCharacterMM( const QFont &font, QChar c ) const
{
  return OrvComposerUtils::fontHeightCharacterMM( font, c );
}

double OrvComposerItem::fontAscentMillimeters( const QFont &font ) const
{
  return OrvComposerUtils::fontAscentMM( font );
}

double OrvComposerItem::fontDescentMillimeters( const QFont &font ) const
{
  return OrvComposerUtils::fontDescentMM( font );
}

double OrvComposerItem::fontHeightMillimeters( const QFont &font ) const
{
  return OrvComposerUtils::fontHeightMM( font );
}

double OrvComposerItem::pixelFontSize( double pointSize ) const
{
  return OrvComposerUtils::pointsToMM( pointSize );
}

QFont OrvComposerItem::scaledFontPixelSize( const QFont &font ) const
{
  return OrvComposerUtils::scaledFontPixelSize( font );
}

void OrvComposerItem::drawArrowHead( QPainter *p, double x, double y, double angle, double arrowHeadWidth ) const
{
  OrvComposerUtils::drawArrowHead( p, x, y, angle, arrowHeadWidth );
}

double OrvComposerItem::angle( QPointF p1, QPointF p2 ) const
{
  return OrvComposerUtils::angle( p1, p2 );
}

double OrvComposerItem::rectHandlerBorderTolerance() const
{
  return 10.0 / horizontalViewScaleFactor();
}

double OrvComposerItem::lockSymbolSize() const
{
  return 20.0 / horizontalViewScaleFactor();
}

double OrvComposerItem::horizontalViewScaleFactor() const
{
  // Without a view the scene is seen at one pixel per millimetre.
  return 1.0;
}

bool OrvComposerItem::imageSizeConsideringRotation( double &width, double &height, double rotation ) const
{
  return OrvComposerUtils::imageSizeConsideringRotation( width, height, rotation );
}

bool OrvComposerItem::imageSizeConsideringRotation( double &width, double &height ) const
{
  return imageSizeConsideringRotation( width, height, mEvaluatedItemRotation );
}

QRectF OrvComposerItem::largestRotatedRectWithinBounds( QRectF originalRect, QRectF boundsRect, double rotation ) const
{
  return OrvComposerUtils::largestRotatedRectWithinBounds( originalRect, boundsRect, rotation );
}

bool OrvComposerItem::cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height, double rotation ) const
{
  return OrvComposerUtils::cornerPointOnRotatedAndScaledRect( x, y, width, height, rotation );
}

bool OrvComposerItem::cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height ) const
{
  return cornerPointOnRotatedAndScaledRect( x, y, width, height, mEvaluatedItemRotation );
}

void OrvComposerItem::sizeChangedByRotation( double &width, double &height, double rotation )
{
  OrvComposerUtils::sizeChangedByRotation( width, height, rotation );
}

void OrvComposerItem::sizeChangedByRotation( double &width, double &height )
{
  sizeChangedByRotation( width, height, mEvaluatedItemRotation );
}

void OrvComposerItem::rotate( double angle, double &x, double &y ) const
{
  OrvComposerUtils::rotate( angle, x, y );
}

QGraphicsLineItem *OrvComposerItem::hAlignSnapItem()
{
  if ( !mHAlignSnapItem )
  {
    mHAlignSnapItem = new QGraphicsLineItem( nullptr );
    mHAlignSnapItem->setPen( QPen( QColor( Qt::red ) ) );
    if ( scene() )
      scene()->addItem( mHAlignSnapItem );
    mHAlignSnapItem->setZValue( 90 );
  }
  return mHAlignSnapItem;
}

QGraphicsLineItem *OrvComposerItem::vAlignSnapItem()
{
  if ( !mVAlignSnapItem )
  {
    mVAlignSnapItem = new QGraphicsLineItem( nullptr );
    mVAlignSnapItem->setPen( QPen( QColor( Qt::red ) ) );
    if ( scene() )
      scene()->addItem( mVAlignSnapItem );
    mVAlignSnapItem->setZValue( 90 );
  }
  return mVAlignSnapItem;
}

void OrvComposerItem::deleteHAlignSnapItem()
{
  if ( mHAlignSnapItem )
  {
    OrvComposerUtils::deleteGraphicsItem( mHAlignSnapItem );
    mHAlignSnapItem = nullptr;
  }
}

void OrvComposerItem::deleteVAlignSnapItem()
{
  if ( mVAlignSnapItem )
  {
    OrvComposerUtils::deleteGraphicsItem( mVAlignSnapItem );
    mVAlignSnapItem = nullptr;
  }
}

void OrvComposerItem::deleteAlignItems()
{
  deleteHAlignSnapItem();
  deleteVAlignSnapItem();
}
